// How the panel's drawing and commands look at one gadget role: its name
// (empty, valid), its binding, and its value as a whole number.
#pragma once

#include "app/fDuradez.h"
#include "model/uGadgetVars.h"

#include <cstdint>

namespace panel {

inline TGadgetVar *Binding(TfmMainBlack &AWindow, int ARole) { return AWindow.GadgetVarList().Items(ARole); }

inline TRuredVar *BoundVar(TfmMainBlack &AWindow, int ARole) {
  const TGadgetVar *binding = Binding(AWindow, ARole);
  return binding ? binding->RuredVar() : nullptr;
}

inline bool IsBound(TfmMainBlack &AWindow, int ARole) { return BoundVar(AWindow, ARole) != nullptr; }

inline bool IsNameEmpty(TfmMainBlack &AWindow, int ARole) {
  const TGadgetVar *binding = Binding(AWindow, ARole);
  return !binding || binding->Name().empty();
}

inline bool IsNameValid(TfmMainBlack &AWindow, int ARole) {
  const TGadgetVar *binding = Binding(AWindow, ARole);
  return binding && binding->IsNameValid();
}

// A bound role's value as a signed integer (a real rounded, halves to even).
// False when the role is unbound or its value has no numeric reading (the
// empty text that a failed read leaves in a variable of a non-numeric type).
inline bool RoleValue(TfmMainBlack &AWindow, int ARole, std::int32_t &AValue) {
  const TRuredVar *var = BoundVar(AWindow, ARole);
  return var && var->Value().TryToInt32(AValue);
}

// The value of a bound role, or 0 when it has no numeric reading.
inline std::int32_t RoleValueOr0(TfmMainBlack &AWindow, int ARole) {
  std::int32_t value = 0;
  return RoleValue(AWindow, ARole, value) ? value : 0;
}

}  // namespace panel
