// The binding proposer on the naming styles controllers use: each case is a
// controller's variables and the roles it must (or must not) bind.
#include "model/uGadgetMatch.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace {

// One variable of a case: the name, type and description the proposer reads, and an array count
// that stays 1 for a scalar.
struct TVar {
  std::string Name;
  TRuredVarTyp Typ;
  std::string Description = "";
  int ArrayCount = 1;
};

// Builds an allocation from a case's variables. Each gets a size of 4, global scope and a zero
// byte as its value. The `+=` runs before each variable is built, so the addresses go 0x104,
// 0x108, 0x10C and on, and no two variables share one.
TRuredVarList Vars(const std::vector<TVar> &List) {
  TRuredVarList list;
  int address = 0x100;
  for (const TVar &v : List)
    list.Add(std::make_unique<TRuredVar>(v.Name, address += 4, 4, v.ArrayCount, 0, vsGlobal, v.Typ, v.Description,
                                         Variant(std::uint8_t{0})));
  return list;
}

// Turns a role name into its index in the proposals. A misspelt role in a case is reported as a
// failure rather than crashing. It then maps to 0 so that indexing the proposals stays in range
// and the other roles of the case are still checked.
int Role(const std::string &Name) {
  const int role = GadgetRoleIndex(Name);
  if (role < 0) ADD_FAILURE() << "no role " << Name;
  return role < 0 ? 0 : role;
}

// A controller's naming style. Expected maps a role name to the variable it must get, and "" means
// the role must stay unset with a reason given. When AllOthersUnset is true, every role missing
// from Expected must also stay unset.
struct TCase {
  const char *Style;
  std::vector<TVar> Vars;
  std::map<std::string, std::string> Expected;  // role -> variable; "" for a role left unset
  bool AllOthersUnset = false;
};

// The four numbered roles of a family bound to Prefix + i + Suffix, numbered from First.
void Family(std::map<std::string, std::string> &E, const char *Role, const char *Suffix, const std::string &Prefix,
            const std::string &VarSuffix, int First = 0) {
  // Example: Role "Light", Suffix "OnOffVar", Prefix "lamp", VarSuffix "" and First 1 give
  // Light0OnOffVar→lamp1, Light1OnOffVar→lamp2, Light2OnOffVar→lamp3 and Light3OnOffVar→lamp4.
  for (int i = 0; i < 4; ++i) E[Role + std::to_string(i) + Suffix] = Prefix + std::to_string(i + First) + VarSuffix;
}

// Collects every naming-style case, in the order NamingStyles runs them. A case that needs loops
// is built in its own block; the others are written out inline.
std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  {
    // Expected ends up naming all 28 roles: 12 from the three families and 16 from the pairs. The
    // extra variables (BlindPos, MaxSetpoint, ValveOpening, FanBoostTime, SceneFlags) must
    // therefore take no role at all.
    TCase c{"camel case, as the demo room", {}, {}, true};
    // Each pass adds one light, one dimmer and one blind setpoint with the same number.
    for (int i = 0; i < 4; ++i) {
      const std::string n = std::to_string(i);
      // A place in a description is no role of its own ("by the door").
      c.Vars.push_back({"Light" + n, vtBit, i == 1 ? "Ceiling light, door" : "Ceiling light"});
      c.Vars.push_back({"Dimmer" + n, vtInt, "Dimmer level 0..100"});
      c.Vars.push_back({"Blind" + n + "Setpoint", vtInt, ""});
    }
    // Some of these extras are distractors that must stay unbound: an array, a constant, a real, a
    // timer, and a name with "Setpoint" in it beside the thermostat's.
    c.Vars.insert(c.Vars.end(), {
                                    {"BlindPos", vtInt, "Actual blind positions, four of them", 4},
                                    {"MaxSetpoint", vtConst, "Highest setpoint, tenths of a degree"},
                                    {"TempOutdoor", vtReal, "Outdoor temperature, tenths of a degree"},
                                    {"Humidity", vtWord, "Relative humidity, percent"},
                                    {"TempIndoor", vtInt, "Room temperature, tenths of a degree"},
                                    {"TempSetpoint", vtInt, "Thermostat setpoint, tenths of a degree"},
                                    {"ThermostatOn", vtBit},
                                    {"IndicatorHvac", vtWord, "0 idle, 1 heating, 2 cooling"},
                                    {"IndicatorLock", vtBit, "Door locked"},
                                    {"IndicatorAuto", vtBit, "Climate in automatic mode"},
                                    {"IndicatorTimer", vtBit, "Presence timer running"},
                                    {"PresencePreset", vtLong, "Presence time, seconds"},
                                    {"PresenceTimer", vtLong, "Presence time left, seconds"},
                                    {"PresenceRequest", vtBit, "Set by the panel, reset by the program"},
                                    {"FanSpeed", vtWord, "Fan coil speed 0..3"},
                                    {"FanLimit", vtWord, "Fan coil speed limit 0..3"},
                                    {"FanMaxRequest", vtBit, "Fan boost request"},
                                    {"DoorOpenRequest", vtBit, "Door opener request"},
                                    {"ValveOpening", vtWord, "Heating valve, percent"},
                                    {"FanBoostTime", vtTimer, "Fan boost time left, ms"},
                                    {"SceneFlags", vtBit, "Light scenes", 8},
                                });
    Family(c.Expected, "Light", "OnOffVar", "Light", "");
    Family(c.Expected, "Light", "DimmerVar", "Dimmer", "");
    // The role family is "Blinds" while the variables say "Blind". For example, Blinds2SetpointVar
    // must get Blind2Setpoint.
    Family(c.Expected, "Blinds", "SetpointVar", "Blind", "Setpoint");
    // Each literal is "Role:Variable"; the part before the colon gets "Var" appended to make the
    // role name.
    for (const char *r :
         {"OutdoorTemperature:TempOutdoor", "RelativeHumidity:Humidity", "IndoorTemperature:TempIndoor",
          "ThermostatSetpoint:TempSetpoint", "ThermostatActive:ThermostatOn", "IndicatorHvac:IndicatorHvac",
          "IndicatorLock:IndicatorLock", "IndicatorAuto:IndicatorAuto", "IndicatorTimer:IndicatorTimer",
          "PresencePreset:PresencePreset", "PresenceTimer:PresenceTimer", "PresenceRequest:PresenceRequest",
          "FanSpeed:FanSpeed", "FanLimit:FanLimit", "FanMaxRequest:FanMaxRequest", "DoorOpenRequest:DoorOpenRequest"}) {
      const std::string pair = r;
      const std::size_t colon = pair.find(':');
      // For example, "ThermostatActive:ThermostatOn" becomes Expected["ThermostatActiveVar"] =
      // "ThermostatOn".
      c.Expected[pair.substr(0, colon) + "Var"] = pair.substr(colon + 1);
    }
    cases.push_back(c);
  }
  // Only a sample of the numbered roles is checked here, and AllOthersUnset is false. The light,
  // dimmer and blind roles left out of Expected are therefore not checked.
  cases.push_back({"snake case",
                   {{"light0_on", vtBit},
                    {"light1_on", vtBit},
                    {"light2_on", vtBit},
                    {"light3_on", vtBit},
                    {"dimmer_0", vtInt},
                    {"dimmer_1", vtInt},
                    {"dimmer_2", vtInt},
                    {"dimmer_3", vtInt},
                    {"blind_0_sp", vtInt},
                    {"blind_1_sp", vtInt},
                    {"blind_2_sp", vtInt},
                    {"blind_3_sp", vtInt},
                    {"outdoor_temp", vtReal},
                    {"rel_humidity", vtWord},
                    {"room_temp", vtInt},
                    {"temp_setpoint", vtInt},
                    {"thermostat_enable", vtBit},
                    {"hvac_state", vtWord},
                    {"door_lock_led", vtBit},
                    {"auto_mode", vtBit},
                    {"timer_led", vtBit},
                    {"presence_preset", vtLong},
                    {"presence_time_left", vtLong},
                    {"presence_req", vtBit},
                    {"fan_speed", vtWord},
                    {"fan_speed_limit", vtWord},
                    {"fan_boost", vtBit},
                    {"door_open_cmd", vtBit}},
                   {{"Light2OnOffVar", "light2_on"},
                    {"Light3DimmerVar", "dimmer_3"},
                    {"Blinds1SetpointVar", "blind_1_sp"},
                    {"OutdoorTemperatureVar", "outdoor_temp"},
                    {"RelativeHumidityVar", "rel_humidity"},
                    {"IndoorTemperatureVar", "room_temp"},
                    {"ThermostatSetpointVar", "temp_setpoint"},
                    {"ThermostatActiveVar", "thermostat_enable"},
                    {"IndicatorHvacVar", "hvac_state"},
                    {"IndicatorLockVar", "door_lock_led"},
                    {"IndicatorAutoVar", "auto_mode"},
                    {"IndicatorTimerVar", "timer_led"},
                    {"PresencePresetVar", "presence_preset"},
                    {"PresenceTimerVar", "presence_time_left"},
                    {"PresenceRequestVar", "presence_req"},
                    {"FanSpeedVar", "fan_speed"},
                    {"FanLimitVar", "fan_speed_limit"},
                    {"FanMaxRequestVar", "fan_boost"},
                    {"DoorOpenRequestVar", "door_open_cmd"}}});
  // Only lights 0 and 1 have an on/off variable, so Light2OnOffVar must stay unset. Bl2_Pos, a
  // position with no "setpoint" in its name, must still go to Blinds2SetpointVar.
  cases.push_back({"short forms",
                   {{"L0_OnOff", vtBit},  {"L1_OnOff", vtBit},     {"L0_Dim", vtInt},      {"Bl2_Pos", vtInt},
                    {"TmpOut", vtInt},    {"RH", vtWord},          {"TmpIn", vtInt},       {"TmpSP", vtInt},
                    {"Tstat_En", vtBit},  {"HVAC_Ind", vtWord},    {"Lock_Ind", vtBit},    {"Auto_Ind", vtBit},
                    {"Timer_Ind", vtBit}, {"Pres_Preset", vtLong}, {"Pres_Timer", vtLong}, {"Pres_Req", vtBit},
                    {"FCU_Spd", vtWord},  {"FCU_Lim", vtWord},     {"FCU_Boost", vtBit},   {"Door_Open_Btn", vtBit}},
                   {{"Light0OnOffVar", "L0_OnOff"},
                    {"Light1OnOffVar", "L1_OnOff"},
                    {"Light2OnOffVar", ""},
                    {"Light0DimmerVar", "L0_Dim"},
                    {"Blinds2SetpointVar", "Bl2_Pos"},
                    {"OutdoorTemperatureVar", "TmpOut"},
                    {"RelativeHumidityVar", "RH"},
                    {"IndoorTemperatureVar", "TmpIn"},
                    {"ThermostatSetpointVar", "TmpSP"},
                    {"ThermostatActiveVar", "Tstat_En"},
                    {"IndicatorHvacVar", "HVAC_Ind"},
                    {"IndicatorLockVar", "Lock_Ind"},
                    {"IndicatorAutoVar", "Auto_Ind"},
                    {"IndicatorTimerVar", "Timer_Ind"},
                    {"PresencePresetVar", "Pres_Preset"},
                    {"PresenceTimerVar", "Pres_Timer"},
                    {"PresenceRequestVar", "Pres_Req"},
                    {"FanSpeedVar", "FCU_Spd"},
                    {"FanLimitVar", "FCU_Lim"},
                    {"FanMaxRequestVar", "FCU_Boost"},
                    {"DoorOpenRequestVar", "Door_Open_Btn"}}});
  {
    // The controller counts from 1, so Family is given First = 1, and lamp1 must land on
    // Light0OnOffVar. Names like fanspeed and tempoutdoor have to be cut into words without any
    // case change or underscore to help.
    TCase c{"numbered from 1, words run together", {}, {}};
    for (int i = 1; i <= 4; ++i) {
      c.Vars.push_back({"lamp" + std::to_string(i), vtBit});
      c.Vars.push_back({"dimlevel" + std::to_string(i), vtWord});
    }
    c.Vars.insert(c.Vars.end(), {{"fanspeed", vtWord}, {"tempoutdoor", vtReal}});
    Family(c.Expected, "Light", "OnOffVar", "lamp", "", 1);
    Family(c.Expected, "Light", "DimmerVar", "dimlevel", "", 1);
    c.Expected["FanSpeedVar"] = "fanspeed";
    c.Expected["OutdoorTemperatureVar"] = "tempoutdoor";
    cases.push_back(c);
  }
  // The names carry no meaning, so each binding must come from its description. Because no
  // description mentions light 0, Light0OnOffVar must stay unset.
  cases.push_back({"opaque names, meaning in the descriptions",
                   {{"DO_12", vtBit, "Light 2 on/off"},
                    {"AO_3", vtInt, "Dimmer of light 2"},
                    {"AI_1", vtReal, "Outdoor temperature"},
                    {"AI_2", vtInt, "Room temperature in tenths"},
                    {"X7", vtWord, "Ventilation: fan speed"}},
                   {{"Light2OnOffVar", "DO_12"},
                    {"Light2DimmerVar", "AO_3"},
                    {"OutdoorTemperatureVar", "AI_1"},
                    {"IndoorTemperatureVar", "AI_2"},
                    {"FanSpeedVar", "X7"},
                    {"Light0OnOffVar", ""}}});
  // Among the expectations: a feedback loses to the plain command, and a tie between North and
  // South leaves outdoor temperature unset. A bit Humidity is the wrong type, and an array of four
  // dimmers binds no single dimmer. Blind3Actual loses to Blind3, and FanSpeedMax is neither a
  // limit nor a boost request. A bare Temperature is not taken as the indoor one.
  cases.push_back({"conservative: ties, feedback, states, wrong types and arrays stay unset",
                   {{"Light0", vtBit},
                    {"Light0_fb", vtBit},
                    {"Light1_Cmd", vtBit},
                    {"Light1_State", vtBit},
                    {"TempOutdoorNorth", vtInt},
                    {"TempOutdoorSouth", vtInt},
                    {"Humidity", vtBit},
                    {"Dimmers", vtInt, "all four dimmers", 4},
                    {"Blind3", vtInt},
                    {"Blind3Actual", vtInt},
                    {"FanSpeedMax", vtWord},
                    {"FanSpeed", vtWord},
                    {"Light2Fault", vtBit},
                    {"Temperature", vtInt}},
                   // A state reports the light; the command is the one to write.
                   {{"Light0OnOffVar", "Light0"},
                    {"Light1OnOffVar", "Light1_Cmd"},
                    {"Light2OnOffVar", ""},
                    {"OutdoorTemperatureVar", ""},
                    {"RelativeHumidityVar", ""},
                    {"Light0DimmerVar", ""},
                    {"Blinds3SetpointVar", "Blind3"},
                    {"FanSpeedVar", "FanSpeed"},
                    {"FanLimitVar", ""},
                    {"FanMaxRequestVar", ""},
                    {"IndoorTemperatureVar", ""}}});
  // All other roles must stay unset. For example, Light0 as a word is refused while Light1 as a
  // bit is taken, and among the dimmers only the long Dimmer2 is taken, not bit or real. By the
  // expectations, a real still counts as its kind for fan speed and humidity, and a word does for
  // the lock indicator.
  cases.push_back({"a written role takes only a variable of its kind",
                   {{"Light0", vtWord},
                    {"Light1", vtBit},
                    {"Dimmer0", vtBit},
                    {"Dimmer1", vtReal},
                    {"Dimmer2", vtLong},
                    {"TempSetpoint", vtReal},
                    {"ThermostatOn", vtInt},
                    {"PresencePreset", vtReal},
                    {"PresenceRequest", vtWord},
                    {"FanLimit", vtBit},
                    {"FanMax", vtWord, "Number of fan speeds"},
                    {"Door_Status", vtBit},
                    {"FanSpeed", vtReal},
                    {"IndicatorLock", vtWord},
                    {"Humidity", vtReal}},
                   {{"Light1OnOffVar", "Light1"},
                    {"Light2DimmerVar", "Dimmer2"},
                    {"FanSpeedVar", "FanSpeed"},
                    {"IndicatorLockVar", "IndicatorLock"},
                    {"RelativeHumidityVar", "Humidity"}},
                   true});
  // A name with an added word (Desk, Max, Office, Effective) must lose to the same words without
  // it. For example, Dimmer0 beats Light0DimmerDesk, and Light1Dimmer beats Dimmer1Light1Office.
  cases.push_back({"extra words do not outscore the plain name",
                   {{"Light0DimmerDesk", vtInt},
                    {"Dimmer0", vtInt},
                    {"Light0DimmerMax", vtInt},
                    {"SetpointRoomTempOffice", vtInt},
                    {"SetpointRoomTempEffective", vtInt},
                    {"SetpointTemp", vtInt},
                    {"Light1Dimmer", vtInt},
                    {"Dimmer1Light1Office", vtInt}},
                   {{"Light0DimmerVar", "Dimmer0"},
                    {"ThermostatSetpointVar", "SetpointTemp"},
                    {"Light1DimmerVar", "Light1Dimmer"}}});
  // Descriptions decide here even when the name looks right. Light0 is described as a status and
  // loses to Q_Light0. A number of fan stages is no fan limit, a counter is no boost request, and
  // an opener's contact feedback is no open request. Descriptions in German and French must match
  // as well as English ones.
  cases.push_back({"the description counts as much as the name",
                   {{"Light0", vtBit, "Status of light 0"},
                    {"Q_Light0", vtBit, "Light 0 on/off"},
                    {"Q7", vtInt, "Sollwert Raumtemperatur"},
                    {"Q8", vtInt, "Raumtemperatur"},
                    {"Q9", vtWord, "Anzahl der Lüfterstufen"},
                    {"Q10", vtBit, "Lüfter Stoßlüftung Zähler"},
                    {"DoorOpener", vtBit, "Door opener, contact feedback"},
                    {"AI_1", vtReal, "Außentemperatur"},
                    {"AI_2", vtWord, "Humidité relative"},
                    {"Dimmer3", vtInt, "Dimmer level, min 0, max 100"},
                    {"Dimmer2", vtInt, "Maximum dimmer level"}},
                   {{"Light0OnOffVar", "Q_Light0"},
                    {"ThermostatSetpointVar", "Q7"},
                    {"IndoorTemperatureVar", "Q8"},
                    {"FanMaxRequestVar", ""},
                    {"FanLimitVar", ""},
                    {"DoorOpenRequestVar", ""},
                    {"OutdoorTemperatureVar", "AI_1"},
                    {"RelativeHumidityVar", "AI_2"},
                    // A range in the description is no maximum; a maximum is.
                    {"Light3DimmerVar", "Dimmer3"},
                    {"Light2DimmerVar", ""}}});
  // AllOthersUnset is set, so CO2_Sollwert must bind no role at all.
  cases.push_back({"a bare setpoint is the room's, one of something else is not",
                   {{"Sollwert", vtInt}, {"CO2_Sollwert", vtInt}},
                   {{"ThermostatSetpointVar", "Sollwert"}},
                   true});
  cases.push_back({"a setpoint of something else alone stays unset",
                   {{"CO2_Sollwert", vtInt}},
                   {{"ThermostatSetpointVar", ""}},
                   true});
  // A single variable that could serve both roles is given to neither.
  cases.push_back({"one variable for two roles is left to the installer",
                   {{"ThermostatOnAuto", vtBit}},
                   {{"ThermostatActiveVar", ""}, {"IndicatorAutoVar", ""}},
                   true});
  return cases;
}

}  // namespace

// By these cases, names split at underscores, at lower-to-upper changes and between letters and
// digits, and every word is lowercased. A run of capitals keeps all but its last letter, so
// "HVACMode" gives "hvac" and "mode". Leading and trailing underscores give no empty words, and an
// empty name gives no words.
TEST(GadgetMatch, SplitsTheUsualNamingStyles) {
  const std::map<std::string, std::vector<std::string>> cases = {{"Light0", {"light", "0"}},
                                                                 {"light0_on", {"light", "0", "on"}},
                                                                 {"L0_OnOff", {"l", "0", "on", "off"}},
                                                                 {"dimmer_2", {"dimmer", "2"}},
                                                                 {"TempOutdoor", {"temp", "outdoor"}},
                                                                 {"outdoor_temp", {"outdoor", "temp"}},
                                                                 {"HVACMode", {"hvac", "mode"}},
                                                                 {"R12_Light0", {"r", "12", "light", "0"}},
                                                                 {"__x__", {"x"}},
                                                                 {"", {}}};
  for (const auto &[name, words] : cases) EXPECT_EQ(SplitVarName(name), words) << name;
}

// Runs every case from Cases against a fresh allocation. The style is traced so that a failure
// names its case.
TEST(GadgetMatch, NamingStyles) {
  for (const TCase &c : Cases()) {
    SCOPED_TRACE(c.Style);
    const TRuredVarList list = Vars(c.Vars);
    // The proposals are indexed by role index, which is why each role name goes through Role().
    const TRoleProposals p = ProposeGadgetBindings(list);
    for (const auto &[role, var] : c.Expected) {
      const TRoleProposal &got = p[static_cast<std::size_t>(Role(role))];
      // The proposer's reason is printed with a mismatch so that the failure shows why it chose as
      // it did.
      EXPECT_EQ(got.Variable, var) << role << " (" << got.Why << ")";
      // A role that must stay unset must also explain itself: an empty Why fails.
      if (var.empty()) {
        EXPECT_FALSE(got.Why.empty()) << role;
      }
    }
    // The remaining roles are found by looking up every role name in Expected. Each one absent
    // there must have no variable.
    if (c.AllOthersUnset)
      for (int i = 0; i < GadgetRoleCount; ++i)
        if (!c.Expected.count(GadgetRoleNames[static_cast<std::size_t>(i)])) {
          EXPECT_EQ(p[static_cast<std::size_t>(i)].Variable, "") << GadgetRoleNames[static_cast<std::size_t>(i)];
        }
  }
}

// Unset roles still carry candidates for the installer, ranked, and a Why that names the case: a
// tie, or no variable fitting.
TEST(GadgetMatch, UnsetRolesListTheirLikeliestVariables) {
  const TRuredVarList list = Vars({{"TempOutdoorNorth", vtInt},
                                   {"TempOutdoorSouth", vtInt},
                                   {"Light1_Desk", vtBit},
                                   {"Light1_Wall", vtBit},
                                   {"Light1_State", vtBit},
                                   {"Light1_Count", vtBit},
                                   {"Light2", vtBit},
                                   {"HeatCoolMode", vtWord},
                                   {"LightScene", vtBit},
                                   {"Door", vtBit, "Door strike"},
                                   {"DoorOpenCount", vtWord}});
  const TRoleProposals p = ProposeGadgetBindings(list);
  const auto &outdoor = p[grOutdoorTemperature];
  // With a tie, both candidates appear in allocation order, and Why names them in the same order.
  EXPECT_EQ(outdoor.Candidates, (std::vector<std::string>{"TempOutdoorNorth", "TempOutdoorSouth"}));
  EXPECT_EQ(outdoor.Why, "TempOutdoorNorth and TempOutdoorSouth fit equally well");
  // Other lights' variables are no candidates for light 1, nor are a state or a
  // count: the panel writes this role.
  EXPECT_EQ(p[grLight1OnOff].Why, "Light1_Desk and Light1_Wall fit equally well");
  // LightScene is a weaker candidate and is listed after the two tied lights.
  EXPECT_EQ(p[grLight1OnOff].Candidates, (std::vector<std::string>{"Light1_Desk", "Light1_Wall", "LightScene"}));
  // A likeness only: the HVAC indicator's heating and cooling, the door without an opener.
  EXPECT_EQ(p[grIndicatorHvac].Candidates, (std::vector<std::string>{"HeatCoolMode"}));
  // Having a candidate does not mean a fit. The Why still says nothing fits, because HeatCoolMode
  // is only close.
  EXPECT_EQ(p[grIndicatorHvac].Why, "no variable fits");
  EXPECT_EQ(p[grDoorOpenRequest].Candidates, (std::vector<std::string>{"Door"}));
  // No variable is even close to fan speed, so the candidate list is empty rather than padded.
  EXPECT_TRUE(p[grFanSpeed].Candidates.empty());
}

// A name or description of thousands of characters (a damaged or generated
// allocation) is cut into words in time that grows with its length: an earlier
// search of every substring took seconds for 3000 characters. The wait guards
// against a hang only.
TEST(GadgetMatch, AVeryLongNameDoesNotHang) {
  // Repeating "lightdimmer" gives a name of known words just over 3000 characters long.
  std::string name;
  while (name.size() < 3000) name += "lightdimmer";
  name += "q";  // so that no split of the whole name into known words exists
  // The allocation, the flag and the result are shared pointers. The detached worker holds its own
  // references, so they stay alive if the test gives up waiting.
  auto list = std::make_shared<TRuredVarList>();
  *list = Vars({{name, vtBit, name + " " + name}, {name + "_0", vtInt}, {"Light0", vtBit}});
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto proposals = std::make_shared<TRoleProposals>();
  // The worker is detached so that a hang can be caught by the wait below instead of blocking the
  // test in a join.
  std::thread([list, done, proposals] {
    *proposals = ProposeGadgetBindings(*list);
    *done = true;
  }).detach();
  // The flag is read atomically because the worker sets it from another thread.
  if (!WaitUntil([&] { return done->load(); })) {
    ADD_FAILURE() << "proposing for a 3000-character name did not finish";
    std::_Exit(1);  // the worker cannot be stopped
  }
  // The long distractors must not stop the plain Light0 from binding.
  EXPECT_EQ((*proposals)[grLight0OnOff].Variable, "Light0");
}

// A word in two rows of the vocabulary must mean the same in both.
TEST(GadgetMatch, TheVocabularyGivesEachWordOneMeaning) {
  // An empty list means no word was found with two meanings.
  EXPECT_EQ(VocabularyConflicts(), std::vector<std::string>{});
}
