// The duradez executable's command line, run as a process: the options that
// answer without a display, --autostart, --settings, the logging --verbose
// turns on, and the demo with its simulator child, which must not outlive the
// panel, however the panel ends.
#include "app/CommandLine.h"
#include "tests/support/HookClient.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int kPatienceMs = 30000;

using TRun = TProgramRun;

// An environment without any display, so that a program that needs one fails.
QProcessEnvironment NoDisplay(const TTempDir &ADir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(ADir.Path()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(ADir.File("config")));
  env.insert("DURADEZ_REGISTRY", QString::fromStdString(ADir.File("user.reg")));
  return env;
}

TRun RunToEnd(const QStringList &AArgs, const QProcessEnvironment &AEnv) {
  return RunProgram(DURADEZ_EXE, AArgs, AEnv, kPatienceMs);
}

// The panel on the offscreen platform, with its own runtime folder (single instance).
std::unique_ptr<QProcess> StartPanel(const TTempDir &ADir, const QStringList &AArgs,
                                     const std::map<QString, QString> &AExtraEnv = {}) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(ADir.Path()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(ADir.File("config")));
  env.insert("TMPDIR", QString::fromStdString(ADir.Path()));  // a killed demo leaves its folder behind
  env.remove("QT_LOGGING_RULES");
  for (const auto &[name, value] : AExtraEnv) env.insert(name, value);
  process->setProcessEnvironment(env);
  process->start(DURADEZ_EXE, AArgs);
  EXPECT_TRUE(process->waitForStarted(kPatienceMs));
  return process;
}

// A process as /proc shows it: its parent, its short name and whether it is a zombie.
struct TProcInfo {
  bool Exists = false;
  pid_t Parent = 0;
  std::string Name;
  char State = '?';
};

TProcInfo ProcInfo(pid_t APid) {
  TProcInfo info;
  const std::string stat = ReadTextFile("/proc/" + std::to_string(APid) + "/stat");
  const auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) return info;
  info.Exists = true;
  info.Name = stat.substr(open + 1, close - open - 1);
  info.State = stat[close + 2];
  info.Parent = pid_t(std::atoi(stat.c_str() + close + 4));
  return info;
}

bool Gone(pid_t APid) {
  const TProcInfo info = ProcInfo(APid);
  return !info.Exists || info.State == 'Z' || info.State == 'X';
}

// The simulator child of the panel APanel, or 0.
pid_t SimulatorChild(pid_t APanel) {
  for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = pid_t(std::stol(name));
    const TProcInfo info = ProcInfo(pid);
    if (info.Exists && info.Parent == APanel && info.Name == "duradez-sim" && info.State != 'Z') return pid;
  }
  return 0;
}

// The settings file the simulator was told to write (its --write-settings argument).
std::string SimulatorSettingsFile(pid_t ASim) {
  const std::string cmdline = ReadTextFile("/proc/" + std::to_string(ASim) + "/cmdline");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < cmdline.size();) {
    const std::size_t end = cmdline.find('\0', at);
    args.push_back(cmdline.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--write-settings") return args[i + 1];
  return {};
}

// A frozen simulator and a settings file that binds the panel to it.
struct TBoundRoom {
  explicit TBoundRoom(const TTempDir &ADir, std::vector<std::string> ASimArgs = {}) {
    ASimArgs.insert(ASimArgs.end(), {"--frozen", "--write-settings", ADir.File("sim.reg")});
    Sim = std::make_unique<TSimProcess>(ASimArgs);
    Settings = ReadTextFile(ADir.File("sim.reg")) + "\"EthernetAdapterID\"=\"lo\"\n";
  }
  bool Polled(int ADirection = 1) const {
    for (const TSimLogEntry &e : Sim->Log())
      if (e.command == 0x33 && e.direction == ADirection) return true;
    return false;
  }
  std::unique_ptr<TSimProcess> Sim;
  std::string Settings;
};

}  // namespace

// ---------------------------------------------------------------------------
// Without a display
// ---------------------------------------------------------------------------

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
  TTempDir dir;
  for (const char *help : {"--help", "-h"}) {
    const TRun run = RunToEnd({help}, NoDisplay(dir));
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Usage: duradez [options]"));
    for (const char *option : {"--version", "--demo", "--settings <file>", "--verbose", "--autostart <on|off>"})
      EXPECT_THAT(run.Out, HasSubstr(option)) << help;
    EXPECT_THAT(run.Out, Not(HasSubstr("-platform"))) << "Qt's own options stay out of the help";
  }
  // The two-word pid switch is taken off before the options are read; a process
  // that does not exist is not waited for.
  for (const QStringList &args :
       {QStringList{"--version"}, QStringList{"-v"}, QStringList{"-pid", "2000000000", "--version"}}) {
    const TRun run = RunToEnd(args, NoDisplay(dir));
    EXPECT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(run.Out, "duradez " DURADEZ_EXPECTED_VERSION "\n") << args.join(' ').toStdString();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("user.reg"))) << "no settings are read or written";
}

TEST(CommandLine, AWrongCommandLineEndsWithExitCodeOneAndNamesTheProblem) {
  TTempDir dir;
  const struct {
    QStringList Args;
    std::string Named;
  } cases[] = {
      {{"--bogus"}, "bogus"},
      {{"--autostart", "maybe"}, "maybe"},
      {{"--autostart"}, "autostart"},
      {{"--settings"}, "settings"},
      {{"--demo", "--settings", "x.reg"}, "--settings"},
      {{"stray"}, "stray"},
      {{"/pid:abc"}, "abc"},
      {{"-pid", "12x", "--version"}, "12x"},
  };
  for (const auto &c : cases) {
    const TRun run = RunToEnd(c.Args, NoDisplay(dir));
    EXPECT_EQ(run.Code, 1) << c.Args.join(' ').toStdString();
    EXPECT_THAT(run.Err, HasSubstr(c.Named)) << c.Args.join(' ').toStdString();
    EXPECT_THAT(run.Out, Not(HasSubstr("duradez " DURADEZ_EXPECTED_VERSION)));
  }
}

// The help and the messages in the desktop's language, Qt's own words ("Options:")
// included; English for a language the program does not ship.
TEST(CommandLine, HelpAndMessagesSpeakTheDesktopsLanguage) {
  TTempDir dir;
  const struct {
    const char *Locale, *Usage, *QtOptions, *WrongAutostart;
  } cases[] = {
      {"de_DE.UTF-8", "Aufruf: duradez [Optionen]", "Optionen:", "--autostart nimmt on oder off, nicht „maybe“."},
      {"fr_FR.UTF-8", "Utilisation : duradez [options]", "Options :", "--autostart accepte on ou off, pas « maybe »."},
      {"it_IT.UTF-8", "Uso: duradez [opzioni]", "Opzioni:", "--autostart accetta on oppure off, non 'maybe'."},
      {"es_ES.UTF-8", "Usage: duradez [options]", "Options:", "--autostart takes on or off, not 'maybe'."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Locale);
    QProcessEnvironment env = NoDisplay(dir);
    env.insert("LC_ALL", c.Locale);
    env.remove("LANGUAGE");
    const TRun help = RunToEnd({"--help"}, env);
    EXPECT_EQ(help.Code, 0) << help.Err;
    EXPECT_THAT(help.Out, HasSubstr(c.Usage));
    EXPECT_THAT(help.Out, HasSubstr(c.QtOptions));
    EXPECT_THAT(help.Out, HasSubstr("--settings <")) << "the options themselves are not translated";
    const TRun wrong = RunToEnd({"--autostart", "maybe"}, env);
    EXPECT_EQ(wrong.Code, 1);
    EXPECT_THAT(wrong.Err, HasSubstr(c.WrongAutostart));
  }
  // LANGUAGE comes before LC_ALL, as on every desktop.
  QProcessEnvironment env = NoDisplay(dir);
  env.insert("LC_ALL", "fr_FR.UTF-8");
  env.insert("LANGUAGE", "it:fr");
  EXPECT_THAT(RunToEnd({"--help"}, env).Out, HasSubstr("Uso: duradez [opzioni]"));
}

TEST(CommandLine, AutostartWritesAndRemovesTheEntryInTheConfigFolder) {
  TTempDir dir;
  const std::string entry = dir.File("config/autostart/duradez.desktop");

  TRun run = RunToEnd({"--autostart", "on"}, NoDisplay(dir));
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr(entry));
  const std::string text = ReadTextFile(entry);
  EXPECT_THAT(text, HasSubstr("[Desktop Entry]"));
  EXPECT_THAT(text, HasSubstr("Exec=" + std::filesystem::canonical(DURADEZ_EXE).string()));

  run = RunToEnd({"--autostart", "off"}, NoDisplay(dir));
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_THAT(run.Out, HasSubstr(entry));
  EXPECT_FALSE(std::filesystem::exists(entry));
  // Off again: nothing to remove is no failure.
  EXPECT_EQ(RunToEnd({"--autostart", "off"}, NoDisplay(dir)).Code, 0);
}

// ---------------------------------------------------------------------------
// The panel running
// ---------------------------------------------------------------------------

TEST(CommandLine, SettingsNamesTheFileThePanelReadsAndWrites) {
  TTempDir dir;
  TBoundRoom room(dir);
  WriteTextFile(dir.File("chosen.reg"), room.Settings);
  // The option wins over the environment, whose file is never made.
  auto panel = StartPanel(dir, {"--settings", QString::fromStdString(dir.File("chosen.reg"))},
                          {{"DURADEZ_REGISTRY", QString::fromStdString(dir.File("other.reg"))}});
  EXPECT_TRUE(WaitUntil([&] { return room.Polled() || panel->state() != QProcess::Running; }))
      << panel->readAllStandardError().toStdString();
  EXPECT_TRUE(room.Polled());
  panel->terminate();
  ASSERT_TRUE(panel->waitForFinished(kPatienceMs));
  EXPECT_EQ(panel->exitCode(), 0);
  EXPECT_THAT(ReadTextFile(dir.File("chosen.reg")), HasSubstr("\"Left\"=dword:"))
      << "the user settings are written there";
  EXPECT_FALSE(std::filesystem::exists(dir.File("other.reg")));
}

// A settings file that holds only a subkey of the panel's key, as an
// administrator may leave it: the panel ends normally and writes its user
// settings into a section of the key's own, below the lines that were there.
TEST(CommandLine, SettingsWithOnlyASubkeyGetTheUserSettingsAtTheEnd) {
  TTempDir dir;
  const std::string subkey =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Panel]\n\"x\"=\"y\"\n";
  WriteTextFile(dir.File("user.reg"), subkey);
  const std::string hook = dir.File("hook.sock");
  auto panel = StartPanel(dir, {"--settings", QString::fromStdString(dir.File("user.reg"))},
                          {{"DURADEZ_TEST_HOOK", QString::fromStdString(hook)}});
  EXPECT_TRUE(WaitUntil([&] { return AskHook(hook, "ping") == "pong" || panel->state() != QProcess::Running; }));
  panel->terminate();
  ASSERT_TRUE(panel->waitForFinished(kPatienceMs));
  EXPECT_EQ(panel->exitStatus(), QProcess::NormalExit) << panel->readAllStandardError().toStdString();
  EXPECT_EQ(panel->exitCode(), 0);
  const std::string text = ReadTextFile(dir.File("user.reg"));
  EXPECT_EQ(text.rfind(subkey, 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr("\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n\"EthernetAdapterID\"=")) << text;
  EXPECT_THAT(text, HasSubstr("\"Left\"=dword:")) << text;
}

TEST(CommandLine, VerboseLogsRefusedExchangesWhichAreSilentOtherwise) {
  for (const bool verbose : {true, false}) {
    TTempDir dir;
    TBoundRoom room(dir, {"--fail-command", "0x33:md_BADPARA"});
    WriteTextFile(dir.File("user.reg"), room.Settings);
    QStringList args{"--settings", QString::fromStdString(dir.File("user.reg"))};
    if (verbose) args << "--verbose";
    auto panel = StartPanel(dir, args);
    std::string err;
    const std::string refusal = "The controller refused command 0x33 with md_BADPARA";
    if (verbose) {
      EXPECT_TRUE(WaitUntil([&] {
        panel->waitForReadyRead(50);
        err += panel->readAllStandardError().toStdString();
        // The failed poll sends the lifecycle back to the start, with its reason.
        return err.find(refusal) != std::string::npos &&
               err.find("duradez.lifecycle: Cannot read values!") != std::string::npos;
      })) << err;
    } else {
      // The poll has been refused: a verbose panel would have said so by now.
      EXPECT_TRUE(WaitUntil([&] { return room.Polled(4); }));
    }
    panel->terminate();
    ASSERT_TRUE(panel->waitForFinished(kPatienceMs));
    err += panel->readAllStandardError().toStdString();
    if (!verbose) {
      EXPECT_THAT(err, Not(HasSubstr("refused"))) << err;
      EXPECT_THAT(err, Not(HasSubstr("duradez."))) << err;
    }
  }
}

// ---------------------------------------------------------------------------
// The demo
// ---------------------------------------------------------------------------

class DemoTest : public ::testing::TestWithParam<int> {};

TEST_P(DemoTest, ReachesRunAndLeavesNoSimulatorBehind) {
  const int signal = GetParam();
  TTempDir dir;
  // The user's own settings, which the demo must leave as they are.
  const std::string own =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n\"UserName\"=\"Mine\"\n";
  WriteTextFile(dir.File("own.reg"), own);
  const std::string hook = dir.File("hook.sock");
  auto panel = StartPanel(dir, {"--demo"},
                          {{"DURADEZ_REGISTRY", QString::fromStdString(dir.File("own.reg"))},
                           {"DURADEZ_TEST_HOOK", QString::fromStdString(hook)}});
  const pid_t panelPid = pid_t(panel->processId());

  EXPECT_TRUE(WaitUntil([&] { return AskHook(hook, "state") == "psRun" || panel->state() != QProcess::Running; }));
  ASSERT_EQ(AskHook(hook, "state"), "psRun") << panel->readAllStandardError().toStdString();

  const pid_t sim = SimulatorChild(panelPid);
  ASSERT_GT(sim, 0);
  const std::string demoSettings = SimulatorSettingsFile(sim);
  const std::string text = ReadTextFile(demoSettings);
  EXPECT_THAT(text, HasSubstr("\"LightsCaption\"=\"lights\""));
  EXPECT_THAT(text, HasSubstr("\"EthernetAdapterID\"=\"lo\""));
  EXPECT_THAT(text, HasSubstr("\"RuredStaticIP\"=\"127.0.0.1:"));

  ::kill(panelPid, signal);
  ASSERT_TRUE(panel->waitForFinished(kPatienceMs));
  EXPECT_THAT(panel->readAllStandardOutput().toStdString(), HasSubstr("Duradez demo: the panel runs"));
  if (signal == SIGTERM) {
    EXPECT_EQ(panel->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel->exitCode(), 0);
    EXPECT_TRUE(Gone(sim)) << "the panel stops its simulator before it ends";
    EXPECT_FALSE(std::filesystem::exists(demoSettings)) << "the demo's folder is removed";
  }
  EXPECT_TRUE(WaitUntil([&] { return Gone(sim); })) << "the simulator outlived the panel";
  EXPECT_EQ(ReadTextFile(dir.File("own.reg")), own);
}

// One panel per executable file, and the demo counts as one: beside a running
// panel it starts no simulator, shows that panel and says why it ended.
TEST(Demo, DoesNotStartBesideAPanelOfTheSameExecutable) {
  TTempDir dir;
  const std::string hook = dir.File("hook.sock");
  auto first = StartPanel(dir, {},
                          {{"DURADEZ_REGISTRY", QString::fromStdString(dir.File("own.reg"))},
                           {"DURADEZ_TEST_HOOK", QString::fromStdString(hook)}});
  // Once the hook answers, the first copy has passed the single-instance check.
  ASSERT_TRUE(WaitUntil([&] { return !AskHook(hook, "pid").empty(); }));

  auto demo = StartPanel(dir, {"--demo"});
  ASSERT_TRUE(demo->waitForFinished(kPatienceMs));
  EXPECT_EQ(demo->exitCode(), 1);
  EXPECT_THAT(demo->readAllStandardError().toStdString(), HasSubstr("the demo did not start"));
  EXPECT_THAT(demo->readAllStandardOutput().toStdString(), Not(HasSubstr("Duradez demo")))
      << "no simulator was started";
  EXPECT_FALSE(first->waitForFinished(0));
  first->terminate();
  EXPECT_TRUE(first->waitForFinished(kPatienceMs));
}

INSTANTIATE_TEST_SUITE_P(PanelEnds, DemoTest, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(info.param == SIGTERM ? "Terminated" : "Killed");
                         });

// ---------------------------------------------------------------------------
// The pid switch beside the options
// ---------------------------------------------------------------------------

TEST(CommandLine, OnlyThePidSwitchAndItsValueAreTakenOff) {
  const struct {
    QStringList In, Out;
  } cases[] = {
      {{"duradez", "/pid:12"}, {"duradez"}},
      {{"duradez", "-PID:12", "--verbose"}, {"duradez", "--verbose"}},
      {{"duradez", "-pid", "12", "--verbose"}, {"duradez", "--verbose"}},
      {{"duradez", "-pid", "--verbose"}, {"duradez", "--verbose"}},
      {{"duradez", "--demo", "/pid", "/pid:3"}, {"duradez", "--demo", "/pid:3"}},
      {{"duradez", "--settings", "pid.reg"}, {"duradez", "--settings", "pid.reg"}},
  };
  for (const auto &c : cases) EXPECT_EQ(WithoutPidSwitch(c.In), c.Out) << c.In.join(' ').toStdString();
}
