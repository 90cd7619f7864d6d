// How the panel's drawing, commands and accessibility look at one gadget
// role: its name (empty, valid), its binding, its value as a whole number, and
// what that value means (on, off, a fan step). All three read a role through
// these, so that what the panel shows, what it tells a screen reader and what
// its controls do agree. Also where the gadgets that are only pictures lie.
#pragma once

#include "room/uRoomSession.h"
#include "model/uGadgetVars.h"

#include <QCoreApplication>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace panel {

inline TGadgetVar *Binding(const TRoomSession &ASession, int ARole) { return ASession.GadgetVarList().Items(ARole); }

inline TRuredVar *BoundVar(const TRoomSession &ASession, int ARole) {
  const TGadgetVar *binding = Binding(ASession, ARole);
  return binding ? binding->RuredVar() : nullptr;
}

inline bool IsBound(const TRoomSession &ASession, int ARole) { return BoundVar(ASession, ARole) != nullptr; }

inline bool IsNameEmpty(const TRoomSession &ASession, int ARole) {
  const TGadgetVar *binding = Binding(ASession, ARole);
  return !binding || binding->Name().empty();
}

inline bool IsNameValid(const TRoomSession &ASession, int ARole) {
  const TGadgetVar *binding = Binding(ASession, ARole);
  return binding && binding->IsNameValid();
}

// A bound role's value as a signed integer (a real rounded, halves to even).
// False when the role is unbound or its value has no numeric reading (the
// empty text that a failed read leaves in a variable of a non-numeric type).
inline bool RoleValue(const TRoomSession &ASession, int ARole, std::int32_t &AValue) {
  const TRuredVar *var = BoundVar(ASession, ARole);
  return var && var->Value().TryToInt32(AValue);
}

// The value of a bound role, or 0 when it has no numeric reading.
inline std::int32_t RoleValueOr0(const TRoomSession &ASession, int ARole) {
  std::int32_t value = 0;
  return RoleValue(ASession, ARole, value) ? value : 0;
}

// A light or an on/off indicator is on: bound and reading 1 or more. A value
// without a numeric reading counts as off.
inline bool RoleOn(const TRoomSession &ASession, int ARole) {
  return IsBound(ASession, ARole) && RoleValueOr0(ASession, ARole) >= 1;
}

// The thermostat is switched off: its switch is bound and does not read as a
// number other than 0 (a switch without a numeric reading counts as off). The
// setpoint then shows the placeholder and its buttons do nothing; without a
// switch the thermostat is always on.
inline bool ThermostatOff(const TRoomSession &ASession) {
  return IsBound(ASession, grThermostatActive) && RoleValueOr0(ASession, grThermostatActive) == 0;
}

// A fan speed or limit as the panel draws it: 0..3 (0 also without a numeric reading).
inline int FanStep(const TRoomSession &ASession, int ARole) { return std::clamp(RoleValueOr0(ASession, ARole), 0, 3); }

// The heating or cooling indicator: off when unbound or 0, heating at 1,
// cooling at any other value.
enum THvacMode : std::uint8_t { hmOff, hmHeating, hmCooling };
inline THvacMode HvacMode(const TRoomSession &ASession) {
  if (!IsBound(ASession, grIndicatorHvac)) return hmOff;
  const std::int32_t value = RoleValueOr0(ASession, grIndicatorHvac);
  return value == 0 ? hmOff : value == 1 ? hmHeating : hmCooling;
}

// ---------------------------------------------------------------------------
// Where the gadgets that are only pictures lie, in panel pixels: the drawing
// puts their pictures there, and areas of the same bounds carry their words
// for a screen reader.

// The on/off indicators at the top right (30 x 30 pictures), in the order of
// TPanelImages::ImgIndicatorOn and ImgIndicatorOff.
struct TIndicatorPlace {
  int Role;
  QRect Bounds;                   // the picture
  QRect Cross;                    // the red cross, corner to corner, both corners included
  const char *OnArt, *OffArt;     // the pictures' artwork names
  const char *ObjectName, *Name;  // the area over the picture, and what a screen reader calls it (untranslated)
};
inline constexpr TIndicatorPlace kIndicators[] = {
    {grIndicatorLock, QRect(555, 11, 30, 30), QRect(QPoint(555, 11), QPoint(583, 40)), "ONINDICATORLOCK",
     "OFFINDICATORLOCK", "indicatorLock", QT_TRANSLATE_NOOP("TRoomPanel", "Lock")},
    {grIndicatorAuto, QRect(517, 49, 30, 30), QRect(QPoint(517, 51), QPoint(545, 80)), "ONINDICATORAUTO",
     "OFFINDICATORAUTO", "indicatorAuto", QT_TRANSLATE_NOOP("TRoomPanel", "Automatic mode")},
    {grIndicatorTimer, QRect(555, 49, 30, 30), QRect(QPoint(555, 51), QPoint(583, 80)), "ONINDICATORTIMER",
     "OFFINDICATORTIMER", "indicatorTimer", QT_TRANSLATE_NOOP("TRoomPanel", "Timer")},
};
inline constexpr int kIndicatorCount = int(std::size(kIndicators));

// The heating or cooling indicator, above the automatic mode indicator.
inline constexpr QRect kHvacBounds(517, 11, 30, 30);
// The fan coil: speed and limit drawn over each other.
inline constexpr QRect kFanCoilBounds(510, 197, 80, 30);
// The presence picture, and the area of the picture with the timer's text below it.
inline constexpr QPoint kPresencePicture(520, 98);
inline constexpr QRect kPresenceBounds(500, 98, 100, 68);

}  // namespace panel
