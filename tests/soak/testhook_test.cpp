// The test hook that the soak and footprint drivers steer the panel with: it
// must hand on commands only while the lifecycle takes them, refuse what it
// cannot parse, and close a connection that sends an endless line.
#include "app/TestHook.h"
#include "panel/uRoomPanel.h"
#include "tests/app/WindowFixture.h"

#include <QLocalSocket>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

using ::testing::StartsWith;

namespace {

class TTestHookTest : public TWindowTest {
protected:
  TTestHook &MakeHook() {
    fHook = new TTestHook(fWindow.App(), QString::fromStdString(fDir.File("hook")));
    return *fHook;
  }
  // Calls Answer directly, without going through the socket.
  std::string Ask(const char *ALine) { return fHook->Answer(ALine).toStdString(); }
  TTestHook *fHook = nullptr;  // owned by the window
};

TEST_F(TTestHookTest, SetReachesTheControllerOnlyInRun) {
  StartSim({"--frozen"});
  MakeWindow();
  MakeHook();
  EXPECT_EQ(Ask("state"), "psInit");
  // Before psRun a set is answered "dropped" and queues no write.
  EXPECT_EQ(Ask("set Light0OnOffVar 1"), "dropped");
  EXPECT_FALSE(fSession->WriteRequestsPending());

  ASSERT_FIRST_PASS_RUNS();
  // Discards the log entries so far, so that only the requests that follow the tick are counted.
  NewRequests();
  EXPECT_EQ(Ask("state"), "psRun");
  EXPECT_EQ(Ask("set Light0OnOffVar 1"), "ok");
  EXPECT_TRUE(fSession->WriteRequestsPending());
  // The tick sends the queued write, which should show up as exactly one 0x34 request.
  Tick();
  int writes = 0;
  for (const TSimLogEntry &e : NewRequests())
    if (e.command == 0x34) {
      ++writes;
      // One bit value: counts 1, 0, 0; address 0x0100; value 1.
      EXPECT_EQ(Upper(e.dataHex), "010000000000000101");
    }
  EXPECT_EQ(writes, 1);
}

TEST_F(TTestHookTest, RefusesWhatItCannotParse) {
  StartSim({"--frozen"});
  MakeWindow();
  MakeHook();
  ASSERT_FIRST_PASS_RUNS();
  for (const char *line :
       {"", "set", "set Light0OnOffVar", "set NoSuchRole 1", "set Light0OnOffVar one", "set Light0OnOffVar 99999999999",
        "set Light0OnOffVar 1 2", "reboot", "presence", "presence maybe"}) {
    EXPECT_THAT(Ask(line), StartsWith("error")) << line;
    EXPECT_FALSE(fSession->WriteRequestsPending()) << line;
  }
}

TEST_F(TTestHookTest, PresenceSamplingStopsAndStartsForAMeasurement) {
  // No simulator is started, because presence commands do not need one.
  MakeWindow();
  MakeHook();
  TPresenceMonitor &presence = *fWindow->Panel().Presence;
  EXPECT_EQ(Ask("presence on"), "ok");
  EXPECT_TRUE(presence.Running());
  EXPECT_EQ(Ask("presence off"), "ok");
  EXPECT_FALSE(presence.Running());
}

TEST_F(TTestHookTest, AnswersOverTheSocketAndDropsAnEndlessLine) {
  StartSim({"--frozen"});
  MakeWindow();
  ASSERT_TRUE(MakeHook().IsListening());
  fWindow->show();

  QLocalSocket client;
  client.connectToServer(QString::fromStdString(fDir.File("hook")));
  ASSERT_TRUE(client.waitForConnected(5000));
  // Two commands in one write get two answers, one per line.
  client.write("ping\nhide\n");
  QByteArray answers;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    answers += client.readAll();
    return answers.count('\n') == 2;
  }));
  EXPECT_EQ(answers, "pong\nok\n");
  EXPECT_FALSE(fWindow->isVisible());

  // A line longer than MaxLineLength with no newline makes the hook close the connection.
  client.write(QByteArray(TTestHook::MaxLineLength + 10, 'x'));
  EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }));
}

TEST(TestHookInstall, NothingListensWithoutTheVariable) {
  unsetenv(TTestHook::EnvName);
  TDuradezApp app;
  // With the variable unset, InstallTestHook returns null.
  EXPECT_EQ(InstallTestHook(app), nullptr);
}

}  // namespace
