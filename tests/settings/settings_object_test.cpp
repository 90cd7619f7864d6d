// The settings object on real settings files: what it reads, where each value
// comes from, and that it writes only what this copy changed, through its guard.
#include "settings/uSettings.h"

#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string Header = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";

// Each test gets a fresh temporary folder, and File is the user's settings file inside it.
class SettingsObjectTest : public ::testing::Test {
protected:
  std::string File() const { return fDir.File("user.reg"); }
  TTempDir fDir;
};

TEST_F(SettingsObjectTest, ReadsEachValueOnItsOwnAndSaysWhereItCameFrom) {
  // RuredNad holds text where a number belongs, and Light0OnOffVar holds a number where a variable
  // name belongs.
  WriteTextFile(File(), Header +
                            "\"UserName\"=\"Anna\"\n\"RuredNad\"=\"five\"\n\"Light0OnOffVar\"=dword:00000001\n"
                            "\"Light1OnOffVar\"=\"\"\n\"Light2OnOffVar\"=\"Lamp2\"\n");
  TSettings settings(File());
  EXPECT_EQ(settings.Text("UserName"), "Anna");
  EXPECT_EQ(settings.Source("UserName"), soUser);
  // A value set nowhere reports soNotSet, and Text answers std::nullopt for it rather than an
  // empty string.
  EXPECT_EQ(settings.Source("RizarPassword"), soNotSet);
  EXPECT_EQ(settings.Text("RizarPassword"), std::nullopt);
  // Integer throws on a value of the wrong type, while IntegerOnItsOwn turns the same value into
  // std::nullopt.
  EXPECT_THROW(settings.Integer("RuredNad"), ERegistryException);
  EXPECT_EQ(settings.IntegerOnItsOwn("RuredNad"), std::nullopt);  // reported, counts as missing

  // The names come by position, with the first three from Light0OnOffVar to Light2OnOffVar as
  // written above.
  const auto names = settings.GadgetVarNames();
  EXPECT_EQ(names[0], "null");  // a number names no variable
  EXPECT_EQ(names[1], "");      // an empty value gives the empty name
  EXPECT_EQ(names[2], "Lamp2");
  EXPECT_EQ(names[3], "null");  // missing
}

TEST_F(SettingsObjectTest, CaptionsKeepTheirDesignedTextsOnlyWithoutTheKey) {
  WriteTextFile(File(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n");
  TSettings settings(File());
  // Without the key every caption is std::nullopt, so the designed texts stay.
  for (std::size_t i = 0; i < SettingsCaptionCount; ++i) EXPECT_EQ(settings.Caption(i), std::nullopt) << i;

  WriteTextFile(File(), Header + "\"LightsCaption\"=\"Licht\"\n\"FanCoilCaption\"=dword:00000001\n");
  settings.Reload();
  // Once the key exists, a caption missing from it gives "" rather than std::nullopt, and
  // FanCoilCaption, written as a dword, throws.
  for (std::size_t i = 0; i < SettingsCaptionCount; ++i) {
    const std::string name = SettingsCaptions()[i].Name;
    if (name == "FanCoilCaption")
      EXPECT_THROW(settings.Caption(i), ERegistryException);
    else
      EXPECT_EQ(settings.Caption(i), name == "LightsCaption" ? "Licht" : "") << name;
  }
}

TEST_F(SettingsObjectTest, AnswersFromTheFileAsLoadedUntilReload) {
  WriteTextFile(File(), Header + "\"UserName\"=\"Anna\"\n");
  TSettings settings(File());
  WriteTextFile(File(), Header + "\"UserName\"=\"Bert\"\n");
  // The file was rewritten after construction, yet the answer still comes from the copy loaded
  // then.
  EXPECT_EQ(settings.Text("UserName"), "Anna");
  settings.Reload();
  EXPECT_EQ(settings.Text("UserName"), "Bert");
}

TEST_F(SettingsObjectTest, WritesOnlyWhatThisCopyChangedAndEveryWriteGoesThroughTheGuard) {
  // The file uses CRLF line ends, has a comment line, and stores AlwaysOnTop as 2, which still
  // counts as true.
  const std::string text = Header +
                           "; the administrator's note\r\n\"UserName\"=\"Anna\"\r\n\"AlwaysOnTop\"=dword:00000002\r\n"
                           "\"Left\"=dword:00000010\r\n";
  WriteTextFile(File(), text);
  TSettings settings(File());
  int guarded = 0;
  // The guard receives the write as a callable and runs it itself. Counting the calls shows that
  // one WriteUserValues call goes through it exactly once.
  settings.SetWriteGuard([&](const std::function<void()> &AWrite) {
    ++guarded;
    AWrite();
  });
  // Each Take call records a value as read at start together with whether it was present.
  // WriteUserValues then writes only the values that differ from these or that were missing: Left
  // stays at 16 (hex 10), and Top, which was missing, is written as 30.
  settings.TakeAdapter("");
  settings.TakeAlwaysOnTop(true, true);  // read as 2: true, and never written back as 1 by itself
  settings.TakeLeft(16, true);
  settings.TakeTop(0, false);  // missing: the first write fills it in

  TSettings::TUserValues values;
  values.Adapter = "";
  // Adapter matches the empty value taken above, and AdapterToStore's eth0 is what reaches the
  // file.
  values.AdapterToStore = "eth0";
  values.AlwaysOnTop = true;
  values.PlaceKnown = true;
  values.Left = 16;
  values.Top = 30;
  settings.WriteUserValues(values);
  EXPECT_EQ(guarded, 1);
  const std::string written = ReadTextFile(File());
  EXPECT_NE(written.find("\"AlwaysOnTop\"=dword:00000002\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\"Left\"=dword:00000010\r\n"), std::string::npos);
  // Top is 30, written as the hex dword 0000001e.
  EXPECT_NE(written.find("\"Top\"=dword:0000001e\r\n"), std::string::npos);
  EXPECT_NE(written.find("\"EthernetAdapterID\"=\"eth0\"\r\n"), std::string::npos);
  // The file still begins with its header and the comment line, CRLF included.
  EXPECT_EQ(written.rfind(Header + "; the administrator's note\r\n", 0), 0u);
  EXPECT_EQ(settings.Integer("Top"), 30);  // reloaded after the write

  // Nothing changed since: a second write leaves the file alone.
  settings.WriteUserValues(values);
  EXPECT_EQ(ReadTextFile(File()), written);
}

TEST_F(SettingsObjectTest, AMissingFileBecomesTheTemplateOnce) {
  TSettings settings(File());
  EXPECT_FALSE(settings.KeyExists());
  // The file did not exist, so the template text is written.
  settings.WriteTemplateIfMissing();
  const std::string first = ReadTextFile(File());
  EXPECT_EQ(first, SettingsTemplateText());
  EXPECT_TRUE(settings.KeyExists());
  WriteTextFile(File(), Header + "\"UserName\"=\"Anna\"\n");
  // A file now exists, so the call leaves it exactly as it is.
  settings.WriteTemplateIfMissing();
  EXPECT_EQ(ReadTextFile(File()), Header + "\"UserName\"=\"Anna\"\n");
}

// The machine's files beneath and above the user's, value by value.
TEST_F(SettingsObjectTest, PoliciesWinDefaultsFillInAndTheFirstFolderWins) {
  // These are the two sections a machine file may hold: defaults beneath the user's values and
  // policies above them.
  const std::string defaults = "[HKEY_LOCAL_MACHINE\\Software\\Vevidur\\Duradez]\n";
  const std::string policies = "[HKEY_LOCAL_MACHINE\\Software\\Policies\\Vevidur\\Duradez]\n";
  const std::string exportLine = "Windows Registry Editor Version 5.00\n\n";
  std::filesystem::create_directories(fDir.File("first/duradez"));
  std::filesystem::create_directories(fDir.File("second/duradez"));
  WriteTextFile(fDir.File("first/duradez/machine.reg"), exportLine + defaults + "\"RuredNad\"=dword:00000001\n" +
                                                            policies + "\"RuredStaticIP\"=\"10.0.0.1\"\n");
  WriteTextFile(fDir.File("second/duradez/machine.reg"),
                exportLine + defaults +
                    "\"RuredNad\"=dword:00000002\n\"UserName\"=\"Desk\"\n\"Left\"=dword:00000005\n" + policies +
                    "\"RuredStaticIP\"=\"10.0.0.2\"\n\"AlwaysOnTop\"=dword:00000001\n");
  WriteTextFile(File(),
                Header + "\"UserName\"=\"Anna\"\n\"RuredStaticIP\"=\"10.0.0.9\"\n\"AlwaysOnTop\"=dword:00000000\n");
  // The variable is read while TSettings is constructed, so it is unset again right afterwards.
  // The list also holds a relative entry and a trailing slash, yet MachineFiles still finds just
  // the two folders' files.
  setenv("XDG_CONFIG_DIRS", ("relative/dir:" + fDir.File("first") + ":" + fDir.File("second") + "/").c_str(), 1);
  TSettings settings(File());
  unsetenv("XDG_CONFIG_DIRS");

  const struct {
    const char *Name;
    TSettingSource Source;
  } cases[] = {
      {"RuredStaticIP", soPolicy},     // over the user's, the first folder's
      {"AlwaysOnTop", soPolicy},       // the second folder's policy, over the user's
      {"UserName", soUser},            // the user's over a default
      {"RuredNad", soMachineDefault},  // the first folder's default
      {"Left", soMachineDefault},      // the second folder's default
      {"RizarPassword", soNotSet},
  };
  for (const auto &c : cases) EXPECT_EQ(settings.Source(c.Name), c.Source) << c.Name;
  EXPECT_EQ(settings.Text("RuredStaticIP"), "10.0.0.1");
  EXPECT_EQ(settings.Integer("AlwaysOnTop"), 1);
  EXPECT_EQ(settings.Text("UserName"), "Anna");
  // Both folders set RuredNad, and the first folder's value of 1 wins over the second's 2.
  EXPECT_EQ(settings.Integer("RuredNad"), 1);
  EXPECT_EQ(settings.Integer("Left"), 5);
  EXPECT_EQ(settings.MachineFiles().size(), 2u);

  // The program writes nothing that a policy sets, and takes a default as given.
  const std::string before = ReadTextFile(File());
  settings.TakeAdapter("");
  settings.TakeAlwaysOnTop(true, true);
  settings.TakeLeft(5, true);
  settings.TakeTop(0, false);
  TSettings::TUserValues values;
  // AlwaysOnTop differs from the value taken, but a policy sets it, so it is not written.
  values.AlwaysOnTop = false;  // changed, but the administrator's
  values.PlaceKnown = true;
  values.Left = 5;
  values.Top = 7;
  settings.WriteUserValues(values);
  const std::string after = ReadTextFile(File());
  EXPECT_NE(after.find("\"AlwaysOnTop\"=dword:00000000\n"), std::string::npos) << "the user's own stays as it was";
  // Left was taken as 5 from the machine default and is still 5, so the user's file gets no Left
  // line.
  EXPECT_EQ(after.find("\"Left\""), std::string::npos) << after;
  EXPECT_NE(after.find("\"Top\"=dword:00000007\n"), std::string::npos) << after;
  // Writes go only to the user's file and never to a machine file.
  EXPECT_EQ(ReadTextFile(fDir.File("first/duradez/machine.reg")).find("Top"), std::string::npos);
}

}  // namespace
