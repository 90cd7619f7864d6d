// The built program on a real X server (Xvfb) with a real tray (trayer, an
// XEmbed system tray): the icon is docked into the tray, also when the tray
// starts after the program; with a StatusNotifier host on a private session
// bus (duradez-sni-watcher) that comes after the program or restarts, the
// item registers with it; the window's frame as the window system sees it
// (exact caption, fixed size, on top). The window's own menu and shortcuts,
// driven by xdotool, with the tray and without one; a first start without
// settings. Skipped where those programs are missing.
#include "model/uSettingsTemplate.h"
#include "tests/support/MissingPart.h"
#include "tests/support/PanelProcesses.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int kPatienceMs = 30000;

const std::string kCaption = "Duradez v" DURADEZ_EXPECTED_VERSION " - Demo";

int Indent(const std::string &ALine) { return static_cast<int>(ALine.find_first_not_of(' ')); }

class XTrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "trayer", "xwininfo", "xprop"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) return MissingPart(tool);
    // -displayfd: the server picks a free display and tells its number.
    // -noreset: by default the server resets when its last client leaves, and a
    // client that connects during the reset (trayer right after an xwininfo)
    // is refused with "cannot open display".
    fServer.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(fServer.waitForStarted(kPatienceMs));
    ASSERT_TRUE(WaitUntil([&] {
      fServer.waitForReadyRead(100);
      fDisplayOut += fServer.readAllStandardOutput().toStdString();
      return fDisplayOut.find('\n') != std::string::npos;
    }));
    fDisplay = ":" + fDisplayOut.substr(0, fDisplayOut.find('\n'));

    const std::string settings = fDir.File("sim.reg");
    fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(fDir.File("user.reg"), std::ios::binary | std::ios::trunc)
        << ReadTextFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n\"AlwaysOnTop\"=dword:00000001\n";
  }

  void TearDown() override {
    for (QProcess *process : {&fPanel, &fTray, &fServer}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(kPatienceMs)) process->kill();
      process->waitForFinished(kPatienceMs);
    }
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(fDisplay));
    env.remove("WAYLAND_DISPLAY");
    // The tray is the XEmbed one on this display, unless the test put a bus of its own up.
    if (fBusAddress.empty())
      env.remove("DBUS_SESSION_BUS_ADDRESS");
    else
      env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(fBusAddress));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(fDir.File("user.reg")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    return env;
  }

  void Start(QProcess &AProcess, const QString &AProgram, const QStringList &AArgs) {
    AProcess.setProcessEnvironment(Environment());
    AProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    AProcess.start(AProgram, AArgs);
    ASSERT_TRUE(AProcess.waitForStarted(kPatienceMs));
  }
  void StartTray() {
    Start(fTray, "trayer",
          {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100", "--heighttype", "pixel",
           "--height", "24"});
  }
  void StartPanel() { Start(fPanel, DURADEZ_EXE, {}); }

  std::string Run(const QString &AProgram, const QStringList &AArgs) {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(AProgram, AArgs);
    tool.waitForFinished(kPatienceMs);
    return tool.readAllStandardOutput().toStdString();
  }
  std::vector<std::string> Tree() {
    std::vector<std::string> lines;
    std::istringstream text(Run("xwininfo", {"-root", "-tree"}));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  bool MainWindowShown() { return MainWindowShownAs(kCaption + "\": (\"duradez\""); }
  bool MainWindowShownAs(const std::string &ACaptionStart) {
    for (const std::string &line : Tree())
      if (line.find("\"" + ACaptionStart) != std::string::npos) return true;
    return false;
  }
  // A window of the program inside the tray's window.
  bool IconDocked() {
    const std::vector<std::string> lines = Tree();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find("(\"panel\" \"trayer\")") == std::string::npos) continue;
      for (std::size_t j = i + 1; j < lines.size() && Indent(lines[j]) > Indent(lines[i]); ++j)
        if (lines[j].find("(\"duradez\" \"Duradez\")") != std::string::npos) return true;
    }
    return false;
  }

  TTempDir fDir;
  QProcess fServer, fTray, fPanel;
  std::string fDisplayOut, fDisplay;
  std::string fBusAddress;  // a private session bus; empty: none
  std::unique_ptr<TSimProcess> fSim;
};

// The window's own menu and shortcuts, with a real tray (true) and without one.
class XWindowMenuTest : public XTrayTest {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) return MissingPart("xdotool");
    XTrayTest::SetUp();
  }

  // Starts the panel (with the tray first when AWithTray) and waits for the
  // window, and for the icon in the tray; the window's id.
  std::string StartShown(bool AWithTray) {
    if (AWithTray) StartTray();
    StartPanel();
    EXPECT_TRUE(WaitUntil([&] { return MainWindowShown() && (!AWithTray || IconDocked()); }))
        << ::testing::PrintToString(Tree());
    return WindowNamed("^" + kCaption + "$");
  }
  std::string WindowNamed(const std::string &APattern) {
    std::string id;
    WaitUntil([&] {
      std::istringstream ids(Run("xdotool", {"search", "--name", QString::fromStdString(APattern)}));
      return static_cast<bool>(std::getline(ids, id)) && !id.empty();
    });
    return id;
  }
  bool WindowExists(const std::string &AName) {
    for (const std::string &line : Tree())
      if (line.find("\"" + AName + "\"") != std::string::npos) return true;
    return false;
  }
  void XDo(const QStringList &AArgs) { Run("xdotool", AArgs); }
  // Sends AArgs again and again (each time AEvent has not come within a
  // second): a key may reach the window before the window system lets it in.
  bool RepeatUntil(const QStringList &AArgs, const std::function<bool()> &AEvent) {
    return WaitUntil([&] {
      XDo(AArgs);
      return WaitUntil(AEvent, std::chrono::seconds(1));
    });
  }
  bool Ended() { return fPanel.state() == QProcess::NotRunning || fPanel.waitForFinished(100); }
};

class XWindowMenuExitTest : public XWindowMenuTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(XWindowMenuExitTest, TheWindowsMenuOpensOnThePanelAndItsExitEndsTheProgramCleanly) {
  const auto [withTray, byKey] = GetParam();
  EXPECT_THAT(ReadTextFile(fDir.File("user.reg")), Not(HasSubstr("\"Left\"")));
  const std::string id = StartShown(withTray);
  ASSERT_FALSE(id.empty());
  if (byKey)
    XDo({"windowfocus", QString::fromStdString(id), "key", "Menu"});
  else
    XDo({"mousemove", "--window", QString::fromStdString(id), "300", "200", "click", "3"});
  // "E&xit" through its accelerator, in the menu that opened.
  ASSERT_TRUE(RepeatUntil({"key", "x"}, [&] { return Ended(); }));
  EXPECT_EQ(fPanel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel.exitCode(), 0);
  // Ending cleanly wrote the user settings, the window's position among them.
  EXPECT_THAT(ReadTextFile(fDir.File("user.reg")), HasSubstr("\"Left\"="));
}

INSTANTIATE_TEST_SUITE_P(TrayAndOpening, XWindowMenuExitTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &AInfo) {
                           return std::string(std::get<0>(AInfo.param) ? "Tray" : "NoTray") +
                                  (std::get<1>(AInfo.param) ? "MenuKey" : "RightClick");
                         });

class XShortcutTest : public XWindowMenuTest, public ::testing::WithParamInterface<bool> {};

TEST_P(XShortcutTest, CtrlCommaOpensTheOptionsAndCtrlQEnds) {
  const std::string id = StartShown(GetParam());
  ASSERT_FALSE(id.empty());
  const QString window = QString::fromStdString(id);
  ASSERT_TRUE(RepeatUntil({"windowfocus", window, "key", "ctrl+comma"}, [&] { return WindowExists("Options"); }))
      << ::testing::PrintToString(Tree());
  const QString dialog = QString::fromStdString(WindowNamed("^Options$"));
  ASSERT_TRUE(RepeatUntil({"windowfocus", dialog, "key", "Escape"}, [&] { return !WindowExists("Options"); }));
  ASSERT_TRUE(RepeatUntil({"windowfocus", window, "key", "ctrl+q"}, [&] { return Ended(); }));
  EXPECT_EQ(fPanel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTray, XShortcutTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &AInfo) {
                           return AInfo.param ? std::string("Tray") : std::string("NoTray");
                         });

// A first start without a settings file: the caption says so and the file
// then written is the commented template; filled in, the next start is a
// panel like any other.
TEST_F(XTrayTest, AFirstStartWithoutSettingsSaysNotSetUpAndLeavesTheTemplate) {
  const std::string file = fDir.File("user.reg");
  const std::string values = ReadTextFile(file);
  std::filesystem::remove(file);
  StartPanel();
  const std::string notSetUp = "\"Duradez \u2013 not set up\": (\"duradez\"";
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string &line : Tree())
      if (line.find(notSetUp) != std::string::npos) return true;
    return false;
  })) << ::testing::PrintToString(Tree());
  fPanel.terminate();
  ASSERT_TRUE(fPanel.waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel.exitCode(), 0);
  const std::string written = ReadTextFile(file);
  for (const TSettingsEntry &entry : SettingsEntries())
    EXPECT_THAT(written, HasSubstr("; " + entry.Name + ":")) << entry.Name;

  // The values go in under the key, below the template's comments.
  std::ofstream(file, std::ios::binary | std::ios::app) << values.substr(values.find("\"UserName\""));
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); })) << ::testing::PrintToString(Tree());
  for (const std::string &line : Tree()) EXPECT_THAT(line, Not(HasSubstr("not set up")));
}

// A first start without settings to a panel that polls the simulator, by
// keyboard alone: the window's menu (the menu key) leads to the room setup;
// the address typed, the variables read and the settings written, the
// program starts again on them and polls the room it was given.
TEST_F(XWindowMenuTest, AFirstStartIsSetUpByKeyboardToAPanelThatPolls) {
  const std::string file = fDir.File("user.reg");
  std::filesystem::remove(file);
  const std::string at = fSim->Address() + ":" + std::to_string(fSim->Port());
  StartPanel();
  const std::string id = WindowNamed("^Duradez \u2013 not set up$");
  ASSERT_FALSE(id.empty()) << ::testing::PrintToString(Tree());
  const QString window = QString::fromStdString(id);
  // "Set &up the room…" by its accelerator, in the menu the menu key opened.
  ASSERT_TRUE(RepeatUntil({"windowfocus", window, "key", "Menu", "u"}, [&] { return WindowExists("Set up the room"); }))
      << ::testing::PrintToString(Tree());
  const QString dialog = QString::fromStdString(WindowNamed("^Set up the room$"));
  // Alt+T: the address field; Enter reads the controller's variables; Alt+W
  // writes once the read has made it possible (before, the button is greyed).
  // Again when nothing is written: a key may come before the window system
  // lets it in, and the read takes its time.
  auto isWritten = [&] { return ReadTextFile(file).find("\"Light0OnOffVar\"=\"Light0\"") != std::string::npos; };
  ASSERT_TRUE(WaitUntil([&] {
    XDo({"windowfocus", dialog, "key", "alt+t", "ctrl+a", "type", QString::fromStdString(at)});
    XDo({"windowfocus", dialog, "key", "Return"});
    return WaitUntil(
        [&] {
          XDo({"windowfocus", dialog, "key", "alt+w"});
          return WaitUntil(isWritten, std::chrono::seconds(1));
        },
        std::chrono::seconds(10));
  })) << ReadTextFile(file);
  // The program starts again on the written settings and polls the simulator.
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
  EXPECT_EQ(fPanel.exitCode(), 0);
  ASSERT_TRUE(WaitUntil([&] {
    for (const TSimLogEntry &entry : fSim->Log())
      if (entry.command == 0x33) return true;
    return false;
  }));
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShownAs("Duradez v" DURADEZ_EXPECTED_VERSION " - "); }))
      << ::testing::PrintToString(Tree());
  const std::string written = ReadTextFile(file);
  // The template of the first start, with the values under their comments.
  EXPECT_THAT(written, HasSubstr("; Light0OnOffVar: the variable for light 0 on/off"));
  EXPECT_THAT(written,
              HasSubstr("; setup: proposed Light0 (bit, \"Ceiling light, desk\")\n\"Light0OnOffVar\"=\"Light0\"\n"));
  EXPECT_LT(written.find("; Light0OnOffVar:"), written.find("\"Light0OnOffVar\"="));
  for (const std::string &line :
       std::vector<std::string>{"\"RuredNad\"=dword:000003e8\n", "\"DoorOpenRequestVar\"=\"DoorOpenRequest\"\n",
                                "\"RuredStaticIP\"=\"" + at + "\"\n"})  // typed, so written
    EXPECT_THAT(written, HasSubstr(line));
  // The adapter only when the one that reached the simulator is not the default one, and then with its reason.
  if (written.find("\"EthernetAdapterID\"=\"lo\"") != std::string::npos) {
    EXPECT_THAT(written, HasSubstr("; setup: the adapter that reached the controller; the default adapter ("));
  }
  // The restarted copy is no child of the test: ended by its id.
  for (pid_t pid : PanelsOf(DURADEZ_EXE, file)) kill(pid, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return PanelsOf(DURADEZ_EXE, file).empty(); }));
}

TEST_F(XTrayTest, TheIconIsDockedAndTheFrameIsFixedOnTopWithTheExactCaption) {
  StartTray();
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShown() && IconDocked(); })) << ::testing::PrintToString(Tree());

  // Found by its name: the window system's caption is the window's, with nothing appended.
  const std::string props = Run("xprop", {"-name", QString::fromStdString(kCaption)});
  EXPECT_THAT(props, HasSubstr("_NET_WM_STATE_ABOVE"));
  EXPECT_THAT(props, HasSubstr("program specified minimum size: 610 by 370"));
  EXPECT_THAT(props, HasSubstr("program specified maximum size: 610 by 370"));

  fPanel.terminate();
  ASSERT_TRUE(fPanel.waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel.exitCode(), 0);
}

TEST_F(XTrayTest, ATrayThatStartsAfterTheProgramGetsTheIcon) {
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); }));
  EXPECT_FALSE(IconDocked());
  StartTray();
  EXPECT_TRUE(WaitUntil([&] { return IconDocked(); })) << ::testing::PrintToString(Tree());
}

// A StatusNotifier host on a private session bus, the program on Xvfb without an XEmbed tray.
class StatusNotifierTest : public XTrayTest {
protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) return MissingPart("dbus-daemon");
    XTrayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fBusDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(fBusDaemon.waitForStarted(kPatienceMs));
    std::string address;
    ASSERT_TRUE(WaitUntil([&] {
      fBusDaemon.waitForReadyRead(100);
      address += fBusDaemon.readAllStandardOutput().toStdString();
      return address.find('\n') != std::string::npos;
    }));
    fBusAddress = address.substr(0, address.find('\n'));
  }
  void TearDown() override {
    for (QProcess *process : {&fWatcher, &fPanel, &fBusDaemon}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(kPatienceMs)) process->kill();
      process->waitForFinished(kPatienceMs);
    }
    XTrayTest::TearDown();
  }

  // A watcher writing to ALog; returns once it owns its name.
  void StartWatcher(const std::string &ALog) {
    Start(fWatcher, DURADEZ_SNI_WATCHER, {QString::fromStdString(ALog)});
    ASSERT_TRUE(WaitUntil([&] { return ReadTextFile(ALog).find("ready\n") != std::string::npos; }));
  }
  void StopWatcher() {
    fWatcher.terminate();
    ASSERT_TRUE(fWatcher.waitForFinished(kPatienceMs));
  }
  // The lines of the items that registered with the watcher writing to ALog.
  static std::vector<std::string> Items(const std::string &ALog) {
    std::vector<std::string> items;
    std::istringstream text(ReadTextFile(ALog));
    for (std::string line; std::getline(text, line);)
      if (line.rfind("item ", 0) == 0) items.push_back(line);
    return items;
  }
  // The item as the host sees it: the program's title, its tool tip, a picture and the menu.
  static void ExpectThePanelsItem(const std::string &ALine) {
    EXPECT_THAT(ALine, HasSubstr(" tooltip=Duradez "));
    EXPECT_THAT(ALine, Not(HasSubstr(" icon=0x0 ")));
    EXPECT_THAT(ALine, ::testing::ContainsRegex(" menu=/.+"));
  }

  QProcess fBusDaemon, fWatcher;
};

TEST_F(StatusNotifierTest, AHostThatComesAfterTheProgramGetsTheItem) {
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShown(); }));
  const std::string log = fDir.File("watcher.log");
  StartWatcher(log);
  ASSERT_TRUE(WaitUntil([&] { return !Items(log).empty(); })) << ReadTextFile(log);
  ASSERT_EQ(Items(log).size(), 1u) << ReadTextFile(log);
  ExpectThePanelsItem(Items(log).front());
}

TEST_F(StatusNotifierTest, AHostThatRestartsGetsTheItemAgain) {
  const std::string first = fDir.File("first.log");
  StartWatcher(first);
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return !Items(first).empty(); })) << ReadTextFile(first);
  ExpectThePanelsItem(Items(first).front());
  StopWatcher();
  const std::string second = fDir.File("second.log");
  StartWatcher(second);
  ASSERT_TRUE(WaitUntil([&] { return !Items(second).empty(); })) << ReadTextFile(second);
  ExpectThePanelsItem(Items(second).front());
}

}  // namespace
