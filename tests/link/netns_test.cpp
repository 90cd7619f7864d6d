// Broadcast discovery across a veth pair between two network namespaces that the
// test creates: duradez-sim listens on 0.0.0.0 in one, duradez-ctl (the link)
// broadcasts from the other without knowing the controller's address. Also the
// default adapter behind a VPN (a tun device carrying the default route), a
// controller that answers by broadcast, and a controller at a fixed address that
// only a point-to-point link reaches.
// Needs root (ip netns): a user who is not root runs the program again through
// sudo, where sudo does so without asking for a password. Without root, or when
// the namespaces cannot be made, the tests skip, and fail where
// DURADEZ_REQUIRE_PARTS is set (scripts/test): broadcast discovery must not go
// untested in silence.
#include "tests/support/MissingPart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Set in the copy that sudo started, so that a sudo that does not make root
// cannot start copies without end.
constexpr const char *kAsRootVariable = "DURADEZ_NETNS_AS_ROOT";
// Why this copy is not root, for the tests to report.
std::string gNotRoot = "not root";

// Before the first test: a user who is not root becomes root through sudo, when
// sudo allows it without a password, by running this program again with the
// same arguments and the test environment (Qt, sanitizers, DURADEZ_*).
class TAsRoot : public ::testing::Environment {
public:
  void SetUp() override {
    if (geteuid() == 0) return;
    if (qEnvironmentVariableIsSet(kAsRootVariable)) {
      gNotRoot = "not root, even as started by sudo";
      return;
    }
    QProcess probe;
    probe.start("sudo", {"-n", "true"});
    if (!probe.waitForStarted(10000)) {
      gNotRoot = "not root, and there is no sudo to become root with";
      return;
    }
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
      gNotRoot = "not root, and sudo -n cannot make this user root (" +
                 QString::fromLocal8Bit(probe.readAllStandardError()).trimmed().toStdString() + ")";
      return;
    }
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> words{"sudo", "-n", "--", "env", std::string(kAsRootVariable) + "=1"};
    for (const QString &entry : QProcess::systemEnvironment())
      for (const char *prefix : {"PATH=", "QT_", "DURADEZ_", "ASAN_", "LSAN_", "UBSAN_"})
        if (entry.startsWith(prefix)) words.push_back(entry.toStdString());
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    words.push_back(self);
    for (std::size_t at = all.find('\0') + 1; at < all.size(); at = all.find('\0', at) + 1)
      words.push_back(all.substr(at, all.find('\0', at) - at));
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::cout.flush();
    std::fflush(nullptr);
    execvp("sudo", argv.data());
    gNotRoot = "not root, and sudo could not be started";
  }
};
[[maybe_unused]] ::testing::Environment *const kAsRoot = ::testing::AddGlobalTestEnvironment(new TAsRoot);

// A part the tests cannot have: skipped, or failed where parts are required.
void CannotRun(const std::string &AWhy) {
  if (PartsRequired())
    GTEST_FAIL() << "broadcast discovery across network namespaces cannot run: " << AWhy
                 << ", and DURADEZ_REQUIRE_PARTS requires it";
  GTEST_SKIP() << "broadcast discovery across network namespaces not tested: " << AWhy;
}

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
    if (geteuid() != 0) return CannotRun("network namespaces need root; " + gNotRoot);
    if (QStandardPaths::findExecutable("ip").isEmpty()) return MissingPart("ip (iproute2)");
    const QString id = QString::number(getpid());
    fSimNs = "dzsim" + id;
    fLinkNs = "dzlink" + id;
    fSimIf = "dzs" + id;
    fLinkIf = "dzl" + id;
    QString error;
    if (!Ip({"netns", "add", fSimNs}, &error))
      return CannotRun("cannot create a network namespace: " + error.toStdString());
    fCreated = true;
    const bool ok =
        Ip({"netns", "add", fLinkNs}) &&
        Ip({"link", "add", fSimIf, "netns", fSimNs, "type", "veth", "peer", "name", fLinkIf, "netns", fLinkNs}) &&
        Ip({"-n", fSimNs, "addr", "add", "10.213.0.1/24", "dev", fSimIf}) &&
        Ip({"-n", fLinkNs, "addr", "add", "10.213.0.2/24", "dev", fLinkIf}) &&
        Ip({"-n", fSimNs, "link", "set", fSimIf, "up"}) && Ip({"-n", fLinkNs, "link", "set", fLinkIf, "up"}) &&
        Ip({"-n", fSimNs, "link", "set", "lo", "up"}) && Ip({"-n", fLinkNs, "link", "set", "lo", "up"});
    if (!ok) return CannotRun("cannot set up the veth pair between the namespaces");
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

// A site reached through a VPN: the controller has a fixed address that only a
// point-to-point link reaches (a veth pair addressed /32 to /32, as a tunnel is),
// while the LAN adapter, which can broadcast and carries the default route, leads
// nowhere near it. With no adapter set, requests must leave by the route's
// adapter, from its address: from the LAN's address the controller's answers
// have no way back.
TEST_F(BroadcastDiscovery, AFixedAddressIsReachedByTheAdapterOfItsRoute) {
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "flush", "dev", fSimIf}));  // the LAN ends short of the controller
  ASSERT_TRUE(Ip({"-n", fLinkNs, "route", "add", "default", "dev", fLinkIf}));
  const QString simP2p = fSimIf + "p", linkP2p = fLinkIf + "p";
  ASSERT_TRUE(Ip({"link", "add", simP2p, "netns", fSimNs, "type", "veth", "peer", "name", linkP2p, "netns", fLinkNs}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "add", "10.77.0.1", "peer", "10.77.0.2", "dev", simP2p}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "addr", "add", "10.77.0.2", "peer", "10.77.0.1", "dev", linkP2p}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", simP2p, "up"}));
  ASSERT_TRUE(Ip({"-n", fLinkNs, "link", "set", linkP2p, "up"}));
  ASSERT_TRUE(HostNameResolvesToNoAdapter());
  StartSim();

  // The LAN is still the default adapter, for discovery.
  const TCtlRun adapters = Ctl({"adapters"});
  ASSERT_EQ(adapters.Code, 0) << adapters.Err;
  EXPECT_NE(adapters.Out.find("* " + fLinkIf.toStdString()), std::string::npos) << adapters.Out;

  // The panel's own settings: the fixed address, no adapter.
  QFile settings(fLogDir.filePath("user.reg"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
      "\"UserName\"=\"Tester\"\n\"RuredNad\"=dword:000003e8\n\"RuredStaticIP\"=\"10.77.0.1\"\n");
  settings.close();
  const TCtlRun check = Ctl({"check", "--settings", settings.fileName()});
  EXPECT_NE(check.Out.find("Controller  NAD 1000 at 10.77.0.1:8442 on adapter " + linkP2p.toStdString()),
            std::string::npos)
      << check.Out << check.Err;

  // Given on the command line, the address takes the same way.
  const TCtlRun ping = Ctl({"--ip", "10.77.0.1", "ping"});
  EXPECT_EQ(ping.Code, 0) << ping.Err;
  EXPECT_NE(ping.Out.find("answered from 10.77.0.1:8442"), std::string::npos) << ping.Out;

  const QString log = QString::fromStdString(SimLog());
  EXPECT_GE(log.count("\"source\":\""), 2) << log.toStdString();
  EXPECT_EQ(log.count("\"source\":\"10.77.0.2:"), log.count("\"source\":\"")) << log.toStdString();
}

// Two controllers with the same NAD on one network segment (a bridge in the
// simulators' namespace, the second simulator in a namespace of its own):
// setup hears both answers to one broadcast, lists them and sets up neither
// until one is named; named, it is set up and its address written.
TEST_F(BroadcastDiscovery, SetupListsEveryControllerThatAnswersAndTakesTheOneNamed) {
  const QString id = QString::number(getpid());
  const QString secondNs = "dzsimb" + id, bridge = "dzbr" + id, port2 = "dzp" + id, secondIf = "dzq" + id;
  ASSERT_TRUE(Ip({"netns", "add", secondNs}));
  struct TDropNamespace {
    QString Name;
    ~TDropNamespace() { Ip({"netns", "del", Name}); }
  } dropSecond{secondNs};
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "add", bridge, "type", "bridge"}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "del", "10.213.0.1/24", "dev", fSimIf}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", fSimIf, "master", bridge}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "addr", "add", "10.213.0.1/24", "dev", bridge}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", bridge, "up"}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "add", port2, "type", "veth", "peer", "name", secondIf, "netns", secondNs}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", port2, "master", bridge}));
  ASSERT_TRUE(Ip({"-n", fSimNs, "link", "set", port2, "up"}));
  ASSERT_TRUE(Ip({"-n", secondNs, "addr", "add", "10.213.0.3/24", "dev", secondIf}));
  ASSERT_TRUE(Ip({"-n", secondNs, "link", "set", secondIf, "up"}));
  ASSERT_TRUE(Ip({"-n", secondNs, "link", "set", "lo", "up"}));
  StartSim();
  QProcess second;
  second.start("ip",
               {"netns", "exec", secondNs, DURADEZ_SIM_EXE, "--address", "0.0.0.0", "--port", "8442", "--frozen"});
  ASSERT_TRUE(second.waitForStarted(5000));
  struct TEndSim {
    QProcess &Sim;
    ~TEndSim() {
      Sim.kill();  // ends only the simulator this test started
      Sim.waitForFinished(5000);
    }
  } endSecond{second};
  std::string first;
  for (int i = 0; i < 100 && first.find('\n') == std::string::npos; ++i) {
    second.waitForReadyRead(100);
    first += second.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(first.find("listening 0.0.0.0:8442"), std::string::npos) << first;

  const QString out = fLogDir.filePath("two.reg");
  TCtlRun r = Ctl({"--adapter", fLinkIf, "setup", "--yes", "--output", out});
  EXPECT_EQ(r.Code, 1) << r.Out << r.Err;
  EXPECT_NE(r.Err.find("2 controllers answered as NAD 1000:"), std::string::npos) << r.Err;
  for (const char *address : {"\n  10.213.0.1  model 12, program present", "\n  10.213.0.3  model 12, program present"})
    EXPECT_NE(r.Err.find(address), std::string::npos) << address << "\n" << r.Err;
  EXPECT_NE(r.Err.find("Give the one to set up with --ip ADDR"), std::string::npos) << r.Err;
  EXPECT_FALSE(QFile::exists(out));

  r = Ctl({"--ip", "10.213.0.3", "setup", "--yes", "--output", out});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const std::string file = written.readAll().toStdString();
  EXPECT_NE(file.find("\"RuredStaticIP\"=\"10.213.0.3\"\n"), std::string::npos) << file;
}
