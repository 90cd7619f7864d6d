<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>CommandLine</name>
    <message>
        <source>Room panel for a Rured building automation controller: lights, blinds, climate,
fan coil, presence timer and door of one room. It lives in the system tray.
The settings file names the controller and the variables; see man duradez.</source>
        <translation>Raumbedienung für eine Rured-Gebäudesteuerung: Licht, Jalousien, Klima,
Lüfter, Präsenzzeit und Tür eines Raums. Sie läuft im Infobereich der Kontrollleiste.
Die Einstellungsdatei nennt die Steuerung und die Variablen; siehe man duradez.</translation>
    </message>
    <message>
        <source>Print these options and exit.</source>
        <translation>Diese Optionen ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Print the version and exit.</source>
        <translation>Die Version ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Run the panel on a simulated room: duradez-sim on a free loopback port, with temporary settings. Your own settings file is not touched.</source>
        <translation>Die Bedienung mit einem simulierten Raum starten: duradez-sim auf einem freien Loopback-Port, mit vorübergehenden Einstellungen. Ihre eigene Einstellungsdatei bleibt unberührt.</translation>
    </message>
    <message>
        <source>Read and write the settings in &lt;file&gt; instead of ~/.config/duradez/user.reg (the same as DURADEZ_REGISTRY).</source>
        <translation>Die Einstellungen in &lt;Datei&gt; statt in ~/.config/duradez/user.reg lesen und schreiben (wie DURADEZ_REGISTRY).</translation>
    </message>
    <message>
        <source>file</source>
        <extracomment>The value of --settings, as &lt;file&gt; in its description.</extracomment>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Log the connection&apos;s progress, failed exchanges with the controller, settings problems and where presence comes from to standard error.</source>
        <translation>Den Verlauf der Verbindung, fehlgeschlagene Abfragen der Steuerung, Probleme mit den Einstellungen und die Quelle der Präsenz auf der Standardfehlerausgabe protokollieren.</translation>
    </message>
    <message>
        <source>Start the panel at log-in (on) or no longer (off), with an entry in ~/.config/autostart, then exit.</source>
        <translation>Die Bedienung bei der Anmeldung starten (on) oder nicht mehr (off), mit einem Eintrag in ~/.config/autostart, dann beenden.</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>--settings needs a file name.</source>
        <translation>--settings braucht einen Dateinamen.</translation>
    </message>
    <message>
        <source>--autostart takes on or off, not &apos;%1&apos;.</source>
        <translation>--autostart nimmt on oder off, nicht „%1“.</translation>
    </message>
    <message>
        <source>--demo brings its own settings and cannot be used with --settings.</source>
        <translation>--demo bringt eigene Einstellungen mit und geht nicht zusammen mit --settings.</translation>
    </message>
    <message>
        <source>Usage: duradez [options]</source>
        <translation>Aufruf: duradez [Optionen]</translation>
    </message>
</context>
<context>
    <name>TDemoRoom</name>
    <message>
        <source>Cannot open the demo settings %1: %2.</source>
        <translation>Die Demo-Einstellungen %1 lassen sich nicht öffnen: %2.</translation>
    </message>
    <message>
        <source>Cannot write the demo settings %1: %2.</source>
        <translation>Die Demo-Einstellungen %1 lassen sich nicht schreiben: %2.</translation>
    </message>
    <message>
        <source>Cannot make a temporary folder for the demo: %1.</source>
        <translation>Der temporäre Ordner für die Demo lässt sich nicht anlegen: %1.</translation>
    </message>
    <message>
        <source>The demo needs duradez-sim, which is neither beside %1 nor on the PATH.</source>
        <translation>Die Demo braucht duradez-sim, das weder neben %1 noch im PATH liegt.</translation>
    </message>
    <message>
        <source>Cannot start %1: %2.</source>
        <translation>%1 lässt sich nicht starten: %2.</translation>
    </message>
    <message>
        <source>%1 did not start listening (it said &quot;%2&quot;).</source>
        <translation>%1 ist nicht empfangsbereit geworden (Meldung: „%2“).</translation>
    </message>
</context>
<context>
    <name>TRoomPanel</name>
    <message>
        <source>on</source>
        <translation>ein</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>unavailable</source>
        <translation>nicht verfügbar</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <extracomment>A tooltip and a screen reader&apos;s description: a control&apos;s name (%1) and its value (%2).</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>no value</source>
        <translation>kein Wert</translation>
    </message>
    <message>
        <source>thermostat off</source>
        <translation>Thermostat aus</translation>
    </message>
    <message>
        <source>out of range</source>
        <translation>außerhalb des Bereichs</translation>
    </message>
    <message>
        <source>Light %1</source>
        <translation>Licht %1</translation>
    </message>
    <message>
        <source>Blind %1</source>
        <translation>Jalousie %1</translation>
    </message>
    <message>
        <source>Dimmer %1</source>
        <translation>Dimmer %1</translation>
    </message>
    <message>
        <source>Blind %1 up</source>
        <translation>Jalousie %1 hoch</translation>
    </message>
    <message>
        <source>Blind %1 down</source>
        <translation>Jalousie %1 runter</translation>
    </message>
    <message>
        <source>Setpoint up</source>
        <translation>Sollwert erhöhen</translation>
    </message>
    <message>
        <source>Setpoint down</source>
        <translation>Sollwert senken</translation>
    </message>
    <message>
        <source>Thermostat on/off</source>
        <translation>Thermostat ein/aus</translation>
    </message>
    <message>
        <source>Fan speed limit</source>
        <translation>Lüfterstufe begrenzen</translation>
    </message>
    <message>
        <source>%1 of 3</source>
        <translation>%1 von 3</translation>
    </message>
    <message>
        <source>Fan max</source>
        <translation>Lüfter maximal</translation>
    </message>
    <message>
        <source>Door opener</source>
        <translation>Türöffner</translation>
    </message>
    <message>
        <source>Outdoor temperature</source>
        <translation>Außentemperatur</translation>
    </message>
    <message>
        <source>outdoor</source>
        <translation>außen</translation>
    </message>
    <message>
        <source>Relative humidity</source>
        <translation>Relative Luftfeuchte</translation>
    </message>
    <message>
        <source>humidity</source>
        <translation>Feuchte</translation>
    </message>
    <message>
        <source>Indoor temperature</source>
        <translation>Raumtemperatur</translation>
    </message>
    <message>
        <source>indoor</source>
        <translation>innen</translation>
    </message>
    <message>
        <source>Setpoint</source>
        <translation>Sollwert</translation>
    </message>
    <message>
        <source>setpoint</source>
        <translation>Sollwert</translation>
    </message>
    <message>
        <source>Presence timer</source>
        <translation>Präsenzzeit</translation>
    </message>
    <message>
        <source>presence</source>
        <translation>Präsenz</translation>
    </message>
    <message>
        <source>open</source>
        <translation>öffnen</translation>
    </message>
    <message>
        <source>Heating or cooling</source>
        <translation>Heizen oder Kühlen</translation>
    </message>
    <message>
        <source>Heating</source>
        <translation>Heizen</translation>
    </message>
    <message>
        <source>Cooling</source>
        <translation>Kühlen</translation>
    </message>
    <message>
        <source>Fan speed</source>
        <translation>Lüfterstufe</translation>
    </message>
    <message>
        <source>%1, limit %2</source>
        <translation>%1, Grenze %2</translation>
    </message>
    <message>
        <source>Light on/off</source>
        <translation>Licht ein/aus</translation>
    </message>
    <message>
        <source>Increase setpoint by 0,5 degrees</source>
        <translation>Sollwert um 0,5 Grad erhöhen</translation>
    </message>
    <message>
        <source>Decrease setpoint by 0,5 degrees</source>
        <translation>Sollwert um 0,5 Grad senken</translation>
    </message>
    <message>
        <source>Fan max on/off</source>
        <translation>Lüfter maximal ein/aus</translation>
    </message>
    <message>
        <source>Open door</source>
        <translation>Tür öffnen</translation>
    </message>
    <message>
        <source>lights</source>
        <translation>Licht</translation>
    </message>
    <message>
        <source>blinds</source>
        <translation>Jalousien</translation>
    </message>
    <message>
        <source>fan coil</source>
        <translation>Lüfter</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperre</translation>
    </message>
    <message>
        <source>Automatic mode</source>
        <translation>Automatikbetrieb</translation>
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
        <translation>Nicht eingerichtet: hier rechts klicken und „Raum einrichten“ wählen oder %1 ausfüllen</translation>
    </message>
</context>
<context>
    <name>TfmMainBlack</name>
    <message>
        <source>%1 – not set up</source>
        <extracomment>The window title and the tray tooltip while the settings lack what connecting needs; %1 is the program name.</extracomment>
        <translation>%1 – nicht eingerichtet</translation>
    </message>
    <message>
        <source>&amp;Setup</source>
        <translation>&amp;Einrichten</translation>
    </message>
    <message>
        <source>&amp;Restore</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Raum einrichten…</translation>
    </message>
</context>
<context>
    <name>TfmOptions</name>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>System settings</source>
        <translation>Systemeinstellungen</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Rured NAD:</source>
        <translation>Rured-NAD:</translation>
    </message>
    <message>
        <source>User settings</source>
        <translation>Benutzereinstellungen</translation>
    </message>
    <message>
        <source>&amp;Ethernet adapter:</source>
        <translation>&amp;Netzwerkadapter:</translation>
    </message>
    <message>
        <source>&amp;Presence preset (min):</source>
        <translation>&amp;Präsenzzeit (Min.):</translation>
    </message>
    <message>
        <source>&amp;Always on top</source>
        <translation>Immer im &amp;Vordergrund</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Set by your administrator</source>
        <translation>Vom Administrator festgelegt</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.
%1</translation>
    </message>
    <message>
        <source>Set &amp;up the room…</source>
        <translation>&amp;Raum einrichten…</translation>
    </message>
</context>
<context>
    <name>TfmSetup</name>
    <message>
        <source>(not set)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>Set up the room</source>
        <translation>Raum einrichten</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Steuerung</translation>
    </message>
    <message>
        <source>Network &amp;adapter:</source>
        <translation>Netz&amp;werkadapter:</translation>
    </message>
    <message>
        <source>Rured &amp;NAD:</source>
        <translation>Rured-&amp;NAD:</translation>
    </message>
    <message>
        <source>&amp;Find controllers</source>
        <translation>Steuerungen &amp;suchen</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Controllers foun&amp;d:</source>
        <translation>&amp;Gefundene Steuerungen:</translation>
    </message>
    <message>
        <source>Controllers found</source>
        <translation>Gefundene Steuerungen</translation>
    </message>
    <message>
        <source>address[:port]</source>
        <translation>Adresse[:Port]</translation>
    </message>
    <message>
        <source>Or &amp;type its address:</source>
        <translation>Oder die Adresse &amp;eingeben:</translation>
    </message>
    <message>
        <source>&amp;Read its variables</source>
        <translation>&amp;Variablen lesen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Rolle</translation>
    </message>
    <message>
        <source>Variable</source>
        <translation>Variable</translation>
    </message>
    <message>
        <source>How sure</source>
        <translation>Wie sicher</translation>
    </message>
    <message>
        <source>Other candidates</source>
        <translation>Weitere Möglichkeiten</translation>
    </message>
    <message>
        <source>R&amp;oles (F2 changes a variable):</source>
        <translation>R&amp;ollen (F2 ändert eine Variable):</translation>
    </message>
    <message>
        <source>Roles</source>
        <translation>Rollen</translation>
    </message>
    <message>
        <source>&amp;Write the settings</source>
        <translation>Einstellungen s&amp;peichern</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>The default adapter</source>
        <translation>Standardadapter</translation>
    </message>
    <message>
        <source>Find the controllers on the adapter, or type the address of one, then read its variables.</source>
        <translation>Steuerungen am Adapter suchen oder die Adresse einer Steuerung eingeben, dann ihre Variablen lesen.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>no program</source>
        <translation>kein Programm</translation>
    </message>
    <message>
        <source>transferred %1</source>
        <translation>übertragen am %1</translation>
    </message>
    <message>
        <source>One controller answered. Read its variables.</source>
        <translation>Eine Steuerung hat geantwortet. Jetzt ihre Variablen lesen.</translation>
    </message>
    <message>
        <source>%1 controllers answered. Pick one, then read its variables.</source>
        <translation>%1 Steuerungen haben geantwortet. Eine auswählen, dann ihre Variablen lesen.</translation>
    </message>
    <message>
        <source>Check the adapter and the NAD, or type the controller&apos;s address.</source>
        <translation>Adapter und NAD prüfen oder die Adresse der Steuerung eingeben.</translation>
    </message>
    <message>
        <source>Controller NAD %1 at %2, model %3, %4 variables: %5 of 28 roles have a variable. Check the table, change what is wrong, then write the settings.</source>
        <translation>Steuerung NAD %1 unter %2, Modell %3, %4 Variablen: %5 von 28 Rollen haben eine Variable. Tabelle prüfen, Falsches ändern, dann die Einstellungen speichern.</translation>
    </message>
    <message>
        <source>The allocation could not be read: %1</source>
        <translation>Die Belegung konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Sure: the name fits</source>
        <translation>Sicher: Der Name passt</translation>
    </message>
    <message>
        <source>Kept from your settings</source>
        <translation>Aus Ihren Einstellungen übernommen</translation>
    </message>
    <message>
        <source>Not sure: %1</source>
        <translation>Unsicher: %1</translation>
    </message>
    <message>
        <source>No variable fits</source>
        <translation>Keine Variable passt</translation>
    </message>
    <message>
        <source>The settings could not be saved.
%1</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.
%1</translation>
    </message>
    <message>
        <source>The settings are written.</source>
        <translation>Die Einstellungen sind gespeichert.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The panel starts at log-in: wrote %1.
</source>
        <translation>Die Bedienung startet bei der Anmeldung: %1 geschrieben.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at your log-in: %1 turns off %2, which starts it for every user.
</source>
        <translation>Die Bedienung startet nicht mehr bei Ihrer Anmeldung: %1 schaltet %2 ab, das sie für alle Benutzer startet.
</translation>
    </message>
    <message>
        <source>The panel no longer starts at log-in: %1 is gone.
</source>
        <translation>Die Bedienung startet nicht mehr bei der Anmeldung: %1 ist entfernt.
</translation>
    </message>
    <message>
        <source>duradez: %1 See duradez --help.
</source>
        <translation>duradez: %1 Siehe duradez --help.
</translation>
    </message>
    <message>
        <source>duradez: the demo did not start, because a panel of %1 runs already (it was brought to the front); end it with Exit in its tray menu and start the demo again.
</source>
        <translation>duradez: Die Demo ist nicht gestartet, weil schon eine Bedienung von %1 läuft (sie wurde nach vorn geholt); beenden Sie sie mit „Beenden“ in ihrem Menü im Infobereich und starten Sie die Demo erneut.
</translation>
    </message>
    <message>
        <source>Duradez demo: the panel runs on the simulated room of duradez-sim at %1. Your own settings are not touched. End it with Exit in the tray menu or Ctrl+C.
</source>
        <translation>Duradez-Demo: Die Bedienung läuft am simulierten Raum von duradez-sim unter %1. Ihre eigenen Einstellungen bleiben unberührt. Beenden mit „Beenden“ im Menü im Infobereich oder mit Strg+C.
</translation>
    </message>
</context>
</TS>
