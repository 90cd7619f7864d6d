// Value polling and write-back: the traffic between the bound variables and
// the controller. The panel keeps no values of its own; every gadget shows the
// Value of its bound variable, and every command changes that Value and marks
// the variable for writing.
#include "room/uRoomSession.h"

#include "link/uCommunication.h"

#include <memory>

namespace {

bool IsNumericTyp(TRuredVarTyp ATyp) {
  switch (ATyp) {
    case vtBit:
    case vtWord:
    case vtInt:
    case vtLong:
    case vtReal:
    case vtTimer: return true;
    default: return false;
  }
}

// A variable's value as a whole number, when it has one.
bool ValueAsInt(const TRuredVar *AVar, std::int32_t &AResult) { return AVar->Value().TryToInt32(AResult); }

// Whether the variable's value differs from a setting, compared as numbers.
// A value without a numeric reading (text after a failed read of a type that
// has none) differs from every setting.
bool DiffersFrom(const TRuredVar *AVar, std::int32_t ASetting) {
  double value = 0;
  if (!AVar->Value().TryToDouble(value)) return true;
  return value != static_cast<double>(ASetting);
}

}  // namespace

bool TRoomSession::PollGadgetValues() {
  TRuredVarList copies;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const TGadgetVar *binding = fGadgetVarList->Items(i);
    if (!binding || !binding->RuredVar()) continue;
    auto copy = std::make_unique<TRuredVar>();
    copy->Assign(binding->RuredVar());
    copies.Add(std::move(copy));
  }
  // Sent also with no role bound: the answer still tells whether the controller is there.
  const bool result = fComm->ReadVars(&copies);

  // A variable waiting for its write keeps the value the user gave it, on either path.
  int cursor = 0;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const TGadgetVar *binding = fGadgetVarList->Items(i);
    if (!binding || !binding->RuredVar()) continue;
    const TRuredVar *copy = copies.Items(cursor++);
    if (!copy) break;
    TRuredVar *var = binding->RuredVar();
    if (var->WriteReq()) continue;
    if (result) {
      if (copy->Name() == var->Name()) var->SetValue(copy->Value());
    } else {
      // No gadget may go on showing a value that may be stale.
      var->SetValue(IsNumericTyp(var->Typ()) ? Variant(std::uint8_t{0}) : Variant(std::string()));
    }
  }
  return result;
}

bool TRoomSession::WriteGadgetRequests() {
  TRuredVarList copies;
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const TGadgetVar *binding = fGadgetVarList->Items(i);
    if (!binding || !binding->RuredVar() || !binding->RuredVar()->WriteReq()) continue;
    auto copy = std::make_unique<TRuredVar>();
    copy->Assign(binding->RuredVar());
    copies.Add(std::move(copy));
    // A write counts as done once it is on its way; a lost one shows as the
    // gadget snapping back after the poll that follows.
    binding->RuredVar()->SetWriteReq(false);
  }
  return fComm->WriteVars(&copies);
}

bool TRoomSession::Command(int ARole, const Variant &AValue) {
  return SetGadgetValue(fGadgetVarList->Items(ARole), AValue);
}

bool TRoomSession::SetGadgetValue(TGadgetVar *ABinding, const Variant &AValue) {
  if (fProgramState != psSendParam && fProgramState != psRun) return false;
  if (!ABinding || !ABinding->RuredVar()) return false;
  ABinding->RuredVar()->ValueForPLC(AValue);
  fWriteRequestsPending = true;
  // The write leaves as soon as no exchange is running.
  ArmPassTimer();
  return true;
}

void TRoomSession::SetPresencePreset(std::int32_t Value) {
  if (Value != fPresencePreset) fPresetToSend = true;
  fPresencePreset = Value;
}

bool TRoomSession::SendParameters() {
  fPresetToSend = false;
  TGadgetVar *preset = fGadgetVarList->Items(grPresencePreset);
  if (preset && preset->RuredVar() && DiffersFrom(preset->RuredVar(), fPresencePreset))
    SetGadgetValue(preset, Variant(fPresencePreset));
  TGadgetVar *limit = fGadgetVarList->Items(grFanLimit);
  if (limit && limit->RuredVar() && DiffersFrom(limit->RuredVar(), fFanSpeedLimit))
    SetGadgetValue(limit, Variant(fFanSpeedLimit));
  return true;
}

void TRoomSession::AdoptParameters() {
  std::int32_t value = 0;
  const TGadgetVar *preset = fGadgetVarList->Items(grPresencePreset);
  if (!fPresetToSend && preset && preset->RuredVar() && DiffersFrom(preset->RuredVar(), fPresencePreset) &&
      ValueAsInt(preset->RuredVar(), value))
    fPresencePreset = value;
  const TGadgetVar *limit = fGadgetVarList->Items(grFanLimit);
  if (limit && limit->RuredVar() && DiffersFrom(limit->RuredVar(), fFanSpeedLimit) &&
      ValueAsInt(limit->RuredVar(), value))
    fFanSpeedLimit = value;
}
