// The panel by keyboard, with real key events on the real controls: Tab
// order and the focus ring, Space and Enter on lights and buttons, the
// slider keys that send once on release, and Escape.
#include "tests/panel/PanelFixture.h"

#include "widgets/skiPNGButton.h"

#include <QApplication>
#include <QSlider>
#include <QTest>

#include <cstdint>

// Adds helpers that track write requests on the role variables and send key events to a control
// the way a held key does.
class KeyboardTest : public TPanelTest {
protected:
  // Every role bound, repainted, shown and active, the first control focused.
  void SetUpPanel() {
    MakeWindow();
    // Each case below sets its own start value too, so the thermostat and setpoint values here
    // only give the panel a state to repaint.
    Set(grThermostatActive, Variant(std::int32_t{1}));
    Set(grThermostatSetpoint, Variant(std::int32_t{215}));
    Repaint();
    Show();
    // Focus changes and key events are checked through QApplication::focusWidget(), so the test
    // waits until the window is really active before any control is focused.
    fWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
    // Set() and the repaint may leave write requests behind; dropping them lets Written() report
    // only what the keys cause.
    ClearWrites();
  }

  // Clears the write request of every role's variable. Roles without a variable are skipped.
  void ClearWrites() {
    for (int role = 0; role < GadgetRoleCount; ++role)
      if (TRuredVar *var = Var(role)) var->SetWriteReq(false);
  }

  // Returns the roles with a pending write, in ascending order, or an empty list if there are
  // none. Comparing it with a one-element vector therefore demands exactly one write, for that
  // role only.
  std::vector<int> Written() {
    std::vector<int> roles;
    for (int role = 0; role < GadgetRoleCount; ++role)
      if (TRuredVar *var = Var(role); var && var->WriteReq()) roles.push_back(role);
    return roles;
  }

  void Focus(QWidget *AControl) {
    AControl->setFocus(Qt::TabFocusReason);
    // This fails at once if the control refuses focus, so a later key assertion never runs against
    // the wrong widget.
    ASSERT_EQ(QApplication::focusWidget(), AControl);
  }

  // A key held down for ARepeats auto-repeated presses, then let go.
  static void Hold(QWidget *AControl, Qt::Key AKey, int ARepeats) {
    QTest::sendKeyEvent(QTest::KeyAction::Press, AControl, AKey, QString(), Qt::NoModifier);
    // Each repeat is an auto-repeat release and press pair (the last argument is true), as a held
    // key sends. With ARepeats 5 the control gets six presses and one final real release.
    for (int i = 0; i < ARepeats; ++i) {
      QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(AControl, &release);
      QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(AControl, &press);
    }
    QTest::sendKeyEvent(QTest::KeyAction::Release, AControl, AKey, QString(), Qt::NoModifier);
  }
};

TEST_F(KeyboardTest, TabAndShiftTabVisitEveryControlInReadingOrderWithTheRing) {
  SetUpPanel();
  const std::vector<QWidget *> order = FocusOrder(Form());
  // The panel has 26 focusable controls in all. Both walks below visit each one.
  ASSERT_EQ(order.size(), 3u + 8u + 12u + 3u);
  Focus(order.front());
  for (size_t i = 0; i < order.size(); ++i) {
    QWidget *focused = QApplication::focusWidget();
    ASSERT_EQ(focused, order[i]) << "step " << i << ": " << (focused ? focused->objectName().toStdString() : "none");
    const TFocusRing *ring = Form().FocusRing;
    EXPECT_TRUE(ring->isVisible());
    EXPECT_EQ(ring->Target(), order[i]);
    EXPECT_TRUE(ring->geometry().contains(order[i]->geometry()));
    // Tab is not pressed on the last control, so the forward walk ends there and the backward walk
    // starts from it.
    if (i + 1 < order.size()) QTest::keyClick(focused, Qt::Key_Tab);
  }
  // Shift+Tab arrives as Key_Backtab with the Shift modifier. The loop takes size-1 steps, from
  // the last control back to the first.
  for (size_t i = order.size() - 1; i > 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), order[i - 1]) << "back to " << i - 1;
  }
}

TEST_F(KeyboardTest, AMouseClickTakesNoFocus) {
  SetUpPanel();
  QTest::mouseClick(Form().imgLight[0], Qt::LeftButton);
  EXPECT_NE(QApplication::focusWidget(), Form().imgLight[0]);
  EXPECT_NE(Form().FocusRing->Target(), Form().imgLight[0]);
}

TEST_F(KeyboardTest, SpaceAndEnterPressLightsAndButtonsOnceHoweverLongHeld) {
  SetUpPanel();
  struct TCase {
    QWidget *Control;
    Qt::Key Key;
    int Role;
    std::int32_t Before, After;
  };
  TPanelForm &f = Form();
  // The second light case starts from 7, so any nonzero value counts as on. The thermostat buttons
  // move the setpoint by 5, from 215 to 220 or to 210.
  const TCase cases[] = {
      {f.imgLight[2], Qt::Key_Space, grLight2OnOff, 0, 1},
      {f.imgLight[2], Qt::Key_Return, grLight2OnOff, 7, 0},
      {f.btnThermoUp, Qt::Key_Enter, grThermostatSetpoint, 215, 220},
      {f.btnThermoDown, Qt::Key_Space, grThermostatSetpoint, 215, 210},
      {f.btnThermoOnOff, Qt::Key_Space, grThermostatActive, 1, 0},
      {f.btnOpenDoor, Qt::Key_Return, grDoorOpenRequest, 0, 1},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Control->objectName().toStdString() + " key " + std::to_string(int(c.Key)));
    Set(c.Role, Variant(c.Before));
    ClearWrites();
    Focus(c.Control);
    Hold(c.Control, c.Key, 5);
    // Six presses arrive from Hold, but only the first may act: the value changes once and exactly
    // one write is requested.
    EXPECT_EQ(Var(c.Role)->Value().ToInt32(), c.After) << "pressed once";
    EXPECT_EQ(Written(), std::vector<int>{c.Role});
  }
  // The on/off button acts on the release, as its mouse click does.
  Set(grThermostatActive, Variant(std::int32_t{1}));
  ClearWrites();
  Focus(f.btnThermoOnOff);
  // Only the press is sent here. The button must look pressed and have written nothing until the
  // release.
  QTest::sendKeyEvent(QTest::KeyAction::Press, f.btnThermoOnOff, Qt::Key_Space, QString(), Qt::NoModifier);
  EXPECT_TRUE(f.btnThermoOnOff->IsKeyDown());
  EXPECT_EQ(&f.btnThermoOnOff->GetCurrentImage(), &f.btnThermoOnOff->ImgPressed()) << "looks pressed";
  EXPECT_TRUE(Written().empty());
  QTest::sendKeyEvent(QTest::KeyAction::Release, f.btnThermoOnOff, Qt::Key_Space, QString(), Qt::NoModifier);
  EXPECT_EQ(Written(), std::vector<int>{grThermostatActive});
}

TEST_F(KeyboardTest, SliderKeysMoveTheSliderAndSendOnceOnRelease) {
  SetUpPanel();
  struct TCase {
    int N;
    bool Blind;
    Qt::Key Key;
    int Repeats;
    int Start;  // slider position
    int Sent;   // value written
  };
  // A press moves the slider by a single step of 1 and a page key by 10. For example, Up with 4
  // repeats is five presses, 40 to 45. On a blind, Down with 9 repeats is ten presses, 50 to 60.
  const TCase cases[] = {
      {0, false, Qt::Key_Up, 4, 40, 45},                                             // five steps of 1
      {1, false, Qt::Key_PageDown, 0, 40, 30}, {2, false, Qt::Key_End, 3, 40, 100},  // the top of a vertical slider
      {3, false, Qt::Key_Home, 0, 40, 0},      {2, true, Qt::Key_Down, 9, 50, 60},   // a blind's value grows downwards
      {3, true, Qt::Key_PageUp, 0, 50, 40},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.N) + (c.Blind ? " blind" : " light") + " key " + std::to_string(int(c.Key)));
    QSlider *slider = c.Blind ? Form().sliderBlind[c.N] : Form().sliderLight[c.N];
    // The role is the first light's or first blind's role plus N, so the four roles of each kind
    // must be numbered one after another.
    const int role = (c.Blind ? grBlinds0Setpoint : grLight0Dimmer) + c.N;
    // The position is set before ClearWrites, so a write caused by setValue itself does not count.
    slider->setValue(c.Start);
    ClearWrites();
    Focus(slider);
    QTest::sendKeyEvent(QTest::KeyAction::Press, slider, c.Key, QString(), Qt::NoModifier);
    for (int i = 0; i < c.Repeats; ++i) {
      QKeyEvent release(QEvent::KeyRelease, c.Key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(slider, &release);
      QKeyEvent press(QEvent::KeyPress, c.Key, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(slider, &press);
    }
    EXPECT_TRUE(Written().empty()) << "nothing is sent while the key is held";
    EXPECT_GT(fWindow->SliderHoldOff(), 0) << "the controller's values leave the slider alone";
    // The single write happens on the real release. It carries the slider's final position, and
    // the value label shows the same number.
    QTest::sendKeyEvent(QTest::KeyAction::Release, slider, c.Key, QString(), Qt::NoModifier);
    EXPECT_EQ(Written(), std::vector<int>{role});
    EXPECT_EQ(Var(role)->Value().ToInt32(), c.Sent);
    EXPECT_EQ((c.Blind ? Form().lblBlind[c.N] : Form().lblLight[c.N])->text(), QString::number(c.Sent));
  }
}

TEST_F(KeyboardTest, EscapeHidesTheWindow) {
  SetUpPanel();
  Focus(Form().sliderLight[0]);
  QTest::keyClick(Form().sliderLight[0], Qt::Key_Escape);
  EXPECT_FALSE(fWindow->isVisible());
}
