// The built program on a real X server (Xvfb) with a real tray (trayer, an
// XEmbed system tray): the icon is docked into the tray, also when the tray
// starts after the program; the window's frame as the window system sees it
// (exact caption, fixed size, on top). The window's own menu and shortcuts,
// driven by xdotool, with the tray and without one; a first start without
// settings. Skipped where those programs are missing.
#include "model/uSettingsTemplate.h"
#include "tests/support/MissingPart.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gmock/gmock.h>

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
// The program asks again for a tray every 5 s for 30 s.
constexpr std::chrono::milliseconds kLateTrayPatience{60000};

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
    env.remove("DBUS_SESSION_BUS_ADDRESS");  // the tray is the XEmbed one on this display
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
  bool MainWindowShown() {
    for (const std::string &line : Tree())
      if (line.find("\"" + kCaption + "\": (\"duradez\"") != std::string::npos) return true;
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
  EXPECT_TRUE(WaitUntil([&] { return IconDocked(); }, kLateTrayPatience)) << ::testing::PrintToString(Tree());
}

}  // namespace
