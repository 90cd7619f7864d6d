// duradez-ctl: checks a controller from a terminal, on the panel's own link code.
#include "tools/ctl/uCtlCheck.h"
#include "tools/ctl/uCtlSetup.h"
#include "tools/ctl/uCtlSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <iomanip>
#include <unistd.h>

namespace {

// Set only by OnInterrupt; Sleep and the 20 ms timer in RunWatch poll it, because a signal handler
// may do no more than write a volatile sig_atomic_t.
volatile std::sig_atomic_t gInterrupted = 0;
// Installed for SIGINT and SIGTERM by RunWatch alone, so every other command still ends on Ctrl+C
// by the default action.
void OnInterrupt(int) { gInterrupted = 1; }

using TArgs = std::vector<std::string>;

// One command: Name is matched exactly against the first positional argument, Usage fills the left
// column of PrintUsage and heads the command's help, Summary is its one line in the overview, and
// Help is the body printed for `duradez-ctl COMMAND --help`.
struct TCommand {
  const char *Name;
  const char *Usage;
  const char *Summary;
  const char *Help;
};

// PrintUsage lists the commands in this order. main picks what to run by comparing the name again,
// so an entry added here also needs its branch there.
const TCommand Commands[] = {
    {"adapters", "adapters", "list the network adapters",
     "Lists the network adapters as the panel's options dialog offers them: identifier,\n"
     "IPv4 address, mask, broadcast address and description. The adapter the panel\n"
     "takes by default is marked with *.\n"},
    {"ping", "ping", "check that the controller answers",
     "Finds the controller (broadcast on the adapter, or --ip) and pings it.\n"
     "Prints the address that answered.\n"},
    {"info", "info", "model, versions, status, program and file directory",
     "Reads the kernel header, the status and the program header, and lists the\n"
     "controller's file directory.\n"},
    {"vars", "vars [--json]", "the variable allocation stored in the controller",
     "Reads alc.zip out of the controller and lists its variables: name, type, address,\n"
     "array count and description. --json prints them as a JSON array.\n"},
    {"read", "read NAME...", "current values of variables, in one request",
     "Reads the named variables (NAME or NAME[INDEX] for an array element) with one\n"
     "ReadRandom request and prints NAME = VALUE lines.\n"},
    {"write", "write NAME=VALUE...", "write values, in one request",
     "Writes the values with one WriteRandom request. A value must fit the variable's\n"
     "type: bit 0..255, word 0..65535, int -32768..32767, long 32-bit, real a number.\n"},
    {"watch", "watch NAME... [--interval MS]", "print values as they change",
     "Reads the named variables every MS milliseconds (default 500) and prints a line\n"
     "with the time whenever one of them changes, until interrupted (Ctrl+C).\n"},
    {"check", "check [--settings FILE]", "check the panel's settings against the controller",
     "Reads the panel's settings (FILE, else $DURADEZ_REGISTRY, else ~/.config/duradez/user.reg)\n"
     "with the panel's rules, reads the allocation out of the controller they name and\n"
     "binds the 28 roles as the panel does. Prints each role's registry value, the\n"
     "configured variable name, whether the name is valid and binds, the variable's\n"
     "type and current value, then the nine captions. Exit code 0 when every role\n"
     "binds; otherwise 1, with one line per problem on standard error saying what to\n"
     "change. The connection comes from the settings, not from the options below.\n"},
    {"setup", "setup [--output FILE] [--machine FILE [--policy]] [--yes] [--bind ROLE=VARIABLE]... [--user NAME]",
     "propose the 28 bindings and write a checked settings file",
     "Finds the controller (broadcast on the adapter, or --ip and --nad), reads its variables\n"
     "and proposes a variable for each of the panel's 28 roles by matching the variable\n"
     "names and descriptions against what each role holds, in English, German, French\n"
     "or Italian, numbered from 0 or 1 (Light0, light0_on, L0_OnOff, dimmer_2, T_Out,\n"
     "TSP, RH, Licht1_Ein, Jalousie3_Soll, Raumtemperatur, Store2_Consigne, Luce1,\n"
     "\"Outdoor temperature\", ...). Only a clear match of the right type is taken: on/off\n"
     "and requests only bit variables, levels, positions, setpoint, preset and limit only\n"
     "integers, and never a status, count, feedback, minimum or maximum for a role the\n"
     "panel writes. A role with no match, or with two equally good, is left unset and the\n"
     "file lists its likeliest variables. Then writes a complete settings file (the NAD\n"
     "that answered, the roles, the nine captions with their designed texts), each value\n"
     "with a comment and each proposal marked, and checks it as `duradez-ctl check`\n"
     "does. Exit code 0 when every role binds, 1 otherwise.\n"
     "\n"
     "The address is written only when given with --ip; without it the panel finds the\n"
     "controller by broadcast, also after it got a new address. The adapter is written\n"
     "only when given with --adapter, or when the controller answered on another adapter\n"
     "than the default one, which setup then says. When several controllers answer the\n"
     "broadcast, setup lists them (address, model, program) and writes nothing: give the\n"
     "one to set up with --ip.\n"
     "\n"
     "  --output FILE          write FILE instead of the user's own settings file\n"
     "                         ($DURADEZ_REGISTRY, else ~/.config/duradez/user.reg), which is\n"
     "                         written only after a yes on the terminal or --yes\n"
     "  --yes                  write the user's own file without asking; without a terminal\n"
     "                         setup writes it only with --yes\n"
     "  --bind ROLE=VARIABLE   take VARIABLE for ROLE instead of the proposal; repeatable\n"
     "  --user NAME            the UserName to write (default: the file's, else the login's\n"
     "                         full name; with --machine only when given)\n"
     "  --machine FILE         write the proposal into FILE as the machine's defaults, under\n"
     "                         HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez: an administrator's\n"
     "                         template of a room, for duradez/machine.reg in $XDG_CONFIG_DIRS\n"
     "                         (/etc/xdg). No user name, address or adapter unless given.\n"
     "  --policy               with --machine: write them as policies instead, under\n"
     "                         HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez, which win\n"
     "                         over every user's own values\n"
     "\n"
     "Values the administrator set by policy are neither proposed over nor written into\n"
     "the user's file; setup shows them as set by policy.\n"
     "\n"
     "When the file exists, its other values, keys and comments stay; it connects with the\n"
     "file's RuredNad, RuredStaticIP, RizarPassword and EthernetAdapterID unless the options\n"
     "below are given, keeps every role whose variable the controller has, keeps the\n"
     "address and adapter it holds (an empty one stays empty) and says what changes\n"
     "before writing.\n"
     "\n"
     "The roles: Light0OnOffVar..Light3OnOffVar, Light0DimmerVar..Light3DimmerVar,\n"
     "Blinds0SetpointVar..Blinds3SetpointVar, OutdoorTemperatureVar, RelativeHumidityVar,\n"
     "IndoorTemperatureVar, ThermostatSetpointVar, ThermostatActiveVar, IndicatorHvacVar,\n"
     "IndicatorLockVar, IndicatorAutoVar, IndicatorTimerVar, PresencePresetVar,\n"
     "PresenceTimerVar, PresenceRequestVar, FanSpeedVar, FanLimitVar, FanMaxRequestVar,\n"
     "DoorOpenRequestVar.\n"},
};

// Linear search with an exact, case-sensitive match; an empty or unknown name gives nullptr, which
// main turns into the usage text or an error with exit code 2.
const TCommand *FindCommand(const std::string &Name) {
  for (const auto &c : Commands)
    if (Name == c.Name) return &c;
  return nullptr;
}

// Appended both to the overview and to every command's help, so the connection options are
// documented once.
const char *CommonOptions =
    "Options:\n"
    "  --ip ADDR[:PORT]    the controller's address (default: find it by broadcast, port 8442)\n"
    "  --nad N             the controller's NAD (default 1000)\n"
    "  --password TEXT     the controller's Rizar password (default none)\n"
    "  --adapter ID        the network adapter to use (default: the one that reaches --ip,\n"
    "                      else the panel's default adapter; see `duradez-ctl adapters`)\n"
    "  -h, --help          this text; `duradez-ctl COMMAND --help` for a command\n";

// Prints the overview: the command line, then one line per entry of Commands, then CommonOptions.
void PrintUsage() {
  std::cout << "Usage: duradez-ctl [--ip ADDR[:PORT]] [--nad N] [--password TEXT] [--adapter ID] COMMAND\n\n"
               "Checks a room controller from a terminal.\n\nCommands:\n";
  // A usage too long for its column puts the summary on the next line, never against it.
  for (const auto &c : Commands) {
    // The usage column is 30 characters wide after a two-space indent; setw pads shorter usages to
    // 30.
    const std::string usage = c.Usage;
    std::cout << "  " << std::left << std::setw(30) << usage;
    // For example, the setup usage is far longer than 30, so its summary goes on the next line
    // after 32 spaces, the indent plus the column, and lines up with the others.
    if (usage.size() >= 30) std::cout << "\n" << std::string(32, ' ');
    std::cout << c.Summary << "\n";
  }
  std::cout << "\n" << CommonOptions;
}

// The command's own usage and help, then the common options, which every command accepts on the
// command line.
void PrintCommandHelp(const TCommand &c) {
  std::cout << "Usage: duradez-ctl [options] " << c.Usage << "\n\n" << c.Help << "\n" << CommonOptions;
}

// setw is set after "0x" is written, so Width counts digits only and zeros pad them: Hex(0x1A, 4)
// gives "0x001A", and Width 0 gives no padding, as in "0x1A". uppercase changes the digits, not
// the literal prefix.
std::string Hex(std::uint32_t Value, int Width = 0) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << std::setw(Width) << std::setfill('0') << Value;
  return s.str();
}

// Seconds since the Unix epoch, shown in UTC: 0 gives "1970-01-01 00:00:00 UTC".
std::string DateText(std::int32_t Seconds) {
  return QDateTime::fromSecsSinceEpoch(Seconds, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss 'UTC'").toStdString();
}

// ---------------------------------------------------------------------------

int RunAdapters() {
  // Needs no controller: main runs this before any session is built.
  TEthernetAdapterInfoList list;
  list.Refresh();
  // Only for the comparison below that marks the default adapter with "* ".
  TEthernetAdapterInfo defaultAdapter;
  defaultAdapter.GetDefault();
  std::cout << std::left << "  " << std::setw(16) << "ID" << std::setw(17) << "ADDRESS" << std::setw(17) << "MASK"
            << std::setw(17) << "BROADCAST"
            << "DESCRIPTION\n";
  // The column widths match the header printed above; a value longer than its column pushes the
  // rest of the line to the right.
  for (int i = 0; i < list.Count(); ++i) {
    const auto &a = list.Items(i);
    std::cout << (a.ID() == defaultAdapter.ID() ? "* " : "  ") << std::setw(16) << a.ID() << std::setw(17)
              << a.IPAddress() << std::setw(17) << a.SubnetMask() << std::setw(17) << a.BroadcastAddress()
              << a.DescName() << "\n";
  }
  return 0;
}

// The session is connected before this runs, so the NAD, address and port are the ones the link
// settled on, which may have come from the broadcast rather than from --ip.
int RunPing(TCtlSession &s) {
  std::cout << "Controller NAD " << s.Comm().RuredNAD() << " answered from " << s.Comm().RuredIP() << ":"
            << s.Comm().RuredPort() << "\n";
  return 0;
}

// Prints what it can read in turn and stops at the first missing part: no readable status is only
// noted, a missing program header read throws, and a missing program or an empty directory ends
// the listing with exit code 0.
int RunInfo(TCtlSession &s) {
  TCommunicator &comm = s.Comm();
  const TKernelHeader k = s.Kernel();
  std::cout << "Controller    NAD " << comm.RuredNAD() << " at " << comm.RuredIP() << ":" << comm.RuredPort() << "\n"
            << "Model         " << k.model << "\n"
            << "Kernel        version " << k.majorversion << "." << k.minorversion << ", release " << k.release << "\n";
  TSysStatus sys{};
  TPLCStatus plc{};
  if (comm.ReadStatus(sys, plc)) {
    // Indexed by the integer value of TPLCStatus, so these texts must stay in that enum's order.
    static const char *const plcNames[] = {"stopped", "paused", "running", "no valid program", "congestion error"};
    std::cout << "Status        " << (sys == TSysStatus::ssKernel ? "kernel" : "loader") << ", program "
              << plcNames[static_cast<int>(plc)] << "\n";
  } else {
    std::cout << "Status        unreadable\n";
  }
  std::unique_ptr<TCodeHeader> code;
  // The program header's address is derived from the kernel header, so the kernel read in the
  // session has to come first.
  const std::int32_t headAddress = TCommunicator::CodeHeaderAddress(k);
  // Failure builds an ECtlError; main catches it, prints it and exits with 1.
  if (!comm.ReadCodeHeader(headAddress, sizeof(TCodeHeader), code)) throw s.Failure("the program header read");
  const bool present = rizar::HasProgram(*code);
  std::cout << "Program       " << (present ? "present" : "missing") << " (header at " << Hex(headAddress) << ", magic "
            << code->magic << ")\n";
  if (!present) return 0;
  // "yes" needs both the kernel mode and the run state; a loader with a program, or a stopped or
  // paused program, reads "no".
  std::cout << "Running       " << (sys == TSysStatus::ssKernel && plc == TPLCStatus::psRun ? "yes" : "no") << "\n"
            << "Transferred   " << DateText(code->transfer_date) << "\n";
  const std::int32_t fileAddress = code->file_adr;
  const int fileCount = code->file_count;
  // The address is shown only when it is not zero.
  std::cout << "Files         " << fileCount
            << (fileAddress ? " at " + Hex(static_cast<std::uint32_t>(fileAddress)) : "") << "\n";
  if (fileCount == 0 || fileAddress == 0) return 0;
  TMemoryStream directory;
  // The directory is fileCount fixed-size entries read in one request: 3 files read 3 *
  // FileDirEntrySize bytes starting at fileAddress.
  if (!comm.ReadToStream(fileAddress, fileCount * rizar::FileDirEntrySize, &directory))
    throw s.Failure("the file directory read");
  for (int i = 0; i < fileCount; ++i) {
    TFileDirEntry e;
    // Entry i starts at i * FileDirEntrySize in the bytes read.
    std::memcpy(&e, directory.Bytes().data() + i * rizar::FileDirEntrySize, sizeof e);
    // The stored length is clamped to the name field, so a length larger than the field cannot
    // read past the entry.
    const std::size_t length = std::min<std::size_t>(e.name_length, sizeof e.name);
    const std::string name(reinterpret_cast<const char *>(e.name), length);
    std::cout << "  " << std::left << std::setw(32) << name << " " << std::setw(10)
              << Hex(static_cast<std::uint32_t>(std::int32_t{e.address})) << " " << std::int32_t{e.size} << " bytes\n";
  }
  return 0;
}

// Lists the allocation the session read out of the controller. The JSON form gives Address and
// Offset separately, while the table shows RealAddress.
int RunVars(TCtlSession &s, bool Json) {
  TRuredVarList &vars = s.Vars();
  if (Json) {
    QJsonArray array;
    for (int i = 0; i < vars.Count(); ++i) {
      const TRuredVar &v = *vars.Items(i);
      array.append(QJsonObject{{"name", QString::fromStdString(v.Name())},
                               {"type", QString::fromStdString(VarTypName(v.Typ()))},
                               {"scope", QString::fromStdString(VarScopeName(v.Scope()))},
                               {"address", v.Address()},
                               {"offset", v.Offset()},
                               {"size", v.Size()},
                               {"arrayCount", v.ArrayCount()},
                               {"description", QString::fromStdString(v.Description())}});
    }
    // Indented JSON already ends with a newline, so none is added.
    std::cout << QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
    return 0;
  }
  // The name column is at least as wide as the header "NAME" and grows to the longest name, plus
  // two spaces: a longest name of 12 characters gives a column of 14.
  std::size_t width = 4;
  for (int i = 0; i < vars.Count(); ++i) width = std::max(width, vars.Items(i)->Name().size());
  std::cout << std::left << std::setw(static_cast<int>(width) + 2) << "NAME" << std::setw(12) << "TYPE" << std::setw(10)
            << "ADDRESS" << std::setw(7) << "ARRAY"
            << "DESCRIPTION\n";
  for (int i = 0; i < vars.Count(); ++i) {
    const TRuredVar &v = *vars.Items(i);
    std::cout << std::setw(static_cast<int>(width) + 2) << v.Name() << std::setw(12) << VarTypName(v.Typ())
              << std::setw(10) << Hex(static_cast<std::uint32_t>(v.RealAddress()), 4) << std::setw(7) << v.ArrayCount()
              << v.Description() << "\n";
  }
  return 0;
}

// Copies of the named variables, in the order given.
TRuredVarList Selection(TCtlSession &s, const TArgs &Names) {
  // Raised before any request, so the controller is not contacted for an empty list.
  if (Names.empty()) throw ECtlError("Name at least one variable.");
  TRuredVarList list;
  for (const auto &name : Names) {
    // ParseVarRef accepts NAME or NAME[INDEX]; each name gives its own copy, so a name given twice
    // is read twice and printed twice.
    auto copy = s.CopyOf(ParseVarRef(name));
    // A type with no value width is rejected here, before the request, rather than read with
    // nothing to show.
    if (VarTypWidth(copy->Typ()) == 0)
      throw ECtlError(copy->Name() + " is of type " + VarTypName(copy->Typ()) + ", which cannot be read.");
    list.Add(std::move(copy));
  }
  return list;
}

void ReadOnce(TCtlSession &s, TRuredVarList &List) {
  // One request fills the values of every variable in List in place; a failure throws and ends the
  // command with exit code 1.
  if (!s.Comm().ReadVars(&List)) throw s.Failure("the variable read");
}

// Selection keeps the order of Names, so entry i of the list belongs to Names[i], and each line
// repeats the name as typed, index included.
int RunRead(TCtlSession &s, const TArgs &Names) {
  TRuredVarList list = Selection(s, Names);
  ReadOnce(s, list);
  for (int i = 0; i < list.Count(); ++i)
    std::cout << Names[static_cast<std::size_t>(i)] << " = " << FormatValue(*list.Items(i)) << "\n";
  return 0;
}

int RunWrite(TCtlSession &s, const TArgs &Assignments) {
  // Every assignment is parsed and checked before the single WriteVars request, so one bad NAME or
  // VALUE writes nothing at all.
  if (Assignments.empty()) throw ECtlError("Give at least one NAME=VALUE.");
  TRuredVarList list;
  for (const auto &a : Assignments) {
    // Splits at the first '=', so "A=1=2" gives the name "A" and the value "1=2"; "=5", with no
    // name, is refused.
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) throw ECtlError("\"" + a + "\" is not of the form NAME=VALUE.");
    auto copy = s.CopyOf(ParseVarRef(a.substr(0, eq)));
    // ParseValueFor checks the text against the variable's type, for example 0..65535 for a word.
    copy->SetValue(ParseValueFor(a.substr(eq + 1), copy->Typ(), copy->Name()));
    list.Add(std::move(copy));
  }
  // All values go in one request, as the help text promises.
  if (!s.Comm().WriteVars(&list)) throw s.Failure("the write");
  // "Wrote 1 value." or "Wrote N values."
  std::cout << "Wrote " << list.Count() << (list.Count() == 1 ? " value.\n" : " values.\n");
  return 0;
}

// Waits Ms milliseconds with the event loop running; false when interrupted.
bool Sleep(int Ms) {
  // A local event loop keeps Qt timers and the link's events running during the wait, which a
  // plain sleep would block.
  QEventLoop loop;
  QTimer poll;
  // The signal handler cannot quit the loop itself, so this 20 ms poll notices the flag; an
  // interrupt ends the wait within about 20 ms.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (gInterrupted) loop.quit();
  });
  poll.start(20);
  // The normal end of the wait, after Ms milliseconds.
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
  // False when an interrupt came before or during the wait, which makes RunWatch leave its loop.
  return !gInterrupted;
}

// Polls the selection every IntervalMs milliseconds and prints one timestamped line holding only
// the values that changed; it ends on SIGINT or SIGTERM with exit code 0, even if reads were
// failing.
int RunWatch(TCtlSession &s, const TArgs &Names, int IntervalMs) {
  TRuredVarList list = Selection(s, Names);
  // The handlers only set gInterrupted, so the loop below ends at its next check rather than the
  // process being killed mid-exchange.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  // An interrupt during an exchange cancels it rather than waiting out its attempts.
  QTimer poll;
  // The timer runs in the communicator's context and can fire only while an event loop runs, as in
  // Sleep or in an exchange that waits in one.
  QObject::connect(&poll, &QTimer::timeout, &s.Comm(), [&] {
    if (gInterrupted) s.Comm().Cancel();
  });
  poll.start(20);
  // The last text shown per variable starts empty, so the first successful read prints every value
  // whose text is not empty, and later reads print only the changes.
  std::vector<std::string> shown(static_cast<std::size_t>(list.Count()));
  // Reports only the first failure of a run of failures, so a controller that stays away gives one
  // message, not one per interval; a successful read resets it, so the next outage is reported
  // again.
  bool failing = false;
  while (!gInterrupted) {
    if (s.Comm().ReadVars(&list)) {
      failing = false;
      std::string line;
      for (int i = 0; i < list.Count(); ++i) {
        const std::string value = FormatValue(*list.Items(i));
        if (value == shown[static_cast<std::size_t>(i)]) continue;
        shown[static_cast<std::size_t>(i)] = value;
        line += "  " + Names[static_cast<std::size_t>(i)] + " = " + value;
      }
      if (!line.empty())
        std::cout << QDateTime::currentDateTime().toString("HH:mm:ss.zzz").toStdString() << line << std::endl;
    } else if (!gInterrupted && !failing) {
      failing = true;
      std::cerr << s.FailureText("the variable read") << " Still trying." << std::endl;
    }
    if (!Sleep(IntervalMs)) break;
  }
  return 0;
}

}  // namespace

// Exit codes: 2 for a command line that cannot run, 1 when the controller, the settings or a value
// fails, 0 otherwise; check and setup supply their own codes.
int main(int argc, char **argv) {
  // The application object must exist before the event loops and timers that the link, Sleep and
  // RunWatch use.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("duradez-ctl");

  QCommandLineParser parser;
  // The descriptions are left empty because the help text comes from Commands and CommonOptions,
  // not from the parser.
  const QCommandLineOption ipOption("ip", "", "ADDR[:PORT]");
  // Defaults: NAD 1000 here and 500 ms for --interval; isSet is still false for a default, which
  // setup relies on below.
  const QCommandLineOption nadOption("nad", "", "N", "1000");
  const QCommandLineOption passwordOption("password", "", "TEXT");
  const QCommandLineOption adapterOption("adapter", "", "ID");
  const QCommandLineOption jsonOption("json", "");
  const QCommandLineOption intervalOption("interval", "", "MS", "500");
  const QCommandLineOption settingsOption("settings", "", "FILE");
  const QCommandLineOption outputOption("output", "", "FILE");
  const QCommandLineOption yesOption("yes", "");
  const QCommandLineOption bindOption("bind", "", "ROLE=VARIABLE");
  const QCommandLineOption userOption("user", "", "NAME");
  const QCommandLineOption machineOption("machine", "", "FILE");
  const QCommandLineOption policyOption("policy", "");
  // Registered as an ordinary option instead of the parser's own help option, so --help prints
  // this program's texts and the per-command help.
  const QCommandLineOption helpOption(QStringList{"h", "help"}, "");
  parser.addOptions({ipOption, nadOption, passwordOption, adapterOption, jsonOption, intervalOption, settingsOption,
                     outputOption, yesOption, bindOption, userOption, machineOption, policyOption, helpOption});
  parser.addPositionalArgument("command", "");
  // parse rather than process: errors are printed with this program's wording and exit code 2
  // instead of the parser's exit.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::cerr << parser.errorText().toStdString() << ". See duradez-ctl --help.\n";
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  const std::string commandName = positional.isEmpty() ? std::string() : positional.first().toStdString();
  const TCommand *command = FindCommand(commandName);
  // Both `duradez-ctl read --help` and `duradez-ctl help read` print the help of read; "help"
  // alone, or with an unknown name, prints the overview.
  if (parser.isSet(helpOption) || commandName == "help") {
    const TCommand *about =
        command ? command : (positional.size() > 1 ? FindCommand(positional[1].toStdString()) : nullptr);
    if (about)
      PrintCommandHelp(*about);
    else
      PrintUsage();
    return 0;
  }
  if (!command) {
    if (commandName.empty())
      std::cerr << "Name a command. See duradez-ctl --help.\n";
    else
      std::cerr << "Unknown command: " << commandName << ". See duradez-ctl --help.\n";
    return 2;
  }
  TArgs args;
  // The words after the command name: variable names for read and watch, assignments for write.
  for (int i = 1; i < positional.size(); ++i) args.push_back(positional[i].toStdString());

  bool ok = false;
  TCtlOptions options;
  options.IP = parser.value(ipOption).toStdString();
  // Checked for every command, even those that ignore it; the default "1000" always converts.
  options.NAD = parser.value(nadOption).toInt(&ok);
  if (!ok) {
    std::cerr << "The NAD \"" << parser.value(nadOption).toStdString() << "\" is not a whole number.\n";
    return 2;
  }
  options.Password = parser.value(passwordOption).toStdString();
  options.Adapter = parser.value(adapterOption).toStdString();
  const int interval = parser.value(intervalOption).toInt(&ok);
  // Checked for every command, not only watch; values below 10 ms are refused.
  if (!ok || interval < 10) {
    std::cerr << "The interval must be a whole number of milliseconds, at least 10.\n";
    return 2;
  }
  const std::string name = command->Name;
  // The setup-only options are refused for every other command rather than silently ignored.
  if (name != "setup")
    for (const auto &option : {outputOption, yesOption, bindOption, userOption, machineOption, policyOption})
      if (parser.isSet(option)) {
        std::cerr << "--" << option.names().first().toStdString() << " applies to the command setup only.\n";
        return 2;
      }
  if (name == "check") {
    if (!args.empty()) {
      std::cerr << "The command check takes no arguments. See duradez-ctl check --help.\n";
      return 2;
    }
    // check takes its connection from the settings, so giving a connection option is treated as a
    // mistake instead of being ignored.
    for (const auto &option : {ipOption, nadOption, passwordOption, adapterOption})
      if (parser.isSet(option)) {
        std::cerr << "The command check takes the connection from the settings; --"
                  << option.names().first().toStdString() << " does not apply.\n";
        return 2;
      }
    // The same switch the panel's --settings sets: the hive file of the current user.
    if (parser.isSet(settingsOption))
      ::setenv("DURADEZ_REGISTRY", parser.value(settingsOption).toLocal8Bit().constData(), 1);
    return RunCheck(std::cout, std::cerr);
  }
  // Only check reaches the code above, so --settings is refused for every command that gets here.
  if (parser.isSet(settingsOption)) {
    std::cerr << "--settings applies to the command check only.\n";
    return 2;
  }
  if (name == "setup") {
    if (!args.empty()) {
      std::cerr << "The command setup takes no arguments. See duradez-ctl setup --help.\n";
      return 2;
    }
    TSetupOptions setup;
    setup.Connection = options;
    // The Given flags tell an explicit option from a default: without them the default NAD 1000
    // could not be told from "--nad 1000".
    setup.IPGiven = parser.isSet(ipOption);
    setup.NADGiven = parser.isSet(nadOption);
    setup.PasswordGiven = parser.isSet(passwordOption);
    setup.AdapterGiven = parser.isSet(adapterOption);
    setup.UserName = parser.value(userOption).toStdString();
    setup.Output = parser.value(outputOption).toStdString();
    setup.Machine = parser.value(machineOption).toStdString();
    setup.Policy = parser.isSet(policyOption);
    setup.Yes = parser.isSet(yesOption);
    // Whether setup may ask its question on the terminal; without one it writes the user's own
    // file only with --yes.
    setup.Terminal = ::isatty(STDIN_FILENO);
    for (const QString &b : parser.values(bindOption)) setup.Binds.push_back(b.toStdString());
    return RunSetup(setup, std::cin, std::cout, std::cerr);
  }
  // read, write and watch check their own arguments, in Selection and RunWrite.
  if ((name == "adapters" || name == "ping" || name == "info" || name == "vars") && !args.empty()) {
    std::cerr << "The command " << name << " takes no arguments. See duradez-ctl " << name << " --help.\n";
    return 2;
  }

  // Only ECtlError is caught; it carries the sentence for the user and gives exit code 1.
  try {
    // adapters runs before the session exists, so it contacts no controller.
    if (name == "adapters") return RunAdapters();
    TCtlSession session(options);
    // Finds and reaches the controller, throwing ECtlError when it cannot; every command below
    // needs a connected session.
    session.Connect();
    if (name == "ping") return RunPing(session);
    if (name == "info") return RunInfo(session);
    if (name == "vars") return RunVars(session, parser.isSet(jsonOption));
    if (name == "read") return RunRead(session, args);
    if (name == "write") return RunWrite(session, args);
    if (name == "watch") return RunWatch(session, args, interval);
  } catch (const ECtlError &e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  // Reached only by a command listed in Commands that none of the branches above handles, after
  // connecting.
  return 0;
}
