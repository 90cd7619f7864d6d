/*
 * Turns the duradez argument list into a TCommandLine and sets the logging that its verbose flag
 * selects. The caller strips the pid switch with WithoutPidSwitch first, because the parser does
 * not know that switch, and then calls ParseCommandLine. SetUpParser is the one place options are
 * declared, and both ParseCommandLine and CommandLineHelpText build their parser through it. This
 * keeps the accepted options and the listed options the same. SetUpLogging acts on the parsed
 * Verbose flag.
 */
#include "app/CommandLine.h"

#include "app/PidSwitch.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>

#include <string>

namespace {

// The options QGuiApplication and QApplication take for themselves, with
// whether they take a value. They are hidden from the help.
struct TQtOption {
  const char *Name;
  bool HasValue;
};
// Qt's options are declared here only so the parser accepts them instead of failing on an unknown
// option. HasValue makes the parser consume the word after the option: with "-platform offscreen",
// a false HasValue would leave "offscreen" as a positional argument, which ParseCommandLine
// rejects as unexpected.
constexpr TQtOption QtOptions[] = {{"platform", true},        {"platformpluginpath", true},
                                   {"platformtheme", true},   {"plugin", true},
                                   {"qwindowgeometry", true}, {"geometry", true},
                                   {"qwindowicon", true},     {"icon", true},
                                   {"qwindowtitle", true},    {"title", true},
                                   {"display", true},         {"name", true},
                                   {"style", true},           {"stylesheet", true},
                                   {"session", true},         {"reverse", false},
                                   {"widgetcount", false},    {"nograb", false},
                                   {"dograb", false},         {"sync", false}};

// The texts speak the person's language once the translations are installed
// (main.cpp); parsed before that, to decide whether a display is needed, they
// are English, and main parses again to tell of an error.
void SetUpParser(QCommandLineParser &Parser) {
  // Qt's own options are single-dash words; "-h" and "-v" still work.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.setApplicationDescription(
      QCoreApplication::translate("CommandLine",
                                  "Room panel for a Rured building automation controller: lights, blinds, climate,\n"
                                  "fan coil, presence timer and door of one room. It lives in the system tray.\n"
                                  "The settings file names the controller and the variables; see man duradez."));
  Parser.addOption({{"h", "help"}, QCoreApplication::translate("CommandLine", "Print these options and exit.")});
  Parser.addOption({{"v", "version"}, QCoreApplication::translate("CommandLine", "Print the version and exit.")});
  Parser.addOption({"demo", QCoreApplication::translate(
                                "CommandLine",
                                "Run the panel on a simulated room: duradez-sim on a free loopback port, with "
                                "temporary settings. Your own settings file is not touched.")});
  Parser.addOption({"settings",
                    QCoreApplication::translate("CommandLine",
                                                "Read and write the settings in <file> instead of "
                                                "~/.config/duradez/user.reg (the same as DURADEZ_REGISTRY)."),
                    //: The value of --settings, as <file> in its description.
                    QCoreApplication::translate("CommandLine", "file")});
  Parser.addOption(
      {"verbose", QCoreApplication::translate("CommandLine",
                                              "Log the connection's progress, failed exchanges with the controller, "
                                              "settings problems and where presence comes from to standard error.")});
  // "on|off" is only the value name shown in the help; ParseCommandLine does the checking of the
  // value.
  Parser.addOption({"autostart",
                    QCoreApplication::translate("CommandLine",
                                                "Start the panel at log-in (on) or no longer (off), with an entry in "
                                                "~/.config/autostart, then exit."),
                    "on|off"});
  // Every Qt option is registered as hidden, so it parses but never appears in
  // CommandLineHelpText.
  for (const TQtOption &qt : QtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.Name));
    if (qt.HasValue) option.setValueName("value");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    Parser.addOption(option);
  }
}

}  // namespace

// Index 1 onward skips the program name, and only the first match is removed. Trace: {"duradez",
// "-pid", "1234", "--verbose"} matches "-pid" (four characters), and "1234" starts with neither
// '-' nor '/', so two entries go and {"duradez", "--verbose"} is left.
QStringList WithoutPidSwitch(const QStringList &Args) {
  QStringList result = Args;
  for (qsizetype i = 1; i < result.size(); ++i) {
    const std::string arg = result[i].toStdString();
    // Each argument is tested alone, in a one-element vector, so a match is always pinned to index
    // i.
    if (!FindPidSwitch(std::vector<std::string>{arg}).Found) continue;
    // "-pid" alone takes the next argument as its value unless that is a switch.
    const bool valueFollows = arg.size() == 4 && i + 1 < result.size() && !result[i + 1].isEmpty() &&
                              result[i + 1][0] != '-' && result[i + 1][0] != '/';
    result.remove(i, valueFollows ? 2 : 1);
    break;
  }
  return result;
}

bool ParseCommandLine(const QStringList &Args, TCommandLine &Result, QString &Error) {
  QCommandLineParser parser;
  SetUpParser(parser);
  if (!parser.parse(Args)) {
    Error = parser.errorText();
    // Qt's error text may lack a final period; one is added so every Error reads as a sentence.
    if (!Error.endsWith('.')) Error += '.';
    return false;
  }
  // Only the first stray argument is named, even when there are several.
  if (!parser.positionalArguments().isEmpty()) {
    Error = QCoreApplication::translate("CommandLine", "Unexpected argument '%1'.")
                .arg(parser.positionalArguments().first());
    return false;
  }
  TCommandLine line;
  line.Help = parser.isSet("help");
  line.Version = parser.isSet("version");
  line.Demo = parser.isSet("demo");
  line.Verbose = parser.isSet("verbose");
  line.SettingsFile = parser.value("settings");
  // "--settings=" sets the option with an empty value, which would otherwise mean the usual file.
  if (parser.isSet("settings") && line.SettingsFile.isEmpty()) {
    Error = QCoreApplication::translate("CommandLine", "--settings needs a file name.");
    return false;
  }
  if (parser.isSet("autostart")) {
    // The lowered value makes "ON" and "Off" valid, while the error quotes the spelling as given.
    const QString value = parser.value("autostart").toLower();
    if (value != "on" && value != "off") {
      Error = QCoreApplication::translate("CommandLine", "--autostart takes on or off, not '%1'.")
                  .arg(parser.value("autostart"));
      return false;
    }
    // Autostart stays empty when the option is absent, so callers can tell "not asked" from "off".
    line.Autostart = value == "on";
  }
  if (line.Demo && !line.SettingsFile.isEmpty()) {
    Error = QCoreApplication::translate("CommandLine",
                                        "--demo brings its own settings and cannot be used with --settings.");
    return false;
  }
  // Result is assigned only here, so on any failure the caller's TCommandLine is left as it was.
  Result = line;
  return true;
}

QString CommandLineHelpText() {
  QCommandLineParser parser;
  SetUpParser(parser);
  // The usage line names the program as it is called, not by the path it was started from.
  QString text = parser.helpText();
  // Everything after Qt's first line (its usage line) is kept; with no newline at all, only the
  // fixed usage line remains.
  const qsizetype lineEnd = text.indexOf('\n');
  return QCoreApplication::translate("CommandLine", "Usage: duradez [options]") +
         (lineEnd < 0 ? QString() : text.mid(lineEnd));
}

void SetUpLogging(bool Verbose) {
  // Rules are set for debug and info both ways, so a quiet run also silences info messages of
  // duradez.* categories.
  QLoggingCategory::setFilterRules(Verbose ? QStringLiteral("duradez.*.debug=true\nduradez.*.info=true")
                                           : QStringLiteral("duradez.*.debug=false\nduradez.*.info=false"));
  if (Verbose && qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
}
