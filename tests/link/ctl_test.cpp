// duradez-ctl from the outside: each command against duradez-sim, and the
// sentences and exit codes of its failures.
#include "link/uRizarProtocol.h"
#include "tests/support/SimProcess.h"
#include "tests/support/RunProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using TRun = TProgramRun;

// Runs the ctl executable with this process's environment and gives back its exit code, stdout and
// stderr, with a default limit of 30 s.
TRun RunCtl(const QStringList &Args, int TimeoutMs = 30000) {
  return RunProgram(DURADEZ_CTL_EXE, Args, QProcessEnvironment::systemEnvironment(), TimeoutMs);
}

// Each test gets its own simulator started with --frozen. At puts --ip address:port in front of
// the command, so ctl reaches that simulator.
class Ctl : public ::testing::Test {
protected:
  QStringList At(QStringList Args) const {
    return QStringList{"--ip", QString::fromStdString(sim.Address() + ":" + std::to_string(sim.Port()))} + Args;
  }
  TSimProcess sim{{"--frozen"}};
};

}  // namespace

TEST_F(Ctl, PingInfoAndAdapters) {
  TRun r = RunCtl(At({"ping"}));
  EXPECT_EQ(r.Code, 0) << r.Err;
  // Ping prints the address and port the answer came from.
  EXPECT_NE(r.Out.find("answered from 127.0.0.1:" + std::to_string(sim.Port())), std::string::npos) << r.Out;

  r = RunCtl(At({"info"}));
  EXPECT_EQ(r.Code, 0) << r.Err;
  for (const char *text :
       {"Model         12", "program running", "Program       present", "Transferred   20", "alc.zip"})
    EXPECT_NE(r.Out.find(text), std::string::npos) << text << "\n" << r.Out;

  // Adapters needs no controller. Loopback is listed with its address, mask and broadcast.
  r = RunCtl({"adapters"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("lo "), std::string::npos);
  EXPECT_NE(r.Out.find("127.0.0.1        255.0.0.0        127.255.255.255"), std::string::npos) << r.Out;
}

TEST_F(Ctl, VarsAsTableAndJson) {
  TRun r = RunCtl(At({"vars"}));
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("TempOutdoor      real        0x0140    1      Outdoor temperature"), std::string::npos)
      << r.Out;

  r = RunCtl(At({"vars", "--json"}));
  ASSERT_EQ(r.Code, 0) << r.Err;
  // The JSON output is an array of objects. BlindPos is expected as an int array of 4 at 0x130.
  const QJsonArray vars = QJsonDocument::fromJson(QByteArray::fromStdString(r.Out)).array();
  ASSERT_GE(vars.size(), 28);
  bool found = false;
  for (const auto &v : vars)
    if (v.toObject()["name"] == "BlindPos") {
      found = true;
      EXPECT_EQ(v.toObject()["type"], "int");
      EXPECT_EQ(v.toObject()["arrayCount"], 4);
      EXPECT_EQ(v.toObject()["address"], 0x130);
    }
  EXPECT_TRUE(found);
}

TEST_F(Ctl, WriteThenReadInOneRequestEach) {
  // Four writes, including the array element BlindPos[3], must go out as one cmdWriteRandom, and
  // the four reads as one cmdReadRandom. Both are counted in the simulator's log.
  TRun r = RunCtl(At({"write", "Light2=1", "Dimmer1=-7", "TempOutdoor=19.25", "BlindPos[3]=40"}));
  ASSERT_EQ(r.Code, 0) << r.Err;
  r = RunCtl(At({"read", "Light2", "Dimmer1", "TempOutdoor", "BlindPos[3]"}));
  ASSERT_EQ(r.Code, 0) << r.Err;
  EXPECT_EQ(r.Out, "Light2 = 1\nDimmer1 = -7\nTempOutdoor = 19.25\nBlindPos[3] = 40\n");
  int reads = 0, writes = 0;
  for (const auto &e : sim.Log()) {
    reads += e.command == rizar::cmdReadRandom;
    writes += e.command == rizar::cmdWriteRandom;
  }
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(writes, 1);
}

// Exit code 2 means the command line is wrong (unknown command, non-numeric NAD), and 1 means the
// request failed. Each sentence only has to appear somewhere in stderr, so the NAD 5 case needs
// only the start of its message.
TEST_F(Ctl, FailuresArePlainSentences) {
  const struct {
    QStringList args;
    int code;
    const char *sentence;
  } cases[] = {
      {At({"read", "NoSuchVar"}), 1, "Unknown variable: NoSuchVar."},
      {At({"write", "Light0=256"}), 1, "The value 256 does not fit Light0 (bit)."},
      {At({"write", "Dimmer0=1.5"}), 1, "The value 1.5 does not fit Dimmer0 (int)."},
      {At({"write", "Humidity=lots"}), 1, "The value \"lots\" for Humidity is not a number."},
      {At({"write", "Light0"}), 1, "\"Light0\" is not of the form NAME=VALUE."},
      {At({"read", "FanBoostTime"}), 1, "FanBoostTime is of type timer, which cannot be read."},
      {At({"--nad", "5", "ping"}), 1, "No answer from the controller (NAD 5 at 127.0.0.1:"},
      {At({"frobnicate"}), 2, "Unknown command: frobnicate."},
      {At({"--nad", "x", "ping"}), 2, "The NAD \"x\" is not a whole number."},
      {At({"--adapter", "nope0", "ping"}), 1, "Cannot open a socket on the network adapter nope0."},
  };
  for (const auto &c : cases) {
    const TRun r = RunCtl(c.args);
    EXPECT_EQ(r.Code, c.code) << c.args.join(' ').toStdString();
    EXPECT_NE(r.Err.find(c.sentence), std::string::npos) << r.Err;
  }
}

// The allocation of a program with 300 files, alc.zip last, is read and listed.
TEST(CtlManyFiles, VarsOfAProgramWithThreeHundredFiles) {
  // The simulator adds 297 files, and alc.zip comes last. The vars command still finds TempIndoor.
  TSimProcess sim{{"--frozen", "--extra-files", "297"}};
  const TRun r = RunCtl({"--ip", QString::fromStdString(sim.Address() + ":" + std::to_string(sim.Port())), "vars"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_NE(r.Out.find("TempIndoor"), std::string::npos) << r.Out;
}

TEST(CtlPassword, WrongPasswordIsNamed) {
  TSimProcess sim({"--password", "Secret"});
  const QString at = QString::fromStdString(sim.Address() + ":" + std::to_string(sim.Port()));
  // The password comparison is case-sensitive: "secret" is refused and "Secret" is accepted.
  TRun r = RunCtl({"--ip", at, "--password", "secret", "ping"});
  EXPECT_EQ(r.Code, 1);
  EXPECT_NE(r.Err.find("The controller refused the password"), std::string::npos) << r.Err;
  r = RunCtl({"--ip", at, "--password", "Secret", "ping"});
  EXPECT_EQ(r.Code, 0) << r.Err;
}

TEST_F(Ctl, HelpForEveryCommand) {
  for (const char *command : {"adapters", "ping", "info", "vars", "read", "write", "watch"}) {
    // Every command answers --help with its usage line and exit code 0.
    const TRun r = RunCtl({command, "--help"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_NE(r.Out.find(std::string("Usage: duradez-ctl [options] ") + command), std::string::npos) << r.Out;
  }
  const TRun r = RunCtl({"--help"});
  EXPECT_NE(r.Out.find("watch NAME... [--interval MS]"), std::string::npos);
}

TEST_F(Ctl, WatchPrintsChangesUntilInterrupted) {
  QProcess watch;
  watch.start(DURADEZ_CTL_EXE, At({"watch", "Dimmer3", "--interval", "50"}));
  ASSERT_TRUE(watch.waitForStarted());
  // Wait for the first line, then change the value from a second client.
  std::string out;
  // Waits up to 200 rounds of 100 ms for the first printed value, then makes sure it is not
  // already 67, so the later 67 must come from the write.
  for (int i = 0; i < 200 && out.find("Dimmer3 = ") == std::string::npos; ++i) {
    watch.waitForReadyRead(100);
    out += watch.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(out.find("Dimmer3 = "), std::string::npos) << out;
  ASSERT_EQ(out.find("Dimmer3 = 67"), std::string::npos) << out;
  // The write comes from a second ctl process, so watch has to notice a change it did not make.
  ASSERT_EQ(RunCtl(At({"write", "Dimmer3=67"})).Code, 0);
  for (int i = 0; i < 200 && out.find("Dimmer3 = 67") == std::string::npos; ++i) {
    watch.waitForReadyRead(100);
    out += watch.readAllStandardOutput().toStdString();
  }
  EXPECT_NE(out.find("Dimmer3 = 67"), std::string::npos) << out;
  ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
  // SIGINT must end watch normally with exit code 0.
  ASSERT_TRUE(watch.waitForFinished(10000));
  EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(watch.exitCode(), 0);
}
