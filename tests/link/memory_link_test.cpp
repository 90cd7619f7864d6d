// TCommunicator on the in-memory transport: addressing that a loopback socket
// cannot stage (controllers at other addresses, answers from another address than
// the one asked, discovery by broadcast), and the failure each operation reports.
#include "link/uCommunication.h"
#include "tests/link/MemoryPeer.h"

#include <gtest/gtest.h>

namespace {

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
  comm.ApplyRuredStaticIP("10.0.0.7:9000");
  peer.AnswerFrom = "10.0.0.9";
  ASSERT_TRUE(comm.Connect());
  ASSERT_EQ(peer.Sent.size(), 1u);
  EXPECT_EQ(peer.Sent[0].Address, "10.0.0.7");
  EXPECT_EQ(peer.Sent[0].Port, 9000);
  EXPECT_EQ(comm.RuredIP(), "10.0.0.9");
  EXPECT_EQ(comm.ControllerIP(), "10.0.0.9");

  ASSERT_TRUE(comm.Ping());
  EXPECT_EQ(peer.Sent.back().Address, "10.0.0.9");
  EXPECT_EQ(peer.Sent.back().Port, 9000);

  // The address first asked is a stranger now: its answers are dropped.
  peer.AnswerFrom = "10.0.0.7";
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(peer.Sent.size(), 5u);
  EXPECT_EQ(comm.StrangerDatagrams(), 3u);
}

TEST_F(MemoryLink, WithoutAnAddressTheControllerIsFoundByBroadcast) {
  const std::string broadcast = comm.DestinationAddress();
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

  // The first attempt's answer comes after its time-out and is taken by the second.
  peer.Sent.clear();
  peer.Handler = [&](const TPeerRequest &) {
    if (peer.Sent.size() == 1) peer.Deliver({AnswerFrame(md_ACK, {1, 2})}, "10.0.0.7", 600);
    return std::vector<TByteVec>{};
  };
  EXPECT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_EQ(peer.Sent.size(), 2u);
}

TEST_F(MemoryLink, ATransportThatCannotBindLeavesTheLinkClosed) {
  peer.RefuseOpen = true;
  EXPECT_FALSE(comm.Open("lo"));
  EXPECT_FALSE(comm.IsOpen());
  EXPECT_EQ(comm.LocalPort(), 0);
}
