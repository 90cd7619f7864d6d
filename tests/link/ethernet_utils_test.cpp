/*
 * Exercises the IPv4 text helpers, host and port splitting, adapter lookup and the choice of a
 * default adapter against a fake network enumeration. The fixture installs the fake before each
 * test and removes it afterwards, and the code under test reads the fake's fields through its
 * overrides each time it asks. Each test sets the fields it needs, and some change them between
 * calls. The last test runs without the fixture, so it sees the real enumeration of the machine.
 */
#include "link/uEthernetUtils.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <map>

namespace {

// Each override returns the public field of the same role as it stands at the call, so a test can
// change the list, host or route between calls and the next query sees the change.
class TFakeEnumeration : public TNetworkEnumeration {
public:
  std::vector<TNetworkAdapterRecord> Adapters() const override { return List; }
  std::string HostName() const override { return Host; }
  // A name missing from the map resolves to no addresses, which SplitHostPort turns into an empty
  // host (the "nowhere" case).
  std::vector<std::string> LookupIPv4(const std::string &Name) const override {
    auto it = Names.find(Name);
    return it == Names.end() ? std::vector<std::string>{} : it->second;
  }
  std::string DefaultRouteAdapter() const override { return Route; }

  std::vector<TNetworkAdapterRecord> List;
  std::string Host;
  std::map<std::string, std::vector<std::string>> Names;
  std::string Route;
};

// Builds a record whose description is the ID plus " (test)", as seen later in the drop-down line.
// A loopback adapter is never marked as able to broadcast, whatever is passed in.
TNetworkAdapterRecord Adapter(std::string id, std::string ip, std::string mask, bool up = true, bool loopback = false,
                              bool broadcast = true) {
  return {id, id + " (test)", ip, mask, up, loopback, broadcast && !loopback};
}

class EthernetUtils : public ::testing::Test {
protected:
  // TearDown hands back nullptr so the fake, a member destroyed with the fixture, is not left
  // installed for later tests such as the real enumeration test.
  void SetUp() override { SetNetworkEnumeration(&fake); }
  void TearDown() override { SetNetworkEnumeration(nullptr); }
  TFakeEnumeration fake;
};

}  // namespace

// Groups must be 1 to 3 digits with a value of at most 255, and no dot may lead, trail or repeat.
// Leading zeros pass, and so do five groups, while a trailing space fails.
TEST(IPText, ValidityFollowsTheGroupAndDotRules) {
  const std::pair<const char *, bool> cases[] = {
      {"192.168.1.1", true}, {"0.0.0.0", true},   {"1.2.3.4.5", true},         {"1.2.3", false},
      {".1.2.3.4", false},   {"1.2.3.4.", false}, {"1..2.3.4", false},         {"256.1.1.1", false},
      {"1.2.3.1000", false}, {"1.2.3.a", false},  {"100.100.100.1000", false}, {"001.002.003.004", true},
      {"", false},           {"1.2.3.4 ", false},
  };
  for (const auto &[text, valid] : cases) EXPECT_EQ(IsValidIP(text), valid) << text;
}

TEST(IPText, ConversionsAndBroadcast) {
  EXPECT_EQ(IPStrToInt("1.2.3.4.5"), 0u);
  EXPECT_EQ(IPStrToInt("10.0.0.1"), 0x0A000001u);
  EXPECT_EQ(IPStrToInt("001.002.003.004"), 0x01020304u);
  EXPECT_EQ(IPStrToInt("nonsense"), 0u);
  EXPECT_EQ(IntToIPStr(0xC0A80114u), "192.168.1.20");
  EXPECT_EQ(CalcBroadcastAddress("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(CalcBroadcastAddress("10.1.2.3", "255.0.0.0"), "10.255.255.255");
  EXPECT_EQ(CalcBroadcastAddress("0.0.0.0", "0.0.0.0"), "255.255.255.255");
  EXPECT_EQ(CalcBroadcastAddress("10.1.2.3", "bad"), "255.255.255.255");
}

TEST_F(EthernetUtils, SplitHostPortReadsPortsAndResolvesNames) {
  fake.Names["plc.local"] = {"10.0.0.8", "10.0.0.9"};
  struct Case {
    const char *text;
    bool ok;
    const char *host;
    int port;
  } cases[] = {
      {"10.0.0.7:502", true, "10.0.0.7", 502},
      {"10.0.0.7", true, "10.0.0.7", -1},
      {"", true, "", -1},
      {"plc.local:9000", true, "10.0.0.9", 9000},  // the last address of the lookup
      {"nowhere", true, "", -1},
      {"10.0.0.7:x", false, "keep", 77},
      {"10.0.0.7:", false, "keep", 77},
  };
  for (const auto &c : cases) {
    // Sentinels set before each call let the two failing cases show that a failure leaves host and
    // port as they were, while a success overwrites both (port -1 when no port is given).
    std::string host = "keep";
    std::int32_t port = 77;
    EXPECT_EQ(SplitHostPort(c.text, host, port), c.ok) << c.text;
    EXPECT_EQ(host, c.host) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
}

TEST_F(EthernetUtils, FindAdapterTakesTheLastMatchAndLeavesOutputsAloneWithout) {
  fake.List = {Adapter("eth0", "10.0.0.2", "255.0.0.0"), Adapter("eth1", "10.0.0.2", "255.255.0.0")};
  std::string mask = "m", id = "i", desc = "d";
  ASSERT_TRUE(FindAdapterByIP("10.0.0.2", mask, id, desc));
  EXPECT_EQ(id, "eth1");
  EXPECT_EQ(mask, "255.255.0.0");
  std::string ip = "x";
  // A failed lookup by ID leaves the outputs untouched, shown by ip keeping "x".
  EXPECT_FALSE(FindAdapterByID("wlan0", ip, mask, desc));
  EXPECT_EQ(ip, "x");
}

TEST_F(EthernetUtils, DefaultIsTheAdapterThatCarriesTheHostAddress) {
  fake.Host = "desk";
  fake.Names["desk"] = {"192.168.1.20"};
  fake.Route = "eth0";
  fake.List = {Adapter("eth0", "10.0.0.2", "255.0.0.0"), Adapter("eth1", "192.168.1.20", "255.255.255.0")};
  TEthernetAdapterInfo info;
  ASSERT_TRUE(info.GetDefault());
  EXPECT_EQ(info.ID(), "eth1");
  EXPECT_EQ(info.BroadcastAddress(), "192.168.1.255");
}

// The host name resolves to 127.0.1.1, which no adapter carries (the usual Debian setup).
TEST_F(EthernetUtils, DefaultFallsBackToRouteThenBroadcastAdapterThenLoopback) {
  fake.Host = "desk";
  fake.Names["desk"] = {"127.0.1.1"};
  const auto lo = Adapter("lo", "127.0.0.1", "255.0.0.0", true, true);
  const auto down = Adapter("eth9", "10.9.0.2", "255.255.0.0", false);
  // Up and not loopback, but unable to broadcast: it is chosen only when no broadcast-capable
  // adapter is up.
  const auto p2p = Adapter("tun0", "10.8.0.2", "255.255.255.255", true, false, false);
  const auto eth1 = Adapter("eth1", "172.16.0.5", "255.255.0.0");
  const auto eth0 = Adapter("eth0", "192.168.1.20", "255.255.255.0");
  auto wg0 = Adapter("wg0", "10.7.0.2", "255.255.255.0");  // says it has a broadcast address, but is a tunnel
  // Set after construction so the broadcast flag stays true; the cases show that being
  // point-to-point outweighs that flag.
  wg0.PointToPoint = true;
  struct Case {
    std::vector<TNetworkAdapterRecord> list;
    std::string route;
    const char *expected;  // "" for no adapter
  } cases[] = {
      {{lo, eth1, eth0}, "eth0", "eth0"},         // the default route's adapter
      {{lo, down, p2p, eth1, eth0}, "", "eth1"},  // first up, broadcast-capable, not loopback
      {{lo, down, p2p, eth1}, "tun9", "eth1"},    // a route over an unknown adapter is ignored
      {{lo, down, p2p}, "", "lo"},                // nothing else usable: loopback
      // Behind a VPN the default route runs through a tunnel: its broadcast reaches
      // nobody, so an adapter that can broadcast is taken while one is up.
      {{lo, p2p, eth1, eth0}, "tun0", "eth1"},
      {{lo, wg0, eth0}, "wg0", "eth0"},
      {{lo, down, p2p}, "tun0", "tun0"},  // none can: the tunnel all the same
      {{lo, wg0}, "wg0", "wg0"},
      {{down}, "", ""},
      {{}, "", ""},
  };
  for (const auto &c : cases) {
    fake.List = c.list;
    fake.Route = c.route;
    // Starting from a filled record shows that a failed GetDefault clears the ID and IP address
    // instead of keeping the old ones.
    TEthernetAdapterInfo info("old", "old", "1.1.1.1", "255.0.0.0");
    // A non-empty expected ID means GetDefault must succeed.
    EXPECT_EQ(info.GetDefault(), *c.expected != 0) << c.expected;
    EXPECT_EQ(info.ID(), c.expected);
    if (*c.expected == 0) {
      EXPECT_EQ(info.IPAddress(), "");
    }
  }
  fake.List = {lo};
  TEthernetAdapterInfo info;
  ASSERT_TRUE(info.GetDefault());
  EXPECT_EQ(info.BroadcastAddress(), "127.255.255.255");
}

TEST_F(EthernetUtils, SetByIDKeepsTheRecordWhenNotFoundAndTakesUnaddressedAdapters) {
  fake.List = {Adapter("eth0", "0.0.0.0", "0.0.0.0")};
  TEthernetAdapterInfo info("lo", "loop", "127.0.0.1", "255.0.0.0");
  // An unknown ID fails and keeps the record it had, here "lo".
  EXPECT_FALSE(info.SetByID("eth5"));
  EXPECT_EQ(info.ID(), "lo");
  ASSERT_TRUE(info.SetByID("eth0"));
  // An unaddressed adapter is accepted; its all-zero mask gives the all-ones broadcast address.
  EXPECT_EQ(info.BroadcastAddress(), "255.255.255.255");
}

TEST_F(EthernetUtils, ListRefreshIndexOfAndDropDownLines) {
  fake.List = {Adapter("lo", "127.0.0.1", "255.0.0.0", true, true), Adapter("eth0", "192.168.1.20", "255.255.255.0")};
  TEthernetAdapterInfoList list;
  // Refresh reads the enumeration anew each time, so clearing the fake's list and refreshing again
  // empties the list.
  list.Refresh();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.IndexOf("eth0"), 1);
  EXPECT_EQ(list.IndexOf(""), -1);
  EXPECT_EQ(list.IndexOf(list.Items(0)), 0);
  EXPECT_EQ(list.GetItem(2), nullptr);
  // Indexes at Count or below zero give nullptr rather than an item.
  EXPECT_EQ(list.GetItem(-1), nullptr);
  QComboBox combo;
  list.WriteToCombo(&combo);
  ASSERT_EQ(combo.count(), 2);
  // Each drop-down line is the description followed by the address in brackets.
  EXPECT_EQ(combo.itemText(1).toStdString(), "eth0 (test) (192.168.1.20)");
  fake.List.clear();
  list.Refresh();
  EXPECT_EQ(list.Count(), 0);
}

// The real enumeration of this machine: loopback is always there, addressed.
TEST(SystemEnumeration, ListsLoopbackWithItsAddress) {
  // There is no fixture here, so the enumeration installed is the real one.
  TEthernetAdapterInfo info;
  ASSERT_TRUE(info.SetByID("lo"));
  EXPECT_EQ(info.IPAddress(), "127.0.0.1");
  EXPECT_EQ(info.SubnetMask(), "255.0.0.0");
  EXPECT_EQ(ResolveHostName("localhost"), "127.0.0.1");
}
