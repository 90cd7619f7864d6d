// duradez-ctl check against duradez-sim: a hive that binds every role passes;
// each kind of broken setting gives a non-zero exit and one sentence that says
// what to change.
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/RunProgram.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <regex>

namespace {

using TRun = TProgramRun;

TRun RunCtl(const QStringList &Args, const QProcessEnvironment &Env = QProcessEnvironment::systemEnvironment()) {
  return RunProgram(DURADEZ_CTL_EXE, Args, Env);
}

// Replaces the whole line that sets Value (the line is removed when Line is empty).
std::string WithLine(std::string Hive, const std::string &Value, const std::string &Line) {
  const std::regex line("\"" + Value + "\"=[^\n]*\n");
  return std::regex_replace(Hive, line, Line.empty() ? std::string() : Line + "\n");
}

class Check : public ::testing::Test {
protected:
  void SetUp() override {
    // The simulator writes a hive that points at itself and binds all 28 roles.
    const std::string written = dir.File("sim.reg");
    sim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", written});
    hive = ReadTextFile(written) + "\"EthernetAdapterID\"=\"lo\"\n";
    ASSERT_TRUE(Contains(hive, "\"Light0OnOffVar\"=\"Light0\"")) << hive;
  }
  TRun RunWith(const std::string &Hive) {
    WriteTextFile(dir.File("user.reg"), Hive);
    return RunCtl({"check", "--settings", QString::fromStdString(dir.File("user.reg"))});
  }
  TTempDir dir;
  std::unique_ptr<TSimProcess> sim;
  std::string hive;
};

}  // namespace

TEST_F(Check, EveryRoleOfTheSimulatorsHiveBinds) {
  const TRun r = RunWith(hive + "\"LightsCaption\"=\"Lamps\"\n");
  EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
  EXPECT_EQ(r.Err, "");
  // Role, configured name, valid, binds, type, current value (the frozen room's start values).
  for (const char *row : {"Light0OnOffVar          \"Light0\"", "ThermostatSetpointVar   \"TempSetpoint\"",
                          "DoorOpenRequestVar      \"DoorOpenRequest\""})
    EXPECT_TRUE(Contains(r.Out, row)) << row << "\n" << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("ThermostatSetpointVar +\"TempSetpoint\" +yes +yes +int +215\n")))
      << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("PresencePresetVar +\"PresencePreset\" +yes +yes +long +600\n")))
      << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("LightsCaption +plain +\"Lamps\"\n"))) << r.Out;
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("OutdoorTemperatureCaption +markup +\\(not set: shown empty\\)\n")))
      << r.Out;
  EXPECT_TRUE(Contains(r.Out, "model 12")) << r.Out;
  EXPECT_TRUE(Contains(r.Out, "All 28 roles bind.")) << r.Out;
}

TEST_F(Check, EachBrokenRoleGivesOneSentenceThatSaysWhatToChange) {
  const struct {
    const char *value;
    const char *line;  // empty: the value is removed
    const char *row;   // regular expression for the role's row
    const char *sentence;
  } cases[] = {
      {"Light2OnOffVar", "\"Light2OnOffVar\"=\"Lihgt2\"", "Light2OnOffVar +\"Lihgt2\" +yes +no +- +-\n",
       "Light2OnOffVar: the controller has no variable Lihgt2; set it to the variable for light 2 on/off"},
      {"FanSpeedVar", "\"FanSpeedVar\"=\"fanspeed\"", "FanSpeedVar +\"fanspeed\" +yes +no",
       "Names are case-sensitive: did you mean FanSpeed?"},
      {"Blinds1SetpointVar", "\"Blinds1SetpointVar\"=\"\"", "Blinds1SetpointVar +\"\" +no +no",
       "Blinds1SetpointVar is empty: set it to the variable for the blind 1 position"},
      {"IndoorTemperatureVar", "", "IndoorTemperatureVar +\\(not set\\) +yes +no",
       "IndoorTemperatureVar is not set: add \"IndoorTemperatureVar\"=\"NAME\" with the variable for the indoor "
       "temperature"},
      {"FanLimitVar", "\"FanLimitVar\"=\"2fast\"", "FanLimitVar +\"2fast\" +no +no",
       "FanLimitVar: \"2fast\" is not a valid variable name"},
      {"IndicatorLockVar", "\"IndicatorLockVar\"=dword:00000001", "IndicatorLockVar +\\(not text\\)",
       "IndicatorLockVar is not a text value: write it as \"IndicatorLockVar\"=\"...\"."},
      {"FanMaxRequestVar", "\"FanMaxRequestVar\"=\"FanBoostTime\"",
       "FanMaxRequestVar +\"FanBoostTime\" +yes +yes +timer",
       "FanMaxRequestVar: FanBoostTime is of type timer, which the panel cannot read or write"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    const TRun r = RunWith(WithLine(hive, c.value, c.line));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(c.row))) << r.Out;
    EXPECT_TRUE(Contains(r.Err, c.sentence)) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "1 problem.")) << r.Out;
  }
}

TEST_F(Check, ProblemsAreCountedOneLineEach) {
  std::string broken = WithLine(hive, "Light0OnOffVar", "\"Light0OnOffVar\"=\"Nope\"");
  broken = WithLine(broken, "Light1OnOffVar", "");
  broken = WithLine(broken, "Light2OnOffVar", "\"Light2OnOffVar\"=\"\"");
  const TRun r = RunWith(broken);
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 3) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "3 problems.")) << r.Out;
  // The other roles still bind and show their values.
  EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light3OnOffVar +\"Light3\" +yes +yes +bit +0\n"))) << r.Out;
}

TEST_F(Check, ConnectionSettingsComeFromTheHive) {
  // A wrong password: the controller refuses, every role is listed without binding.
  {
    TSimProcess locked({"--frozen", "--password", "Secret"});
    std::string h =
        WithLine(hive, "RuredStaticIP", "\"RuredStaticIP\"=\"127.0.0.1:" + std::to_string(locked.Port()) + "\"");
    const TRun r = RunWith(h + "\"RizarPassword\"=\"secret\"\n");
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "The controller refused the password")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "Set RizarPassword to the controller's password.")) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex("Light0OnOffVar +\"Light0\" +yes +\\? +- +-\n"))) << r.Out;
    const TRun ok = RunWith(h + "\"RizarPassword\"=\"Secret\"\n");
    EXPECT_EQ(ok.Code, 0) << ok.Err;
  }
  // Another NAD: nobody answers.
  TRun r = RunWith(WithLine(hive, "RuredNad", "\"RuredNad\"=dword:00000005"));
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "No answer from the controller (NAD 5 at 127.0.0.1:")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Check RuredNad, RuredStaticIP, EthernetAdapterID")) << r.Err;

  // Without UserName and RuredNad the panel does not connect; the check says both.
  r = RunWith(WithLine(WithLine(hive, "UserName", ""), "RuredNad", ""));
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "UserName is not set")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "RuredNad is not set")) << r.Err;

  // A window value of the wrong type would stop the panel's start.
  r = RunWith(hive + "\"Left\"=\"100\"\n");
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "Left is not a 32-bit number: write it as \"Left\"=dword:XXXXXXXX")) << r.Err;

  // An adapter that does not exist.
  r = RunWith(WithLine(hive, "EthernetAdapterID", "\"EthernetAdapterID\"=\"nope0\""));
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "Cannot open a socket on the network adapter nope0.")) << r.Err;
  EXPECT_TRUE(Contains(r.Err, "Set EthernetAdapterID to an adapter that duradez-ctl adapters lists.")) << r.Err;
  EXPECT_FALSE(Contains(r.Err, "Check RuredNad")) << r.Err;
}

TEST_F(Check, SettingsFileRules) {
  // No file at all.
  TRun r = RunCtl({"check", "--settings", QString::fromStdString(dir.File("absent.reg"))});
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "There is no settings file " + dir.File("absent.reg"))) << r.Err;

  // A file without the key.
  r = RunWith("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"UserName\"=\"x\"\n");
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(Contains(r.Err, "has no key [HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]")) << r.Err;

  // A line the panel cannot read is named with its number.
  r = RunWith(hive + "\"Broken\"=dword:xyz\n");
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(std::regex_search(r.Err, std::regex("user\\.reg line [0-9]+ cannot be read, so the panel skips it: "
                                                  "\"Broken\"=dword:xyz")))
      << r.Err;

  // Without --settings the hive is the one DURADEZ_REGISTRY names, as for the panel.
  WriteTextFile(dir.File("env.reg"), hive);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DURADEZ_REGISTRY", QString::fromStdString(dir.File("env.reg")));
  r = RunCtl({"check"}, env);
  EXPECT_EQ(r.Code, 0) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "Settings    " + dir.File("env.reg"))) << r.Out;

  // The connection comes from the settings only.
  r = RunCtl({"--ip", "127.0.0.1", "check"}, env);
  EXPECT_EQ(r.Code, 2);
  EXPECT_TRUE(Contains(r.Err, "--ip does not apply")) << r.Err;
  r = RunCtl({"--settings", "x.reg", "vars"});
  EXPECT_EQ(r.Code, 2);
}
