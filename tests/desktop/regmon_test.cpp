// The settings change monitor against a real hive file in a temporary folder,
// written the way the settings store and other programs write it; and the
// program restart, with a recording starter and once with a real process.
#include "app/RegistryMon.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

using ::testing::ElementsAre;

namespace {

const char kKey[] = "\\Software\\Vevidur\\Duradez\\";

// WaitUntil that runs the main thread's events between the checks.
bool ProcessUntil(const std::function<bool()> &ACondition) {
  return WaitUntil(
      [&] {
        QCoreApplication::processEvents();
        return ACondition();
      },
      kWaitPatience, std::chrono::milliseconds(2));
}

class RegMonTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(WaitUntil([] { return TMonitorThread::LiveCount() == 0; })) << "a worker of an earlier test lives on";
    fFolder = fDir.File("config");
    std::filesystem::create_directory(fFolder);
    fHive = fFolder + "/user.reg";
    setenv("DURADEZ_REGISTRY", fHive.c_str(), 1);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("UserName", "Anna");
    reg.WriteInteger("RuredNad", 31);
    reg.WriteString("Light0OnOffVar", "L0");
    ASSERT_TRUE(reg.OpenKey("Room", true));  // a subkey of the watched key
    reg.WriteInteger("Level", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vevidur\\Other", true));  // a key beside it
    reg.WriteInteger("Keep", 1);

    fMonitor = std::make_unique<TRegMon>();
    fMonitor->SetMonitoredKey(kKey);
    // What the main window does with a change: restart, here with a recording starter.
    fMonitor->SetOnChange([this](QObject *ASender) {
      EXPECT_EQ(ASender, fMonitor.get());
      RestartProgram([this](const TRestartCommand &ACommand) {
        fStarted.push_back(ACommand.CommandLine().toStdString());
        return true;
      });
    });
  }

  void TearDown() override {
    fMonitor.reset();
    EXPECT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
    unsetenv("DURADEZ_REGISTRY");
  }

  // Runs AAction against the live monitor and waits until the worker has looked
  // at the hive the action left behind.
  void Touch(const std::function<void()> &AAction) {
    const int wakes = TMonitorThread::WakeCount();
    AAction();
    ASSERT_TRUE(ProcessUntil([&] { return TMonitorThread::WakeCount() > wakes; }));
  }

  // The hive replaced by a copy of itself: the worker looks and finds no change.
  // Once it has, everything done before has been looked at. (A replace, not a
  // rewrite in place, so that a look still under way never sees half a file.)
  void Barrier() {
    Touch([this] {
      WriteTextFile(fHive + ".copy", ReadTextFile(fHive));
      std::filesystem::rename(fHive + ".copy", fHive);
    });
  }

  static std::string ExpectedCommandLine() {
    return "\"" + QCoreApplication::applicationFilePath().toStdString() + "\" /pid:" + std::to_string(::getpid());
  }

  TTempDir fDir;
  std::string fFolder;
  std::string fHive;
  std::unique_ptr<TRegMon> fMonitor;
  std::vector<std::string> fStarted;
};

struct TChangeCase {
  const char *Name;
  std::function<void(TRegistry &)> Change;
};

void PrintTo(const TChangeCase &c, std::ostream *os) { *os << c.Name; }

class RegMonChangeTest : public RegMonTest, public ::testing::WithParamInterface<TChangeCase> {};

TEST_P(RegMonChangeTest, RestartsTheProgramOnce) {
  fMonitor->Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  GetParam().Change(reg);
  ASSERT_TRUE(ProcessUntil([this] { return !fStarted.empty(); }));
  Barrier();
  EXPECT_THAT(fStarted, ElementsAre(ExpectedCommandLine()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RegMonChangeTest,
    ::testing::Values(TChangeCase{"ChangeValue", [](TRegistry &r) { r.WriteInteger("RuredNad", 32); }},
                      TChangeCase{"ChangeValueType", [](TRegistry &r) { r.WriteString("RuredNad", "31"); }},
                      TChangeCase{"AddValue", [](TRegistry &r) { r.WriteString("RizarPassword", "secret"); }},
                      TChangeCase{"DeleteValue", [](TRegistry &r) { r.DeleteValue("Light0OnOffVar"); }},
                      TChangeCase{"CreateSubKey", [](TRegistry &r) { r.OpenKey("Blinds", true); }},
                      TChangeCase{"DeleteSubKey", [](TRegistry &r) { r.DeleteKey("Room"); }},
                      TChangeCase{"DeleteKey", [](TRegistry &r) { r.DeleteKey(kKey); }},
                      TChangeCase{"RewriteInPlace",
                                  [](TRegistry &r) {
                                    // Another program rewrites the file itself instead of replacing it.
                                    const std::string file = r.HiveFile();
                                    std::string text = ReadTextFile(file);
                                    text.replace(text.find("Anna"), 4, "Bert");
                                    WriteTextFile(file, text);
                                  }},
                      TChangeCase{"AnotherProgramEdits",
                                  [](TRegistry &r) {
                                    // sed -i writes a new file beside the old one and renames it over.
                                    const std::string command = "sed -i 's/Anna/Bert/' '" + r.HiveFile() + "'";
                                    ASSERT_EQ(std::system(command.c_str()), 0);
                                  }},
                      TChangeCase{"RemoveFile", [](TRegistry &r) { std::filesystem::remove(r.HiveFile()); }}),
    [](const ::testing::TestParamInfo<TChangeCase> &info) { return std::string(info.param.Name); });

struct TQuietCase {
  const char *Name;
  std::function<void(TRegistry &)> Action;
};

void PrintTo(const TQuietCase &c, std::ostream *os) { *os << c.Name; }

class RegMonQuietTest : public RegMonTest, public ::testing::WithParamInterface<TQuietCase> {};

TEST_P(RegMonQuietTest, DoesNotRestart) {
  fMonitor->Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  GetParam().Action(reg);
  Barrier();
  EXPECT_TRUE(fStarted.empty());
}

INSTANTIATE_TEST_SUITE_P(
    NoChanges, RegMonQuietTest,
    ::testing::Values(TQuietCase{"ReadEverything",
                                 [](TRegistry &r) {
                                   for (const std::string &name : r.GetValueNames()) r.GetDataType(name);
                                   r.ReadString("UserName");
                                   r.ReadInteger("RuredNad");
                                   ReadTextFile(r.HiveFile());
                                 }},
                      TQuietCase{"WriteTheSameValue", [](TRegistry &r) { r.WriteInteger("RuredNad", 31); }},
                      TQuietCase{"ChangeValueInSubKey",
                                 [](TRegistry &r) {
                                   ASSERT_TRUE(r.OpenKey("Room", false));
                                   r.WriteInteger("Level", 2);
                                 }},
                      TQuietCase{"CreateKeyBelowSubKey", [](TRegistry &r) { r.OpenKey("Room\\Deeper", true); }},
                      TQuietCase{"ChangeAnotherKey",
                                 [](TRegistry &r) {
                                   ASSERT_TRUE(r.OpenKey("\\Software\\Vevidur\\Other", false));
                                   r.WriteInteger("Keep", 2);
                                 }},
                      TQuietCase{"OtherFileInTheFolder",
                                 [](TRegistry &r) {
                                   WriteTextFile(r.HiveFile() + ".bak", "Windows Registry Editor Version 5.00\n");
                                 }}),
    [](const ::testing::TestParamInfo<TQuietCase> &info) { return std::string(info.param.Name); });

TEST_F(RegMonTest, WatchingSubKeysReportsAValueChangeInASubKey) {
  fMonitor->SetWatchSubKeys(true);
  fMonitor->Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(std::string(kKey) + "Room", false));
  reg.WriteInteger("Level", 2);
  ASSERT_TRUE(ProcessUntil([this] { return !fStarted.empty(); }));
}

TEST_F(RegMonTest, EveryChangeAfterAReportIsReportedAgain) {
  // A failed restart runs on: the next change must still be seen.
  int reports = 0, wakesAtReport = 0;
  fMonitor->SetOnChange([&](QObject *) {
    ++reports;
    wakesAtReport = TMonitorThread::WakeCount();  // the worker waits here, before it arms again
  });
  fMonitor->Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  for (int i = 1; i <= 3; ++i) {
    reg.WriteInteger("RuredNad", 100 + i);
    ASSERT_TRUE(ProcessUntil([&] { return reports == i; })) << "change " << i;
    // Changes made while a report runs are taken as known; go on once it is armed again.
    ASSERT_TRUE(ProcessUntil([&] { return TMonitorThread::WakeCount() > wakesAtReport; }));
  }
}

TEST_F(RegMonTest, ActivateAndDeactivateTwiceChangeNothing) {
  int activated = 0, deactivated = 0;
  fMonitor->SetOnActivate([&](QObject *) { ++activated; });
  fMonitor->SetOnDeactivate([&](QObject *) { ++deactivated; });

  fMonitor->Deactivate();
  EXPECT_EQ(deactivated, 0);

  fMonitor->Activate();
  fMonitor->Activate();
  EXPECT_TRUE(fMonitor->Active());
  EXPECT_EQ(activated, 1);
  EXPECT_EQ(TMonitorThread::LiveCount(), 1);

  fMonitor->SetActive(true);
  EXPECT_EQ(activated, 1);

  fMonitor->Deactivate();
  EXPECT_FALSE(fMonitor->Active());
  fMonitor->Deactivate();
  fMonitor->SetActive(false);
  EXPECT_EQ(deactivated, 1);
  EXPECT_TRUE(WaitUntil([] { return TMonitorThread::LiveCount() == 0; }));

  // Inactive, a change is not reported; a second monitor shows when it has been seen.
  TRegMon witness;
  int seen = 0;
  witness.SetMonitoredKey(kKey);
  witness.SetOnChange([&](QObject *) { ++seen; });
  witness.Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteInteger("RuredNad", 99);
  ASSERT_TRUE(ProcessUntil([&] { return seen == 1; }));
  EXPECT_TRUE(fStarted.empty());
}

TEST_F(RegMonTest, NewSettingsDeactivateAndStayInactive) {
  const std::vector<std::function<void()>> writes = {
      [this] { fMonitor->SetMonitoredKey("\\Software\\Vevidur\\Other"); },
      [this] { fMonitor->SetWatchSubKeys(true); },
      [this] { fMonitor->SetRootKey(rkLocalMachine); },
  };
  for (const auto &write : writes) {
    fMonitor->Activate();
    write();
    EXPECT_FALSE(fMonitor->Active());
  }
  // The same value again leaves an active monitor alone.
  fMonitor->SetRootKey(rkCurrentUser);
  fMonitor->Activate();
  fMonitor->SetRootKey(rkCurrentUser);
  fMonitor->SetWatchSubKeys(true);
  fMonitor->SetMonitoredKey("\\Software\\Vevidur\\Other");
  EXPECT_TRUE(fMonitor->Active());
}

TEST_F(RegMonTest, MissingKeyFailsActivation) {
  int activated = 0;
  fMonitor->SetOnActivate([&](QObject *) { ++activated; });
  fMonitor->SetMonitoredKey("\\Software\\Vevidur\\Nowhere\\");
  try {
    fMonitor->Activate();
    FAIL() << "no exception";
  } catch (const ERegMonException &e) {
    EXPECT_STREQ(e.what(), "Can not open registry");
  }
  EXPECT_FALSE(fMonitor->Active());
  EXPECT_EQ(activated, 0);
  EXPECT_EQ(TMonitorThread::LiveCount(), 0);
}

TEST_F(RegMonTest, DeactivatingInsideTheReportIsSafe) {
  // The handler deactivates and frees its monitor, as an exit during a report would.
  int reports = 0;
  fMonitor->SetOnChange([&](QObject *) {
    ++reports;
    fMonitor->Deactivate();
    fMonitor.reset();
  });
  fMonitor->Activate();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteInteger("RuredNad", 1);
  ASSERT_TRUE(ProcessUntil([&] { return reports == 1; }));
  ASSERT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
  reg.WriteInteger("RuredNad", 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, 1);
}

TEST_F(RegMonTest, AReportOnItsWayWhenDeactivatedIsDropped) {
  int reports = 0;
  fMonitor->SetOnChange([&](QObject *) { ++reports; });
  fMonitor->Activate();
  const int handOvers = TMonitorThread::HandOverCount();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteInteger("RuredNad", 1);
  // The worker is now blocked in its report, which the main thread has not run.
  ASSERT_TRUE(WaitUntil([&] { return TMonitorThread::HandOverCount() > handOvers; }));
  fMonitor.reset();  // deactivates and frees the owner
  ASSERT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
  EXPECT_EQ(reports, 0);
}

TEST_F(RegMonTest, AWorkerThatEndedByItselfIsDeactivatedSafely) {
  int reports = 0, deactivated = 0;
  fMonitor->SetOnChange([&](QObject *) { ++reports; });
  fMonitor->SetOnDeactivate([&](QObject *) { ++deactivated; });
  fMonitor->Activate();
  // The settings folder goes away: reported as a change, then nothing is left to watch.
  std::filesystem::remove_all(fFolder);
  ASSERT_TRUE(ProcessUntil([&] { return reports == 1; }));
  ASSERT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
  EXPECT_TRUE(fMonitor->Active());
  fMonitor->Deactivate();
  EXPECT_FALSE(fMonitor->Active());
  EXPECT_EQ(deactivated, 1);
  // And a fresh start works once the settings are back.
  std::filesystem::create_directory(fFolder);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("UserName", "Anna");
  fMonitor->Activate();
  reg.WriteString("UserName", "Bert");
  ASSERT_TRUE(ProcessUntil([&] { return reports == 2; }));
}

TEST_F(RegMonTest, FreeingTheMonitorWhileItWaitsIsSafe) {
  for (int i = 0; i < 20; ++i) {
    auto monitor = std::make_unique<TRegMon>();
    monitor->SetMonitoredKey(kKey);
    monitor->Activate();
  }
  EXPECT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
}

TEST_F(RegMonTest, MonitorIsDestroyedWithItsOwner) {
  auto owner = std::make_unique<QObject>();
  auto *monitor = new TRegMon(owner.get());
  monitor->SetMonitoredKey(kKey);
  monitor->Activate();
  EXPECT_EQ(TMonitorThread::LiveCount(), 1);
  owner.reset();
  EXPECT_TRUE(ProcessUntil([] { return TMonitorThread::LiveCount() == 0; }));
}

// ---------------------------------------------------------------------------
// Restart

TEST(RestartCommandTest, QuotedProgramAndPidSwitch) {
  const TRestartCommand command = RestartCommand(QStringLiteral("/opt/room panel/duradez"), 4711);
  EXPECT_EQ(command.Program, QStringLiteral("/opt/room panel/duradez"));
  EXPECT_EQ(command.Arguments, QStringList{QStringLiteral("/pid:4711")});
  EXPECT_EQ(command.CommandLine(), QStringLiteral("\"/opt/room panel/duradez\" /pid:4711"));

  const TRestartCommand own = RestartCommand();
  EXPECT_EQ(own.Program, QCoreApplication::applicationFilePath());
  EXPECT_EQ(own.Arguments, QStringList{QStringLiteral("/pid:%1").arg(::getpid())});
}

// Runs ARun inside the application's event loop; the exit code the loop ended with.
int RunInEventLoop(const std::function<void()> &ARun) {
  QTimer::singleShot(0, ARun);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(30000);
  return QCoreApplication::exec();
}

TEST(RestartProgramTest, AStartedCopyEndsTheEventLoop) {
  bool restarted = false;
  const int code = RunInEventLoop([&] { restarted = RestartProgram([](const TRestartCommand &) { return true; }); });
  EXPECT_TRUE(restarted);
  EXPECT_EQ(code, 0);
}

TEST(RestartProgramTest, AFailedStartRunsOn) {
  bool restarted = true, ranOn = false;
  const int code = RunInEventLoop([&] {
    restarted = RestartProgram([](const TRestartCommand &) { return false; });
    QTimer::singleShot(50, [&] {
      ranOn = true;
      QCoreApplication::exit(7);
    });
  });
  EXPECT_FALSE(restarted);
  EXPECT_TRUE(ranOn);
  EXPECT_EQ(code, 7);
}

TEST(RestartProgramTest, StartsARealProcessThatFindsOurPid) {
  TTempDir dir;
  const std::string out = dir.File("started.txt");
  setenv("DURADEZ_RESTART_PROBE_OUT", out.c_str(), 1);
  bool restarted = false;
  const int code = RunInEventLoop([&] {
    restarted = RestartProgram(StartDetachedProcess, RestartCommand(QStringLiteral(DURADEZ_RESTART_PROBE), ::getpid()));
  });
  unsetenv("DURADEZ_RESTART_PROBE_OUT");
  ASSERT_TRUE(restarted);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(out); }));
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(ReadTextFile(out), "arg /pid:" + pid + "\npid " + pid + "\n");
}

TEST(RestartProgramTest, AMissingExecutableDoesNotStart) {
  EXPECT_FALSE(StartDetachedProcess(RestartCommand(QStringLiteral("/nonexistent/duradez"), ::getpid())));
}

}  // namespace
