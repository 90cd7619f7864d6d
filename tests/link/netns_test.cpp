// Broadcast discovery across a veth pair between two network namespaces that the
// test creates: duradez-sim listens on 0.0.0.0 in one, duradez-ctl (the link)
// broadcasts from the other without knowing the controller's address.
// Needs root (ip netns); skipped otherwise.
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

bool Ip(const QStringList &Args, QString *Error = nullptr) {
  QProcess p;
  p.start("ip", Args);
  if (!p.waitForStarted(5000) || !p.waitForFinished(10000)) return false;
  if (Error) *Error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class BroadcastDiscovery : public ::testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root; broadcast discovery not tested";
    const QString id = QString::number(getpid());
    fSimNs = "dzsim" + id;
    fLinkNs = "dzlink" + id;
    fSimIf = "dzs" + id;
    fLinkIf = "dzl" + id;
    QString error;
    if (!Ip({"netns", "add", fSimNs}, &error)) GTEST_SKIP() << "cannot create a network namespace: " << error.toStdString();
    fCreated = true;
    const bool ok = Ip({"netns", "add", fLinkNs}) &&
                    Ip({"link", "add", fSimIf, "netns", fSimNs, "type", "veth", "peer", "name", fLinkIf, "netns", fLinkNs}) &&
                    Ip({"-n", fSimNs, "addr", "add", "10.213.0.1/24", "dev", fSimIf}) &&
                    Ip({"-n", fLinkNs, "addr", "add", "10.213.0.2/24", "dev", fLinkIf}) &&
                    Ip({"-n", fSimNs, "link", "set", fSimIf, "up"}) && Ip({"-n", fLinkNs, "link", "set", fLinkIf, "up"}) &&
                    Ip({"-n", fSimNs, "link", "set", "lo", "up"}) && Ip({"-n", fLinkNs, "link", "set", "lo", "up"});
    if (!ok) GTEST_SKIP() << "cannot set up the veth pair between the namespaces";
  }

  void TearDown() override {
    if (fSim.state() != QProcess::NotRunning) {
      fSim.kill();  // ends only the simulator this test started
      fSim.waitForFinished(5000);
    }
    if (fCreated) {
      Ip({"netns", "del", fLinkNs});
      Ip({"netns", "del", fSimNs});
    }
  }

  QString fSimNs, fLinkNs, fSimIf, fLinkIf;
  bool fCreated = false;
  QProcess fSim;
};

}  // namespace

TEST_F(BroadcastDiscovery, LinkFindsTheControllerByBroadcastOnItsAdapter) {
  fSim.start("ip", {"netns", "exec", fSimNs, DURADEZ_SIM_EXE, "--address", "0.0.0.0", "--port", "8442", "--frozen"});
  ASSERT_TRUE(fSim.waitForStarted(5000));
  std::string first;
  for (int i = 0; i < 100 && first.find('\n') == std::string::npos; ++i) {
    fSim.waitForReadyRead(100);
    first += fSim.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(first.find("listening 0.0.0.0:8442"), std::string::npos) << first;

  QProcess ctl;
  ctl.start("ip", {"netns", "exec", fLinkNs, DURADEZ_CTL_EXE, "--adapter", fLinkIf, "read", "Light0", "TempIndoor"});
  ASSERT_TRUE(ctl.waitForFinished(30000));
  const std::string out = ctl.readAllStandardOutput().toStdString();
  EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
  EXPECT_NE(out.find("TempIndoor = "), std::string::npos) << out;

  ctl.start("ip", {"netns", "exec", fLinkNs, DURADEZ_CTL_EXE, "--adapter", fLinkIf, "ping"});
  ASSERT_TRUE(ctl.waitForFinished(30000));
  EXPECT_NE(ctl.readAllStandardOutput().toStdString().find("answered from 10.213.0.1:8442"), std::string::npos);

  // Another NAD on the same segment stays silent.
  ctl.start("ip", {"netns", "exec", fLinkNs, DURADEZ_CTL_EXE, "--adapter", fLinkIf, "--nad", "9", "ping"});
  ASSERT_TRUE(ctl.waitForFinished(30000));
  EXPECT_EQ(ctl.exitCode(), 1);
  EXPECT_NE(ctl.readAllStandardError().toStdString().find("No answer from the controller (NAD 9 at broadcast 10.213.0.255:8442)"),
            std::string::npos);
}
