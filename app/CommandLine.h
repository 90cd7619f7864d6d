// The duradez executable's command line: the options a user gives (--help,
// --version, --demo, --settings, --verbose, --autostart) beside the "pid"
// switch of a restarting copy, and the logging they select.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct TCommandLine {
  bool Help = false;
  bool Version = false;
  bool Demo = false;
  bool Verbose = false;
  QString SettingsFile;           // empty: the usual settings file
  std::optional<bool> Autostart;  // --autostart on|off
};

// The arguments without the first "pid" switch and, for the two-word form
// ("-pid 1234"), its value: the switch is honoured before the options are
// parsed, and the option parser would not know it. Args include the program name.
QStringList WithoutPidSwitch(const QStringList &Args);

// Parses Args (program name first, pid switch removed). False with a sentence
// in Error on an unknown option, a missing or bad value, a stray argument or
// options that exclude each other. Qt's own options (-platform, -style, ...)
// are accepted and left for the application object.
bool ParseCommandLine(const QStringList &Args, TCommandLine &Result, QString &Error);

// The --help text. Needs the application object for the program name.
QString CommandLineHelpText();

// The duradez.* categories stay silent below warnings unless Verbose; the
// environment's QT_LOGGING_RULES still wins over both. Verbose also names each
// message's category, unless QT_MESSAGE_PATTERN says otherwise.
void SetUpLogging(bool Verbose);
