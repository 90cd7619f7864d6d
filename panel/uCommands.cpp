// Panel commands: what a click, a press or a slider move does. Each one
// becomes a new value for one bound variable through the session's
// Command, which stores it at once and leaves the sending to the
// lifecycle; a role that is not bound takes no command.
//
// The sliders are bound both ways: setSliderControls moves them to the
// controller's values after every repaint, except while the user works one.
#include "panel/uRoomPanel.h"

#include "panel/uPanelForm.h"
#include "panel/uPanelRoles.h"
#include "widgets/skiPNGButton.h"

#include <QSlider>

#include <algorithm>
#include <cstdint>
#include <iterator>

using namespace panel;

namespace {

// How many repaints the sliders are left alone after the user pressed one
// (while held, and a little after the release, so that the controller's
// answer to the new value can come in first).
constexpr int kHoldWhileHeld = 99;
constexpr int kHoldAfterRelease = 3;

// The unsigned 8-bit request value of the boost, door and presence requests.
const Variant kRequest(std::uint8_t{1});

// The index 0..3 of AItem in AList, or -1.
template <typename TList, typename TItem>
int IndexIn(const TList &AList, const TItem *AItem) {
  const auto it = std::find(std::begin(AList), std::end(AList), AItem);
  return it == std::end(AList) ? -1 : int(it - std::begin(AList));
}

// The next multiple of 5 above, and below (truncating division, as the
// setpoint and blind steps are defined). Worked out in 64 bits: a controller
// may report the extremes of the 32-bit range, where the step must not overflow.
std::int32_t Saturated(std::int64_t AValue) {
  return std::int32_t(std::clamp<std::int64_t>(AValue, INT32_MIN, INT32_MAX));
}
std::int32_t StepUp(std::int32_t AValue) { return Saturated((std::int64_t(AValue) + 5) / 5 * 5); }
std::int32_t StepDown(std::int32_t AValue) { return Saturated((std::int64_t(AValue) - 1) / 5 * 5); }

// The role and value label of a slider, and whether it is a blind's; role -1 for another control.
struct TSliderInfo {
  int Role = -1;
  bool Blind = false;
  QLabel *Label = nullptr;
};

TSliderInfo SliderInfo(const TPanelForm &AForm, const QSlider *ASlider) {
  int n = IndexIn(AForm.sliderLight, ASlider);
  if (n >= 0) return {grLight0Dimmer + n, false, AForm.lblLight[n]};
  n = IndexIn(AForm.sliderBlind, ASlider);
  if (n >= 0) return {grBlinds0Setpoint + n, true, AForm.lblBlind[n]};
  return {};
}

}  // namespace

void TRoomPanel::onLightMouseDown(QWidget *Sender) {
  const int n = IndexIn(Panel().imgLight, Sender);
  if (n < 0) return;
  // Toggles from the value as it stands now, also one commanded a moment ago:
  // a light drawn off (also one without a numeric reading) is switched on.
  fSession.Command(grLight0OnOff + n, Variant(std::int32_t(RoleOn(fSession, grLight0OnOff + n) ? 0 : 1)));
}

int TRoomPanel::getSliderPosition(const QSlider *ASlider) const {
  const TSliderInfo info = SliderInfo(*fPanel, ASlider);
  return info.Blind ? 100 - ASlider->value() : ASlider->value();
}

void TRoomPanel::setSliderLblValue(QSlider *ASlider) {
  const TSliderInfo info = SliderInfo(Panel(), ASlider);
  if (info.Label) info.Label->setText(QString::number(getSliderPosition(ASlider)));
}

void TRoomPanel::sendToController(QSlider *ASlider) {
  const TSliderInfo info = SliderInfo(Panel(), ASlider);
  if (info.Role >= 0) fSession.Command(info.Role, Variant(std::int32_t(getSliderPosition(ASlider))));
}

void TRoomPanel::SliderOnMouseDown(QSlider *) { Panel().SliderHoldOff = kHoldWhileHeld; }

void TRoomPanel::SliderOnChange(QSlider *Sender) {
  setSliderLblValue(Sender);
  TPanelForm &f = Panel();
  if (f.SliderHoldOff > 0) f.SliderHoldOff = kHoldWhileHeld;
}

void TRoomPanel::SliderOnClick(QSlider *Sender) {
  Panel().SliderHoldOff = kHoldAfterRelease;
  sendToController(Sender);
}

void TRoomPanel::setSliderControls() {
  TPanelForm &f = Panel();
  if (f.SliderHoldOff > 0) {
    --f.SliderHoldOff;
    return;
  }
  for (int n = 0; n < 4; ++n) {
    std::int32_t value = 0;
    // setValue clamps to 0..100; a value without a numeric reading leaves the slider.
    if (RoleValue(fSession, grLight0Dimmer + n, value)) f.sliderLight[n]->setValue(std::clamp(value, 0, 100));
    if (RoleValue(fSession, grBlinds0Setpoint + n, value))
      f.sliderBlind[n]->setValue(int(std::clamp<std::int64_t>(100 - std::int64_t(value), 0, 100)));
  }
}

int TRoomPanel::SliderHoldOff() const { return fPanel->SliderHoldOff; }

void TRoomPanel::BtnBlindMouseDown(TskiPNGButton *Sender) {
  TPanelForm &f = Panel();
  int n = IndexIn(f.btnBlindUp, Sender);
  const bool up = n >= 0;
  if (!up) n = IndexIn(f.btnBlindDown, Sender);
  if (n < 0) return;
  QSlider *slider = f.sliderBlind[n];
  const int p = slider->value();
  // The slider clamps to 0..100; its change event updates the label.
  slider->setValue(std::clamp(up ? StepUp(p) : StepDown(p), 0, 100));
  fSession.Command(grBlinds0Setpoint + n, Variant(std::int32_t(getSliderPosition(slider))));
}

namespace {

// The setpoint buttons do nothing while the thermostat is switched off: the
// panel then shows no setpoint to step from.
void StepSetpoint(TRoomSession &ASession, bool AUp) {
  if (ThermostatOff(ASession)) return;
  const TGadgetVar *binding = Binding(ASession, grThermostatSetpoint);
  std::int32_t value = 0;
  if (!binding || !binding->RuredVar() || !binding->RuredVar()->Value().TryToInt32(value)) return;
  ASession.Command(grThermostatSetpoint, Variant(AUp ? StepUp(value) : StepDown(value)));
}

}  // namespace

void TRoomPanel::btnThermoUpMouseDown() { StepSetpoint(fSession, true); }

void TRoomPanel::btnThermoDownMouseDown() { StepSetpoint(fSession, false); }

void TRoomPanel::BtnThermoStopStartOnClick() {
  // Switched on when the panel shows it off (also without a numeric reading).
  fSession.Command(grThermostatActive, Variant(std::int32_t(ThermostatOff(fSession) ? 1 : 0)));
}

void TRoomPanel::BtnLimOnMouseDown() {
  // Steps down from the limit the controller last reported: 3, 2, 1, 0, 3, ...
  const std::int32_t limit = fSession.FanSpeedLimit() > 0 ? fSession.FanSpeedLimit() - 1 : 3;
  fSession.SetFanSpeedLimit(limit);
  fSession.Command(grFanLimit, Variant(limit));
}

void TRoomPanel::btnFanMaxMouseDown() { fSession.Command(grFanMaxRequest, kRequest); }

void TRoomPanel::BtnOpenDoorOnClick() { fSession.Command(grDoorOpenRequest, kRequest); }
