// uGadgetVars: the bindings between the 28 gadget roles and controller variables
// Plain C++ (no Qt). ReadGadgetVarNames and LoadAlcData
// belong to the main window; BindGadgetVars is the binding step of LoadAlcData.
#pragma once

#include "model/uRuredVars.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int GadgetRoleCount = 28;

// Role indexes in GadgetVarList order.
enum TGadgetRole : int {
  grLight0OnOff = 0,
  grLight1OnOff,
  grLight2OnOff,
  grLight3OnOff,
  grLight0Dimmer,
  grLight1Dimmer,
  grLight2Dimmer,
  grLight3Dimmer,
  grBlinds0Setpoint,
  grBlinds1Setpoint,
  grBlinds2Setpoint,
  grBlinds3Setpoint,
  grOutdoorTemperature,
  grRelativeHumidity,
  grIndoorTemperature,
  grThermostatSetpoint,
  grThermostatActive,
  grIndicatorHvac,
  grIndicatorLock,
  grIndicatorAuto,
  grIndicatorTimer,
  grPresencePreset,
  grPresenceTimer,
  grPresenceRequest,
  grFanSpeed,
  grFanLimit,
  grFanMaxRequest,
  grDoorOpenRequest
};

// The registry value name of each role, in role order.
inline constexpr std::array<const char *, GadgetRoleCount> GadgetRoleNames = {
    "Light0OnOffVar",        "Light1OnOffVar",      "Light2OnOffVar",       "Light3OnOffVar",
    "Light0DimmerVar",       "Light1DimmerVar",     "Light2DimmerVar",      "Light3DimmerVar",
    "Blinds0SetpointVar",    "Blinds1SetpointVar",  "Blinds2SetpointVar",   "Blinds3SetpointVar",
    "OutdoorTemperatureVar", "RelativeHumidityVar", "IndoorTemperatureVar", "ThermostatSetpointVar",
    "ThermostatActiveVar",   "IndicatorHvacVar",    "IndicatorLockVar",     "IndicatorAutoVar",
    "IndicatorTimerVar",     "PresencePresetVar",   "PresenceTimerVar",     "PresenceRequestVar",
    "FanSpeedVar",           "FanLimitVar",         "FanMaxRequestVar",     "DoorOpenRequestVar"};

// The role whose registry value name is Name (case-sensitive), or -1.
constexpr int GadgetRoleIndex(std::string_view Name) {
  for (std::size_t i = 0; i < GadgetRoleNames.size(); ++i)
    if (Name == GadgetRoleNames[i]) return static_cast<int>(i);
  return -1;
}

// What each role's variable serves on the panel, in role order, for sentences
// that ask for a variable ("set it to the variable for ...").
inline constexpr std::array<const char *, GadgetRoleCount> GadgetRoleMeanings = {"light 0 on/off",
                                                                                 "light 1 on/off",
                                                                                 "light 2 on/off",
                                                                                 "light 3 on/off",
                                                                                 "the light 0 dimmer",
                                                                                 "the light 1 dimmer",
                                                                                 "the light 2 dimmer",
                                                                                 "the light 3 dimmer",
                                                                                 "the blind 0 position",
                                                                                 "the blind 1 position",
                                                                                 "the blind 2 position",
                                                                                 "the blind 3 position",
                                                                                 "the outdoor temperature",
                                                                                 "the relative humidity",
                                                                                 "the indoor temperature",
                                                                                 "the thermostat setpoint",
                                                                                 "thermostat on/off",
                                                                                 "the HVAC indicator",
                                                                                 "the lock indicator",
                                                                                 "the automatic mode indicator",
                                                                                 "the timer indicator",
                                                                                 "the presence preset",
                                                                                 "the presence timer",
                                                                                 "the presence request",
                                                                                 "the fan coil speed",
                                                                                 "the fan coil speed limit",
                                                                                 "the fan coil boost request",
                                                                                 "the door opener request"};

// The name a role gets when its registry value does not exist.
inline constexpr const char *GadgetNullName = "null";

// True when the whole of AName matches ^[a-zA-Z_][a-zA-Z0-9_]{1,31}$ (ASCII only).
bool IsValidGadgetVarName(const std::string &AName);

// One gadget role: configured variable name, optional array element, bound variable.
class TGadgetVar {
public:
  TGadgetVar(std::string AName, std::int32_t AArrayIndex);

  const std::string &Name() const { return fName; }
  std::int32_t ArrayIndex() const { return fArrayIndex; }
  void SetArrayIndex(std::int32_t AIndex) { fArrayIndex = AIndex; }
  // The bound variable (not owned), or nullptr.
  TRuredVar *RuredVar() const { return fRuredVar; }
  // Binds V; when V is not null and IsArray, V's ArrayIndex becomes ArrayIndex().
  void SetRuredVar(TRuredVar *V);
  // Drops the reference directly, without the side effect of SetRuredVar.
  void ClearRuredVar() { fRuredVar = nullptr; }
  bool IsArray() const { return fArrayIndex >= 0; }
  bool IsNameValid() const { return fIsNameValid; }

private:
  std::string fName;
  std::int32_t fArrayIndex;
  bool fIsNameValid;
  TRuredVar *fRuredVar = nullptr;
};

// Ordered list that owns its bindings (not the bound variables).
class TGadgetVarList {
public:
  TGadgetVarList() = default;
  TGadgetVarList(const TGadgetVarList &) = delete;
  TGadgetVarList &operator=(const TGadgetVarList &) = delete;
  TGadgetVarList(TGadgetVarList &&) = default;
  TGadgetVarList &operator=(TGadgetVarList &&) = default;
  ~TGadgetVarList() { Clear(); }

  // Appends AItem (null is ignored and gives -1); returns its index.
  int Add(std::unique_ptr<TGadgetVar> AItem);
  int Count() const { return static_cast<int>(fItems.size()); }
  // The binding at AIndex, or nullptr outside 0..Count-1.
  TGadgetVar *Items(int AIndex) const;
  TGadgetVar *GetByIndex(int AIndex) const { return Items(AIndex); }
  int IndexOf(const TGadgetVar *AItem) const;
  // Takes the first reference equal to AItem out and hands it back (nullptr when absent).
  std::unique_ptr<TGadgetVar> Remove(const TGadgetVar *AItem);
  // Frees every binding, last to first, and empties the list.
  void Clear();
  // Sets every binding's variable to none directly (ClearRuredVar).
  void ClearRuredVarReferences();

private:
  std::vector<std::unique_ptr<TGadgetVar>> fItems;
};

// LoadAlcData step 6: for each variable V of AVars in list order, and within that for each
// binding B of AGadgets in role order: when V.Name() == B.Name() exactly, V.ArrayCount() >
// B.ArrayIndex() and V.Scope() == vsGlobal, B.SetRuredVar(V). Bindings that match nothing
// keep their current reference (LoadAlcData clears them all beforehand).
void BindGadgetVars(TGadgetVarList &AGadgets, const TRuredVarList &AVars);
