// The built program on a real X server (Xvfb) with a real tray (trayer, an
// XEmbed system tray): the icon is docked into the tray, also when the tray
// starts after the program; the window's frame as the window system sees it
// (exact caption, fixed size, on top). Skipped where those programs are missing.
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

using ::testing::HasSubstr;

namespace {

constexpr int kPatienceMs = 30000;
// The program asks again for a tray every 5 s for 30 s.
constexpr int kLateTrayPatienceMs = 60000;

const std::string kCaption = "Duradez v" DURADEZ_EXPECTED_VERSION " - Demo";

std::string ReadFile(const std::string &APath) {
  std::ifstream in(APath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WaitUntil(const std::function<bool()> &ACondition, int APatienceMs = kPatienceMs) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(APatienceMs);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

int Indent(const std::string &ALine) { return static_cast<int>(ALine.find_first_not_of(' ')); }

class XTrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "trayer", "xwininfo", "xprop"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    // -displayfd: the server picks a free display and tells its number.
    fServer.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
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
        << ReadFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n\"AlwaysOnTop\"=dword:00000001\n";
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
    Start(fTray, "trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100",
                            "--heighttype", "pixel", "--height", "24"});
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

TEST_F(XTrayTest, TheIconIsDockedAndTheFrameIsFixedOnTopWithTheExactCaption) {
  StartTray();
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return MainWindowShown() && IconDocked(); }))
      << ::testing::PrintToString(Tree());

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
  EXPECT_TRUE(WaitUntil([&] { return IconDocked(); }, kLateTrayPatienceMs)) << ::testing::PrintToString(Tree());
}

}  // namespace
