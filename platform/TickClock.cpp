/*
 * Reads the monotonic clock as whole milliseconds and gives out one shared system clock.
 */
#include "platform/TickClock.h"

#include <time.h>

std::int64_t TSystemTickClock::Now64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Nanoseconds are cut down to whole milliseconds, so 3 s and 999999999 ns give 3999.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint32_t TSystemTickClock::Now() { return static_cast<std::uint32_t>(Now64()); }

TTickClock &SystemTickClock() {
  static TSystemTickClock clock;
  return clock;
}
