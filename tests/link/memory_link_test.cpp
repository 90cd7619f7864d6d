// TCommunicator on the in-memory transport: addressing that a loopback socket
// cannot stage (controllers at other addresses, answers from another address than
// the one asked, discovery by broadcast), and the failure each operation reports.
#include "link/uCommunication.h"
#include "tests/link/MemoryPeer.h"

#include "model/uRuredVars.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// Each test opens the link on loopback with NAD 1000. The peer and communicator are references
// into the in-memory link, declared after it so that they bind once it exists.
class MemoryLink : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(comm.Open("lo"));
    comm.SetRuredNAD(1000);
  }
  TMemoryLink link;
  TMemoryPeer &peer = *link.Peer;
  TCommunicator &comm = link.Comm;
};

}  // namespace

TEST_F(MemoryLink, AfterConnectRequestsGoWhereTheAnswerCameFrom) {
  // The port given with the static address is kept for every later request, including those sent
  // to the address that answered.
  comm.ApplyRuredStaticIP("10.0.0.7:9000");
  peer.AnswerFrom = "10.0.0.9";
  ASSERT_TRUE(comm.Connect());
  ASSERT_EQ(peer.Sent.size(), 1u);
  EXPECT_EQ(peer.Sent[0].Address, "10.0.0.7");
  EXPECT_EQ(peer.Sent[0].Port, 9000);
  // Connect adopts the address that answered, not the one asked, as the controller's address.
  EXPECT_EQ(comm.RuredIP(), "10.0.0.9");
  EXPECT_EQ(comm.ControllerIP(), "10.0.0.9");

  ASSERT_TRUE(comm.Ping());
  EXPECT_EQ(peer.Sent.back().Address, "10.0.0.9");
  EXPECT_EQ(peer.Sent.back().Port, 9000);

  // The address first asked is a stranger now: its answers are dropped.
  peer.AnswerFrom = "10.0.0.7";
  EXPECT_FALSE(comm.Ping());
  // One connect, one ping and three unanswered attempts make five requests. The three answers from
  // the old address are counted as strangers, one per attempt.
  EXPECT_EQ(peer.Sent.size(), 5u);
  EXPECT_EQ(comm.StrangerDatagrams(), 3u);
}

TEST_F(MemoryLink, WithoutAnAddressTheControllerIsFoundByBroadcast) {
  const std::string broadcast = comm.DestinationAddress();
  // With no static address the destination is the adapter's broadcast address or the limited
  // broadcast, and it is sent to port 8442.
  EXPECT_TRUE(broadcast == comm.EthAdapter().BroadcastAddress() || broadcast == "255.255.255.255") << broadcast;
  peer.AnswerFrom = "192.168.1.20";
  ASSERT_TRUE(comm.Connect());
  ASSERT_EQ(peer.Sent.size(), 1u);
  EXPECT_EQ(peer.Sent[0].Address, broadcast);
  EXPECT_EQ(peer.Sent[0].Port, 8442);
  EXPECT_EQ(comm.RuredIP(), "192.168.1.20");
  ASSERT_TRUE(comm.Ping());
  EXPECT_EQ(peer.Sent.back().Address, "192.168.1.20");
}

TEST_F(MemoryLink, AnswersInPiecesAndLateAnswersAreAssembled) {
  comm.ApplyRuredStaticIP("10.0.0.7");
  // The frame is cut after its seventh byte into two datagrams, which the link joins into one
  // answer.
  const TByteVec status = AnswerFrame(md_ACK, {1, 2});
  peer.Handler = [&](const TPeerRequest &) {
    return std::vector<TByteVec>{TByteVec(status.begin(), status.begin() + 7),
                                 TByteVec(status.begin() + 7, status.end())};
  };
  TSysStatus sys{};
  TPLCStatus plc{};
  EXPECT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(plc, TPLCStatus::psRun);
  EXPECT_EQ(comm.LastIP(), "10.0.0.7");

  // The first attempt's answer comes after its time-out and is taken by the second:
  // the peer holds it back until the second request has gone out.
  peer.Sent.clear();
  peer.Handler = [&](const TPeerRequest &) {
    // Answers only once two requests have been sent: the first attempt times out, and the answer
    // sent with the second request completes the exchange.
    return peer.Sent.size() == 2 ? std::vector<TByteVec>{AnswerFrame(md_ACK, {1, 2})} : std::vector<TByteVec>{};
  };
  EXPECT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(peer.Sent.size(), 2u);
}

TEST_F(MemoryLink, ATransportThatCannotBindLeavesTheLinkClosed) {
  peer.RefuseOpen = true;
  // SetUp already opened the link, so the failed second Open shows it leaves the link closed with
  // no local port.
  EXPECT_FALSE(comm.Open("lo"));
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(comm.LocalPort(), 0);
}

// ---------------------------------------------------------------------------
// The failure each operation reports
// ---------------------------------------------------------------------------

namespace {

// Builds a model 12 controller whose header at 0x60000 points to a one-entry directory naming a
// 100-byte alc.zip at 0x62000. The kernel copy is taken before any case changes the peer.
class MemoryLinkFailures : public MemoryLink {
protected:
  void SetUp() override {
    MemoryLink::SetUp();
    comm.ApplyRuredStaticIP("10.0.0.7");
    peer.Kernel.model = 12;
    peer.Kernel.plc_head_adr = 0x60000;
    kernel = peer.Kernel;
    header.magic = rizar::MagicModel10Up;
    header.transfer_date = 777;
    header.file_adr = 0x61000;
    header.file_count = 1;
    peer.PutCodeHeader(0x60000, header);
    peer.PutDirectory(0x61000, {TScriptedPeer::Entry("alc.zip", 0x62000, 100)});
  }
  bool ReadAlc() {
    std::unique_ptr<TMemoryStream> stream;
    return comm.ReadAlc(stream, &kernel);
  }
  TKernelHeader kernel{};
  TCodeHeader header{};
};

}  // namespace

// Each case fails with its own error code, and with a message where one is given. A successful
// ping afterwards resets LastError to leNone, so the error belongs to the last operation only.
TEST_F(MemoryLinkFailures, EachFailureCarriesItsReason) {
  TSysStatus sys{};
  TPLCStatus plc{};
  TMemoryStream stream;
  std::array<std::uint8_t, 256> block{};
  auto lng = std::make_unique<TRuredVar>("l", 0x0300, 4, 1, 0, vsGlobal, vtLong, "", Variant());
  const struct {
    const char *name;
    std::function<void()> setUp;
    std::function<bool()> operation;
    TLinkError error;
    const char *message;  // ErrorMsg afterwards, where the operation records one
  } cases[] = {
      {"refused",
       [&] { peer.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{AnswerFrame(md_BADPARA, {})}; }; },
       [&] { return comm.Ping(); }, leRefused, nullptr},
      {"status too short", [&] { peer.Status = {1}; }, [&] { return comm.ReadStatus(sys, plc); }, leMalformedAnswer,
       nullptr},
      {"status out of range",
       [&] {
         peer.Status = {2, 2};
       },
       [&] { return comm.ReadStatus(sys, plc); }, leMalformedAnswer, nullptr},
      {"stopped",
       [&] {
         peer.Status = {1, 0};
       },
       [&] { return comm.CheckIfRuredIsRunning(); }, leNotRunning, nullptr},
      {"model 5", [&] { peer.Kernel.model = 5; },
       [&] {
         std::unique_ptr<TKernelHeader> k;
         return comm.ReadKernelHeader(k);
       },
       leModelNotSupported, "PLC model not supported"},
      {"code check on an empty header",
       [&] {
         // A header marked empty with 0xFFFF makes the code check report the program as missing.
         header.empty = 0xFFFF;
         peer.PutCodeHeader(0x60000, header);
       },
       [&] { return comm.CheckCode(&kernel); }, leProgramMissing, nullptr},
      {"a replaced program",
       [&] {
         // The peer's date of 778 no longer matches the 777 in the kernel copy.
         header.transfer_date = 778;
         peer.PutCodeHeader(0x60000, header);
       },
       [&] { return comm.CheckDateNotChanged(&kernel); }, leProgramReplaced, nullptr},
      {"allocation read with the magic of model 4",
       [&] {
         // The magic of model 4 under a model 12 kernel is read as no program at all.
         header.magic = rizar::MagicModel4;
         peer.PutCodeHeader(0x60000, header);
       },
       [&] { return ReadAlc(); }, leProgramMissing, "PLC program missing"},
      {"no directory",
       [&] {
         header.file_count = 0;
         peer.PutCodeHeader(0x60000, header);
       },
       [&] { return ReadAlc(); }, leAlcMissing, "alc file missing"},
      {"allocation file beyond code memory",
       [&] { peer.PutDirectory(0x61000, {TScriptedPeer::Entry("alc.zip", 0x6FFF0, 0x100)}); },
       [&] { return ReadAlc(); }, leAlcCorrupted, "alc file corrupted"},
      {"short code block", [&] { peer.ShortCodeAnswers = true; }, [&] { return comm.ReadCode(0x600, 16, block); },
       leMalformedAnswer, nullptr},
      {"stretch outside code memory", [] {}, [&] { return comm.ReadToStream(-1, 4, &stream); }, leInvalidRequest,
       nullptr},
      {"a value the type cannot carry", [] {}, [&] { return comm.WriteVar(lng.get(), Variant("no number")); },
       leValueNotWritable, nullptr},
  };
  for (const auto &c : cases) {
    // Re-running SetUp reopens the link and rebuilds the header and directory that the last case
    // changed.
    SetUp();
    c.setUp();
    EXPECT_FALSE(c.operation()) << c.name;
    EXPECT_EQ(comm.LastError(), c.error) << c.name;
    if (c.message) {
      EXPECT_EQ(comm.ErrorMsg(), c.message) << c.name;
    }
    // Restores the peer's default answers so that the check ping succeeds.
    peer.Handler = [this](const TPeerRequest &r) { return peer.DefaultAnswer(r); };
    peer.Status = {1, 2};
    peer.ShortCodeAnswers = false;
    header = TCodeHeader{};
    EXPECT_TRUE(comm.Ping()) << c.name;
    EXPECT_EQ(comm.LastError(), leNone) << c.name;
  }
}

TEST_F(MemoryLinkFailures, AnExchangeWithoutAnswerSaysSoWhateverCameBefore) {
  peer.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{AnswerFrame(md_BADPASS, {})}; };
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(comm.LastError(), leRefused);
  EXPECT_EQ(comm.ResponseErrorCode(), md_BADPASS);
  // The refusal of the last exchange does not make this silence a refusal.
  peer.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{}; };
  // The earlier refusal does not carry over: this silence reports no answer.
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(comm.LastError(), leNoAnswer);
}

TEST_F(MemoryLinkFailures, TheLastAttemptDecidesBetweenRefusedAndNoAnswer) {
  const TByteVec refusal = AnswerFrame(md_BADPASS, {});
  // An acknowledgement addressed elsewhere is ignored, so it neither answers the ping nor changes
  // the outcome.
  const TByteVec strayAck = AnswerFrame(md_ACK, {}, 1000, 2);  // for another node
  const struct {
    const char *name;
    std::vector<std::vector<TByteVec>> attempts;  // the datagrams answering each attempt
    TLinkError error;
  } cases[] = {
      {"refused, then silence", {{refusal}, {}, {}}, leNoAnswer},
      {"refused, then silence, then an acknowledgement for another node", {{refusal}, {}, {strayAck}}, leNoAnswer},
      {"silence, then refused", {{}, {}, {refusal}}, leRefused},
      {"an acknowledgement for another node, then refused", {{}, {}, {strayAck, refusal}}, leRefused},
  };
  for (const auto &c : cases) {
    peer.Sent.clear();
    // The peer has already recorded the request when the handler runs, so Sent.size() - 1 is the
    // index of the current attempt.
    peer.Handler = [&](const TPeerRequest &) { return c.attempts.at(peer.Sent.size() - 1); };
    EXPECT_FALSE(comm.Ping()) << c.name;
    EXPECT_EQ(peer.Sent.size(), 3u) << c.name;
    EXPECT_EQ(comm.LastError(), c.error) << c.name;
  }
}

TEST_F(MemoryLinkFailures, ANestedExchangeIsBusyAndCancelIsCancelled) {
  peer.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{}; };
  TLinkError nested = leNone;
  // The timer fires while the outer Ping waits on a silent peer. The nested Ping returns at once
  // as busy, and Cancel then ends the outer Ping as cancelled.
  QTimer::singleShot(20, [&] {
    comm.Ping();
    nested = comm.LastError();
    comm.Cancel();
  });
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(nested, leBusy);
  EXPECT_EQ(comm.LastError(), leCancelled);
}
