// TCommunicator against a scripted controller on loopback: the transport's
// collection and matching of answers, its attempts, its waits, and the byte
// layouts of the controller operations.
#include "link/uCommunication.h"
#include "model/uRuredVars.h"
#include "tests/link/ScriptedPeer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Formats bytes as unbroken hex pairs with upper-case digits, the form every expectation here
// uses; {0x0F, 0x01} gives "0F01".
std::string Hex(const TByteVec &Bytes) { return BytesToHex(Bytes.data(), Bytes.size()); }
// Lets expected frames be written with spaces between the bytes: erase-remove drops every space,
// so "01 00 10 00" becomes "01001000".
std::string NoSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Lets the event loop run for a while (late datagrams, timers).
void Pump(int Ms) {
  // A local event loop quits after Ms through a single-shot timer, so datagrams the peer has sent
  // can arrive while no exchange is running.
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Each test gets a new scripted peer and a new communicator. The communicator is opened on
// loopback, talks to NAD 1000, and has the peer's address set as its static address. Because the
// ASSERT in SetUp stops the test, a loopback socket that cannot be opened is reported once, not as
// a string of time-outs.
class Link : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(comm.Open("lo"));
    // The peer sees this as the request's ReceiverNAD (checked in the Ping test), so frames built
    // for NAD 1000 count as answers.
    comm.SetRuredNAD(1000);
    comm.ApplyRuredStaticIP(peer.Address());
  }
  // Keeps only the requests with this command byte, in the order they arrived, so a test can look
  // at its code reads without the other commands around them.
  std::vector<TPeerRequest> Sent(std::uint8_t Command) const {
    std::vector<TPeerRequest> r;
    for (const auto &q : peer.Requests)
      if (q.Command == Command) r.push_back(q);
    return r;
  }
  // Serves every request with the given datagrams instead of the default answer.
  void AnswerWith(std::vector<TByteVec> Datagrams) {
    // The datagrams are captured by value, so the handler still has them after the argument is
    // gone. An empty vector keeps the peer silent, and that is how the tests force each attempt to
    // time out.
    peer.Handler = [Datagrams](const TPeerRequest &) { return Datagrams; };
  }

  TScriptedPeer peer;
  TCommunicator comm;
};

}  // namespace

// ---------------------------------------------------------------------------
// Addressing
// ---------------------------------------------------------------------------

TEST(LinkAddressing, StaticAddressSetsHostAndPort) {
  TCommunicator comm;
  const struct {
    const char *value, *ip;
    int port;
  } cases[] = {{"10.0.0.7:9000", "10.0.0.7", 9000},
               {"10.0.0.7", "10.0.0.7", 8442},
               {"10.0.0.7:abc", "10.0.0.7:abc", 8442},
               {"", "", 8442},
               {"localhost:77", "127.0.0.1", 77}};
  for (const auto &c : cases) {
    comm.ApplyRuredStaticIP(c.value);
    EXPECT_EQ(comm.RuredStaticIP(), c.value);
    EXPECT_EQ(comm.RuredIP(), c.ip) << c.value;
    EXPECT_EQ(comm.RuredPort(), c.port) << c.value;
  }
}

TEST(LinkAddressing, StartsUnconnectedWithNadMinusOne) {
  TCommunicator comm;
  EXPECT_EQ(comm.RuredNAD(), -1);
  EXPECT_EQ(comm.TransferDate(), 0);
  EXPECT_EQ(comm.RuredPort(), 8442);
  EXPECT_EQ(comm.CommState(), csNONE);
  EXPECT_FALSE(comm.IsOpen());
  // Opening an unknown adapter fails and leaves the link closed, and a Ping with no socket returns
  // false.
  EXPECT_FALSE(comm.Open("no-such-adapter"));
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_FALSE(comm.Ping());  // no socket: nothing sent, no answer
}

namespace {
// Network enumeration that reports exactly one adapter, whose record the test fills in, with an
// empty host name, no lookups and no default-route adapter.
class TOneAdapter : public TNetworkEnumeration {
public:
  std::vector<TNetworkAdapterRecord> Adapters() const override { return {Record}; }
  std::string HostName() const override { return {}; }
  std::vector<std::string> LookupIPv4(const std::string &) const override { return {}; }
  std::string DefaultRouteAdapter() const override { return {}; }
  TNetworkAdapterRecord Record;
};
}  // namespace

// Without a known address the requests go to the adapter's broadcast address; an
// unusable one falls back to the limited broadcast. (Only the address is checked:
// tests send nothing beyond loopback.)
TEST(LinkAddressing, BroadcastDestinationFollowsTheAdapter) {
  TOneAdapter fake;
  // Installed for the whole process and set back to nullptr at the end, so later tests use the
  // real enumeration again.
  SetNetworkEnumeration(&fake);
  const struct {
    const char *ip, *mask, *destination;
  } cases[] = {{"127.0.0.1", "255.0.0.0", "127.255.255.255"},
               {"0.0.0.0", "255.255.255.255", "255.255.255.255"},  // broadcast 0.0.0.0
               {"127.0.0.1", "255.255.255.255", "127.0.0.1"}};
  for (const auto &c : cases) {
    fake.Record = {"x0", "x0", c.ip, c.mask, true, false, true};
    TCommunicator comm;
    // A new communicator for each case, so the destination comes only from Open and not from an
    // earlier static address.
    ASSERT_TRUE(comm.Open("x0"));
    EXPECT_EQ(comm.DestinationAddress(), c.destination);
    // Once a static address is set, it replaces the broadcast destination.
    comm.ApplyRuredStaticIP("127.0.0.9");
    EXPECT_EQ(comm.DestinationAddress(), "127.0.0.9");
  }
  SetNetworkEnumeration(nullptr);
}

// A controller may answer by broadcast (as devices do when the panel's address lies
// outside their subnet): the link hears the adapter's broadcast address, but still
// nothing addressed to another address of the computer.
TEST_F(Link, AnswersToTheAdaptersBroadcastAddressAreHeard) {
  const struct {
    const char *answerTo;
    bool heard;
  } cases[] = {{"127.255.255.255", true}, {"127.0.0.1", true}, {"127.0.0.2", false}};
  for (const auto &c : cases) {
    peer.AnswerTo = c.answerTo;
    EXPECT_EQ(comm.Connect(), c.heard) << c.answerTo;
    if (c.heard) {
      // Connect learns the sender of the answer, and the ReadStatus that follows goes to that
      // address.
      EXPECT_EQ(comm.RuredIP(), "127.0.0.1") << c.answerTo;
      TSysStatus sys{};
      TPLCStatus plc{};
      EXPECT_TRUE(comm.ReadStatus(sys, plc)) << c.answerTo;
    }
    // Connect has just replaced the address, so the peer's address is set again before the next
    // case.
    comm.ApplyRuredStaticIP(peer.Address());
  }
}

// The requests leave from the adapter's own address, also where the system would
// pick another one (127.0.0.5 lives on lo beside 127.0.0.1), and the answers to it
// are heard.
TEST(LinkAddressing, RequestsLeaveFromTheAdaptersAddress) {
  TOneAdapter fake;
  fake.Record = {"lo", "lo", "127.0.0.5", "255.0.0.0", true, true, false};
  SetNetworkEnumeration(&fake);
  TScriptedPeer peer;
  TCommunicator comm;
  ASSERT_TRUE(comm.Open("lo"));
  comm.SetRuredNAD(1000);
  comm.ApplyRuredStaticIP(peer.Address());
  EXPECT_TRUE(comm.Ping());
  ASSERT_EQ(peer.Requests.size(), 1u);
  EXPECT_EQ(peer.Requests[0].FromIP, "127.0.0.5");
  EXPECT_EQ(peer.Requests[0].FromPort, comm.LocalPort());
  SetNetworkEnumeration(nullptr);
}

TEST_F(Link, PingSendsTheRequestFrameAndConnectLearnsTheAnswersAddress) {
  comm.SetPasswordCRC(0x1234);
  TScriptedPeer anyPeer{QHostAddress(QHostAddress::AnyIPv4)};
  comm.ApplyRuredStaticIP("127.0.0.2:" + std::to_string(anyPeer.Port()));
  ASSERT_TRUE(comm.Connect());
  EXPECT_EQ(comm.RuredIP(), "127.0.0.1");  // the answer came from there, not from 127.0.0.2
  EXPECT_EQ(comm.LastIP(), "127.0.0.1");
  EXPECT_EQ(comm.SenderNAD(), 1000);
  EXPECT_EQ(comm.ReceiverNAD(), 1);
  ASSERT_EQ(anyPeer.Requests.size(), 1u);
  const auto &r = anyPeer.Requests[0];
  EXPECT_EQ(r.SenderNAD, 1);
  EXPECT_EQ(r.ReceiverNAD, 1000);
  EXPECT_EQ(r.Command, rizar::cmdPing);
  EXPECT_TRUE(r.Data.empty());
  EXPECT_EQ(r.PasswordCRC, 0x1234);
  EXPECT_EQ(r.FromPort, comm.LocalPort());
}

// ---------------------------------------------------------------------------
// Collecting answers
// ---------------------------------------------------------------------------

TEST_F(Link, AnswersAreCollectedAcrossDatagramsAndBehindGarbage) {
  // A positive answer carrying the status bytes {1, 2}, which ReadStatus decodes as psRun. Every
  // case below must come back to exactly this.
  const TByteVec status = AnswerFrame(md_ACK, {1, 2});
  // Cuts the frame into byte ranges, so one frame can be sent as two datagrams.
  auto piece = [&](std::size_t from, std::size_t to) {
    return TByteVec(status.begin() + static_cast<long>(from), status.begin() + static_cast<long>(to));
  };
  // Three bytes that are not a frame come before the whole answer in the same datagram.
  TByteVec prefixed = {0x00, 0x13, 0x37};
  prefixed.insert(prefixed.end(), status.begin(), status.end());
  TByteVec damaged = AnswerFrame(md_ACK, {9, 9});
  // Flipping one byte makes the checksum fail, so the scanner has to drop this frame and keep
  // looking.
  damaged[14] ^= 0xFF;  // checksum no longer matches
  // It opens with the AA 55 start bytes but cannot be completed as a frame.
  TByteVec badLength = {0xAA, 0x55, 0x01, 0x00, 0xAA};
  // The nibbles 0A A5 50 spell AA55 when read as text, but the start pattern is only found on byte
  // boundaries.
  TByteVec misaligned = {0x0A, 0xA5, 0x50};  // "AA55" in the text, but not on a byte boundary
  misaligned.insert(misaligned.end(), status.begin(), status.end());
  const struct {
    const char *name;
    std::vector<TByteVec> datagrams;
  } cases[] = {
      {"whole", {status}},
      {"split inside the header", {piece(0, 5), piece(5, status.size())}},
      {"split inside the checksum", {piece(0, status.size() - 1), piece(status.size() - 1, status.size())}},
      {"garbage before the frame", {prefixed}},
      {"garbage datagram first", {{0x01, 0x02, 0x03}, status}},
      {"damaged frame first", {damaged, status}},
      {"impossible length first", {badLength, status}},
      {"misaligned start pattern", {misaligned}},
      {"frame then trailing bytes", {[&] {
         TByteVec t = status;
         t.push_back(0x18);
         return t;
       }()}},
  };
  // Each case must succeed on its first attempt (one request), which shows that garbage and splits
  // are handled inside that attempt and not by sending again.
  for (const auto &c : cases) {
    AnswerWith(c.datagrams);
    peer.Requests.clear();
    TSysStatus sys{};
    TPLCStatus plc{};
    EXPECT_TRUE(comm.ReadStatus(sys, plc)) << c.name;
    EXPECT_EQ(plc, TPLCStatus::psRun) << c.name;
    EXPECT_EQ(peer.Requests.size(), 1u) << c.name;
    EXPECT_EQ(comm.LastData(), "0102") << c.name;
  }
}

// A negative answer ends an attempt at once, and two more attempts follow: three requests in all.
// The answer's code is kept, and no data is recorded.
TEST_F(Link, NegativeAnswerEndsEachAttemptAndIsRepeatedTwice) {
  AnswerWith({AnswerFrame(md_BADPASS, {})});
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(peer.Requests.size(), 3u);
  EXPECT_EQ(comm.ResponseErrorCode(), md_BADPASS);
  EXPECT_EQ(comm.LastData(), "");
}

// With no answer, the frame is sent three times and the link is back in csREADY afterwards.
TEST_F(Link, NoAnswerSendsTheFrameThreeTimes) {
  AnswerWith({});
  EXPECT_FALSE(comm.Ping());
  ASSERT_EQ(peer.Requests.size(), 3u);
  EXPECT_EQ(comm.CommState(), csREADY);
}

TEST_F(Link, AcknowledgementForAnotherNodeIsPassedOver) {
  // A positive answer addressed to NAD 2 comes before ours in the same datagram. It must be
  // skipped and not taken as the result.
  TByteVec both = AnswerFrame(md_ACK, {7}, 1000, 2);
  const TByteVec ours = AnswerFrame(md_ACK, {1, 2});
  both.insert(both.end(), ours.begin(), ours.end());
  AnswerWith({both});
  TSysStatus sys{};
  TPLCStatus plc{};
  EXPECT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(comm.LastData(), "0102");

  peer.Requests.clear();
  // Both frames differ from the expected answer in their addressing arguments. Neither is
  // accepted, so all three attempts run out.
  AnswerWith({AnswerFrame(md_ACK, {}, 1000, 2), AnswerFrame(md_ACK, {}, 1000, 1, 1)});
  EXPECT_FALSE(comm.Ping());  // neither is ours: each attempt times out
  EXPECT_EQ(peer.Requests.size(), 3u);
}

TEST_F(Link, DatagramLongerThan2048BytesIsDropped) {
  TByteVec huge = AnswerFrame(md_ACK, {});
  // A valid frame padded to 2049 bytes. The whole datagram is dropped, and with the peer sending
  // nothing else the Ping fails.
  huge.resize(2049, 0);
  AnswerWith({huge});
  EXPECT_FALSE(comm.Ping());
}

TEST_F(Link, DatagramBetweenExchangesIsDroppedAndLateAnswerIsTakenByTheNextAttempt) {
  AnswerWith({});
  // This one arrives between exchanges and is dropped while Pump runs. The second is still queued
  // when Ping starts, and it must not count as Ping's answer either.
  peer.SendTo(comm.LocalPort(), AnswerFrame(md_ACK, {}));
  Pump(20);
  peer.SendTo(comm.LocalPort(), AnswerFrame(md_ACK, {}));  // still queued when the exchange starts
  EXPECT_FALSE(comm.Ping());

  // The first attempt's answer arrives after its time-out, during the second attempt.
  peer.Requests.clear();
  // The peer delays its answer to the first request by 600 ms, past that attempt's time-out. The
  // ReadStatus succeeds only because a later attempt accepts a positive answer with the data it
  // expects.
  peer.Handler = [this](const TPeerRequest &) {
    if (peer.Requests.size() == 1)
      QTimer::singleShot(600, &peer, [this] { peer.SendToLast(AnswerFrame(md_ACK, {1, 2})); });
    return std::vector<TByteVec>{};
  };
  TSysStatus sys{};
  TPLCStatus plc{};
  EXPECT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(comm.LastData(), "0102");
  EXPECT_GE(peer.Requests.size(), 2u);  // taken by a later attempt, not the one it answered
}

// ---------------------------------------------------------------------------
// The wait: re-entrancy, cancel, application quit
// ---------------------------------------------------------------------------

TEST_F(Link, TimersRunDuringTheWaitButCannotStartASecondExchange) {
  // The timer fires every 50 ms during the silent three-attempt Ping. On its first tick it tries a
  // second Ping, which must return false without sending anything. Because ticks goes above 1, the
  // events keep being handled throughout the wait.
  AnswerWith({});
  int ticks = 0;
  bool nested = true;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 1) nested = comm.Ping();
  });
  timer.start(50);
  EXPECT_FALSE(comm.Ping());
  EXPECT_GT(ticks, 1);
  EXPECT_FALSE(nested);
  EXPECT_EQ(peer.Requests.size(), 3u);  // the nested ping sent nothing
}

TEST_F(Link, CancelEndsTheExchangeWithoutFurtherAttempts) {
  AnswerWith({});
  // Cancel fires during the first attempt's wait, so only one request goes out. The Ping after it
  // succeeds, so a cancel does not carry over into the next exchange.
  QTimer::singleShot(50, &comm, &TCommunicator::Cancel);
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(peer.Requests.size(), 1u);
  AnswerWith({AnswerFrame(md_ACK, {})});
  EXPECT_TRUE(comm.Ping());  // the next exchange is not affected
}

TEST_F(Link, QuittingTheApplicationDuringAWaitEndsIt) {
  AnswerWith({});
  bool result = true;
  bool done = false;
  // The Ping is started inside the application's event loop, and a quit is scheduled for 50 ms
  // later. The wait must give way to the quit, so Ping returns false after a single request and
  // exec can return.
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    result = comm.Ping();
    done = true;
  });
  QCoreApplication::exec();
  EXPECT_TRUE(done);
  EXPECT_FALSE(result);
  EXPECT_EQ(peer.Requests.size(), 1u);
}

// ---------------------------------------------------------------------------
// Status and headers
// ---------------------------------------------------------------------------

TEST_F(Link, StatusAnswersDecideWhetherTheProgramRuns) {
  // {1, 2} means running. {1, 0} and {0, 2} are valid status answers that mean not running,
  // settled in one exchange. Values outside the known codes, and a one-byte answer, are read five
  // times before the call gives up.
  const struct {
    TByteVec status;
    bool running;
    std::size_t requests;
  } cases[] = {
      {{1, 2}, true, 1},  {{1, 0}, false, 1}, {{0, 2}, false, 1},
      {{5, 2}, false, 5}, {{1}, false, 5},    {{1, 5}, false, 5},
  };
  for (const auto &c : cases) {
    peer.Status = c.status;
    peer.Requests.clear();
    EXPECT_EQ(comm.CheckIfRuredIsRunning(), c.running) << Hex(c.status);
    EXPECT_EQ(peer.Requests.size(), c.requests) << Hex(c.status);
  }
  // Both outputs start with other values, so the test shows that {0, 1} overwrites them: ssLoader
  // and psPause.
  peer.Status = {0, 1};
  TSysStatus sys = TSysStatus::ssKernel;
  TPLCStatus plc = TPLCStatus::psRun;
  ASSERT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(sys, TSysStatus::ssLoader);
  EXPECT_EQ(plc, TPLCStatus::psPause);
}

TEST_F(Link, KernelHeaderModelsAreCheckedAndShortAnswersZeroFilled) {
  // Only model 4 and models 10 and up are accepted. A rejected model sets the pointer to null and
  // leaves the message "PLC model not supported".
  for (std::uint16_t model : {4, 10, 200, 0, 3, 5, 9}) {
    peer.Kernel.model = model;
    // The header starts out non-null, so a null result can only mean the read cleared it.
    auto previous = std::make_unique<TKernelHeader>();
    std::unique_ptr<TKernelHeader> head = std::move(previous);
    const bool supported = model == 4 || model >= 10;
    comm.SetRuredNAD(1000);
    EXPECT_EQ(comm.ReadKernelHeader(head), supported) << model;
    if (supported) {
      ASSERT_TRUE(head);
      EXPECT_EQ(std::uint16_t{head->model}, model);
    } else {
      EXPECT_FALSE(head);
      EXPECT_EQ(comm.ErrorMsg(), "PLC model not supported");
    }
  }
  peer.Kernel.model = 12;
  peer.Kernel.plc_head_adr = 0x12345678;
  // The peer answers with only 20 header bytes. The address 0x12345678 arrives as 0x5678, because
  // only its low two bytes are inside the answer and the rest is filled with zeros.
  peer.KernelAnswerLength = 20;
  std::unique_ptr<TKernelHeader> head;
  ASSERT_TRUE(comm.ReadKernelHeader(head));
  EXPECT_EQ(std::int32_t{head->plc_head_adr}, 0x5678);

  // When no answer comes, the call returns false and leaves the caller's header object in place.
  AnswerWith({});
  auto kept = std::make_unique<TKernelHeader>();
  TKernelHeader *before = kept.get();
  EXPECT_FALSE(comm.ReadKernelHeader(kept));
  EXPECT_EQ(kept.get(), before);  // no answer: the old header stays
}

TEST_F(Link, CodeChecksReadTheProgramHeaderWhereTheModelSays) {
  // The request data is a 16-bit segment (address >> 8) followed by a 16-bit block size, both
  // little-endian. Model 4 reads at 0x20000: segment 0x0200 with size 0x0100 gives 00 02 00 01.
  // Model 12 reads at plc_head_adr 0x60000 and gives 00 06 00 01.
  TCodeHeader header{};
  header.magic = rizar::MagicModel10Up;
  header.transfer_date = 4242;
  TKernelHeader kernel{};
  kernel.model = 4;
  kernel.plc_head_adr = 0x60000;
  peer.PutCodeHeader(0x20000, header);
  EXPECT_TRUE(comm.CheckCode(&kernel));  // 31416 on model 4 passes: the check does not tie magic to model
  EXPECT_EQ(Sent(rizar::cmdReadCode).front().Data, (TByteVec{0x00, 0x02, 0x00, 0x01}));
  EXPECT_FALSE(comm.CheckDateNotChanged(&kernel));  // no allocation read yet: date 0

  kernel.model = 12;
  peer.Requests.clear();
  EXPECT_FALSE(comm.CheckCode(&kernel));  // nothing at 0x60000
  EXPECT_EQ(Sent(rizar::cmdReadCode).front().Data, (TByteVec{0x00, 0x06, 0x00, 0x01}));
  // An empty field of 0xFFFF makes the header count as no program. Writing it back as 0 makes the
  // check pass.
  header.empty = 0xFFFF;
  peer.PutCodeHeader(0x60000, header);
  EXPECT_FALSE(comm.CheckCode(&kernel));
  header.empty = 0;
  peer.PutCodeHeader(0x60000, header);
  EXPECT_TRUE(comm.CheckCode(&kernel));

  peer.Requests.clear();
  // Calls with a null kernel, and a header read with this size, return false before any request is
  // sent.
  EXPECT_FALSE(comm.CheckCode(nullptr));
  std::unique_ptr<TCodeHeader> code;
  EXPECT_FALSE(comm.ReadCodeHeader(0x20000, 1107, code));
  EXPECT_TRUE(peer.Requests.empty());
}

TEST_F(Link, CodeCheckRepeatsTheHeaderReadFiveTimes) {
  AnswerWith({});
  TKernelHeader kernel{};
  kernel.model = 4;
  EXPECT_FALSE(comm.CheckCode(&kernel));
  // The 15 requests come from 5 reads of the first block, each with 3 attempts.
  EXPECT_EQ(peer.Requests.size(), 15u);  // 5 reads of the first block, 3 attempts each
}

// Data goes out in argument order. WriteData sends a 16-bit address and a 16-bit length, both
// little-endian, followed by the bytes. With address 0, length 0 and no bytes this is four zero
// bytes.
TEST_F(Link, CommandsWithDataLayTheirBytesOut) {
  EXPECT_TRUE(comm.FlashInit(0x0F, 0x01));
  EXPECT_TRUE(comm.DataInit());
  EXPECT_TRUE(comm.WriteData(0, 0, {}));
  ASSERT_EQ(peer.Requests.size(), 3u);
  EXPECT_EQ(Hex(peer.Requests[0].Data), "0F01");
  EXPECT_EQ(peer.Requests[1].Command, rizar::cmdDataInit);
  EXPECT_EQ(peer.Requests[2].Command, rizar::cmdWriteData);
  EXPECT_EQ(Hex(peer.Requests[2].Data), "00000000");
}

// ---------------------------------------------------------------------------
// Memory transfers
// ---------------------------------------------------------------------------

TEST_F(Link, ReadToStreamReadsWholeSegmentsAndKeepsTheStretch) {
  // The pattern i*7 + (i>>8) makes neighbouring bytes differ, so a block read from the wrong place
  // shows up in the comparison.
  for (std::size_t i = 0; i < peer.Code.size(); ++i) peer.Code[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  const struct {
    std::int32_t address, size;
    std::vector<std::pair<int, int>> reads;  // segment, block size
  } cases[] = {
      {0x20000, 1106, {{0x200, 256}, {0x201, 256}, {0x202, 256}, {0x203, 256}, {0x204, 82}}},
      {0x20010, 32, {{0x200, 48}}},
      {0x200F0, 32, {{0x200, 256}, {0x201, 16}}},
      {0x20000, 512, {{0x200, 256}, {0x201, 256}}},
      {0x20000, 0, {}},
  };
  for (const auto &c : cases) {
    peer.Requests.clear();
    TMemoryStream stream;
    // The stream is not empty beforehand, yet it ends up holding exactly the stretch, rewound to
    // position 0.
    stream.Write(TBytes{1, 2, 3});
    ASSERT_TRUE(comm.ReadToStream(c.address, c.size, &stream)) << c.address << "+" << c.size;
    std::vector<std::pair<int, int>> reads;
    for (const auto &r : peer.Requests) reads.emplace_back(U16At(r.Data, 0), U16At(r.Data, 2));
    EXPECT_EQ(reads, c.reads) << c.address << "+" << c.size;
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.Bytes(), TBytes(peer.Code.begin() + c.address, peer.Code.begin() + c.address + c.size));
  }
  TMemoryStream stream;
  // A negative size and a null stream both fail.
  EXPECT_FALSE(comm.ReadToStream(0x20000, -1, &stream));
  EXPECT_FALSE(comm.ReadToStream(0x20000, 16, nullptr));
}

TEST_F(Link, ShortCodeAnswerStopsTheRead) {
  // The peer answers with fewer bytes than were asked for. The read stops after that one exchange
  // with false, and does not send again.
  peer.ShortCodeAnswers = true;
  TMemoryStream stream;
  EXPECT_FALSE(comm.ReadToStream(0x20000, 600, &stream));
  EXPECT_EQ(peer.Requests.size(), 1u);  // one exchange, answered; the read stops there
  std::array<std::uint8_t, 1040> buffer{};
  EXPECT_FALSE(comm.ReadCode(0x200, 16, buffer));
  // A span of 8 bytes cannot hold 16, so the call fails.
  EXPECT_FALSE(comm.ReadCode(0x200, 16, std::span<std::uint8_t>(buffer.data(), 8)));  // would not fit
}

// 300 bytes go out as two requests: 256 to segment 0x200 and the remaining 44 to segment 0x201.
// The last 44 bytes are the ones that land at 0x20100 to 0x2012B.
TEST_F(Link, WritesAreSplitIntoSegmentsAndOversizedBlocksRefused) {
  TMemoryStream stream;
  TBytes bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  stream.Write(bytes);
  ASSERT_TRUE(comm.SendStream(0x20080, &stream));
  ASSERT_EQ(peer.Requests.size(), 2u);
  EXPECT_EQ(U16At(peer.Requests[0].Data, 0), 0x200);
  EXPECT_EQ(U16At(peer.Requests[0].Data, 2), 256);
  EXPECT_EQ(U16At(peer.Requests[1].Data, 0), 0x201);
  EXPECT_EQ(U16At(peer.Requests[1].Data, 2), 44);
  EXPECT_EQ(TBytes(peer.Code.begin() + 0x20100, peer.Code.begin() + 0x2012C), TBytes(bytes.begin() + 256, bytes.end()));

  peer.Requests.clear();
  TBytes big(1020);
  // Writing 1020 code bytes, or 16 data bytes from an 8-byte span, fails before anything is sent.
  EXPECT_FALSE(comm.WriteCode(0x200, 1020, big));
  EXPECT_FALSE(comm.WriteData(0, 16, std::span<const std::uint8_t>(big.data(), 8)));
  EXPECT_TRUE(peer.Requests.empty());
  // WriteData with 256 bytes taken from a 1020-byte buffer is accepted and sends the one request
  // that the count below expects.
  EXPECT_TRUE(comm.WriteData(0, 256, big));
  TMemoryStream empty;
  // An empty stream succeeds without sending any request.
  EXPECT_TRUE(comm.SendStream(0x20000, &empty));
  EXPECT_EQ(peer.Requests.size(), 1u);
}

// The buffer is filled with 0xEE beforehand. After the read, the byte just past the two asked for
// is 0, so the call clears the buffer beyond the block as well.
TEST_F(Link, ReadDataDecodesTheBlock) {
  peer.DataMem[0x100] = 0xAB;
  peer.DataMem[0x101] = 0xCD;
  std::array<std::uint8_t, 1040> buffer;
  buffer.fill(0xEE);
  ASSERT_TRUE(comm.ReadData(0x100, 2, buffer));
  EXPECT_EQ(buffer[0], 0xAB);
  EXPECT_EQ(buffer[1], 0xCD);
  EXPECT_EQ(buffer[2], 0);
}

// ---------------------------------------------------------------------------
// Variable access
// ---------------------------------------------------------------------------

namespace {
// A global variable of count 1 whose width comes from its type, with an optional starting value.
std::unique_ptr<TRuredVar> Var(const char *name, std::int32_t address, TRuredVarTyp typ, Variant value = Variant()) {
  return std::make_unique<TRuredVar>(name, address, VarTypWidth(typ), 1, 0, vsGlobal, typ, "", value);
}
}  // namespace

// The request holds three 16-bit counts, for one-, two- and four-byte variables, followed by the
// addresses in that group order. Here that is 1,1,1, then 0x0010, 0x0102, 0x0200, with the timer
// left out. The answer decodes the same way: 05 gives b=5, 18 FC gives -1000, and 00 00 AC 41
// gives the float 21.5.
TEST_F(Link, ReadVarsSortsBySizeClassAndDecodesTheAnswer) {
  TRuredVarList list;
  list.Add(Var("i", 0x0102, vtInt));
  list.Add(Var("b", 0x0010, vtBit));
  list.Add(Var("t", 0x0500, vtTimer, Variant(std::int32_t{9})));
  list.Add(Var("r", 0x0200, vtReal));
  peer.RandomAnswer = {0x05, 0x18, 0xFC, 0x00, 0x00, 0xAC, 0x41};
  ASSERT_TRUE(comm.ReadVars(&list));
  ASSERT_EQ(peer.Requests.size(), 1u);
  EXPECT_EQ(Hex(peer.Requests[0].Data), NoSpaces("01 00 01 00 01 00 10 00 02 01 00 02"));
  EXPECT_EQ(list.FindByName("b")->Value().ToInt32(), 5);
  EXPECT_EQ(list.FindByName("i")->Value().ToInt32(), -1000);
  EXPECT_DOUBLE_EQ(list.FindByName("r")->Value().ToDouble(), 21.5);
  EXPECT_EQ(list.FindByName("t")->Value().ToInt32(), 9);  // not requested, not touched
  EXPECT_FALSE(list.FindByName("b")->WriteReq());

  // With one byte missing, the whole answer is rejected and b keeps the 0 it was given just
  // before.
  peer.RandomAnswer.pop_back();  // one byte short
  list.FindByName("b")->SetValue(Variant(std::uint8_t{0}));
  EXPECT_FALSE(comm.ReadVars(&list));
  EXPECT_EQ(list.FindByName("b")->Value().ToInt32(), 0);
  EXPECT_FALSE(comm.ReadVars(nullptr));
}

// Within a group the order of the list is kept. The counts are 0,2,2, then w and n at 0x40 and
// 0x42, then l and r at 0x300 and 0x304. FF FF gives -1, FE FF FF FF gives -2, and 00 00 80 3F
// gives 1.0.
TEST_F(Link, SharedSizeClassesKeepListOrder) {
  TRuredVarList list;
  list.Add(Var("l", 0x0300, vtLong));
  list.Add(Var("w", 0x0040, vtWord));
  list.Add(Var("r", 0x0304, vtReal));
  list.Add(Var("n", 0x0042, vtInt));
  peer.RandomAnswer = {0x01, 0x00, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F};
  ASSERT_TRUE(comm.ReadVars(&list));
  EXPECT_EQ(Hex(peer.Requests[0].Data), NoSpaces("00 00 02 00 02 00 40 00 42 00 00 03 04 03"));
  EXPECT_EQ(list.FindByName("w")->Value().ToInt32(), 1);
  EXPECT_EQ(list.FindByName("n")->Value().ToInt32(), -1);
  EXPECT_EQ(list.FindByName("l")->Value().ToInt32(), -2);
  EXPECT_DOUBLE_EQ(list.FindByName("r")->Value().ToDouble(), 1.0);
}

TEST_F(Link, WriteVarsAndWriteVarLayTheValuesOut) {
  TRuredVarList list;
  list.Add(Var("w", 0x0040, vtWord, Variant(std::int32_t{300})));
  ASSERT_TRUE(comm.WriteVars(&list));
  // Counts 0,1,0, the address 0x0040, then 300 as the little-endian pair 2C 01.
  EXPECT_EQ(Hex(peer.Requests.back().Data), NoSpaces("00 00 01 00 00 00 40 00 2C 01"));
  EXPECT_EQ(peer.Requests.back().Command, rizar::cmdWriteRandom);

  TRuredVarList empty;
  ASSERT_TRUE(comm.WriteVars(&empty));
  // An empty list still sends the three zero counts.
  EXPECT_EQ(Hex(peer.Requests.back().Data), "000000000000");

  TRuredVarList mixed;
  mixed.Add(Var("r", 0x0200, vtReal, Variant(21.5)));
  mixed.Add(Var("b", 0x0010, vtBit, Variant(std::int32_t{1})));
  mixed.Add(Var("i", 0x0102, vtInt, Variant(std::int32_t{-1000})));
  ASSERT_TRUE(comm.WriteVars(&mixed));
  // The same header as the ReadVars request, followed by the values in the same group order.
  EXPECT_EQ(Hex(peer.Requests.back().Data), NoSpaces("01 00 01 00 01 00 10 00 02 01 00 02 01 18 FC 00 00 AC 41"));

  auto lng = Var("l", 0x0300, vtLong);
  // A single variable goes out as a data write: address 0x0300, length 4, then the value -2 as FE
  // FF FF FF.
  ASSERT_TRUE(comm.WriteVar(lng.get(), Variant(std::int32_t{-2})));
  EXPECT_EQ(peer.Requests.back().Command, rizar::cmdWriteData);
  EXPECT_EQ(Hex(peer.Requests.back().Data), NoSpaces("00 03 04 00 FE FF FF FF"));
  auto timer = Var("t", 0x0310, vtTimer);
  ASSERT_TRUE(comm.WriteVar(timer.get(), Variant(std::int32_t{5})));
  // The timer write gives length 0 and no value bytes.
  EXPECT_EQ(Hex(peer.Requests.back().Data), NoSpaces("10 03 00 00"));

  const std::size_t sent = peer.Requests.size();
  // A value that is not a number, and a null variable, both fail without sending anything.
  EXPECT_FALSE(comm.WriteVar(lng.get(), Variant("no number")));
  EXPECT_FALSE(comm.WriteVar(nullptr, Variant(std::int32_t{1})));
  EXPECT_EQ(peer.Requests.size(), sent);
}

// The limit is 101 variables. One more and both calls fail before sending.
TEST_F(Link, MoreThan101VariablesAreRefused) {
  TRuredVarList list;
  for (int i = 0; i < 102; ++i) list.Add(Var("v", 2 * i, vtWord));
  EXPECT_FALSE(comm.ReadVars(&list));
  EXPECT_FALSE(comm.WriteVars(&list));
  EXPECT_TRUE(peer.Requests.empty());
}

// ---------------------------------------------------------------------------
// Allocation file
// ---------------------------------------------------------------------------

namespace {
// A model-12 controller. Its program header is at 0x60000 and its directory at 0x61000. A 700-byte
// file with the pattern i%251 sits at 0x62000, and a 100-byte file of 0x33 at 0x63000.
class AlcRead : public Link {
protected:
  void SetUp() override {
    Link::SetUp();
    kernel.model = 12;
    kernel.plc_head_adr = 0x60000;
    header.magic = rizar::MagicModel10Up;
    header.transfer_date = 777;
    header.file_adr = 0x61000;
    for (std::size_t i = 0; i < 700; ++i) peer.Code[0x62000 + i] = static_cast<std::uint8_t>(i % 251);
    for (std::size_t i = 0; i < 100; ++i) peer.Code[0x63000 + i] = 0x33;
  }
  // Writes the header with the file count taken from Entries, then writes the directory, starts a
  // new stream and reads the allocation file.
  bool Read(const std::vector<TFileDirEntry> &Entries) {
    header.file_count = static_cast<std::uint16_t>(Entries.size());
    peer.PutCodeHeader(0x60000, header);
    peer.PutDirectory(0x61000, Entries);
    stream = std::make_unique<TMemoryStream>();
    return comm.ReadAlc(stream, &kernel);
  }
  TBytes FileAt(std::size_t Address, std::size_t Size) const {
    return TBytes(peer.Code.begin() + static_cast<long>(Address),
                  peer.Code.begin() + static_cast<long>(Address + Size));
  }
  TKernelHeader kernel{};
  TCodeHeader header{};
  std::unique_ptr<TMemoryStream> stream;
};
}  // namespace

TEST_F(AlcRead, FindsTheFileByExactNameAndReadsItBlockByBlock) {
  // Only the entry named exactly "alc.zip" is read, not the one listed first. Its 700 bytes come
  // in three blocks: 256, 256 and 188.
  ASSERT_TRUE(Read({TScriptedPeer::Entry("prog.bin", 0x63000, 100), TScriptedPeer::Entry("alc.zip", 0x62000, 700)}));
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Bytes(), FileAt(0x62000, 700));
  EXPECT_EQ(stream->Position(), 0u);
  EXPECT_EQ(comm.ErrorMsg(), "");
  EXPECT_EQ(comm.TransferDate(), 777);
  // header prefix (1 block), directory (1 block), file (3 blocks)
  EXPECT_EQ(Sent(rizar::cmdReadCode).size(), 5u);
  // The first read asks for segment 0x600 with size 0x0080, a 128-byte header prefix.
  EXPECT_EQ(Hex(Sent(rizar::cmdReadCode)[0].Data), "00068000");

  kernel.model = 4;
  EXPECT_FALSE(comm.CheckDateNotChanged(&kernel));  // model 4 reads 0x20000: no program there
  kernel.model = 12;
  EXPECT_TRUE(comm.CheckDateNotChanged(&kernel));
  header.transfer_date = 778;
  peer.PutCodeHeader(0x60000, header);
  EXPECT_FALSE(comm.CheckDateNotChanged(&kernel));  // a new program was transferred
  EXPECT_TRUE(comm.CheckCode(&kernel));
}

TEST_F(AlcRead, DirectoryEntriesThatAreNotTheAllocationFile) {
  using E = TScriptedPeer;
  const struct {
    const char *name;
    std::vector<TFileDirEntry> entries;
    bool ok;
    const char *error;
  } cases[] = {
      {"capitals", {E::Entry("ALC.ZIP", 0x62000, 700)}, false, "alc file missing"},
      {"trailing space", {E::Entry("alc.zip ", 0x62000, 700)}, false, "alc file missing"},
      {"size 0", {E::Entry("alc.zip", 0x62000, 0)}, false, "alc file missing"},
      {"name length 33", {E::Entry("alc.zip", 0x62000, 700, 33)}, false, "alc file missing"},
      {"name length 0 then good", {E::Entry("alc.zip", 0x63000, 100, 0), E::Entry("alc.zip", 0x62000, 700)}, true, ""},
      {"first of two is unreadable",
       {E::Entry("alc.zip", 0x6FF00, 0x1000), E::Entry("alc.zip", 0x62000, 700)},
       false,
       "alc file corrupted"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Read(c.entries), c.ok) << c.name;
    EXPECT_EQ(comm.ErrorMsg(), c.error) << c.name;
    if (c.ok) {
      EXPECT_EQ(stream->Bytes(), FileAt(0x62000, 700)) << c.name;
    }
  }
}

TEST_F(AlcRead, ProgramHeaderFailures) {
  const auto entries = std::vector<TFileDirEntry>{TScriptedPeer::Entry("alc.zip", 0x62000, 700)};
  // A rejected header leaves the transfer date unrecorded.
  header.empty = 0xFFFF;
  EXPECT_FALSE(Read(entries));
  EXPECT_EQ(comm.ErrorMsg(), "PLC program missing");
  EXPECT_EQ(comm.TransferDate(), 0);
  header.empty = 0;
  header.magic = rizar::MagicModel4;  // model 12 with the magic of model 4
  EXPECT_FALSE(Read(entries));
  EXPECT_EQ(comm.ErrorMsg(), "PLC program missing");

  kernel.model = 4;  // model 4 with the magic of model 12, at 0x20000
  TCodeHeader wrong = header;
  wrong.magic = rizar::MagicModel10Up;
  peer.PutCodeHeader(0x20000, wrong);
  stream = std::make_unique<TMemoryStream>();
  EXPECT_FALSE(comm.ReadAlc(stream, &kernel));
  EXPECT_EQ(comm.ErrorMsg(), "PLC program missing");
  kernel.model = 12;

  header.magic = rizar::MagicModel10Up;
  // A file address of 0 means there is no file.
  header.file_adr = 0;
  EXPECT_FALSE(Read(entries));
  EXPECT_EQ(comm.ErrorMsg(), "alc file missing");
  EXPECT_EQ(comm.TransferDate(), 0);

  header.file_adr = 0x61000;
  // An empty directory, or one with no matching entry, also gives "alc file missing". By then the
  // date has already been taken from the header.
  EXPECT_FALSE(Read({}));
  EXPECT_EQ(comm.ErrorMsg(), "alc file missing");
  EXPECT_FALSE(Read({TScriptedPeer::Entry("prog.bin", 0x63000, 100)}));
  EXPECT_EQ(comm.ErrorMsg(), "alc file missing");
  EXPECT_EQ(comm.TransferDate(), 777);  // noted although the file is missing

  peer.Requests.clear();
  // A null kernel sends nothing and leaves the stream null.
  EXPECT_FALSE(comm.ReadAlc(stream, nullptr));
  EXPECT_FALSE(stream);
  EXPECT_TRUE(peer.Requests.empty());
}
