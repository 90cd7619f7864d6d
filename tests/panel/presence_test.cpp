// Presence detection with the clock and the person's activity driven by the
// test: the rules (a request at most once every five seconds and at least once
// in every five seconds of activity, none while nobody is active) on 64-bit
// time, the monitor that follows a source by them and sleeps while nobody is
// active, the panel's request, and the pointer sampling of the fallback source.
#include "panel/DesktopActivity.h"
#include "panel/PresenceMonitor.h"
#include "panel/PresenceRules.h"
#include "platform/IdleActivity.h"
#include "tests/panel/PanelFixture.h"
#include "tests/support/SessionAccess.h"

#include <QGuiApplication>
#include <QSignalSpy>

namespace {

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

// An activity source whose input the test makes.
class TDrivenSource : public TActivitySource {
public:
  QString Name() const override { return QStringLiteral("driven"); }
  void WatchForInput() override { Watching = true; }
  void StopWatching() override { Watching = false; }
  void Mark() override { InputSinceMarkAnswer = false; }
  bool InputSinceMark(std::int64_t) override { return InputSinceMarkAnswer; }

  // The person gives input: reported when watched, remembered for the next question.
  void Type() {
    InputSinceMarkAnswer = true;
    if (Watching) {
      Watching = false;
      emit Input();
    }
  }

  bool Watching = false;
  bool InputSinceMarkAnswer = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// The rules
// ---------------------------------------------------------------------------

struct TWakeCase {
  const char *Name;
  std::int64_t SinceRequest;  // ms from the latest request to the wake
  bool InputSinceRequest;
  bool Request, Holding;  // expected
};

void PrintTo(const TWakeCase &c, std::ostream *os) { *os << c.Name; }

class PresenceRulesWakeTest : public ::testing::TestWithParam<TWakeCase> {};

TEST_P(PresenceRulesWakeTest, RequestsOnlyPastTheGapAndOnlyAfterInput) {
  const TWakeCase &c = GetParam();
  TManualTickClock clock(1000000);
  TPresenceRules rules(clock);
  ASSERT_TRUE(rules.Input());
  clock.Advance(c.SinceRequest);
  EXPECT_EQ(rules.Wake(c.InputSinceRequest), c.Request);
  EXPECT_EQ(rules.Holding(), c.Holding);
  EXPECT_EQ(*rules.LastRequest(), c.Request ? clock.Now64() : 1000000);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresenceRulesWakeTest,
                         ::testing::Values(TWakeCase{"ExactlyTheGapIsNotMore", 5000, true, false, true},
                                           TWakeCase{"OneMillisecondPastTheGap", 5001, true, true, true},
                                           TWakeCase{"NoInputGoesBackToWatching", 5001, false, false, false},
                                           TWakeCase{"AClockSetBackHolds", -60000, true, false, true},
                                           TWakeCase{"TwentyFiveDaysLater", 25 * kDay, true, true, true}),
                         [](const ::testing::TestParamInfo<TWakeCase> &AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST(PresenceRulesTest, InputWhileHoldingWaitsForTheWake) {
  TManualTickClock clock;
  TPresenceRules rules(clock);
  EXPECT_FALSE(rules.Holding());
  EXPECT_TRUE(rules.Input());
  EXPECT_TRUE(rules.Holding());
  EXPECT_EQ(rules.WakeAt(), 5001);
  clock.Advance(6000);
  EXPECT_FALSE(rules.Input()) << "the wake answers for input during the gap";
  EXPECT_TRUE(rules.Wake(true));
  EXPECT_EQ(rules.WakeAt(), 11001);
}

TEST(PresenceRulesTest, ARequestAfterTwentyFiveDaysWithoutActivity) {
  // 25 days is more than 2^31 ms: a 32-bit difference would read it as
  // negative and hold every request back for another 24.9 days.
  static_assert(25 * kDay > (std::int64_t{1} << 31));
  TManualTickClock clock(0xFFFFF000u);  // and the 32-bit counter wraps on the way
  TPresenceRules rules(clock);
  ASSERT_TRUE(rules.Input());
  clock.Advance(5001);
  ASSERT_FALSE(rules.Wake(false));
  clock.Advance(25 * kDay);
  EXPECT_TRUE(rules.Input());
  EXPECT_EQ(*rules.LastRequest(), clock.Now64());
}

TEST(PresenceRulesTest, AClockSetBackWaitsUntilItHasPassedTheLatestRequestAgain) {
  TManualTickClock clock(1000000);
  TPresenceRules rules(clock);
  ASSERT_TRUE(rules.Input());
  clock.Set(1000000 - 60000);
  while (clock.Now64() < 1000000 + 5000) {
    EXPECT_FALSE(rules.Wake(true)) << clock.Now64();
    clock.Advance(1000);
  }
  clock.Set(1000000 + 5001);
  EXPECT_TRUE(rules.Wake(true));
}

// ---------------------------------------------------------------------------
// The monitor
// ---------------------------------------------------------------------------

class PresenceMonitorTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto source = std::make_unique<TDrivenSource>();
    fSource = source.get();
    fMonitor.Start(std::move(source));
  }

  // Advances the clock to the pending wake and wakes the monitor, as its timer would.
  void WakeOnTime() {
    ASSERT_TRUE(fMonitor.WakePending());
    fClock.Set(fMonitor.Rules().WakeAt());
    fMonitor.Wake();
  }

  TManualTickClock fClock{100000};
  TPresenceMonitor fMonitor{fClock};
  QSignalSpy fRequests{&fMonitor, &TPresenceMonitor::RequestDue};
  TDrivenSource *fSource = nullptr;
};

TEST_F(PresenceMonitorTest, NobodyActiveMeansWatchingTheSourceWithNoWakeAndNoRequest) {
  EXPECT_TRUE(fSource->Watching);
  EXPECT_FALSE(fMonitor.WakePending());
  EXPECT_EQ(fRequests.count(), 0);
}

TEST_F(PresenceMonitorTest, ContinuousActivityRequestsOnceInEveryFiveSeconds) {
  std::vector<std::int64_t> at;
  QObject::connect(&fMonitor, &TPresenceMonitor::RequestDue, [&] { at.push_back(fClock.Now64() - 100000); });
  fSource->Type();
  while (fClock.Now64() < 100000 + 60000) {
    EXPECT_FALSE(fSource->Watching) << "holding, the source is not watched";
    fSource->Type();
    WakeOnTime();
  }
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 5001, 10002, 15003, 20004, 25005, 30006, 35007, 40008, 45009, 50010,
                                           55011, 60012}));
}

TEST_F(PresenceMonitorTest, ActivityThatStopsGetsOneMoreRequestThenSleeps) {
  fSource->Type();
  fClock.Advance(2000);
  fSource->Type();  // within the gap
  ASSERT_EQ(fRequests.count(), 1);
  WakeOnTime();
  EXPECT_EQ(fRequests.count(), 2) << "the input within the gap is answered when it has passed";
  WakeOnTime();
  EXPECT_EQ(fRequests.count(), 2);
  EXPECT_TRUE(fSource->Watching);
  EXPECT_FALSE(fMonitor.WakePending()) << "nobody active: nothing wakes the program";

  fClock.Advance(3 * kDay);
  fSource->Type();
  EXPECT_EQ(fRequests.count(), 3) << "the next input is answered at once";
}

TEST_F(PresenceMonitorTest, AfterStopNothingIsWatchedOrRequested) {
  fSource->Type();
  fMonitor.Stop();
  EXPECT_FALSE(fSource->Watching);
  EXPECT_FALSE(fMonitor.WakePending());
  fSource->Type();
  fClock.Advance(6000);
  fMonitor.Wake();
  EXPECT_EQ(fRequests.count(), 1);
}

// ---------------------------------------------------------------------------
// The panel's request
// ---------------------------------------------------------------------------

class PresencePanelTest : public TPanelTest {
protected:
  void Start(const std::vector<int> &AUnbound = {}) {
    MakeWindow(AUnbound);
    auto source = std::make_unique<TDrivenSource>();
    fSource = source.get();
    fWindow->Presence->Start(std::move(source));
  }

  TDrivenSource *fSource = nullptr;
};

TEST_F(PresencePanelTest, InputWritesOneToThePresenceRole) {
  Start();
  fSource->Type();
  TRuredVar *request = Var(grPresenceRequest);
  ASSERT_TRUE(request->WriteReq());
  EXPECT_EQ(request->Value(), Variant(std::uint8_t{1}));
  EXPECT_TRUE(fSession->WriteRequestsPending());
}

TEST_F(PresencePanelTest, ARequestDuringStartUpIsDroppedButCountsAsMade) {
  Start();
  TSessionTestAccess::SetProgramState(*fSession, psReadRegistry);
  fSource->Type();
  EXPECT_FALSE(Var(grPresenceRequest)->WriteReq());
  EXPECT_EQ(fWindow->Presence->Rules().LastRequest(), fClock.Now64());
}

TEST_F(PresencePanelTest, AnUnboundRoleWritesNothingButTheTimingAdvances) {
  Start({grPresenceRequest});
  ASSERT_EQ(Var(grPresenceRequest), nullptr);
  fSource->Type();
  EXPECT_EQ(fWindow->Presence->Rules().LastRequest(), fClock.Now64());
  EXPECT_FALSE(fSession->WriteRequestsPending());
}

// ---------------------------------------------------------------------------
// The fallback: pointer sampling
// ---------------------------------------------------------------------------

class PointerActivityTest : public ::testing::Test {
protected:
  // One sample with the pointer at APos (nullopt: unreadable); true when it reported input.
  bool Sample(std::optional<QPoint> APos) {
    const int before = fInput.count();
    fPos = APos;
    fPointer.Sample();
    return fInput.count() > before;
  }

  // Where the test puts the pointer; nullopt: the platform cannot tell.
  std::optional<QPoint> fPos = QPoint(0, 0);
  TPointerActivity fPointer{[this] { return fPos; }};
  QSignalSpy fInput{&fPointer, &TActivitySource::Input};
};

TEST_F(PointerActivityTest, APointerStandingStillIsNoInputAndMovementIsReportedOnce) {
  fPos = QPoint(50, 60);
  fPointer.WatchForInput();
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(Sample(QPoint(50, 60)));
  EXPECT_TRUE(Sample(QPoint(51, 60)));
  EXPECT_FALSE(fPointer.Watching()) << "one report per watch: sampling stops";
  EXPECT_FALSE(Sample(QPoint(80, 60)));
}

TEST_F(PointerActivityTest, AnUnreadablePointerSkipsTheSample) {
  fPos = std::nullopt;
  fPointer.WatchForInput();
  EXPECT_FALSE(Sample(std::nullopt));
  EXPECT_FALSE(Sample(QPoint(20, 30))) << "the first position it can read is where watching starts";
  EXPECT_FALSE(Sample(std::nullopt));
  EXPECT_TRUE(Sample(QPoint(21, 30)));
}

TEST_F(PointerActivityTest, OnlyAPointerElsewhereThanAtTheRequestCountsAsInputSinceIt) {
  fPos = QPoint(50, 60);
  fPointer.Mark();
  EXPECT_FALSE(fPointer.InputSinceMark(5001));
  fPos = QPoint(400, 300);
  EXPECT_TRUE(fPointer.InputSinceMark(5001));
  fPos = QPoint(50, 60);
  EXPECT_FALSE(fPointer.InputSinceMark(5001)) << "moved away and back to where the request was";
  fPos = std::nullopt;
  EXPECT_FALSE(fPointer.InputSinceMark(5001));
}

TEST(ActivitySourceChoiceTest, WithoutAScreenOnlyThePointerIsUsedWhateverTheSessionBusOffers) {
  // The tests run offscreen, maybe inside somebody's desktop session: its
  // typing must not become this program's presence.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_EQ(MakeDesktopActivitySource()->Name(), QStringLiteral("pointer"));
}
