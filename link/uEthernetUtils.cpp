/*
 * Implements the network-adapter and IPv4 helpers on Linux. TSystemNetworkEnumeration reads the
 * system through getifaddrs, gethostname, getaddrinfo and /proc/net/route. Every free function and
 * TEthernetAdapterInfo method reaches it only through NetworkEnumeration(), so an enumeration
 * installed with SetNetworkEnumeration replaces the system for all of them at once. Address text
 * is checked by IsValidIP, converted with IPStrToInt and IntToIPStr, and combined into broadcast
 * addresses. TEthernetAdapterInfo picks and holds one adapter, and TEthernetAdapterInfoList holds
 * a fresh snapshot of all of them.
 */
#include "link/uEthernetUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Returns empty for a null pointer, a non-IPv4 family or a failed conversion, so callers can test
// emptiness instead of checking errors.
std::string SockaddrToIPv4(const sockaddr *Address) {
  if (!Address || Address->sa_family != AF_INET) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto *in = reinterpret_cast<const sockaddr_in *>(Address);
  if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return {};
  return text;
}

// Formats a link-layer address as lowercase, colon-separated hex, at most 8 bytes long; each part
// needs at most ":xx" plus the terminator, which fits in 4 chars.
std::string HardwareAddress(const sockaddr *Address) {
  if (!Address || Address->sa_family != AF_PACKET) return {};
  const auto *ll = reinterpret_cast<const sockaddr_ll *>(Address);
  std::string text;
  for (int i = 0; i < ll->sll_halen && i < 8; ++i) {
    char part[4];
    std::snprintf(part, sizeof part, "%s%02x", i ? ":" : "", ll->sll_addr[i]);
    text += part;
  }
  return text;
}

class TSystemNetworkEnumeration final : public TNetworkEnumeration {
public:
  // hardware runs parallel to adapters: index i of each describes the same interface, so both
  // vectors are pushed together.
  std::vector<TNetworkAdapterRecord> Adapters() const override {
    std::vector<TNetworkAdapterRecord> adapters;
    std::vector<std::string> hardware;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    // getifaddrs reports one entry per interface and address family; an adapter is
    // listed once, at its first entry, with its first IPv4 address.
    for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
      if (!entry->ifa_name) continue;
      auto found = std::find_if(adapters.begin(), adapters.end(),
                                [&](const TNetworkAdapterRecord &a) { return a.ID == entry->ifa_name; });
      if (found == adapters.end()) {
        TNetworkAdapterRecord record;
        record.ID = entry->ifa_name;
        record.IPAddress = record.SubnetMask = "0.0.0.0";
        adapters.push_back(record);
        hardware.emplace_back();
        found = adapters.end() - 1;
      }
      // The flags are ORed across all of the interface's entries, so a flag seen on any family's
      // entry counts.
      auto &hw = hardware[static_cast<std::size_t>(found - adapters.begin())];
      found->Up = found->Up || (entry->ifa_flags & IFF_UP);
      found->Loopback = found->Loopback || (entry->ifa_flags & IFF_LOOPBACK);
      found->PointToPoint = found->PointToPoint || (entry->ifa_flags & IFF_POINTOPOINT);
      // Only the first link-layer address of an interface is kept.
      if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_PACKET && hw.empty())
        hw = HardwareAddress(entry->ifa_addr);
      if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && found->IPAddress == "0.0.0.0") {
        found->IPAddress = SockaddrToIPv4(entry->ifa_addr);
        std::string mask = SockaddrToIPv4(entry->ifa_netmask);
        found->SubnetMask = mask.empty() ? "0.0.0.0" : mask;
        found->HasBroadcast = (entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr;
      }
    }
    freeifaddrs(list);
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      auto &a = adapters[i];
      // An all-zero hardware address is left out of the description, just like a missing one.
      if (a.Loopback)
        a.DescName = a.ID + " (loopback)";
      else if (!hardware[i].empty() && hardware[i] != "00:00:00:00:00:00")
        a.DescName = a.ID + " (" + hardware[i] + ")";
      else
        a.DescName = a.ID;
    }
    return adapters;
  }

  std::string HostName() const override {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed buffer keeps the result terminated even when the name
    // is cut short.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
  }

  // An empty name returns an empty list without a lookup. With SOCK_DGRAM in the hints, each
  // address is reported for that socket type only.
  std::vector<std::string> LookupIPv4(const std::string &Name) const override {
    std::vector<std::string> result;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *answer = nullptr;
    if (Name.empty() || getaddrinfo(Name.c_str(), nullptr, &hints, &answer) != 0) return result;
    for (addrinfo *a = answer; a; a = a->ai_next) {
      std::string text = SockaddrToIPv4(a->ai_addr);
      if (!text.empty()) result.push_back(text);
    }
    freeaddrinfo(answer);
    return result;
  }

  std::string DefaultRouteAdapter() const override {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; hex, network order.
    std::ifstream routes("/proc/net/route");
    std::string line, best;
    unsigned long bestMetric = ULONG_MAX;
    // A missing or unreadable file fails here and in the loop, so the result is empty.
    std::getline(routes, line);  // header
    while (std::getline(routes, line)) {
      std::istringstream fields(line);
      std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
      if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
      const unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
      // Only up routes whose destination and mask are both zero count as default routes. Flags are
      // hex and the metric is decimal.
      if (destination != "00000000" || mask != "00000000" || !(flagBits & 0x1 /* RTF_UP */)) continue;
      const unsigned long m = std::strtoul(metric.c_str(), nullptr, 10);
      // The lowest metric wins, and on a tie the earlier line stays. For example, eth0 at 100 and
      // wlan0 at 600 gives eth0.
      if (best.empty() || m < bestMetric) {
        best = iface;
        bestMetric = m;
      }
    }
    return best;
  }
};

// Not owned; null means the system enumeration is used.
TNetworkEnumeration *gEnumeration = nullptr;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns the last record with that ID. The pointer points into Adapters and is valid only while
// that vector lives.
const TNetworkAdapterRecord *FindRecordByID(const std::vector<TNetworkAdapterRecord> &Adapters, const std::string &ID) {
  const TNetworkAdapterRecord *match = nullptr;
  for (const auto &a : Adapters)
    if (a.ID == ID) match = &a;
  return match;
}

}  // namespace

TNetworkEnumeration &SystemNetworkEnumeration() {
  // Constructed on first use and shared by every caller.
  static TSystemNetworkEnumeration system;
  return system;
}

TNetworkEnumeration &NetworkEnumeration() { return gEnumeration ? *gEnumeration : SystemNetworkEnumeration(); }

void SetNetworkEnumeration(TNetworkEnumeration *AEnumeration) { gEnumeration = AEnumeration; }

bool IsValidIP(const std::string &Text) {
  if (Text.size() < 7 || Text.size() > 15 || Text[0] == '.') return false;
  int dots = 0, groupValue = 0, groupDigits = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '.') {
      ++dots;
      if (i + 1 >= Text.size() || !IsDigit(Text[i + 1])) return false;
      groupValue = groupDigits = 0;
    } else if (IsDigit(c)) {
      groupValue = groupValue * 10 + (c - '0');
      if (++groupDigits > 3 || groupValue > 255) return false;
    } else {
      return false;
    }
  }
  return dots >= 3;
}

std::uint32_t IPStrToInt(const std::string &Text) {
  if (!IsValidIP(Text)) return 0;
  std::uint32_t value = 0;
  std::size_t start = 0;
  for (int group = 0; group < 4; ++group) {
    std::size_t end = group < 3 ? Text.find('.', start) : Text.size();
    const std::string part = Text.substr(start, end - start);
    // The fourth group is the whole rest: a further dot makes it unreadable.
    if (part.empty() || !std::all_of(part.begin(), part.end(), IsDigit)) return 0;
    value = (value << 8) | (static_cast<std::uint32_t>(std::stoul(part)) & 0xFF);
    start = end + 1;
  }
  return value;
}

std::string IntToIPStr(std::uint32_t Value) {
  return std::to_string(Value >> 24) + "." + std::to_string((Value >> 16) & 0xFF) + "." +
         std::to_string((Value >> 8) & 0xFF) + "." + std::to_string(Value & 0xFF);
}

std::string CalcBroadcastAddress(const std::string &IPAddress, const std::string &SubnetMask) {
  const std::uint32_t mask = IPStrToInt(SubnetMask);
  return IntToIPStr((IPStrToInt(IPAddress) & mask) | ~mask);
}

std::string ResolveHostName(const std::string &Name) {
  const auto addresses = NetworkEnumeration().LookupIPv4(Name);
  // Takes the last address when a name resolves to several.
  return addresses.empty() ? std::string() : addresses.back();
}

std::string GetLocalIPAddress() {
  const std::string name = NetworkEnumeration().HostName();
  // Returns whatever the own host name resolves to, which need not be an address any adapter
  // carries.
  return name.empty() ? std::string() : ResolveHostName(name);
}

bool FindAdapterByIP(const std::string &IPAddress, std::string &SubnetMask, std::string &ID, std::string &DescName) {
  bool found = false;
  // Each call enumerates the adapters afresh, and the loop does not stop at the first match.
  for (const auto &a : NetworkEnumeration().Adapters()) {
    if (a.IPAddress != IPAddress) continue;
    SubnetMask = a.SubnetMask;
    ID = a.ID;
    DescName = a.DescName;
    found = true;
  }
  return found;
}

bool FindAdapterByID(const std::string &ID, std::string &IPAddress, std::string &SubnetMask, std::string &DescName) {
  // The local copy keeps match valid until its fields have been copied out.
  const auto adapters = NetworkEnumeration().Adapters();
  const TNetworkAdapterRecord *match = FindRecordByID(adapters, ID);
  if (!match) return false;
  IPAddress = match->IPAddress;
  SubnetMask = match->SubnetMask;
  DescName = match->DescName;
  return true;
}

bool SplitHostPort(const std::string &Text, std::string &Host, std::int32_t &Port) {
  std::int32_t port = -1;
  std::string host = Text;
  // Only the first colon splits, so everything after it must be the port; "host:" has an empty
  // port and fails.
  const std::size_t colon = Text.find(':');
  if (colon != std::string::npos) {
    const std::string portText = Text.substr(colon + 1);
    // A whole number, optionally signed, that fits 32 bits.
    std::size_t digitsFrom = (!portText.empty() && (portText[0] == '-' || portText[0] == '+')) ? 1 : 0;
    // The 11-char limit (a sign plus 10 digits) keeps stoll from overflowing; the range check
    // after it limits the value to 32 bits.
    if (portText.size() <= digitsFrom || portText.size() > 11 ||
        !std::all_of(portText.begin() + static_cast<long>(digitsFrom), portText.end(), IsDigit))
      return false;
    const long long value = std::stoll(portText);
    if (value < INT32_MIN || value > INT32_MAX) return false;
    port = static_cast<std::int32_t>(value);
    host = Text.substr(0, colon);
  }
  if (!host.empty() && !IsValidIP(host)) host = ResolveHostName(host);
  Host = host;
  Port = port;
  return true;
}

TEthernetAdapterInfo::TEthernetAdapterInfo(const std::string &AID, const std::string &ADescName,
                                           const std::string &AIPAddress, const std::string &ASubnetMask)
    : FIPAddress(AIPAddress),
      FSubnetMask(ASubnetMask),
      FBroadcastAddress(CalcBroadcastAddress(AIPAddress, ASubnetMask)),
      FDescName(ADescName),
      FID(AID) {}

// Resets every field by assigning a default-constructed record.
void TEthernetAdapterInfo::Clear() { *this = TEthernetAdapterInfo(); }

bool TEthernetAdapterInfo::FillFrom(const TNetworkAdapterRecord &Adapter) {
  // Rejects an adapter without a usable IPv4 address or mask before anything is assigned.
  if (!IsValidIP(Adapter.IPAddress) || Adapter.IPAddress == "0.0.0.0" || !IsValidIP(Adapter.SubnetMask)) return false;
  *this = TEthernetAdapterInfo(Adapter.ID, Adapter.DescName, Adapter.IPAddress, Adapter.SubnetMask);
  // By this point *this has already been overwritten, even when the result is false.
  return IsValidIP(FBroadcastAddress);
}

bool TEthernetAdapterInfo::GetDefault() {
  FIPAddress = GetLocalIPAddress();
  // FindAdapterByIP writes the mask, ID and description straight into this record, so a failure
  // here leaves it partly changed; the fallbacks below overwrite it or Clear resets it.
  if (IsValidIP(FIPAddress) && FindAdapterByIP(FIPAddress, FSubnetMask, FID, FDescName) && IsValidIP(FSubnetMask)) {
    FBroadcastAddress = CalcBroadcastAddress(FIPAddress, FSubnetMask);
    if (IsValidIP(FBroadcastAddress)) return true;
  }
  // Many Linux systems resolve their own name to 127.0.1.1, which no adapter carries:
  // fall back to the adapter of the default route, then the first adapter that can
  // broadcast, and on a machine with nothing but loopback to loopback. Behind a VPN
  // the default route runs through a tunnel (tun0, wg0, ppp0), whose "broadcast"
  // reaches nobody, so the discovery would never find the controller: the route's
  // adapter is passed over while one that can broadcast is up.
  const auto adapters = NetworkEnumeration().Adapters();
  const std::string routeAdapter = NetworkEnumeration().DefaultRouteAdapter();
  const TNetworkAdapterRecord *route = routeAdapter.empty() ? nullptr : FindRecordByID(adapters, routeAdapter);
  if (route && route->Up && route->CanBroadcast() && FillFrom(*route)) return true;
  for (const auto &a : adapters)
    if (a.Up && !a.Loopback && a.CanBroadcast() && FillFrom(a)) return true;
  if (route && route->Up && FillFrom(*route)) return true;
  for (const auto &a : adapters)
    if (a.Up && a.Loopback && FillFrom(a)) return true;
  // Nothing usable was found, so no partial record from the first attempt remains.
  Clear();
  return false;
}

// Unlike FillFrom, this accepts an adapter whose address is 0.0.0.0.
bool TEthernetAdapterInfo::SetByID(const std::string &EthAdapterID) {
  std::string ip, mask, desc;
  if (!FindAdapterByID(EthAdapterID, ip, mask, desc)) return false;
  *this = TEthernetAdapterInfo(EthAdapterID, desc, ip, mask);
  return true;
}

TEthernetAdapterInfo *TEthernetAdapterInfoList::GetItem(int Index) const {
  // Returns null for an out-of-range index, unlike Items, which throws.
  if (Index < 0 || Index >= Count()) return nullptr;
  return fItems[static_cast<std::size_t>(Index)].get();
}

void TEthernetAdapterInfoList::Refresh() {
  const auto adapters = NetworkEnumeration().Adapters();
  // The old items are dropped even when the new enumeration is empty. Adapters that are down or
  // have no IPv4 address are listed as well.
  Clear();
  for (const auto &a : adapters) AddAdapter(a.ID, a.DescName, a.IPAddress, a.SubnetMask);
}

// Returns the first item with that ID, or -1.
int TEthernetAdapterInfoList::IndexOf(const std::string &AnAdapterID) const {
  for (int i = 0; i < Count(); ++i)
    if (fItems[static_cast<std::size_t>(i)]->ID() == AnAdapterID) return i;
  return -1;
}

void TEthernetAdapterInfoList::AddAdapter(const std::string &AID, const std::string &ADescName,
                                          const std::string &AIPAddress, const std::string &ASubnetMask) {
  // Items are held through unique_ptr, so pointers from GetItem stay valid while the vector grows
  // and become invalid only on Clear or Refresh.
  fItems.push_back(std::make_unique<TEthernetAdapterInfo>(AID, ADescName, AIPAddress, ASubnetMask));
}
