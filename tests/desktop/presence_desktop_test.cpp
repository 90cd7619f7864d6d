// Presence from the person's real activity, with the built program hidden as
// in the tray and nothing but the keyboard used, against duradez-sim:
//   - on X11 (Xvfb), keys typed with xdotool while the pointer stands parked
//     outside the panel;
//   - on GNOME under Wayland: the real compositor (mutter, headless, on a
//     private session bus as dbus-run-session makes one), the panel on Qt's
//     Wayland platform, keys injected as a remote-desktop client does through
//     org.gnome.Mutter.RemoteDesktop.
//   - on X11 with a compositor's idle monitor that is slow to answer
//     (duradez-idle-monitor on a private session bus): the window answers
//     while the monitor holds its answers, and presence goes on.
// Typing gives presence requests at the simulator at the pace of the rules (at
// most one in every five seconds, at least one in every five seconds of
// activity, counted with one request of slack); no input gives none. Skipped,
// with the reason, where the programs are missing or the compositor cannot
// start. And on X11 and on GNOME under Wayland, a hidden panel with nobody
// active runs no timer but the pass timer.
#include "tests/support/HookClient.h"
#include "tests/support/MissingPart.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPatienceMs = 30000;
constexpr int kReadRandom = 0x33;
constexpr int kWriteRandom = 0x34;
// A hidden panel runs a pass every 10 s; this only guards against a hang.
constexpr std::chrono::milliseconds kPassPatience{60000};
// The rules' gap, in seconds.
constexpr double kGap = 5.0;
// How long the person types, and how long nobody does anything.
constexpr auto kTyping = std::chrono::seconds(16);
constexpr auto kQuiet = std::chrono::seconds(12);
// After the last key at most one more request is due, a gap later.
constexpr auto kAfterTyping = std::chrono::seconds(8);

void Stop(QProcess &AProcess) {
  if (AProcess.state() == QProcess::NotRunning) return;
  AProcess.terminate();
  if (!AProcess.waitForFinished(kPatienceMs)) AProcess.kill();
  AProcess.waitForFinished(kPatienceMs);
}

class PresenceDesktopTest : public ::testing::Test {
protected:
  void TearDown() override { Stop(fPanel); }

  // The simulator and a hive bound to it on loopback.
  void StartSim() {
    const std::string settings = fDir.File("sim.reg");
    fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(fDir.File("user.reg"), std::ios::binary | std::ios::trunc)
        << ReadTextFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n";
  }

  // The panel with --verbose, its log in a file, steered through the test hook.
  void StartPanel(QProcessEnvironment AEnv) {
    AEnv.insert("DURADEZ_REGISTRY", QString::fromStdString(fDir.File("user.reg")));
    AEnv.insert("DURADEZ_TEST_HOOK", QString::fromStdString(fDir.File("hook")));
    AEnv.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    fPanel.setProcessEnvironment(AEnv);
    fPanel.setStandardOutputFile(QProcess::nullDevice());
    fPanel.setStandardErrorFile(QString::fromStdString(PanelLogPath()));
    fPanel.start(DURADEZ_EXE, {"--verbose"});
    ASSERT_TRUE(fPanel.waitForStarted(kPatienceMs));
  }
  std::string PanelLogPath() const { return fDir.File("panel.log"); }

  std::string Hook(const std::string &ACommand) const { return AskHook(fDir.File("hook"), ACommand); }

  // The panel runs on the room, says which activity source it uses, and is hidden as in the tray.
  void HideRunningPanel(const std::string &ASource) {
    ASSERT_TRUE(WaitUntil([&] { return Hook("state") == "psRun"; })) << ReadTextFile(PanelLogPath());
    // The source is chosen when the desktop answers, which may come after the
    // first pass (a monitor that was holding its answer has just let go).
    const std::string chosen = "Presence from " + ASource + " ";
    WaitUntil([&] { return ReadTextFile(PanelLogPath()).find(chosen) != std::string::npos; });
    EXPECT_THAT(ReadTextFile(PanelLogPath()), HasSubstr(chosen));
    ASSERT_EQ(Hook("hide"), "ok");
  }

  // The panel's writes so far. Nothing but presence writes here: nobody uses the panel.
  int Writes() const {
    int writes = 0;
    for (const TSimLogEntry &entry : fSim->Log())
      if (entry.command == kWriteRandom) ++writes;
    return writes;
  }

  // Nobody does anything for a while: no request. Then APress types a key
  // every 300 ms (and whatever it takes itself) for a while: requests at the
  // pace of the rules.
  void ExpectThePaceOfTheRules(const std::function<void()> &APress) {
    const int atStart = Writes();
    std::this_thread::sleep_for(kQuiet);
    EXPECT_EQ(Writes(), atStart) << "requests without any input";

    const auto first = Clock::now();
    auto last = first;
    while (last - first < kTyping) {
      APress();
      last = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const double typed = std::chrono::duration<double>(last - first).count();
    // One at the first key and one more in every gap of activity; one more
    // for the input in the last gap may follow.
    const int least = static_cast<int>(std::floor(typed / kGap));
    const int most = static_cast<int>(std::floor(typed / kGap)) + 2;
    EXPECT_TRUE(WaitUntil([&] { return Writes() - atStart >= least; }))
        << Writes() - atStart << " in " << typed << " s";
    std::this_thread::sleep_until(last + kAfterTyping);
    const int made = Writes() - atStart;
    EXPECT_GE(made, least) << "typed for " << typed << " s";
    EXPECT_LE(made, most) << "typed for " << typed << " s";
  }

  // Hidden with nobody active, nothing but the passes wakes the panel: over a
  // run of passes (one poll each at the simulator) the main thread runs no
  // timer but the pass timer, one event a pass (and now and then one more
  // where it fires a millisecond before the pass is due and is armed again).
  // Qt's own timers of the time before the hide end by themselves (its font
  // cache ages the text drawn then, every 10 s for a while): the run begins
  // after two passes that ran no other timer, and a timer that runs all along (of
  // every 5 s, or one that every pass starts) never lets it begin, or adds
  // one a pass. Counted by events, not by time: a slow machine only makes the
  // run longer.
  void ExpectOnlyThePassesWakeThePanel() {
    constexpr int kSettlePasses = 10;
    constexpr int kPasses = 4;
    const auto polls = [&] {
      int count = 0;
      for (const TSimLogEntry &entry : fSim->Log())
        if (entry.command == kReadRandom && entry.answered) ++count;
      return count;
    };
    const auto timers = [&] { return std::stol(Hook("timers")); };
    int from = polls();
    long timersFrom = timers();
    // Two quiet passes in a row: a timer of about the passes' period may
    // now and then fall into the next pass's share.
    int quiet = 0;
    std::string perPass;
    for (int pass = 0; pass < kSettlePasses && quiet < 2; ++pass) {
      ASSERT_TRUE(WaitUntil([&] { return polls() > from; }, kPassPatience));
      from = polls();
      const long now = timers();
      quiet = now - timersFrom <= 1 ? quiet + 1 : 0;
      perPass += std::to_string(now - timersFrom) + " ";
      timersFrom = now;
    }
    ASSERT_EQ(quiet, 2) << "no two passes in a row ran no timer besides the pass timer; timer events a pass: "
                        << perPass;
    ASSERT_TRUE(WaitUntil([&] { return polls() >= from + kPasses; }, kPassPatience * kPasses));
    const long run = timers() - timersFrom;
    const int passes = polls() - from;
    std::cout << run << " timer events in " << passes << " passes\n";
    EXPECT_LE(run, passes + 2) << "timer events in " << passes << " passes of a hidden idle panel";
  }

  TTempDir fDir;
  std::unique_ptr<TSimProcess> fSim;
  QProcess fPanel;
};

// ---------------------------------------------------------------------------
// X11
// ---------------------------------------------------------------------------

class PresenceX11Test : public PresenceDesktopTest {
protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "xdotool"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) return MissingPart(tool);
    fServer.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(fServer.waitForStarted(kPatienceMs));
    std::string out;
    ASSERT_TRUE(WaitUntil([&] {
      fServer.waitForReadyRead(100);
      out += fServer.readAllStandardOutput().toStdString();
      return out.find('\n') != std::string::npos;
    }));
    fDisplay = ":" + out.substr(0, out.find('\n'));
    StartSim();
  }
  void TearDown() override {
    PresenceDesktopTest::TearDown();
    Stop(fServer);
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(fDisplay));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");  // no GNOME here: the X server's own idle time
    return env;
  }
  void Xdotool(const QStringList &AArgs) {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start("xdotool", AArgs);
    ASSERT_TRUE(tool.waitForFinished(kPatienceMs));
    ASSERT_EQ(tool.exitCode(), 0);
  }

  QProcess fServer;
  std::string fDisplay;
};

TEST_F(PresenceX11Test, AHiddenIdlePanelRunsNoTimerButThePassTimer) {
  Xdotool({"mousemove", "1020", "760"});
  StartPanel(Environment());
  HideRunningPanel("x11");
  ExpectOnlyThePassesWakeThePanel();
}

TEST_F(PresenceX11Test, KeysAloneWithTheWindowHiddenGiveRequestsAtThePaceOfTheRules) {
  // Parked in the far corner before the panel starts, away from where it shows.
  Xdotool({"mousemove", "1020", "760"});
  StartPanel(Environment());
  HideRunningPanel("x11");
  ExpectThePaceOfTheRules([&] { Xdotool({"key", "shift"}); });
}

// ---------------------------------------------------------------------------
// A compositor that answers late
// ---------------------------------------------------------------------------

class PresenceSlowMonitorTest : public PresenceX11Test {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return MissingPart("dbus-daemon");
    PresenceX11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fBusDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(fBusDaemon.waitForStarted(kPatienceMs));
    ASSERT_TRUE(WaitUntil([&] {
      fBusDaemon.waitForReadyRead(100);
      fAddress += fBusDaemon.readAllStandardOutput().toStdString();
      return fAddress.find('\n') != std::string::npos;
    }));
    fAddress.erase(fAddress.find('\n'));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(fAddress));
    fMonitor.setProcessEnvironment(env);
    fMonitor.setProcessChannelMode(QProcess::ForwardedChannels);
    fMonitor.start(DURADEZ_IDLE_MONITOR, {QString::fromStdString(MonitorLogPath())});
    ASSERT_TRUE(fMonitor.waitForStarted(kPatienceMs));
    ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(MonitorLogPath()).find("ready\n") != std::string::npos; }));
  }
  void TearDown() override {
    Stop(fPanel);
    fMonitor.closeWriteChannel();  // the monitor ends with its input
    if (!fMonitor.waitForFinished(kPatienceMs)) Stop(fMonitor);
    Stop(fBusDaemon);
    PresenceX11Test::TearDown();
  }

  std::string MonitorLogPath() const { return fDir.File("monitor.log"); }
  void Monitor(const std::string &ACommand) {
    fMonitor.write((ACommand + "\n").c_str());
    ASSERT_TRUE(fMonitor.waitForBytesWritten(kPatienceMs));
  }
  // The calls the monitor has taken and not answered yet, by serial.
  std::set<int> Held() const {
    std::set<int> held;
    std::istringstream log(ReadTextFile(MonitorLogPath()));
    for (std::string word; log >> word;) {
      int serial = 0;
      if (word == "call" && log >> serial) held.insert(serial);
      if (word == "reply" && log >> serial) held.erase(serial);
    }
    return held;
  }
  // What the panel logged of calls to the idle monitor that came to nothing
  // (a time-out among them: a window that waited gave up waiting).
  std::string FailedCalls() const {
    std::string failed;
    std::istringstream log(ReadTextFile(PanelLogPath()));
    for (std::string line; std::getline(log, line);)
      if (line.find("org.gnome.Mutter.IdleMonitor") != std::string::npos && line.find("failed") != std::string::npos)
        failed += line + "\n";
    return failed;
  }

  QProcessEnvironment PanelEnvironment() const {
    QProcessEnvironment env = Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(fAddress));
    return env;
  }

  QProcess fBusDaemon, fMonitor;
  std::string fAddress;
};

TEST_F(PresenceSlowMonitorTest, TheWindowAnswersWhileTheMonitorHoldsItsAnswerAndPresenceGoesOn) {
  Xdotool({"mousemove", "1020", "760"});
  // The first question, whether there is an idle monitor at all, gets no answer yet.
  Monitor("hold");
  StartPanel(PanelEnvironment());
  ASSERT_TRUE(WaitUntil([&] { return !Held().empty(); })) << ReadTextFile(MonitorLogPath());
  const std::set<int> held = Held();
  EXPECT_EQ(Hook("ping"), "pong");
  const std::set<int> stillHeld = Held();
  EXPECT_TRUE(std::includes(stillHeld.begin(), stillHeld.end(), held.begin(), held.end()));
  EXPECT_EQ(FailedCalls(), "") << "the window waited for the monitor until it gave up";
  // From now on every answer comes 1.8 s late.
  Monitor("delay 1800");
  Monitor("release");
  HideRunningPanel("gnome");

  // The person types; between the keys the test asks the window again and again.
  std::vector<double> answerMs;
  int answeredWhileHeld = 0;
  ExpectThePaceOfTheRules([&] {
    Monitor("input");
    const auto next = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < next) {
      const std::set<int> before = Held();
      const auto sent = Clock::now();
      ASSERT_EQ(Hook("ping"), "pong");
      answerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
      const std::set<int> after = Held();
      if (std::any_of(before.begin(), before.end(), [&](int ASerial) { return after.count(ASerial) > 0; }))
        ++answeredWhileHeld;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // A window that waits for the monitor answers nothing while a call is held.
  EXPECT_GT(answeredWhileHeld, 0);
  EXPECT_EQ(FailedCalls(), "");
  std::sort(answerMs.begin(), answerMs.end());
  ASSERT_FALSE(answerMs.empty());
  std::cout << "ping answers with the monitor 1.8 s late: " << answerMs.size() << ", median "
            << answerMs[answerMs.size() / 2] << " ms, max " << answerMs.back() << " ms; " << answeredWhileHeld
            << " sent and answered while a call was held\n";
}

// ---------------------------------------------------------------------------
// GNOME under Wayland
// ---------------------------------------------------------------------------

class PresenceGnomeWaylandTest : public PresenceDesktopTest {
protected:
  static constexpr const char *kDisplay = "duradez-presence-0";
  static constexpr const char *kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
  static constexpr const char *kIdleMonitor = "org.gnome.Mutter.IdleMonitor";

  void SetUp() override {
    for (const char *tool : {"mutter", "dbus-daemon"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) return MissingPart(tool);
    const std::filesystem::path plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/libqwayland-generic.so";
    if (!std::filesystem::exists(plugin)) return MissingPart("Qt's Wayland platform (qt6-wayland)");

    // A private session bus, as dbus-run-session makes one, that outlives nothing of ours.
    fBusDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(fBusDaemon.waitForStarted(kPatienceMs));
    ASSERT_TRUE(WaitUntil([&] {
      fBusDaemon.waitForReadyRead(100);
      fAddress += fBusDaemon.readAllStandardOutput().toStdString();
      return fAddress.find('\n') != std::string::npos;
    }));
    fAddress.erase(fAddress.find('\n'));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(fAddress));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    fMutter.setProcessEnvironment(env);
    fMutter.setProcessChannelMode(QProcess::MergedChannels);
    fMutter.start("mutter", {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800",
                             QString("--wayland-display=") + kDisplay});
    ASSERT_TRUE(fMutter.waitForStarted(kPatienceMs));

    fBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(fAddress), "duradez-presence-test"));
    ASSERT_TRUE(fBus->isConnected());
    const bool up = WaitUntil([&] {
      QCoreApplication::processEvents();  // for QProcess to see mutter end
      return fMutter.state() == QProcess::Running && fBus->interface()->isServiceRegistered(kRemoteDesktop) &&
             fBus->interface()->isServiceRegistered(kIdleMonitor) && std::filesystem::exists(fDir.File(kDisplay));
    });
    if (!up)
      return PartDown("mutter (headless, with its remote desktop and idle monitor)",
                      ProcessEnd(fMutter) + "; its output:\n" + fMutter.readAll().toStdString());
    StartSim();
  }

  void TearDown() override {
    PresenceDesktopTest::TearDown();
    if (fBus) {
      if (!fSession.isEmpty()) Call(fSession, "org.gnome.Mutter.RemoteDesktop.Session", "Stop");
      QDBusConnection::disconnectFromBus("duradez-presence-test");
      fBus.reset();
    }
    Stop(fMutter);
    Stop(fBusDaemon);
  }

  static std::string ProcessEnd(const QProcess &AProcess) {
    if (AProcess.state() == QProcess::Running) return "still running, but its services did not appear";
    return "it ended with exit code " + std::to_string(AProcess.exitCode());
  }

  QDBusMessage Call(const QString &APath, const QString &AInterface, const QString &AMethod,
                    const QVariantList &AArgs = {}, const QString &AService = kRemoteDesktop) {
    QDBusMessage message = QDBusMessage::createMethodCall(AService, APath, AInterface, AMethod);
    message.setArguments(AArgs);
    return fBus->call(message, QDBus::Block, kPatienceMs);
  }

  // A remote-desktop session of our own bus connection; it ends with the connection.
  void StartRemoteDesktop() {
    const QDBusMessage created = Call("/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession");
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    fSession = created.arguments().value(0).value<QDBusObjectPath>().path();
    ASSERT_FALSE(fSession.isEmpty());
    const QDBusMessage started = Call(fSession, "org.gnome.Mutter.RemoteDesktop.Session", "Start");
    ASSERT_EQ(started.type(), QDBusMessage::ReplyMessage) << started.errorMessage().toStdString();
  }
  void Session(const QString &AMethod, const QVariantList &AArgs) {
    const QDBusMessage reply = Call(fSession, "org.gnome.Mutter.RemoteDesktop.Session", AMethod, AArgs);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << AMethod.toStdString() << ": " << reply.errorMessage().toStdString();
  }
  void PressShift() {
    constexpr uint kLeftShift = 42;  // evdev code
    Session("NotifyKeyboardKeycode", {QVariant::fromValue(kLeftShift), true});
    Session("NotifyKeyboardKeycode", {QVariant::fromValue(kLeftShift), false});
  }
  std::uint64_t IdleTime() {
    const QDBusMessage reply =
        Call("/org/gnome/Mutter/IdleMonitor/Core", kIdleMonitor, "GetIdletime", {}, kIdleMonitor);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    return reply.arguments().value(0).toULongLong();
  }

  QProcessEnvironment PanelEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("WAYLAND_DISPLAY", kDisplay);
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(fAddress));
    return env;
  }

  QProcess fBusDaemon, fMutter;
  std::string fAddress;
  std::unique_ptr<QDBusConnection> fBus;
  QString fSession;
};

TEST_F(PresenceGnomeWaylandTest, AHiddenIdlePanelRunsNoTimerButThePassTimer) {
  StartPanel(PanelEnvironment());
  HideRunningPanel("gnome");
  ExpectOnlyThePassesWakeThePanel();
}

TEST_F(PresenceGnomeWaylandTest, InjectedKeysWithThePanelHiddenGiveRequestsAtThePaceOfTheRules) {
  StartRemoteDesktop();
  // The injection reaches the compositor's idle time: it falls after each event.
  for (const auto &inject : std::vector<std::function<void()>>{[&] { PressShift(); },
                                                               [&] {
                                                                 Session("NotifyPointerMotionRelative", {3.0, 2.0});
                                                               }}) {
    ASSERT_TRUE(WaitUntil([&] { return IdleTime() >= 500; }));
    const std::uint64_t before = IdleTime();
    inject();
    EXPECT_LT(IdleTime(), before);
  }

  StartPanel(PanelEnvironment());
  HideRunningPanel("gnome");
  ExpectThePaceOfTheRules([&] { PressShift(); });
}

}  // namespace
