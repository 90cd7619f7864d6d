<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Room panel for a Rured building automation controller: lights, blinds, climate,
fan coil, presence timer and door of one room. It lives in the system tray.
The settings file names the controller and the variables; see man duradez.</source>
        <translation>Pannello di una stanza per un controllore di automazione Rured: luci, tende, clima,
fan coil, timer di presenza e porta. Risiede nell&apos;area di notifica.
Il file delle impostazioni indica il controllore e le variabili; vedere man duradez.</translation>
    </message>
    <message>
        <source>Print these options and exit.</source>
        <translation>Mostra queste opzioni ed esce.</translation>
    </message>
    <message>
        <source>Print the version and exit.</source>
        <translation>Mostra la versione ed esce.</translation>
    </message>
    <message>
        <source>Run the panel on a simulated room: duradez-sim on a free loopback port, with temporary settings. Your own settings file is not touched.</source>
        <translation>Esegue il pannello su una stanza simulata: duradez-sim su una porta loopback libera, con impostazioni temporanee. Il proprio file delle impostazioni non viene toccato.</translation>
    </message>
    <message>
        <source>Read and write the settings in &lt;file&gt; instead of ~/.config/duradez/user.reg (the same as DURADEZ_REGISTRY).</source>
        <translation>Legge e scrive le impostazioni in &lt;file&gt; invece che in ~/.config/duradez/user.reg (come DURADEZ_REGISTRY).</translation>
    </message>
    <message>
        <source>file</source>
        <extracomment>The value of --settings, as &lt;file&gt; in its description.</extracomment>
        <translation>file</translation>
    </message>
    <message>
        <source>Log the connection&apos;s progress, failed exchanges with the controller, settings problems and where presence comes from to standard error.</source>
        <translation>Registra sullo standard error l&apos;avanzamento della connessione, gli scambi non riusciti con il controllore, i problemi delle impostazioni e la provenienza della presenza.</translation>
    </message>
    <message>
        <source>Start the panel at log-in (on) or no longer (off), with an entry in ~/.config/autostart, then exit.</source>
        <translation>Avvia il pannello all&apos;accesso (on) o non più (off), con una voce in ~/.config/autostart, poi esce.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Argomento inatteso &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--settings needs a file name.</source>
        <translation>--settings richiede un nome di file.</translation>
    </message>
    <message>
        <source>--autostart takes on or off, not &apos;%1&apos;.</source>
        <translation>--autostart accetta on oppure off, non &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--demo brings its own settings and cannot be used with --settings.</source>
        <translation>--demo porta impostazioni proprie e non si può usare con --settings.</translation>
    </message>
    <message>
        <source>Usage: duradez [options]</source>
        <translation>Uso: duradez [opzioni]</translation>
    </message>
</context>
<context>
    <name>TDemoRoom</name>
    <message>
        <source>Cannot open the demo settings %1: %2.</source>
        <translation>Impossibile aprire le impostazioni della demo %1: %2.</translation>
    </message>
    <message>
        <source>Cannot write the demo settings %1: %2.</source>
        <translation>Impossibile scrivere le impostazioni della demo %1: %2.</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder for the demo: %1.</source>
        <translation>Impossibile creare una cartella temporanea per la demo: %1.</translation>
    </message>
    <message>
        <source>The demo needs duradez-sim, which is neither beside %1 nor on the PATH.</source>
        <translation>La demo richiede duradez-sim, che non si trova né accanto a %1 né nel PATH.</translation>
    </message>
    <message>
        <source>Cannot start %1: %2.</source>
        <translation>Impossibile avviare %1: %2.</translation>
    </message>
    <message>
        <source>%1 did not start listening (it said &quot;%2&quot;).</source>
        <translation>%1 non si è messo in ascolto (ha risposto &quot;%2&quot;).</translation>
    </message>
</context>
<context>
    <name>TRoomPanel</name>
    <message>
        <source>on</source>
        <translation>acceso</translation>
    </message>
    <message>
        <source>off</source>
        <translation>spento</translation>
    </message>
    <message>
        <source>unavailable</source>
        <translation>non disponibile</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A tooltip and a screen reader&apos;s description: a control&apos;s name (%1) and its value (%2).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>no value</source>
        <translation>nessun valore</translation>
    </message>
    <message>
        <source>thermostat off</source>
        <translation>termostato spento</translation>
    </message>
    <message>
        <source>out of range</source>
        <translation>fuori scala</translation>
    </message>
    <message>
        <source>Light %1</source>
        <translation>Luce %1</translation>
    </message>
    <message>
        <source>Blind %1</source>
        <translation>Tenda %1</translation>
    </message>
    <message>
        <source>Dimmer %1</source>
        <translation>Dimmer %1</translation>
    </message>
    <message>
        <source>Blind %1 up</source>
        <translation>Tenda %1 su</translation>
    </message>
    <message>
        <source>Blind %1 down</source>
        <translation>Tenda %1 giù</translation>
    </message>
    <message>
        <source>Setpoint up</source>
        <translation>Alza temperatura</translation>
    </message>
    <message>
        <source>Setpoint down</source>
        <translation>Abbassa temperatura</translation>
    </message>
    <message>
        <source>Thermostat on/off</source>
        <translation>Termostato acceso/spento</translation>
    </message>
    <message>
        <source>Fan speed limit</source>
        <translation>Limite ventola</translation>
    </message>
    <message>
        <source>%1 of 3</source>
        <translation>%1 di 3</translation>
    </message>
    <message>
        <source>Fan max</source>
        <translation>Ventola al massimo</translation>
    </message>
    <message>
        <source>Door opener</source>
        <translation>Apriporta</translation>
    </message>
    <message>
        <source>Outdoor temperature</source>
        <translation>Temperatura esterna</translation>
    </message>
    <message>
        <source>outdoor</source>
        <translation>esterno</translation>
    </message>
    <message>
        <source>Relative humidity</source>
        <translation>Umidità relativa</translation>
    </message>
    <message>
        <source>humidity</source>
        <translation>umidità</translation>
    </message>
    <message>
        <source>Indoor temperature</source>
        <translation>Temperatura interna</translation>
    </message>
    <message>
        <source>indoor</source>
        <translation>interno</translation>
    </message>
    <message>
        <source>Setpoint</source>
        <translation>Temperatura impostata</translation>
    </message>
    <message>
        <source>setpoint</source>
        <translation>impostata</translation>
    </message>
    <message>
        <source>Presence timer</source>
        <translation>Timer presenza</translation>
    </message>
    <message>
        <source>presence</source>
        <translation>presenza</translation>
    </message>
    <message>
        <source>open</source>
        <translation>apri</translation>
    </message>
    <message>
        <source>Heating or cooling</source>
        <translation>Riscaldamento o raffrescamento</translation>
    </message>
    <message>
        <source>Heating</source>
        <translation>Riscaldamento</translation>
    </message>
    <message>
        <source>Cooling</source>
        <translation>Raffrescamento</translation>
    </message>
    <message>
        <source>Fan speed</source>
        <translation>Velocità ventola</translation>
    </message>
    <message>
        <source>%1, limit %2</source>
        <translation>%1, limite %2</translation>
    </message>
    <message>
        <source>Light on/off</source>
        <translation>Luce accesa/spenta</translation>
    </message>
    <message>
        <source>Increase setpoint by 0,5 degrees</source>
        <translation>Alza la temperatura di 0,5 gradi</translation>
    </message>
    <message>
        <source>Decrease setpoint by 0,5 degrees</source>
        <translation>Abbassa la temperatura di 0,5 gradi</translation>
    </message>
    <message>
        <source>Fan max on/off</source>
        <translation>Ventola al massimo sì/no</translation>
    </message>
    <message>
        <source>Open door</source>
        <translation>Apri la porta</translation>
    </message>
    <message>
        <source>lights</source>
        <translation>luci</translation>
    </message>
    <message>
        <source>blinds</source>
        <translation>tende</translation>
    </message>
    <message>
        <source>fan coil</source>
        <translation>fan coil</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Blocco</translation>
    </message>
    <message>
        <source>Automatic mode</source>
        <translation>Modalità automatica</translation>
    </message>
    <message>
        <source>Timer</source>
        <translation>Timer</translation>
    </message>
    <message>
        <source>%1 °C</source>
        <translation>%1 °C</translation>
    </message>
    <message>
        <source>Not set up: right-click here and choose Set up the room, or fill in %1</source>
        <extracomment>The hint across the panel at the first start; %1 is the settings file.</extracomment>
        <translation>Non configurato: fare clic destro qui e scegliere &quot;Configura la stanza&quot; oppure compilare %1</translation>
    </message>
</context>
<context>
    <name>TfmMainBlack</name>
    <message>
        <source>%1 – not set up</source>
        <extracomment>The window title and the tray tooltip while the settings lack what connecting needs; %1 is the program name.</extracomment>
        <translation>%1 – non configurato</translation>
    </message>
    <message>
        <source>&amp;Setup</source>
        <translation>&amp;Configura</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Mostra</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Impostazioni</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Configura la stanza…</translation>
    </message>
</context>
<context>
    <name>TfmOptions</name>
    <message>
        <source>Options</source>
        <translation>Opzioni</translation>
    </message>
    <message>
        <source>System settings</source>
        <translation>Impostazioni di sistema</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Nome utente:</translation>
    </message>
    <message>
        <source>Rured NAD:</source>
        <translation>NAD Rured:</translation>
    </message>
    <message>
        <source>User settings</source>
        <translation>Impostazioni utente</translation>
    </message>
    <message>
        <source>&amp;Ethernet adapter:</source>
        <translation>Scheda di &amp;rete:</translation>
    </message>
    <message>
        <source>&amp;Presence preset (min):</source>
        <translation>Durata &amp;presenza (min):</translation>
    </message>
    <message>
        <source>&amp;Always on top</source>
        <translation>&amp;Sempre in primo piano</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annulla</translation>
    </message>
    <message>
        <source>Set by your administrator</source>
        <translation>Impostato dall&apos;amministratore</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Non è stato possibile salvare le impostazioni.
%1</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Configura la stanza…</translation>
    </message>
</context>
<context>
    <name>TfmSetup</name>
    <message>
        <source>(not set)</source>
        <translation>(nessuna)</translation>
    </message>
    <message>
        <source>Set up the room</source>
        <translation>Configura la stanza</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Controllore</translation>
    </message>
    <message>
        <source>Network &amp;adapter:</source>
        <translation>Scheda di &amp;rete:</translation>
    </message>
    <message>
        <source>Rured &amp;NAD:</source>
        <translation>&amp;NAD Rured:</translation>
    </message>
    <message>
        <source>&amp;Find controllers</source>
        <translation>&amp;Cerca controllori</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Indirizzo</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modello</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programma</translation>
    </message>
    <message>
        <source>Controllers foun&amp;d:</source>
        <translation>Controllori &amp;trovati:</translation>
    </message>
    <message>
        <source>Controllers found</source>
        <translation>Controllori trovati</translation>
    </message>
    <message>
        <source>address[:port]</source>
        <translation>indirizzo[:porta]</translation>
    </message>
    <message>
        <source>Or &amp;type its address:</source>
        <translation>Oppure &amp;inserire l&apos;indirizzo:</translation>
    </message>
    <message>
        <source>&amp;Read its variables</source>
        <translation>&amp;Leggi le variabili</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Stato</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Ruolo</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variabile</translation>
    </message>
    <message>
        <source>How sure</source>
        <translation>Certezza</translation>
    </message>
    <message>
        <source>Other candidates</source>
        <translation>Altre possibilità</translation>
    </message>
    <message>
        <source>R&amp;oles (F2 changes a variable):</source>
        <translation>R&amp;uoli (F2 cambia una variabile):</translation>
    </message>
    <message>
        <source>Roles</source>
        <translation>Ruoli</translation>
    </message>
    <message>
        <source>&amp;Write the settings</source>
        <translation>&amp;Salva le impostazioni</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annulla</translation>
    </message>
    <message>
        <source>The default adapter</source>
        <translation>Scheda di rete predefinita</translation>
    </message>
    <message>
        <source>Find the controllers on the adapter, or type the address of one, then read its variables.</source>
        <translation>Cercare i controllori sulla scheda di rete o inserire l&apos;indirizzo di uno di essi, poi leggerne le variabili.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>sconosciuto</translation>
    </message>
    <message>
        <source>no program</source>
        <translation>nessun programma</translation>
    </message>
    <message>
        <source>transferred %1</source>
        <translation>trasferito il %1</translation>
    </message>
    <message>
        <source>One controller answered. Read its variables.</source>
        <translation>Ha risposto un controllore. Leggerne le variabili.</translation>
    </message>
    <message>
        <source>%1 controllers answered. Pick one, then read its variables.</source>
        <translation>Hanno risposto %1 controllori. Sceglierne uno, poi leggerne le variabili.</translation>
    </message>
    <message>
        <source>Check the adapter and the NAD, or type the controller&apos;s address.</source>
        <translation>Controllare la scheda di rete e il NAD oppure inserire l&apos;indirizzo del controllore.</translation>
    </message>
    <message>
        <source>Controller NAD %1 at %2, model %3, %4 variables: %5 of 28 roles have a variable. Check the table, change what is wrong, then write the settings.</source>
        <translation>Controllore NAD %1 a %2, modello %3, %4 variabili: %5 ruoli su 28 hanno una variabile. Controllare la tabella, correggere ciò che è sbagliato, poi salvare le impostazioni.</translation>
    </message>
    <message>
        <source>The allocation could not be read: %1</source>
        <translation>Non è stato possibile leggere l&apos;assegnazione: %1</translation>
    </message>
    <message>
        <source>Sure: the name fits</source>
        <translation>Sicuro: il nome corrisponde</translation>
    </message>
    <message>
        <source>Kept from your settings</source>
        <translation>Mantenuto dalle proprie impostazioni</translation>
    </message>
    <message>
        <source>Not sure: %1</source>
        <translation>Incerto: %1</translation>
    </message>
    <message>
        <source>No variable fits</source>
        <translation>Nessuna variabile adatta</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Non è stato possibile salvare le impostazioni.
%1</translation>
    </message>
    <message>
        <source>The settings are written.</source>
        <translation>Le impostazioni sono state salvate.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The panel starts at log-in: wrote %1.
</source>
        <translation>Il pannello si avvia all&apos;accesso: scritto %1.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at your log-in: %1 turns off %2, which starts it for every user.
</source>
        <translation>Il pannello non si avvia più al proprio accesso: %1 disattiva %2, che lo avvia per tutti gli utenti.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at log-in: %1 is gone.
</source>
        <translation>Il pannello non si avvia più all&apos;accesso: %1 è stato rimosso.
</translation>
    </message>
    <message>
        <source>duradez: %1 See duradez --help.
</source>
        <translation>duradez: %1 Vedere duradez --help.
</translation>
    </message>
    <message>
        <source>duradez: the demo did not start, because a panel of %1 runs already (it was brought to the front); end it with Exit in its tray menu and start the demo again.
</source>
        <translation>duradez: la demo non è partita perché un pannello di %1 è già in esecuzione (è stato portato in primo piano); chiuderlo con &quot;Esci&quot; nel suo menu dell&apos;area di notifica e avviare di nuovo la demo.
</translation>
    </message>
    <message>
        <source>Duradez demo: the panel runs on the simulated room of duradez-sim at %1. Your own settings are not touched. End it with Exit in the tray menu or Ctrl+C.
</source>
        <translation>Demo di Duradez: il pannello funziona sulla stanza simulata di duradez-sim a %1. Le proprie impostazioni non vengono toccate. Chiuderlo con &quot;Esci&quot; nel menu dell&apos;area di notifica o Ctrl+C.
</translation>
    </message>
</context>
</TS>
