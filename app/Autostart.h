// Starting the panel at log-in: the XDG autostart entry duradez.desktop in
// ${XDG_CONFIG_HOME:-~/.config}/autostart, which desktops read at log-in.
// The entry waits a few seconds and asks for the tray, since the panel lives
// in the tray and a tray that is not there yet would leave it without one.
#pragma once

#include <string>

// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/duradez.desktop; a relative
// XDG_CONFIG_HOME is ignored, as the XDG rules require.
std::string AutostartFilePath();

// The entry's text, starting the executable at ExecPath (quoted as a desktop
// entry's Exec key needs it).
std::string AutostartEntryText(const std::string &ExecPath);

// Writes the entry (Enable, replacing any earlier one whole) or removes it
// (an entry that is not there is no failure). On failure returns false and
// leaves a sentence that names the file in Error.
bool SetAutostart(bool Enable, const std::string &ExecPath, std::string &Error);

// Whether the entry exists.
bool AutostartEnabled();
