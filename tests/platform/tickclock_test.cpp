// The lifecycle's elapsed time must survive the 32-bit tick counter wrapping.
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

struct TElapsedCase {
  std::uint32_t Now, Then, Elapsed;
};

void PrintTo(const TElapsedCase &c, std::ostream *os) {
  *os << "now " << c.Now << ", then " << c.Then << ", elapsed " << c.Elapsed;
}

class TickElapsedTest : public ::testing::TestWithParam<TElapsedCase> {};

TEST_P(TickElapsedTest, IsTheSignedDifferenceMadePositive) {
  EXPECT_EQ(TickElapsed(GetParam().Now, GetParam().Then), GetParam().Elapsed);
}

INSTANTIATE_TEST_SUITE_P(Cases, TickElapsedTest,
                         ::testing::Values(TElapsedCase{5000, 1000, 4000},
                                           TElapsedCase{1000, 5000, 4000},               // a clock that went back
                                           TElapsedCase{0x000001F4u, 0xFFFFFFFFu, 501},  // across the wrap
                                           TElapsedCase{0xFFFFFFFFu, 0x000001F4u, 501},
                                           TElapsedCase{0x80000000u, 0, 0x80000000u},  // no signed overflow
                                           TElapsedCase{0, 0x80000001u, 0x7FFFFFFFu}, TElapsedCase{123, 123, 0}));

// The clock counts milliseconds: over a wait that the steady clock measures,
// it moves by that wait, not by nothing (a clock stuck at one count), not by
// seconds or microseconds; and it never goes back.
TEST(TickClockTest, TheSystemClockCountsMillisecondsAndDoesNotGoBack) {
  using namespace std::chrono;
  const auto outer = steady_clock::now();
  const std::int64_t first64 = SystemTickClock().Now64();
  const std::uint32_t first = SystemTickClock().Now();
  const auto inner = steady_clock::now();
  while (steady_clock::now() - inner < milliseconds(100)) std::this_thread::sleep_for(milliseconds(10));
  const std::int64_t second64 = SystemTickClock().Now64();
  const std::uint32_t second = SystemTickClock().Now();
  const auto most = duration_cast<milliseconds>(steady_clock::now() - outer).count();

  // The two counts lie at least the 100 ms apart and at most as far as the
  // outer readings; counts cut to whole milliseconds may be one off either way.
  EXPECT_GE(second64 - first64, 100 - 1);
  EXPECT_LE(second64 - first64, most + 2);
  EXPECT_GE(TickElapsed(second, first), 100u - 1);
  EXPECT_LE(TickElapsed(second, first), std::uint32_t(most + 2));
  EXPECT_GE(std::int32_t(second - first), 0);
  // Now is Now64 cut to 32 bits.
  EXPECT_LE(TickElapsed(second, std::uint32_t(second64)), 1u);
}
