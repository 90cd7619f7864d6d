// Panel commands: what a click, a press or a slider move does. Each one
// becomes a new value for one bound variable through SetGadgetValue, which
// stores it at once and leaves the sending to the next lifecycle pass; a role
// that is not bound takes no command.
//
// The sliders are bound both ways: setSliderControls moves them to the
// controller's values after every repaint, except while the user works one.
#include "app/fDuradez.h"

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

void TfmMainBlack::onLightMouseDown(QWidget *Sender) {
  const int n = IndexIn(Panel().imgLight, Sender);
  if (n < 0) return;
  TGadgetVar *binding = Binding(*this, grLight0OnOff + n);
  if (!binding || !binding->RuredVar()) return;
  // Toggles from the value as it stands now, also one commanded a moment ago.
  std::int32_t value = 0;
  const bool off = binding->RuredVar()->Value().TryToInt32(value) && value == 0;
  SetGadgetValue(binding, Variant(std::int32_t(off ? 1 : 0)));
}

int TfmMainBlack::getSliderPosition(const QSlider *ASlider) const {
  const TSliderInfo info = SliderInfo(*fPanel, ASlider);
  return info.Blind ? 100 - ASlider->value() : ASlider->value();
}

void TfmMainBlack::setSliderLblValue(QSlider *ASlider) {
  const TSliderInfo info = SliderInfo(Panel(), ASlider);
  if (info.Label) info.Label->setText(QString::number(getSliderPosition(ASlider)));
}

void TfmMainBlack::sendToController(QSlider *ASlider) {
  const TSliderInfo info = SliderInfo(Panel(), ASlider);
  if (info.Role < 0) return;
  TGadgetVar *binding = Binding(*this, info.Role);
  if (binding && binding->RuredVar()) SetGadgetValue(binding, Variant(std::int32_t(getSliderPosition(ASlider))));
}

void TfmMainBlack::SliderOnMouseDown(QSlider *) { Panel().SliderHoldOff = kHoldWhileHeld; }

void TfmMainBlack::SliderOnChange(QSlider *Sender) {
  setSliderLblValue(Sender);
  TPanelForm &f = Panel();
  if (f.SliderHoldOff > 0) f.SliderHoldOff = kHoldWhileHeld;
}

void TfmMainBlack::SliderOnClick(QSlider *Sender) {
  Panel().SliderHoldOff = kHoldAfterRelease;
  sendToController(Sender);
}

void TfmMainBlack::setSliderControls() {
  TPanelForm &f = Panel();
  if (f.SliderHoldOff > 0) {
    --f.SliderHoldOff;
    return;
  }
  for (int n = 0; n < 4; ++n) {
    std::int32_t value = 0;
    // setValue clamps to 0..100; a value without a numeric reading leaves the slider.
    if (RoleValue(*this, grLight0Dimmer + n, value)) f.sliderLight[n]->setValue(std::clamp(value, 0, 100));
    if (RoleValue(*this, grBlinds0Setpoint + n, value))
      f.sliderBlind[n]->setValue(int(std::clamp<std::int64_t>(100 - std::int64_t(value), 0, 100)));
  }
}

int TfmMainBlack::SliderHoldOff() { return Panel().SliderHoldOff; }

void TfmMainBlack::BtnBlindMouseDown(TskiPNGButton *Sender) {
  TPanelForm &f = Panel();
  int n = IndexIn(f.btnBlindUp, Sender);
  const bool up = n >= 0;
  if (!up) n = IndexIn(f.btnBlindDown, Sender);
  if (n < 0) return;
  QSlider *slider = f.sliderBlind[n];
  const int p = slider->value();
  // The slider clamps to 0..100; its change event updates the label.
  slider->setValue(std::clamp(up ? StepUp(p) : StepDown(p), 0, 100));
  TGadgetVar *binding = Binding(*this, grBlinds0Setpoint + n);
  if (binding && binding->RuredVar()) SetGadgetValue(binding, Variant(std::int32_t(getSliderPosition(slider))));
}

namespace {

// The setpoint buttons do nothing while the thermostat is switched off.
bool ThermostatOff(TfmMainBlack &AWindow) {
  std::int32_t active = 0;
  return IsBound(AWindow, grThermostatActive) && RoleValue(AWindow, grThermostatActive, active) && active == 0;
}

void StepSetpoint(TfmMainBlack &AWindow, bool AUp) {
  if (ThermostatOff(AWindow)) return;
  TGadgetVar *binding = Binding(AWindow, grThermostatSetpoint);
  std::int32_t value = 0;
  if (!binding || !binding->RuredVar() || !binding->RuredVar()->Value().TryToInt32(value)) return;
  AWindow.SetGadgetValue(binding, Variant(AUp ? StepUp(value) : StepDown(value)));
}

void Request(TfmMainBlack &AWindow, int ARole) {
  TGadgetVar *binding = Binding(AWindow, ARole);
  if (binding && binding->RuredVar()) AWindow.SetGadgetValue(binding, kRequest);
}

}  // namespace

void TfmMainBlack::btnThermoUpMouseDown() { StepSetpoint(*this, true); }

void TfmMainBlack::btnThermoDownMouseDown() { StepSetpoint(*this, false); }

void TfmMainBlack::BtnThermoStopStartOnClick() {
  TGadgetVar *binding = Binding(*this, grThermostatActive);
  if (!binding || !binding->RuredVar()) return;
  std::int32_t value = 0;
  const bool off = binding->RuredVar()->Value().TryToInt32(value) && value == 0;
  SetGadgetValue(binding, Variant(std::int32_t(off ? 1 : 0)));
}

void TfmMainBlack::BtnLimOnMouseDown() {
  // Steps down from the limit the controller last reported: 3, 2, 1, 0, 3, ...
  fFanSpeedLimit = fFanSpeedLimit > 0 ? fFanSpeedLimit - 1 : 3;
  TGadgetVar *binding = Binding(*this, grFanLimit);
  if (binding && binding->RuredVar()) SetGadgetValue(binding, Variant(fFanSpeedLimit));
}

void TfmMainBlack::btnFanMaxMouseDown() { Request(*this, grFanMaxRequest); }

void TfmMainBlack::BtnOpenDoorOnClick() { Request(*this, grDoorOpenRequest); }
