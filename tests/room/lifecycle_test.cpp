// The connection lifecycle of the room session against the controller
// simulator, with no widget and the tick clock driven by the tests.
#include "tests/room/SessionFixture.h"

#include "link/uCommunication.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The ReadCode requests (segment number, byte count) that fetch
// [address, address + size) from code memory in 256-byte segments.
std::vector<std::string> CodeReads(std::int64_t address, std::int64_t size) {
  std::vector<std::string> reads;
  const std::int64_t end = address + size;
  for (std::int64_t segment = address / 256; segment * 256 < end; ++segment)
    reads.push_back(Hex16(unsigned(segment)) + Hex16(unsigned(std::min<std::int64_t>(256, end - segment * 256))));
  return reads;
}

struct TAlcLocation {
  std::int32_t DirAddress = 0, DirSize = 0, AlcAddress = 0, AlcSize = 0;
};

// Where the simulator keeps its file directory and "alc.zip", read with a link of our own.
TAlcLocation LocateAlc(std::uint16_t port, std::int32_t headerAddress) {
  TAlcLocation where;
  TCommunicator comm;
  EXPECT_TRUE(comm.Open("lo"));
  comm.SetRuredNAD(1000);
  comm.ApplyRuredStaticIP("127.0.0.1:" + std::to_string(port));
  std::unique_ptr<TCodeHeader> header;
  EXPECT_TRUE(comm.ReadCodeHeader(headerAddress, 128, header));
  if (!header) return where;
  where.DirAddress = header->file_adr;
  where.DirSize = header->file_count * rizar::FileDirEntrySize;
  TMemoryStream dir;
  EXPECT_TRUE(comm.ReadToStream(where.DirAddress, where.DirSize, &dir));
  for (std::size_t at = 0; at + sizeof(TFileDirEntry) <= dir.Size(); at += sizeof(TFileDirEntry)) {
    TFileDirEntry entry;
    std::memcpy(&entry, dir.Bytes().data() + at, sizeof entry);
    if (std::string(reinterpret_cast<const char *>(entry.name), entry.name_length) == "alc.zip") {
      where.AlcAddress = entry.address;
      where.AlcSize = entry.size;
    }
  }
  return where;
}

// Runs the event loop until the condition holds or ms have passed.
template <class TCondition>
bool WaitFor(TCondition condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

}  // namespace

class LifecycleTest : public TSessionTest {};

TEST_F(LifecycleTest, FirstPassWalksIntoRunWithTheExactRequestSequence) {
  StartSim({"--frozen"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  EXPECT_FALSE(fSession->LastPassError());
  EXPECT_FALSE(fSession->TimerRunning());
  EXPECT_EQ(fSession->RetryCounter(), 0);
  EXPECT_EQ(fSession->LastProgramCheckTimestamp(), StartTick);  // the first program check was made
  for (int i = 0; i < GadgetRoleCount; ++i) EXPECT_NE(Role(i).RuredVar(), nullptr) << GadgetRoleNames[i];
  EXPECT_THAT(fReasons->Take(), IsEmpty());

  const std::vector<TSimLogEntry> pass = NewRequests();
  ASSERT_NE(fSession->KernelHead(), nullptr);
  const std::int32_t headerAddress = TCommunicator::CodeHeaderAddress(*fSession->KernelHead());
  const TAlcLocation alc = LocateAlc(fSim->Port(), headerAddress);
  ASSERT_GT(alc.AlcSize, 0);

  // ping, kernel header, program header, its first 128 bytes again, directory,
  // "alc.zip", status, the zero-byte write test, ReadRandom, then the program
  // check: status and program header.
  std::vector<std::pair<int, std::string>> expected = {{0x10, ""}, {0x13, ""}};
  const auto addReads = [&](const std::vector<std::string> &reads) {
    for (const auto &data : reads) expected.emplace_back(0x21, data);
  };
  addReads(CodeReads(headerAddress, sizeof(TCodeHeader)));
  addReads(CodeReads(headerAddress, 128));
  addReads(CodeReads(alc.DirAddress, alc.DirSize));
  addReads(CodeReads(alc.AlcAddress, alc.AlcSize));
  expected.emplace_back(0x11, "");
  expected.emplace_back(0x32, "00000000");
  expected.emplace_back(0x33, "*");  // the poll's addresses are checked by the binding tests
  expected.emplace_back(0x11, "");
  addReads(CodeReads(headerAddress, sizeof(TCodeHeader)));

  ASSERT_EQ(pass.size(), expected.size()) << Commands(pass);
  for (std::size_t i = 0; i < pass.size(); ++i) {
    EXPECT_EQ(pass[i].command, expected[i].first) << "request " << i << ": " << Commands(pass);
    if (expected[i].second != "*") {
      EXPECT_EQ(Upper(pass[i].dataHex), expected[i].second) << "request " << i;
    }
    EXPECT_EQ(pass[i].nad, 1000) << "request " << i;
    EXPECT_TRUE(pass[i].answered) << "request " << i;
  }
}

// Whether the window is in front, merely visible or hidden sets the pace;
// a pending command makes the very next tick run a pass in every case.
struct TPaceCase {
  const char *Name;
  bool InFront, Visible;
  std::uint32_t Interval;
};

void PrintTo(const TPaceCase &c, std::ostream *os) { *os << c.Name; }

class LifecyclePaceTest : public TSessionTest, public ::testing::WithParamInterface<TPaceCase> {};

TEST_P(LifecyclePaceTest, PassesFollowTheUsersAttentionAndACommandLeavesOnTheNextTick) {
  StartSim({"--frozen"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  fSession->SetAttention(GetParam().InFront, GetParam().Visible);
  NewRequests();

  const int before = fSession->PassCount();
  Tick(GetParam().Interval - 1);
  EXPECT_EQ(fSession->PassCount(), before);
  EXPECT_THAT(NewRequests(), IsEmpty());
  Tick(1);
  EXPECT_EQ(fSession->PassCount(), before + 1);
  EXPECT_EQ(Commands(NewRequests()), "33");

  // A command: one WriteRandom on the next 200 ms tick, before that pass's ReadRandom.
  fSession->Command(grLight1OnOff, Variant(std::uint8_t{1}));
  EXPECT_TRUE(fSession->WriteRequestsPending());
  Tick(200);
  std::vector<TSimLogEntry> pass = NewRequests();
  // Hidden, more than ten seconds have passed by now: the program check comes along.
  ASSERT_EQ(Commands(pass), GetParam().Interval > 10000 - 200 ? "13 34 33 11 21 21 21 21 21" : "34 33");
  if (pass[0].command == 0x13) pass.erase(pass.begin());
  const TRuredVar &light1 = *Role(grLight1OnOff).RuredVar();
  // One 1-byte value: counts 1, 0, 0, the address, the value.
  EXPECT_EQ(Upper(pass[0].dataHex), "010000000000" + Hex16(unsigned(light1.RealAddress())) + "01");
  EXPECT_FALSE(fSession->WriteRequestsPending());
  EXPECT_FALSE(light1.WriteReq());
  EXPECT_EQ(light1.Value().ToInt32(), 1);  // the controller's value read back
}

INSTANTIATE_TEST_SUITE_P(Attention, LifecyclePaceTest,
                         ::testing::Values(TPaceCase{"InFront", true, true, 500},
                                           TPaceCase{"Visible", false, true, 1000},
                                           TPaceCase{"Hidden", false, false, 10000}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The pass timer does not tick: once started it is armed for the moment the
// next pass is due, and a command arms it for at once.
TEST_F(LifecycleTest, ThePassTimerIsArmedForTheNextPassAndACommandLeavesAtOnce) {
  StartSim({"--frozen"});
  MakeSession();
  const auto armed = [&] { return fSession->timUpdate->isActive() ? fSession->timUpdate->interval() : -1; };
  EXPECT_EQ(armed(), -1) << "not before Start";
  fSession->Start();
  EXPECT_EQ(armed(), 0) << "the first pass at once";
  ASSERT_FIRST_PASS_RUNS();
  EXPECT_EQ(armed(), 500) << "in front";
  fSession->SetAttention(false, true);
  EXPECT_EQ(armed(), 1000) << "shown";
  fSession->SetAttention(false, false);
  EXPECT_EQ(armed(), 10000) << "hidden";
  fClock.Advance(4000);
  const int passes = fSession->PassCount();
  fSession->timUpdateTimer();  // early: no pass, armed for the rest of the interval
  EXPECT_EQ(fSession->PassCount(), passes);
  EXPECT_EQ(armed(), 6000);
  fSession->SetAttention(false, true);
  EXPECT_EQ(armed(), 0) << "shown again, the pass is overdue";
  fSession->SetAttention(false, false);
  NewRequests();

  // A command leaves at once, also while hidden: one WriteRandom before the poll.
  fSession->Command(grLight0OnOff, Variant(std::uint8_t{1}));
  EXPECT_EQ(armed(), 0);
  Tick();
  EXPECT_EQ(Commands(NewRequests()), "34 33");
  EXPECT_EQ(armed(), 10000);

  // In error the wait is at least the error wait, whatever the attention.
  fSession->SetErrorState("Test error");
  fSession->SetAttention(true, true);
  EXPECT_EQ(armed(), 4000);
}

TEST_F(LifecycleTest, PacingSurvivesTheTickCounterWrapping) {
  StartSim({"--frozen"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  fClock.Set(0xFFFFFF00u);
  Tick();
  ASSERT_EQ(fSession->ProgramState(), psRun);
  NewRequests();
  Tick(0x1F3);  // 499 ms later, the counter has wrapped
  EXPECT_THAT(NewRequests(), IsEmpty());
  Tick(1);
  EXPECT_EQ(Commands(NewRequests()), "33");
}

TEST_F(LifecycleTest, WithoutTheSettingsKeyEveryPassFailsQuietlyEveryFourSeconds) {
  WriteHive("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"X\"=\"y\"\n");
  MakeSession();
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_FALSE(fSession->LastPassError());
  EXPECT_THAT(fReasons->Take(), ElementsAre("Cannot read registry!"));
  for (int i = 0; i < GadgetRoleCount; ++i) EXPECT_EQ(Role(i).Name(), "null");

  const int passes = fSession->PassCount();
  Tick(3999);
  EXPECT_EQ(fSession->PassCount(), passes);
  Tick(1);
  EXPECT_EQ(fSession->PassCount(), passes + 1);
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_FALSE(fSession->LastPassError());

  // Hidden in the tray, the wait is the hidden pass interval.
  fSession->SetAttention(false, false);
  Tick(9999);
  EXPECT_EQ(fSession->PassCount(), passes + 1);
  Tick(1);
  EXPECT_EQ(fSession->PassCount(), passes + 2);
}

TEST_F(LifecycleTest, FourFailedPollsKeepRunningAndASuccessfulOneResetsTheCount) {
  // Every ReadRandom request fails for the first four polls of three attempts each.
  StartSim({"--frozen", "--fail-command", "0x33:md_BADPARA", "--fail-count", "12"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  EXPECT_TRUE(fSession->LastPassError());
  EXPECT_EQ(fSession->RetryCounter(), 1);
  EXPECT_EQ(fSession->LastProgramCheckTimestamp(), 0u);  // the program check waits
  std::string commands = Commands(NewRequests());
  EXPECT_THAT(commands, ::testing::EndsWith("32 33 33 33"));
  // A failed read leaves no stale value on show.
  EXPECT_EQ(Role(grIndoorTemperature).RuredVar()->Value(), Variant(std::uint8_t{0}));

  for (int failed = 2; failed <= 4; ++failed) {
    Tick(10001);
    EXPECT_EQ(fSession->ProgramState(), psRun);
    EXPECT_TRUE(fSession->LastPassError());
    EXPECT_EQ(fSession->RetryCounter(), failed);
    // More than ten seconds since the last check: the kernel header is read
    // again on every pass, but the program check waits for a good poll.
    EXPECT_EQ(Commands(NewRequests()), "13 33 33 33");
  }
  Tick(10001);
  EXPECT_EQ(fSession->ProgramState(), psRun);
  EXPECT_FALSE(fSession->LastPassError());
  EXPECT_EQ(fSession->RetryCounter(), 0);
  EXPECT_EQ(fSession->LastProgramCheckTimestamp(), fClock.Now());
  EXPECT_THAT(Commands(NewRequests()), ::testing::StartsWith("13 33 11 21"));
  EXPECT_THAT(fReasons->Take(), IsEmpty());
}

TEST_F(LifecycleTest, TheFifthFailedPollIsAnErrorAndCommandsInErrorAreDropped) {
  StartSim({"--frozen", "--fail-command", "0x33:md_BADPARA", "--fail-count", "15"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  for (int i = 0; i < 3; ++i) Tick(500);
  EXPECT_EQ(fSession->ProgramState(), psRun);
  EXPECT_EQ(fSession->RetryCounter(), 4);
  Tick(500);
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_TRUE(fSession->LastPassError());
  EXPECT_EQ(fSession->RetryCounter(), 0);
  EXPECT_THAT(fReasons->Take(), ElementsAre("Cannot read values!"));

  TRuredVar &light = *Role(grLight0OnOff).RuredVar();
  const Variant before = light.Value();
  fSession->Command(grLight0OnOff, Variant(std::uint8_t{1}));
  EXPECT_EQ(light.Value(), before);
  EXPECT_FALSE(light.WriteReq());
  EXPECT_FALSE(fSession->WriteRequestsPending());
  NewRequests();

  Tick(3999);  // the error wait
  EXPECT_THAT(NewRequests(), IsEmpty());
  Tick(1);
  EXPECT_EQ(fSession->ProgramState(), psRun);
  const std::string commands = Commands(NewRequests());
  EXPECT_THAT(commands, ::testing::StartsWith("10 13 21"));  // the header is read afresh after the error
  EXPECT_THAT(commands, ::testing::Not(HasSubstr("34")));    // the dropped command is not sent
}

TEST_F(LifecycleTest, AReplacedProgramRestartsTheSequenceWithoutTheErrorWait) {
  StartSim({"--frozen"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  NewRequests();

  fSim->Signal(SIGUSR1);  // the controller gets a new program
  // Wait until the simulator has taken the signal: its program header shows another date.
  const std::int32_t headerAddress = TCommunicator::CodeHeaderAddress(*fSession->KernelHead());
  const std::int32_t oldDate = fSession->Comm().TransferDate();
  ASSERT_TRUE(WaitFor(
      [&] {
        TCommunicator comm;
        comm.Open("lo");
        comm.SetRuredNAD(1000);
        comm.ApplyRuredStaticIP("127.0.0.1:" + std::to_string(fSim->Port()));
        std::unique_ptr<TCodeHeader> header;
        return comm.ReadCodeHeader(headerAddress, 128, header) && header->transfer_date != oldDate;
      },
      10000));
  NewRequests();

  Tick(10001);
  EXPECT_EQ(fSession->ProgramState(), psInit);
  EXPECT_FALSE(fSession->LastPassError());
  EXPECT_EQ(Commands(NewRequests()), "13 33 11 21 21 21 21 21");
  for (const auto &line : fReasons->Take()) EXPECT_THAT(line, ::testing::Not(HasSubstr("!")));

  Tick(500);  // the next pass, without the error state's wait, reloads the allocation
  EXPECT_EQ(fSession->ProgramState(), psRun);
  const std::string commands = Commands(NewRequests());
  EXPECT_THAT(commands, ::testing::StartsWith("10 21"));  // the header was read by the check just made
  EXPECT_THAT(commands, ::testing::EndsWith("11 32 33"));

  Tick(10001);  // the new program's date is the one noted now
  EXPECT_EQ(fSession->ProgramState(), psRun);
}

TEST_F(LifecycleTest, ATickWhileAPassWaitsForTheControllerDoesNothing) {
  StartSim({"--frozen", "--delay", "40"});
  MakeSession();
  bool ran = false, guarded = false;
  int repaintsInside = -1;
  QTimer::singleShot(10, [&] {
    ran = true;
    guarded = fSession->TimerRunning();
    const int before = fSession->PassCount();
    fClock.Advance(60000);
    fSession->timUpdateTimer();
    repaintsInside = fSession->PassCount() - before;
  });
  ASSERT_FIRST_PASS_RUNS();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(guarded);
  EXPECT_EQ(repaintsInside, 0);
  const std::string commands = Commands(NewRequests());
  EXPECT_EQ(commands.find("10"), 0u);
  EXPECT_EQ(commands.find("10", 1), std::string::npos);  // one sequence, one ping
}

TEST_F(LifecycleTest, AStepThatThrowsEndsThePassInErrorAndLaterPassesRun) {
  StartSim({"--frozen"});
  const std::string good = SimSettings();
  std::string bad = good;
  const std::size_t at = bad.find("\"RuredNad\"=");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, bad.find('\n', at) - at, "\"RuredNad\"=\"one thousand\"");
  WriteHive(bad);

  MakeSession();  // the window comes up all the same
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_TRUE(fSession->LastPassError());
  EXPECT_FALSE(fSession->TimerRunning());
  const std::vector<std::string> reasons = fReasons->Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_THAT(reasons.back(), HasSubstr("RuredNad"));

  WriteHive(good);
  Tick(4000);
  EXPECT_EQ(fSession->ProgramState(), psRun);
}

TEST_F(LifecycleTest, WithTheRealTimersACommandReachesTheControllerBeforeThePoll) {
  StartSim({"--frozen"});
  fOwnSession = std::make_unique<TRoomSession>();  // the system's tick counter and timers
  fSession = fOwnSession.get();
  fSession->LoadSettings();
  fSession->SetAttention(true, true);
  fSession->Start();
  ASSERT_TRUE(WaitFor([&] { return fSession->ProgramState() == psRun; }, 20000)) << Join(fReasons->Take());
  fSession->Command(grDoorOpenRequest, Variant(std::uint8_t{1}));
  ASSERT_TRUE(WaitFor([&] { return !fSession->WriteRequestsPending() && !fSession->TimerRunning(); }, 10000));
  const std::string commands = Commands(NewRequests());
  const std::size_t write = commands.find("34");
  ASSERT_NE(write, std::string::npos) << commands;
  EXPECT_EQ(commands.substr(write, 5), "34 33");
}

// A failing step ends the walk in psError with its reason, the error flag set,
// and no request of a later step.
struct TFailingStep {
  const char *Name;
  std::vector<std::string> SimArgs;
  const char *Reason;
  const char *LastCommands;
};

void PrintTo(const TFailingStep &c, std::ostream *os) { *os << c.Name; }

class LifecycleFailingStepTest : public TSessionTest, public ::testing::WithParamInterface<TFailingStep> {};

TEST_P(LifecycleFailingStepTest, EndsThePassInErrorWithItsReason) {
  std::vector<std::string> args = GetParam().SimArgs;
  args.push_back("--frozen");
  StartSim(args);
  MakeSession();
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_TRUE(fSession->LastPassError());
  EXPECT_EQ(fSession->LastProgramCheckTimestamp(), 0u);
  const std::vector<std::string> reasons = fReasons->Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back(), GetParam().Reason);
  EXPECT_THAT(Commands(NewRequests()), ::testing::EndsWith(GetParam().LastCommands));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LifecycleFailingStepTest,
    ::testing::Values(
        TFailingStep{"Connect", {"--fail-command", "0x10:md_BADPARA"}, "PLC not responding!", "10 10 10"},
        TFailingStep{"KernelHeader", {"--fail-command", "0x13:md_BADPARA"}, "Kernel header not ok!", "10 13 13 13"},
        TFailingStep{"CheckCode",
                     {"--fail-command", "0x21:md_BADPARA"},
                     "PLC has no program!",
                     // five reads of the program header, three attempts each
                     "13 21 21 21 21 21 21 21 21 21 21 21 21 21 21 21"},
        TFailingStep{"CheckPLCRun", {"--stopped"}, "PLC not running!", "21 11"},
        TFailingStep{"CheckWrite", {"--fail-command", "0x32:md_BADPARA"}, "Unable to write to PLC!", "11 32 32 32"}),
    [](const auto &info) { return std::string(info.param.Name); });
