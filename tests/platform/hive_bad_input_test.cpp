// The settings store against what people and administrators really do to a
// settings file: another program holds the writers' lock, the file is a link
// (into a share that may not be mounted), it is made read-only, it is UTF-16
// holding what UTF-8 cannot carry, or big-endian, or another key holds a huge
// value. A write never waits without end, never replaces a link or a
// read-only file, and never changes a byte it does not own.
#include "platform/Registry.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

// The panel's key in the form TRegistry::OpenKey takes it, with a leading backslash for the root;
// kPanelSection is the section line this key gets in the file, under HKEY_CURRENT_USER.
const char kKey[] = "\\Software\\Vevidur\\Duradez\\";
const std::string kPanelSection = "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]";

// The four values the panel writes, as it writes them.
void WriteTheFour(TRegistry &AReg) {
  // Keep this order: TheFourLines expects the lines in this order, because each new value is
  // expected to go behind the key's last value.
  AReg.WriteString("EthernetAdapterID", "lo");
  AReg.WriteInteger("AlwaysOnTop", 1);
  AReg.WriteInteger("Left", 10);
  AReg.WriteInteger("Top", 20);
}

// These are the lines the four writes are expected to append, ending in AEol. Integers are eight
// lowercase hex digits, so 10 becomes dword:0000000a and 20 becomes dword:00000014.
std::string TheFourLines(const std::string &AEol) {
  return "\"EthernetAdapterID\"=\"lo\"" + AEol + "\"AlwaysOnTop\"=dword:00000001" + AEol + "\"Left\"=dword:0000000a" +
         AEol + "\"Top\"=dword:00000014" + AEol;
}

// Warnings of the settings store, as the program's log gets them.
std::mutex gMessagesMutex;
// The handler and the tests both use this list, so it is only touched under gMessagesMutex. SetUp
// clears it so each test counts only its own messages.
std::vector<std::string> gMessages;
// Only messages in the "duradez.settings" category are kept, whatever their type. Other messages
// are dropped and not passed on to the previous handler.
void CollectMessage(QtMsgType, const QMessageLogContext &AContext, const QString &AText) {
  if (AContext.category && std::string(AContext.category) == "duradez.settings") {
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    gMessages.push_back(AText.toStdString());
  }
}

// lstat reports a link itself rather than what it points to, which the link tests depend on. On
// failure the test is marked failed and a zeroed stat comes back.
struct stat StatOf(const std::string &APath) {
  struct stat st {};
  EXPECT_EQ(::lstat(APath.c_str(), &st), 0) << APath;
  return st;
}

// Each test gets a fresh temporary folder and points the store at user.reg inside it through
// DURADEZ_REGISTRY. The store's messages are captured until TearDown restores the old handler.
class HiveBadInput : public ::testing::Test {
protected:
  void SetUp() override {
    fHive = fDir.File("user.reg");
    // The final 1 overwrites any value left in the environment, so the store sees this test's
    // file.
    setenv("DURADEZ_REGISTRY", fHive.c_str(), 1);
    {
      std::lock_guard<std::mutex> lock(gMessagesMutex);
      gMessages.clear();
    }
    // The list is cleared before the handler goes in, so no earlier message is counted.
    fOldHandler = qInstallMessageHandler(CollectMessage);
  }
  void TearDown() override {
    qInstallMessageHandler(fOldHandler);
    unsetenv("DURADEZ_REGISTRY");
  }
  // This returns a copy taken under the lock, so callers can inspect it while the handler keeps
  // appending.
  static std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> lock(gMessagesMutex);
    return gMessages;
  }

  TTempDir fDir;
  std::string fHive;
  QtMessageHandler fOldHandler = nullptr;
};

// A small hive ending in a newline. Tests compare the file's bytes against it to show that nothing
// was changed.
const std::string kHive = "Windows Registry Editor Version 5.00\n\n" + kPanelSection + "\n\"UserName\"=\"Anna\"\n";

// ---------------------------------------------------------------------------
// The lock


TEST_F(HiveBadInput, AWriteGivesUpWhileAnotherProgramHoldsTheLock) {
  WriteTextFile(fHive, kHive);
  // The writers' lock is taken on a separate "<hive>.lock" file next to the hive, held here as
  // another program would hold it.
  TLockHolder holder(fHive + ".lock");
  ASSERT_TRUE(holder.Holding());
  TRegistry reg;
  // Opening without creating only reads, so it succeeds while the lock is held.
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  try {
    // The write is expected to throw rather than wait for the lock.
    reg.WriteInteger("Left", 10);
    ADD_FAILURE() << "the write did not give up";
  } catch (const ERegistryException &e) {
    EXPECT_THAT(e.what(), HasSubstr("'Left'"));
    EXPECT_THAT(e.what(), HasSubstr("holds the settings lock"));
  }
  // Editing the file directly through EditHiveFile is refused under the same lock.
  EXPECT_THROW(EditHiveFile(fHive, [](TRegDocument &ADoc) { ADoc.SetValue("HKCU\\A", TRegValue::Dword("x", 1)); }),
               ERegistryException);
  // Neither refused write touched a byte of the file.
  EXPECT_EQ(ReadTextFile(fHive), kHive);
  // Each also passes on an empty list, so this only checks that no other kind of message came from
  // the store.
  EXPECT_THAT(Messages(), ::testing::Each(HasSubstr("holds the settings lock")));

  // Once the lock is free the same TRegistry writes, and the value lands behind UserName, the
  // key's last line.
  holder.Release();
  reg.WriteInteger("Left", 10);
  EXPECT_EQ(ReadTextFile(fHive), kHive + "\"Left\"=dword:0000000a\n");
}

// ---------------------------------------------------------------------------
// Links

struct TLinkCase {
  const char *Name;
  std::vector<std::pair<std::string, std::string>> Links;  // link -> where it points, below the folder
  const char *Folder;                                      // made before the write; "" for none
  const char *Target;                                      // the file the links lead to
  // When true, the target is filled with kHive before the links are made; otherwise the write must
  // create it.
  bool TargetExists;
  bool Written;  // false: refused, nothing made
};

// gtest prints the parameter by its name, not as raw bytes.
void PrintTo(const TLinkCase &ACase, std::ostream *AOut) { *AOut << ACase.Name; }

class HiveLinkTest : public HiveBadInput, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(HiveLinkTest, IsWrittenThroughOrNotAtAllAndStaysALink) {
  const TLinkCase &c = GetParam();
  // Absolute paths are kept as they are, and anything else is taken as below the test's folder.
  const auto at = [&](const std::string &APath) { return APath[0] == '/' ? APath : fDir.File(APath); };
  if (*c.Folder) std::filesystem::create_directories(at(c.Folder));
  if (c.TargetExists) WriteTextFile(at(c.Target), kHive);
  // A leading "/" is swapped for the test folder's absolute path. Any other target is stored as
  // written, so it resolves from the link's own folder: "share/panel.reg" stays relative, while
  // "/share/panel.reg" becomes fDir.File("share/panel.reg").
  for (const auto &[link, to] : c.Links)
    ASSERT_EQ(symlink(to[0] == '/' ? at(to.substr(1)).c_str() : to.c_str(), at(link).c_str()), 0);

  TRegistry reg;
  if (c.Written) {
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    WriteTheFour(reg);
    // If the target already existed, the four lines go behind UserName. Otherwise a new file is
    // expected with the header, a blank line, the section and the four lines.
    const std::string expected =
        c.TargetExists ? kHive + TheFourLines("\n")
                       : "Windows Registry Editor Version 5.00\n\n" + kPanelSection + "\n" + TheFourLines("\n");
    EXPECT_EQ(ReadTextFile(at(c.Target)), expected);
    // The value is read back through the link.
    EXPECT_EQ(reg.ReadInteger("Left"), 10);
  } else {
    // Creating the key is refused when the link leads into a folder that does not exist.
    EXPECT_FALSE(reg.OpenKey(kKey, true));
    try {
      EditHiveFile(fHive, [](TRegDocument &ADoc) { ADoc.CreateKey("HKCU\\A"); });
      ADD_FAILURE() << "written";
    } catch (const ERegistryException &e) {
      EXPECT_THAT(e.what(), HasSubstr("is a link to"));
    }
    // For "share/sub/panel.reg" this checks "share/sub": the write made no folder on the local
    // disk.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(at(c.Target)).parent_path()));
  }
  // Every link is as the administrator made it.
  for (const auto &[link, to] : c.Links) {
    SCOPED_TRACE(link);
    // lstat shows that the path is still a link and was not replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(StatOf(at(link)).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(at(link)).string(), to[0] == '/' ? at(to.substr(1)) : to);
  }
}

// The name generator turns each case's Name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Links, HiveLinkTest,
    ::testing::Values(
        // A leading "/" stands for the test's folder.
        TLinkCase{"ToAFile", {{"user.reg", "/share/panel.reg"}}, "share", "share/panel.reg", true, true},
        TLinkCase{"ToAFileNotThereYet", {{"user.reg", "/share/panel.reg"}}, "share", "share/panel.reg", false, true},
        TLinkCase{
            "RelativeToAFileNotThereYet", {{"user.reg", "share/panel.reg"}}, "share", "share/panel.reg", false, true},
        TLinkCase{"ThroughTwoLinks",
                  {{"user.reg", "middle.reg"}, {"middle.reg", "/share/panel.reg"}},
                  "share",
                  "share/panel.reg",
                  false,
                  true},
        // The share is not mounted: its folder is not made on the local disk.
        TLinkCase{"IntoAFolderNotThere", {{"user.reg", "/share/panel.reg"}}, "", "share/panel.reg", false, false},
        TLinkCase{"ToAFolderInAFolderNotThere",
                  {{"user.reg", "/share/sub/panel.reg"}},
                  "",
                  "share/sub/panel.reg",
                  false,
                  false}),
    [](const ::testing::TestParamInfo<TLinkCase> &AInfo) { return std::string(AInfo.param.Name); });

// ---------------------------------------------------------------------------
// Read-only files

TEST_F(HiveBadInput, AFileWithoutItsOwnersWriteBitIsNeverWrittenAndReportedOnce) {
  // Tests here may run as root, who may write any file: the bit decides.
  for (const mode_t mode : {0444, 0464, 0500}) {
    // Modes 0444, 0464 and 0500 all lack the owner's write bit. 0464 still gives the group write,
    // and 0500 gives the owner execute.
    SCOPED_TRACE(mode);
    // Each mode gets its own file, because the single report is expected once per file.
    const std::string hive = fDir.File("user" + std::to_string(mode) + ".reg");
    setenv("DURADEZ_REGISTRY", hive.c_str(), 1);
    WriteTextFile(hive, kHive);
    ASSERT_EQ(chmod(hive.c_str(), mode), 0);
    // The inode is kept so the test can later show that the file was not replaced by a rename.
    const ino_t inode = StatOf(hive).st_ino;
    // This is the message count before this mode, so the test can check that exactly one more
    // message arrives.
    const std::size_t before = Messages().size();

    TRegistry reg;
    // Opening without creating and reading still work on a read-only file.
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("UserName"), "Anna");
    // Three rounds show that repeated refusals keep failing without adding messages.
    for (int attempt = 0; attempt < 3; ++attempt) {
      EXPECT_THROW(reg.WriteInteger("Left", 10), ERegistryReadOnly);
      // Deleting reports failure through its return value rather than by throwing.
      EXPECT_FALSE(reg.DeleteValue("UserName"));
      EXPECT_FALSE(reg.OpenKey("Sub", true));
      // The open is repeated so each round starts from the panel key, whatever the refused
      // OpenKey("Sub") left.
      ASSERT_TRUE(reg.OpenKey(kKey, false));
      EXPECT_THROW(EditHiveFile(hive, [](TRegDocument &ADoc) { ADoc.CreateKey("HKCU\\A"); }), ERegistryReadOnly);
    }
    EXPECT_EQ(ReadTextFile(hive), kHive);
    EXPECT_EQ(StatOf(hive).st_ino, inode);
    // The mask 07777 keeps the permission and special bits and drops the file-type bits that
    // st_mode also holds.
    EXPECT_EQ(StatOf(hive).st_mode & 07777, mode);
    const std::vector<std::string> messages = Messages();
    // Nine refused writes and three refused edits together produced a single report.
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_THAT(messages.back(), HasSubstr(hive + ": the settings file is read-only"));
  }
}

// Through a link the rule still holds: the target's bits decide, the target keeps its bytes, and
// the link stays a link.
TEST_F(HiveBadInput, ALinkToAReadOnlyFileIsNotWrittenEither) {
  const std::string target = fDir.File("panel.reg");
  WriteTextFile(target, kHive);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(symlink(target.c_str(), fHive.c_str()), 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_THROW(reg.WriteInteger("Left", 10), ERegistryReadOnly);
  EXPECT_EQ(ReadTextFile(target), kHive);
  EXPECT_TRUE(S_ISLNK(StatOf(fHive).st_mode));
}

// ---------------------------------------------------------------------------
// UTF-16

std::string Utf16(const std::u16string &AUnits, bool ABigEndian) {
  // The byte order mark comes first: FF FE for little-endian, FE FF for big-endian.
  std::string bytes = ABigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : AUnits) {
    // Each code unit is split into two bytes, high byte first for big-endian. 'A' (0x41) gives 41
    // 00 little-endian and 00 41 big-endian. Surrogates are written as raw units, so lone ones
    // reach the file as they are.
    bytes += char(ABigEndian ? u >> 8 : u & 0xFF);
    bytes += char(ABigEndian ? u & 0xFF : u >> 8);
  }
  return bytes;
}

struct TUtf16Case {
  const char *Name;
  std::u16string OtherValue;  // the text of "Other"="..." in another key
  std::string Tail;           // bytes behind the last whole unit
  bool BigEndian;
};

void PrintTo(const TUtf16Case &ACase, std::ostream *AOut) { *AOut << ACase.Name; }

class HiveUtf16Test : public HiveBadInput, public ::testing::WithParamInterface<TUtf16Case> {};

TEST_P(HiveUtf16Test, TheWriterChangesOnlyItsOwnUnits) {
  const TUtf16Case &c = GetParam();
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      u"\"Other\"=\"" +
      c.OtherValue +
      u"\"\r\n"
      u"; J\u00fcrgen \U0001F600\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
      u"\"UserName\"=\"\u00d8deg\u00e5rd\"\r\n";
  // The tail bytes follow the last whole unit, such as a single odd byte.
  WriteTextFile(fHive, Utf16(text, c.BigEndian) + c.Tail);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // The panel key's value is read as UTF-8 even though the file is UTF-16.
  EXPECT_EQ(reg.ReadString("UserName"), "\u00d8deg\u00e5rd");
  WriteTheFour(reg);
  // The store's own lines are ASCII, so widening each byte to one code unit gives their UTF-16
  // form.
  const std::string own = TheFourLines("\r\n");
  // The panel key is last in the file, so the four lines are expected after its value and before
  // the tail. Every unit of the other key, including the broken surrogates, must come back
  // unchanged.
  EXPECT_EQ(ReadTextFile(fHive), Utf16(text + std::u16string(own.begin(), own.end()), c.BigEndian) + c.Tail);
}

// The cases cover lone and reversed surrogates in the other key, an odd byte after the last unit,
// and big-endian files, one of which has both a lone surrogate and an odd byte.
INSTANTIATE_TEST_SUITE_P(Files, HiveUtf16Test,
                         ::testing::Values(TUtf16Case{"LoneHighSurrogate",
                                                      u"a\xD800"
                                                      u"b",
                                                      "", false},
                                           TUtf16Case{"LoneLowSurrogate",
                                                      u"a\xDC00"
                                                      u"b",
                                                      "", false},
                                           TUtf16Case{"SurrogatesTheWrongWayRound", u"\xDC00\xD800", "", false},
                                           TUtf16Case{"OddLastByte", u"plain", "\x41", false},
                                           TUtf16Case{"BigEndian", u"K\u00fcche \U0001F600", "", true},
                                           TUtf16Case{"BigEndianLoneSurrogateOddLastByte",
                                                      u"a\xD800"
                                                      u"b",
                                                      "\x0A", true}),
                         [](const ::testing::TestParamInfo<TUtf16Case> &AInfo) {
                           return std::string(AInfo.param.Name);
                         });

// ---------------------------------------------------------------------------
// A huge value in another key

TEST_F(HiveBadInput, AnEditBesideATenMegabyteValueChangesOnlyItsOwnLines) {
  // 10 << 20 is 10485760 'x' bytes. The Blob hex list continues over two lines, and the panel key
  // sits between Other and Later.
  const std::string big = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Huge\"=\"" +
                          std::string(10 << 20, 'x') + "\"\n\"Blob\"=hex:01,02,\\\n  03\n\n" + kPanelSection +
                          "\n\"UserName\"=\"Anna\"\n\n[HKEY_CURRENT_USER\\Software\\Later]\n\"After\"=\"1\"\n";
  WriteTextFile(fHive, big);
  // The panel's way: one edit for its four values.
  EditHiveFile(fHive, [](TRegDocument &ADoc) {
    const std::string key = "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez";
    ADoc.SetValue(key, TRegValue::Text("EthernetAdapterID", "lo"));
    ADoc.SetValue(key, TRegValue::Dword("AlwaysOnTop", 1));
    ADoc.SetValue(key, TRegValue::Dword("Left", 10));
    ADoc.SetValue(key, TRegValue::Dword("Top", 20));
    // The later call wins, so Left is expected as 11, dword:0000000b.
    ADoc.SetValue(key, TRegValue::Dword("Left", 11));  // a value of this edit, written again
  });
  std::string expected = big;
  std::string four = TheFourLines("\n");
  four.replace(four.find("0000000a"), 8, "0000000b");
  // The find lands on the newline that ends UserName, and +1 puts the four lines right after it,
  // before the blank line and the Later section.
  expected.insert(expected.find("\n\n[HKEY_CURRENT_USER\\Software\\Later]") + 1, four);
  EXPECT_TRUE(ReadTextFile(fHive) == expected);  // not printed: 10 MB
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Other"));
  // The huge value is read back whole, 10485760 bytes.
  EXPECT_EQ(reg.ReadString("Huge").size(), std::size_t(10 << 20));
  // The continued hex list joins to the three bytes 01, 02, 03.
  EXPECT_EQ(reg.ReadBinaryData("Blob"), (TRegBytes{1, 2, 3}));
}

}  // namespace
