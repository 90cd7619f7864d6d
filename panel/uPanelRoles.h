// How the panel's drawing and commands look at one gadget role: its name
// (empty, valid), its binding, and its value as a whole number.
#pragma once

#include "room/uRoomSession.h"
#include "model/uGadgetVars.h"

#include <cstdint>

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

}  // namespace panel
