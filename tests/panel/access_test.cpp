// The panel as the toolkit's accessibility layer shows it to a screen reader,
// read through QAccessible on the real widgets: names, roles, values and
// states, actions, captions from the settings as names, and unbound controls
// unavailable. (The events that announce a change are only delivered while a
// screen reader listens, so the AT-SPI test under tests/a11y checks those.)
#include "tests/panel/PanelFixture.h"

#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"

#include <QAccessible>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

// One expected reading per control. An empty Value means the accessible value text must be empty.
// A set Number means the control must offer a value interface with that current value, and an
// unset one means it must offer none. A set Checked means the control must be checkable, and an
// unset one means it must not be.
struct TAccessCase {
  const char *Name;
  std::function<QWidget *(TPanelForm &)> Widget;
  QAccessible::Role Role;
  QString Value;                // the value as words; empty for none
  std::optional<int> Number;    // a slider's value 0..100
  std::optional<bool> Checked;  // a toggle's state; none for no toggle
  bool Focusable;
};

// Searches the whole widget tree under the panel by object name and returns null when nothing
// matches, so a renamed area fails at the ASSERT_NE in the loop rather than crashing.
QWidget *Area(QWidget *APanel, const char *AObjectName) {
  return APanel->findChild<QWidget *>(QLatin1String(AObjectName));
}

}  // namespace

class AccessTest : public TPanelTest {
protected:
  QWidget *Panel() { return fWindow.get(); }

  // A room as a screen reader should hear it.
  void SetRoom() {
    // Temperatures and setpoints are written in tenths of a degree: -125 reads "-12.5 °C", 215
    // reads "21.5 °C" and 220 reads "22.0 °C". The presence timer's 597 reads "9:57". Fan speed 2
    // with limit 1 reads "2 of 3, limit 1".
    Set(grLight1OnOff, Variant(std::int32_t{1}));
    Set(grLight1Dimmer, Variant(std::int32_t{40}));
    Set(grBlinds2Setpoint, Variant(std::int32_t{25}));
    Set(grOutdoorTemperature, Variant(std::int32_t{-125}));
    Set(grRelativeHumidity, Variant(std::int32_t{45}));
    Set(grIndoorTemperature, Variant(std::int32_t{215}));
    Set(grThermostatActive, Variant(std::int32_t{1}));
    Set(grThermostatSetpoint, Variant(std::int32_t{220}));
    Set(grIndicatorHvac, Variant(std::int32_t{1}));
    Set(grIndicatorLock, Variant(std::int32_t{1}));
    Set(grPresenceTimer, Variant(std::int32_t{597}));
    Set(grFanSpeed, Variant(std::int32_t{2}));
    Set(grFanLimit, Variant(std::int32_t{1}));
    // The widgets take the variables' values only on a repaint, so the expectations below hold
    // only after this call.
    Repaint();
  }

  // Returns the interface Qt's accessibility layer builds for the widget. A null result trips the
  // ASSERT_NE in the loop.
  static QAccessibleInterface *Of(QWidget *AWidget) { return QAccessible::queryAccessibleInterface(AWidget); }
};

TEST_F(AccessTest, EveryControlReadingAndIndicatorHasItsNameRoleValueAndState) {
  MakeWindow();
  SetRoom();
  using R = QAccessible::Role;
  // Names count from one, while the form's arrays and the roles count from zero. "Light 2" is
  // imgLight[1], and grLight1OnOff was set to 1, so it reads checked. "Light 1" is not set by
  // SetRoom and reads unchecked. Likewise, "Blind 3" is sliderBlind[2], showing
  // grBlinds2Setpoint's 25.
  const TAccessCase cases[] = {
      {"Light 1", [](TPanelForm &f) { return f.imgLight[0]; }, R::Button, "", {}, false, true},
      {"Light 2", [](TPanelForm &f) { return f.imgLight[1]; }, R::Button, "", {}, true, true},
      {"Dimmer 2", [](TPanelForm &f) { return f.sliderLight[1]; }, R::Slider, "40 %", 40, {}, true},
      {"Blind 3", [](TPanelForm &f) { return f.sliderBlind[2]; }, R::Slider, "25 %", 25, {}, true},
      {"Blind 3 up", [](TPanelForm &f) { return f.btnBlindUp[2]; }, R::Button, "", {}, {}, true},
      {"Outdoor temperature",
       [](TPanelForm &f) { return f.Outdoor.Label; },
       R::StaticText,
       "-12.5 \u00B0C",
       {},
       {},
       false},
      {"Relative humidity", [](TPanelForm &f) { return f.Humidity.Label; }, R::StaticText, "45 %", {}, {}, false},
      {"Indoor temperature",
       [](TPanelForm &f) { return f.Indoor.Label; },
       R::StaticText,
       "21.5 \u00B0C",
       {},
       {},
       false},
      {"Setpoint", [](TPanelForm &f) { return f.Setpoint.Label; }, R::StaticText, "22.0 \u00B0C", {}, {}, false},
      {"Setpoint up", [](TPanelForm &f) { return f.btnThermoUp; }, R::Button, "", {}, {}, true},
      {"Thermostat on/off", [](TPanelForm &f) { return f.btnThermoOnOff; }, R::Button, "", {}, true, true},
      {"Heating or cooling",
       [this](TPanelForm &) { return Area(Panel(), "indicatorHvac"); },
       R::Indicator,
       "Heating",
       {},
       {},
       false},
      {"Lock", [this](TPanelForm &) { return Area(Panel(), "indicatorLock"); }, R::Indicator, "on", {}, {}, false},
      {"Presence timer",
       [this](TPanelForm &) { return Area(Panel(), "presenceTimer"); },
       R::StaticText,
       "9:57",
       {},
       {},
       false},
      {"Fan speed",
       [this](TPanelForm &) { return Area(Panel(), "fanCoil"); },
       R::Indicator,
       "2 of 3, limit 1",
       {},
       {},
       false},
      {"Fan speed limit", [](TPanelForm &f) { return f.btnFanLimit; }, R::Button, "1 of 3", {}, {}, true},
      {"Door opener", [](TPanelForm &f) { return f.btnOpenDoor; }, R::Button, "", {}, {}, true},
  };
  for (const TAccessCase &c : cases) {
    SCOPED_TRACE(c.Name);
    QWidget *widget = c.Widget(Form());
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface *a = Of(widget);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.Name));
    EXPECT_EQ(a->role(), c.Role);
    EXPECT_EQ(a->text(QAccessible::Value), c.Value);
    // The tooltip and the description say the same words.
    EXPECT_EQ(a->text(QAccessible::Description), widget->toolTip());
    // Only tooltips with a colon carry the value, and they carry it at their end, e.g. a slider's
    // tooltip ending in "40 %". Tooltips without a colon skip this check.
    if (!c.Value.isEmpty() && widget->toolTip().contains(QLatin1Char(':'))) {
      EXPECT_TRUE(widget->toolTip().endsWith(c.Value)) << widget->toolTip().toStdString();
    }
    QAccessibleValueInterface *value = a->valueInterface();
    // A value interface must exist exactly when the case gives a Number, so only the two sliders
    // expose one.
    EXPECT_EQ(value != nullptr, c.Number.has_value());
    if (value && c.Number) {
      EXPECT_EQ(value->currentValue().toInt(), *c.Number);
    }
    const QAccessible::State s = a->state();
    EXPECT_EQ(bool(s.checkable), c.Checked.has_value());
    if (c.Checked) {
      EXPECT_EQ(bool(s.checked), *c.Checked);
    }
    EXPECT_EQ(bool(s.focusable), c.Focusable);
    EXPECT_FALSE(s.disabled);
    const QStringList actions = a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
    // The press action must be offered by every button and by nothing else, so sliders, readings
    // and indicators must not present themselves as pressable.
    EXPECT_EQ(actions.contains(QAccessibleActionInterface::pressAction()), c.Role == R::Button);
  }
}

TEST_F(AccessTest, ActionsAndValuesWorkTheControls) {
  MakeWindow();
  SetRoom();
  QAccessibleInterface *light = Of(Form().imgLight[1]);
  // Light 2 was set on by SetRoom, so toggling it must write 0 and raise the write request, just
  // as a click does.
  light->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(Var(grLight1OnOff)->WriteReq());
  EXPECT_EQ(Var(grLight1OnOff)->Value(), Variant(std::int32_t{0}));

  // The blind gets 70 written to its setpoint, the same as the dimmer. The value interface
  // therefore works in the setpoint's terms, as the access test read 25 for a setpoint of 25.
  for (auto [slider, role] :
       {std::pair{Form().sliderLight[1], grLight1Dimmer}, std::pair{Form().sliderBlind[2], grBlinds2Setpoint}}) {
    Of(slider)->valueInterface()->setCurrentValue(70);
    EXPECT_TRUE(Var(role)->WriteReq()) << GadgetRoleNames[role];
    EXPECT_EQ(Var(role)->Value(), Variant(std::int32_t{70})) << GadgetRoleNames[role];
  }
}

TEST_F(AccessTest, UnboundControlsAreUnavailableAndDoNothing) {
  // The listed roles get no variable. Each of the five entries below uses one of them, while their
  // neighbours stay bound.
  MakeWindow({grLight1OnOff, grLight1Dimmer, grDoorOpenRequest, grIndicatorHvac, grPresenceTimer});
  Repaint();
  struct TUnbound {
    const char *Name;
    QWidget *Widget;
  };
  const TUnbound unbound[] = {
      {"Light 2", Form().imgLight[1]},
      {"Dimmer 2", Form().sliderLight[1]},
      {"Door opener", Form().btnOpenDoor},
      {"Heating or cooling", Area(Panel(), "indicatorHvac")},
      {"Presence timer", Area(Panel(), "presenceTimer")},
  };
  for (const TUnbound &u : unbound) {
    SCOPED_TRACE(u.Name);
    QAccessibleInterface *a = Of(u.Widget);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(u.Name));
    EXPECT_TRUE(a->state().disabled);
    EXPECT_FALSE(a->state().focusable);
    // Firing every action an unbound control still offers must change nothing, which the
    // write-request check after the loop confirms for the neighbouring light.
    if (QAccessibleActionInterface *actions = a->actionInterface())
      for (const QString &action : actions->actionNames()) actions->doAction(action);
  }
  // Bound neighbours stay available.
  EXPECT_FALSE(Of(Form().imgLight[0])->state().disabled);
  EXPECT_FALSE(Var(grLight0OnOff)->WriteReq()) << "pressing the unbound light pressed nothing else";
}

TEST_F(AccessTest, CaptionsFromTheSettingsNameTheirControls) {
  // The settings are read when the window is built, so fExtraHive must be set before MakeWindow.
  fExtraHive =
      "\"IndoorTemperatureCaption\"=\"<b>room</b>\"\r\n"
      "\"PresenceTimerCaption\"=\"here\"\r\n"
      "\"DoorOpenCaption\"=\"front door\"\r\n";
  MakeWindow();
  Repaint();
  // The caption's markup is stripped: "<b>room</b>" is heard as "room".
  EXPECT_EQ(Of(Form().Indoor.Label)->text(QAccessible::Name), "room");
  EXPECT_EQ(Of(Area(Panel(), "presenceTimer"))->text(QAccessible::Name), "here");
  EXPECT_EQ(Of(Form().btnOpenDoor)->text(QAccessible::Name), "front door");
  EXPECT_EQ(Of(Form().Outdoor.Label)->text(QAccessible::Name), "Outdoor temperature")
      << "designed caption: the panel's name";
}
