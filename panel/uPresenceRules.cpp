#include "panel/uPresenceRules.h"

#include "platform/TickClock.h"

bool TPresenceRules::Request(std::int64_t ANow) {
  fLastRequest = ANow;
  fHolding = true;
  return true;
}

bool TPresenceRules::Input() {
  if (fHolding) return false;  // Wake looks at it when the gap has passed
  const std::int64_t now = fClock.Now64();
  if (GapPassed(now)) return Request(now);
  // Input within the gap of a request: it is answered when the gap has passed.
  fHolding = true;
  return false;
}

bool TPresenceRules::Wake(bool AInputSinceRequest) {
  if (!fHolding) return false;
  const std::int64_t now = fClock.Now64();
  if (!GapPassed(now)) return false;  // early, or the clock went back: still holding
  if (AInputSinceRequest) return Request(now);
  fHolding = false;
  return false;
}
