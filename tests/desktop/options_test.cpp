// The options dialog as the user meets it: real widgets on the offscreen
// platform, driven by key and mouse events, with a made-up set of adapters and
// an owner that records what the dialog hands back.
#include "app/fOptions.h"
#include "app/Language.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>

using ::testing::ElementsAre;

namespace {

// Answers the dialog's network questions from fAdapters, which a test may change between showings.
// SetUp installs it with SetNetworkEnumeration before the dialog is built.
class TFakeNetwork : public TNetworkEnumeration {
public:
  // Returns a copy of the list on each call, so an adapter erased between two showings is missing
  // from the second list, as TheListIsRebuiltOnEveryShowing expects.
  std::vector<TNetworkAdapterRecord> Adapters() const override { return fAdapters; }
  std::string HostName() const override { return "desk"; }
  std::vector<std::string> LookupIPv4(const std::string &) const override { return {}; }
  std::string DefaultRouteAdapter() const override { return "eth0"; }

  std::vector<TNetworkAdapterRecord> fAdapters = {
      {"eth0", "Wired", "192.168.1.20", "255.255.255.0", true, false, true},
      {"wlan0", "Wireless", "10.0.0.5", "255.0.0.0", true, false, true},
      {"lo", "Loopback", "127.0.0.1", "255.0.0.0", true, true, false},
  };
};

// The main window's side, with the lifecycle rule of its adapter setter.
class TFakeOwner : public TOptionsOwner {
public:
  // Only stRun makes ProgramStateIsRun true. stSendParam is what SetProgramStateSendParam leaves,
  // and stInit is where a changed adapter sends a running program back to.
  enum TState { stNone, stInit, stRun, stSendParam, stError };

  const std::string &EthernetAdapterID() const override { return fAdapter; }
  const std::string &MyUserName() const override { return fUser; }
  std::int32_t RuredNad() const override { return fNad; }
  std::int32_t PresencePreset() const override { return fPreset; }
  bool AlwaysOnTop() const override { return fOnTop; }

  // Records every call, even one with the same value. Only a different value goes on: it is
  // stored, and a state past stInit falls back to stInit. With wlan0 in stRun the state becomes
  // stInit, ProgramStateIsRun turns false and no "sendparam" follows.
  void ApplyEthernetAdapterID(const std::string &Value) override {
    Calls.push_back("adapter " + Value);
    if (Value == fAdapter) return;
    fAdapter = Value;
    if (State != stNone && State != stInit) State = stInit;
  }
  void ApplyMyUserName(const std::string &Value) override {
    Calls.push_back("user " + Value);
    fUser = Value;
  }
  void SetRuredNad(std::int32_t Value) override {
    Calls.push_back("nad " + std::to_string(Value));
    fNad = Value;
  }
  void SetPresencePreset(std::int32_t Value) override {
    Calls.push_back("preset " + std::to_string(Value));
    fPreset = Value;
  }
  void ApplyAlwaysOnTop(bool Value) override {
    Calls.push_back(std::string("ontop ") + (Value ? "1" : "0"));
    fOnTop = Value;
  }
  // Throws after recording "write" when WriteFails is set. The message is the text
  // AFailedWriteIsReportedAndTheChoicesStay looks for in the report box.
  void WriteUserSettings() override {
    Calls.push_back("write");
    if (WriteFails) throw std::runtime_error("Cannot write EthernetAdapterID");
  }
  bool ProgramStateIsRun() const override { return State == stRun; }
  // A name counts as fixed by policy only if a test put it in Policies.
  bool SetByPolicy(const std::string &AName) const override { return Policies.count(AName) > 0; }
  std::set<std::string> Policies;
  void SetProgramStateSendParam() override {
    Calls.push_back("sendparam");
    State = stSendParam;
  }

  // These are the values OkHandsEverythingBackInOrder expects to be handed back. The preset is in
  // seconds, so 600 shows as 10 minutes.
  std::string fAdapter = "eth0";
  std::string fUser = "Anna Berg";
  std::int32_t fNad = 31;
  std::int32_t fPreset = 600;
  bool fOnTop = false;
  // A plain OK therefore ends in stSendParam. Tests that need another state set it before Execute.
  TState State = stRun;
  bool WriteFails = false;
  std::vector<std::string> Calls;
};

class OptionsTest : public ::testing::Test {
protected:
  // The main window is shown and exposed before the dialog is made, so the dialog can be centred
  // on it. ShowsTheOwnersSettings compares the two centres.
  void SetUp() override {
    SetNetworkEnumeration(&fNetwork);
    fMain.setFixedSize(610, 370);
    fMain.move(200, 150);
    fMain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fMain));
    fDialog = std::make_unique<TfmOptions>(&fMain);
  }
  // The reverse of SetUp: the dialog goes before the network it enumerated is taken away.
  void TearDown() override {
    fDialog.reset();
    SetNetworkEnumeration(nullptr);
  }

  // Shows the dialog as the main window does; AUser acts on it while it is
  // shown and must close it. Returns what ExecuteOptionsDialog returned.
  bool Execute(const std::function<void(TfmOptions &)> &AUser) {
    bool userRan = false;
    // A zero-delay timer fires only once an event loop runs. The test counts on that loop being
    // the one ExecuteOptionsDialog runs while the dialog is shown, and userRan catches it when the
    // callback never ran.
    QTimer::singleShot(0, [&] {
      // The offscreen platform has no window manager to activate a new window.
      QApplication::setActiveWindow(fDialog.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(fDialog.get()));
      AUser(*fDialog);
      userRan = true;
      // A dialog left open would keep ExecuteOptionsDialog from returning, so it is rejected after
      // the failure is recorded.
      if (fDialog->isVisible()) {
        ADD_FAILURE() << "the dialog is still open";
        fDialog->reject();
      }
    });
    // True for OK and false for every way of cancelling, as the tests below show.
    const bool ok = ExecuteOptionsDialog(*fDialog, fOwner);
    EXPECT_TRUE(userRan);
    return ok;
  }

  static void Key(QWidget *AWidget, Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    QTest::keyClick(AWidget, AKey, AModifiers);
  }

  TFakeNetwork fNetwork;
  QWidget fMain;
  std::unique_ptr<TfmOptions> fDialog;
  TFakeOwner fOwner;
};

// The stored 600 s shows as 10 minutes. wlan0 is index 1, and the tooltip repeats the selected
// item's text. Escape makes Execute return false.
TEST_F(OptionsTest, ShowsTheOwnersSettings) {
  fOwner.fAdapter = "wlan0";
  fOwner.fOnTop = true;
  EXPECT_FALSE(Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(d.size(), QSize(434, 251));
    EXPECT_EQ(d.frameGeometry().center(), fMain.frameGeometry().center());
    EXPECT_EQ(d.lblUser->text(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(d.lblNAD->text(), QStringLiteral("31"));
    ASSERT_EQ(d.cbEthAdapter->count(), 3);
    EXPECT_EQ(d.cbEthAdapter->itemText(0), QStringLiteral("Wired (192.168.1.20)"));
    EXPECT_EQ(d.cbEthAdapter->itemText(2), QStringLiteral("Loopback (127.0.0.1)"));
    EXPECT_EQ(d.cbEthAdapter->currentIndex(), 1);
    EXPECT_EQ(d.cbEthAdapter->toolTip(), QStringLiteral("Wireless (10.0.0.5)"));
    EXPECT_EQ(d.hePresencePreset->value(), 10);
    EXPECT_EQ(d.hePresencePreset->minimum(), 1);
    EXPECT_EQ(d.hePresencePreset->maximum(), 30);
    EXPECT_TRUE(d.cbAlwaysOnTop->isChecked());
    EXPECT_TRUE(d.btnOK->isDefault());
    EXPECT_EQ(QApplication::focusWidget(), d.cbEthAdapter);
    Key(&d, Qt::Key_Escape);
  }));
}

// An ampersand marks the next letter as the control's accelerator; the later tests press these
// with Alt.
TEST_F(OptionsTest, ShowsTheTextsOfTheControls) {
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.gbSystem->title(), QStringLiteral("System settings"));
    EXPECT_EQ(d.Label1->text(), QStringLiteral("User name:"));
    EXPECT_EQ(d.Label3->text(), QStringLiteral("Rured NAD:"));
    EXPECT_EQ(d.gbUser->title(), QStringLiteral("User settings"));
    EXPECT_EQ(d.Label5->text(), QStringLiteral("&Ethernet adapter:"));
    EXPECT_EQ(d.Label7->text(), QStringLiteral("&Presence preset (min):"));
    EXPECT_EQ(d.cbAlwaysOnTop->text(), QStringLiteral("&Always on top"));
    EXPECT_EQ(d.btnOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(d.btnCancel->text(), QStringLiteral("&Cancel"));
    Key(&d, Qt::Key_Escape);
  });
}

// A NAD of -1 is shown as it is, and OK hands the same -1 back.
TEST_F(OptionsTest, NadNeverReadShowsMinusOne) {
  fOwner.fNad = -1;
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.lblNAD->text(), QStringLiteral("-1"));
    Key(&d, Qt::Key_Return);
  });
  EXPECT_EQ(fOwner.fNad, -1);
}

// Each setter is called once, even for unchanged values, then the write, then "sendparam", because
// the owner is in stRun.
TEST_F(OptionsTest, OkHandsEverythingBackInOrder) {
  EXPECT_TRUE(Execute([&](TfmOptions &d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); }));
  EXPECT_THAT(fOwner.Calls,
              ElementsAre("adapter eth0", "user Anna Berg", "nad 31", "preset 600", "ontop 0", "write", "sendparam"));
  EXPECT_EQ(fOwner.State, TFakeOwner::stSendParam);
}

// Stored and Written are seconds and Shown is minutes.
struct TPresetCase {
  std::int32_t Stored;
  int Shown;
  std::int32_t Written;
};

// Lets gtest name a failing case by its numbers.
void PrintTo(const TPresetCase &c, std::ostream *os) {
  *os << "stored " << c.Stored << " s, shown " << c.Shown << " min, written " << c.Written << " s";
}

class OptionsPresetTest : public OptionsTest, public ::testing::WithParamInterface<TPresetCase> {};

// The seconds are shown as whole minutes in a box that takes 1 to 30. The default button writes
// the shown minutes back times 60.
TEST_P(OptionsPresetTest, MinutesShownAndSecondsStored) {
  fOwner.fPreset = GetParam().Stored;
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.hePresencePreset->value(), GetParam().Shown);
    Key(&d, Qt::Key_Return);  // the default button
  });
  EXPECT_EQ(fOwner.fPreset, GetParam().Written);
}

// Traced: 90 s is 1 minute rounded down and is written as 60. 59 s and anything at or below 0 come
// up to the minimum of 1, so 60. 7200 s is 120 minutes, held at 30, so 1800.
INSTANTIATE_TEST_SUITE_P(Presets, OptionsPresetTest,
                         ::testing::Values(TPresetCase{90, 1, 60},    // whole minutes, rounded down
                                           TPresetCase{0, 1, 60},     // no preset known yet
                                           TPresetCase{-120, 1, 60},  // below the range
                                           TPresetCase{59, 1, 60}, TPresetCase{600, 10, 600},
                                           TPresetCase{1800, 30, 1800},
                                           TPresetCase{7200, 30, 1800}));  // above the range

// Alt+P focuses the spin box through its label's accelerator, and Ctrl+A selects its text so "25"
// replaces it rather than adding to it. Enter accepts, and 25 minutes are stored as 1500 seconds.
TEST_F(OptionsTest, TypedMinutesAreStored) {
  Execute([&](TfmOptions &d) {
    Key(&d, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), d.hePresencePreset);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "25");
    Key(QApplication::focusWidget(), Qt::Key_Enter);
  });
  EXPECT_EQ(fOwner.fPreset, 25 * 60);
}

// "Set up the room…" by its accelerator: the dialog closes changing nothing
// (the preset typed before stays unstored) and asks for the room setup.
TEST_F(OptionsTest, SetUpTheRoomClosesWithoutChangesAndAsksForTheRoomSetup) {
  // Counts every RoomSetupRequested emission; the test needs exactly one.
  int asked = 0;
  QObject::connect(fDialog.get(), &TfmOptions::RoomSetupRequested, [&] { ++asked; });
  const std::int32_t preset = fOwner.fPreset;
  const bool ok = Execute([&](TfmOptions &d) {
    Key(&d, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "25");
    // Alt+U is btnSetup's accelerator. The typed 25 is never handed over, so the preset stays at
    // the 600 it was.
    Key(&d, Qt::Key_U, Qt::AltModifier);
    // The accelerator clicks the button through its short animation, so the dialog closes a moment
    // after the key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fOwner.fPreset, preset);
  EXPECT_EQ(fDialog->btnSetup->text(), QStringLiteral("Set &up the room…"));
}

// ApplyEthernetAdapterID gets "eth0", which it already holds, so it returns early and the state
// stays stRun until "sendparam".
TEST_F(OptionsTest, TheSameAdapterLeavesTheLifecycleAlone) {
  Execute([&](TfmOptions &d) { QTest::mouseClick(d.btnOK, Qt::LeftButton); });
  EXPECT_EQ(fOwner.fAdapter, "eth0");
  EXPECT_EQ(fOwner.State, TFakeOwner::stSendParam);
}

// Down moves the selection from eth0 at 0 to wlan0 at 1. The new adapter drops the state to
// stInit, and no "sendparam" follows.
TEST_F(OptionsTest, AnotherAdapterRestartsTheConnection) {
  Execute([&](TfmOptions &d) {
    Key(&d, Qt::Key_E, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), d.cbEthAdapter);
    Key(d.cbEthAdapter, Qt::Key_Down);
    EXPECT_EQ(d.cbEthAdapter->toolTip(), QStringLiteral("Wireless (10.0.0.5)"));
    QTest::mouseClick(d.btnOK, Qt::LeftButton);
  });
  EXPECT_EQ(fOwner.fAdapter, "wlan0");
  EXPECT_EQ(fOwner.State, TFakeOwner::stInit);  // not psSendParam: the sequence starts over
}

// eth7 is not among the adapters, so nothing is selected and the tooltip is empty. OK then stores
// an empty adapter name.
TEST_F(OptionsTest, AnAdapterThatIsGoneIsNotSelectedAndOkStoresTheDefault) {
  fOwner.fAdapter = "eth7";
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.cbEthAdapter->currentIndex(), -1);
    EXPECT_EQ(d.cbEthAdapter->toolTip(), QString());
    Key(&d, Qt::Key_Return);
  });
  EXPECT_EQ(fOwner.fAdapter, "");
}

// With no adapters the empty name handed back equals the owner's, so the state stays stRun and
// parameters are still sent.
TEST_F(OptionsTest, NoAdaptersLeaveTheListEmpty) {
  fNetwork.fAdapters.clear();
  fOwner.fAdapter = "";
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.cbEthAdapter->count(), 0);
    Key(&d, Qt::Key_Return);
  });
  EXPECT_EQ(fOwner.fAdapter, "");
  EXPECT_EQ(fOwner.State, TFakeOwner::stSendParam);
}

// The second showing lists two adapters. The dialog's own adapter list, from EthAdapters, has the
// same count as the combo.
TEST_F(OptionsTest, TheListIsRebuiltOnEveryShowing) {
  Execute([&](TfmOptions &d) { Key(&d, Qt::Key_Escape); });
  fNetwork.fAdapters.erase(fNetwork.fAdapters.begin());
  Execute([&](TfmOptions &d) {
    EXPECT_EQ(d.cbEthAdapter->count(), 2);
    EXPECT_EQ(d.cbEthAdapter->currentIndex(), -1);  // eth0 is gone
    EXPECT_EQ(d.EthAdapters()->Count(), 2);
    Key(&d, Qt::Key_Escape);
  });
}

// For each state other than stRun, OK still writes but sends nothing. The same adapter leaves each
// state as it was.
TEST_F(OptionsTest, OkOutsideRunStoresButDoesNotSendParameters) {
  for (TFakeOwner::TState state : {TFakeOwner::stError, TFakeOwner::stInit, TFakeOwner::stNone}) {
    fOwner.State = state;
    fOwner.Calls.clear();
    Execute([&](TfmOptions &d) {
      const bool before = d.cbAlwaysOnTop->isChecked();
      Key(&d, Qt::Key_A, Qt::AltModifier);  // toggles "Always on top", with the click's short animation
      // The toggle lands after the animation, so it is awaited before OK.
      EXPECT_TRUE(QTest::qWaitFor([&] { return d.cbAlwaysOnTop->isChecked() != before; }));
      QTest::mouseClick(d.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(fOwner.State, state);
    EXPECT_THAT(fOwner.Calls, ::testing::Contains("write"));
    EXPECT_THAT(fOwner.Calls, ::testing::Not(::testing::Contains("sendparam")));
  }
  // Each of the three passes flips the box, so off, on, off, on ends on.
  EXPECT_TRUE(fOwner.fOnTop);  // toggled three times
}

struct TCancelCase {
  const char *Name;
  std::function<void(TfmOptions &)> Cancel;
};

void PrintTo(const TCancelCase &c, std::ostream *os) { *os << c.Name; }

class OptionsCancelTest : public OptionsTest, public ::testing::WithParamInterface<TCancelCase> {};

// Every control is changed before cancelling. The owner must then receive no call at all, not even
// for unchanged values.
TEST_P(OptionsCancelTest, ChangesNothing) {
  EXPECT_FALSE(Execute([&](TfmOptions &d) {
    // Change every control first.
    Key(d.cbEthAdapter, Qt::Key_Down);
    d.hePresencePreset->setValue(25);
    QTest::mouseClick(d.cbAlwaysOnTop, Qt::LeftButton);
    GetParam().Cancel(d);
  }));
  EXPECT_TRUE(fOwner.Calls.empty());
  EXPECT_EQ(fOwner.fAdapter, "eth0");
  EXPECT_EQ(fOwner.fPreset, 600);
  EXPECT_FALSE(fOwner.fOnTop);
  EXPECT_EQ(fOwner.State, TFakeOwner::stRun);
}

// The fourth argument turns each case's Name into the test's name suffix.
INSTANTIATE_TEST_SUITE_P(
    Cancels, OptionsCancelTest,
    ::testing::Values(TCancelCase{"CancelButton",
                                  [](TfmOptions &d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }},
                      TCancelCase{"Escape", [](TfmOptions &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                      TCancelCase{"AltC",
                                  [](TfmOptions &d) {
                                    // Alt+C clicks Cancel through its animation, so the dialog is
                                    // still visible when the key returns and closes a moment
                                    // later.
                                    QTest::keyClick(&d, Qt::Key_C, Qt::AltModifier);
                                    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }));
                                  }},
                      TCancelCase{"CloseBox", [](TfmOptions &d) { d.close(); }}),
    [](const ::testing::TestParamInfo<TCancelCase> &info) { return std::string(info.param.Name); });

// Starts from the initial focus on the adapter combo and presses Tab five times.
TEST_F(OptionsTest, TabWalksAdapterPresetCheckBoxOkCancel) {
  Execute([&](TfmOptions &d) {
    std::vector<QWidget *> seen;
    for (int i = 0; i < 5; ++i) {
      QWidget *focus = QApplication::focusWidget();
      // Inside the spin box the focus sits on its line edit, a child of the box, so it is recorded
      // as the spin box itself.
      seen.push_back(focus && focus->parentWidget() == d.hePresencePreset ? d.hePresencePreset : focus);
      Key(focus, Qt::Key_Tab);
    }
    EXPECT_THAT(seen, ElementsAre(d.cbEthAdapter, d.hePresencePreset, d.cbAlwaysOnTop, d.btnOK, d.btnCancel));
    Key(&d, Qt::Key_Escape);
  });
}

// The write throws, but the dialog still returns true and parameters are still sent, so the state
// ends in stSendParam.
TEST_F(OptionsTest, AFailedWriteIsReportedAndTheChoicesStay) {
  fOwner.WriteFails = true;
  bool reported = false;
  // The report comes once the dialog has closed; answer it when it is there.
  QTimer answer;
  // Every 10 ms until a modal message box is there. That box's text is checked, the box is
  // accepted, and the timer stops so no later box is touched.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      reported = box->text().contains(QStringLiteral("Cannot write EthernetAdapterID"));
      box->accept();
      answer.stop();
    }
  });
  answer.start(10);
  EXPECT_TRUE(Execute([&](TfmOptions &d) { Key(&d, Qt::Key_Return); }));
  EXPECT_TRUE(reported);
  EXPECT_EQ(fOwner.State, TFakeOwner::stSendParam);
}

}  // namespace

// A setting the administrator fixed is shown greyed, says why to the eye and to
// a screen reader (Qt's accessibility interface, what AT-SPI reads), and stays
// as it came in whatever is done with the dialog.
TEST_F(OptionsTest, ASettingFixedByPolicyIsGreyedSaysWhyAndStays) {
  // Both fixed controls are disabled, so the first focusable control is the preset box. OK hands
  // back neither the checked box nor another adapter: the owner keeps wlan0 and off.
  fOwner.fAdapter = "wlan0";
  fOwner.Policies = {"EthernetAdapterID", "AlwaysOnTop"};
  EXPECT_TRUE(Execute([&](TfmOptions &d) {
    for (QWidget *control : std::initializer_list<QWidget *>{d.cbEthAdapter, d.cbAlwaysOnTop}) {
      EXPECT_FALSE(control->isEnabled());
      QAccessibleInterface *access = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(access, nullptr);
      EXPECT_TRUE(access->state().disabled);
      EXPECT_EQ(access->text(QAccessible::Description), QStringLiteral("Set by your administrator"));
    }
    EXPECT_TRUE(d.lblPolicy->isVisible());
    EXPECT_EQ(d.lblPolicy->text(), QStringLiteral("Set by your administrator"));
    EXPECT_EQ(QApplication::focusWidget(), d.hePresencePreset);
    d.cbAlwaysOnTop->setChecked(true);  // not by the person: the box is greyed
    QTest::mouseClick(d.btnOK, Qt::LeftButton);
  }));
  EXPECT_EQ(fOwner.fAdapter, "wlan0");
  EXPECT_FALSE(fOwner.fOnTop);

  // On the next showing without policies the same dialog must enable the controls and hide the
  // note again.
  fOwner.Policies.clear();
  Execute([&](TfmOptions &d) {
    EXPECT_TRUE(d.cbEthAdapter->isEnabled());
    EXPECT_TRUE(d.cbAlwaysOnTop->isEnabled());
    for (QWidget *control : std::initializer_list<QWidget *>{d.cbEthAdapter, d.cbAlwaysOnTop})
      EXPECT_NE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description),
                QStringLiteral("Set by your administrator"));
    EXPECT_FALSE(d.lblPolicy->isVisible());
    Key(&d, Qt::Key_Escape);
  });
}

// In German, French and Italian the dialog speaks the language and grows to
// hold its longer words, the administrator's note included: no text is cut.
class OptionsLanguageTest : public OptionsTest, public ::testing::WithParamInterface<const char *> {
protected:
  // The translations are installed before OptionsTest::SetUp builds the dialog, so the dialog is
  // built in that language. TearDown puts back the C locale after the dialog is gone.
  void SetUp() override {
    ASSERT_TRUE(InstallTranslations(QLocale(QString::fromLatin1(GetParam()))));
    OptionsTest::SetUp();
  }
  void TearDown() override {
    OptionsTest::TearDown();
    InstallTranslations(QLocale::c());
  }
};

// The AlwaysOnTop policy makes lblPolicy visible, so its longer translated note is measured too.
TEST_P(OptionsLanguageTest, EveryTextFitsTheDialog) {
  fOwner.Policies = {"AlwaysOnTop"};
  Execute([&](TfmOptions &d) {
    // The text differs from the English, which shows that the translation took effect.
    EXPECT_NE(d.Label1->text(), QStringLiteral("User name:"));
    EXPECT_NE(d.btnCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_GE(d.width(), 434);
    EXPECT_GE(d.height(), 251);
    const QRect inside = d.rect();
    for (QWidget *w : std::initializer_list<QWidget *>{d.Label1, d.Label3, d.Label5, d.Label7, d.cbAlwaysOnTop,
                                                       d.lblPolicy, d.btnOK, d.btnCancel, d.gbSystem, d.gbUser}) {
      SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
      // A width below the size hint's would cut the text. Each widget must also lie wholly within
      // the dialog's own rectangle.
      EXPECT_GE(w->width(), w->sizeHint().width()) << "cut";
      EXPECT_GE(w->height(), w->minimumSizeHint().height());
      EXPECT_TRUE(inside.contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << "outside the dialog";
    }
    Key(&d, Qt::Key_Escape);
  });
}

// Each locale name runs the suite once: German, French and Italian.
INSTANTIATE_TEST_SUITE_P(Languages, OptionsLanguageTest, ::testing::Values("de", "fr", "it"));
