<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Room panel for a Rured building automation controller: lights, blinds, climate,
fan coil, presence timer and door of one room. It lives in the system tray.
The settings file names the controller and the variables; see man duradez.</source>
        <translation>Panneau de commande d&apos;une pièce pour un automate de bâtiment Rured : éclairage, stores,
climat, ventilo-convecteur, minuterie de présence et porte. Il se loge dans la zone de notification.
Le fichier de paramètres indique l&apos;automate et les variables ; voir man duradez.</translation>
    </message>
    <message>
        <source>Print these options and exit.</source>
        <translation>Afficher ces options et quitter.</translation>
    </message>
    <message>
        <source>Print the version and exit.</source>
        <translation>Afficher la version et quitter.</translation>
    </message>
    <message>
        <source>Run the panel on a simulated room: duradez-sim on a free loopback port, with temporary settings. Your own settings file is not touched.</source>
        <translation>Faire fonctionner le panneau sur une pièce simulée : duradez-sim sur un port loopback libre, avec des paramètres temporaires. Votre fichier de paramètres n&apos;est pas modifié.</translation>
    </message>
    <message>
        <source>Read and write the settings in &lt;file&gt; instead of ~/.config/duradez/user.reg (the same as DURADEZ_REGISTRY).</source>
        <translation>Lire et écrire les paramètres dans &lt;fichier&gt; au lieu de ~/.config/duradez/user.reg (comme DURADEZ_REGISTRY).</translation>
    </message>
    <message>
        <source>file</source>
        <extracomment>The value of --settings, as &lt;file&gt; in its description.</extracomment>
        <translation>fichier</translation>
    </message>
    <message>
        <source>Log the connection&apos;s progress, failed exchanges with the controller, settings problems and where presence comes from to standard error.</source>
        <translation>Journaliser sur la sortie d&apos;erreur la progression de la connexion, les échanges échoués avec l&apos;automate, les problèmes de paramètres et l&apos;origine de la présence.</translation>
    </message>
    <message>
        <source>Start the panel at log-in (on) or no longer (off), with an entry in ~/.config/autostart, then exit.</source>
        <translation>Démarrer le panneau à l&apos;ouverture de session (on) ou ne plus le faire (off), avec une entrée dans ~/.config/autostart, puis quitter.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Argument inattendu « %1 ».</translation>
    </message>
    <message>
        <source>--settings needs a file name.</source>
        <translation>--settings attend un nom de fichier.</translation>
    </message>
    <message>
        <source>--autostart takes on or off, not &apos;%1&apos;.</source>
        <translation>--autostart accepte on ou off, pas « %1 ».</translation>
    </message>
    <message>
        <source>--demo brings its own settings and cannot be used with --settings.</source>
        <translation>--demo apporte ses propres paramètres et ne peut pas être utilisé avec --settings.</translation>
    </message>
    <message>
        <source>Usage: duradez [options]</source>
        <translation>Utilisation : duradez [options]</translation>
    </message>
</context>
<context>
    <name>TDemoRoom</name>
    <message>
        <source>Cannot open the demo settings %1: %2.</source>
        <translation>Impossible d&apos;ouvrir les paramètres de démonstration %1 : %2.</translation>
    </message>
    <message>
        <source>Cannot write the demo settings %1: %2.</source>
        <translation>Impossible d&apos;écrire les paramètres de démonstration %1 : %2.</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder for the demo: %1.</source>
        <translation>Impossible de créer un dossier temporaire pour la démonstration : %1.</translation>
    </message>
    <message>
        <source>The demo needs duradez-sim, which is neither beside %1 nor on the PATH.</source>
        <translation>La démonstration a besoin de duradez-sim, qui n&apos;est ni à côté de %1 ni dans le PATH.</translation>
    </message>
    <message>
        <source>Cannot start %1: %2.</source>
        <translation>Impossible de démarrer %1 : %2.</translation>
    </message>
    <message>
        <source>%1 did not start listening (it said &quot;%2&quot;).</source>
        <translation>%1 ne s&apos;est pas mis à l&apos;écoute (il a répondu « %2 »).</translation>
    </message>
</context>
<context>
    <name>TRoomPanel</name>
    <message>
        <source>on</source>
        <translation>activé</translation>
    </message>
    <message>
        <source>off</source>
        <translation>désactivé</translation>
    </message>
    <message>
        <source>unavailable</source>
        <translation>indisponible</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A tooltip and a screen reader&apos;s description: a control&apos;s name (%1) and its value (%2).</extracomment>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>no value</source>
        <translation>pas de valeur</translation>
    </message>
    <message>
        <source>thermostat off</source>
        <translation>thermostat éteint</translation>
    </message>
    <message>
        <source>out of range</source>
        <translation>hors plage</translation>
    </message>
    <message>
        <source>Light %1</source>
        <translation>Lumière %1</translation>
    </message>
    <message>
        <source>Blind %1</source>
        <translation>Store %1</translation>
    </message>
    <message>
        <source>Dimmer %1</source>
        <translation>Variateur %1</translation>
    </message>
    <message>
        <source>Blind %1 up</source>
        <translation>Store %1 monter</translation>
    </message>
    <message>
        <source>Blind %1 down</source>
        <translation>Store %1 descendre</translation>
    </message>
    <message>
        <source>Setpoint up</source>
        <translation>Augmenter la consigne</translation>
    </message>
    <message>
        <source>Setpoint down</source>
        <translation>Baisser la consigne</translation>
    </message>
    <message>
        <source>Thermostat on/off</source>
        <translation>Thermostat marche/arrêt</translation>
    </message>
    <message>
        <source>Fan speed limit</source>
        <translation>Limite de ventilation</translation>
    </message>
    <message>
        <source>%1 of 3</source>
        <translation>%1 sur 3</translation>
    </message>
    <message>
        <source>Fan max</source>
        <translation>Ventilation max.</translation>
    </message>
    <message>
        <source>Door opener</source>
        <translation>Ouvre-porte</translation>
    </message>
    <message>
        <source>Outdoor temperature</source>
        <translation>Température extérieure</translation>
    </message>
    <message>
        <source>outdoor</source>
        <translation>extérieur</translation>
    </message>
    <message>
        <source>Relative humidity</source>
        <translation>Humidité relative</translation>
    </message>
    <message>
        <source>humidity</source>
        <translation>humidité</translation>
    </message>
    <message>
        <source>Indoor temperature</source>
        <translation>Température intérieure</translation>
    </message>
    <message>
        <source>indoor</source>
        <translation>intérieur</translation>
    </message>
    <message>
        <source>Setpoint</source>
        <translation>Consigne</translation>
    </message>
    <message>
        <source>setpoint</source>
        <translation>consigne</translation>
    </message>
    <message>
        <source>Presence timer</source>
        <translation>Minuterie de présence</translation>
    </message>
    <message>
        <source>presence</source>
        <translation>présence</translation>
    </message>
    <message>
        <source>open</source>
        <translation>ouvrir</translation>
    </message>
    <message>
        <source>Heating or cooling</source>
        <translation>Chauffage ou refroidissement</translation>
    </message>
    <message>
        <source>Heating</source>
        <translation>Chauffage</translation>
    </message>
    <message>
        <source>Cooling</source>
        <translation>Refroidissement</translation>
    </message>
    <message>
        <source>Fan speed</source>
        <translation>Vitesse de ventilation</translation>
    </message>
    <message>
        <source>%1, limit %2</source>
        <translation>%1, limite %2</translation>
    </message>
    <message>
        <source>Light on/off</source>
        <translation>Lumière marche/arrêt</translation>
    </message>
    <message>
        <source>Increase setpoint by 0,5 degrees</source>
        <translation>Augmenter la consigne de 0,5 degré</translation>
    </message>
    <message>
        <source>Decrease setpoint by 0,5 degrees</source>
        <translation>Baisser la consigne de 0,5 degré</translation>
    </message>
    <message>
        <source>Fan max on/off</source>
        <translation>Ventilation max. marche/arrêt</translation>
    </message>
    <message>
        <source>Open door</source>
        <translation>Ouvrir la porte</translation>
    </message>
    <message>
        <source>lights</source>
        <translation>éclairage</translation>
    </message>
    <message>
        <source>blinds</source>
        <translation>stores</translation>
    </message>
    <message>
        <source>fan coil</source>
        <translation>ventilo</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Verrouillage</translation>
    </message>
    <message>
        <source>Automatic mode</source>
        <translation>Mode automatique</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Minuterie</translation>
    </message>
    <message>
        <source>%1 °C</source>
        <translation>%1 °C</translation>
    </message>
    <message>
        <source>Not set up: right-click here and choose Set up the room, or fill in %1</source>
        <extracomment>The hint across the panel at the first start; %1 is the settings file.</extracomment>
        <translation>Non configuré : faites un clic droit ici et choisissez « Configurer la pièce », ou complétez %1</translation>
    </message>
</context>
<context>
    <name>TfmMainBlack</name>
    <message>
        <source>%1 – not set up</source>
        <extracomment>The window title and the tray tooltip while the settings lack what connecting needs; %1 is the program name.</extracomment>
        <translation>%1 – non configuré</translation>
    </message>
    <message>
        <source>&amp;Setup</source>
        <translation>&amp;Configurer</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Afficher</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Paramètres</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Configurer la pièce…</translation>
    </message>
</context>
<context>
    <name>TfmOptions</name>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>System settings</source>
        <translation>Paramètres système</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nom d&apos;utilisateur :</translation>
    </message>
    <message>
        <source>Rured NAD:</source>
        <translation>NAD Rured :</translation>
    </message>
    <message>
        <source>User settings</source>
        <translation>Paramètres utilisateur</translation>
    </message>
    <message>
        <source>&amp;Ethernet adapter:</source>
        <translation>Carte &amp;réseau :</translation>
    </message>
    <message>
        <source>&amp;Presence preset (min):</source>
        <translation>Durée de &amp;présence (min) :</translation>
    </message>
    <message>
        <source>&amp;Always on top</source>
        <translation>&amp;Toujours au premier plan</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Set by your administrator</source>
        <translation>Défini par votre administrateur</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Les paramètres n&apos;ont pas pu être enregistrés.
%1</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Configurer la pièce…</translation>
    </message>
</context>
<context>
    <name>TfmSetup</name>
    <message>
        <source>(not set)</source>
        <translation>(aucune)</translation>
    </message>
    <message>
        <source>Set up the room</source>
        <translation>Configurer la pièce</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Automate</translation>
    </message>
    <message>
        <source>Network &amp;adapter:</source>
        <translation>Carte &amp;réseau :</translation>
    </message>
    <message>
        <source>Rured &amp;NAD:</source>
        <translation>&amp;NAD Rured :</translation>
    </message>
    <message>
        <source>&amp;Find controllers</source>
        <translation>&amp;Chercher les automates</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modèle</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programme</translation>
    </message>
    <message>
        <source>Controllers foun&amp;d:</source>
        <translation>Automates &amp;trouvés :</translation>
    </message>
    <message>
        <source>Controllers found</source>
        <translation>Automates trouvés</translation>
    </message>
    <message>
        <source>address[:port]</source>
        <translation>adresse[:port]</translation>
    </message>
    <message>
        <source>Or &amp;type its address:</source>
        <translation>Ou &amp;saisissez son adresse :</translation>
    </message>
    <message>
        <source>&amp;Read its variables</source>
        <translation>Lire ses &amp;variables</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Rôle</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>How sure</source>
        <translation>Certitude</translation>
    </message>
    <message>
        <source>Other candidates</source>
        <translation>Autres possibilités</translation>
    </message>
    <message>
        <source>R&amp;oles (F2 changes a variable):</source>
        <translation>Rô&amp;les (F2 change une variable) :</translation>
    </message>
    <message>
        <source>Roles</source>
        <translation>Rôles</translation>
    </message>
    <message>
        <source>&amp;Write the settings</source>
        <translation>&amp;Enregistrer les paramètres</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>The default adapter</source>
        <translation>Carte réseau par défaut</translation>
    </message>
    <message>
        <source>Find the controllers on the adapter, or type the address of one, then read its variables.</source>
        <translation>Cherchez les automates sur la carte réseau ou saisissez l&apos;adresse de l&apos;un d&apos;eux, puis lisez ses variables.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnu</translation>
    </message>
    <message>
        <source>no program</source>
        <translation>aucun programme</translation>
    </message>
    <message>
        <source>transferred %1</source>
        <translation>transféré le %1</translation>
    </message>
    <message>
        <source>One controller answered. Read its variables.</source>
        <translation>Un automate a répondu. Lisez ses variables.</translation>
    </message>
    <message>
        <source>%1 controllers answered. Pick one, then read its variables.</source>
        <translation>%1 automates ont répondu. Choisissez-en un, puis lisez ses variables.</translation>
    </message>
    <message>
        <source>Check the adapter and the NAD, or type the controller&apos;s address.</source>
        <translation>Vérifiez la carte réseau et le NAD, ou saisissez l&apos;adresse de l&apos;automate.</translation>
    </message>
    <message>
        <source>Controller NAD %1 at %2, model %3, %4 variables: %5 of 28 roles have a variable. Check the table, change what is wrong, then write the settings.</source>
        <translation>Automate NAD %1 à %2, modèle %3, %4 variables : %5 rôles sur 28 ont une variable. Vérifiez le tableau, corrigez ce qui est faux, puis enregistrez les paramètres.</translation>
    </message>
    <message>
        <source>The allocation could not be read: %1</source>
        <translation>L&apos;affectation n&apos;a pas pu être lue : %1</translation>
    </message>
    <message>
        <source>Sure: the name fits</source>
        <translation>Sûr : le nom correspond</translation>
    </message>
    <message>
        <source>Kept from your settings</source>
        <translation>Repris de vos paramètres</translation>
    </message>
    <message>
        <source>Not sure: %1</source>
        <translation>Incertain : %1</translation>
    </message>
    <message>
        <source>No variable fits</source>
        <translation>Aucune variable ne convient</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Les paramètres n&apos;ont pas pu être enregistrés.
%1</translation>
    </message>
    <message>
        <source>The settings are written.</source>
        <translation>Les paramètres sont enregistrés.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The panel starts at log-in: wrote %1.
</source>
        <translation>Le panneau démarre à l&apos;ouverture de session : %1 écrit.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at your log-in: %1 turns off %2, which starts it for every user.
</source>
        <translation>Le panneau ne démarre plus à votre ouverture de session : %1 désactive %2, qui le démarre pour tous les utilisateurs.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at log-in: %1 is gone.
</source>
        <translation>Le panneau ne démarre plus à l&apos;ouverture de session : %1 a été supprimé.
</translation>
    </message>
    <message>
        <source>duradez: %1 See duradez --help.
</source>
        <translation>duradez : %1 Voir duradez --help.
</translation>
    </message>
    <message>
        <source>duradez: the demo did not start, because a panel of %1 runs already (it was brought to the front); end it with Exit in its tray menu and start the demo again.
</source>
        <translation>duradez : la démonstration n&apos;a pas démarré, car un panneau de %1 fonctionne déjà (il a été mis au premier plan) ; fermez-le avec « Quitter » dans son menu de la zone de notification et relancez la démonstration.
</translation>
    </message>
    <message>
        <source>Duradez demo: the panel runs on the simulated room of duradez-sim at %1. Your own settings are not touched. End it with Exit in the tray menu or Ctrl+C.
</source>
        <translation>Démonstration de Duradez : le panneau fonctionne sur la pièce simulée de duradez-sim à %1. Vos paramètres ne sont pas modifiés. Fermez-le avec « Quitter » dans le menu de la zone de notification ou Ctrl+C.
</translation>
    </message>
</context>
</TS>
