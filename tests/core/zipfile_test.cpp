// Tests of TZipFile (Part 3.3): the writer's round trip, the reader's quirks,
// the mends, and interoperability with Info-ZIP and Python's zipfile.
#include "model/uZipFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>

namespace {

TBytes BytesOf(const std::string &s) { return TBytes(s.begin(), s.end()); }

// Text that compresses, of about n bytes.
TBytes SampleText(std::size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line)
    s += "Room_Temp" + std::to_string(line) + ";%MW" + std::to_string(100 + line * 2) + ";INT;global;room temperature\r\n";
  s.resize(n);
  return BytesOf(s);
}

TBytes SaveToBytes(TZipFile &zip) {
  TMemoryStream s;
  zip.SaveToStream(s);
  return s.Bytes();
}

TZipFile LoadFromBytes(const TBytes &bytes) {
  TMemoryStream s(bytes);
  TZipFile zip;
  zip.LoadFromStream(s);
  return zip;
}

// Runs a shell command; returns its exit status and puts its output in output.
int Run(const std::string &command, std::string *output = nullptr) {
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int status = pclose(p);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string &s) { return "'" + s + "'"; }

// Checks an archive file with Info-ZIP unzip -t and with Python's zipfile.testzip(),
// which both walk the central directory and compare every CRC.
void ExpectToolsAccept(const std::string &path) {
  std::string out;
  EXPECT_EQ(Run("unzip -t " + Quote(path), &out), 0) << "unzip -t: " << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
  EXPECT_EQ(Run("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                "bad = z.testzip(); print(len(z.namelist())); sys.exit(1 if bad else 0)' " +
                    Quote(path),
                &out),
            0)
      << "python3 zipfile: " << out;
}

}  // namespace

TEST(ZipFileWriter, OneEntryRoundTrip) {
  const TBytes text = SampleText(5000);
  TZipFile zip;
  TMemoryStream in(text);
  zip.AddStream("alc.txt", in);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.Uncompressed(0), text);

  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Name(0), "alc.txt");
  EXPECT_EQ(back.Uncompressed(0), text);
  EXPECT_EQ(back.Data(0), text);
  EXPECT_LT(back.Files[0].CompressedData.size(), text.size());
}

TEST(ZipFileWriter, RoundTripTable) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, TBytes>> entries;
  };
  TBytes binary(70000);
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
  const std::vector<Case> cases = {
      {"empty archive", {}},
      {"one empty entry", {{"empty.txt", {}}}},
      {"one byte", {{"a", {0x41}}}},
      {"two entries", {{"alc.txt", SampleText(300)}, {"second.bin", binary}}},
      {"three entries, one empty", {{"x", SampleText(10)}, {"y", {}}, {"dir/z.txt", SampleText(100000)}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TZipFile zip;
    for (const auto &[name, data] : c.entries) {
      TMemoryStream s(data);
      zip.AddStream(name, s);
    }
    TZipFile back = LoadFromBytes(SaveToBytes(zip));
    ASSERT_EQ(back.Count(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < back.Count(); ++i) {
      EXPECT_EQ(back.Name(i), c.entries[i].first);
      EXPECT_EQ(back.Uncompressed(i), c.entries[i].second);
    }
  }
}

TEST(ZipFileWriter, SavedArchivePassesUnzipAndPython) {
  TTempDir dir;
  TZipFile zip;
  TMemoryStream a(SampleText(20000)), b(TBytes{}), c(BytesOf("x"));
  zip.AddStream("alc.txt", a);
  zip.AddStream("empty", b);
  zip.AddStream("sub/one.txt", c);
  zip.ZipFileComment = "saved by TZipFile";
  zip.SaveToFile(dir.File("out.zip"));
  ExpectToolsAccept(dir.File("out.zip"));
}
