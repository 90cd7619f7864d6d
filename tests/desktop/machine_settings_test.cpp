// The machine's settings, as an administrator rolls the panel out: the real
// duradez against duradez-sim, with machine files in a temporary
// XDG_CONFIG_DIRS beside the user's own file. Defaults fill in what the user's
// file lacks, policies win over it and never enter it, two folders merge value
// by value, and a machine file that cannot be read is reported once while the
// panel runs on the user's file.
#include "tests/support/HookClient.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPatienceMs = 30000;
constexpr int kPollCommand = 0x33;

const std::string kExport = "Windows Registry Editor Version 5.00\n\n";
const std::string kUserKey = "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";
const std::string kDefaultsKey = "[HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez]\n";
const std::string kPoliciesKey = "[HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez]\n";

class MachineSettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The simulator's settings: its address, NAD and the 28 roles of its room.
    const std::string written = fDir.File("sim.reg");
    fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", written});
    std::istringstream lines(ReadTextFile(written));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] == '"') fRoom += line + "\n";
    fRoom += "\"EthernetAdapterID\"=\"lo\"\n";
  }
  void TearDown() override {
    if (fPanel && fPanel->state() != QProcess::NotRunning) {
      fPanel->kill();
      fPanel->waitForFinished(kPatienceMs);
    }
  }

  std::string Hive() const { return fDir.File("user.reg"); }
  std::string Address() const { return fSim->Address() + ":" + std::to_string(fSim->Port()); }
  // The room's values without the one named AName.
  std::string RoomWithout(const std::string &AName) const {
    std::istringstream lines(fRoom);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("\"" + AName + "\"=", 0) != 0) kept += line + "\n";
    return kept;
  }
  // A machine file in folder AFolder (below the test's folder).
  void WriteMachine(const std::string &AFolder, const std::string &AText) {
    std::filesystem::create_directories(fDir.File(AFolder + "/duradez"));
    WriteTextFile(fDir.File(AFolder + "/duradez/machine.reg"), kExport + AText);
  }
  void WriteUser(const std::string &AValues) { WriteTextFile(Hive(), kExport + kUserKey + AValues); }

  void StartPanel(const std::string &AConfigDirs) {
    fPanel = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(Hive()));
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(AConfigDirs));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    env.insert("DURADEZ_TEST_HOOK", QString::fromStdString(fDir.File("hook.sock")));
    fPanel->setProcessEnvironment(env);
    fPanel->start(DURADEZ_EXE, {});
    ASSERT_TRUE(fPanel->waitForStarted(kPatienceMs));
  }
  bool Polled() const {
    for (const TSimLogEntry &entry : fSim->Log())
      if (entry.command == kPollCommand) return true;
    return false;
  }
  // Ends the panel as the session does and returns what it wrote on its error channel.
  std::string Stop() {
    EXPECT_EQ(kill(static_cast<pid_t>(fPanel->processId()), SIGTERM), 0);
    EXPECT_TRUE(fPanel->waitForFinished(kPatienceMs));
    return fPanel->readAllStandardError().toStdString();
  }

  TTempDir fDir;
  std::unique_ptr<TSimProcess> fSim;
  std::string fRoom;
  std::unique_ptr<QProcess> fPanel;
};

TEST_F(MachineSettingsTest, ADeskWhoseUserFileHoldsOnlyTheNameRunsOnTheMachineDefaults) {
  WriteMachine("etc", kDefaultsKey + RoomWithout("UserName"));
  WriteUser("\"UserName\"=\"Anna\"\n");
  StartPanel(fDir.File("etc"));
  ASSERT_TRUE(WaitUntil([&] { return Polled(); }));
  Stop();
  // The defaults stay the machine's: the user's file does not take them over.
  const std::string hive = ReadTextFile(Hive());
  EXPECT_THAT(hive, ::testing::Not(::testing::HasSubstr("RuredStaticIP")));
  EXPECT_THAT(hive, ::testing::Not(::testing::HasSubstr("Light0OnOffVar\"=\"")));
  EXPECT_THAT(hive, ::testing::Not(::testing::HasSubstr("\"EthernetAdapterID\"=")));
}

TEST_F(MachineSettingsTest, APolicyWinsOverTheUsersValueAndIsNeverWrittenBack) {
  // The user's file names a controller nobody answers for; the policy the simulator.
  TSimProcess elsewhere({"--frozen"});
  const std::string userAddress = elsewhere.Address() + ":" + std::to_string(elsewhere.Port());
  elsewhere.Kill();
  WriteUser(RoomWithout("RuredStaticIP") + "\"RuredStaticIP\"=\"" + userAddress + "\"\n");
  WriteMachine("etc", kPoliciesKey + "\"RuredStaticIP\"=\"" + Address() + "\"\n\"AlwaysOnTop\"=dword:00000001\n");
  StartPanel(fDir.File("etc"));
  ASSERT_TRUE(WaitUntil([&] { return Polled(); }));
  EXPECT_THAT(AskHook(fDir.File("hook.sock"), "settings"), ::testing::HasSubstr("AlwaysOnTop=1"));
  Stop();
  const std::string hive = ReadTextFile(Hive());
  EXPECT_THAT(hive, ::testing::HasSubstr("\"RuredStaticIP\"=\"" + userAddress + "\""));
  EXPECT_THAT(hive, ::testing::Not(::testing::HasSubstr("AlwaysOnTop")));
}

TEST_F(MachineSettingsTest, TheUsersOwnValueWinsOverADefaultAndTwoFoldersMergeValueByValue) {
  TSimProcess elsewhere({"--frozen"});
  const std::string wrong = elsewhere.Address() + ":" + std::to_string(elsewhere.Port());
  elsewhere.Kill();
  // The first folder has the NAD and a wrong address; the second the bindings,
  // the NAD and the right address; the user's file the right address too.
  const std::string nad = [&] {
    std::istringstream lines(fRoom);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("\"RuredNad\"=", 0) == 0) return line + "\n";
    return std::string();
  }();
  WriteMachine("first", kDefaultsKey + nad + "\"RuredStaticIP\"=\"" + wrong + "\"\n");
  WriteMachine("second", kDefaultsKey + RoomWithout("UserName") + "\"RuredNad\"=dword:00000999\n");
  WriteUser("\"UserName\"=\"Anna\"\n\"RuredStaticIP\"=\"" + Address() + "\"\n");
  StartPanel(fDir.File("first") + ":" + fDir.File("second"));
  // Polled: the user's address over the first folder's, the first folder's NAD
  // over the second's, the second folder's bindings.
  ASSERT_TRUE(WaitUntil([&] { return Polled(); }));
  Stop();
  EXPECT_THAT(ReadTextFile(Hive()), ::testing::HasSubstr("\"RuredStaticIP\"=\"" + Address() + "\""));
}

TEST_F(MachineSettingsTest, AMachineFileThatCannotBeReadIsReportedOnceAndThePanelRunsOnTheUsersFile) {
  WriteUser(fRoom);
  struct TCase {
    const char *What;
    std::function<void()> Break;
    const char *Report;
  } cases[] = {
      {"no regular file", [&] { std::filesystem::create_directories(fDir.File("etc/duradez/machine.reg")); },
       "cannot be read"},
      {"lines that cannot be read",
       [&] { WriteMachine("etc", kDefaultsKey + "this is no value\n\"RuredNad\"=dword:zz\n"); }, "line skipped"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(fDir.File("etc"));
    c.Break();
    StartPanel(fDir.File("etc"));
    ASSERT_TRUE(WaitUntil([&] { return Polled(); }));
    // Passes go on; the report stays the one it was.
    const std::size_t polls = fSim->Log().size();
    ASSERT_TRUE(WaitUntil([&] { return fSim->Log().size() > polls + 2; }));
    const std::string errors = Stop();
    const std::string file = fDir.File("etc/duradez/machine.reg");
    std::size_t reports = 0;
    for (std::size_t at = errors.find(file); at != std::string::npos; at = errors.find(file, at + 1))
      if (errors.find(c.Report, at) != std::string::npos) ++reports;
    EXPECT_GE(reports, 1u) << errors;
    EXPECT_LE(reports, 2u) << "reported once (a bad line each): " << errors;
  }
}

}  // namespace
