// The built program as a process, against the controller simulator, with its
// own settings hive and runtime folder: SIGTERM and SIGINT end it like Exit;
// an edit of the hive by another program restarts it as a new process that
// waits for the old one and takes the new settings; a flurry of edits leaves
// exactly one panel running.
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr int kPatienceMs = 30000;
constexpr int kPollCommand = 0x33;

std::string ReadFile(const std::string &APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until the condition holds; false only after a hang.
bool WaitUntil(const std::function<bool()> &ACondition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A panel process, alive (not a zombie), of this executable and this hive.
bool IsPanelOf(pid_t APid, const std::string &AHive) {
  const std::string proc = "/proc/" + std::to_string(APid);
  std::error_code error;
  const auto exe = std::filesystem::read_symlink(proc + "/exe", error);
  if (error || exe != std::filesystem::canonical(DURADEZ_EXE)) return false;
  const std::string stat = ReadFile(proc + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
  const std::string environ = ReadFile(proc + "/environ");
  std::istringstream entries(environ);
  for (std::string entry; std::getline(entries, entry, '\0');)
    if (entry == "DURADEZ_REGISTRY=" + AHive) return true;
  return false;
}

std::vector<pid_t> PanelsOf(const std::string &AHive) {
  std::vector<pid_t> pids;
  DIR *dir = opendir("/proc");
  if (!dir) return pids;
  while (dirent *entry = readdir(dir)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    if (IsPanelOf(static_cast<pid_t>(pid), AHive)) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return pids;
}

// The arguments a process was started with.
std::vector<std::string> Arguments(pid_t APid) {
  std::vector<std::string> args;
  std::istringstream all(ReadFile("/proc/" + std::to_string(APid) + "/cmdline"));
  for (std::string arg; std::getline(all, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// The log's polls, by the panel's socket that sent them.
std::map<std::string, int> PollsBySource(const std::vector<TSimLogEntry> &ALog, std::size_t AFrom = 0) {
  std::map<std::string, int> polls;
  for (std::size_t i = AFrom; i < ALog.size(); ++i)
    if (ALog[i].command == kPollCommand) ++polls[ALog[i].source];
  return polls;
}

class PanelProcessTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Panels that the restarts started are not our children: end them by their id.
    for (pid_t pid : PanelsOf(Hive())) kill(pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return PanelsOf(Hive()).empty(); }));
    if (fPanel && fPanel->state() != QProcess::NotRunning) {
      fPanel->kill();
      fPanel->waitForFinished(kPatienceMs);
    }
  }

  std::string Hive() const { return fDir.File("user.reg"); }

  // A simulator whose settings, with the loopback adapter and AExtra, become the hive.
  std::unique_ptr<TSimProcess> StartSim(const std::string &AExtra = "") {
    const std::string settings = fDir.File("sim.reg");
    auto sim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc)
        << ReadFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n" << AExtra;
    return sim;
  }

  void StartPanel() {
    fPanel = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(Hive()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    fPanel->setProcessEnvironment(env);
    fPanel->setProcessChannelMode(QProcess::ForwardedChannels);
    fPanel->start(DURADEZ_EXE, {});
    ASSERT_TRUE(fPanel->waitForStarted(kPatienceMs));
  }

  // Another program edits the hive the way editors and scripts do: a new file
  // renamed over the old one.
  void EditHive(const std::string &ASedScript) {
    ASSERT_EQ(QProcess::execute("sed", {"-i", QString::fromStdString(ASedScript), QString::fromStdString(Hive())}), 0);
  }

  static bool Polled(const TSimProcess &ASim, std::size_t AFrom = 0) {
    return !PollsBySource(ASim.Log(), AFrom).empty();
  }

  TTempDir fDir;
  std::unique_ptr<QProcess> fPanel;
};

class PanelSignalTest : public PanelProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelSignalTest, EndsLikeExitWritingTheUserSettingsWithoutARestart) {
  // A value other than 0 reads as on and is written back as 1.
  auto sim = StartSim("\"AlwaysOnTop\"=dword:00000002\n");
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return Polled(*sim); }));

  ASSERT_EQ(kill(static_cast<pid_t>(fPanel->processId()), GetParam()), 0);
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel->exitCode(), 0);

  const std::string hive = ReadFile(Hive());
  EXPECT_THAT(hive, ::testing::HasSubstr("\"EthernetAdapterID\"=\"lo\"\n"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"AlwaysOnTop\"=dword:00000001\n"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Left\"=dword:"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Top\"=dword:"));
  // Its own last write did not start a new copy.
  EXPECT_THAT(PanelsOf(Hive()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, PanelSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int> &AInfo) {
                           return std::string(AInfo.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_F(PanelProcessTest, AnEditOfTheHiveRestartsThePanelWithTheNewSettings) {
  auto first = StartSim();
  const std::string firstAddress = first->Address() + ":" + std::to_string(first->Port());
  TSimProcess second({"--frozen"});
  const std::string secondAddress = second.Address() + ":" + std::to_string(second.Port());
  StartPanel();
  const pid_t oldPid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Polled(*first); }));

  EditHive("s/\"RuredStaticIP\"=\"" + firstAddress + "\"/\"RuredStaticIP\"=\"" + secondAddress + "\"/");

  // The old copy ends by itself ...
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel->exitCode(), 0);
  // ... and the new one, started to wait for it, talks to the controller the new settings name.
  ASSERT_TRUE(WaitUntil([&] { return Polled(second); }));
  const std::vector<pid_t> panels = PanelsOf(Hive());
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_NE(panels[0], oldPid);
  EXPECT_THAT(Arguments(panels[0]), ::testing::ElementsAre("/pid:" + std::to_string(oldPid)));
}

TEST_F(PanelProcessTest, AFlurryOfTenEditsLeavesExactlyOnePanel) {
  auto sim = StartSim("\"Flurry\"=dword:00000000\n");
  StartPanel();
  const pid_t firstPid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Polled(*sim); }));

  for (int i = 1; i <= 10; ++i) {
    char value[16];
    std::snprintf(value, sizeof value, "%08x", i);
    EditHive(std::string("s/\"Flurry\"=dword:.*/\"Flurry\"=dword:") + value + "/");
  }
  const std::vector<TSimLogEntry> before = sim->Log();
  const std::map<std::string, int> oldSources = PollsBySource(before);

  // Settled: one panel, polling the controller steadily from a socket that
  // appeared after the edits (a restart is under way within moments of a
  // change it sees, long before its third poll).
  const auto settled = [&] {
    if (PanelsOf(Hive()).size() != 1) return false;
    const auto polls = PollsBySource(sim->Log(), before.size());
    return std::any_of(polls.begin(), polls.end(),
                       [&](const auto &AEntry) { return AEntry.second >= 3 && !oldSources.count(AEntry.first); });
  };
  ASSERT_TRUE(WaitUntil(settled));
  const std::vector<pid_t> panels = PanelsOf(Hive());
  ASSERT_EQ(panels.size(), 1u);
  // The first copy was restarted at least once.
  EXPECT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_NE(panels[0], firstPid);
  const auto args = Arguments(panels[0]);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_THAT(args[0], ::testing::StartsWith("/pid:"));
}

}  // namespace
