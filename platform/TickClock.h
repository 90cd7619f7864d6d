// The millisecond tick counter that paces the connection lifecycle.
//
// Ticks are unsigned 32-bit milliseconds that wrap after about 49.7 days, so
// an elapsed time is always taken with TickElapsed, never by plain subtraction
// and comparison. Now64 is the same counter in 64 bits, which does not wrap in
// the life of a computer: timing that may span weeks (presence) uses it. The
// program's clock counts from system start; tests install a TManualTickClock
// and move it by hand, so that waits of seconds (or days) need no sleep.
#pragma once

#include <cstdint>

class TTickClock {
public:
  virtual ~TTickClock() = default;
  virtual std::uint32_t Now() = 0;
  // Milliseconds of the same count, not truncated.
  virtual std::int64_t Now64() = 0;
};

// CLOCK_MONOTONIC in milliseconds (Now truncated to 32 bits): counts from system start.
class TSystemTickClock : public TTickClock {
public:
  std::uint32_t Now() override;
  std::int64_t Now64() override;
};
TTickClock &SystemTickClock();

// A clock that stands still until it is set or advanced.
class TManualTickClock : public TTickClock {
public:
  explicit TManualTickClock(std::int64_t start = 0) : fNow(start) {}
  std::uint32_t Now() override { return static_cast<std::uint32_t>(fNow); }  // wraps like the real counter
  std::int64_t Now64() override { return fNow; }
  void Set(std::int64_t now) { fNow = now; }
  void Advance(std::int64_t ms) { fNow += ms; }

private:
  std::int64_t fNow;
};

// The time between two tick counts: their difference read as a signed 32-bit
// number, made positive. It survives the counter's wrap-around, and a tick
// taken "later" by a clock that went back gives a positive time as well.
// The most negative difference has no positive signed counterpart; it is
// returned as 2^31 (the result is unsigned for that reason).
constexpr std::uint32_t TickElapsed(std::uint32_t now, std::uint32_t then) {
  const std::uint32_t diff = now - then;
  return diff & 0x80000000u ? 0u - diff : diff;
}
