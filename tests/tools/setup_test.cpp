// duradez-ctl setup against duradez-sim: the demo room binds completely and
// checks clean; a controller named in another style or language binds what can
// be told apart and lists candidates for the rest; --bind wins; an existing
// settings file keeps everything but the roles it gets; no address or adapter
// is pinned that nobody gave, and nothing is written without a yes.
#include "tests/support/RunProgram.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>

namespace {

int Count(const std::string &Text, const std::string &Part) {
  int n = 0;
  for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

// A room whose program names its variables in snake case with short forms; two
// outdoor sensors, a door strike and a heating/cooling mode cannot be told apart
// or named by a rule.
const char *const OtherStyle =
    "Allocation list, another integrator's style\r\n"
    ";CPU Rured-2 program 7\r\n"
    ";Addr Seg Count Offs Size Scope Type Name Description\r\n"
    "0400 0 1 0 1 global bit  l0_onoff        Desk light\r\n"
    "0401 0 1 0 1 global bit  l1_onoff        Light by the door\r\n"
    "0402 0 1 0 1 global bit  l2_onoff        Wall washer\r\n"
    "0403 0 1 0 1 global bit  l3_onoff        Reading lamp\r\n"
    "0404 0 1 0 2 global int  l0_dim          Dimmer 0..100\r\n"
    "0406 0 1 0 2 global int  l1_dim\r\n"
    "0408 0 1 0 2 global int  l2_dim\r\n"
    "040A 0 1 0 2 global int  l3_dim\r\n"
    "040C 0 1 0 2 global int  shade_0_pos     Shade position, 0 open .. 100 closed\r\n"
    "040E 0 1 0 2 global int  shade_1_pos\r\n"
    "0410 0 1 0 2 global int  shade_2_pos\r\n"
    "0412 0 1 0 2 global int  shade_3_pos\r\n"
    "0414 0 1 0 4 global real outdoor_temp_n  North facade, tenths of a degree\r\n"
    "0418 0 1 0 4 global real outdoor_temp_s  South facade, tenths of a degree\r\n"
    "041C 0 1 0 2 global word rel_hum         Relative humidity in percent\r\n"
    "041E 0 1 0 2 global int  room_temp       Room temperature\r\n"
    "0420 0 1 0 2 global int  temp_sp         Thermostat setpoint\r\n"
    "0422 0 1 0 1 global bit  tstat_enable\r\n"
    "0424 0 1 0 2 global word heat_cool_mode  0 idle, 1 heating, 2 cooling\r\n"
    "0426 0 1 0 1 global bit  lock_led        Door locked\r\n"
    "0427 0 1 0 1 global bit  auto_led\r\n"
    "0428 0 1 0 1 global bit  timer_led       Presence timer running\r\n"
    "042C 0 1 0 4 global long occ_preset      Occupancy time, seconds\r\n"
    "0430 0 1 0 4 global long occ_left        Occupancy time left, seconds\r\n"
    "0434 0 1 0 1 global bit  occ_req         Set by the panel\r\n"
    "0436 0 1 0 2 global word fcu_speed       Fan coil speed 0..3\r\n"
    "0438 0 1 0 2 global word fcu_limit\r\n"
    "043A 0 1 0 1 global bit  fcu_boost\r\n"
    "043B 0 1 0 1 global bit  door_strike     Door strike\r\n";

// What setup says before the check it runs on the written file.
std::string Changes(const std::string &Out) { return Out.substr(0, Out.find("Checking the settings")); }

// The adapter duradez-ctl takes by default, as `duradez-ctl adapters` marks it.
std::string DefaultAdapter() {
  const TProgramRun r = RunProgram(DURADEZ_CTL_EXE, {"adapters"});
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(r.Out, found, std::regex("\n\\* (\\S+)"));
    return found;
  }();
  EXPECT_FALSE(m.empty()) << r.Out;
  return m.empty() ? std::string() : m[1].str();
}

class Setup : public ::testing::Test {
protected:
  QStringList At(const TSimProcess &Sim, QStringList Args) const {
    return QStringList{"--ip", QString::fromStdString(Sim.Address() + ":" + std::to_string(Sim.Port()))} + Args;
  }
  // The user's own settings file is one in the test's folder, never the real one.
  TProgramRun Ctl(const QStringList &Args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(userFile));
    // Nor the machine's: its files are looked for in the test's folder.
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(dir.File("xdg")));
    return RunProgram(DURADEZ_CTL_EXE, Args, env);
  }
  TTempDir dir;
  std::string out = dir.File("out.reg");
  std::string userFile = dir.File("user.reg");
};

}  // namespace

TEST_F(Setup, TheDemoRoomBindsEveryRoleAndChecksClean) {
  TSimProcess sim({"--frozen"});
  const TProgramRun r = Ctl(At(sim, {"setup", "--yes", "--output", QString::fromStdString(out)}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(Contains(r.Out, "All 28 roles bind.")) << r.Out;
  const std::string file = ReadTextFile(out);
  // Each role bound as the simulator's own settings bind it, and marked as a proposal.
  const TProgramRun printed = RunProgram(QString::fromStdString(TSimProcess::Executable()), {"--print-settings"});
  ASSERT_EQ(printed.Code, 0);
  const std::regex role("\"([A-Za-z0-9]+Var)\"=\"([A-Za-z0-9_]+)\"");
  int roles = 0;
  for (std::sregex_iterator it(printed.Out.begin(), printed.Out.end(), role), end; it != end; ++it, ++roles) {
    const std::string line = "; setup: proposed " + (*it)[2].str() + " (";
    EXPECT_TRUE(Contains(file, line)) << line;
    EXPECT_TRUE(Contains(file, (*it)[0].str() + "\n")) << (*it)[0].str();
  }
  EXPECT_EQ(roles, 28);
  // The NAD that answered and the address given, the designed captions, and a comment for every value.
  EXPECT_TRUE(Contains(file, "\"RuredNad\"=dword:000003e8\n"));
  EXPECT_TRUE(Contains(file, "\"RuredStaticIP\"=\"" + sim.Address() + ":" + std::to_string(sim.Port()) + "\"\n"));
  // The adapter that reached the simulator is loopback: written, and said, only
  // when the panel would not take it by default.
  if (DefaultAdapter() == "lo") {
    EXPECT_FALSE(Contains(file, "\"EthernetAdapterID\"=")) << file;
    EXPECT_FALSE(Contains(r.Out, "not on the default adapter")) << r.Out;
  } else {
    EXPECT_TRUE(Contains(file, "\"EthernetAdapterID\"=\"lo\"\n")) << file;
    EXPECT_TRUE(Contains(r.Out, "The controller answered on the adapter lo, not on the default adapter")) << r.Out;
  }
  EXPECT_TRUE(Contains(file, "\"FanCoilCaption\"=\"fan coil\"\n"));
  EXPECT_TRUE(Contains(file, "; Left: the window's left edge in pixels")) << file;
  EXPECT_FALSE(Contains(file, "\"Left\"="));
  EXPECT_FALSE(Contains(file, "is not set"));
}

TEST_F(Setup, AnotherNamingStyleBindsWhatItCanAndListsCandidatesForTheRest) {
  WriteTextFile(dir.File("other.alc"), OtherStyle);
  TSimProcess sim({"--alc", dir.File("other.alc")});
  const TProgramRun r = Ctl(At(sim, {"setup", "--yes", "--output", QString::fromStdString(out)}));
  EXPECT_EQ(r.Code, 1) << r.Out << r.Err;
  const std::string file = ReadTextFile(out);
  for (const char *line :
       {"\"Light1OnOffVar\"=\"l1_onoff\"", "\"Light3DimmerVar\"=\"l3_dim\"", "\"Blinds2SetpointVar\"=\"shade_2_pos\"",
        "\"RelativeHumidityVar\"=\"rel_hum\"", "\"IndoorTemperatureVar\"=\"room_temp\"",
        "\"ThermostatSetpointVar\"=\"temp_sp\"", "\"ThermostatActiveVar\"=\"tstat_enable\"",
        "\"IndicatorLockVar\"=\"lock_led\"", "\"IndicatorAutoVar\"=\"auto_led\"", "\"IndicatorTimerVar\"=\"timer_led\"",
        "\"PresencePresetVar\"=\"occ_preset\"", "\"PresenceTimerVar\"=\"occ_left\"",
        "\"PresenceRequestVar\"=\"occ_req\"", "\"FanSpeedVar\"=\"fcu_speed\"", "\"FanLimitVar\"=\"fcu_limit\"",
        "\"FanMaxRequestVar\"=\"fcu_boost\""})
    EXPECT_TRUE(Contains(file, line)) << line << "\n" << file;
  EXPECT_EQ(Count(file, "; setup: proposed "), 25) << file;
  // The three left unset, each with its likeliest variables.
  for (const char *role : {"OutdoorTemperatureVar", "IndicatorHvacVar", "DoorOpenRequestVar"})
    EXPECT_FALSE(Contains(file, std::string("\"") + role + "\"=")) << role;
  EXPECT_TRUE(Contains(file,
                       "; setup: OutdoorTemperatureVar (the outdoor temperature) is not set: outdoor_temp_n and "
                       "outdoor_temp_s fit equally well; candidates: outdoor_temp_n, outdoor_temp_s"))
      << file;
  EXPECT_TRUE(std::regex_search(file, std::regex("; setup: IndicatorHvacVar .* candidates: heat_cool_mode\\.")));
  EXPECT_TRUE(std::regex_search(file, std::regex("; setup: DoorOpenRequestVar .* candidates: door_strike\\.")));
  // The check says the same, one line for each.
  EXPECT_TRUE(Contains(r.Out, "3 problems.")) << r.Out;
  EXPECT_TRUE(Contains(r.Err, "OutdoorTemperatureVar is not set")) << r.Err;
}

TEST_F(Setup, BindOverridesAProposalAndBadBindsAreUsageErrors) {
  TSimProcess sim({"--frozen"});
  TProgramRun r = Ctl(At(sim, {"setup", "--output", QString::fromStdString(out), "--bind", "Light0OnOffVar=Light3",
                               "--bind", "FanLimitVar=FanSpeed"}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  const std::string file = ReadTextFile(out);
  EXPECT_TRUE(
      Contains(file, "; setup: set with --bind: Light3 (bit, \"Reading lamp\")\n\"Light0OnOffVar\"=\"Light3\"\n"))
      << file;
  EXPECT_TRUE(Contains(file, "\"FanLimitVar\"=\"FanSpeed\"\n"));
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light0OnOffVar +Light3 +--bind\n"))) << r.Out;

  const struct {
    const char *bind;
    const char *sentence;
  } bad[] = {
      {"Light9OnOffVar=Light0", "--bind Light9OnOffVar=Light0: there is no role Light9OnOffVar"},
      {"Light0OnOffVar=Nope", "--bind Light0OnOffVar=Nope: the controller has no variable Nope"},
      {"Light0OnOffVar", "is not of the form ROLE=VARIABLE"},
      {"Light0OnOffVar=2x", "\"2x\" is not a valid variable name"},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.bind);
    r = Ctl(At(sim, {"setup", "--output", QString::fromStdString(dir.File("bad.reg")), "--bind", c.bind}));
    EXPECT_EQ(r.Code, 2);
    EXPECT_TRUE(Contains(r.Err, c.sentence)) << r.Err;
    EXPECT_FALSE(std::ifstream(dir.File("bad.reg")).good());
  }
}

TEST_F(Setup, AnExistingFileKeepsItsOtherValuesAndSaysWhatChanges) {
  TSimProcess sim({"--frozen"});
  const std::string at = sim.Address() + ":" + std::to_string(sim.Port());
  const std::string mine =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
      "; Ann's desk, room 4.11\n"
      "\"UserName\"=\"Ann Example\"\n"
      "\"RuredNad\"=dword:000003e8\n"
      "\"RuredStaticIP\"=\"" +
      at +
      "\"\n"
      "\"EthernetAdapterID\"=\"lo\"\n"
      "\"Left\"=dword:00000064\n"
      "\"Light0OnOffVar\"=\"Lamp0\"\n"
      "\"Light1OnOffVar\"=\"Light2\"\n"
      "\"LightsCaption\"=\"Lamps\"\n"
      "\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=\"yes\"\n";
  WriteTextFile(userFile, mine);
  // No terminal and no --yes: nobody can be asked, so nothing is written.
  TProgramRun r = Ctl({"setup"});
  EXPECT_EQ(r.Code, 1) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Nothing written: standard input is no terminal, so setup cannot ask before it writes " +
                                  userFile + ". Run it again with --yes"))
      << r.Err;
  EXPECT_EQ(ReadTextFile(userFile), mine);
  // With --yes it writes the user's own file; the connection comes from the file.
  r = Ctl({"setup", "--yes"});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Out, userFile + " exists; its other values, keys and comments stay as they are.")) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light0OnOffVar +\"Lamp0\" -> \"Light0\"  \\(proposed\\)"))) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light2OnOffVar +\\(new\\) -> \"Light2\""))) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light1OnOffVar +Light2 +kept \\(proposed Light1\\)"))) << r.Out;
  // Not among the changes (the check after them lists every value with its source).
  EXPECT_FALSE(Contains(Changes(r.Out), "UserName ")) << r.Out;
  const std::string file = ReadTextFile(userFile);
  for (const char *line : {"; Ann's desk, room 4.11\n\"UserName\"=\"Ann Example\"\n", "\"Left\"=dword:00000064\n",
                           "\"EthernetAdapterID\"=\"lo\"\n", "\"Light1OnOffVar\"=\"Light2\"\n",
                           "\"LightsCaption\"=\"Lamps\"\n", "[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=\"yes\"\n",
                           "\"Light0OnOffVar\"=\"Light0\"\n", "\"BlindsCaption\"=\"blinds\"\n"})
    EXPECT_TRUE(Contains(file, line)) << line << "\n" << file;

  // A second run changes nothing and leaves one note per value, not two.
  r = Ctl({"setup", "--yes"});
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "No value changes.")) << r.Out;
  EXPECT_EQ(ReadTextFile(userFile), file);
}

// Setup reads the file before it writes it; the check after the write names the
// line the panel skips also when setup changed nothing.
TEST_F(Setup, TheCheckAfterwardsNamesALineThePanelSkipsEvenWhenNothingChanged) {
  TSimProcess sim({"--frozen"});
  ASSERT_EQ(Ctl(At(sim, {"setup", "--yes"})).Code, 0);
  WriteTextFile(userFile, ReadTextFile(userFile) + "\"Broken\"=dword:xyz\n");
  for (int run = 1; run <= 2; ++run) {
    const TProgramRun r = Ctl({"setup", "--yes"});
    EXPECT_EQ(r.Code, 1) << run << ": " << r.Out << r.Err;
    EXPECT_TRUE(std::regex_search(r.Err, std::regex("user\\.reg line [0-9]+ cannot be read, so the panel skips it: "
                                                    "\"Broken\"=dword:xyz")))
        << run << ": " << r.Err;
  }
}

TEST_F(Setup, HelpAndOptionsOfOtherCommands) {
  TProgramRun r = Ctl({"setup", "--help"});
  EXPECT_EQ(r.Code, 0);
  for (const char *part : {"Usage: duradez-ctl [options] setup", "--bind ROLE=VARIABLE", "--output FILE", "--yes",
                           "DoorOpenRequestVar", "--machine FILE", "--policy"})
    EXPECT_TRUE(Contains(r.Out, part)) << part;
  r = Ctl({"--help"});
  EXPECT_TRUE(Contains(r.Out, "setup [--output FILE]")) << r.Out;
  for (const char *command : {"ping", "check"}) {
    r = Ctl({command, "--yes"});
    EXPECT_EQ(r.Code, 2) << command;
    EXPECT_TRUE(Contains(r.Err, "--yes applies to the command setup only.")) << command << ": " << r.Err;
  }
}

// An administrator's template of a room: the proposal as the machine's
// defaults, or with --policy as its policies, without this desk's user name or
// adapter and without asking; a desk whose own file holds only the user's name
// then binds every role from it, and the check says where each came from.
TEST_F(Setup, MachineWritesTheProposalAsTheMachinesDefaultsOrPolicies) {
  TSimProcess sim({"--frozen"});
  const std::string machine = dir.File("xdg/duradez/machine.reg");
  const struct {
    bool policy;
    const char *key, *other, *source;
  } cases[] = {
      {false, "[HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez]\n", "HKEY_LOCAL_MACHINE\\Software\\Policies",
       "machine default"},
      {true, "[HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez]\n",
       "[HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez]", "policy"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    std::remove(machine.c_str());
    std::remove(userFile.c_str());
    QStringList args{"setup", "--machine", QString::fromStdString(machine)};
    if (c.policy) args << "--policy";
    TProgramRun r = Ctl(At(sim, args));
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "All 28 roles are bound.")) << r.Out;
    const std::string file = ReadTextFile(machine);
    EXPECT_TRUE(Contains(file, c.key)) << file;
    EXPECT_FALSE(Contains(file, c.other)) << file;
    EXPECT_FALSE(Contains(file, "HKEY_CURRENT_USER")) << file;
    for (const char *line :
         {"\"Light0OnOffVar\"=\"Light0\"\n", "\"RuredNad\"=dword:000003e8\n", "\"FanCoilCaption\"=\"fan coil\"\n"})
      EXPECT_TRUE(Contains(file, line)) << line << "\n" << file;
    EXPECT_FALSE(Contains(file, "\"UserName\"=")) << file;
    EXPECT_FALSE(Contains(file, "\"EthernetAdapterID\"=")) << file;
    EXPECT_FALSE(std::ifstream(userFile).good()) << "the user's file was written";

    // A desk: the user's own file has the user's name, the rest comes from the machine.
    WriteTextFile(userFile,
                  "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
                  "\"UserName\"=\"Ann Example\"\n");
    r = Ctl({"check"});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "All 28 roles bind.")) << r.Out;
    // check's list of where each value comes from: the source, then the value's name.
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(std::string("\n") + c.source + " +Light0OnOffVar\n"))) << r.Out;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex("\nuser +UserName\n"))) << r.Out;
  }

  // A second run on the template keeps a binding it holds, as on a user's file.
  std::string file = ReadTextFile(machine);
  const std::string bound = "\"Light1OnOffVar\"=\"Light1\"";
  file.replace(file.find(bound), bound.size(), "\"Light1OnOffVar\"=\"Light2\"");
  WriteTextFile(machine, file);
  TProgramRun r = Ctl(At(sim, {"setup", "--machine", QString::fromStdString(machine), "--policy"}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_TRUE(Contains(ReadTextFile(machine), "\"Light1OnOffVar\"=\"Light2\"\n"));

  for (const QStringList &bad :
       {QStringList{"setup", "--policy", "--output", QString::fromStdString(out)},
        QStringList{"setup", "--machine", QString::fromStdString(machine), "--output", QString::fromStdString(out)}}) {
    r = Ctl(At(sim, bad));
    EXPECT_EQ(r.Code, 2) << bad.join(' ').toStdString();
    EXPECT_TRUE(Contains(r.Err, "--policy applies with --machine FILE only.") ||
                Contains(r.Err, "--machine FILE and --output FILE name two files to write"))
        << r.Err;
  }
  r = Ctl({"ping", "--machine", QString::fromStdString(machine)});
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(Contains(r.Err, "--machine applies to the command setup only.")) << r.Err;
}

// A value the file holds stays as it is, an empty one too: an empty adapter
// means "the default one", and a run of setup does not pin what answered.
// What is given on the command line is written.
TEST_F(Setup, AnEmptyAdapterInTheFileStaysEmptyAndWhatIsGivenIsWritten) {
  TSimProcess sim({"--frozen"});
  const std::string at = sim.Address() + ":" + std::to_string(sim.Port());
  const std::string header =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";
  WriteTextFile(userFile, header + "\"RuredStaticIP\"=\"" + at + "\"\n\"EthernetAdapterID\"=\"\"\n");
  TProgramRun r = Ctl({"setup", "--yes"});
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  std::string file = ReadTextFile(userFile);
  EXPECT_TRUE(Contains(file, "\"EthernetAdapterID\"=\"\"\n")) << file;
  EXPECT_TRUE(Contains(file, "\"RuredStaticIP\"=\"" + at + "\"\n")) << file;
  EXPECT_FALSE(Contains(Changes(r.Out), "EthernetAdapterID  ")) << r.Out;  // not among the changes
  if (DefaultAdapter() != "lo") {
    EXPECT_TRUE(Contains(r.Out,
                         "EthernetAdapterID stays empty, as the file has it. If the panel does not find the "
                         "controller, run setup again with --adapter lo."))
        << r.Out;
  }

  // What is given is written over the empty values.
  r = Ctl(At(sim, {"setup", "--yes", "--adapter", "lo"}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  file = ReadTextFile(userFile);
  EXPECT_TRUE(Contains(file, "\"RuredStaticIP\"=\"" + at + "\"\n")) << file;  // given with --ip
  EXPECT_TRUE(Contains(file, "\"EthernetAdapterID\"=\"lo\"\n")) << file;      // given with --adapter
}

// When nothing answers, the message names the NAD asked for and what to give.
TEST_F(Setup, WhenNothingAnswersItNamesNadAndIp) {
  TSimProcess sim({"--frozen", "--nad", "7"});
  TProgramRun r = Ctl(At(sim, {"setup", "--yes", "--output", QString::fromStdString(out)}));
  EXPECT_EQ(r.Code, 1) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Err,
                       "No controller answered as NAD 1000, the default; if the controller has another NAD, "
                       "give it with --nad N."))
      << r.Err;
  EXPECT_TRUE(Contains(r.Err, "(--ip)")) << r.Err;
  EXPECT_FALSE(std::ifstream(out).good());
  r = Ctl(At(sim, {"setup", "--yes", "--nad", "5", "--output", QString::fromStdString(out)}));
  EXPECT_TRUE(Contains(r.Err, "No controller answered as NAD 5 (--nad): check its NAD.")) << r.Err;
  r = Ctl(At(sim, {"setup", "--yes", "--nad", "7", "--output", QString::fromStdString(out)}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
}

// A room named in German, with names of 20 characters and more: every role
// binds, and the proposal table keeps its columns apart.
TEST_F(Setup, AGermanRoomBindsAndLongNamesKeepTheirColumns) {
  TSimProcess sim({"--frozen", "--alc", std::string(DURADEZ_TEST_DATA) + "/rooms/german.alc"});
  const TProgramRun r = Ctl(At(sim, {"setup", "--yes", "--output", QString::fromStdString(out)}));
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_TRUE(Contains(r.Out, "All 28 roles bind.")) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("\nPresenceTimerVar +Anwesenheit_Restzeit  +proposed\n"))) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("\nPresenceRequestVar +Anwesenheit_Anf  +proposed\n"))) << r.Out;
  EXPECT_TRUE(Contains(ReadTextFile(out), "\"Blinds2SetpointVar\"=\"Jalousie3_Soll\"\n"));
}

// On a terminal it asks before it writes the user's own file, and only a yes
// writes. The terminal is a pseudo-terminal the test holds, the answer typed
// into it before setup reads it.
TEST_F(Setup, OnATerminalOnlyAYesWritesTheUsersFile) {
  TSimProcess sim({"--frozen"});
  for (const std::string answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    const int slave = ::open(terminal.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);  // keeps the pair open
    ASSERT_GE(slave, 0);
    const std::string typed = answer + "\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(userFile));
    ctl.setProcessEnvironment(env);
    ctl.setStandardInputFile(terminal);
    ctl.start(DURADEZ_CTL_EXE, At(sim, {"setup"}));
    ASSERT_TRUE(ctl.waitForFinished(60000));
    ::close(slave);
    ::close(master);
    const std::string out = ctl.readAllStandardOutput().toStdString();
    EXPECT_TRUE(Contains(out, "Write these settings to " + userFile + "? [y/N] ")) << out;
    if (answer == "n") {
      EXPECT_EQ(ctl.exitCode(), 1) << out;
      EXPECT_TRUE(Contains(out, "Nothing written.")) << out;
      EXPECT_FALSE(std::ifstream(userFile).good());
    } else {
      EXPECT_EQ(ctl.exitCode(), 0) << out << ctl.readAllStandardError().toStdString();
      EXPECT_TRUE(Contains(ReadTextFile(userFile), "\"Light0OnOffVar\"=\"Light0\"\n"));
    }
  }
}
