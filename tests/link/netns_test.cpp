// Broadcast discovery across a veth pair between two network namespaces that the
// test creates: duradez-sim listens on 0.0.0.0 in one, duradez-ctl (the link)
// broadcasts from the other without knowing the controller's address. Also the
// default adapter behind a VPN (a tun device carrying the default route) and a
// controller that answers by broadcast.
// Needs root (ip netns); skipped otherwise.
#include "tests/support/MissingPart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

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
    if (QStandardPaths::findExecutable("ip").isEmpty()) return MissingPart("ip (iproute2)");
    const QString id = QString::number(getpid());
    fSimNs = "dzsim" + id;
    fLinkNs = "dzlink" + id;
    fSimIf = "dzs" + id;
    fLinkIf = "dzl" + id;
    QString error;
    if (!Ip({"netns", "add", fSimNs}, &error))
      GTEST_SKIP() << "cannot create a network namespace: " << error.toStdString();
    fCreated = true;
    const bool ok =
        Ip({"netns", "add", fLinkNs}) &&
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
    if (!fEtcDir.isEmpty()) QDir(fEtcDir).removeRecursively();
  }

  // Starts duradez-sim on 0.0.0.0:8442 in the simulator's namespace, with the extra
  // options, and waits for its "listening" line.
  void StartSim(const QStringList &Extra = {}) {
    fSim.start("ip", QStringList{"netns", "exec", fSimNs, DURADEZ_SIM_EXE, "--address", "0.0.0.0", "--port", "8442",
                                 "--frozen", "--log", fLogDir.filePath("sim.log")} +
                         Extra);
    ASSERT_TRUE(fSim.waitForStarted(5000));
    std::string first;
    for (int i = 0; i < 100 && first.find('\n') == std::string::npos; ++i) {
      fSim.waitForReadyRead(100);
      first += fSim.readAllStandardOutput().toStdString();
    }
    ASSERT_NE(first.find("listening 0.0.0.0:8442"), std::string::npos) << first;
  }

  struct TCtlRun {
    int Code = -1;
    std::string Out, Err;
  };
  // duradez-ctl in the link's namespace.
  TCtlRun Ctl(const QStringList &Args) {
    QProcess ctl;
    ctl.start("ip", QStringList{"netns", "exec", fLinkNs, DURADEZ_CTL_EXE} + Args);
    TCtlRun r;
    if (!ctl.waitForFinished(60000)) return r;
    r.Code = ctl.exitCode();
    r.Out = ctl.readAllStandardOutput().toStdString();
    r.Err = ctl.readAllStandardError().toStdString();
    return r;
  }

  // The simulator's log: one line per request received.
  std::string SimLog() const {
    QFile log(fLogDir.filePath("sim.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
  }

  // `ip netns exec` puts the files of /etc/netns/NAME over those of /etc: this host
  // name then resolves to 127.0.1.1 in the link's namespace, which no adapter there
  // carries, as on a stock Debian desktop.
  bool HostNameResolvesToNoAdapter() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return false;
    fEtcDir = "/etc/netns/" + fLinkNs;
    QFile hosts(fEtcDir + "/hosts");
    if (!QDir().mkpath(fEtcDir) || !hosts.open(QIODevice::WriteOnly)) return false;
    hosts.write("127.0.0.1 localhost\n127.0.1.1 " + QByteArray(host) + "\n");
    return true;
  }

  QString fSimNs, fLinkNs, fSimIf, fLinkIf, fEtcDir;
  bool fCreated = false;
  QProcess fSim;
  QTemporaryDir fLogDir;
};

}  // namespace

TEST_F(BroadcastDiscovery, LinkFindsTheControllerByBroadcastOnItsAdapter) {
  StartSim();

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
  EXPECT_NE(ctl.readAllStandardError().toStdString().find(
                "No answer from the controller (NAD 9 at broadcast 10.213.0.255:8442)"),
            std::string::npos);
}

// Behind a VPN the default route runs through a tunnel, and the host name resolves
// to no adapter's address: the default adapter is the one that can broadcast, not
// the tunnel, so that the discovery reaches the controller.
TEST_F(BroadcastDiscovery, DefaultAdapterBehindAVpnIsTheOneThatCanBroadcast) {
  const QString tun = "dzt" + QString::number(getpid());
  ASSERT_TRUE(Ip({"-n", fLinkNs, "tuntap", "add", "dev", tun, "mode", "tun"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "addr", "add", "10.8.0.2", "peer", "10.8.0.1", "dev", tun}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "link", "set", tun, "up"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "route", "add", "default", "dev", tun}));
  ASSERT_TRUE(HostNameResolvesToNoAdapter());
  StartSim();

  const TCtlRun adapters = Ctl({"adapters"});
  ASSERT_EQ(adapters.Code, 0) << adapters.Err;
  EXPECT_NE(adapters.Out.find("* " + fLinkIf.toStdString()), std::string::npos) << adapters.Out;
  EXPECT_EQ(adapters.Out.find("* " + tun.toStdString()), std::string::npos) << adapters.Out;

  const TCtlRun ping = Ctl({"ping"});  // no --adapter: the default one
  EXPECT_EQ(ping.Code, 0) << ping.Err;
  EXPECT_NE(ping.Out.find("answered from 10.213.0.1:8442"), std::string::npos) << ping.Out;
}

// A controller that answers by broadcast (to the subnet's broadcast address, at the
// port the request came from) is heard; the requests still leave from the adapter's
// own address.
TEST_F(BroadcastDiscovery, AnswersSentByBroadcastAreHeard) {
  StartSim({"--answer-to", "10.213.0.255"});
  const TCtlRun ping = Ctl({"--adapter", fLinkIf, "ping"});
  EXPECT_EQ(ping.Code, 0) << ping.Err;
  EXPECT_NE(ping.Out.find("answered from 10.213.0.1:8442"), std::string::npos) << ping.Out;

  const TCtlRun read = Ctl({"--adapter", fLinkIf, "read", "TempIndoor"});
  EXPECT_EQ(read.Code, 0) << read.Err;
  EXPECT_NE(read.Out.find("TempIndoor = "), std::string::npos) << read.Out;
  const QString log = QString::fromStdString(SimLog());
  EXPECT_GE(log.count("\"source\":\""), 2) << log.toStdString();
  EXPECT_EQ(log.count("\"source\":\"10.213.0.2:"), log.count("\"source\":\"")) << log.toStdString();
}

// A broadcast that arrives on another adapter of the panel's computer is not taken
// as an answer, even though the socket now listens on every address.
TEST_F(BroadcastDiscovery, BroadcastsOnAnotherAdapterAreNotHeard) {
  const QString simIf2 = fSimIf + "b", linkIf2 = fLinkIf + "b";
  ASSERT_TRUE(Ip({"link", "add", simIf2, "netns", fSimNs, "type", "veth", "peer", "name", linkIf2, "netns", fLinkNs}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "add", "10.214.0.1/24", "dev", simIf2}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "addr", "add", "10.214.0.2/24", "dev", linkIf2}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", simIf2, "up"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "link", "set", linkIf2, "up"}));
  StartSim({"--answer-to", "10.214.0.255"});

  const TCtlRun ping = Ctl({"--adapter", fLinkIf, "ping"});
  EXPECT_EQ(ping.Code, 1);
  EXPECT_NE(ping.Err.find("No answer from the controller"), std::string::npos) << ping.Err;
  // The controller did answer, on the other adapter.
  EXPECT_NE(SimLog().find("\"answered\":true"), std::string::npos);
  // On that adapter the same answers are heard.
  const TCtlRun other = Ctl({"--adapter", linkIf2, "ping"});
  EXPECT_EQ(other.Code, 0) << other.Err;
}

// duradez-ctl setup writes no address that answered a broadcast, and the adapter
// only when the controller answered on another one than the default: the panel
// would otherwise lose a controller that gets a new address, or a laptop that
// leaves its dock the room. Empty values in the file stay empty.
TEST_F(BroadcastDiscovery, SetupPinsNeitherTheAddressNorTheDefaultAdapter) {
  const QString simIf2 = fSimIf + "b", linkIf2 = fLinkIf + "b";
  ASSERT_TRUE(Ip({"link", "add", simIf2, "netns", fSimNs, "type", "veth", "peer", "name", linkIf2, "netns", fLinkNs}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "add", "10.214.0.1/24", "dev", simIf2}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "addr", "add", "10.214.0.2/24", "dev", linkIf2}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", simIf2, "up"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "link", "set", linkIf2, "up"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "route", "add", "default", "dev", fLinkIf}));
  ASSERT_TRUE(HostNameResolvesToNoAdapter());
  StartSim();
  const std::string link = fLinkIf.toStdString(), link2 = linkIf2.toStdString();
  const TCtlRun adapters = Ctl({"adapters"});
  ASSERT_NE(adapters.Out.find("* " + link), std::string::npos) << adapters.Out;
  auto read = [](const QString &Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  };

  // Found by broadcast on the default adapter: neither is written.
  const QString found = fLogDir.filePath("found.reg");
  TCtlRun r = Ctl({"setup", "--yes", "--output", found});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  std::string file = read(found);
  EXPECT_NE(file.find("\"RuredNad\"=dword:000003e8\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("\"RuredStaticIP\"="), std::string::npos) << file;
  EXPECT_EQ(file.find("\"EthernetAdapterID\"="), std::string::npos) << file;

  // Reached at a given address through another adapter: both written, and said.
  const QString other = fLogDir.filePath("other.reg");
  r = Ctl({"--ip", "10.214.0.1", "setup", "--yes", "--output", other});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  file = read(other);
  EXPECT_NE(file.find("\"RuredStaticIP\"=\"10.214.0.1\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"EthernetAdapterID\"=\"" + link2 + "\"\n"), std::string::npos) << file;
  EXPECT_NE(r.Out.find("The controller answered on the adapter " + link2 + ", not on the default adapter (" + link +
                       "): EthernetAdapterID is set to " + link2 + "."),
            std::string::npos)
      << r.Out;

  // A file whose address and adapter are empty keeps them so.
  const QString empty = fLogDir.filePath("empty.reg");
  {
    QFile f(empty);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
        "\"RuredStaticIP\"=\"\"\n\"EthernetAdapterID\"=\"\"\n");
  }
  r = Ctl({"setup", "--yes", "--output", empty});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  file = read(empty);
  EXPECT_NE(file.find("\"RuredStaticIP\"=\"\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\"EthernetAdapterID\"=\"\"\n"), std::string::npos) << file;
}
