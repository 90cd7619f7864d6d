// The main window's settings operations and setters, on a temporary hive.
#include "tests/app/MainWindowFixture.h"

#include "link/uCommunication.h"
#include "link/uRizar.h"
#include "platform/Registry.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

// Text form of the hive file: this header and key line, followed by one "name"=value line per
// setting.
const std::string Header = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";

std::uint16_t ChecksumOf(const std::vector<std::uint8_t> &bytes) {
  // Checksum of the bytes with start value 0, to compare with the link's PasswordCRC.
  return CalcChecksum(bytes.data(), std::int32_t(bytes.size()), 0);
}

}  // namespace

class SettingsTest : public TMainWindowTest {};

TEST_F(SettingsTest, ThePasswordChecksumCoversAsManyBytesAsThePasswordHasCharacters) {
  WriteHive(Header + "\"UserName\"=\"Tester\"\n\"RuredNad\"=dword:00000005\n");
  MakeWindow();
  EXPECT_EQ(fWindow->Comm().PasswordCRC(), 0);  // no password: checksum 0
  EXPECT_EQ(fWindow->RuredNad(), 5);
  EXPECT_EQ(fWindow->MyUserName(), "Tester");

  struct TCase {
    const char *Password;
    std::vector<std::uint8_t> Bytes;
  };
  // Characters are taken as 16-bit units, low byte first, and cut to one byte per character. "ABC"
  // is units 0041 0042, bytes 41 00 42 00, of which the first three count. U+0158 followed by "x"
  // gives 58 01.
  for (const TCase &c : {TCase{"A", {0x41}},                   // the low byte only
                         TCase{"AB", {0x41, 0x00}},            // the first character and a zero byte
                         TCase{"ABC", {0x41, 0x00, 0x42}},
                         TCase{"\xC5\x98x", {0x58, 0x01}}}) {  // U+0158: its high byte counts
    SCOPED_TRACE(c.Password);
    fWindow->ApplyMyPassword(c.Password);
    EXPECT_EQ(fWindow->Comm().PasswordCRC(), ChecksumOf(c.Bytes));
  }
  fWindow->ApplyMyPassword("");
  // An empty password gives checksum 0, the same as none.
  EXPECT_EQ(fWindow->Comm().PasswordCRC(), 0);

  // A later read without a password leaves the one read before in place.
  fWindow->ApplyMyPassword("Secret");
  // The hive has UserName and RuredNad, so the read succeeds. It has no RizarPassword, so "Secret"
  // stays.
  EXPECT_TRUE(fWindow->ReadConnectionSettings());
  EXPECT_EQ(fWindow->MyPassword(), "Secret");
}

TEST_F(SettingsTest, MissingUserNameOrNadMakesTheConnectionSettingsUnreadableAfterReadingTheRest) {
  WriteHive(Header + "\"RuredNad\"=dword:00000005\n\"RizarPassword\"=\"pw\"\n");
  MakeWindow();
  EXPECT_FALSE(fWindow->ReadConnectionSettings());
  // Although the read failed, RuredNad and the password were still taken from the hive.
  EXPECT_EQ(fWindow->RuredNad(), 5);
  EXPECT_EQ(fWindow->MyPassword(), "pw");

  WriteHive(Header + "\"UserName\"=\"Tester\"\n");
  // -1 is a marker: a hive without RuredNad leaves it untouched.
  fWindow->SetRuredNad(-1);
  EXPECT_FALSE(fWindow->ReadConnectionSettings());
  EXPECT_EQ(fWindow->RuredNad(), -1);

  WriteHive("");  // no key at all
  EXPECT_FALSE(fWindow->ReadConnectionSettings());
}

TEST_F(SettingsTest, AnotherAdapterStartsTheSequenceOverFromAnyStateAboveInit) {
  WriteHive(Header + "\"EthernetAdapterID\"=\"lo\"\n");
  MakeWindow();
  EXPECT_EQ(fWindow->EthernetAdapterID(), "lo");
  struct TCase {
    TProgramState From;
    const char *Adapter;
    TProgramState To;
  };
  // Each case also stores its adapter, so the next case compares against it. Only a change
  // restarts, and only from psRun, psError or psSendParam; psNone and psInit stay.
  for (const TCase &c : {TCase{psRun, "lo", psRun}, TCase{psRun, "eth9", psInit}, TCase{psError, "eth8", psInit},
                         TCase{psSendParam, "eth7", psInit}, TCase{psNone, "eth6", psNone},
                         TCase{psInit, "eth5", psInit}}) {
    SCOPED_TRACE(std::string(ProgramStateName(c.From)) + " " + c.Adapter);
    fWindow->SetProgramState(c.From);
    fWindow->ApplyEthernetAdapterID(c.Adapter);
    EXPECT_EQ(fWindow->ProgramState(), c.To);
    EXPECT_EQ(fWindow->EthernetAdapterID(), c.Adapter);
  }
  // A fixed controller address starts over whatever the state.
  for (TProgramState state : {psNone, psRun, psError}) {
    fWindow->SetProgramState(state);
    fWindow->ApplyRuredStaticIP("127.0.0.1:9");
    EXPECT_EQ(fWindow->ProgramState(), psInit);
  }
  EXPECT_EQ(fWindow->RuredStaticIP(), "127.0.0.1:9");
  EXPECT_EQ(fWindow->Comm().RuredPort(), 9);
}

TEST_F(SettingsTest, AFirstRunWritesTheAdapterTheLinkOpenedAndTheWindowPosition) {
  StartSim({"--frozen"});
  std::string settings = SimSettings();
  // Cuts from the adapter line to the end; this relies on that line being last in the simulator's
  // settings.
  settings.erase(settings.find("\"EthernetAdapterID\""));  // the last line
  // Dword values are hex: 0x28 is 40, 0x32 is 50.
  WriteHive(settings + "\"Left\"=dword:00000028\n\"Top\"=dword:00000032\n");
  MakeWindow();
  EXPECT_EQ(fWindow->x(), 40);
  EXPECT_EQ(fWindow->y(), 50);
  Tick();  // opens the socket on the default adapter
  const std::string opened = fWindow->Comm().EthAdapter().ID();
  // Destroying the window writes the settings that are read back below.
  fWindow.reset();

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TfmMainBlack::SettingsKey));
  EXPECT_EQ(reg.ReadString("EthernetAdapterID"), opened);
  EXPECT_EQ(reg.ReadInteger("AlwaysOnTop"), 0);
  EXPECT_EQ(reg.ReadInteger("Left"), 40);
  EXPECT_EQ(reg.ReadInteger("Top"), 50);
}

TEST_F(SettingsTest, APasswordProtectedControllerIsReachedWithThePasswordFromTheSettings) {
  StartSim({"--frozen", "--password", "Tajne"});
  ASSERT_THAT(SimSettings(), ::testing::HasSubstr("RizarPassword"));
  MakeWindow();
  ASSERT_FIRST_PASS_RUNS();

  // The same controller with the password missing refuses every request.
  std::string settings = SimSettings();
  const std::size_t at = settings.find("\"RizarPassword\"");
  // Removes the whole RizarPassword line, including its line break.
  settings.erase(at, settings.find('\n', at) + 1 - at);
  WriteHive(settings);
  fWindow.reset();
  MakeWindow();
  Tick();
  // A single Tick without the password is enough to reach psError.
  EXPECT_EQ(fWindow->ProgramState(), psError);
  EXPECT_THAT(fReasons->Take(), ::testing::Contains("PLC not responding!"));
}
