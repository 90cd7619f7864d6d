// uEthernetUtils: the computer's network adapters, host name lookups and the small
// amount of dotted IPv4 text arithmetic the controller link needs.
//
// Everything the unit asks of the system goes through TNetworkEnumeration, so that
// the adapter choice can be tested with a made-up set of adapters. Plain C++ (no Qt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the system tells about one adapter.
struct TNetworkAdapterRecord {
  std::string ID;          // interface name, stable across runs (eth0)
  std::string DescName;    // readable description
  std::string IPAddress;   // first IPv4 address, dotted; 0.0.0.0 when it has none
  std::string SubnetMask;  // mask of that address, dotted; 0.0.0.0 when none
  bool Up = false;
  bool Loopback = false;
  bool HasBroadcast = false;  // the interface offers a broadcast address for its IPv4 address
  bool PointToPoint = false;  // a tunnel or serial link (tun0, wg0, ppp0): one peer, no broadcast
  // Whether a discovery broadcast sent on this adapter reaches a network.
  bool CanBroadcast() const { return HasBroadcast && !PointToPoint; }
};

class TNetworkEnumeration {
public:
  virtual ~TNetworkEnumeration() = default;
  // Every adapter, in the order the system reports them; empty when enumeration fails.
  virtual std::vector<TNetworkAdapterRecord> Adapters() const = 0;
  // This computer's host name; empty on failure.
  virtual std::string HostName() const = 0;
  // IPv4 addresses of a host name, dotted, in the order the system gives them.
  virtual std::vector<std::string> LookupIPv4(const std::string &Name) const = 0;
  // Interface name that carries the IPv4 default route; empty when there is none.
  virtual std::string DefaultRouteAdapter() const = 0;
  // Interface name of the kernel's route to a dotted IPv4 address, the one
  // `ip route get ADDRESS` names; empty when there is no route (or none known).
  virtual std::string RouteAdapter(const std::string &Address) const {
    (void)Address;
    return {};
  }
};

// getifaddrs, gethostname, getaddrinfo, /proc/net/route and an rtnetlink route query.
TNetworkEnumeration &SystemNetworkEnumeration();
// The enumeration the operations below use: the system's unless a test installed another.
TNetworkEnumeration &NetworkEnumeration();
// Installs AEnumeration (not owned); nullptr goes back to the system's.
void SetNetworkEnumeration(TNetworkEnumeration *AEnumeration);

bool IsValidIP(const std::string &Text);
std::uint32_t IPStrToInt(const std::string &Text);
std::string IntToIPStr(std::uint32_t Value);
std::string CalcBroadcastAddress(const std::string &IPAddress, const std::string &SubnetMask);
// The last IPv4 address the lookup gives; empty when it fails.
std::string ResolveHostName(const std::string &Name);
std::string GetLocalIPAddress();
// The last matching adapter wins; without a match the outputs stay as they were.
bool FindAdapterByIP(const std::string &IPAddress, std::string &SubnetMask, std::string &ID, std::string &DescName);
bool FindAdapterByID(const std::string &ID, std::string &IPAddress, std::string &SubnetMask, std::string &DescName);
// "host", "host:port" or ""; a host that is not dotted IPv4 is looked up. Port -1 without ":".
bool SplitHostPort(const std::string &Text, std::string &Host, std::int32_t &Port);
// The same split, with the host left as it is written: a name is not looked up.
bool SplitHostPortText(const std::string &Text, std::string &Host, std::int32_t &Port);

class TEthernetAdapterInfo {
public:
  TEthernetAdapterInfo() = default;
  TEthernetAdapterInfo(const std::string &AID, const std::string &ADescName, const std::string &AIPAddress,
                       const std::string &ASubnetMask);

  const std::string &IPAddress() const { return FIPAddress; }
  const std::string &SubnetMask() const { return FSubnetMask; }
  const std::string &BroadcastAddress() const { return FBroadcastAddress; }
  const std::string &DescName() const { return FDescName; }
  const std::string &ID() const { return FID; }

  void Clear();
  // The adapter that carries this computer's own address; failing that the adapter of
  // the default route when it can broadcast, then the first adapter that can, then
  // the default route's adapter all the same, then loopback.
  bool GetDefault();
  // Leaves the record as it was when no adapter has that identifier.
  bool SetByID(const std::string &EthAdapterID);
  // The adapter that the kernel's route to a dotted IPv4 address leaves by, also
  // a point-to-point one (a VPN's tunnel); false, and the record as it was, when
  // there is no route or its adapter is down or has no IPv4 address.
  bool SetByRoute(const std::string &Address);
  // The line the adapter drop-down list shows: "DescName (IPAddress)".
  std::string ComboText() const { return FDescName + " (" + FIPAddress + ")"; }

private:
  bool FillFrom(const TNetworkAdapterRecord &Adapter);

  std::string FIPAddress;
  std::string FSubnetMask;
  std::string FBroadcastAddress;
  std::string FDescName;
  std::string FID;
};

class TEthernetAdapterInfoList {
public:
  int Count() const { return static_cast<int>(fItems.size()); }
  // Index must be within 0..Count()-1; GetItem is the checked form.
  TEthernetAdapterInfo &Items(int Index) const { return *fItems.at(static_cast<std::size_t>(Index)); }
  TEthernetAdapterInfo *GetItem(int Index) const;

  void Clear() { fItems.clear(); }
  void Refresh();
  int IndexOf(const std::string &AnAdapterID) const;
  int IndexOf(const TEthernetAdapterInfo &AnAdapter) const { return IndexOf(AnAdapter.ID()); }

  // Appends one line per adapter to a drop-down list (anything with addItem(QString)).
  template <class TCombo>
  void WriteToCombo(TCombo *AComboBox) const {
    using TText = decltype(AComboBox->itemText(0));
    for (const auto &item : fItems) AComboBox->addItem(TText::fromStdString(item->ComboText()));
  }

private:
  void AddAdapter(const std::string &AID, const std::string &ADescName, const std::string &AIPAddress,
                  const std::string &ASubnetMask);

  std::vector<std::unique_ptr<TEthernetAdapterInfo>> fItems;
};
