// Presence detection with the tick clock and the pointer position driven by
// the test: a request at most every five seconds, and only when the pointer
// stands somewhere else than at the latest request.
#include "tests/panel/PanelFixture.h"

class PresenceTest : public TPanelTest {
protected:
  void SetUp() override {
    TPanelTest::SetUp();
    MakeWindow();
  }

  // One sample of timPresence, ADelay ms after the previous one, with the
  // pointer at APos. True when it asked for a presence request (which it
  // then forgets, as the next pass would have sent it).
  bool Sample(QPoint APos, std::uint32_t ADelay = 100) {
    fClock.Advance(ADelay);
    fWindow->Pointer = APos;
    fWindow->timPresenceTimer();
    TRuredVar *request = Var(grPresenceRequest);
    const bool requested = request && request->WriteReq();
    if (requested) {
      EXPECT_EQ(request->Value(), Variant(std::uint8_t{1}));
      request->SetWriteReq(false);
    }
    return requested;
  }
};

TEST_F(PresenceTest, TheFirstTickDuringStartUpCountsAsARequestWithoutWriting) {
  fSession->SetProgramState(psReadRegistry);
  EXPECT_FALSE(Sample(QPoint(300, 200)));
  ASSERT_TRUE(Form().LastPresenceRequest.has_value());
  EXPECT_EQ(*Form().LastPresenceRequest, fClock.Now());
  EXPECT_EQ(fWindow->PresenceMouseOld(), QPoint(300, 200));

  fSession->SetProgramState(psRun);
  EXPECT_FALSE(Sample(QPoint(310, 200), 5000)) << "exactly 5000 ms is not more than 5000";
  EXPECT_TRUE(Sample(QPoint(311, 200), 1));
}

TEST_F(PresenceTest, ContinuousMovementRequestsAboutEveryFiveSecondsAndATenth) {
  std::vector<int> requestTicks;
  for (int tick = 0; tick < 200; ++tick)
    if (Sample(QPoint(100 + tick, 100))) requestTicks.push_back(tick);
  EXPECT_EQ(requestTicks, (std::vector<int>{0, 51, 102, 153}));
}

TEST_F(PresenceTest, APointerStandingStillRequestsNothing) {
  EXPECT_TRUE(Sample(QPoint(50, 60)));
  for (int tick = 0; tick < 100; ++tick) EXPECT_FALSE(Sample(QPoint(50, 60)));
}

TEST_F(PresenceTest, MovingAwayAndBackToTheLatestRequestWritesNothing) {
  EXPECT_TRUE(Sample(QPoint(50, 60)));
  EXPECT_FALSE(Sample(QPoint(400, 300), 2000));
  EXPECT_FALSE(Sample(QPoint(50, 60), 3100)) << "back where the latest request was";
  EXPECT_EQ(fWindow->PresenceMouse(), QPoint(50, 60));
  EXPECT_TRUE(Sample(QPoint(51, 60)));
}

TEST_F(PresenceTest, AClockSetBackWaitsUntilItHasPassedTheLatestRequestAgain) {
  fClock.Set(1000000);
  EXPECT_TRUE(Sample(QPoint(10, 10)));
  const std::uint32_t latest = fClock.Now();
  fClock.Set(latest - 60000);
  int x = 11;
  while (fClock.Now() < latest + 5000) EXPECT_FALSE(Sample(QPoint(x++, 10))) << fClock.Now();
  EXPECT_TRUE(Sample(QPoint(x++, 10)));
}

TEST_F(PresenceTest, TheCounterWrappingAroundDoesNotStopRequests) {
  fClock.Set(0xFFFFF000u);
  EXPECT_TRUE(Sample(QPoint(10, 10)));
  EXPECT_FALSE(Sample(QPoint(11, 10), 5000));
  EXPECT_TRUE(Sample(QPoint(12, 10), 100)) << "5100 ms later, past the wrap";
}

TEST_F(PresenceTest, AnUnboundRoleWritesNothingButTheTimingAdvances) {
  fWindow.reset();
  MakeWindow({grPresenceRequest});
  ASSERT_EQ(Var(grPresenceRequest), nullptr);
  fWindow->Pointer = QPoint(5, 5);
  fClock.Advance(100);
  fWindow->timPresenceTimer();
  ASSERT_TRUE(Form().LastPresenceRequest.has_value());
  EXPECT_EQ(*Form().LastPresenceRequest, fClock.Now());
  EXPECT_EQ(fWindow->PresenceMouseOld(), QPoint(5, 5));
  EXPECT_FALSE(fSession->WriteRequestsPending());
}

TEST_F(PresenceTest, AnUnreadablePointerSkipsTheTick) {
  EXPECT_TRUE(Sample(QPoint(20, 30)));
  fClock.Advance(6000);
  fWindow->Pointer = std::nullopt;
  fWindow->timPresenceTimer();
  EXPECT_EQ(fWindow->PresenceMouse(), QPoint(20, 30));
  EXPECT_FALSE(Var(grPresenceRequest)->WriteReq());
}
