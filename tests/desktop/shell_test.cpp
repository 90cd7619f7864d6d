// The main window on the desktop: its frame, the tray icon and menu, closing,
// the left click, Exit, the options dialog from the menu and the restart on a
// settings change. Real widgets on the offscreen platform, which has no tray:
// the tray icon is a fake here, and the no-tray path is the real one.
#include "app/RegistryMon.h"
#include "app/TrayIcon.h"
#include "app/fMainBlack.h"
#include "model/uSettingsTemplate.h"
#include "panel/uRoomPanel.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/SessionAccess.h"
#include "tests/support/AppUnderTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

using ::testing::ElementsAre;

namespace {

class TFakeTray : public TTrayIcon {
public:
  TFakeTray() { ++Live; }
  ~TFakeTray() override { --Live; }

  void SetIcon(const QIcon &AIcon) override { Icon = AIcon; }
  void SetToolTip(const QString &AText) override { ToolTip = AText; }
  void SetContextMenu(QMenu *AMenu) override { Menu = AMenu; }
  void SetVisible(bool AVisible) override { Visible = AVisible; }
  bool IsVisible() const override { return Visible; }

  void LeftClick() { emit Triggered(); }

  QIcon Icon;
  QString ToolTip;
  QMenu *Menu = nullptr;
  bool Visible = false;
  static inline int Live = 0;
};

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";

// Runs the application's event loop as the program does, with AStep run first
// from inside it; the loop's exit code, or -1 when nothing ended it.
int RunEventLoop(const std::function<void()> &AStep) {
  QTimer::singleShot(0, AStep);
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  giveUp.start(30000);
  return QApplication::exec();
}

// On its box: a check box takes clicks on its box and its text only.
void ClickCheckBox(QCheckBox *ABox) { QTest::mouseClick(ABox, Qt::LeftButton, {}, QPoint(6, ABox->height() / 2)); }

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("DURADEZ_REGISTRY", fDir.File("user.reg").c_str(), 1);
    SetTrayIconFactory([this]() -> std::unique_ptr<TTrayIcon> {
      if (fTrayAttemptsToFail > 0) {
        --fTrayAttemptsToFail;
        return nullptr;
      }
      return std::make_unique<TFakeTray>();
    });
  }
  void TearDown() override {
    fWindow.reset();
    SetTrayIconFactory({});
    TDuradezApp::SetProgramStarter({});
    unsetenv("DURADEZ_REGISTRY");
  }

  void WriteHive(const std::string &AValues) {
    std::ofstream out(fDir.File("user.reg"), std::ios::binary | std::ios::trunc);
    out << kHeader << AValues;
  }

  // The window with its lifecycle held still (no controller is configured).
  TfmMainBlack &MakeWindow() {
    fWindow.Make();
    fWindow->timStartup->stop();
    return *fWindow;
  }
  TFakeTray *Tray() const { return dynamic_cast<TFakeTray *>(fWindow->TrayIcon()); }
  static constexpr int kNoTray = 1000;

  TTempDir fDir;
  int fTrayAttemptsToFail = 0;  // kNoTray: the desktop never has one
  TAppUnderTest fWindow;
};

TEST_F(ShellTest, FrameIsFixedWithTheCloseBoxOnlyAndTheVersionInTheCaption) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  TfmMainBlack &w = MakeWindow();
  EXPECT_EQ(w.minimumSize(), QSize(610, 370));
  EXPECT_EQ(w.maximumSize(), QSize(610, 370));
  const Qt::WindowFlags flags = w.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(w.windowTitle().toStdString(), "Duradez v" DURADEZ_EXPECTED_VERSION " - Anna");
  EXPECT_EQ(w.GetProgramVersion(), "v" DURADEZ_EXPECTED_VERSION);
}

TEST_F(ShellTest, TrayIconHasTheTitleTheMenuAndThePanelsTemperaturePicture) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  TfmMainBlack &w = MakeWindow();
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(Tray()->Visible);
  EXPECT_EQ(Tray()->ToolTip, "Duradez");
  EXPECT_FALSE(Tray()->Icon.isNull());
  ASSERT_EQ(Tray()->Menu, w.PopupMenu1);
  std::vector<std::string> items;
  for (QAction *action : w.PopupMenu1->actions()) items.push_back(action->text().toStdString());
  EXPECT_THAT(items, ElementsAre("&Restore", "&Settings", "Set &up the room…", "E&xit"));

  QPixmap picture(16, 16);
  picture.fill(Qt::red);
  const QIcon temperature(picture);
  emit w.TrayIconChanged(temperature);
  EXPECT_EQ(Tray()->Icon.cacheKey(), temperature.cacheKey());
}

TEST_F(ShellTest, ClosingHidesIntoTheTrayAndTheProgramRunsOn) {
  TfmMainBlack &w = MakeWindow();
  w.show();
  ASSERT_TRUE(w.isVisible());
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(Tray()->Visible);
}

TEST_F(ShellTest, WithoutATrayClosingMinimisesAndTheWindowStaysReachable) {
  fTrayAttemptsToFail = kNoTray;
  TfmMainBlack &w = MakeWindow();
  EXPECT_EQ(w.TrayIcon(), nullptr);
  EXPECT_TRUE(w.RunInTray());
  w.show();
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isMinimized());
  // A second start of the program brings it back.
  w.ShowFromOtherCopy();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());
}

TEST_F(ShellTest, ALateTrayIsTakenWhenItAppearsAndTheWindowThenHidesIntoIt) {
  fTrayAttemptsToFail = 1;  // the look at start-up
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  TfmMainBlack &w = MakeWindow();
  EXPECT_EQ(w.TrayIcon(), nullptr);
  w.show();
  w.close();
  EXPECT_TRUE(w.isMinimized()) << "no tray yet: closing minimises";
  emit TrayWatch().Appeared();
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(Tray()->Visible);
  EXPECT_EQ(Tray()->ToolTip, "Duradez");
  EXPECT_EQ(Tray()->Menu, w.PopupMenu1);
  EXPECT_FALSE(Tray()->Icon.isNull());
  w.ShowFromOtherCopy();
  w.close();
  EXPECT_FALSE(w.isVisible());
  // A tray that comes again (its host restarted) leaves the one icon alone.
  TFakeTray *icon = Tray();
  emit TrayWatch().Appeared();
  EXPECT_EQ(Tray(), icon);
  EXPECT_EQ(TFakeTray::Live, 1);
}

TEST_F(ShellTest, WithoutATrayTheWindowAsksAgainOnlyWhenOneAppears) {
  fTrayAttemptsToFail = kNoTray;
  TfmMainBlack &w = MakeWindow();
  EXPECT_EQ(w.TrayIcon(), nullptr);
  EXPECT_EQ(fTrayAttemptsToFail, kNoTray - 1);
  // Nothing asks on a timer: only the tray's coming does.
  QCoreApplication::processEvents();
  EXPECT_EQ(fTrayAttemptsToFail, kNoTray - 1);
  emit TrayWatch().Appeared();
  EXPECT_EQ(fTrayAttemptsToFail, kNoTray - 2);
  EXPECT_EQ(w.TrayIcon(), nullptr);
  // Run without a tray (never the case today): a tray's coming changes nothing.
  w.ApplyRunInTray(false);
  emit TrayWatch().Appeared();
  EXPECT_EQ(fTrayAttemptsToFail, kNoTray - 2);
}

TEST_F(ShellTest, LeftClickTogglesTheWindowAndRestoreShowsIt) {
  TfmMainBlack &w = MakeWindow();
  ASSERT_NE(Tray(), nullptr);
  w.show();
  Tray()->LeftClick();
  EXPECT_FALSE(w.isVisible());
  Tray()->LeftClick();
  EXPECT_TRUE(w.isVisible());
  // A minimised window is brought back, not hidden.
  w.showMinimized();
  Tray()->LeftClick();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMinimized());

  w.hide();
  w.pmRestore->trigger();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(ShellTest, AlwaysOnTopStaysAcrossHideAndShowAndKeepsTheFrame) {
  TfmMainBlack &w = MakeWindow();
  w.show();
  w.ApplyAlwaysOnTop(true);
  Tray()->LeftClick();
  Tray()->LeftClick();
  ASSERT_TRUE(w.isVisible());
  EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  w.ApplyAlwaysOnTop(false);
  EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(w.isVisible());
}

TEST_F(ShellTest, ExitEndsTheLoopStopsTheMonitorWritesTheUserSettingsAndRemovesTheIcon) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n\"EthernetAdapterID\"=\"lo\"\n");
  int restarts = 0;
  TDuradezApp::SetProgramStarter([&](const TRestartCommand &) { return ++restarts, false; });
  TfmMainBlack &w = MakeWindow();
  ASSERT_TRUE(fWindow.App().Monitor().Active());
  w.show();
  w.move(40, 50);
  w.ApplyAlwaysOnTop(true);
  ASSERT_EQ(TFakeTray::Live, 1);

  EXPECT_EQ(RunEventLoop([&] { w.pmClose->trigger(); }), 0);
  EXPECT_FALSE(fWindow.App().Monitor().Active());
  fWindow.reset();
  EXPECT_EQ(TFakeTray::Live, 0);
  EXPECT_EQ(restarts, 0);

  TRegistry reg(rkCurrentUser);
  ASSERT_TRUE(reg.OpenKey(TfmMainBlack::SettingsKey, false));
  EXPECT_EQ(reg.ReadString("EthernetAdapterID"), "lo");
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 1);
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Top"), 50);
}

TEST_F(ShellTest, AChangeOfTheSettingsStartsTheNewCopyAndEndsTheLoop) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  std::vector<QString> started;
  TDuradezApp::SetProgramStarter([&](const TRestartCommand &ACommand) {
    started.push_back(ACommand.CommandLine());
    return true;
  });
  MakeWindow();
  ASSERT_TRUE(fWindow.App().Monitor().Active());
  const int code = RunEventLoop([] {
    TRegistry other(rkCurrentUser);
    ASSERT_TRUE(other.OpenKey(TfmMainBlack::SettingsKey, false));
    other.WriteString("UserName", "Bert");
  });
  EXPECT_EQ(code, 0);
  const QString expected = QStringLiteral("\"%1\" /pid:%2")
                               .arg(QCoreApplication::applicationFilePath())
                               .arg(QCoreApplication::applicationPid());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], expected);
  // One new copy is enough: later changes are no longer watched.
  EXPECT_FALSE(fWindow.App().Monitor().Active());
}

TEST_F(ShellTest, WhenTheNewCopyCannotStartThePanelRunsOnAndKeepsWatching) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  int attempts = 0, wakesAtAttempt = 0;
  TDuradezApp::SetProgramStarter([&](const TRestartCommand &) {
    wakesAtAttempt = TMonitorThread::WakeCount();  // the worker waits here, before it arms again
    return ++attempts, false;
  });
  MakeWindow();
  for (const char *name : {"Bert", "Cleo"}) {
    const int before = attempts;
    TRegistry other(rkCurrentUser);
    ASSERT_TRUE(other.OpenKey(TfmMainBlack::SettingsKey, false));
    other.WriteString("UserName", name);
    const QDeadlineTimer giveUp(30000);
    while (attempts == before && !giveUp.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(attempts, before + 1) << name;
    EXPECT_TRUE(fWindow.App().Monitor().Active());
    // A change made while a report runs is taken as known: the next one waits
    // until the monitor is armed again, however long a busy machine takes.
    const QDeadlineTimer armed(30000);
    while (TMonitorThread::WakeCount() <= wakesAtAttempt && !armed.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

TEST_F(ShellTest, WhereTheSettingsCannotBeWatchedTheWindowComesUpWithoutTheMonitor) {
  // A folder where the hive should be: it can be neither read nor written.
  setenv("DURADEZ_REGISTRY", fDir.Path().c_str(), 1);
  TDuradezApp::SetProgramStarter([](const TRestartCommand &) { return false; });
  TfmMainBlack &w = MakeWindow();
  EXPECT_FALSE(fWindow.App().Monitor().Active());
  EXPECT_NE(w.TrayIcon(), nullptr);
}

TEST_F(ShellTest, WindowsMadeWithoutAProgramStarterDoNotWatchTheSettings) {
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  EXPECT_FALSE((MakeWindow(), fWindow.App().Monitor()).Active());
}

std::vector<std::string> ActionTexts(const QMenu *AMenu) {
  std::vector<std::string> texts;
  for (QAction *action : AMenu->actions())
    if (action->isVisible()) texts.push_back(action->text().toStdString());
  return texts;
}

// The window's own menu and its shortcuts: with a tray and without one, the
// options and the end of the program are reachable from the window itself.
class ShellWindowMenuTest : public ShellTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (!GetParam()) fTrayAttemptsToFail = kNoTray;
    WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
    MakeWindow();
    ASSERT_EQ(fWindow->TrayIcon() != nullptr, GetParam());
    fWindow->show();
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
  }

  // A context menu event as the window system gives it to a control of the panel.
  void OpenMenuOnPanel(QContextMenuEvent::Reason AReason) {
    QWidget *target = fWindow->Panel().childAt(300, 200);
    if (!target) target = &fWindow->Panel();  // the picture lets the pointer through to the panel
    const QPoint at = target->mapFromGlobal(fWindow->Panel().mapToGlobal(QPoint(300, 200)));
    QContextMenuEvent event(AReason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
  }
};

TEST_P(ShellWindowMenuTest, ARightClickOrTheMenuKeyOpensSettingsAndExitWithTheirShortcuts) {
  for (const auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
    OpenMenuOnPanel(reason);
    QMenu *menu = fWindow->PopupMenuWindow;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 30000)) << reason;
    EXPECT_THAT(ActionTexts(menu), ElementsAre("&Settings", "Set &up the room…", "E&xit"));
    // The same actions as the tray's menu, so the same accelerators and shortcuts.
    EXPECT_EQ(menu->actions()[0], fWindow->pmSettings);
    EXPECT_EQ(menu->actions()[1], fWindow->pmRoomSetup);
    EXPECT_EQ(menu->actions()[2], fWindow->pmClose);
    menu->hide();
  }
  EXPECT_EQ(fWindow->pmSettings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(fWindow->pmClose->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
}

TEST_P(ShellWindowMenuTest, ExitThroughItsAcceleratorEndsTheProgramAndWritesTheUserSettings) {
  fWindow->move(40, 50);
  EXPECT_EQ(RunEventLoop([&] {
              OpenMenuOnPanel(QContextMenuEvent::Mouse);
              QMenu *menu = fWindow->PopupMenuWindow;
              if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 30000)) return;
              QTest::keyClick(menu, Qt::Key_X);
            }),
            0);
  fWindow.reset();
  TRegistry reg(rkCurrentUser);
  ASSERT_TRUE(reg.OpenKey(TfmMainBlack::SettingsKey, false));
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Top"), 50);
}

TEST_P(ShellWindowMenuTest, CtrlQEndsTheProgram) {
  EXPECT_EQ(RunEventLoop([&] { QTest::keyClick(fWindow.get(), Qt::Key_Q, Qt::ControlModifier); }), 0);
}

TEST_P(ShellWindowMenuTest, CtrlCommaOpensTheOptionsDialog) {
  auto *dialog = new TfmOptions(fWindow.get());
  fWindow.App().SetOptionsDialog(dialog);
  bool shown = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!dialog->isVisible()) return;
    shown = true;
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  });
  poll.start(10);
  QTimer::singleShot(30000, dialog, &QDialog::reject);  // a hang guard only
  QTest::keyClick(fWindow.get(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTray, ShellWindowMenuTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &AInfo) {
                           return AInfo.param ? std::string("Tray") : std::string("NoTray");
                         });

// A first start without settings says what to do; a set-up room shows none of it.
TEST_F(ShellTest, AFirstStartSaysItIsNotSetUpNamesTheFileAndWritesTheTemplate) {
  TfmMainBlack &w = MakeWindow();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Duradez \u2013 not set up"));
  ASSERT_NE(Tray(), nullptr);
  EXPECT_EQ(Tray()->ToolTip, QStringLiteral("Duradez \u2013 not set up"));
  QLabel *hint = w.Panel().SetUpHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisibleTo(&w));
  // It leads to the room setup in the window's menu, which the right click on it opens.
  EXPECT_THAT(hint->text().toStdString(), ::testing::HasSubstr("choose Set up the room"));
  EXPECT_THAT(hint->text().toStdString(), ::testing::HasSubstr("user.reg"));
  EXPECT_EQ(hint->toolTip().toStdString(), fDir.File("user.reg"));

  // The file is the template at once: every value named in a comment, none set.
  const std::string text = ReadTextFile(fDir.File("user.reg"));
  EXPECT_EQ(text, SettingsTemplateText());
  for (const TSettingsEntry &entry : SettingsEntries())
    EXPECT_THAT(text, ::testing::HasSubstr("; " + entry.Name + ":")) << entry.Name;

  // The window's own values go in when it ends; the comments stay.
  w.move(40, 50);
  fWindow.reset();
  const std::string written = ReadTextFile(fDir.File("user.reg"));
  for (const TSettingsEntry &entry : SettingsEntries())
    EXPECT_THAT(written, ::testing::HasSubstr("; " + entry.Name + ":")) << entry.Name;
  EXPECT_THAT(written, ::testing::HasSubstr("\"Left\"=dword:00000028"));
}

TEST_F(ShellTest, OnceTheSettingsAreFilledInTheHintGoes) {
  TfmMainBlack &w = MakeWindow();
  ASSERT_TRUE(w.Panel().SetUpHint()->isVisibleTo(&w));
  {
    TRegistry reg(rkCurrentUser);
    ASSERT_TRUE(reg.OpenKey(TfmMainBlack::SettingsKey, true));
    reg.WriteString("UserName", "Anna");
    reg.WriteInteger("RuredNad", 5);
  }
  // What the lifecycle reads on its next pass.
  EXPECT_TRUE(w.Session().ReadConnectionSettings());
  EXPECT_FALSE(w.Panel().SetUpHint()->isVisibleTo(&w));
  EXPECT_EQ(w.windowTitle().toStdString(), "Duradez v" DURADEZ_EXPECTED_VERSION " - Anna");
  EXPECT_EQ(Tray()->ToolTip, "Duradez");
}

TEST_F(ShellTest, ASetUpRoomShowsNoHintAndItsFileGetsNoTemplate) {
  // Only what connecting needs; a value missing otherwise is no reason for a hint.
  const std::string hive = kHeader + "\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n";
  WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
  TfmMainBlack &w = MakeWindow();
  EXPECT_FALSE(w.Panel().SetUpHint()->isVisibleTo(&w));
  EXPECT_EQ(Tray()->ToolTip, "Duradez");
  EXPECT_EQ(ReadTextFile(fDir.File("user.reg")), hive);
}

// The menu's "&Settings" runs the options dialog on the window's own settings.
class ShellOptionsTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    // No adapter stored: the dialog selects none and OK keeps it so, which
    // leaves the lifecycle where it is.
    WriteHive("\"UserName\"=\"Anna\"\n\"RuredNad\"=dword:00000005\n");
    MakeWindow();
    fWindow.App().SetOptionsDialog(new TfmOptions(fWindow.get()));
    TSessionTestAccess::SetProgramState(fWindow->Session(), psRun);
  }

  // Opens the dialog from the tray menu and runs AOnDialog once it is shown.
  void RunSettings(const std::function<void(TfmOptions &)> &AOnDialog) {
    TfmOptions &dialog = *fWindow.App().OptionsDialog();
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || !dialog.isVisible()) return;
      ran = true;
      AOnDialog(dialog);
    });
    poll.start(10);
    fWindow->pmSettings->trigger();
    EXPECT_TRUE(ran);
  }
};

TEST_F(ShellOptionsTest, OkTakesTheDialogsSettingsIntoTheWindowAndStoresThem) {
  RunSettings([](TfmOptions &dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.MyUserName, "Anna");
    EXPECT_EQ(dialog.RuredNAD, 5);
    ClickCheckBox(dialog.cbAlwaysOnTop);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(fWindow->AlwaysOnTop());
  EXPECT_TRUE(fWindow->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(fWindow->Session().PresencePreset(), 60);
  EXPECT_EQ(fWindow->Session().ProgramState(), psSendParam);
  TRegistry reg(rkCurrentUser);
  ASSERT_TRUE(reg.OpenKey(TfmMainBlack::SettingsKey, false));
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 1);
}

TEST_F(ShellOptionsTest, CancelChangesNothing) {
  RunSettings([](TfmOptions &dialog) {
    ClickCheckBox(dialog.cbAlwaysOnTop);
    EXPECT_TRUE(dialog.cbAlwaysOnTop->isChecked());
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(fWindow->AlwaysOnTop());
  EXPECT_EQ(fWindow->Session().ProgramState(), psRun);
  TRegistry reg(rkCurrentUser);
  ASSERT_TRUE(reg.OpenKey(TfmMainBlack::SettingsKey, false));
  EXPECT_FALSE(reg.ValueExists("AlwaysOnTop"));
}

}  // namespace
