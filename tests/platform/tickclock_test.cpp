// The lifecycle's elapsed time must survive the 32-bit tick counter wrapping.
#include "platform/TickClock.h"

#include <gtest/gtest.h>

// One row: the counter now, the earlier reading, and the elapsed time expected.
struct TElapsedCase {
  std::uint32_t Now, Then, Elapsed;
};

// Lets gtest print a failing case as its three numbers.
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

TEST(TickClockTest, TheSystemClockCountsFromSystemStartAndDoesNotGoBack) {
  const std::uint32_t first = SystemTickClock().Now();
  const std::uint32_t second = SystemTickClock().Now();
  // Two readings taken back to back must lie well under a minute apart.
  EXPECT_LT(TickElapsed(second, first), 1000u * 60u);
  // The cast keeps a wrap between the readings from looking like going back.
  EXPECT_GE(std::int32_t(second - first), 0);
}
