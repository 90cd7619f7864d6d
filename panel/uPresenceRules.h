// TPresenceRules: when the panel tells the controller that someone is at the
// desk. While the person is active, a presence request goes out at most once
// every five seconds and at least once in every five seconds of activity; none
// goes out while nobody is active.
//
// The rules know nothing of where the activity comes from. They are in one of
// two states:
//   - watching: nobody has been active since the latest request; the next
//     input of the person is reported with Input(), and nothing needs to run
//     until then;
//   - holding: a request went out (or was held back by the gap); at WakeAt()
//     Wake() is told whether the person gave input since the latest request.
// Times are 64-bit monotonic milliseconds, so that weeks without a request do
// not turn the gap negative.
#pragma once

#include <cstdint>
#include <optional>

class TTickClock;

class TPresenceRules {
public:
  // Requests are more than this far apart, in ms.
  static constexpr std::int64_t Gap = 5000;

  explicit TPresenceRules(TTickClock &AClock) : fClock(AClock) {}

  // The person gave input just now. True: a request is due now (it counts as
  // made from here on, whether it reaches the controller or not).
  bool Input();
  // Holding only: the person gave input since the latest request, or not. True:
  // a request is due now. Without input the rules go back to watching.
  bool Wake(bool AInputSinceRequest);

  bool Holding() const { return fHolding; }
  // Holding: the clock time at which Wake is due (the first millisecond more
  // than Gap after the latest request).
  std::int64_t WakeAt() const { return fLastRequest.value_or(0) + Gap + 1; }
  // The clock time of the latest request; none before the first.
  std::optional<std::int64_t> LastRequest() const { return fLastRequest; }

private:
  // More than Gap since the latest request. A clock that went back waits
  // until it has passed the latest request by the gap again.
  bool GapPassed(std::int64_t ANow) const { return !fLastRequest || ANow - *fLastRequest > Gap; }
  bool Request(std::int64_t ANow);

  TTickClock &fClock;
  std::optional<std::int64_t> fLastRequest;
  bool fHolding = false;
};
