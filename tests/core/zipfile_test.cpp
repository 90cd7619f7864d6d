// Tests of TZipFile: the writer's round trip, the reader's quirks, untrusted
// input, and interoperability with Info-ZIP and Python's zipfile.
#include "model/uZipFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

const std::string DataDir = std::string(DURADEZ_TEST_DATA) + "/zip/";

TBytes BytesOf(const std::string &s) { return TBytes(s.begin(), s.end()); }

TBytes FileBytes(const std::string &path) {
  TMemoryStream s;
  s.LoadFromFile(path);
  return s.Bytes();
}

void WriteFile(const std::string &path, const TBytes &bytes) { TMemoryStream(bytes).SaveToFile(path); }

// Text that compresses, of exactly n bytes.
TBytes SampleText(std::size_t n) {
  std::string s;
  // Lines repeat except for their numbers, which keeps the text compressible; resize cuts the last
  // line wherever n falls.
  for (int line = 0; s.size() < n; ++line)
    s += "Room_Temp" + std::to_string(line) + ";%MW" + std::to_string(100 + line * 2) +
         ";INT;global;room temperature\r\n";
  s.resize(n);
  return BytesOf(s);
}

// Bytes that do not compress (a fixed linear congruential sequence).
TBytes NoiseBytes(std::size_t n, std::uint32_t seed = 1) {
  TBytes b(n);
  for (auto &x : b) {
    // Each byte is the top eight bits of a 32-bit state that wraps modulo 2^32, so the same seed
    // always gives the same bytes and tests can compare against a fresh call.
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<std::uint8_t>(seed >> 24);
  }
  return b;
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

// An archive of the given entries, saved by TZipFile.
TBytes MakeArchive(const std::vector<std::pair<std::string, TBytes>> &entries) {
  TZipFile zip;
  for (const auto &[name, data] : entries) {
    TMemoryStream s(data);
    zip.AddStream(name, s);
  }
  return SaveToBytes(zip);
}

std::uint32_t Get32(const TBytes &b, std::size_t at) {
  // Little-endian; the top byte is widened before the 24-bit shift so a set top bit does not pass
  // through a signed int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Put32(TBytes &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(TBytes &b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Offsets in an archive that starts with a local header.
constexpr std::size_t kLocalCrc = 14, kLocalCompressedSize = 18, kLocalUncompressedSize = 22, kLocalNameLength = 26,
                      kLocalExtraLength = 28, kLocalName = 30;

// Where the central directory starts: the first central signature after the
// local entries (TZipFile writes no gap).
std::size_t CentralStart(const TBytes &b) {
  // Tests every byte offset, not every fourth, and returns the size when there is no central
  // header.
  for (std::size_t i = 0; i + 4 <= b.size(); ++i)
    if (Get32(b, i) == TZipFile::CentralFileHeaderSignature) return i;
  return b.size();
}

// What extracting entry i gives: its bytes, or the kind of error.
enum class Outcome { Data, CRCError, ZlibError, SizeError, IndexError, OtherError };

// Turns the exception of one Uncompressed call into an Outcome. The zip-specific errors are caught
// before std::runtime_error, and only the exact text "Index out of range." counts as an index
// error.
Outcome Extract(const TZipFile &zip, int i, TBytes *data = nullptr, std::string *message = nullptr) {
  try {
    TBytes b = zip.Uncompressed(i);
    if (data) *data = std::move(b);
    return Outcome::Data;
  } catch (const EZipFileCRCError &e) {
    if (message) *message = e.what();
    return Outcome::CRCError;
  } catch (const EZipDecompressionError &e) {
    if (message) *message = e.what();
    return Outcome::ZlibError;
  } catch (const EZipFileSizeError &e) {
    if (message) *message = e.what();
    return Outcome::SizeError;
  } catch (const std::runtime_error &e) {
    if (message) *message = e.what();
    return std::string(e.what()) == "Index out of range." ? Outcome::IndexError : Outcome::OtherError;
  }
}

// Runs a shell command; returns its exit status and puts its output in output.
int RunCommand(const std::string &command, std::string *output = nullptr) {
  // Stderr is merged into the captured output so failure messages show in the test log; reading
  // stops when fread returns 0.
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int status = pclose(p);
  if (output) *output = text;
  // A command ended by a signal counts as -1, like a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep the shell from splitting or expanding the path.
std::string Quote(const std::string &s) { return "'" + s + "'"; }

// Checks an archive file with Info-ZIP unzip -t and with Python's zipfile.testzip(),
// which both walk the central directory and compare every CRC. Python also checks
// that each local header's name matches the central one.
void ExpectToolsAccept(const std::string &path) {
  std::string out;
  EXPECT_EQ(RunCommand("unzip -t " + Quote(path), &out), 0) << "unzip -t: " << out;
  EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
  // The script prints the entry count and exits 1 when testzip names a bad entry, so a nonzero
  // status means a CRC or header mismatch.
  EXPECT_EQ(RunCommand("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                       "bad = z.testzip(); print(len(z.namelist())); sys.exit(1 if bad else 0)' " +
                           Quote(path),
                       &out),
            0)
      << "python3 zipfile: " << out;
}

}  // namespace

// ---- Writer round trip --------------------------------------------------------

TEST(ZipFileWriter, OneEntryRoundTrip) {
  const TBytes text = SampleText(5000);
  TZipFile zip;
  TMemoryStream in(text);
  zip.AddStream("alc.txt", in);
  ASSERT_EQ(zip.Count(), 1);
  // The entry reads back before any save, from what AddStream compressed in memory.
  EXPECT_EQ(zip.Uncompressed(0), text);

  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Name(0), "alc.txt");
  EXPECT_EQ(back.Uncompressed(0), text);
  EXPECT_EQ(back.Data(0), text);
  // 5000 bytes of repeated lines must shrink, which shows the entry was compressed.
  EXPECT_LT(back.Files[0].CompressedData.size(), text.size());
}

TEST(ZipFileWriter, RoundTripTable) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, TBytes>> entries;
  };
  // The cases cover no entries, empty data, one byte, 8-bit name bytes kept as they are, and 1 MiB
  // of noise that does not compress.
  const std::vector<Case> cases = {
      {"empty archive", {}},
      {"one empty entry", {{"empty.txt", {}}}},
      {"one byte", {{"a", {0x41}}}},
      {"two entries", {{"alc.txt", SampleText(300)}, {"second.bin", NoiseBytes(70000)}}},
      {"three entries, one empty", {{"x", SampleText(10)}, {"y", {}}, {"dir/z.txt", SampleText(100000)}}},
      {"8-bit name",
       {{"R\xE4"
         "ume \xB0"
         "C.txt",
         SampleText(50)}}},
      {"1 MiB of noise", {{"noise", NoiseBytes(1 << 20)}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TZipFile back = LoadFromBytes(MakeArchive(c.entries));
    ASSERT_EQ(back.Count(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < back.Count(); ++i) {
      EXPECT_EQ(back.Name(i), c.entries[i].first);
      EXPECT_EQ(back.Uncompressed(i), c.entries[i].second);
    }
  }
}

TEST(ZipFileWriter, HeadersFollowTheStoreRules) {
  TZipFile zip;
  TMemoryStream in(SampleText(1000));
  zip.AddStream("alc.txt", in);
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 1);
  const TLocalFile &f = back.Files[0];
  const TFileHeader &c = back.CentralDirectory[0];
  EXPECT_EQ(f.LocalFileHeaderSignature, TZipFile::LocalFileHeaderSignature);
  // Version 20, no flags and method 8, deflate; FilenameLength 7 is "alc.txt".
  EXPECT_EQ(f.CommonFileHeader.VersionNeededToExtract, 20);
  EXPECT_EQ(f.CommonFileHeader.GeneralPurposeBitFlag, 0);
  EXPECT_EQ(f.CommonFileHeader.CompressionMethod, 8);
  EXPECT_EQ(f.CommonFileHeader.UncompressedSize, 1000u);
  EXPECT_EQ(f.CommonFileHeader.CompressedSize, f.CompressedData.size());
  EXPECT_EQ(f.CommonFileHeader.FilenameLength, 7);
  EXPECT_EQ(c.CentralFileHeaderSignature, TZipFile::CentralFileHeaderSignature);
  EXPECT_EQ(c.VersionMadeBy, 20);
  EXPECT_EQ(c.CommonFileHeader.Crc32, f.CommonFileHeader.Crc32);
  EXPECT_EQ(c.CommonFileHeader.LastModFileTimeDate, f.CommonFileHeader.LastModFileTimeDate);
  // The only entry starts at the stream start, offset 0.
  EXPECT_EQ(c.RelativeOffsetOfLocalHeader, 0u);
  EXPECT_EQ(c.filename, "alc.txt");
  EXPECT_EQ(back.EndOfCentralDirectory.EndOfCentralDirSignature, TZipFile::EndOfCentralDirSignature);
  EXPECT_EQ(back.EndOfCentralDirectory.TotalNumberOfEntries, 1);
  EXPECT_EQ(back.EndOfCentralDirectory.TotalNumberOfEntriesOnThisDisk, 1);
  // The store's time is now, as local time.
  const TZipDateTime t = back.DateTime(0);
  const TZipDateTime now = ZipDateTimeNow();
  // Only the year is compared, since the store and this call happen at slightly different times.
  EXPECT_EQ(t.Year, now.Year);
}

TEST(ZipFileWriter, SaveAtStreamPositionAndCentralOffsets) {
  TZipFile zip;
  TMemoryStream a(SampleText(100)), b(SampleText(200));
  zip.AddStream("a", a);
  zip.AddStream("b", b);
  TMemoryStream out(TBytes{1, 2, 3, 4});
  out.Seek(4);
  zip.SaveToStream(out);
  // Offsets count from the stream start, so the first local header lands at position 4.
  EXPECT_EQ(zip.CentralDirectory[0].RelativeOffsetOfLocalHeader, 4u);
  // The second header follows the first: 4 + 30 fixed header bytes + 1 name byte + its compressed
  // data.
  EXPECT_EQ(zip.CentralDirectory[1].RelativeOffsetOfLocalHeader, 4u + 30 + 1 + zip.Files[0].CompressedData.size());
  EXPECT_EQ(Get32(out.Bytes(), 4), TZipFile::LocalFileHeaderSignature);
  // The 4 bytes in front are passed over by the 4-byte search.
  TZipFile back = LoadFromBytes(out.Bytes());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Uncompressed(1), SampleText(200));
  EXPECT_EQ(back.EndOfCentralDirectory.OffsetOfStartOfCentralDirectory,
            zip.EndOfCentralDirectory.OffsetOfStartOfCentralDirectory);
  // Each central header is 46 fixed bytes plus a one-byte name.
  EXPECT_EQ(back.EndOfCentralDirectory.SizeOfTheCentralDirectory, 2u * 46 + 2);
}

TEST(ZipFileWriter, AddStreamReadsFromPositionZero) {
  TMemoryStream s(SampleText(64));
  // The position is at the end, so reading from there would give nothing.
  s.Seek(s.Size());
  TZipFile zip;
  zip.AddStream("x", s);
  EXPECT_EQ(zip.Uncompressed(0), SampleText(64));
  // The entry holds all 64 bytes, and the stream's position is again at its end.
  EXPECT_EQ(s.Position(), s.Size());
}

TEST(ZipFileWriter, AddFileOldMakesAnEmptyEntryWithAttributes) {
  TZipFile zip;
  zip.AddFileOld("folder/", 0x10);
  ASSERT_EQ(zip.Count(), 1);
  // The second argument becomes the central header's external attributes; the entry has no data,
  // so its CRC and size are 0.
  EXPECT_EQ(zip.CentralDirectory[0].ExternalFileAttributes, 0x10u);
  EXPECT_EQ(zip.Files[0].CommonFileHeader.UncompressedSize, 0u);
  EXPECT_EQ(zip.Files[0].CommonFileHeader.Crc32, 0u);
  EXPECT_TRUE(zip.Uncompressed(0).empty());
  // A store keeps the central attributes.
  zip.SetUncompressed(0, SampleText(10));
  EXPECT_EQ(zip.CentralDirectory[0].ExternalFileAttributes, 0x10u);
  EXPECT_EQ(zip.Uncompressed(0), SampleText(10));
}

TEST(ZipFileWriter, StoreReplacesTheDataOfALoadedEntry) {
  TZipFile zip;
  zip.LoadFromFile(DataDir + "infozip_deflate.zip");
  ASSERT_EQ(zip.Count(), 2);
  // The second fixture entry carries an extra field, and storing new data must keep it in both the
  // local and the central header.
  const std::string extra = zip.Files[1].extrafield;
  ASSERT_FALSE(extra.empty());
  zip.SetUncompressed(1, SampleText(3000));
  EXPECT_EQ(zip.Uncompressed(1), SampleText(3000));
  EXPECT_EQ(zip.Files[1].extrafield, extra);
  EXPECT_EQ(zip.CentralDirectory[1].extrafield, extra);
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 2);
  // The untouched first entry still extracts as before.
  EXPECT_EQ(back.Uncompressed(0), FileBytes(DataDir + "alc.txt"));
  EXPECT_EQ(back.Uncompressed(1), SampleText(3000));
}

TEST(ZipFileWriter, FileRoundTripAndMissingFile) {
  TTempDir dir;
  TZipFile zip;
  TMemoryStream s(SampleText(500));
  zip.AddStream("alc.txt", s);
  zip.SaveToFile(dir.File("alc.zip"));
  TZipFile back;
  back.LoadFromFile(dir.File("alc.zip"));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Uncompressed(0), SampleText(500));
  // A missing archive and a missing file to add both throw std::runtime_error.
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.zip")), std::runtime_error);
  EXPECT_THROW(zip.AddFile(dir.File("missing.txt")), std::runtime_error);
}

TEST(ZipFileWriter, AddFilesGathersFilesInOrder) {
  TTempDir dir;
  namespace fs = std::filesystem;
  const std::string root = dir.Path() + "/";
  // b.dir.txt is a directory named like a file, and no pattern case picks it up.
  for (const char *sub : {"sub1/deeper", "sub2", "b.dir.txt"}) fs::create_directories(root + sub);
  const std::vector<std::string> files = {
      "a.txt", "b.log", ".hidden.txt", "noext", "sub1/c.txt", "sub1/deeper/d.txt", "sub1/deeper/x.log", "sub2/e.txt"};
  for (const auto &f : files) WriteFile(root + f, BytesOf("content of " + f));

  struct Case {
    std::string pattern;
    bool recurse;
    std::vector<std::string> names;  // relative to root
  };
  // Names sort with "." before letters. A recursive search lists a directory's own files before
  // those of its subdirectories, each in name order. "*.*" also matches names without a dot, and
  // dot-files are not skipped.
  const std::vector<Case> cases = {
      {"*.txt", false, {".hidden.txt", "a.txt"}},
      {"*.txt", true, {".hidden.txt", "a.txt", "sub1/c.txt", "sub1/deeper/d.txt", "sub2/e.txt"}},
      {"*.*", false, {".hidden.txt", "a.txt", "b.log", "noext"}},
      {"?.log", true, {"b.log", "sub1/deeper/x.log"}},
      {"a.txt", false, {"a.txt"}},
      {"*.none", true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern + (c.recurse ? " recursive" : ""));
    TZipFile zip;
    zip.AddFiles(root + c.pattern, c.recurse);
    ASSERT_EQ(zip.Count(), static_cast<int>(c.names.size()));
    for (int i = 0; i < zip.Count(); ++i) {
      // The entry name is the full path as found, root included, not a path relative to the search
      // directory.
      EXPECT_EQ(zip.Name(i), root + c.names[i]);
      EXPECT_EQ(zip.Uncompressed(i), BytesOf("content of " + c.names[i]));
    }
  }
}

TEST(ZipFileWriter, SavedArchivePassesUnzipAndPython) {
  TTempDir dir;
  TZipFile zip;
  TMemoryStream a(SampleText(20000)), b(TBytes{}), c(BytesOf("x")), d(NoiseBytes(3000));
  zip.AddStream("alc.txt", a);
  zip.AddStream("empty", b);
  zip.AddStream("sub/one.txt", c);
  zip.AddStream("noise.bin", d);
  // The archive has a comment, an empty entry, a subdirectory path and data that does not
  // compress, so the tools check each of these.
  zip.ZipFileComment = "saved by TZipFile";
  zip.SaveToFile(dir.File("out.zip"));
  ExpectToolsAccept(dir.File("out.zip"));
  std::string out;
  // unzip -p writes the entry to stdout, which is redirected here into a file for a byte
  // comparison.
  ASSERT_EQ(RunCommand("unzip -p " + Quote(dir.File("out.zip")) + " alc.txt > " + Quote(dir.File("alc.txt")), &out), 0)
      << out;
  EXPECT_EQ(FileBytes(dir.File("alc.txt")), SampleText(20000));
}

// ---- Reader quirks ----------------------------------------------------------------

TEST(ZipFileReader, InputsWithoutAnAlignedLocalHeaderLoadEmpty) {
  const TBytes archive = MakeArchive({{"alc.txt", SampleText(100)}});
  // Copies the archive behind the given bytes, so each case moves the local header away from
  // offset 0 by the prefix length.
  auto prefixed = [&](TBytes prefix) {
    prefix.insert(prefix.end(), archive.begin(), archive.end());
    return prefix;
  };
  struct Case {
    const char *what;
    TBytes input;
    int count;
  };
  // The local header is found only at multiples of 4 from the start: 1 to 3 bytes in front hide
  // it, and 4 or 8 are passed over. An end record signature at offset 4 does not stop the search,
  // and a bare signature with nothing after it still counts as one entry.
  const std::vector<Case> cases = {
      {"empty stream", {}, 0},
      {"three bytes", {0x50, 0x4B, 0x03}, 0},
      {"a signature cut short", {0x50, 0x4B, 0x03, 0x04}, 1},
      {"plain text", SampleText(400), 0},
      {"1 byte in front", prefixed({0}), 0},
      {"2 bytes in front", prefixed({0x50, 0x4B}), 0},
      {"3 bytes in front", prefixed({1, 2, 3}), 0},
      {"4 bytes in front", prefixed({1, 2, 3, 4}), 1},
      {"8 bytes in front", prefixed({0, 0, 0, 0, 0x50, 0x4B, 0x05, 0x06}), 1},
      {"no prefix", archive, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TZipFile zip = LoadFromBytes(c.input);
    EXPECT_EQ(zip.Count(), c.count);
    // Every load keeps one central slot per local entry.
    EXPECT_EQ(zip.CentralDirectory.size(), zip.Files.size());
    // The bare signature has no data to compare.
    if (c.count == 1 && c.input.size() > 4) {
      EXPECT_EQ(zip.Uncompressed(0), SampleText(100));
    }
  }
}

// An archive without entries is its end record and comment alone. The comment
// is kept, and a local header signature in it is no entry, wherever it stands.
TEST(ZipFileReader, AnArchiveWithoutEntriesKeepsItsComment) {
  for (const std::string &comment :
       {std::string("no entries"), std::string("ab\x50\x4B\x03\x04 at offset 24"), std::string("\x50\x4B\x05\x06")}) {
    SCOPED_TRACE(comment);
    TZipFile empty;
    empty.ZipFileComment = comment;
    const TBytes bytes = SaveToBytes(empty);
    // With no entries the archive is the 22-byte end record plus the comment. In the second case
    // the signature sits at 22 + 2 = 24, a multiple of 4, where the aligned search would meet it.
    ASSERT_EQ(bytes.size(), 22 + comment.size());
    TZipFile zip = LoadFromBytes(bytes);
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_TRUE(zip.CentralDirectory.empty());
    EXPECT_EQ(zip.EndOfCentralDirectory.EndOfCentralDirSignature, TZipFile::EndOfCentralDirSignature);
    EXPECT_EQ(zip.ZipFileComment, comment);
  }
}

TEST(ZipFileReader, LoadStartsAfreshFromTheStreamStart) {
  TMemoryStream two(MakeArchive({{"a", SampleText(10)}, {"b", SampleText(20)}}));
  // The stream's position is at its end, and the load still reads from the start.
  two.Seek(two.Size());
  TZipFile zip;
  zip.LoadFromStream(two);
  EXPECT_EQ(zip.Count(), 2);  // the allocation loader rejects this
  TMemoryStream one(MakeArchive({{"c", SampleText(30)}}));
  // A second load replaces the first archive's entries rather than adding to them.
  zip.LoadFromStream(one);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.Name(0), "c");
  EXPECT_EQ(zip.CentralDirectory.size(), 1u);
  TMemoryStream none;
  zip.LoadFromStream(none);
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_TRUE(zip.CentralDirectory.empty());
  // An empty stream leaves the end record zeroed, signature included.
  EXPECT_EQ(zip.EndOfCentralDirectory.EndOfCentralDirSignature, 0u);
}

TEST(ZipFileReader, OneWordBeforeTheCentralDirectoryIsPassedOver) {
  const TBytes archive = MakeArchive({{"alc.txt", SampleText(100)}});
  const std::size_t central = CentralStart(archive);
  struct Case {
    const char *what;
    std::size_t gap;
    bool centralRead;
  };
  // One 4-byte word of filler between the last local entry and the central directory is skipped.
  // After two words the central directory and the end record stay unread and zeroed, while the
  // local entry still extracts.
  for (const Case &c : {Case{"no gap", 0, true}, Case{"one word", 4, true}, Case{"two words", 8, false}}) {
    SCOPED_TRACE(c.what);
    TBytes b = archive;
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(central), c.gap, std::uint8_t{0xEE});
    TZipFile zip = LoadFromBytes(b);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Uncompressed(0), SampleText(100));
    EXPECT_EQ(zip.CentralDirectory[0].CentralFileHeaderSignature,
              c.centralRead ? TZipFile::CentralFileHeaderSignature : 0u);
    EXPECT_EQ(zip.CentralDirectory[0].filename, c.centralRead ? "alc.txt" : "");
    // The end record is read only after the central directory.
    EXPECT_EQ(zip.EndOfCentralDirectory.EndOfCentralDirSignature,
              c.centralRead ? TZipFile::EndOfCentralDirSignature : 0u);
  }
}

TEST(ZipFileReader, CentralDirectoryOffsetsAreNotUsed) {
  TBytes b = MakeArchive({{"a", SampleText(100)}, {"b", SampleText(200)}});
  const std::size_t central = CentralStart(b);
  // The end record has no comment here, so it is the last 22 bytes of the archive.
  Put32(b, central + 42, 0xDEADBEEF);        // first RelativeOffsetOfLocalHeader
  Put32(b, b.size() - 22 + 12, 0x7FFFFFFF);  // SizeOfTheCentralDirectory
  Put32(b, b.size() - 22 + 16, 0x7FFFFFFF);  // OffsetOfStartOfCentralDirectory
  Put16(b, b.size() - 22 + 10, 9);           // TotalNumberOfEntries
  TZipFile zip = LoadFromBytes(b);
  ASSERT_EQ(zip.Count(), 2);
  // The nonsense values are kept as read, and the entries are still found by walking the local
  // headers.
  EXPECT_EQ(zip.CentralDirectory[0].RelativeOffsetOfLocalHeader, 0xDEADBEEFu);
  EXPECT_EQ(zip.EndOfCentralDirectory.TotalNumberOfEntries, 9);
  EXPECT_EQ(zip.Uncompressed(1), SampleText(200));
}

TEST(ZipFileReader, MissingEndRecordAndCommentAreNoError) {
  TZipFile zip;
  TMemoryStream s(SampleText(100));
  zip.AddStream("a", s);
  zip.ZipFileComment = "archive comment";
  TBytes b = SaveToBytes(zip);
  TZipFile back = LoadFromBytes(b);
  EXPECT_EQ(back.ZipFileComment, "archive comment");
  // 15 is the length of "archive comment".
  EXPECT_EQ(back.EndOfCentralDirectory.ZipfileCommentLength, 15);

  b.resize(b.size() - 22 - 15);  // no end record
  // Without the end record the entry still loads from its local header and extracts.
  back = LoadFromBytes(b);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.EndOfCentralDirectory.EndOfCentralDirSignature, 0u);
  EXPECT_EQ(back.Uncompressed(0), SampleText(100));
}

TEST(ZipFileReader, DataDescriptorEntryGetsEmptyDataAndEndsTheList) {
  // As a streaming writer makes it: flag bit 3, sizes and CRC 0 in the local
  // header, the data, then a data descriptor; then a second entry.
  TBytes b = MakeArchive({{"a", SampleText(300)}, {"b", SampleText(10)}});
  const std::uint32_t crc = Get32(b, kLocalCrc);
  const std::uint32_t csize = Get32(b, kLocalCompressedSize);
  // Offset 6 is the flag field; the value 8 sets bit 3.
  Put16(b, 6, 8);
  Put32(b, kLocalCrc, 0);
  Put32(b, kLocalCompressedSize, 0);
  Put32(b, kLocalUncompressedSize, 0);
  TBytes descriptor(16);
  Put32(descriptor, 0, 0x08074B50);
  Put32(descriptor, 4, crc);
  Put32(descriptor, 8, csize);
  Put32(descriptor, 12, 300);
  // The descriptor goes after the one-byte name and the compressed data, before the second local
  // header.
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(kLocalName + 1 + csize), descriptor.begin(), descriptor.end());
  TZipFile zip = LoadFromBytes(b);
  // The reader takes the zero sizes as they stand, so the entry holds no data, and the list of
  // entries ends before the second local header.
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_TRUE(zip.Files[0].CompressedData.empty());
  EXPECT_TRUE(zip.Uncompressed(0).empty());
}

TEST(ZipFileReader, IndexOutOfRange) {
  TZipFile zip = LoadFromBytes(MakeArchive({{"a", SampleText(10)}}));
  TZipFile none;
  struct Case {
    const char *what;
    std::function<void()> call;
  };
  // -1 and Count are the first indexes past each end, and an archive with no entries has no valid
  // index.
  const std::vector<Case> cases = {
      {"Uncompressed(-1)", [&] { zip.Uncompressed(-1); }},
      {"Uncompressed(Count)", [&] { zip.Uncompressed(1); }},
      {"Data(Count)", [&] { zip.Data(1); }},
      {"Uncompressed(0) of no entries", [&] { none.Uncompressed(0); }},
      {"SetUncompressed(-1)", [&] { zip.SetUncompressed(-1, {}); }},
      {"SetUncompressed(Count)", [&] { zip.SetUncompressed(1, {}); }},
      {"DateTime(-1)", [&] { zip.DateTime(-1); }},
      {"DateTime(Count)", [&] { zip.DateTime(1); }},
      {"SetDateTime(Count)", [&] { zip.SetDateTime(1, TZipDateTime{}); }},
      {"Name(Count)", [&] { zip.Name(1); }},
      {"SetName(-1)", [&] { zip.SetName(-1, "x"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "Index out of range.");
    }
  }
  // Index 0 still extracts after all the failed calls.
  EXPECT_EQ(Extract(zip, 0), Outcome::Data);
}

TEST(ZipFileReader, EmptyEntryExtractsAsEmpty) {
  TZipFile zip = LoadFromBytes(MakeArchive({{"empty", {}}}));
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.Files[0].CommonFileHeader.Crc32, 0u);
  EXPECT_EQ(zip.Files[0].CommonFileHeader.UncompressedSize, 0u);
  EXPECT_TRUE(zip.Uncompressed(0).empty());
  // Size 0 is not inflated at all, whatever the data.
  zip.Files[0].CompressedData = {0xFF, 0xFF, 0xFF};
  // CRC 0 matches the empty result, so no error is raised.
  EXPECT_TRUE(zip.Uncompressed(0).empty());
}

TEST(ZipFileReader, EveryChangedDataByteFailsOrGivesTheSameBytes) {
  const TBytes text = SampleText(3000);
  const TBytes archive = MakeArchive({{"alc.txt", text}});
  // The data starts after the 30-byte fixed local header and the 7-byte name "alc.txt".
  const std::size_t dataStart = kLocalName + 7;
  const std::size_t dataSize = Get32(archive, kLocalCompressedSize);
  int crcErrors = 0, zlibErrors = 0, same = 0;
  for (std::size_t i = 0; i < dataSize; ++i) {
    // Each byte is flipped three ways: its lowest bit, its highest bit and all of its bits.
    for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
      TBytes b = archive;
      b[dataStart + i] ^= mask;
      TZipFile zip = LoadFromBytes(b);
      ASSERT_EQ(zip.Count(), 1);
      TBytes data;
      std::string message;
      switch (Extract(zip, 0, &data, &message)) {
        case Outcome::CRCError:
          EXPECT_EQ(message, "CRC Error in \"alc.txt\".");
          ++crcErrors;
          break;
        case Outcome::ZlibError:
          EXPECT_FALSE(message.empty());
          ++zlibErrors;
          break;
        case Outcome::Data:
          // Inflating stops once UncompressedSize bytes are out, so neither the
          // BFINAL bit of the first byte nor the end-of-block code at the end
          // (and the padding after it) is needed.
          EXPECT_EQ(data, text) << "byte " << i;
          EXPECT_TRUE(i == 0 || i + 2 >= dataSize) << "byte " << i;
          ++same;
          break;
        default: ADD_FAILURE() << "byte " << i << ": " << message;
      }
    }
  }
  // Both error paths must occur: some flips break the deflate stream, while others inflate to
  // bytes with a different CRC.
  EXPECT_GT(crcErrors, 0);
  EXPECT_GT(zlibErrors, 0);
  EXPECT_LE(same, 6);
}

TEST(ZipFileReader, ChangedCrcNamesTheEntry) {
  TBytes b = MakeArchive({{"dir/alc.txt", SampleText(100)}});
  b[kLocalCrc] ^= 1;
  TZipFile zip = LoadFromBytes(b);
  try {
    zip.Uncompressed(0);
    FAIL() << "no error";
  } catch (const EZipFileCRCError &e) {
    // The message names the entry by its full path in double quotes.
    EXPECT_STREQ(e.what(), "CRC Error in \"dir/alc.txt\".");
  }
}

TEST(ZipFileReader, StoredEntryDoesNotExtract) {
  // Method 0, made by TZipFile's records and by Info-ZIP zip -0.
  const TBytes text = SampleText(500);
  TZipFile zip;
  zip.AddFileOld("stored.txt", 0);
  // The entry is turned into method 0 by hand: its data is the text as it is, with the text's CRC
  // and size.
  zip.Files[0].CommonFileHeader.CompressionMethod = 0;
  zip.Files[0].CommonFileHeader.Crc32 = ZipCrc32(text.data(), text.size());
  zip.Files[0].CommonFileHeader.UncompressedSize = 500;
  zip.Files[0].CompressedData = text;
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 1);
  const Outcome mine = Extract(back, 0);
  // A method 0 entry is not given back as its bytes; extraction ends in a CRC or decompression
  // error.
  EXPECT_TRUE(mine == Outcome::CRCError || mine == Outcome::ZlibError);

  TZipFile infozip;
  infozip.LoadFromFile(DataDir + "infozip_stored.zip");
  ASSERT_EQ(infozip.Count(), 1);
  EXPECT_EQ(infozip.Files[0].CommonFileHeader.CompressionMethod, 0);
  // The Info-ZIP fixture holds the plain text as its compressed data, as method 0 does.
  EXPECT_EQ(infozip.Files[0].CompressedData, FileBytes(DataDir + "alc.txt"));
  const Outcome theirs = Extract(infozip, 0);
  EXPECT_TRUE(theirs == Outcome::CRCError || theirs == Outcome::ZlibError);
}

TEST(ZipFileReader, InflatingStopsAtUncompressedSize) {
  const TBytes text = SampleText(1000);
  TBytes b = MakeArchive({{"a", text}});
  // One byte less, with the CRC of those bytes: exactly the prefix comes out.
  Put32(b, kLocalUncompressedSize, 999);
  Put32(b, kLocalCrc, ZipCrc32(text.data(), 999));
  TZipFile zip = LoadFromBytes(b);
  EXPECT_EQ(zip.Uncompressed(0), TBytes(text.begin(), text.begin() + 999));
  // One byte more: fewer bytes come out, the result is empty, CRC 0 mismatches.
  Put32(b, kLocalUncompressedSize, 1001);
  Put32(b, kLocalCrc, ZipCrc32(text.data(), text.size()));
  EXPECT_EQ(Extract(LoadFromBytes(b), 0), Outcome::CRCError);
  // ... unless the header's CRC is 0, the CRC of the empty result.
  Put32(b, kLocalCrc, 0);
  TBytes data;
  EXPECT_EQ(Extract(LoadFromBytes(b), 0, &data), Outcome::Data);
  EXPECT_TRUE(data.empty());
}

// ---- Dates ---------------------------------------------------------------------

TEST(ZipFileDateTime, DosConversionTable) {
  // The date goes in the high 16 bits: year - 1980 from bit 9, month from bit 5, day in the low 5
  // bits. The time goes in the low 16 bits: hour from bit 11, minute from bit 5, seconds / 2 in
  // the low 5 bits. 1980-01-01 00:00:00 gives (1 << 5 | 1) << 16 = 0x00210000.
  auto dos = [](int y, int mo, int d, int h, int mi, int s) {
    return (static_cast<std::uint32_t>(((y - 1980) << 9) | (mo << 5) | d) << 16) |
           static_cast<std::uint32_t>((h << 11) | (mi << 5) | (s / 2));
  };
  struct Case {
    const char *what;
    std::uint32_t value;
    bool valid;
    TZipDateTime expected;
  };
  // Year 2107 is 1980 + 127, the largest the 7-bit year holds. Second 60 packs to 30 and second 62
  // to 31, and both are refused. 2000 is a leap year and 2100 is not.
  const std::vector<Case> cases = {
      {"all zero", 0, false, {}},
      {"1980-01-01 00:00:00", dos(1980, 1, 1, 0, 0, 0), true, {1980, 1, 1, 0, 0, 0}},
      {"leap day 2024", dos(2024, 2, 29, 23, 59, 58), true, {2024, 2, 29, 23, 59, 58}},
      {"2107-12-31 23:59:58", dos(2107, 12, 31, 23, 59, 58), true, {2107, 12, 31, 23, 59, 58}},
      {"2000-02-29 (leap)", dos(2000, 2, 29, 12, 0, 0), true, {2000, 2, 29, 12, 0, 0}},
      {"2100-02-29 (no leap)", dos(2100, 2, 29, 12, 0, 0), false, {}},
      {"2023-02-29", dos(2023, 2, 29, 12, 0, 0), false, {}},
      {"April 31", dos(2023, 4, 31, 12, 0, 0), false, {}},
      {"day 0", dos(2023, 4, 0, 12, 0, 0), false, {}},
      {"month 0", dos(2023, 0, 1, 12, 0, 0), false, {}},
      {"month 13", dos(2023, 13, 1, 12, 0, 0), false, {}},
      {"hour 24", dos(2023, 1, 1, 24, 0, 0), false, {}},
      {"minute 60", dos(2023, 1, 1, 0, 60, 0), false, {}},
      {"second 60", dos(2023, 1, 1, 0, 0, 60), false, {}},
      {"second 62", dos(2023, 1, 1, 0, 0, 62), false, {}},
      {"date only, time valid 00:00", dos(2023, 1, 1, 0, 0, 0), true, {2023, 1, 1, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.valid) {
      EXPECT_EQ(DosToZipDateTime(c.value), c.expected);
      EXPECT_EQ(ZipDateTimeToDos(c.expected), c.value);
    } else {
      // Every invalid value throws, the all-zero one included.
      EXPECT_THROW(DosToZipDateTime(c.value), EZipDateTimeError);
    }
  }
  EXPECT_THROW(ZipDateTimeToDos({1979, 12, 31, 23, 59, 58}), EZipDateTimeError);
  EXPECT_THROW(ZipDateTimeToDos({2108, 1, 1, 0, 0, 0}), EZipDateTimeError);
  EXPECT_THROW(ZipDateTimeToDos({2023, 2, 29, 0, 0, 0}), EZipDateTimeError);
  EXPECT_THROW(ZipDateTimeToDos({2023, 1, 1, 0, 0, 60}), EZipDateTimeError);
  // Seconds are stored halved, so 59 packs the same as 58.
  EXPECT_EQ(ZipDateTimeToDos({2023, 1, 1, 0, 0, 59}), ZipDateTimeToDos({2023, 1, 1, 0, 0, 58}));
}

TEST(ZipFileDateTime, ZeroDateOfAnEntryFailsToConvert) {
  TZipFile zip;
  zip.AddFileOld("a", 0);
  // A zeroed time and date field decodes to month 0 and day 0, so reading it throws.
  zip.Files[0].CommonFileHeader.LastModFileTimeDate = 0;
  EXPECT_THROW(zip.DateTime(0), EZipDateTimeError);
}

TEST(ZipFileDateTime, SetDateTimeChangesTheLocalHeaderOnly) {
  TZipFile zip;
  TMemoryStream s(SampleText(100));
  zip.AddStream("alc.txt", s);
  const std::uint32_t stored = zip.Files[0].CommonFileHeader.LastModFileTimeDate;
  const TZipDateTime when{2001, 9, 8, 7, 6, 4};
  zip.SetDateTime(0, when);
  // SetDateTime writes the local header; the central header keeps the time of the store.
  EXPECT_EQ(zip.DateTime(0), when);
  // An impossible date such as February 30 throws.
  EXPECT_THROW(zip.SetDateTime(0, TZipDateTime{2001, 2, 30, 0, 0, 0}), EZipDateTimeError);

  TTempDir dir;
  zip.SaveToFile(dir.File("t.zip"));
  TZipFile back;
  back.LoadFromFile(dir.File("t.zip"));
  EXPECT_EQ(back.DateTime(0), when);
  EXPECT_EQ(back.CentralDirectory[0].CommonFileHeader.LastModFileTimeDate, stored);
  // After a save and load the two headers still differ, and both tools accept that.
  EXPECT_NE(back.Files[0].CommonFileHeader.LastModFileTimeDate,
            back.CentralDirectory[0].CommonFileHeader.LastModFileTimeDate);
  EXPECT_EQ(back.Uncompressed(0), SampleText(100));
  ExpectToolsAccept(dir.File("t.zip"));
}

// ---- Untrusted input and consistency ------------------------------------------------

TEST(ZipFileRobustness, DeclaredSizesBeyondTheStreamAllocateNothing) {
  const TBytes archive = MakeArchive({{"alc.txt", SampleText(2000)}});
  struct Case {
    const char *what;
    std::function<void(TBytes &)> patch;
  };
  // Each case declares more bytes than the archive holds: the compressed size, the name, the extra
  // field, the three central lengths at 28, 30 and 32, or the comment length in the end record's
  // last two bytes.
  const std::vector<Case> cases = {
      {"CompressedSize 4 GiB", [](TBytes &b) { Put32(b, kLocalCompressedSize, 0xFFFFFFFF); }},
      {"CompressedSize 2 GiB", [](TBytes &b) { Put32(b, kLocalCompressedSize, 0x80000000); }},
      {"FilenameLength 65535", [](TBytes &b) { Put16(b, kLocalNameLength, 0xFFFF); }},
      {"ExtraFieldLength 65535", [](TBytes &b) { Put16(b, kLocalExtraLength, 0xFFFF); }},
      {"central lengths 65535",
       [](TBytes &b) {
         const std::size_t c = CentralStart(b);
         Put16(b, c + 28, 0xFFFF);
         Put16(b, c + 30, 0xFFFF);
         Put16(b, c + 32, 0xFFFF);
       }},
      {"comment length 65535", [](TBytes &b) { Put16(b, b.size() - 2, 0xFFFF); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TBytes b = archive;
    c.patch(b);
    TZipFile zip = LoadFromBytes(b);
    ASSERT_EQ(zip.Count(), 1);
    const TLocalFile &f = zip.Files[0];
    // What was read never adds up to more than the input, however large the declared lengths are.
    EXPECT_LE(f.filename.size() + f.extrafield.size() + f.CompressedData.size(), b.size());
    EXPECT_LE(zip.CentralDirectory[0].filename.size() + zip.CentralDirectory[0].extrafield.size() +
                  zip.CentralDirectory[0].fileComment.size() + zip.ZipFileComment.size(),
              b.size());
    const Outcome o = Extract(zip, 0);
    // Extraction may fail, but never with an unclassified error.
    EXPECT_NE(o, Outcome::OtherError);
    // Saving writes what is held, with lengths that match it; it loads back alike.
    TZipFile back = LoadFromBytes(SaveToBytes(zip));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Files[0].CompressedData, f.CompressedData);
    // The saved header's size comes from the held data, not from the patched value.
    EXPECT_EQ(back.Files[0].CommonFileHeader.CompressedSize, f.CompressedData.size());
    EXPECT_EQ(Extract(back, 0), o);
  }
}

TEST(ZipFileRobustness, EveryTruncationLoadsAndFailsCleanly) {
  const TBytes archive = MakeArchive({{"a.txt", SampleText(700)}, {"b.bin", NoiseBytes(300)}});
  // Every prefix from 0 bytes to the whole archive is loaded, and saving each one must not throw.
  for (std::size_t n = 0; n <= archive.size(); ++n) {
    SCOPED_TRACE(n);
    // A prefix of n bytes, as if the file had been cut at that point.
    const TBytes b(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n));
    TZipFile zip = LoadFromBytes(b);
    ASSERT_LE(zip.Count(), 2);
    ASSERT_EQ(zip.CentralDirectory.size(), zip.Files.size());
    for (int i = 0; i < zip.Count(); ++i) {
      TBytes data;
      const Outcome o = Extract(zip, i, &data);
      // Each entry either extracts in full, comes out empty with CRC 0 when its header was cut
      // short, or fails with a CRC or decompression error.
      if (o == Outcome::Data && data.empty()) {
        EXPECT_EQ(zip.Files[i].CommonFileHeader.Crc32, 0u);  // header cut short: zeros
      } else if (o == Outcome::Data) {
        EXPECT_EQ(data, i == 0 ? SampleText(700) : NoiseBytes(300));
      } else {
        EXPECT_TRUE(o == Outcome::CRCError || o == Outcome::ZlibError) << static_cast<int>(o);
      }
    }
    (void)SaveToBytes(zip);
  }
}

TEST(ZipFileRobustness, UncompressedSizeAboveTheBoundIsRefused) {
  const TBytes text = SampleText(100);
  struct Case {
    std::uint32_t size;
    Outcome outcome;
  };
  // The limit named in the message is 67108864 bytes, 64 MiB, and sizes above it fail with
  // SizeError.
  const std::vector<Case> cases = {
      {TZipFile::MaxUncompressedSize + 1, Outcome::SizeError},
      {0x80000000u, Outcome::SizeError},
      {0xFFFFFFFFu, Outcome::SizeError},
      // At the bound the size is taken, but the buffer grows only as data comes out.
      {TZipFile::MaxUncompressedSize, Outcome::CRCError},
      {101, Outcome::CRCError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    TBytes b = MakeArchive({{"alc.txt", text}});
    Put32(b, kLocalUncompressedSize, c.size);
    std::string message;
    // Sizes from the bound down to 101 are accepted, but only 100 bytes inflate, so the CRC does
    // not match.
    EXPECT_EQ(Extract(LoadFromBytes(b), 0, nullptr, &message), c.outcome) << message;
    if (c.outcome == Outcome::SizeError) {
      EXPECT_EQ(message, "Zip entry \"alc.txt\" is too large to extract (" + std::to_string(c.size) +
                             " bytes; the limit is 67108864).");
    }
  }
}

TEST(ZipFileRobustness, SurplusCentralHeadersAreReadPast) {
  // One local entry, three central headers, then the end record with a comment.
  TBytes one = MakeArchive({{"a", SampleText(100)}});
  TBytes three = MakeArchive({{"a", SampleText(100)}, {"bb", SampleText(5)}, {"ccc", SampleText(7)}});
  const std::size_t c1 = CentralStart(one);
  const std::size_t c3 = CentralStart(three);
  // The local entry of the one-entry archive is followed by the central directory and end record
  // of the three-entry archive.
  TBytes b(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(c1));
  b.insert(b.end(), three.begin() + static_cast<std::ptrdiff_t>(c3), three.end());
  TZipFile zip = LoadFromBytes(b);
  ASSERT_EQ(zip.Count(), 1);
  ASSERT_EQ(zip.CentralDirectory.size(), 1u);
  EXPECT_EQ(zip.CentralDirectory[0].filename, "a");
  EXPECT_EQ(zip.EndOfCentralDirectory.EndOfCentralDirSignature, TZipFile::EndOfCentralDirSignature);
  // The end record is still read, with its count of 3 kept as written.
  EXPECT_EQ(zip.EndOfCentralDirectory.TotalNumberOfEntries, 3);
  EXPECT_EQ(zip.Uncompressed(0), SampleText(100));

  // No local entry at all but central headers: nothing to fill, all read past.
  zip = LoadFromBytes(TBytes(three.begin() + static_cast<std::ptrdiff_t>(c3), three.end()));
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_TRUE(zip.CentralDirectory.empty());
}

TEST(ZipFileRobustness, FewerCentralHeadersLeaveEmptySlots) {
  TBytes two = MakeArchive({{"a", SampleText(100)}, {"b", SampleText(50)}});
  const std::size_t c = CentralStart(two);
  // Keep the local entries and the first central header only.
  TBytes b(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(c + 46 + 1));
  TZipFile zip = LoadFromBytes(b);
  ASSERT_EQ(zip.Count(), 2);
  ASSERT_EQ(zip.CentralDirectory.size(), 2u);
  EXPECT_EQ(zip.CentralDirectory[0].filename, "a");
  // The second central slot stays zeroed, yet its local entry extracts, and a save and load keep
  // both entries.
  EXPECT_EQ(zip.CentralDirectory[1].CentralFileHeaderSignature, 0u);
  EXPECT_EQ(zip.Uncompressed(1), SampleText(50));
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  EXPECT_EQ(back.Count(), 2);
}

TEST(ZipFileRobustness, ACentralDirectoryOfTheWrongLengthIsMatched) {
  // The records are public; writing through a mismatched array must not go
  // beyond it.
  TZipFile zip = LoadFromBytes(MakeArchive({{"a", SampleText(10)}, {"b", SampleText(20)}}));
  // Central arrays that are too short, empty or too long are each brought back to one slot per
  // entry by SetName, SetUncompressed and SaveToStream.
  zip.CentralDirectory.pop_back();
  zip.SetName(1, "bb");
  EXPECT_EQ(zip.CentralDirectory.size(), 2u);
  zip.CentralDirectory.clear();
  zip.SetUncompressed(1, SampleText(30));
  EXPECT_EQ(zip.CentralDirectory.size(), 2u);
  zip.CentralDirectory.resize(5);
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  EXPECT_EQ(zip.CentralDirectory.size(), 2u);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Uncompressed(1), SampleText(30));
}

TEST(ZipFileRobustness, SetNameWithoutStoreKeepsHeadersConsistent) {
  struct Case {
    const char *what;
    std::string from, to;
  };
  const std::vector<Case> cases = {
      {"longer", "alc.txt", "folder/allocation-list.txt"},
      {"shorter", "allocation-list.txt", "a"},
      {"same length", "abc", "xyz"},
  };
  // For longer, shorter and equal names, SetName must update both names and both length fields
  // without a store, so the saved archive passes the tools.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TZipFile zip;
    TMemoryStream s(SampleText(400)), t(SampleText(40));
    zip.AddStream(c.from, s);
    zip.AddStream("second.txt", t);
    zip.SetName(0, c.to);
    EXPECT_EQ(zip.Name(0), c.to);

    TTempDir dir;
    zip.SaveToFile(dir.File("renamed.zip"));
    TZipFile back;
    back.LoadFromFile(dir.File("renamed.zip"));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Name(0), c.to);
    EXPECT_EQ(back.Files[0].CommonFileHeader.FilenameLength, c.to.size());
    EXPECT_EQ(back.CentralDirectory[0].filename, c.to);
    EXPECT_EQ(back.CentralDirectory[0].CommonFileHeader.FilenameLength, c.to.size());
    EXPECT_EQ(back.Uncompressed(0), SampleText(400));
    EXPECT_EQ(back.Name(1), "second.txt");
    EXPECT_EQ(back.Uncompressed(1), SampleText(40));
    ExpectToolsAccept(dir.File("renamed.zip"));
  }
}

TEST(ZipFileRobustness, NamesLongerThanTheFieldAreRefused) {
  TZipFile zip;
  // Names are limited to 65535 bytes, the most a 16-bit length field holds; a refused AddFileOld
  // adds no entry.
  EXPECT_THROW(zip.AddFileOld(std::string(70000, 'n'), 0), EZipFileSizeError);
  EXPECT_EQ(zip.Count(), 0);
  zip.AddFileOld("a", 0);
  EXPECT_THROW(zip.SetName(0, std::string(65536, 'n')), EZipFileSizeError);
  // A 65535-byte name is accepted and survives a save and load.
  zip.SetName(0, std::string(65535, 'n'));
  TZipFile back = LoadFromBytes(SaveToBytes(zip));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Name(0).size(), 65535u);
}

// ---- Interoperability ---------------------------------------------------------------

TEST(ZipFileInterop, FixturesMadeByOtherToolsExtractByteForByte) {
  const TBytes alc = FileBytes(DataDir + "alc.txt");
  const TBytes blob = FileBytes(DataDir + "blob.bin");
  const TBytes tiny = FileBytes(DataDir + "tiny.txt");
  struct Entry {
    std::string name;
    TBytes data;
    TZipDateTime when;
  };
  struct Case {
    std::string file;
    std::string comment;
    std::vector<Entry> entries;
  };
  // These are the fixtures' entry times; Python's empty.txt carries 1980-01-01 00:00:00 instead.
  const TZipDateTime infozipTime{2025, 6, 30, 12, 34, 56};
  const TZipDateTime pythonTime{2024, 2, 29, 23, 59, 58};
  const std::vector<Case> cases = {
      {"infozip_deflate.zip", "made by Info-ZIP zip", {{"alc.txt", alc, infozipTime}, {"blob.bin", blob, infozipTime}}},
      {"python_deflate.zip",
       "made by Python zipfile",
       {{"alc.txt", alc, pythonTime},
        {"blob.bin", blob, pythonTime},
        {"tiny.txt", tiny, pythonTime},
        {"empty.txt", {}, {1980, 1, 1, 0, 0, 0}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    TZipFile zip;
    zip.LoadFromFile(DataDir + c.file);
    ASSERT_EQ(zip.Count(), static_cast<int>(c.entries.size()));
    // Only the start of the comment is compared, since the fixture's comment may go on past it.
    EXPECT_EQ(zip.ZipFileComment.substr(0, c.comment.size()), c.comment);
    for (int i = 0; i < zip.Count(); ++i) {
      const Entry &e = c.entries[static_cast<std::size_t>(i)];
      EXPECT_EQ(zip.Name(i), e.name);
      // Every fixture entry uses method 8.
      EXPECT_EQ(zip.Files[i].CommonFileHeader.CompressionMethod, 8);
      EXPECT_EQ(zip.Uncompressed(i), e.data) << e.name;
      EXPECT_EQ(zip.DateTime(i), e.when) << e.name;
      EXPECT_EQ(zip.CentralDirectory[i].filename, e.name);
    }
    // Loaded, saved again, and still accepted by the tools.
    TTempDir dir;
    zip.SaveToFile(dir.File("again.zip"));
    ExpectToolsAccept(dir.File("again.zip"));
  }
}

TEST(ZipFileInterop, ArchivesMadeNowByZipAndPythonExtract) {
  TTempDir dir;
  // Several deflate blocks: text, noise that deflate stores in stored blocks, text.
  TBytes big = SampleText(150000);
  const TBytes noise = NoiseBytes(100000, 7);
  big.insert(big.end(), noise.begin(), noise.end());
  const TBytes tail = SampleText(50000);
  big.insert(big.end(), tail.begin(), tail.end());
  WriteFile(dir.File("big.bin"), big);
  WriteFile(dir.File("alc.txt"), SampleText(3000));

  struct Case {
    const char *what;
    std::string command;
  };
  const std::string d = Quote(dir.Path());
  // zip at its default and its highest level, and Python at levels 1 and 9, each over the same two
  // files.
  const std::vector<Case> cases = {
      {"zip -Z deflate", "cd " + d + " && zip -q -Z deflate infozip.zip big.bin alc.txt"},
      {"zip -9 -Z deflate", "cd " + d + " && zip -q -9 -Z deflate infozip.zip big.bin alc.txt"},
      {"python deflate level 1",
       "cd " + d +
           " && python3 -c 'import zipfile; z = zipfile.ZipFile(\"infozip.zip\", \"w\", "
           "zipfile.ZIP_DEFLATED, compresslevel=1); z.write(\"big.bin\"); z.write(\"alc.txt\"); z.close()'"},
      {"python deflate level 9",
       "cd " + d +
           " && python3 -c 'import zipfile; z = zipfile.ZipFile(\"infozip.zip\", \"w\", "
           "zipfile.ZIP_DEFLATED, compresslevel=9); z.write(\"big.bin\"); z.write(\"alc.txt\"); z.close()'"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The archive is removed before each case because zip adds to an existing archive rather than
    // replacing it.
    std::filesystem::remove(dir.File("infozip.zip"));
    std::string out;
    ASSERT_EQ(RunCommand(c.command, &out), 0) << out;
    // Both tools must produce two entries, in the order the files were given.
    TZipFile zip;
    zip.LoadFromFile(dir.File("infozip.zip"));
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Name(0), "big.bin");
    // big.bin spans several deflate blocks, stored ones among them, so this checks that inflating
    // carries on across block boundaries.
    EXPECT_EQ(zip.Uncompressed(0), big);
    EXPECT_EQ(zip.Name(1), "alc.txt");
    EXPECT_EQ(zip.Uncompressed(1), SampleText(3000));
  }
}
