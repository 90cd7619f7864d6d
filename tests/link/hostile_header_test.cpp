// A controller whose program header, file directory or memory addresses claim
// more than any controller holds: the link refuses at once, before it asks for
// the claimed range, instead of fetching megabytes block by block.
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

TEST_F(HostileController, DirectoryOfMoreEntriesThanAProgramCarriesIsRefusedUnread) {
  const auto alc = TScriptedPeer::Entry("alc.zip", FileAt, 700);
  for (std::uint16_t count : {std::uint16_t{65535}, std::uint16_t{TCommunicator::MaxFileDirEntries + 1}}) {
    EXPECT_FALSE(ReadAlc(count, {alc})) << count;
    // Only the program header was read; neither the directory nor the file was asked for.
    EXPECT_EQ(CodeReads(), (std::vector<std::pair<int, int>>{{HeaderAt / 256, rizar::CodeHeaderPrefixSize}})) << count;
    EXPECT_EQ(comm.TransferDate(), 4242);
  }

  // The largest directory allowed is read whole, and its last entry found.
  std::vector<TFileDirEntry> entries(TCommunicator::MaxFileDirEntries, TScriptedPeer::Entry("prog.bin", FileAt, 10));
  entries.back() = alc;
  ASSERT_TRUE(ReadAlc(TCommunicator::MaxFileDirEntries, entries));
  EXPECT_EQ(stream->Size(), 700u);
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
