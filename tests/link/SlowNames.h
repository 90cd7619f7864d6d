// TSlowNames: a network enumeration whose host names come from a table of the
// test's own, as a hosts file would give them, looked up as slowly as the test
// decides; adapters and routes are the system's. No lookup leaves the machine.
#pragma once

#include "link/uEthernetUtils.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A lookup waits while SetHold(true) holds it; it starts held.
class TSlowNames : public TNetworkEnumeration {
public:
  std::vector<TNetworkAdapterRecord> Adapters() const override { return SystemNetworkEnumeration().Adapters(); }
  std::string HostName() const override { return SystemNetworkEnumeration().HostName(); }
  std::string DefaultRouteAdapter() const override { return SystemNetworkEnumeration().DefaultRouteAdapter(); }
  std::string RouteAdapter(const std::string &Address) const override {
    return SystemNetworkEnumeration().RouteAdapter(Address);
  }
  std::vector<std::string> LookupIPv4(const std::string &Name) const override {
    std::unique_lock<std::mutex> lock(fLock);
    fAsked.push_back({Name, std::this_thread::get_id()});
    fChanged.notify_all();
    // The patience guards only against a hang of the test.
    fChanged.wait_for(lock, std::chrono::seconds(30), [this] { return !fHold; });
    auto it = Hosts.find(Name);
    std::vector<std::string> found =
        it == Hosts.end() ? std::vector<std::string>{} : std::vector<std::string>{it->second};
    ++fAnswered;  // the last touch of this object
    fChanged.notify_all();
    return found;
  }

  void SetHold(bool AHold) {
    std::lock_guard<std::mutex> lock(fLock);
    fHold = AHold;
    fChanged.notify_all();
  }
  // Waits until ACount lookups have been asked for.
  bool WaitForLookups(std::size_t ACount) {
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, std::chrono::seconds(30), [&] { return fAsked.size() >= ACount; });
  }
  // Waits until every lookup asked for has answered: then no thread uses this any more.
  bool WaitForAnswers() {
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, std::chrono::seconds(30), [&] { return fAnswered == fAsked.size(); });
  }
  std::vector<std::pair<std::string, std::thread::id>> Asked() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fAsked;
  }

  std::map<std::string, std::string> Hosts;

private:
  mutable std::mutex fLock;
  mutable std::condition_variable fChanged;
  mutable std::vector<std::pair<std::string, std::thread::id>> fAsked;
  mutable std::size_t fAnswered = 0;
  bool fHold = true;
};
