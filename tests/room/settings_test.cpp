// The session's settings operations and setters, on a temporary hive.
#include "tests/room/SessionFixture.h"

#include "link/uCommunication.h"
#include "link/uRizar.h"
#include "platform/Registry.h"
#include "tests/support/SessionAccess.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

const std::string Header = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n";

std::uint16_t ChecksumOf(const std::vector<std::uint8_t> &bytes) {
  return CalcChecksum(bytes.data(), std::int32_t(bytes.size()), 0);
}

}  // namespace

class SettingsTest : public TSessionTest {};

// The hive gives RuredNad as a dword and no password value, so the session reads both NAD and user
// name and leaves the password checksum at zero.
TEST_F(SettingsTest, ThePasswordChecksumCoversAsManyBytesAsThePasswordHasCharacters) {
  WriteHive(Header + "\"UserName\"=\"Tester\"\n\"RuredNad\"=dword:00000005\n");
  MakeSession();
  EXPECT_EQ(fSession->Comm().PasswordCRC(), 0);  // no password: checksum 0
  EXPECT_EQ(fSession->RuredNad(), 5);
  EXPECT_EQ(fSession->MyUserName(), "Tester");

  struct TCase {
    const char *Password;
    std::vector<std::uint8_t> Bytes;
  };
  // The expected bytes are the password's two-byte little-endian character codes, cut to as many
  // bytes as it has characters: "ABC" gives 41 00 42 00 42 00, cut to 41 00 42, and a
  // two-character password whose first code is 0158 gives 58 01.
  for (const TCase &c :
       {TCase{"A", {0x41}},                                                     // the low byte only
        TCase{"AB", {0x41, 0x00}},                                              // the first character and a zero byte
        TCase{"ABC", {0x41, 0x00, 0x42}}, TCase{"\xC5\x98x", {0x58, 0x01}}}) {  // U+0158: its high byte counts
    SCOPED_TRACE(c.Password);
    fSession->ApplyMyPassword(c.Password);
    EXPECT_EQ(fSession->Comm().PasswordCRC(), ChecksumOf(c.Bytes));
  }
  // An empty password sets the checksum back to zero after a non-empty one.
  fSession->ApplyMyPassword("");
  EXPECT_EQ(fSession->Comm().PasswordCRC(), 0);

  // A later read without a password leaves the one read before in place.
  fSession->ApplyMyPassword("Secret");
  // The hive still holds UserName and RuredNad, so the read succeeds even though it has no
  // password value.
  EXPECT_TRUE(fSession->ReadConnectionSettings());
  EXPECT_EQ(fSession->MyPassword(), "Secret");
}

TEST_F(SettingsTest, MissingUserNameOrNadMakesTheConnectionSettingsUnreadableAfterReadingTheRest) {
  WriteHive(Header + "\"RuredNad\"=dword:00000005\n\"RizarPassword\"=\"pw\"\n");
  MakeSession();
  // The read fails without UserName, yet the NAD and password present in the hive are still taken,
  // as the next two checks show.
  EXPECT_FALSE(fSession->ReadConnectionSettings());
  EXPECT_EQ(fSession->RuredNad(), 5);
  EXPECT_EQ(fSession->MyPassword(), "pw");

  WriteHive(Header + "\"UserName\"=\"Tester\"\n");
  // The NAD is set to -1 beforehand, so that its staying -1 shows that nothing was read from a
  // hive without RuredNad.
  fSession->SetRuredNad(-1);
  EXPECT_FALSE(fSession->ReadConnectionSettings());
  EXPECT_EQ(fSession->RuredNad(), -1);

  WriteHive("");  // no key at all
  EXPECT_FALSE(fSession->ReadConnectionSettings());
}

TEST_F(SettingsTest, AnotherAdapterStartsTheSequenceOverFromAnyStateAboveInit) {
  WriteHive(Header + "\"EthernetAdapterID\"=\"lo\"\n");
  MakeSession();
  EXPECT_EQ(fSession->EthernetAdapterID(), "lo");
  struct TCase {
    TProgramState From;
    const char *Adapter;
    TProgramState To;
  };
  // The same adapter keeps psRun. A different one sends psRun, psError and psSendParam back to
  // psInit, while psNone and psInit stay where they are.
  for (const TCase &c :
       {TCase{psRun, "lo", psRun}, TCase{psRun, "eth9", psInit}, TCase{psError, "eth8", psInit},
        TCase{psSendParam, "eth7", psInit}, TCase{psNone, "eth6", psNone}, TCase{psInit, "eth5", psInit}}) {
    SCOPED_TRACE(std::string(ProgramStateName(c.From)) + " " + c.Adapter);
    // The state is forced directly, without running a pass.
    TSessionTestAccess::SetProgramState(*fSession, c.From);
    fSession->ApplyEthernetAdapterID(c.Adapter);
    EXPECT_EQ(fSession->ProgramState(), c.To);
    EXPECT_EQ(fSession->EthernetAdapterID(), c.Adapter);
  }
  // A fixed controller address starts over whatever the state.
  for (TProgramState state : {psNone, psRun, psError}) {
    TSessionTestAccess::SetProgramState(*fSession, state);
    fSession->ApplyRuredStaticIP("127.0.0.1:9");
    EXPECT_EQ(fSession->ProgramState(), psInit);
  }
  EXPECT_EQ(fSession->RuredStaticIP(), "127.0.0.1:9");
  // The port comes from the text after the colon of the static address.
  EXPECT_EQ(fSession->Comm().RuredPort(), 9);
}

TEST_F(SettingsTest, APasswordProtectedControllerIsReachedWithThePasswordFromTheSettings) {
  StartSim({"--frozen", "--password", "Tajne"});
  ASSERT_THAT(SimSettings(), ::testing::HasSubstr("RizarPassword"));
  MakeSession();
  ASSERT_FIRST_PASS_RUNS();

  // The same controller with the password missing refuses every request.
  std::string settings = SimSettings();
  const std::size_t at = settings.find("\"RizarPassword\"");
  // The whole RizarPassword line is erased, its newline included: find('\n') + 1 - at characters.
  settings.erase(at, settings.find('\n', at) + 1 - at);
  WriteHive(settings);
  // The first session is destroyed before MakeSession builds a new one from the hive without the
  // password.
  fOwnSession.reset();
  MakeSession();
  Tick();
  EXPECT_EQ(fSession->ProgramState(), psError);
  EXPECT_THAT(fReasons->Take(), ::testing::Contains("PLC not responding!"));
}
