// Starting the panel at log-in: the XDG autostart entry duradez.desktop in
// ${XDG_CONFIG_HOME:-~/.config}/autostart, which desktops read at log-in.
// An administrator may start it for every user with the same entry in
// autostart/ of a folder of $XDG_CONFIG_DIRS (/etc/xdg/autostart); a user's
// own entry of that name wins over it, and one with Hidden=true turns it off
// for that user.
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

// The administrator's entry for every user, where there is one: the first
// autostart/duradez.desktop in the folders of $XDG_CONFIG_DIRS; empty otherwise.
std::string MachineAutostartFilePath();

// Enable writes the user's entry (replacing any earlier one whole). Disable
// removes it, or, where the administrator's entry starts the panel for every
// user, replaces it with a hidden entry that turns that one off for this user.
// On failure returns false and leaves a sentence that names the file in Error.
bool SetAutostart(bool Enable, const std::string &ExecPath, std::string &Error);

// Whether the panel starts at this user's log-in: the user's entry, unless it
// is hidden, or else the administrator's.
bool AutostartEnabled();
