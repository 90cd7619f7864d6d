// Answers from strangers: once Connect has found the controller, datagrams from
// any other address are dropped and counted, however valid they look and however
// early they come. A second scripted sender on 127.0.0.2 answers every request
// before the real controller on 127.0.0.1 does.
#include "link/uCommunication.h"
#include "tests/link/ScriptedPeer.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The link's log lines, captured while a test runs.
std::vector<std::string> gLinkLog;
QtMessageHandler gPreviousHandler = nullptr;

void CaptureLinkLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (context.category && std::string(context.category) == "duradez.link")
    gLinkLog.push_back(message.toStdString());
  else if (gPreviousHandler)
    gPreviousHandler(type, context, message);
}

class StrangerLink : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(comm.Open("lo"));
    ASSERT_EQ(stranger.Port() != 0, true) << "cannot bind 127.0.0.2";
    comm.SetRuredNAD(1000);
    comm.ApplyRuredStaticIP(controller.Address());
    gLinkLog.clear();
    gPreviousHandler = qInstallMessageHandler(CaptureLinkLog);
  }
  void TearDown() override {
    qInstallMessageHandler(gPreviousHandler);
    QLoggingCategory::setFilterRules(QString());
  }
  // From now on every request is answered first by the stranger, with these
  // datagrams, and then by the controller as usual.
  void StrangerAnswersFirst(std::vector<TByteVec> Datagrams) {
    controller.Handler = [this, Datagrams](const TPeerRequest &r) {
      for (const auto &d : Datagrams) stranger.SendTo(r.FromPort, d);
      return controller.DefaultAnswer(r);
    };
  }

  TScriptedPeer controller;
  TScriptedPeer stranger{QHostAddress(QStringLiteral("127.0.0.2"))};
  TCommunicator comm;
};

}  // namespace

TEST_F(StrangerLink, AfterConnectOnlyTheControllerIsHeard) {
  ASSERT_TRUE(comm.Connect());
  EXPECT_EQ(comm.ControllerIP(), "127.0.0.1");
  const struct {
    const char *name;
    std::vector<TByteVec> datagrams;
  } cases[] = {
      {"a status that says stopped", {AnswerFrame(md_ACK, {1, 0})}},
      {"a negative answer", {AnswerFrame(md_BADPASS, {})}},
      {"half a frame", {TByteVec{0xAA, 0x55, 0x04}}},
      {"several frames", {AnswerFrame(md_ACK, {0, 4}), AnswerFrame(md_ACK, {1, 3})}},
  };
  std::uint64_t dropped = 0;
  for (const auto &c : cases) {
    StrangerAnswersFirst(c.datagrams);
    controller.Requests.clear();
    TSysStatus sys{};
    TPLCStatus plc{};
    EXPECT_TRUE(comm.ReadStatus(sys, plc)) << c.name;
    EXPECT_EQ(sys, TSysStatus::ssKernel) << c.name;
    EXPECT_EQ(plc, TPLCStatus::psRun) << c.name;
    EXPECT_EQ(comm.LastIP(), "127.0.0.1") << c.name;
    EXPECT_EQ(controller.Requests.size(), 1u) << c.name << ": the stranger must not cost an attempt";
    dropped += c.datagrams.size();
    EXPECT_EQ(comm.StrangerDatagrams(), dropped) << c.name;
  }
}

TEST_F(StrangerLink, StrangerAloneCannotAnswer) {
  ASSERT_TRUE(comm.Connect());
  // The controller falls silent; only the stranger answers, three times.
  controller.Handler = [this](const TPeerRequest &r) {
    stranger.SendTo(r.FromPort, AnswerFrame(md_ACK, {1, 2}));
    return std::vector<TByteVec>{};
  };
  EXPECT_FALSE(comm.Ping());
  EXPECT_EQ(controller.Requests.size(), 4u);  // Connect's ping and three attempts
  EXPECT_EQ(comm.StrangerDatagrams(), 3u);
  EXPECT_EQ(comm.LastIP(), "");
}

// Before the controller is known, any source may answer: that is how the
// broadcast ping finds it. The first answer to Connect's ping names the
// controller, and from then on the filter follows that address.
TEST_F(StrangerLink, AnySourceIsHeardUntilConnectHasFoundTheController) {
  StrangerAnswersFirst({AnswerFrame(md_ACK, {1, 0})});
  TSysStatus sys{};
  TPLCStatus plc{};
  ASSERT_TRUE(comm.ReadStatus(sys, plc));  // not connected yet: the stranger's answer counts
  EXPECT_EQ(plc, TPLCStatus::psStop);
  EXPECT_EQ(comm.LastIP(), "127.0.0.2");
  EXPECT_EQ(comm.ControllerIP(), "");

  StrangerAnswersFirst({AnswerFrame(md_ACK, {})});
  ASSERT_TRUE(comm.Connect());
  EXPECT_EQ(comm.ControllerIP(), "127.0.0.2");
  EXPECT_EQ(comm.RuredIP(), "127.0.0.2");
  EXPECT_EQ(comm.StrangerDatagrams(), 0u);

  // A new static address forgets the controller; the next Connect learns it again.
  StrangerAnswersFirst({});
  comm.ApplyRuredStaticIP(controller.Address());
  EXPECT_EQ(comm.ControllerIP(), "");
  ASSERT_TRUE(comm.Connect());
  EXPECT_EQ(comm.ControllerIP(), "127.0.0.1");
  EXPECT_EQ(comm.StrangerDatagrams(), 0u);
}

TEST_F(StrangerLink, FailedConnectLeavesNoControllerBehind) {
  ASSERT_TRUE(comm.Connect());
  controller.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{}; };
  EXPECT_FALSE(comm.Connect());
  EXPECT_EQ(comm.ControllerIP(), "");
}

TEST_F(StrangerLink, DroppedDatagramsAreLoggedOnlyWhenAskedFor) {
  ASSERT_TRUE(comm.Connect());
  StrangerAnswersFirst({AnswerFrame(md_ACK, {1, 0})});
  TSysStatus sys{};
  TPLCStatus plc{};
  ASSERT_TRUE(comm.ReadStatus(sys, plc));
  EXPECT_TRUE(gLinkLog.empty()) << "the link's category is silent by default";

  QLoggingCategory::setFilterRules(QStringLiteral("duradez.link.info=true"));
  ASSERT_TRUE(comm.ReadStatus(sys, plc));
  ASSERT_EQ(gLinkLog.size(), 1u);
  EXPECT_NE(gLinkLog[0].find("127.0.0.2"), std::string::npos) << gLinkLog[0];
  EXPECT_EQ(comm.StrangerDatagrams(), 2u);
}

// A stranger that sends as fast as it can, from its own thread, must not keep the
// link's receive handler busy for ever: the wait's timer still ends each attempt.
TEST_F(StrangerLink, FloodFromAStrangerDoesNotStallTheWait) {
  ASSERT_TRUE(comm.Connect());
  controller.Handler = [](const TPeerRequest &) { return std::vector<TByteVec>{}; };

  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = inet_addr("127.0.0.2");
  to.sin_addr.s_addr = inet_addr("127.0.0.1");
  to.sin_port = htons(comm.LocalPort());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> sent{0};
  std::thread flood([&] {
    const TByteVec frame = AnswerFrame(md_ACK, {1, 2});
    while (!stop)
      if (::sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) > 0) ++sent;
  });
  const bool answered = comm.Ping();
  stop = true;
  flood.join();
  ::close(fd);

  EXPECT_FALSE(answered);
  EXPECT_EQ(controller.Requests.size(), 4u);  // Connect's ping and three attempts, each ended by its timer
  EXPECT_GT(comm.StrangerDatagrams(), 0u);
  EXPECT_LE(comm.StrangerDatagrams(), sent.load());
}
