// Finding and converting the pid switch, and waiting for a process.
#include "app/PidSwitch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

TEST(PidSwitch, IsFoundAsTheFirstMatchingParameter) {
  struct {
    std::vector<std::string> Params;
    bool Found;
    const char *Value;
  } cases[] = {
      {{}, false, ""},
      {{"pid:5"}, false, ""},  // no leading - or /
      {{"/pi"}, false, ""},    // too short
      {{"/pid:1234"}, true, "1234"},
      {{"/PID:1234"}, true, "1234"},
      {{"-Pid1234"}, true, "1234"},      // directly behind the switch
      {{"-pid", "1234"}, true, "1234"},  // as the next parameter
      {{"-pid", "-x"}, true, ""},        // the next one is a switch
      {{"/pid"}, true, ""},              // nothing behind it
      {{"/pid:"}, true, ""},
      {{"/pid:", "77"}, true, ""},  // a value behind the colon is the only one looked at
      {{"/pid::5"}, true, ":5"},    // one colon skipped, not two
      {{"/pidgin"}, true, "gin"},
      {{"x", "-a", "/pid:9", "/pid:10"}, true, "9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Params));
    TPidSwitch sw = FindPidSwitch(c.Params);
    EXPECT_EQ(sw.Found, c.Found);
    EXPECT_EQ(sw.Value, c.Value);
  }
}

TEST(PidSwitch, ConvertsDecimalIntegersOnly) {
  EXPECT_EQ(ConvertPidValue("1234"), 1234);
  EXPECT_EQ(ConvertPidValue("-7"), -7);
  EXPECT_EQ(ConvertPidValue("+7"), 7);
  EXPECT_EQ(ConvertPidValue("2147483647"), 2147483647);
  EXPECT_EQ(ConvertPidValue("-2147483648"), -2147483647 - 1);
  for (const char *bad : {"", "abc", "12x", " 12", "2147483648", "99999999999999999999", "-", "0x10", ":5"}) {
    SCOPED_TRACE(bad);
    try {
      ConvertPidValue(bad);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError &e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

TEST(PidSwitch, ABadValueStopsTheStartWithItsName) {
  const char *argv[] = {"duradez", "/pid:abc"};
  std::string error;
  EXPECT_FALSE(HonourPidSwitch(2, argv, error));
  EXPECT_THAT(error, ::testing::HasSubstr("'abc'"));
  const char *none[] = {"duradez", "/other"};
  EXPECT_TRUE(HonourPidSwitch(2, none, error));
}

pid_t StartSleep() {
  pid_t pid = 0;
  const char *argv[] = {"sleep", "600", nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) return -1;
  return pid;
}

// Waits in a thread; the process is ended (and reaped) only after a while,
// so a wait that returned early is seen as done before the end.
void ExpectWaitUntilEnd(void (*wait)(std::int32_t)) {
  pid_t child = StartSleep();
  ASSERT_GT(child, 0);
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    wait(child);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load()) << "returned while the process was still running";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  waiter.join();
  EXPECT_TRUE(done.load());
}

TEST(PidSwitch, WaitsForARunningProcess) { ExpectWaitUntilEnd(WaitForProcessEnd); }

TEST(PidSwitch, TheFallbackWaitsForARunningProcess) { ExpectWaitUntilEnd(WaitForProcessEndByPolling); }

TEST(PidSwitch, DoesNotWaitForAnEndedProcessOrOneThatCannotBeWaitedFor) {
  pid_t child = StartSleep();
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // Each of these would block this test forever if it waited.
  WaitForProcessEnd(child);
  WaitForProcessEndByPolling(child);
  WaitForProcessEnd(0);         // would be our process group
  WaitForProcessEnd(-1);        // would be every process
  WaitForProcessEnd(getpid());  // would never end
  std::string value = std::to_string(child);
  const char *argv[] = {"duradez", "-pid", value.c_str()};
  std::string error;
  EXPECT_TRUE(HonourPidSwitch(3, argv, error));
}

}  // namespace
