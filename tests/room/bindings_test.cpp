// The gadget bindings, polling and write-back of the main window, against the
// simulator serving a small allocation of our own.
#include "tests/room/SessionFixture.h"
#include "tests/support/SessionAccess.h"

#include <QTimer>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Address, (ignored), count, offset, size, scope, type, name.
const char *const SmallAlc =
    ";CPU Rured-2 test room\r\n"
    "0100 0 1 0 1 global bit LightA\r\n"
    "0110 0 1 0 2 global int Dimmer\r\n"
    "0120 0 1 0 4 global real Temp\r\n"
    "0130 0 1 0 2 global word Hum\r\n"
    "0140 0 1 0 2 global int room_temp\r\n"
    "0150 0 1 0 2 global int Preset\r\n"
    "0152 0 1 0 2 global int Limit\r\n";

}  // namespace

class BindingsTest : public TSessionTest {
protected:
  // Starts the simulator with this allocation and writes a hive that connects
  // to it and names these roles (role value name to text; a text that starts
  // with "dword:" is written as an integer).
  void StartWith(const std::string &alc, const std::map<std::string, std::string> &roles,
                 std::vector<std::string> simArgs = {}) {
    const std::string alcFile = fDir.File("test.alc");
    std::ofstream(alcFile, std::ios::binary) << alc;
    simArgs.insert(simArgs.begin(), {"--alc", alcFile});
    fSim = std::make_unique<TSimProcess>(simArgs);
    WriteHive(ConnectionHive(fSim->Port()) + RoleLines(roles));
  }

  static std::string ConnectionHive(std::uint16_t port) {
    return "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
           "\"UserName\"=\"Tester\"\r\n\"RuredNad\"=dword:000003e8\r\n\"RuredStaticIP\"=\"127.0.0.1:" +
           std::to_string(port) + "\"\r\n\"EthernetAdapterID\"=\"lo\"\r\n";
  }

  static std::string RoleLines(const std::map<std::string, std::string> &roles) {
    std::string text;
    for (const auto &[role, value] : roles)
      text += "\"" + role + "\"=" + (value.rfind("dword:", 0) == 0 ? value : "\"" + value + "\"") + "\r\n";
    return text;
  }

  TRuredVar *Var(int role) { return Role(role).RuredVar(); }
};

TEST_F(BindingsTest, RoleNamesComeFromTheSettingsAndTheListStaysComplete) {
  WriteHive(ConnectionHive(1) + RoleLines({{"Light1OnOffVar", ""},
                                           {"Light2OnOffVar", "dword:00000007"},
                                           {"Light3OnOffVar", "Room_Temp"},
                                           {"DoorOpenRequestVar", "1door"}}));
  MakeSession();
  ASSERT_EQ(fSession->GadgetVarList().Count(), GadgetRoleCount);
  EXPECT_EQ(Role(grLight0OnOff).Name(), "null");  // missing value
  EXPECT_TRUE(Role(grLight0OnOff).IsNameValid());
  EXPECT_EQ(Role(grLight1OnOff).Name(), "");  // empty value
  EXPECT_FALSE(Role(grLight1OnOff).IsNameValid());
  EXPECT_EQ(Role(grLight2OnOff).Name(), "null");  // not text
  EXPECT_EQ(Role(grLight3OnOff).Name(), "Room_Temp");
  EXPECT_FALSE(Role(grDoorOpenRequest).IsNameValid());
  for (int i = 0; i < GadgetRoleCount; ++i) {
    EXPECT_FALSE(Role(i).IsArray());
    EXPECT_EQ(Role(i).RuredVar(), nullptr);
  }
}

TEST_F(BindingsTest, AnEmptyHiveGivesTwentyEightPlaceholderRoles) {
  WriteHive("");
  MakeSession();
  ASSERT_EQ(fSession->GadgetVarList().Count(), GadgetRoleCount);
  for (int i = 0; i < GadgetRoleCount; ++i) EXPECT_EQ(Role(i).Name(), "null");
}

TEST_F(BindingsTest, RolesBindByExactNameAndThePollReadsEveryBoundRoleInOneRequest) {
  StartWith(SmallAlc, {{"Light0OnOffVar", "LightA"},
                       {"Light1OnOffVar", "LightA"},
                       {"Light2OnOffVar", "NoSuchVar"},
                       {"Light0DimmerVar", "Dimmer"},
                       {"OutdoorTemperatureVar", "Temp"},
                       {"RelativeHumidityVar", "Hum"},
                       {"IndoorTemperatureVar", "Room_Temp"},
                       {"PresencePresetVar", "Preset"},
                       {"FanLimitVar", "Limit"}});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();

  ASSERT_NE(Var(grLight0OnOff), nullptr);
  EXPECT_EQ(Var(grLight0OnOff), Var(grLight1OnOff));  // one variable, two roles
  EXPECT_EQ(Var(grLight2OnOff), nullptr);             // no such variable: no failure
  EXPECT_EQ(Var(grIndoorTemperature), nullptr);       // letter case counts
  EXPECT_EQ(Var(grDoorOpenRequest), nullptr);         // "null" matches nothing here
  EXPECT_EQ(fSession->RuredVarList().Count(), 7);

  // One ReadRandom: counts per size class, then the addresses in role order within each class.
  std::vector<TSimLogEntry> pass = NewRequests();
  const auto poll = std::find_if(pass.begin(), pass.end(), [](const TSimLogEntry &e) { return e.command == 0x33; });
  ASSERT_NE(poll, pass.end());
  EXPECT_EQ(Upper(poll->dataHex),
            "0200"
            "0400"
            "0100"
            "0001"
            "0001"
            "1001"
            "3001"
            "5001"
            "5201"
            "2001");

  // A command through one role is seen through the other and written once.
  fSession->Command(grLight1OnOff, Variant(std::uint8_t{1}));
  EXPECT_EQ(Var(grLight0OnOff)->Value(), Variant(std::uint8_t{1}));
  Tick(200);
  pass = NewRequests();
  ASSERT_EQ(Commands(pass), "34 33");
  EXPECT_EQ(Upper(pass[0].dataHex),
            "010000000000"
            "0001"
            "01");
  EXPECT_EQ(Var(grLight0OnOff)->Value().ToInt32(), 1);
}

TEST_F(BindingsTest, AnAllocationWithoutUsableLinesBindsNothingAndStillRuns) {
  StartWith("no allocation here\r\n", {{"Light0OnOffVar", "LightA"}});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  for (int i = 0; i < GadgetRoleCount; ++i) EXPECT_EQ(Var(i), nullptr);
  // The poll goes out all the same, with an empty list.
  std::vector<TSimLogEntry> pass = NewRequests();
  const auto poll = std::find_if(pass.begin(), pass.end(), [](const TSimLogEntry &e) { return e.command == 0x33; });
  ASSERT_NE(poll, pass.end());
  EXPECT_EQ(poll->dataHex, "000000000000");
}

TEST_F(BindingsTest, ABadAllocationLineIsNoAllocationFoundAndLeavesEveryRoleUnbound) {
  StartWith(
      ";CPU Rured-2 test room\r\n0100 0 1 0 1 global bit LightA\r\n; a remark\r\n"
      "0110 0 1 0 2 global int Dimmer\r\n",
      {{"Light0OnOffVar", "LightA"}});
  MakeSession();
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_TRUE(fSession->LastPassError());
  const std::vector<std::string> reasons = fReasons->Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back(), "ALC data not found!");
  EXPECT_THAT(Join(reasons), HasSubstr("Error parsing ALC data on line 2"));
  EXPECT_EQ(Var(grLight0OnOff), nullptr);
  ASSERT_EQ(fSession->RuredVarList().Count(), 1);  // what came before the bad line
  EXPECT_EQ(fSession->RuredVarList().Items(0)->Name(), "LightA");
}

TEST_F(BindingsTest, AValueWaitingForItsWriteSurvivesGoodAndFailedPolls) {
  StartWith(SmallAlc,
            {{"Light0DimmerVar", "Dimmer"}, {"OutdoorTemperatureVar", "Temp"}, {"RelativeHumidityVar", "Hum"}});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();

  fSession->Command(grLight0Dimmer, Variant(std::int32_t{77}));
  ASSERT_TRUE(fSession->PollGadgetValues());
  EXPECT_EQ(Var(grLight0Dimmer)->Value(), Variant(std::int32_t{77}));
  EXPECT_TRUE(Var(grLight0Dimmer)->WriteReq());

  Var(grOutdoorTemperature)->SetValue(Variant(21.5));
  Var(grRelativeHumidity)->SetValue(Variant(std::uint16_t{40}));
  fSim->Kill();  // no answer any more
  EXPECT_FALSE(fSession->PollGadgetValues());
  EXPECT_EQ(Var(grLight0Dimmer)->Value(), Variant(std::int32_t{77}));
  EXPECT_EQ(Var(grOutdoorTemperature)->Value(), Variant(std::uint8_t{0}));  // a real reads 0
  EXPECT_EQ(Var(grRelativeHumidity)->Value(), Variant(std::uint8_t{0}));
}

TEST_F(BindingsTest, AWriteCountsAsDoneEvenWhenTheControllerRefusesIt) {
  fSim.reset();
  const std::string alcFile = fDir.File("test.alc");
  std::ofstream(alcFile, std::ios::binary) << SmallAlc;
  fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--alc", alcFile, "--fail-command", "0x34:md_BADPARA"});
  WriteHive(ConnectionHive(fSim->Port()) + RoleLines({{"Light0OnOffVar", "LightA"}}));
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  fSession->Command(grLight0OnOff, Variant(std::uint8_t{1}));
  EXPECT_FALSE(fSession->WriteGadgetRequests());
  EXPECT_FALSE(Var(grLight0OnOff)->WriteReq());
  ASSERT_TRUE(fSession->PollGadgetValues());
  EXPECT_EQ(Var(grLight0OnOff)->Value().ToInt32(), 0);  // the gadget snaps back
}

TEST_F(BindingsTest, CommandsAreTakenOnlyInSendParamAndRun) {
  StartWith(SmallAlc, {{"Light0OnOffVar", "LightA"}});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  for (TProgramState state : {psNone, psInit, psReadAlc, psCheckDate, psError, psSendParam, psRun}) {
    SCOPED_TRACE(ProgramStateName(state));
    Var(grLight0OnOff)->SetValue(Variant(std::uint8_t{0}));
    Var(grLight0OnOff)->SetWriteReq(false);
    TSessionTestAccess::SetProgramState(*fSession, state);
    fSession->Command(grLight0OnOff, Variant(std::uint8_t{1}));
    const bool taken = state == psSendParam || state == psRun;
    EXPECT_EQ(Var(grLight0OnOff)->Value(), Variant(std::uint8_t(taken ? 1 : 0)));
    EXPECT_EQ(Var(grLight0OnOff)->WriteReq(), taken);
    EXPECT_EQ(fSession->WriteRequestsPending(), taken);
    fSession->WriteGadgetRequests();
    TSessionTestAccess::SetProgramState(*fSession, psRun);
    fSession->PollGadgetValues();
  }
}

TEST_F(BindingsTest, ConfirmedOptionsPushThePresetOnceAndTheSettingsFollowTheController) {
  StartWith(SmallAlc, {{"PresencePresetVar", "Preset"}, {"FanLimitVar", "Limit"}});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  const std::int32_t preset = Var(grPresencePreset)->Value().ToInt32();
  EXPECT_EQ(fSession->PresencePreset(), preset);  // adopted by the repaint
  NewRequests();

  // Unchanged settings: nothing to write.
  TSessionTestAccess::SetProgramState(*fSession, psSendParam);
  Tick(500);
  EXPECT_EQ(fSession->ProgramState(), psRun);
  EXPECT_FALSE(fSession->WriteRequestsPending());
  EXPECT_EQ(Commands(NewRequests()), "33");

  // A new preset from the dialog: no repaint in psSendParam copies the old value back.
  const std::int32_t newPreset = preset == 600 ? 900 : 600;
  fSession->SetPresencePreset(newPreset);
  TSessionTestAccess::SetProgramState(*fSession, psSendParam);
  fSession->EndPass(false);
  EXPECT_EQ(fSession->PresencePreset(), newPreset);
  Tick(500);
  const std::vector<TSimLogEntry> pass = NewRequests();
  ASSERT_EQ(Commands(pass), "34 33");
  EXPECT_EQ(Upper(pass[0].dataHex),
            "000001000000"
            "5001" +
                Hex16(unsigned(newPreset)));
  EXPECT_EQ(Var(grPresencePreset)->Value().ToInt32(), newPreset);
  EXPECT_EQ(fSession->PresencePreset(), newPreset);

  // A value the controller changes by itself is taken into the setting.
  Var(grFanLimit)->SetValue(Variant(std::int16_t{2}));
  fSession->EndPass(false);
  EXPECT_EQ(fSession->FanSpeedLimit(), 2);
}

// The options dialog is modal, and a pass waiting for the controller runs the
// event loop: OK can land in the middle of a pass, whatever that pass is doing.
struct TPresetDuringPass {
  const char *Name;
  std::uint32_t TickMs;        // the pass: a plain poll, or one with the program check due
  bool StartOver;              // the pass starts the sequence over (another adapter, say)
  TProgramState SeenByDialog;  // the state the dialog finds when OK is pressed
};

class PresetDuringPassTest : public BindingsTest, public ::testing::WithParamInterface<TPresetDuringPass> {};

TEST_P(PresetDuringPassTest, APresetConfirmedWhileAPassWaitsIsSentOnce) {
  StartWith(SmallAlc, {{"PresencePresetVar", "Preset"}}, {"--delay", "60"});
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  const std::int32_t newPreset = Var(grPresencePreset)->Value().ToInt32() == 600 ? 900 : 600;
  const std::string presetWrite =
      "000001000000"
      "5001" +
      Hex16(unsigned(newPreset));
  const auto presetWrites = [&](const std::vector<TSimLogEntry> &ALog) {
    return std::count_if(ALog.begin(), ALog.end(), [&](const TSimLogEntry &AEntry) {
      return AEntry.command == 0x34 && Upper(AEntry.dataHex) == presetWrite;
    });
  };
  NewRequests();
  if (GetParam().StartOver) TSessionTestAccess::SetProgramState(*fSession, psInit);

  // What the dialog's OK does: take the preset, and enter psSendParam from psRun.
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (!fSession->TimerRunning() || fSession->ProgramState() != GetParam().SeenByDialog) return;
    during.stop();
    fSession->SetPresencePreset(newPreset);
    if (fSession->ProgramState() == psRun) TSessionTestAccess::SetProgramState(*fSession, psSendParam);
  });
  during.start(0);
  Tick(GetParam().TickMs);
  ASSERT_FALSE(during.isActive()) << "OK was pressed during the pass";
  EXPECT_EQ(fSession->PresencePreset(), newPreset);  // the pass did not take the controller's value back
  // A pass that starts over sends it at its end; any other leaves it to the next pass.
  EXPECT_EQ(presetWrites(NewRequests()), GetParam().StartOver ? 1 : 0);

  Tick(500);
  const std::vector<TSimLogEntry> pass = NewRequests();
  EXPECT_EQ(Commands(pass), GetParam().StartOver ? "33" : "34 33");
  EXPECT_EQ(presetWrites(pass), GetParam().StartOver ? 0 : 1);
  EXPECT_EQ(Var(grPresencePreset)->Value().ToInt32(), newPreset);
  EXPECT_FALSE(fSession->PresetToSend());
}

INSTANTIATE_TEST_SUITE_P(Passes, PresetDuringPassTest,
                         ::testing::Values(TPresetDuringPass{"DuringThePoll", 500, false, psRun},
                                           TPresetDuringPass{"DuringTheProgramCheck",
                                                             TRoomSession::ProgramCheckPeriod + 1, false, psCheckDate},
                                           TPresetDuringPass{"DuringAStartOver", 500, true, psReadAlc}),
                         [](const ::testing::TestParamInfo<TPresetDuringPass> &AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST_F(BindingsTest, ACommandGivenWhileTheWriteWaitsIsSentByTheNextPass) {
  fSim.reset();
  const std::string alcFile = fDir.File("test.alc");
  std::ofstream(alcFile, std::ios::binary) << SmallAlc;
  fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--alc", alcFile, "--delay", "60"});
  WriteHive(ConnectionHive(fSim->Port()) + RoleLines({{"Light0OnOffVar", "LightA"}, {"Light0DimmerVar", "Dimmer"}}));
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();
  NewRequests();

  fSession->Command(grLight0OnOff, Variant(std::uint8_t{1}));
  // Given as soon as the light's write is on its way, that is while the pass
  // waits for the answer to its WriteRandom: the wait runs the event loop, and
  // the write request is cleared when the write leaves. Waiting for that event
  // instead of a fixed time keeps a busy machine from giving it too late.
  QTimer during;
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (Var(grLight0OnOff)->WriteReq()) return;
    during.stop();
    fSession->Command(grLight0Dimmer, Variant(std::int32_t{42}));
  });
  during.start(0);
  Tick(200);
  EXPECT_FALSE(during.isActive()) << "the command was given during the pass";
  EXPECT_EQ(Commands(NewRequests()), "34 33");
  EXPECT_TRUE(fSession->WriteRequestsPending());
  EXPECT_EQ(Var(grLight0Dimmer)->Value(), Variant(std::int32_t{42}));  // the poll left it alone

  Tick(200);
  const std::vector<TSimLogEntry> pass = NewRequests();
  ASSERT_EQ(Commands(pass), "34 33");
  EXPECT_EQ(Upper(pass[0].dataHex),
            "000001000000"
            "1001"
            "2A00");
  EXPECT_EQ(Var(grLight0Dimmer)->Value().ToInt32(), 42);
}

TEST_F(BindingsTest, ASettingsStoreThatCannotBeWrittenStillGivesAllRolesAndAWindowThatRuns) {
  // The hive's folder is a plain file: the key can be neither opened nor created.
  std::ofstream(fDir.File("plain"), std::ios::binary) << "x";
  setenv("DURADEZ_REGISTRY", fDir.File("plain/user.reg").c_str(), 1);
  MakeSession();
  ASSERT_EQ(fSession->GadgetVarList().Count(), GadgetRoleCount);
  for (int i = 0; i < GadgetRoleCount; ++i) EXPECT_EQ(Role(i).Name(), "null");
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_FALSE(fSession->TimerRunning());
  fOwnSession.reset();  // the settings cannot be written back; the window goes all the same
}
