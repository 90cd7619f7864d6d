// Tests of the gadget bindings.
#include "model/uGadgetVars.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// 28 roles named as given (missing entries "null").
void MakeRoles(TGadgetVarList &list, const std::vector<std::pair<int, std::string>> &names = {}) {
  // Clearing first leaves exactly GadgetRoleCount roles, at indexes matching the role numbers.
  list.Clear();
  for (int i = 0; i < GadgetRoleCount; ++i) {
    // A role not given a name gets GadgetNullName, which the lookup test shows to be "null". The
    // -1 index means the role is not an array element. If an index is listed twice, the later name
    // wins.
    std::string name = GadgetNullName;
    for (const auto &[index, n] : names)
      if (index == i) name = n;
    list.Add(std::make_unique<TGadgetVar>(name, -1));
  }
}

// Prepends a CPU header line and parses the lines as an allocation. By the tests below, the third
// field of a variable line is its array count, the fifth its element size in bytes, and the last
// its name.
void LoadVars(TRuredVarList &vars, const std::vector<std::string> &lines) {
  std::vector<std::string> all = {";CPU Rured-2 test"};
  all.insert(all.end(), lines.begin(), lines.end());
  vars.LoadFromStr(all);
}

}  // namespace

// Role indexes are fixed: four on/off lights, then four dimmers from 4 and blinds from 8, ending
// with DoorOpenRequest at 27. All 28 names are distinct.
TEST(GadgetVars, RoleNamesInOrder) {
  ASSERT_EQ(GadgetRoleNames.size(), 28u);
  EXPECT_STREQ(GadgetRoleNames[grLight0OnOff], "Light0OnOffVar");
  EXPECT_STREQ(GadgetRoleNames[4], "Light0DimmerVar");
  EXPECT_STREQ(GadgetRoleNames[8], "Blinds0SetpointVar");
  EXPECT_STREQ(GadgetRoleNames[grOutdoorTemperature], "OutdoorTemperatureVar");
  EXPECT_STREQ(GadgetRoleNames[grThermostatSetpoint], "ThermostatSetpointVar");
  EXPECT_STREQ(GadgetRoleNames[grIndicatorTimer], "IndicatorTimerVar");
  EXPECT_STREQ(GadgetRoleNames[grPresencePreset], "PresencePresetVar");
  EXPECT_STREQ(GadgetRoleNames[grFanLimit], "FanLimitVar");
  EXPECT_STREQ(GadgetRoleNames[grDoorOpenRequest], "DoorOpenRequestVar");
  EXPECT_EQ(grDoorOpenRequest, 27);
  std::set<std::string> unique(GadgetRoleNames.begin(), GadgetRoleNames.end());
  EXPECT_EQ(unique.size(), 28u);
}

// By these cases, a valid name is 2 to 32 characters long: letters, digits or underscores, not
// starting with a digit, and ASCII only. "null" passes. The free check and the member check must
// agree on every case.
TEST(GadgetVars, NameCheck) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {{"null", true},
               {"", false},
               {"a", false},
               {"_", false},
               {"ab", true},
               {"_1", true},
               {"__", true},
               {"1a", false},
               {"a b", false},
               {"a-b", false},
               {"Room_Temp", true},
               {std::string(32, 'x'), true},
               {std::string(33, 'x'), false},
               {"a" + std::string(31, '9'), true},
               {"caf\xC3\xA9", false},
               {"ab\n", false},
               {" ab", false}};
  for (const auto &c : cases) {
    EXPECT_EQ(IsValidGadgetVarName(c.name), c.valid) << c.name;
    EXPECT_EQ(TGadgetVar(c.name, -1).IsNameValid(), c.valid) << c.name;
  }
}

TEST(GadgetVars, Construction) {
  TGadgetVar g("name", -1);
  EXPECT_EQ(g.Name(), "name");
  EXPECT_EQ(g.ArrayIndex(), -1);
  EXPECT_FALSE(g.IsArray());
  EXPECT_EQ(g.RuredVar(), nullptr);
  g.SetArrayIndex(0);
  EXPECT_TRUE(g.IsArray());
}

// Binding writes the role's array index into the shared variable itself, and a plain role (-1)
// sets index 0. With element size 2, index 3 gives 0x0400 + 3·2 = 0x0406.
TEST(GadgetVars, BindingSetsArrayIndexOfArrayRoles) {
  TRuredVar v("arr", 0x0400, 2, 8, 0, vsGlobal, vtInt, "", Variant(std::uint8_t{0}));
  TGadgetVar plain("arr", -1);
  plain.SetRuredVar(&v);
  EXPECT_EQ(plain.RuredVar(), &v);
  EXPECT_EQ(v.ArrayIndex(), 0);
  TGadgetVar element("arr", 3);
  element.SetRuredVar(&v);
  EXPECT_EQ(v.ArrayIndex(), 3);
  EXPECT_EQ(v.RealAddress(), 0x0406);
  element.SetRuredVar(nullptr);
  EXPECT_EQ(element.RuredVar(), nullptr);
}

// Out-of-range and negative indexes give nullptr rather than failing. Remove hands back ownership
// and gives nullptr for an item not in the list. Add returns the new index, or -1 for nullptr.
TEST(GadgetVarList, OwnershipAndLookup) {
  TGadgetVarList list;
  MakeRoles(list);
  EXPECT_EQ(list.Count(), 28);
  for (int i = 0; i < 28; ++i) {
    ASSERT_NE(list.Items(i), nullptr);
    EXPECT_EQ(list.Items(i)->Name(), "null");
    EXPECT_TRUE(list.Items(i)->IsNameValid());
    EXPECT_EQ(list.GetByIndex(i), list.Items(i));
  }
  EXPECT_EQ(list.Items(28), nullptr);
  EXPECT_EQ(list.GetByIndex(28), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  EXPECT_EQ(list.GetByIndex(-1), nullptr);
  TGadgetVar *third = list.Items(2);
  EXPECT_EQ(list.IndexOf(third), 2);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  auto removed = list.Remove(third);
  EXPECT_EQ(removed.get(), third);
  EXPECT_EQ(list.Count(), 27);
  EXPECT_EQ(list.IndexOf(third), -1);
  EXPECT_EQ(list.Remove(third), nullptr);
  EXPECT_EQ(list.Add(std::move(removed)), 27);
  EXPECT_EQ(list.Add(nullptr), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Names must match exactly, including letter case, so Room_Temp does not bind room_temp. An empty
// role name is invalid and binds nothing.
TEST(BindGadgetVars, BindsByExactName) {
  TRuredVarList vars;
  LoadVars(vars,
           {"0400 0 1 0 1 global bit light0", "0402 0 1 0 4 global real room_temp", "0410 0 4 0 2 global int blinds"});
  TGadgetVarList roles;
  MakeRoles(roles, {{grLight0OnOff, "light0"},
                    {grIndoorTemperature, "Room_Temp"},
                    {grBlinds0Setpoint, "blinds"},
                    {grLight1OnOff, ""}});
  BindGadgetVars(roles, vars);
  EXPECT_EQ(roles.Items(grLight0OnOff)->RuredVar(), vars.Items(0));
  EXPECT_EQ(roles.Items(grIndoorTemperature)->RuredVar(), nullptr);  // letter case counts
  EXPECT_EQ(roles.Items(grBlinds0Setpoint)->RuredVar(), vars.Items(2));
  EXPECT_EQ(vars.Items(2)->ArrayIndex(), 0);  // role without index: first element
  EXPECT_EQ(roles.Items(grLight1OnOff)->RuredVar(), nullptr);
  EXPECT_FALSE(roles.Items(grLight1OnOff)->IsNameValid());
  for (int i = 0; i < 28; ++i) {
    if (i != grLight0OnOff && i != grBlinds0Setpoint) {
      EXPECT_EQ(roles.Items(i)->RuredVar(), nullptr) << i;
    }
  }
}

// When two variables share a name, the later one in the allocation is bound.
TEST(BindGadgetVars, LastOfDuplicateNamesWins) {
  TRuredVarList vars;
  LoadVars(vars, {"0400 0 1 0 1 global bit dup", "0500 0 1 0 2 global word dup"});
  TGadgetVarList roles;
  MakeRoles(roles, {{0, "dup"}});
  BindGadgetVars(roles, vars);
  EXPECT_EQ(roles.Items(0)->RuredVar(), vars.Items(1));
}

// Two roles with one name share one variable, so a write through one role is seen as a pending
// write through the other.
TEST(BindGadgetVars, SharedVariableSeenThroughBothRoles) {
  TRuredVarList vars;
  LoadVars(vars, {"0400 0 1 0 1 global bit shared"});
  TGadgetVarList roles;
  MakeRoles(roles, {{0, "shared"}, {5, "shared"}});
  BindGadgetVars(roles, vars);
  ASSERT_NE(roles.Items(0)->RuredVar(), nullptr);
  EXPECT_EQ(roles.Items(0)->RuredVar(), roles.Items(5)->RuredVar());
  roles.Items(0)->RuredVar()->ValueForPLC(Variant(std::uint8_t{1}));
  EXPECT_TRUE(roles.Items(5)->RuredVar()->WriteReq());
  EXPECT_EQ(roles.Items(5)->RuredVar()->Value(), Variant(std::uint8_t{1}));
}

// A role binds only when the variable's array count is greater than the role's index. A plain role
// counts as -1, so a count of 0 binds it, while a negative count binds nothing.
TEST(BindGadgetVars, ArrayCountAgainstArrayIndex) {
  TRuredVarList vars;
  LoadVars(vars, {"0400 0 0 0 1 global bit zero", "0400 0 -2 0 1 global bit negative", "0400 0 4 0 2 global int arr"});
  TGadgetVarList roles;
  MakeRoles(roles, {{0, "zero"}, {1, "negative"}});
  roles.Add(std::make_unique<TGadgetVar>("arr", 3));
  roles.Add(std::make_unique<TGadgetVar>("arr", 4));
  roles.Add(std::make_unique<TGadgetVar>("zero", 0));
  BindGadgetVars(roles, vars);
  EXPECT_EQ(roles.Items(0)->RuredVar(), vars.Items(0));   // count 0 > -1
  EXPECT_EQ(roles.Items(1)->RuredVar(), nullptr);         // negative count never binds
  EXPECT_EQ(roles.Items(28)->RuredVar(), vars.Items(2));  // 4 > 3
  EXPECT_EQ(vars.Items(2)->ArrayIndex(), 3);
  EXPECT_EQ(vars.Items(2)->RealAddress(), 0x0406);
  EXPECT_EQ(roles.Items(29)->RuredVar(), nullptr);  // 4 > 4 fails
  EXPECT_EQ(roles.Items(30)->RuredVar(), nullptr);  // 0 > 0 fails
}

// Every role named "null" binds to the variable named null. The role naming a local-scope variable
// stays unbound.
TEST(BindGadgetVars, NullNameBindsAndScopeTest) {
  TRuredVarList vars;
  LoadVars(vars, {"0400 0 1 0 1 global bit null"});
  vars.Add(std::make_unique<TRuredVar>("local_one", 0, 1, 1, 0, vsLocal, vtBit, "", Variant(std::uint8_t{0})));
  TGadgetVarList roles;
  MakeRoles(roles, {{3, "local_one"}});
  BindGadgetVars(roles, vars);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(roles.Items(i)->RuredVar(), i == 3 ? nullptr : vars.Items(0)) << i;
}

TEST(BindGadgetVars, EmptyAllocationLeavesAllUnbound) {
  TRuredVarList vars;
  TGadgetVarList roles;
  MakeRoles(roles);
  BindGadgetVars(roles, vars);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(roles.Items(i)->RuredVar(), nullptr);
}

// Unbinding keeps each role's name and index, so a reload rebinds by name. arr is gone and role 0
// stays unbound, while t binds to its new address.
TEST(BindGadgetVars, ClearReferencesThenReload) {
  TRuredVarList vars;
  LoadVars(vars, {"0400 0 4 0 2 global int arr", "0402 0 1 0 4 global real t"});
  TGadgetVarList roles;
  MakeRoles(roles, {{0, "arr"}, {1, "t"}, {2, "1bad"}});
  roles.Items(0)->SetArrayIndex(2);
  BindGadgetVars(roles, vars);
  EXPECT_EQ(vars.Items(0)->ArrayIndex(), 2);
  // The LoadAlcData order: unbind every role, then empty the variable list.
  roles.ClearRuredVarReferences();
  for (int i = 0; i < 28; ++i) EXPECT_EQ(roles.Items(i)->RuredVar(), nullptr);
  EXPECT_EQ(roles.Items(0)->Name(), "arr");
  EXPECT_EQ(roles.Items(0)->ArrayIndex(), 2);
  EXPECT_TRUE(roles.Items(0)->IsNameValid());
  EXPECT_FALSE(roles.Items(2)->IsNameValid());
  vars.Clear();
  LoadVars(vars, {"0500 0 1 0 4 global real t"});
  BindGadgetVars(roles, vars);
  EXPECT_EQ(roles.Items(0)->RuredVar(), nullptr);
  EXPECT_EQ(roles.Items(1)->RuredVar(), vars.Items(0));
  EXPECT_EQ(roles.Items(1)->RuredVar()->Address(), 0x0500);
}
