// The duradez executable's entry: the pid switch and the single-instance refusal.
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using ::testing::HasSubstr;

namespace {

constexpr int kPatience = 30000;

// The program with its own settings hive and runtime folder, on the offscreen platform.
std::unique_ptr<QProcess> StartPanel(const TTempDir &dir, const QStringList &args) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DURADEZ_REGISTRY", QString::fromStdString(dir.File("user.reg")));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.Path()));
  process->setProcessEnvironment(env);
  process->start(DURADEZ_EXE, args);
  EXPECT_TRUE(process->waitForStarted(kPatience));
  return process;
}

}  // namespace

TEST(EntryTest, APidValueThatIsNoNumberStopsTheStartWithExitCodeOne) {
  TTempDir dir;
  for (const QStringList &args : {QStringList{"/pid:abc"}, QStringList{"-pid", "12x"}}) {
    auto panel = StartPanel(dir, args);
    ASSERT_TRUE(panel->waitForFinished(kPatience));
    EXPECT_EQ(panel->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel->exitCode(), 1);
    const std::string value = args.back() == "12x" ? "12x" : "abc";
    EXPECT_THAT(panel->readAllStandardError().toStdString(), HasSubstr(value));
  }
}

TEST(EntryTest, ASecondCopyEndsWithExitCodeZeroWhileTheFirstRunsOn) {
  TTempDir dir;
  TSimProcess sim({"--frozen", "--write-settings", dir.File("sim.reg")});
  {
    std::ifstream in(dir.File("sim.reg"));
    std::ofstream out(dir.File("user.reg"));
    out << in.rdbuf() << "\"EthernetAdapterID\"=\"lo\"\n";
  }
  auto first = StartPanel(dir, {});
  // Once the first copy talks to the controller it is counted and listening.
  for (int waited = 0; sim.Log().empty() && waited < kPatience; waited += 50) first->waitForFinished(50);
  ASSERT_FALSE(sim.Log().empty()) << first->readAllStandardError().toStdString();
  ASSERT_EQ(first->state(), QProcess::Running);
  // ... and it goes on to poll the room.
  const auto polled = [&] {
    const auto log = sim.Log();
    return std::any_of(log.begin(), log.end(), [](const TSimLogEntry &e) { return e.command == 0x33; });
  };
  for (int waited = 0; !polled() && waited < kPatience; waited += 50) first->waitForFinished(50);
  EXPECT_TRUE(polled());

  auto second = StartPanel(dir, {});
  ASSERT_TRUE(second->waitForFinished(kPatience));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  // The session's SIGTERM ends it like the tray's Exit: the user settings are written.
  first->terminate();
  ASSERT_TRUE(first->waitForFinished(kPatience));
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
  std::ifstream hive(dir.File("user.reg"));
  const std::string text((std::istreambuf_iterator<char>(hive)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("\"Left\"=dword:"));
  EXPECT_THAT(text, HasSubstr("\"AlwaysOnTop\"=dword:00000000"));
}
