// The settings store against real hive files in a temporary folder.
#include "platform/Registry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The panel's key as OpenKey takes it: a leading backslash for the root and a trailing backslash.
const char kKey[] = "\\Software\\Vevidur\\Duradez\\";

// This lists the folder's entries, leaving out any name that starts with '.', which covers "." and
// "..". The names are sorted so that ElementsAre can match them in a fixed order.
std::vector<std::string> FilesIn(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// A hive the way an administrator leaves it: CRLF, comments, another key,
// a continued hex list and a line that is no value.
const std::string kAdminHive =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; Room 4.12, set up by facilities\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
    "\"UserName\"=\"Anna \\\"A\\\" Berg\"\r\n"
    "\"RuredNad\"=dword:0000001f\r\n"
    "; the controller in the ceiling\r\n"
    "\"RuredStaticIP\"=\"10.0.0.7\"\r\n"
    "this line is not a value\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"Keep\"=hex:01,02,\\\r\n"
    "  03\r\n";

// Each test gets a fresh folder with DURADEZ_REGISTRY pointed at user.reg in it. Each report of an
// unreadable line is kept as "file:line:text".
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    fHive = fDir.File("user.reg");
    setenv("DURADEZ_REGISTRY", fHive.c_str(), 1);
    SetRegistryLog([this](const std::string &file, int line, const std::string &text) {
      fLogged.push_back(file + ":" + std::to_string(line) + ":" + text);
    });
  }
  // The log callback and the rename hook are reset to empty, so neither outlives its test.
  void TearDown() override {
    SetRegistryLog({});
    SetRegistryBeforeRenameHook({});
    unsetenv("DURADEZ_REGISTRY");
  }

  TTempDir fDir;
  std::string fHive;
  std::vector<std::string> fLogged;
};

TEST_F(RegistryTest, EveryTypeSurvivesAWriteAndAFreshRead) {
  TRegBytes blob;
  // i * 7 is cut to one byte, so i = 40 gives 280, stored as 24.
  for (int i = 0; i < 100; ++i) blob.push_back(std::uint8_t(i * 7));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("UserName", "Zoë \"Z\" C:\\Users\\z");
    reg.WriteString("Multi", "line one\nline two");
    reg.WriteString("Empty", "");
    // The empty name is the key's default value, and it appears in the file as @.
    reg.WriteString("", "the default");
    reg.WriteExpandString("Path", "%HOME%\\panel");
    // Negative integers are stored as 32-bit two's complement: -5 becomes dword:fffffffb.
    reg.WriteInteger("RuredNad", -5);
    reg.WriteInteger("Max", 2147483647);
    reg.WriteBool("AlwaysOnTop", true);
    reg.WriteBinaryData("Blob", blob);
    reg.WriteBinaryData("NoBytes", {});
  }
  // What a foreign reader would see: parse the file itself.
  std::string text = ReadTextFile(fHive);
  // rfind with position 0 only matches at the start, so this checks that the file begins with the
  // header.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  // Quotes and backslashes inside the text are escaped with a backslash.
  EXPECT_THAT(text, HasSubstr("\"UserName\"=\"Zoë \\\"Z\\\" C:\\\\Users\\\\z\"\n"));
  EXPECT_THAT(text, HasSubstr("\"RuredNad\"=dword:fffffffb\n"));
  EXPECT_THAT(text, HasSubstr("@=\"the default\"\n"));
  EXPECT_THAT(text, HasSubstr("\"Multi\"=hex(1):"));  // a line break cannot stand in quotes
  EXPECT_THAT(text, HasSubstr(",\\\n  "));            // long hex lists are continued

  // The file is parsed by TRegDocument directly, without going through TRegistry.
  TRegDocument doc = TRegDocument::Parse(text);
  const std::string key = "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez";
  ASSERT_TRUE(doc.FindValue(key, "Blob").has_value());
  EXPECT_EQ(doc.FindValue(key, "Blob")->Data, blob);

  TRegistry reg;
  // A new read-only TRegistry reads everything back from the file.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_EQ(reg.ReadString("UserName"), "Zoë \"Z\" C:\\Users\\z");
  EXPECT_EQ(reg.ReadString("Multi"), "line one\nline two");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadString(""), "the default");
  EXPECT_EQ(reg.ReadString("Path"), "%HOME%\\panel");
  // The expandable-string type survives the round trip, not just the text.
  EXPECT_EQ(reg.GetDataType("Path"), rdExpandString);
  EXPECT_EQ(reg.ReadInteger("RuredNad"), -5);
  EXPECT_EQ(reg.ReadInteger("Max"), 2147483647);
  EXPECT_TRUE(reg.ReadBool("AlwaysOnTop"));
  EXPECT_EQ(reg.ReadBinaryData("Blob"), blob);
  EXPECT_TRUE(reg.ReadBinaryData("NoBytes").empty());
  EXPECT_EQ(reg.GetDataType("Blob"), rdBinary);
}

TEST_F(RegistryTest, ReadingAValueAsAnotherTypeRaisesAnErrorNamingIt) {
  // A REGEDIT4 header is accepted as well. The value types here differ from what the cases below
  // ask for.
  WriteTextFile(fHive,
                "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
                "\"UserName\"=dword:00000001\n\"RuredNad\"=\"31\"\n\"Raw\"=hex:01,02,03,04\n"
                "\"Short\"=hex(4):01\n\"AlwaysOnTop\"=dword:00000002\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  struct {
    const char *Name;
    bool AsInteger;
  } cases[] = {{"UserName", false}, {"RuredNad", true}, {"Raw", true},     {"Raw", false},
               {"Short", true},     {"Missing", true},  {"Missing", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      if (c.AsInteger)
        reg.ReadInteger(c.Name);
      else
        reg.ReadString(c.Name);
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException &e) {
      // Each error message names the value in single quotes.
      EXPECT_THAT(e.what(), HasSubstr(std::string("'") + c.Name + "'"));
    }
  }
  EXPECT_TRUE(reg.ReadBool("AlwaysOnTop"));  // any value other than 0 is true
}

TEST_F(RegistryTest, AnEditChangesOnlyItsOwnLines) {
  WriteTextFile(fHive, kAdminHive);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteInteger("rurednad", 42);                // other spelling: the stored one stays
  reg.WriteString("RizarPassword", "secret");      // new: behind the key's last value
  reg.WriteString("UserName", "Anna \"A\" Berg");  // same text: the file is left alone
  ASSERT_TRUE(reg.OpenKey("Sub", true));           // relative to the open key; new section at the end

  std::string expected = kAdminHive;
  // 42 is 0x2a. The stored dword changes in place, and its line keeps the file's spelling
  // "RuredNad".
  expected.replace(expected.find("dword:0000001f"), 14, "dword:0000002a");
  std::string ip = "\"RuredStaticIP\"=\"10.0.0.7\"\r\n";
  // The new value goes behind RuredStaticIP, the key's last value, which puts it before the
  // unreadable line. CRLF is kept.
  expected.insert(expected.find(ip) + ip.size(), "\"RizarPassword\"=\"secret\"\r\n");
  // The new key's section is appended after a blank line, with CRLF line ends.
  expected += "\r\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Sub]\r\n";
  EXPECT_EQ(ReadTextFile(fHive), expected);
  // CurrentPath has no leading backslash.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Vevidur\\Duradez\\Sub");

  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // Names match without regard to case, so the second delete finds nothing and returns false.
  EXPECT_TRUE(reg.DeleteValue("RIZARPASSWORD"));
  EXPECT_FALSE(reg.DeleteValue("RizarPassword"));
  ASSERT_TRUE(reg.DeleteKey("Sub"));
  // Deleting the key takes its section and the blank line before the end with it.
  std::string back = kAdminHive;
  back.replace(back.find("dword:0000001f"), 14, "dword:0000002a");
  // The dword edit stays and the RizarPassword line is gone. One CRLF more than kAdminHive remains
  // at the end.
  EXPECT_EQ(ReadTextFile(fHive), back + "\r\n");
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeysExistThroughTheirSubkeys) {
  // Section lines written in another case or with HKCU are expected to name the same keys.
  WriteTextFile(fHive,
                "Windows Registry Editor Version 5.00\n\n"
                "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Rooms\\North]\n\"A\"=\"1\"\n\n"
                "[hkey_current_user\\software\\vevidur\\duradez\\rooms\\south]\n\n"
                "[HKCU\\Software\\Vevidur\\Duradez]\n\"First\"=\"x\"\n\"Second\"=dword:00000002\n\"first\"=\"y\"\n");
  TRegistry reg;
  // Vevidur has no section of its own. It exists because sections below it do.
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Vevidur"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Vevidur\\Duradez\\Rooms"));
  // A prefix of a key name is not a match: "Roomsx" is not "Rooms".
  EXPECT_FALSE(reg.KeyExists("\\Software\\Vevidur\\Duradez\\Roomsx"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vevidur\\Duradez\\", false));
  EXPECT_EQ(reg.ReadString("FIRST"), "y");  // the later line counts
  // "First" and "first" are listed once, in the spelling of their first line.
  EXPECT_THAT(reg.GetValueNames(), ElementsAre("First", "Second"));
  // Only the direct child is listed, not North or south below it.
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre("Rooms"));
  ASSERT_TRUE(reg.OpenKey("rooms", false));
  // Subkey names keep their spelling from the file.
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre("North", "south"));
  // A belongs to North, not to Rooms.
  EXPECT_FALSE(reg.ValueExists("A"));
}

TEST_F(RegistryTest, AUtf16ExportLoadsAndIsWrittenBackInUtf16) {
  // This builds the UTF-16 little-endian bytes with their byte order mark: low byte first for each
  // unit.
  const auto utf16le = [](const std::u16string &AText) {
    std::string bytes = "\xFF\xFE";
    for (char16_t c : AText) {
      bytes += char(c & 0xFF);
      bytes += char(c >> 8);
    }
    return bytes;
  };
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
      u"\"UserName\"=\"J\u00fcrgen \u00d8deg\u00e5rd \U0001F600\"\r\n"
      u"\"RuredNad\"=dword:00000003\r\n"
      u"\"Home\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n";
  WriteTextFile(fHive, utf16le(text));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("UserName"), "J\u00fcrgen \u00d8deg\u00e5rd \U0001F600");
  EXPECT_EQ(reg.ReadInteger("RuredNad"), 3);
  EXPECT_EQ(reg.ReadString("Home"), "%HOME%");
  reg.WriteInteger("Left", 10);
  // The write keeps UTF-16LE and the file's CRLF, and appends only the new line.
  EXPECT_EQ(ReadTextFile(fHive), utf16le(text + u"\"Left\"=dword:0000000a\r\n"));
}

TEST_F(RegistryTest, AUtf8BomIsReadAndKept) {
  // The file has no final newline after "A"="1".
  WriteTextFile(fHive,
                "\xEF\xBB\xBFWindows Registry Editor Version "
                "5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n\"A\"=\"1\"");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("A"), "1");
  reg.WriteString("B", "2");
  // The BOM is kept, the unfinished last line gets "\n", and the new value follows it.
  EXPECT_EQ(ReadTextFile(fHive),
            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n\"A\"=\"1\"\n\"B\"=\"2\"\n");
}

TEST_F(RegistryTest, UnreadableLinesAreSkippedLoggedAndKept) {
  const std::string hive =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "\"Orphan\"=\"before any key\"\n"
      "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
      "\"Broken\"=\"no end\n"
      "\"Nad\"=dword:xyz\n"
      "\"Good\"=\"yes\"\n"
      "[-HKEY_CURRENT_USER\\Software\\Gone]\n"
      "\"AfterDelete\"=\"not this key's\"\n";
  WriteTextFile(fHive, hive);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // Only "Good" is read. Orphan comes before any key, Broken has no closing quote, Nad has a bad
  // dword, and AfterDelete follows a deletion section.
  EXPECT_THAT(reg.GetValueNames(), ElementsAre("Good"));
  // Line numbers count from 1. The deletion section line and the value after it are reported as
  // well.
  EXPECT_THAT(fLogged, ElementsAre(fHive + ":3:\"Orphan\"=\"before any key\"", fHive + ":5:\"Broken\"=\"no end",
                                   fHive + ":6:\"Nad\"=dword:xyz", fHive + ":8:[-HKEY_CURRENT_USER\\Software\\Gone]",
                                   fHive + ":9:\"AfterDelete\"=\"not this key's\""));
  reg.WriteString("New", "1");
  std::string expected = hive;
  // The new value goes right after Good, the key's last readable value. All skipped lines stay in
  // the file.
  expected.insert(expected.find("[-HKEY"), "\"New\"=\"1\"\n");
  EXPECT_EQ(ReadTextFile(fHive), expected);
}

TEST_F(RegistryTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
  WriteTextFile(fHive, kAdminHive);
  // The write runs in a child process, so the crash ends the child and not the test.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit skips destructors and cleanup, so the temporary file is left behind as a crash would
    // leave it.
    SetRegistryBeforeRenameHook([] { _exit(3); });  // dies with the new file written, not renamed
    TRegistry reg;
    if (reg.OpenKey(kKey, false)) reg.WriteString("UserName", "changed");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 3 shows that the hook ran, and so that the write reached the point just before the
  // rename.
  ASSERT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(ReadTextFile(fHive), kAdminHive);
  // After the crash the folder holds the old hive, the lock file and one leftover "user.reg.tmp-"
  // file.
  EXPECT_THAT(FilesIn(fDir.Path()), ElementsAre("user.reg", "user.reg.lock", ::testing::StartsWith("user.reg.tmp-")));

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // The next write succeeds despite the leftover and removes it.
  reg.WriteString("UserName", "changed");
  EXPECT_EQ(reg.ReadString("UserName"), "changed");
  EXPECT_THAT(FilesIn(fDir.Path()), ElementsAre("user.reg", "user.reg.lock"));  // the leftover is cleared
}

TEST_F(RegistryTest, WritersInTwoProcessesLoseNoValue) {
  WriteTextFile(fHive, kAdminHive);
  const int perWriter = 40;
  std::vector<pid_t> children;
  for (char writer : {'A', 'B'}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TRegistry reg;
      if (!reg.OpenKey(kKey, false)) _exit(1);
      // Each child writes 40 values of its own, named like A0..A39 and B0..B39. Lost updates would
      // show up as missing names.
      for (int i = 0; i < perWriter; ++i) reg.WriteInteger(std::string(1, writer) + std::to_string(i), i);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Both children must have exited normally with status 0, which excludes a failed open (status
    // 1).
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  for (char writer : {'A', 'B'})
    for (int i = 0; i < perWriter; ++i) {
      std::string name = std::string(1, writer) + std::to_string(i);
      ASSERT_TRUE(reg.ValueExists(name)) << name;
      EXPECT_EQ(reg.ReadInteger(name), i);
    }
  EXPECT_EQ(reg.ReadInteger("RuredNad"), 31);
  // The three values of the admin key plus the 80 values written by the children.
  EXPECT_EQ(reg.GetValueNames().size(), 3u + 2 * perWriter);
}

// Another program rewrites the hive twice in quick succession with values of the
// same length: size, and often inode and modification time, stay the same, and
// only the bytes tell the versions apart.
TEST_F(RegistryTest, QuickRewritesOfTheSameSizeAreReadAsTheyAre) {
  // Every version has the same length and differs in one digit.
  auto hive = [](char digit) {
    return std::string(
               "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
               "\"UserName\"=\"user") +
           digit + "\"\n";
  };
  for (char digit = '0'; digit <= '9'; ++digit) {
    WriteTextFile(fHive, hive(digit));
    TRegistry reg;
    // A new TRegistry per round must see the latest bytes, not an earlier version of the same
    // size.
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("UserName"), std::string("user") + digit);
  }
}

TEST_F(RegistryTest, OnlyTheCurrentUserHiveCanBeWritten) {
  TRegistry users(rkUsers);
  // Writing to the rkUsers hive is refused.
  EXPECT_FALSE(users.OpenKey("\\Software", true));
  // rkClassesRoot has no hive file.
  EXPECT_EQ(HiveFilePath(rkClassesRoot), "");
  TRegistry machine(rkLocalMachine);
  EXPECT_EQ(machine.HiveFile(), "/etc/xdg/duradez/machine.reg");
  // Creating a key in the machine hive is refused as well.
  EXPECT_FALSE(machine.OpenKey("\\Software\\Vevidur\\Duradez\\Definitely\\Missing", true));

  WriteTextFile(fHive, kAdminHive);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  // A key opened read-only refuses writes with an exception.
  EXPECT_THROW(reg.WriteString("UserName", "x"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("UserName"));
  // With no key open, a write throws too.
  reg.CloseKey();
  EXPECT_THROW(reg.WriteInteger("Left", 1), ERegistryException);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_THROW(reg.WriteString("Bad\nName", "x"), ERegistryException);  // would break the file
  // None of the refused writes touched the file.
  EXPECT_EQ(ReadTextFile(fHive), kAdminHive);
}

TEST_F(RegistryTest, TheOpenFailsWithoutCreatingWhenTheKeyIsMissing) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
  EXPECT_FALSE(reg.KeyExists(kKey));
  // The failed opens did not create the file.
  EXPECT_EQ(access(fHive.c_str(), F_OK), -1);  // nothing written by a failed open
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  // Creating the key in a missing file writes the header, a blank line and the section, with LF
  // line ends.
  EXPECT_EQ(ReadTextFile(fHive),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n");
}

TEST_F(RegistryTest, ASnapshotSeesValuesAndDirectSubkeysOnly) {
  WriteTextFile(fHive, kAdminHive);
  TKeySnapshot before = SnapshotKey(rkCurrentUser, kKey);
  EXPECT_TRUE(before.Exists);
  // The three values of the admin key: UserName, RuredNad and RuredStaticIP.
  EXPECT_EQ(before.Values.size(), 3u);
  TRegistry reg;
  // This creates both Sub and Sub\Deeper and leaves Deeper open.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vevidur\\Duradez\\Sub\\Deeper", true));
  TKeySnapshot withSub = SnapshotKey(rkCurrentUser, kKey);
  EXPECT_NE(withSub, before);
  // Only the direct child is listed, not Deeper.
  EXPECT_THAT(withSub.SubKeys, ElementsAre("Sub"));
  // The value goes into Deeper, the open key, so the parent's snapshot does not change.
  reg.WriteString("InsideTheSubkey", "x");
  EXPECT_EQ(SnapshotKey(rkCurrentUser, kKey), withSub);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // A changed value's data makes the snapshot unequal.
  reg.WriteInteger("RuredNad", 32);
  EXPECT_NE(SnapshotKey(rkCurrentUser, kKey), withSub);
  EXPECT_FALSE(SnapshotKey(rkCurrentUser, "\\Software\\Nothing").Exists);
}

TEST(RegDocumentComments, NotesGoAboveTheirValueOrAtTheKeysEndAndAreRemovedByPrefix) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez";
  const std::string original =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
      "; my own note\r\n"
      "\"A\"=\"1\"\r\n"
      "\"B\"=\"2\"\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
      "; tool: not ours to remove\r\n";
  TRegDocument doc = TRegDocument::Parse(original);
  // "b" finds "B" without regard to case, and the note goes above that value.
  doc.AddComment(key, "b", {"; tool: about B"});
  doc.AddComment(key, "", {"; tool: first at the end"});
  // A name that is not found puts the note at the key's end, after the earlier one. Its lines keep
  // their order.
  doc.AddComment(key, "Missing", {"; tool: second at the end", "; tool: and its second line"});
  EXPECT_EQ(doc.Serialize(),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\r\n"
            "; my own note\r\n"
            "\"A\"=\"1\"\r\n"
            "; tool: about B\r\n"
            "\"B\"=\"2\"\r\n"
            "; tool: first at the end\r\n"
            "; tool: second at the end\r\n"
            "; tool: and its second line\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
            "; tool: not ours to remove\r\n");
  // Removing the notes by their prefix gives the file back as it was.
  EXPECT_EQ(doc.DeleteComments(key, "; tool:"), 4);
  EXPECT_EQ(doc.Serialize(), original);
  // A key that is not there yet is created for the note.
  TRegDocument empty;
  // On an empty document the note creates the header and the section, with LF line ends.
  empty.AddComment(key, "", {"; tool: hello"});
  EXPECT_EQ(empty.Serialize(),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
            "; tool: hello\n");
}

// Hive files as a hand edit, a truncated copy or another system leaves them,
// each with the file that writing "New"="v" into Key must give: the new lines
// readable, every other line as it was, and what was readable still readable.
struct TKeptValue {
  // This is a value that must still read back after the write, identified by key and name, with
  // its expected bytes.
  const char *Key;
  const char *Name;
  TRegBytes Data;
};

struct TWriteCase {
  const char *Name;
  std::string Hive;
  const char *Key;  // opened below the root, created when missing
  std::string Expected;
  std::vector<TKeptValue> Kept;
};

void PrintTo(const TWriteCase &c, std::ostream *os) { *os << c.Name; }

const std::string kHeader = "Windows Registry Editor Version 5.00";
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]";
const TRegBytes kOne{0x01};

class RegistryWriteTest : public RegistryTest, public ::testing::WithParamInterface<TWriteCase> {};

// Each case writes "New"="v" twice: the first write must give Expected, and the second must leave
// it unchanged.
TEST_P(RegistryWriteTest, AddsReadableLinesAndKeepsTheRest) {
  const TWriteCase &c = GetParam();
  WriteTextFile(fHive, c.Hive);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(c.Key, true));
    reg.WriteString("New", "v");
    EXPECT_EQ(ReadTextFile(fHive), c.Expected);
    reg.WriteString("New", "v");  // the same value again: the file stays as it is
    EXPECT_EQ(ReadTextFile(fHive), c.Expected);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(c.Key));
  EXPECT_EQ(reg.ReadString("New"), "v");
  for (const TKeptValue &kept : c.Kept) {
    SCOPED_TRACE(kept.Name);
    // The kept value is looked up through a snapshot of its own key, which may not be the key
    // written to.
    const TKeySnapshot key = SnapshotKey(rkCurrentUser, kept.Key);
    auto found =
        std::find_if(key.Values.begin(), key.Values.end(), [&](const TRegValue &v) { return v.Name == kept.Name; });
    ASSERT_NE(found, key.Values.end());
    // Data is compared as bytes. RegTextToData gives a text value's stored bytes.
    EXPECT_EQ(found->Data, kept.Data);
  }
}

// Cases cover several things. "\\" opens the root, which gets its own [HKEY_CURRENT_USER] section.
// An escaped "\\\\" is no continuation, so a new section follows at once. A lone final CR ends the
// line, and the new line takes CRLF, the first line end in the file.
INSTANTIATE_TEST_SUITE_P(
    Hives, RegistryWriteTest,
    ::testing::Values(
        // The key exists only through a subkey: it gets a section of its own.
        TWriteCase{"KeyWithOnlyASubkey",
                   kHeader + "\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Panel]\n\"x\"=\"y\"\n",
                   kKey,
                   kHeader + "\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Panel]\n\"x\"=\"y\"\n\n" + kSection +
                       "\n\"New\"=\"v\"\n",
                   {{"\\Software\\Vevidur\\Duradez\\Panel", "x", RegTextToData("y")}}},
        TWriteCase{"UnderTheRoot",
                   kHeader + "\n\n" + kSection + "\n\"UserName\"=\"Anna\"\n",
                   "\\",
                   kHeader + "\n\n" + kSection + "\n\"UserName\"=\"Anna\"\n\n[HKEY_CURRENT_USER]\n\"New\"=\"v\"\n",
                   {{kKey, "UserName", RegTextToData("Anna")}}},
        // A hex list whose last line ends in a backslash at the end of the file:
        // a blank line closes it before the new value.
        TWriteCase{"ContinuationAtTheEnd",
                   kHeader + "\n\n" + kSection + "\n\"x\"=hex:01,\\",
                   kKey,
                   kHeader + "\n\n" + kSection + "\n\"x\"=hex:01,\\\n\n\"New\"=\"v\"\n",
                   {{kKey, "x", kOne}}},
        // ... and before a section line, which ends it.
        TWriteCase{
            "ContinuationBeforeASection",
            kHeader + "\n\n" + kSection + "\n\"x\"=hex:01,\\\n[HKEY_CURRENT_USER\\Software\\Other]\n\"y\"=\"z\"\n",
            kKey,
            kHeader + "\n\n" + kSection +
                "\n\"x\"=hex:01,\\\n\n\"New\"=\"v\"\n[HKEY_CURRENT_USER\\Software\\Other]\n\"y\"=\"z\"\n",
            {{kKey, "x", kOne}, {"\\Software\\Other", "y", RegTextToData("z")}}},
        // A new key behind such a list: the section line is not taken into it.
        TWriteCase{"NewKeyAfterAContinuation",
                   kHeader + "\n\n" + kSection + "\n\"x\"=hex:01,\\",
                   "Software\\Vevidur\\Duradez\\Sub",
                   kHeader + "\n\n" + kSection +
                       "\n\"x\"=hex:01,\\\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Sub]\n\"New\"=\"v\"\n",
                   {{kKey, "x", kOne}}},
        TWriteCase{"NewKeyAfterTwoBackslashes",
                   kHeader + "\n\n" + kSection + "\n\"UserName\"=\"Anna\"\n\"x\"=hex:01,\\\\\n",
                   "Software\\Vevidur\\Duradez\\Sub",
                   kHeader + "\n\n" + kSection + "\n\"UserName\"=\"Anna\"\n\"x\"=hex:01,\\\\\n" +
                       "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Sub]\n\"New\"=\"v\"\n",
                   {{kKey, "UserName", RegTextToData("Anna")}}},
        // A CRLF file whose last byte is a lone CR: that CR ends the line.
        TWriteCase{"LoneCrAtTheEnd",
                   kHeader + "\r\n\r\n" + kSection + "\r\n\"UserName\"=\"Anna\"\r",
                   kKey,
                   kHeader + "\r\n\r\n" + kSection + "\r\n\"UserName\"=\"Anna\"\r\"New\"=\"v\"\r\n",
                   {{kKey, "UserName", RegTextToData("Anna")}}},
        // Classic Mac line ends; new lines end the same way.
        TWriteCase{"CrOnly",
                   kHeader + "\r\r" + kSection + "\r\"UserName\"=\"Mac\"\r\"Blob\"=hex:01,\\\r  02\r",
                   kKey,
                   kHeader + "\r\r" + kSection + "\r\"UserName\"=\"Mac\"\r\"Blob\"=hex:01,\\\r  02\r\"New\"=\"v\"\r",
                   {{kKey, "UserName", RegTextToData("Mac")}, {kKey, "Blob", {0x01, 0x02}}}},
        // Mixed line ends: new lines take the first one found.
        TWriteCase{"MixedLineEnds",
                   kHeader + "\n\n" + kSection + "\r\n\"A\"=\"1\"\r\"B\"=\"2\"\r\n",
                   kKey,
                   kHeader + "\n\n" + kSection + "\r\n\"A\"=\"1\"\r\"B\"=\"2\"\r\n\"New\"=\"v\"\n",
                   {{kKey, "A", RegTextToData("1")}, {kKey, "B", RegTextToData("2")}}}),
    [](const ::testing::TestParamInfo<TWriteCase> &info) { return std::string(info.param.Name); });

// The refused keys are empty, the root alone, the deletion form, and a key with a line break. A
// value name with a CR is refused too. The document stays empty, so it serializes to "".
TEST(RegDocument, RefusesKeysThatNoSectionLineCanName) {
  TRegDocument doc;
  const TRegValue value = TRegValue::Text("x", "1");
  for (const char *key : {"", "\\", "-HKEY_CURRENT_USER\\Gone", "HKEY_CURRENT_USER\\Two\nLines"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(doc.SetValue(key, value));
    EXPECT_FALSE(doc.CreateKey(key));
  }
  EXPECT_FALSE(doc.SetValue("HKEY_CURRENT_USER\\Software", TRegValue::Text("Two\rLines", "1")));
  EXPECT_EQ(doc.Serialize(), "");
}

TEST(RegistryHivePath, FollowsTheEnvironment) {
  struct TSaved {
    std::string Name;
    bool Had;
    std::string Value;
  };
  // The three variables are saved so the test can restore them, as set or unset, when it ends.
  std::vector<TSaved> saved;
  for (const char *name : {"DURADEZ_REGISTRY", "XDG_CONFIG_HOME", "HOME"}) {
    const char *v = std::getenv(name);
    saved.push_back({name, v != nullptr, v ? v : ""});
  }
  struct {
    const char *Registry, *ConfigHome, *Home, *Expected;
  } cases[] = {
      {"/srv/panel.reg", "/cfg", "/home/u", "/srv/panel.reg"},
      {nullptr, "/cfg", "/home/u", "/cfg/duradez/user.reg"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/duradez/user.reg"},
      {"", "relative/cfg", "/home/u", "/home/u/.config/duradez/user.reg"},  // a relative XDG path is ignored
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Expected);
    // A null value unsets the variable instead of setting it.
    auto set = [](const char *name, const char *value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("DURADEZ_REGISTRY", c.Registry);
    set("XDG_CONFIG_HOME", c.ConfigHome);
    set("HOME", c.Home);
    EXPECT_EQ(HiveFilePath(rkCurrentUser), c.Expected);
  }
  // Each variable is put back as it was before the test, either set to its old value or unset.
  for (const TSaved &v : saved) v.Had ? setenv(v.Name.c_str(), v.Value.c_str(), 1) : unsetenv(v.Name.c_str());
}

}  // namespace
