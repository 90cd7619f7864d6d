// The settings store against hive files that are too large, no regular files, or
// built to make parsing slow: reads stay bounded, nothing blocks, and a file that
// cannot be read whole is never replaced by a write.
#include "platform/Registry.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

const char kKey[] = "\\Software\\Vevidur\\Duradez\\";
const std::string kHead =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n"
    "\"UserName\"=\"Anna\"\n";

std::uint64_t FileSize(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

// The head, then comment lines up to exactly Size bytes.
std::string HiveOfSize(std::size_t Size) {
  std::string hive = kHead;
  const std::string filler = "; " + std::string(77, 'x') + "\n";
  while (hive.size() + filler.size() <= Size) hive += filler;
  hive += std::string(Size - hive.size() - 1, ';') + "\n";
  return hive;
}

class HiveLimits : public ::testing::Test {
protected:
  void SetUp() override {
    UseHive(fDir.File("user.reg"));
    SetRegistryLog([this](const std::string &, int line, const std::string &) { fLogged.push_back(line); });
  }
  void TearDown() override {
    SetRegistryLog({});
    unsetenv("DURADEZ_REGISTRY");
  }
  void UseHive(const std::string &Path) {
    fHive = Path;
    setenv("DURADEZ_REGISTRY", fHive.c_str(), 1);
  }

  TTempDir fDir;
  std::string fHive;
  std::vector<int> fLogged;
};

}  // namespace

TEST_F(HiveLimits, AHiveAboveTheLimitReadsAsMissingAndIsNotOverwritten) {
  WriteTextFile(fHive, HiveOfSize(RegMaxHiveSize));
  ASSERT_EQ(FileSize(fHive), RegMaxHiveSize);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false)) << "a hive of exactly the limit is read";
    EXPECT_EQ(reg.ReadString("UserName"), "Anna");
  }

  WriteTextFile(fHive, HiveOfSize(RegMaxHiveSize + 1));
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  EXPECT_FALSE(reg.OpenKey(kKey, true));  // creating it would mean rewriting the file
  EXPECT_EQ(FileSize(fHive), RegMaxHiveSize + 1);
}

TEST_F(HiveLimits, AHiveThatIsNoRegularFileIsNeitherReadNorWaitedFor) {
  const std::string fifo = fDir.File("pipe.reg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {std::string("/dev/zero"), fifo}) {
    UseHive(path);
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(kKey)) << path;
    EXPECT_FALSE(reg.OpenKey(kKey, false)) << path;
    EXPECT_TRUE(SnapshotKey(rkCurrentUser, kKey).Values.empty()) << path;
  }
  // A write to the pipe is refused without waiting for a writer.
  UseHive(fifo);
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(kKey, true));
}

TEST_F(HiveLimits, LongHexListsAndManySubkeysParseInLinearTime) {
  // 200 000 continuation lines: joining them by copying the joined text again for
  // every line would take minutes.
  constexpr int lines = 200000;
  std::string hive = kHead + "\"Blob\"=hex:00,\\\n";
  hive.reserve(hive.size() + lines * 16 + 20000 * 64);
  for (int i = 0; i < lines; ++i) hive += "  01,02,03,04,\\\n";
  hive += "  05\n";
  constexpr int subkeys = 20000;
  for (int i = 0; i < subkeys; ++i)
    hive += "[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Room" + std::to_string(i) + "]\n";
  WriteTextFile(fHive, hive);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  const TRegBytes blob = reg.ReadBinaryData("Blob");
  ASSERT_EQ(blob.size(), std::size_t(lines) * 4 + 2);
  EXPECT_EQ(blob.front(), 0x00);
  EXPECT_EQ(blob[1], 0x01);
  EXPECT_EQ(blob.back(), 0x05);
  const auto names = reg.GetKeyNames();
  ASSERT_EQ(names.size(), std::size_t(subkeys));
  EXPECT_EQ(names.back(), "Room" + std::to_string(subkeys - 1));
}

TEST_F(HiveLimits, OnlySoManyUnreadableLinesAreReported) {
  std::string hive = kHead;
  for (int i = 0; i < 5000; ++i) hive += "this line is not a value\n";
  WriteTextFile(fHive, hive);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("UserName"), "Anna");
  ASSERT_EQ(fLogged.size(), std::size_t(RegMaxReportedBadLines));
  EXPECT_EQ(fLogged.front(), 5);  // line numbers count from 1
}
