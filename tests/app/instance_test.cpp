// The single-instance check end to end: copies of the probe executable in a
// runtime folder of the test's own, started and ended as a user would.
#include "app/CheckPrevious.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here for posix_spawnp below, so the spawned sleep inherits this process's environment.
extern char **environ;

namespace {

const int kPatience = 30000;  // ms; only an upper bound for a broken build, never a measurement

// One copy of the probe with its output collected line by line.
class TProbe {
public:
  // Each copy gets XDG_RUNTIME_DIR pointed at the given folder. Copies that share a folder
  // therefore meet in the single-instance check, while the copies of another test, with their own
  // folder, never do. The start is not waited for here.
  TProbe(const QString &program, const std::string &runtimeDir, const QStringList &args = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir));
    fProcess.setProcessEnvironment(env);
    fProcess.start(program, args);
  }
  // A copy still running when its probe goes out of scope is killed and reaped, so no copy
  // outlives the test that started it, even after a failed assertion.
  ~TProbe() {
    if (fProcess.state() != QProcess::NotRunning) {
      fProcess.kill();
      fProcess.waitForFinished(kPatience);
    }
  }

  // Reads output until a line starting with prefix came, the copy ended or patience ran out.
  bool WaitForLine(const QString &prefix) {
    QDeadlineTimer deadline(kPatience);
    for (;;) {
      fOut += QString::fromUtf8(fProcess.readAllStandardOutput());
      // The whole output collected so far is searched on every round. A line read during an
      // earlier call, or by Output(), still counts, so a later WaitForLine("running") succeeds at
      // once.
      for (const QString &line : fOut.split('\n'))
        if (line.startsWith(prefix)) return true;
      // State is checked only after reading, so lines a copy wrote just before it ended are still
      // searched once before giving up.
      if (fProcess.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
      // At most 100 ms per round, so the deadline is checked even while the copy stays silent.
      fProcess.waitForReadyRead(100);
    }
  }
  // Ends of its own within the patience.
  bool WaitForEnd() {
    bool ended = fProcess.waitForFinished(kPatience);
    // Read after the end so that Output() also holds the last lines the copy wrote.
    fOut += QString::fromUtf8(fProcess.readAllStandardOutput());
    return ended;
  }
  QString Output() {
    fOut += QString::fromUtf8(fProcess.readAllStandardOutput());
    return fOut;
  }
  QProcess &Process() { return fProcess; }

private:
  QProcess fProcess;
  QString fOut;
};

class SingleInstance : public ::testing::Test {
protected:
  // Path of the probe executable, given by the build as a macro.
  QString fProbe = QStringLiteral(DURADEZ_INSTANCE_PROBE);
  TTempDir fRuntime;
};

TEST_F(SingleInstance, ASecondCopyEndsAndAsksTheFirstToShowItself) {
  TProbe first(fProbe, fRuntime.Path());
  ASSERT_TRUE(first.WaitForLine("running"));
  // Neither second copy may print "running"; each must end with code 0 while the first keeps
  // running.
  for (int copy = 0; copy < 2; ++copy) {  // a refused copy leaves the count as it was
    TProbe second(fProbe, fRuntime.Path());
    ASSERT_TRUE(second.WaitForEnd());
    EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.Process().exitCode(), 0);
    EXPECT_FALSE(second.Output().contains("running"));
  }
  ASSERT_TRUE(first.WaitForLine("show requested"));
  // One "show requested" line per refused copy: two in all.
  EXPECT_EQ(first.Output().count("show requested"), 2);
  EXPECT_EQ(first.Process().state(), QProcess::Running);
}

// The instance name is derived from the executable's path, so a copy at another path has a name of
// its own and is not refused, though it shares the runtime folder.
TEST_F(SingleInstance, ACopyOfTheExecutableElsewhereRunsBesideTheFirst) {
  TTempDir other;
  QString copy = QString::fromStdString(other.File("duradez-instance-probe"));
  ASSERT_TRUE(QFile::copy(fProbe, copy));
  // Gives the copy the original's permissions, so it can be started.
  ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(fProbe)));
  TProbe first(fProbe, fRuntime.Path());
  ASSERT_TRUE(first.WaitForLine("running"));
  TProbe beside(copy, fRuntime.Path());
  EXPECT_TRUE(beside.WaitForLine("running")) << beside.Output().toStdString();
}

TEST_F(SingleInstance, AfterTheFirstCopyIsKilledTheNextOneStarts) {
  {
    TProbe crashed(fProbe, fRuntime.Path());
    ASSERT_TRUE(crashed.WaitForLine("running"));
    ::kill(pid_t(crashed.Process().processId()), SIGKILL);
    ASSERT_TRUE(crashed.WaitForEnd());
  }
  // The socket file name is built from the probe's resolved path plus ".socket", inside the
  // runtime folder.
  char *real = realpath(DURADEZ_INSTANCE_PROBE, nullptr);
  ASSERT_NE(real, nullptr);
  std::string socket = fRuntime.File(InstanceName(real) + ".socket");
  std::free(real);
  EXPECT_EQ(access(socket.c_str(), F_OK), 0) << "the killed copy's socket file is expected to stay behind";

  // The stale socket file must not make this copy think a first one runs. It starts, and the copy
  // refused after it reaches it.
  TProbe next(fProbe, fRuntime.Path());
  ASSERT_TRUE(next.WaitForLine("running")) << next.Output().toStdString();
  TProbe refused(fProbe, fRuntime.Path());
  ASSERT_TRUE(refused.WaitForEnd());
  EXPECT_EQ(refused.Process().exitCode(), 0);
  EXPECT_TRUE(next.WaitForLine("show requested"));  // the new copy took over the socket's name
}

TEST_F(SingleInstance, ACopyThatEndsNormallyFreesItsPlace) {
  // With --exit-after-show the first copy quits normally on the refused copy's request, which
  // frees the name for the next one.
  TProbe first(fProbe, fRuntime.Path(), {"--exit-after-show"});
  ASSERT_TRUE(first.WaitForLine("running"));
  TProbe refused(fProbe, fRuntime.Path());
  ASSERT_TRUE(refused.WaitForEnd());
  ASSERT_TRUE(first.WaitForEnd());
  EXPECT_EQ(first.Process().exitCode(), 0);
  EXPECT_TRUE(first.Output().contains("show requested"));
  TProbe next(fProbe, fRuntime.Path());
  EXPECT_TRUE(next.WaitForLine("running"));
}

TEST_F(SingleInstance, ThePidSwitchRunsBeforeTheCheck) {
  // The value check fails before the single-instance check, so the copy ends with code 1 and never
  // counts itself.
  TProbe bad(fProbe, fRuntime.Path(), {"/pid:12ab"});
  ASSERT_TRUE(bad.WaitForEnd());
  EXPECT_EQ(bad.Process().exitCode(), 1);
  EXPECT_THAT(bad.Process().readAllStandardError().toStdString(), ::testing::HasSubstr("'12ab'"));
  EXPECT_FALSE(bad.Output().contains("running"));

  pid_t predecessor = 0;
  const char *argv[] = {"sleep", "600", nullptr};
  // A sleeping process serves as the predecessor named by the pid switch.
  ASSERT_EQ(posix_spawnp(&predecessor, "sleep", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
  TProbe waiting(fProbe, fRuntime.Path(), {"-PID", QString::number(predecessor)});
  // Silence for 500 ms shows the copy is blocked in the pid wait, before it printed "running".
  EXPECT_FALSE(waiting.Process().waitForReadyRead(500));  // still waiting for its predecessor
  EXPECT_FALSE(waiting.Output().contains("running"));
  ::kill(predecessor, SIGKILL);
  // Only once the predecessor is gone and reaped does the waiting copy go on to the check and
  // print "running".
  waitpid(predecessor, nullptr, 0);
  EXPECT_TRUE(waiting.WaitForLine("running"));
}

TEST(InstanceName, KeepsEveryPathApart) {
  const std::vector<std::string> paths = {"/opt/duradez/duradez",
                                          "/opt/duradezduradez",
                                          "/opt\\duradez/duradez",
                                          "/Opt/duradez/duradez",
                                          "/opt/duradez/duradez ",
                                          "/a/b",
                                          "/ab"};
  std::vector<std::string> names;
  for (const std::string &p : paths) {
    std::string name = InstanceName(p);
    // The same path must always give the same name.
    EXPECT_EQ(name, InstanceName(p));
    EXPECT_THAT(name, ::testing::MatchesRegex("duradez-[0-9a-f]{32}"));
    // Paths differing by a separator, a backslash, letter case or a trailing space must each get a
    // distinct name.
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(name))) << p;
    names.push_back(name);
  }
}

TEST(InstanceFolder, IsTheRuntimeFolderElseAPrivateOneUnderTmp) {
  TTempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  EXPECT_EQ(InstanceFolder(), runtime.Path());
  unsetenv("XDG_RUNTIME_DIR");
  std::string folder = InstanceFolder();
  // Without XDG_RUNTIME_DIR the folder is /tmp/duradez- followed by the user id, created by
  // InstanceFolder().
  EXPECT_EQ(folder, "/tmp/duradez-" + std::to_string(getuid()));
  struct stat st {};
  // lstat does not follow a symbolic link, so the path must itself be a directory.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // No permission bits for group or others.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
