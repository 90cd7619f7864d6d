// Panel commands from real mouse events on the real controls: each command
// becomes a new value with a write request on the right variable.
#include "tests/panel/PanelFixture.h"

#include "panel/uValueText.h"
#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"
#include "tests/support/SessionAccess.h"

#include <QAccessible>
#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cstdint>
#include <string>

namespace {

// Reads the variable's current value as a 32-bit integer, the form in which commands write it.
std::int32_t Int(const TRuredVar *AVar) { return AVar->Value().ToInt32(); }

}  // namespace

class CommandsTest : public TPanelTest {
protected:
  // A window with every role bound, repainted once and shown.
  void SetUpPanel(const std::vector<int> &AUnbound = {}) {
    // Shown last, after the first repaint has put the readings in place, so the mouse events below
    // reach controls that show the current values.
    MakeWindow(AUnbound);
    Repaint();
    Show();
  }

  // Drops the write request of every bound role, so the next check sees only the writes of the
  // step that follows. Roles without a variable are skipped.
  void ClearWrites() {
    for (int role = 0; role < GadgetRoleCount; ++role)
      if (TRuredVar *var = fSession->GadgetVarList().Items(role)->RuredVar()) var->SetWriteReq(false);
  }

  // The roles whose variable waits for a write.
  std::vector<int> Written() {
    // Roles are collected in ascending order, so comparisons with an expected vector must list the
    // roles in that order.
    std::vector<int> roles;
    for (int role = 0; role < GadgetRoleCount; ++role)
      if (TRuredVar *var = fSession->GadgetVarList().Items(role)->RuredVar(); var && var->WriteReq())
        roles.push_back(role);
    return roles;
  }

  void Press(QWidget *AControl, Qt::MouseButton AButton = Qt::LeftButton) {
    // The press and the release both go to the control's centre, which the button tests below
    // treat as one click.
    QTest::mousePress(AControl, AButton, Qt::NoModifier, AControl->rect().center());
    QTest::mouseRelease(AControl, AButton, Qt::NoModifier, AControl->rect().center());
  }
};

// Each press toggles from the value the previous command left, with no controller pass in between:
// 0 becomes 1, then 1 becomes 0.
TEST_F(CommandsTest, ALightTogglesFromTheValueJustSetAlsoTwiceBeforeThePass) {
  SetUpPanel();
  Set(grLight1OnOff, Variant(std::int32_t{0}));
  Press(Form().imgLight[1]);
  EXPECT_EQ(Int(Var(grLight1OnOff)), 1);
  EXPECT_TRUE(Var(grLight1OnOff)->WriteReq());
  EXPECT_TRUE(fSession->WriteRequestsPending());
  QTest::qWait(600);  // not a double click
  Press(Form().imgLight[1]);
  EXPECT_EQ(Int(Var(grLight1OnOff)), 0);

  // Any non-zero reading counts as on, so a reading of 5 is switched to 0, not to 6 or 1.
  Set(grLight2OnOff, Variant(std::int32_t{5}));
  Press(Form().imgLight[2], Qt::RightButton);  // any button
  EXPECT_EQ(Int(Var(grLight2OnOff)), 0) << "a light reading 5 is switched off";
  EXPECT_EQ(Written(), (std::vector<int>{grLight1OnOff, grLight2OnOff}));

  Set(grLight3OnOff, Variant(std::string()));  // no numeric reading: drawn off
  Press(Form().imgLight[3]);
  EXPECT_EQ(Int(Var(grLight3OnOff)), 1) << "a light drawn off is switched on";
}

TEST_F(CommandsTest, CommandsOutsideTheRunningStatesAreDropped) {
  SetUpPanel();
  Set(grLight0OnOff, Variant(std::int32_t{0}));
  // In the error state, the press must neither change the value nor leave any write pending.
  TSessionTestAccess::SetProgramState(*fSession, psError);
  Press(Form().imgLight[0]);
  EXPECT_EQ(Int(Var(grLight0OnOff)), 0);
  EXPECT_FALSE(fSession->WriteRequestsPending());
}

TEST_F(CommandsTest, ALightWithoutVariableTakesNoCommand) {
  // Light 3 has no variable, so its press must write nothing anywhere.
  SetUpPanel({grLight3OnOff});
  Press(Form().imgLight[3]);
  EXPECT_TRUE(Written().empty());
  EXPECT_FALSE(fSession->WriteRequestsPending());
}

TEST_F(CommandsTest, SetpointStepsLandOnHalfDegrees) {
  struct TStep {
    std::int32_t From;
    bool Up;
    std::int32_t To;
  };
  // Worked steps: 215 goes up to 220 and down to 210. An off-grid 217 goes up to 220 and down to
  // 215. 3 goes up to 5. 0 going down stays 0. INT32_MIN + 3 is -2147483645, the multiple of five
  // reached from INT32_MIN.
  const TStep steps[] = {{215, true, 220},
                         {215, false, 210},
                         {217, true, 220},
                         {217, false, 215},
                         {3, true, 5},
                         {220, false, 215},
                         {0, false, 0},
                         // The ends of the 32-bit range do not overflow (truncating division
                         // takes the lowest value towards zero).
                         {INT32_MAX, true, INT32_MAX},
                         {INT32_MIN, false, INT32_MIN + 3}};
  SetUpPanel();
  Set(grThermostatActive, Variant(std::int32_t{1}));
  for (const TStep &s : steps) {
    Set(grThermostatSetpoint, Variant(s.From));
    Press(s.Up ? Form().btnThermoUp : Form().btnThermoDown);
    EXPECT_EQ(Int(Var(grThermostatSetpoint)), s.To) << s.From << (s.Up ? " up" : " down");
    // Waiting past the double-click interval makes the next press count as a new single click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }
}

TEST_F(CommandsTest, SetpointButtonsDoNothingWhileTheThermostatIsOff) {
  SetUpPanel();
  Set(grThermostatSetpoint, Variant(std::int32_t{215}));
  Set(grThermostatActive, Variant(std::int32_t{0}));
  Repaint();
  // The button stays enabled, so the ignored presses are dropped by the command itself, not by Qt
  // refusing a disabled widget.
  ASSERT_TRUE(Form().btnThermoUp->isEnabled());
  Press(Form().btnThermoUp);
  Press(Form().btnThermoDown);
  EXPECT_EQ(Int(Var(grThermostatSetpoint)), 215);
  EXPECT_TRUE(Written().empty());

  // The on/off button switches it on with a click.
  Press(Form().btnThermoOnOff);
  EXPECT_EQ(Int(Var(grThermostatActive)), 1);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  Press(Form().btnThermoUp);
  EXPECT_EQ(Int(Var(grThermostatSetpoint)), 220);
}

// What the setpoint shows, what a screen reader hears of it, and what its
// buttons and the switch do follow one rule: a switch reading 0, or without a
// numeric reading, is off.
TEST_F(CommandsTest, TheSetpointItsWordsAndItsButtonsAgreeWhetherTheThermostatIsOff) {
  struct TCase {
    const char *Switch;
    Variant Active;
    bool Off;
  };
  const TCase cases[] = {
      {"1", Variant(std::int32_t{1}), false},
      {"2", Variant(std::int32_t{2}), false},
      {"0", Variant(std::int32_t{0}), true},
      {"no numeric reading", Variant(std::string()), true},
  };
  SetUpPanel();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Switch);
    ClearWrites();
    Set(grThermostatSetpoint, Variant(std::int32_t{215}));
    Set(grThermostatActive, c.Active);
    Repaint();
    // Off shows the placeholder parts. On splits 215 into "21." and "5" for the reading's markup.
    EXPECT_EQ(Form().Setpoint.Label->Caption(), ReadingMarkup(c.Off ? kPlaceholderParts : TReadingParts{"21.", "5"}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form().Setpoint.Label)->text(QAccessible::Value),
              c.Off ? QString("thermostat off") : QString("21.5 \u00B0C"));
    EXPECT_EQ(bool(QAccessible::queryAccessibleInterface(Form().btnThermoOnOff)->state().checked), !c.Off);

    Press(Form().btnThermoUp);
    // The up button writes only while the thermostat is on, raising 215 to 220. While it is off,
    // the value stays 215 and no write is requested.
    EXPECT_EQ(Int(Var(grThermostatSetpoint)), c.Off ? 215 : 220);
    EXPECT_EQ(Var(grThermostatSetpoint)->WriteReq(), !c.Off);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    Press(Form().btnThermoOnOff);
    // The switch inverts what the panel shows: a reading of 2 is on and becomes 0, and an empty
    // reading is off and becomes 1.
    EXPECT_EQ(Int(Var(grThermostatActive)), c.Off ? 1 : 0) << "the switch turns over what the panel shows";
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }
}

TEST_F(CommandsTest, TheThermostatSwitchTakesOnlyALeftClick) {
  SetUpPanel();
  Set(grThermostatActive, Variant(std::int32_t{1}));
  // A right click leaves the switch at 1. Only the left click that follows turns it off.
  Press(Form().btnThermoOnOff, Qt::RightButton);
  EXPECT_EQ(Int(Var(grThermostatActive)), 1);
  Press(Form().btnThermoOnOff);
  EXPECT_EQ(Int(Var(grThermostatActive)), 0);
}

TEST_F(CommandsTest, TheFanLimitStepsDownFromTheControllersValue) {
  SetUpPanel();
  struct TStep {
    std::int32_t Reported, Written;
  };
  // The limit steps down by one from the controller's value and wraps from 0 to 3: 3 becomes 2, 1
  // becomes 0, and 7, beyond the range, becomes 6.
  for (const TStep s : {TStep{0, 3}, TStep{3, 2}, TStep{1, 0}, TStep{7, 6}}) {
    ClearWrites();
    Set(grFanLimit, Variant(s.Reported));
    Repaint();  // takes the controller's value into the setting
    Press(Form().btnFanLimit);
    EXPECT_EQ(fSession->FanSpeedLimit(), s.Written) << s.Reported;
    EXPECT_EQ(Int(Var(grFanLimit)), s.Written);
    EXPECT_TRUE(Var(grFanLimit)->WriteReq());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }
}

TEST_F(CommandsTest, BoostAndDoorWriteTheRequestValueOne) {
  SetUpPanel();
  Press(Form().btnFanMax);
  Press(Form().btnOpenDoor, Qt::RightButton);  // the door opens on any press
  for (int role : {grFanMaxRequest, grDoorOpenRequest}) {
    EXPECT_TRUE(Var(role)->WriteReq()) << GadgetRoleNames[role];
    // Both requests are written as the one-byte value 1, not as a 32-bit integer.
    EXPECT_EQ(Var(role)->Value(), Variant(std::uint8_t{1})) << GadgetRoleNames[role];
  }
}

TEST_F(CommandsTest, ASliderPressHoldsItOffADragUpdatesTheLabelAndTheReleaseWrites) {
  SetUpPanel();
  QSlider *slider = Form().sliderLight[0];
  ASSERT_FALSE(slider->isHidden());
  // A left press on the track takes the thumb there; dragging moves it.
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(15, 20));
  EXPECT_GT(slider->value(), 70);
  EXPECT_TRUE(slider->isSliderDown());
  // Pressing holds the slider off the controller's values at 99.
  EXPECT_EQ(fWindow->SliderHoldOff(), 99);
  QTest::mouseMove(slider, QPoint(15, 75));
  const int dragged = slider->value();
  EXPECT_NEAR(dragged, 50, 8);
  EXPECT_EQ(Form().lblLight[0]->text(), QString::number(dragged));
  EXPECT_TRUE(Written().empty()) << "nothing is written before the release";

  // While held, the controller's value does not pull the slider back.
  Set(grLight0Dimmer, Variant(std::int32_t{10}));
  Repaint();
  EXPECT_EQ(slider->value(), dragged);

  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(15, 75));
  EXPECT_EQ(Written(), std::vector<int>{grLight0Dimmer});
  EXPECT_EQ(Int(Var(grLight0Dimmer)), dragged);
  // The release writes the dragged value once and shortens the hold-off to 3.
  EXPECT_EQ(fWindow->SliderHoldOff(), 3);

  // The controller's value counts again from the fourth repaint on.
  Set(grLight0Dimmer, Variant(std::int32_t{10}));
  // Each repaint counts the hold-off down: at 3, 2 and 1 the controller's 10 is still ignored, and
  // the fourth repaint takes it.
  for (int i = 0; i < 3; ++i) {
    Repaint();
    EXPECT_EQ(slider->value(), dragged) << i;
  }
  Repaint();
  EXPECT_EQ(slider->value(), 10);
  EXPECT_EQ(Form().lblLight[0]->text(), "10");
}

TEST_F(CommandsTest, ARightPressHoldsTheSlidersOffWithoutWriting) {
  SetUpPanel();
  QSlider *slider = Form().sliderBlind[1];
  QTest::mousePress(slider, Qt::RightButton, Qt::NoModifier, QPoint(15, 75));
  QTest::mouseRelease(slider, Qt::RightButton, Qt::NoModifier, QPoint(15, 75));
  // A right press holds the slider off at 99 like a left one, and one repaint counts it down to
  // 98.
  EXPECT_EQ(fWindow->SliderHoldOff(), 99);
  EXPECT_TRUE(Written().empty());
  Repaint();
  EXPECT_EQ(fWindow->SliderHoldOff(), 98);
}

TEST_F(CommandsTest, BlindButtonsStepTheSliderAndWriteTheInvertedPosition) {
  SetUpPanel();
  QSlider *slider = Form().sliderBlind[0];
  // A blind's slider shows 100 minus the setpoint, so a setpoint of 2 puts the slider at 98.
  Set(grBlinds0Setpoint, Variant(std::int32_t{2}));
  Repaint();
  ASSERT_EQ(slider->value(), 98);
  // Up raises the slider to 100, which is written as setpoint 0. The label shows the setpoint,
  // "0", not the slider's position.
  Press(Form().btnBlindUp[0]);
  EXPECT_EQ(slider->value(), 100);
  EXPECT_EQ(Int(Var(grBlinds0Setpoint)), 0);
  EXPECT_EQ(Form().lblBlind[0]->text(), "0");
  ClearWrites();
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  // At the top end, the slider cannot rise further, but the press still writes setpoint 0 with a
  // new request.
  Press(Form().btnBlindUp[0]);
  EXPECT_EQ(Int(Var(grBlinds0Setpoint)), 0);
  EXPECT_TRUE(Var(grBlinds0Setpoint)->WriteReq()) << "the same value is written again";

  Set(grBlinds1Setpoint, Variant(std::int32_t{100}));
  Repaint();
  ASSERT_EQ(Form().sliderBlind[1]->value(), 0);
  // At the bottom end, setpoint 100 is slider 0, and down keeps both, again writing.
  Press(Form().btnBlindDown[1]);
  EXPECT_EQ(Form().sliderBlind[1]->value(), 0);
  EXPECT_EQ(Int(Var(grBlinds1Setpoint)), 100);
  EXPECT_TRUE(Var(grBlinds1Setpoint)->WriteReq());

  Set(grBlinds2Setpoint, Variant(std::int32_t{33}));  // position 67
  Repaint();
  // From position 67, down lands on 65, which is written as setpoint 35.
  Press(Form().btnBlindDown[2]);
  EXPECT_EQ(Form().sliderBlind[2]->value(), 65);
  EXPECT_EQ(Int(Var(grBlinds2Setpoint)), 35);
}

TEST_F(CommandsTest, TheWheelChangesTheLabelWithoutWriting) {
  SetUpPanel();
  QSlider *slider = Form().sliderLight[2];
  Set(grLight2Dimmer, Variant(std::int32_t{40}));
  Repaint();
  ASSERT_EQ(Form().lblLight[2]->text(), "40");
  const QPoint at(15, 75);
  // An angle delta of 120 is one wheel notch upward.
  QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(slider, &wheel);
  EXPECT_NE(slider->value(), 40);
  EXPECT_EQ(Form().lblLight[2]->text(), QString::number(slider->value()));
  EXPECT_TRUE(Written().empty());
  // The wheel moves the slider and its label only: the variable keeps 40 and no write is
  // requested.
  EXPECT_EQ(Int(Var(grLight2Dimmer)), 40);
}

TEST_F(CommandsTest, SlidersFollowTheControllerWithinTheirRange) {
  SetUpPanel();
  EXPECT_EQ(Form().lblLight[0]->text(), "--") << "a value equal to the start position raises no change";
  // Out-of-range readings are kept within the slider's range. A dimmer of 150 shows 100. A blind
  // setpoint of -20 shows slider 100 and label "0", the same as setpoint 0.
  Set(grLight0Dimmer, Variant(std::int32_t{150}));
  Set(grBlinds3Setpoint, Variant(std::int32_t{-20}));
  Repaint();
  EXPECT_EQ(Form().sliderLight[0]->value(), 100);
  EXPECT_EQ(Form().lblLight[0]->text(), "100");
  EXPECT_EQ(Form().sliderBlind[3]->value(), 100);
  EXPECT_EQ(Form().lblBlind[3]->text(), "0");
  // Following the controller's readings must never itself raise a write request.
  EXPECT_TRUE(Written().empty());
}
