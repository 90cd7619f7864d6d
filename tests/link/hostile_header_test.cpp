// A controller whose program header, file directory or memory addresses claim
// more than any controller holds: the link refuses a file or a range it cannot
// hold at once, before it asks for it, instead of fetching megabytes block by
// block, and reads a long directory a chunk at a time.
#include "link/uCommunication.h"
#include "tests/link/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int32_t HeaderAt = 0x30000;
constexpr std::int32_t DirectoryAt = 0x40000;
constexpr std::int32_t FileAt = 0x50000;

class HostileController : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(comm.Open("lo"));
    comm.SetRuredNAD(1000);
    comm.ApplyRuredStaticIP(peer.Address());
    kernel.model = 12;
    kernel.plc_head_adr = HeaderAt;
    header.magic = rizar::MagicModel10Up;
    header.transfer_date = 4242;
    header.file_adr = DirectoryAt;
    for (std::size_t i = 0; i < 700; ++i) peer.Code[FileAt + i] = static_cast<std::uint8_t>(i % 253);
  }
  // Writes the header (file_count as given) and the directory, then reads the allocation.
  bool ReadAlc(std::uint16_t FileCount, const std::vector<TFileDirEntry> &Entries) {
    header.file_count = FileCount;
    peer.PutCodeHeader(HeaderAt, header);
    peer.PutDirectory(DirectoryAt, Entries);
    peer.Requests.clear();
    stream.reset();
    return comm.ReadAlc(stream, &kernel);
  }
  // Segment and block size of every code read since the last ReadAlc.
  std::vector<std::pair<int, int>> CodeReads() const {
    std::vector<std::pair<int, int>> reads;
    for (const auto &r : peer.Requests)
      if (r.Command == rizar::cmdReadCode) reads.emplace_back(U16At(r.Data, 0), U16At(r.Data, 2));
    return reads;
  }

  TScriptedPeer peer;
  TCommunicator comm;
  TKernelHeader kernel{};
  TCodeHeader header{};
  std::unique_ptr<TMemoryStream> stream;
};

}  // namespace

// A directory is read a chunk of 128 entries (23 segments) at a time, and only as far
// as the first usable "alc.zip": a header that claims the most entries it can name
// costs no more than the chunks before the file, and a long directory is read whole.
TEST_F(HostileController, LongDirectoriesAreReadInChunksUpToTheAllocationFile) {
  const auto alc = TScriptedPeer::Entry("alc.zip", FileAt, 700);
  const auto other = TScriptedPeer::Entry("prog.bin", FileAt, 10);
  // The directory starts on a segment boundary and a chunk is 23 whole segments, so the
  // reads are whole segments up to the last, which ends with the entries read.
  auto expectedReads = [&](int DirEntries) {
    std::vector<std::pair<int, int>> reads{{HeaderAt / 256, rizar::CodeHeaderPrefixSize}};
    for (int at = 0, bytes = DirEntries * rizar::FileDirEntrySize; at < bytes; at += 256)
      reads.emplace_back((DirectoryAt + at) / 256, std::min(256, bytes - at));
    for (int at = 0; at < 700; at += 256) reads.emplace_back((FileAt + at) / 256, std::min(256, 700 - at));
    return reads;
  };
  const struct {
    const char *name;
    std::uint16_t count;
    std::size_t alcAt;
    int entriesRead;
  } cases[] = {
      {"65535 entries, alc.zip first", 65535, 0, 128},
      {"65535 entries, alc.zip at the end of the second chunk", 65535, 255, 256},
      {"300 entries, alc.zip last", 300, 299, 300},
      {"257 entries, alc.zip last", 257, 256, 257},
  };
  for (const auto &c : cases) {
    std::vector<TFileDirEntry> entries(c.alcAt + 1, other);
    entries[c.alcAt] = alc;
    ASSERT_TRUE(ReadAlc(c.count, entries)) << c.name;
    EXPECT_EQ(comm.ErrorMsg(), "") << c.name;
    EXPECT_EQ(stream->Bytes(), TBytes(peer.Code.begin() + FileAt, peer.Code.begin() + FileAt + 700)) << c.name;
    EXPECT_EQ(CodeReads(), expectedReads(c.entriesRead)) << c.name;
  }
}

TEST_F(HostileController, ADirectoryThatCannotBeReadLeavesTheErrorMessage) {
  // Each earlier read leaves its message; then 65535 entries from 0x40000 run past
  // the end of the scripted controller's memory, which refuses the segment there.
  const struct {
    TFileDirEntry earlier;
    const char *message;
  } cases[] = {{TScriptedPeer::Entry("prog.bin", FileAt, 10), "alc file missing"},
               {TScriptedPeer::Entry("alc.zip", -256, 700), "alc file corrupted"}};
  for (const auto &c : cases) {
    EXPECT_FALSE(ReadAlc(1, {c.earlier}));
    ASSERT_EQ(comm.ErrorMsg(), c.message);
    EXPECT_FALSE(ReadAlc(65535, {TScriptedPeer::Entry("prog.bin", FileAt, 10)}));
    EXPECT_EQ(comm.ErrorMsg(), c.message);
    EXPECT_EQ(CodeReads().back().first, static_cast<int>(peer.Code.size() / 256));
  }
}

TEST_F(HostileController, AllocationFileLargerThanTheLimitIsRefusedUnread) {
  const struct {
    const char *name;
    std::int32_t address, size;
  } cases[] = {
      {"2 GiB", FileAt, 0x7FFFFFFF},
      {"one byte over the limit", FileAt, TCommunicator::MaxAlcFileSize + 1},
      {"past the end of code memory", static_cast<std::int32_t>(TCommunicator::CodeMemorySpan) - 100, 700},
      {"negative address", -256, 700},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(ReadAlc(1, {TScriptedPeer::Entry("alc.zip", c.address, c.size)})) << c.name;
    EXPECT_EQ(comm.ErrorMsg(), "alc file corrupted") << c.name;
    // The header and the one-block directory, nothing of the file.
    EXPECT_EQ(CodeReads().size(), 2u) << c.name;
  }
  ASSERT_TRUE(ReadAlc(1, {TScriptedPeer::Entry("alc.zip", FileAt, 700)}));
  EXPECT_EQ(stream->Bytes(), TBytes(peer.Code.begin() + FileAt, peer.Code.begin() + FileAt + 700));
}

TEST_F(HostileController, StretchesOutsideTheAddressableCodeMemoryAreRefusedUnsent) {
  const std::int32_t span = static_cast<std::int32_t>(TCommunicator::CodeMemorySpan);
  const struct {
    std::int32_t address, size;
  } refused[] = {{span - 256, 257}, {span, 1}, {-256, 16}, {-1, 1}, {0x7FFFFF00, 0xFF}, {0, 0x7FFFFFFF}};
  for (const auto &c : refused) {
    peer.Requests.clear();
    TMemoryStream stream;
    EXPECT_FALSE(comm.ReadToStream(c.address, c.size, &stream)) << c.address << "+" << c.size;
    EXPECT_TRUE(peer.Requests.empty()) << c.address << "+" << c.size;
  }
  // The last segment itself can still be asked for (the scripted controller has no
  // memory there and refuses it).
  peer.Requests.clear();
  TMemoryStream stream;
  EXPECT_FALSE(comm.ReadToStream(span - 256, 256, &stream));
  ASSERT_FALSE(peer.Requests.empty());
  EXPECT_EQ(U16At(peer.Requests[0].Data, 0), 0xFFFF);
}
