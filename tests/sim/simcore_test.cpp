// Unit tests of the simulated controller (duradez_simcore), driven without sockets.
#include "model/uRuredVars.h"
#include "model/uZipFile.h"
#include "tests/support/SimProcess.h"
#include "tools/sim/uSimController.h"
#include "tools/sim/uSimOptions.h"
#include "tools/sim/uSimRoom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

// Keeps the low 8 bits of each int.
TBytes B(std::initializer_list<int> list) {
  TBytes v;
  for (int b : list) v.push_back(std::uint8_t(b));
  return v;
}

// Same little-endian packing as the client's Le, into TBytes.
TBytes Le(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
  TBytes out;
  for (auto [value, width] : fields)
    for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
  return out;
}

// a is taken by value, so the caller's vector is untouched.
TBytes Cat(TBytes a, const TBytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds a request from sender NAD 1 with reserved byte 0. A failing BuildFrame marks the test
// failed, but the buffer is still cut to length and returned.
TBytes Request(std::int32_t receiver, std::uint8_t command, const TBytes &data, std::uint16_t crc = 0) {
  std::vector<std::uint8_t> buffer(RizarMaxFrame);
  std::copy(data.begin(), data.end(), buffer.begin());
  auto length = std::uint16_t(data.size());
  EXPECT_TRUE(BuildFrame(1, receiver, command, md_REQ, 0, buffer, length, crc));
  buffer.resize(length);
  return buffer;
}

// Assembles width bytes little-endian from data memory. Width 2 is sign-extended through int16, so
// bytes 18 FC read as -1000; width 1 gives 0..255.
std::int32_t Read(TSimController &c, std::uint16_t address, int width) {
  std::uint32_t raw = 0;
  for (int i = 0; i < width; ++i) raw |= std::uint32_t(c.DataMemory()[address + i]) << (8 * i);
  if (width == 2) return std::int16_t(raw);
  return std::int32_t(raw);
}

// Stores the low width bytes little-endian; 180 with width 2 becomes B4 00.
void Write(TSimController &c, std::uint16_t address, int width, std::int32_t value) {
  for (int i = 0; i < width; ++i) c.DataMemory()[address + i] = std::uint8_t(std::uint32_t(value) >> (8 * i));
}

// memcpy reinterprets the four bytes as a float without aliasing a pointer. Bytes 00 00 AC 41 read
// as 21.5.
float ReadReal(TSimController &c, std::uint16_t address) {
  std::uint32_t raw = std::uint32_t(Read(c, address, 4));
  float f;
  std::memcpy(&f, &raw, 4);
  return f;
}

// The fixed transfer date is read back from the code header in
// HeadersDirectoryAndAlcZipHoldTogether.
TSimConfig Model(std::uint16_t model) {
  TSimConfig config;
  config.Model = model;
  config.TransferDate = 123456789;
  return config;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

TEST(SimFrames, AnswerFrameIsLaidOutWithoutCommandAndPassword) {
  // The answer of the frame codec's own example: data 01 02 from NAD 1000 to NAD 1.
  const TBytes expected =
      B({0xAA, 0x55, 0x04, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x02, 0x71, 0x31});
  // The 18 bytes are the 12-byte start, length and NAD header, then length 4 (direction, reserved
  // byte and two data bytes), then the 2-byte checksum.
  EXPECT_EQ(BuildAnswerFrame(1000, 1, md_ACK, B({1, 2})), expected);
}

TEST(SimFrames, RequestParsesIntoCommandDataAndPassword) {
  TSimRequest r;
  std::string why;
  // The sender NAD 1 comes from the Request helper; 0xBEEF must come back as the password
  // checksum.
  ASSERT_TRUE(ParseSimRequest(Request(1000, 0x31, B({0x10, 0, 4, 0}), 0xBEEF), r, why)) << why;
  EXPECT_EQ(r.SenderNAD, 1);
  EXPECT_EQ(r.ReceiverNAD, 1000);
  EXPECT_EQ(r.Command, 0x31);
  EXPECT_EQ(r.Data, B({0x10, 0, 4, 0}));
  EXPECT_EQ(r.PasswordCRC, 0xBEEF);
}

TEST(SimFrames, LargestRequestBeyondTheAnswerLimitIsAccepted) {
  // A write of 1019 bytes makes 1023 data bytes: length field 1028, above what an answer may have.
  TBytes data = Cat(Le({{0x600, 2}, {1019, 2}}), TBytes(1019, 0x5A));
  TSimRequest r;
  std::string why;
  // A request's length field is the data plus 5 (direction, reserved, command and two password
  // bytes): 1023 + 5 = 1028.
  ASSERT_TRUE(ParseSimRequest(Request(1000, 0x22, data), r, why)) << why;
  EXPECT_EQ(r.Data, data);
  TBytes broken = Request(1000, 0x22, data);
  // Byte 100 lies inside the data, so only the checksum can catch the flip.
  broken[100] ^= 1;
  EXPECT_FALSE(ParseSimRequest(broken, r, why));
  EXPECT_EQ(why, "bad checksum");
}

TEST(SimFrames, MalformedDatagramsAreRefusedWithAReason) {
  const TBytes ping = Request(1000, 0x10, {});
  // Flipping all bits of the last checksum byte keeps the length valid.
  TBytes badSum = ping;
  badSum.back() ^= 0xFF;
  TBytes longLength = ping;
  // A request without data has length field 5; only the field is changed, to 1029, one past the
  // 1028 accepted, while the datagram keeps its size.
  longLength[2] = 0x05;
  longLength[3] = 0x04;  // 1029
  struct TCase {
    const char *name;
    TBytes bytes;
    const char *why;
  } cases[] = {
      {"empty", {}, "no frame"},
      {"no start", B({0x55, 0xAA, 5, 0, 1, 0, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0x10, 0, 0, 0, 0}), "no frame"},
      {"truncated", TBytes(ping.begin(), ping.end() - 1), "truncated"},
      {"bad checksum", badSum, "bad checksum"},
      {"length too large", longLength, "bad length"},
      {"no command", BuildAnswerFrame(1, 1000, md_REQ, B({})), "short request"},
  };
  // Each case must fail with its exact reason text, not just fail.
  for (const auto &c : cases) {
    TSimRequest r;
    std::string why;
    EXPECT_FALSE(ParseSimRequest(c.bytes, r, why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Memory images
// ---------------------------------------------------------------------------

class SimImages : public ::testing::TestWithParam<std::uint16_t> {};

// Runs for models 4 and 12 (see the instantiation). Model 4 keeps its program header at the fixed
// Model4CodeHeaderAddress; other models follow the kernel's plc_head_adr, which defaults to
// 0x60000.
TEST_P(SimImages, HeadersDirectoryAndAlcZipHoldTogether) {
  const std::uint16_t model = GetParam();
  TSimController c(Model(model));
  const TKernelHeader &k = c.KernelHeader();
  // The unary plus makes a temporary copy, since EXPECT_EQ takes references and a reference cannot
  // bind to a member of a packed record.
  EXPECT_EQ(+k.model, model);
  EXPECT_EQ(+k.magic, rizar::MagicForModel(model));
  const std::int32_t headAt = model == 4 ? rizar::Model4CodeHeaderAddress : k.plc_head_adr;
  EXPECT_EQ(c.ProgramHeaderAddress(), headAt);
  if (model != 4) {
    EXPECT_EQ(+k.plc_head_adr, 0x60000);
  }

  const TCodeHeader h = c.CodeHeader();
  EXPECT_EQ(+h.empty, 0);
  EXPECT_EQ(+h.magic, rizar::MagicForModel(model));
  EXPECT_EQ(+h.transfer_date, 123456789);
  ASSERT_GE(+h.file_count, 2);
  EXPECT_NE(+h.file_adr % 256, 0) << "the directory should not start on a segment boundary";

  std::vector<std::string> names;
  std::optional<TFileDirEntry> alc;
  // Entries are copied with memcpy from file_adr + i * sizeof(entry) rather than read through a
  // cast pointer into packed memory.
  for (int i = 0; i < h.file_count; ++i) {
    TFileDirEntry e;
    std::memcpy(&e, &c.CodeMemory()[std::size_t(h.file_adr) + sizeof e * i], sizeof e);
    ASSERT_GE(+e.name_length, 1);
    ASSERT_LE(+e.name_length, 32);
    names.emplace_back(reinterpret_cast<const char *>(e.name), e.name_length);
    if (names.back() == "alc.zip") alc = e;
  }
  ASSERT_TRUE(alc);
  // alc.zip must be the last entry, not just present.
  EXPECT_EQ(names.back(), "alc.zip") << "another file comes first";
  ASSERT_GT(+alc->size, 0);
  // The bytes at alc.zip's address and size must equal AlcZip, unzip to exactly one entry, and
  // that entry must be the allocation text for the model.
  TMemoryStream zipBytes(
      TBytes(c.CodeMemory().begin() + alc->address, c.CodeMemory().begin() + alc->address + alc->size));
  EXPECT_EQ(zipBytes.Bytes(), c.AlcZip());
  TZipFile zip;
  zip.LoadFromStream(zipBytes);
  ASSERT_EQ(zip.Count(), 1);
  const TBytes text = zip.Uncompressed(0);
  EXPECT_EQ(std::string(text.begin(), text.end()), SimRoomAllocationText(model));
}

INSTANTIATE_TEST_SUITE_P(Models, SimImages, ::testing::Values(4, 12));

TEST(SimImages, ExtraFilesComeBetweenInfoAndAlcZip) {
  for (const int extra : {297, SimMaxExtraFiles}) {
    for (const std::uint16_t model : {std::uint16_t{4}, std::uint16_t{12}}) {
      TSimConfig config = Model(model);
      config.ExtraFiles = extra;
      TSimController c(config);
      const TCodeHeader h = c.CodeHeader();
      // The directory holds one entry at index 0 that is not checked here, then info.txt, the
      // extras named extra0 to extra(N-1), and alc.zip last: 297 extras give 300 entries.
      ASSERT_EQ(+h.file_count, extra + 3);
      std::vector<std::string> names;
      // Declared outside the loop so that afterwards it holds the last entry, alc.zip.
      TFileDirEntry e{};
      for (int i = 0; i < h.file_count; ++i) {
        std::memcpy(&e, &c.CodeMemory()[std::size_t(h.file_adr) + sizeof e * i], sizeof e);
        names.emplace_back(reinterpret_cast<const char *>(e.name), e.name_length);
      }
      EXPECT_EQ(names[1], "info.txt");
      EXPECT_EQ(names[2], "extra0.txt");
      EXPECT_EQ(names[std::size_t(extra) + 1], "extra" + std::to_string(extra - 1) + ".txt");
      EXPECT_EQ(names.back(), "alc.zip");
      const std::int32_t address = e.address, size = e.size;  // out of the packed record
      EXPECT_EQ(address, c.AlcAddress());
      EXPECT_EQ(TBytes(c.CodeMemory().begin() + address, c.CodeMemory().begin() + address + size), c.AlcZip());
    }
  }
}

// For model 4 a HeadAddress of 0x40000 is ignored; the header stays at 0x20000.
TEST(SimImages, Model4IgnoresTheHeadAddressOption) {
  TSimConfig config = Model(4);
  config.HeadAddress = 0x40000;
  TSimController c(config);
  EXPECT_EQ(c.ProgramHeaderAddress(), 0x20000);
  EXPECT_EQ(+c.CodeHeader().magic, rizar::MagicModel4);
}

// Models other than 4 move both the kernel's plc_head_adr and the program header to HeadAddress.
TEST(SimImages, OtherModelsFollowTheHeadAddressOption) {
  TSimConfig config = Model(10);
  config.HeadAddress = 0x30000;
  TSimController c(config);
  EXPECT_EQ(+c.KernelHeader().plc_head_adr, 0x30000);
  EXPECT_EQ(c.ProgramHeaderAddress(), 0x30000);
  EXPECT_EQ(+c.CodeHeader().magic, rizar::MagicModel10Up);
  config.HeadAddress = 0x10000;  // inside the kernel
  // The braces build a temporary controller, so only the constructor's throw is checked.
  EXPECT_THROW(TSimController{config}, std::invalid_argument);
}

// With DemoRoom false, the given text is zipped byte for byte and no room object exists.
TEST(SimImages, ServedAllocationTextIsZippedAsGiven) {
  TSimConfig config = Model(12);
  config.AlcText = ";CPU Rured-2 x\n0400 0 1 0 1 global bit lamp\n";
  config.DemoRoom = false;
  TSimController c(config);
  TMemoryStream s(c.AlcZip());
  TZipFile zip;
  zip.LoadFromStream(s);
  ASSERT_EQ(zip.Count(), 1);
  const TBytes text = zip.Uncompressed(0);
  EXPECT_EQ(std::string(text.begin(), text.end()), config.AlcText);
  EXPECT_EQ(c.Room(), nullptr);
}

// Each ReplaceProgram must raise the date strictly, even when two calls come back to back.
TEST(SimImages, ReplacingTheProgramGivesALaterTransferDate) {
  TSimController c(Model(12));
  const std::int32_t before = c.TransferDate();
  c.ReplaceProgram();
  EXPECT_GT(c.TransferDate(), before);
  const std::int32_t second = c.TransferDate();
  c.ReplaceProgram();
  EXPECT_GT(c.TransferDate(), second);
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

TEST(SimCommands, StatusFollowsProgramAndOptions) {
  // By default the answer is system byte 1 and program byte 2. Stopped gives program byte 0, and
  // the override sends StatusSys and StatusPlc unchanged.
  TSimController running(Model(12));
  EXPECT_EQ(running.Execute(rizar::cmdReadStatus, {}).Data, B({1, 2}));

  TSimConfig stopped = Model(12);
  stopped.Stopped = true;
  EXPECT_EQ(TSimController(stopped).Execute(rizar::cmdReadStatus, {}).Data, B({1, 0}));

  TSimConfig raw = Model(12);
  raw.HasStatusOverride = true;
  raw.StatusSys = 5;
  raw.StatusPlc = 2;
  EXPECT_EQ(TSimController(raw).Execute(rizar::cmdReadStatus, {}).Data, B({5, 2}));
}

// The answer is the 88 bytes of the in-memory kernel header record.
TEST(SimCommands, KernelHeaderAnswerIsTheRecord) {
  TSimController c(Model(4));
  const TSimAnswer a = c.Execute(rizar::cmdReadKernelHeader, {});
  ASSERT_EQ(a.Direction, md_ACK);
  ASSERT_EQ(a.Data.size(), 88u);
  EXPECT_EQ(std::memcmp(a.Data.data(), &c.KernelHeader(), 88), 0);
}

TEST(SimCommands, BlockReadsAndWritesOfBothMemories) {
  TSimController c(Model(12));
  // Code: segment 0x600 is the program header.
  TSimAnswer a = c.Execute(rizar::cmdReadCode, Le({{0x600, 2}, {82, 2}}));
  ASSERT_EQ(a.Direction, md_ACK);
  ASSERT_EQ(a.Data.size(), 82u);
  EXPECT_EQ(std::memcmp(a.Data.data(), &c.CodeMemory()[0x60000], 82), 0);

  ASSERT_EQ(c.Execute(rizar::cmdWriteCode, Cat(Le({{0x700, 2}, {3, 2}}), B({7, 8, 9}))).Direction, md_ACK);
  EXPECT_EQ(c.Execute(rizar::cmdReadCode, Le({{0x700, 2}, {3, 2}})).Data, B({7, 8, 9}));

  // Data addresses are byte addresses; 0xFFFE plus 2 bytes reaches the last byte of 64 KiB.
  ASSERT_EQ(c.Execute(rizar::cmdWriteData, Cat(Le({{0xFFFE, 2}, {2, 2}}), B({0x34, 0x12}))).Direction, md_ACK);
  EXPECT_EQ(c.Execute(rizar::cmdReadData, Le({{0xFFFE, 2}, {2, 2}})).Data, B({0x34, 0x12}));
  // The panel's write test: zero bytes at address 0.
  EXPECT_EQ(c.Execute(rizar::cmdWriteData, Le({{0, 2}, {0, 2}})).Direction, md_ACK);
}

// From the cases: segment 0x7FF plus 256 bytes ends at 0x80000, the end of code memory. A
// 1022-byte read gives an answer length of 1024, the largest allowed. Writes below segment 0x200
// hit the kernel and get md_BADFLASH. A 1020-byte write makes 1024 data bytes, length 1029.
TEST(SimCommands, BadParametersAreRefused) {
  TSimController c(Model(12));
  struct TCase {
    const char *name;
    std::uint8_t command;
    TBytes data;
    TMessageDirection expected;
  } cases[] = {
      {"code read past the end", rizar::cmdReadCode, Le({{0x7FF, 2}, {257, 2}}), md_BADPARA},
      {"code read of the last byte", rizar::cmdReadCode, Le({{0x7FF, 2}, {256, 2}}), md_ACK},
      {"code read larger than an answer", rizar::cmdReadCode, Le({{0x600, 2}, {1023, 2}}), md_BADPARA},
      {"code read of the largest answer", rizar::cmdReadCode, Le({{0x600, 2}, {1022, 2}}), md_ACK},
      {"code read short request", rizar::cmdReadCode, Le({{0x600, 2}}), md_BADPARA},
      {"code write into the kernel", rizar::cmdWriteCode, Cat(Le({{0x1FF, 2}, {1, 2}}), B({0})), md_BADFLASH},
      {"code write above the kernel", rizar::cmdWriteCode, Cat(Le({{0x200, 2}, {1, 2}}), B({0})), md_ACK},
      {"code write with missing bytes", rizar::cmdWriteCode, Cat(Le({{0x700, 2}, {4, 2}}), B({0, 0})), md_BADPARA},
      {"code write too large", rizar::cmdWriteCode, Cat(Le({{0x700, 2}, {1020, 2}}), TBytes(1020)), md_BADPARA},
      {"data read past 64 KiB", rizar::cmdReadData, Le({{0xFFFF, 2}, {2, 2}}), md_BADPARA},
      {"data write past 64 KiB", rizar::cmdWriteData, Cat(Le({{0xFFFF, 2}, {2, 2}}), B({1, 2})), md_BADPARA},
      {"data write with extra bytes", rizar::cmdWriteData, Cat(Le({{0x10, 2}, {1, 2}}), B({1, 2})), md_BADPARA},
      {"random read past 64 KiB", rizar::cmdReadRandom, Le({{0, 2}, {0, 2}, {1, 2}, {0xFFFD, 2}}), md_BADPARA},
      {"random read short table", rizar::cmdReadRandom, Le({{2, 2}, {0, 2}, {0, 2}, {0x10, 2}}), md_BADPARA},
      {"random read too many values", rizar::cmdReadRandom, Cat(Le({{0, 2}, {0, 2}, {256, 2}}), TBytes(512, 0)),
       md_BADPARA},
      {"random write missing value", rizar::cmdWriteRandom, Cat(Le({{0, 2}, {1, 2}, {0, 2}, {0x10, 2}}), B({1})),
       md_BADPARA},
      {"flash init without data", rizar::cmdFlashInit, {}, md_BADPARA},
      {"unknown command", 0x12, {}, md_BADCMD},
      {"unknown command 0xFF", 0xFF, B({1, 2, 3}), md_BADCMD},
  };
  // Execute is called directly, without frames or password checks.
  for (const auto &k : cases) EXPECT_EQ(c.Execute(k.command, k.data).Direction, k.expected) << k.name;
}

TEST(SimCommands, RandomAccessOfEverySizeClass) {
  TSimController c(Model(12));
  // The variable access example: a bit at 0x0010, an int at 0x0102, a real at 0x0200.
  const TBytes table = Le({{1, 2}, {1, 2}, {1, 2}, {0x0010, 2}, {0x0102, 2}, {0x0200, 2}});
  // Values are laid out in table order: 05, then 18 FC for -1000, then 00 00 AC 41 for 21.5.
  const TBytes values = B({0x05, 0x18, 0xFC, 0x00, 0x00, 0xAC, 0x41});
  ASSERT_EQ(c.Execute(rizar::cmdWriteRandom, Cat(table, values)).Direction, md_ACK);
  EXPECT_EQ(Read(c, 0x0010, 1), 5);
  EXPECT_EQ(Read(c, 0x0102, 2), -1000);
  EXPECT_FLOAT_EQ(ReadReal(c, 0x0200), 21.5f);
  const TSimAnswer a = c.Execute(rizar::cmdReadRandom, table);
  ASSERT_EQ(a.Direction, md_ACK);
  EXPECT_EQ(a.Data, values);
  // Three zero counts: an empty answer.
  const TSimAnswer empty = c.Execute(rizar::cmdReadRandom, Le({{0, 2}, {0, 2}, {0, 2}}));
  EXPECT_EQ(+empty.Direction, md_ACK);
  EXPECT_TRUE(+empty.Data.empty());
}

TEST(SimCommands, RefusedRandomWriteChangesNothing) {
  TSimController c(Model(12));
  // The first value is fine, the second lies past the end of data memory.
  const TBytes request = Cat(Le({{2, 2}, {0, 2}, {0, 2}, {0x0300, 2}, {0xFFFF, 2}}), B({1, 2}));
  ASSERT_EQ(c.Execute(rizar::cmdWriteRandom, request).Direction, md_ACK) << "the last byte is inside";
  // A 2-byte value at 0xFFFF would end past 64 KiB. The whole write is refused and memory must
  // match the snapshot, so the valid 1-byte value at 0x0301 must not be written either.
  const TBytes bad = Cat(Le({{1, 2}, {1, 2}, {0, 2}, {0x0301, 2}, {0xFFFF, 2}}), B({1, 2, 3}));
  TBytes snapshot(c.DataMemory().begin(), c.DataMemory().end());
  EXPECT_EQ(c.Execute(rizar::cmdWriteRandom, bad).Direction, md_BADPARA);
  EXPECT_EQ(TBytes(c.DataMemory().begin(), c.DataMemory().end()), snapshot);
}

TEST(SimCommands, FlashInitErasesTheProgramAndDataInitResetsTheRoom) {
  TSimController c(Model(12));
  Write(c, simroom::TempSetpoint, 2, 180);
  // Sector 6 holds the program; the kernel sectors stay whatever the flags say.
  ASSERT_EQ(c.Execute(rizar::cmdFlashInit, B({0xFF, 0})).Direction, md_ACK);
  EXPECT_EQ(+c.CodeHeader().empty, 0xFFFF);
  EXPECT_EQ(c.Execute(rizar::cmdReadStatus, {}).Data, B({1, 3}));
  EXPECT_EQ(Read(c, simroom::TempSetpoint, 2), 180) << "clear_plc_var 0 keeps the data";
  ASSERT_EQ(c.Execute(rizar::cmdFlashInit, B({0x40, 1})).Direction, md_ACK);
  // clear_plc_var 1 zeroes the data as well.
  EXPECT_EQ(Read(c, simroom::TempSetpoint, 2), 0);

  ASSERT_EQ(c.Execute(rizar::cmdDataInit, {}).Direction, md_ACK);
  // DataInit restores the room's starting values, with the setpoint at 215 in tenths of a degree.
  EXPECT_EQ(Read(c, simroom::TempSetpoint, 2), 215);

  // A new transfer brings the program back.
  c.ReplaceProgram();
  EXPECT_EQ(c.Execute(rizar::cmdReadStatus, {}).Data, B({1, 2}));
}

TEST(SimCommands, FailCommandAnswersWithItsDirectionAsOftenAsAsked) {
  TSimConfig config = Model(12);
  config.FailCommand = rizar::cmdReadRandom;
  config.FailDirection = md_NOTREADY;
  // Only cmdReadRandom is affected, and only for its first two calls; the ping before them is
  // answered normally.
  config.FailCount = 2;
  TSimController c(config);
  const TBytes none = Le({{0, 2}, {0, 2}, {0, 2}});
  EXPECT_EQ(c.Execute(rizar::cmdPing, {}).Direction, md_ACK);
  EXPECT_EQ(c.Execute(rizar::cmdReadRandom, none).Direction, md_NOTREADY);
  EXPECT_EQ(c.Execute(rizar::cmdReadRandom, none).Direction, md_NOTREADY);
  EXPECT_EQ(c.Execute(rizar::cmdReadRandom, none).Direction, md_ACK);
}

// ---------------------------------------------------------------------------
// Datagrams: addressing, password, log record
// ---------------------------------------------------------------------------

TEST(SimDatagrams, AnswersOnlyItsOwnNADWithTheRightPassword) {
  TSimConfig config = Model(12);
  config.HasPassword = true;
  config.Password = u"geheim";
  TSimController c(config);
  const std::uint16_t crc = PasswordChecksum(u"geheim");

  TSimLogRecord r1;
  // A correct checksum gets an answer from NAD 1000 back to sender 1.
  auto ok = c.HandleDatagram(Request(1000, 0x11, {}, crc), r1);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, BuildAnswerFrame(1000, 1, md_ACK, B({1, 2})));
  EXPECT_TRUE(r1.Answered);
  EXPECT_EQ(r1.Direction, md_ACK);
  EXPECT_EQ(r1.Command, 0x11);

  TSimLogRecord r2;
  // A wrong checksum is still answered, with md_BADPASS and no data.
  auto refused = c.HandleDatagram(Request(1000, 0x11, {}, 0), r2);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, BuildAnswerFrame(1000, 1, md_BADPASS, {}));

  TSimLogRecord r3;
  // A frame for another NAD gets no answer. The record logs it with the NAD the frame was
  // addressed to.
  EXPECT_FALSE(c.HandleDatagram(Request(1001, 0x11, {}, crc), r3));
  EXPECT_FALSE(r3.Answered);
  EXPECT_EQ(r3.Note, "other NAD");
  EXPECT_EQ(r3.NAD, 1001);
}

TEST(SimDatagrams, NoPasswordAcceptsAnyChecksum) {
  TSimController c(Model(12));
  TSimLogRecord r;
  // Without a password, any checksum, here 0x1234, is accepted.
  auto a = c.HandleDatagram(Request(1000, 0x10, {}, 0x1234), r);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, BuildAnswerFrame(1000, 1, md_ACK, {}));
}

TEST(SimDatagrams, LogRecordHoldsTheCommandDataOnly) {
  TSimController c(Model(12));
  TSimLogRecord r;
  ASSERT_TRUE(c.HandleDatagram(Request(1000, 0x31, B({0x10, 0x00, 0x02, 0x00}), 0xABCD), r));
  // Only the command data is logged; the 0xABCD checksum is left out.
  EXPECT_EQ(r.DataHex, "10000200");
  EXPECT_EQ(r.SenderNAD, 1);
}

TEST(SimDatagrams, OversizedAndMalformedAreDroppedUnanswered) {
  TSimController c(Model(12));
  TSimLogRecord big;
  TBytes huge = Request(1000, 0x10, {});
  // A 3000-byte datagram is dropped as oversized, even though it starts with a valid frame.
  huge.resize(3000, 0);
  EXPECT_FALSE(c.HandleDatagram(huge, big));
  EXPECT_EQ(big.Note, "oversized");
  EXPECT_FALSE(big.Answered);

  TSimLogRecord answer;
  // A well-formed frame with direction md_ACK is refused as not being a request.
  EXPECT_FALSE(c.HandleDatagram(BuildAnswerFrame(1, 1000, md_ACK, B({1, 2, 3})), answer));
  EXPECT_EQ(answer.Note, "not a request");
}

// Random requests with valid frames: every command code with data of random
// length and content. The controller must answer each one and stay sound
// (the sanitizers watch every memory access).
TEST(SimDatagrams, RandomRequestsAreAnsweredSafely) {
  TSimController c(Model(12));
  // A fixed seed makes every run send the same requests, so a failure repeats.
  TSimRandom random(2024);
  // Next() lies in [0, 1), so next(bound) yields 0 to bound-1.
  auto next = [&](int bound) { return int(random.Next() * bound); };
  for (int i = 0; i < 3000; ++i) {
    // Odd rounds use command codes 0x10 to 0x3F; even rounds use any byte.
    const std::uint8_t command = i % 2 ? std::uint8_t(0x10 + next(0x30)) : std::uint8_t(next(256));
    TBytes data;
    // Mostly plausible headers (small counts, sizes and addresses), sometimes anything.
    const int length = next(4) == 0 ? next(1024) : next(24);
    // Odd positions are the high bytes of little-endian 16-bit fields. Two times in three they get
    // 0 to 3, which keeps counts, sizes and addresses small.
    for (int k = 0; k < length; ++k) data.push_back(std::uint8_t(k % 2 && next(3) ? next(4) : next(256)));
    TSimLogRecord record;
    auto answer = c.HandleDatagram(Request(1000, command, data), record);
    ASSERT_TRUE(answer) << "command " << int(command);
    // An answer is a frame too; its length field must fit a client's parser.
    ASSERT_GE(answer->size(), 16u);
    EXPECT_LE(answer->size(), std::size_t(RizarMaxParseLength) + 14);
    // The frame size must be the length field plus 14 (12 header bytes and 2 checksum bytes).
    EXPECT_EQ(answer->size(), std::size_t((*answer)[2] | ((*answer)[3] << 8)) + 14);
  }
}

// ---------------------------------------------------------------------------
// The demo room
// ---------------------------------------------------------------------------

TEST(SimRoom, AllocationBindsEveryRoleToAGlobalOfAReadableType) {
  TRuredVarList list;
  list.LoadFromStr(SimRoomAllocationText(12));
  // Every one of the 28 roles must name a global whose type has a nonzero width.
  ASSERT_EQ(SimRoomRoles().size(), 28u);
  for (const TSimRoleBinding &role : SimRoomRoles()) {
    const TRuredVar *v = list.FindByName(role.VarName);
    ASSERT_NE(v, nullptr) << role.VarName;
    EXPECT_EQ(v->Scope(), vsGlobal) << role.VarName;
    EXPECT_GT(VarTypWidth(v->Typ()), 0) << role.VarName;
  }
  // Local, register and constant lines are parsed and dropped; an offset line and arrays stay.
  EXPECT_EQ(list.FindByName("TickCount"), nullptr);
  EXPECT_EQ(list.FindByName("StatusReg"), nullptr);
  EXPECT_EQ(list.FindByName("MaxSetpoint"), nullptr);
  ASSERT_NE(list.FindByName("ValveOpening"), nullptr);
  EXPECT_EQ(list.FindByName("ValveOpening")->RealAddress(), simroom::ValveOpening);
  ASSERT_NE(list.FindByName("BlindPos"), nullptr);
  EXPECT_EQ(list.FindByName("BlindPos")->ArrayCount(), 4);
  EXPECT_EQ(list.FindByName("TempOutdoor")->Typ(), vtReal);
  EXPECT_EQ(list.FindByName("FanBoostTime")->Typ(), vtTimer);
}

TEST(SimRoom, RoleAddressesMatchTheAllocation) {
  TRuredVarList list;
  list.LoadFromStr(SimRoomAllocationText(12));
  struct TCase {
    const char *name;
    std::uint16_t address;
  } cases[] = {{"Light2", simroom::Light0 + 2},
               {"Dimmer3", simroom::Dimmer0 + 6},
               {"Blind1Setpoint", simroom::BlindSetpoint0 + 2},
               {"TempOutdoor", simroom::TempOutdoor},
               {"Humidity", simroom::Humidity},
               {"TempIndoor", simroom::TempIndoor},
               {"TempSetpoint", simroom::TempSetpoint},
               {"ThermostatOn", simroom::ThermostatOn},
               {"IndicatorHvac", simroom::IndicatorHvac},
               {"IndicatorTimer", simroom::IndicatorTimer},
               {"PresencePreset", simroom::PresencePreset},
               {"PresenceTimer", simroom::PresenceTimer},
               {"PresenceRequest", simroom::PresenceRequest},
               {"FanSpeed", simroom::FanSpeed},
               {"FanLimit", simroom::FanLimit},
               {"FanMaxRequest", simroom::FanMaxRequest},
               {"DoorOpenRequest", simroom::DoorOpenRequest}};
  for (const auto &k : cases) {
    const TRuredVar *v = list.FindByName(k.name);
    ASSERT_NE(v, nullptr) << k.name;
    EXPECT_EQ(v->RealAddress(), k.address) << k.name;
  }
}

// Each Tick advances the room model by one step; the presence timer counts down one unit per 10
// ticks.
class SimRoomTicks : public ::testing::Test {
protected:
  TSimController c{Model(12)};
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) c.Tick();
  }
};

TEST_F(SimRoomTicks, KeepsMovingWhenLeftAlone) {
  const float outdoor = ReadReal(c, simroom::TempOutdoor);
  const std::int32_t indoor = Read(c, simroom::TempIndoor, 2);
  Run(20);
  EXPECT_NE(ReadReal(c, simroom::TempOutdoor), outdoor);
  // Temperatures are in tenths of a degree. The HVAC indicator is 1 while heating, 2 while
  // cooling, and 0 at the setpoint.
  EXPECT_GT(Read(c, simroom::TempIndoor, 2), indoor) << "heating toward the setpoint 21.5";
  EXPECT_EQ(Read(c, simroom::IndicatorHvac, 2), 1);
  Run(600);
  EXPECT_NEAR(Read(c, simroom::TempIndoor, 2), 215, 1);
  EXPECT_EQ(Read(c, simroom::IndicatorHvac, 2), 0);
  const std::int32_t humidity = Read(c, simroom::Humidity, 2);
  EXPECT_GE(+humidity, 0);
  EXPECT_LE(+humidity, 100);
}

TEST_F(SimRoomTicks, CoolsTowardALowerSetpointAndStopsWithTheThermostat) {
  Write(c, simroom::TempSetpoint, 2, 180);
  Run(20);
  // A setpoint of 18.0 below the room temperature switches to cooling.
  EXPECT_EQ(Read(c, simroom::IndicatorHvac, 2), 2);
  EXPECT_LT(Read(c, simroom::TempIndoor, 2), 205);
  // Switching the thermostat off clears both the HVAC and auto indicators on the next tick.
  Write(c, simroom::ThermostatOn, 1, 0);
  Run(1);
  EXPECT_EQ(Read(c, simroom::IndicatorHvac, 2), 0);
  EXPECT_EQ(Read(c, simroom::IndicatorAuto, 1), 0);
}

TEST_F(SimRoomTicks, PresenceRequestStartsTheTimerAndIsReset) {
  Write(c, simroom::PresencePreset, 4, 30);
  Write(c, simroom::PresenceRequest, 1, 1);
  Run(1);
  // The request is consumed on the first tick and the timer is loaded from the 30 preset. 50 ticks
  // take it to 25; 300 more end at 0 and clear the indicator.
  EXPECT_EQ(Read(c, simroom::PresenceRequest, 1), 0);
  EXPECT_EQ(Read(c, simroom::PresenceTimer, 4), 30);
  EXPECT_EQ(Read(c, simroom::IndicatorTimer, 1), 1);
  Run(10 * 5);
  EXPECT_EQ(Read(c, simroom::PresenceTimer, 4), 25);
  Run(10 * 30);
  EXPECT_EQ(Read(c, simroom::PresenceTimer, 4), 0);
  EXPECT_EQ(Read(c, simroom::IndicatorTimer, 1), 0);
}

TEST_F(SimRoomTicks, DoorRequestIsResetAfterASecond) {
  // The request stays set through DoorOpenTicks ticks and is cleared on the next one. The lock
  // indicator is 0 while the door is open and 1 after.
  Write(c, simroom::DoorOpenRequest, 1, 1);
  Run(1);
  EXPECT_EQ(Read(c, simroom::IndicatorLock, 1), 0);
  Run(simroom::DoorOpenTicks - 1);
  EXPECT_EQ(Read(c, simroom::DoorOpenRequest, 1), 1);
  Run(1);
  EXPECT_EQ(Read(c, simroom::DoorOpenRequest, 1), 0);
  EXPECT_EQ(Read(c, simroom::IndicatorLock, 1), 1);
}

TEST_F(SimRoomTicks, FanStaysWithinItsLimitAndBoostsOnRequest) {
  // FanLimit caps the speed at 1. A boost request is consumed and gives speed 3 for FanBoostTicks,
  // then the speed falls back to the limit; limit 0 stops the fan.
  Write(c, simroom::TempSetpoint, 2, 300);  // a large demand: full speed wanted
  Write(c, simroom::FanLimit, 2, 1);
  Run(50);
  EXPECT_EQ(Read(c, simroom::FanSpeed, 2), 1);
  Write(c, simroom::FanMaxRequest, 1, 1);
  Run(1);
  EXPECT_EQ(Read(c, simroom::FanMaxRequest, 1), 0);
  EXPECT_EQ(Read(c, simroom::FanSpeed, 2), 3);
  EXPECT_GT(Read(c, simroom::FanBoostTime, 4), 0);
  Run(simroom::FanBoostTicks + 20);
  EXPECT_EQ(Read(c, simroom::FanSpeed, 2), 1);
  Write(c, simroom::FanLimit, 2, 0);
  Run(1);
  EXPECT_EQ(Read(c, simroom::FanSpeed, 2), 0);
}

TEST_F(SimRoomTicks, BlindsMoveTowardTheirSetpointsInSteps) {
  Write(c, simroom::BlindSetpoint0 + 2, 2, 35);  // blind 1 from 25
  // Blinds move one unit per tick: 25 becomes 26 after one tick and holds at 35 after 21.
  Run(1);
  EXPECT_EQ(Read(c, simroom::BlindPos + 2, 2), 26);
  Run(20);
  EXPECT_EQ(Read(c, simroom::BlindPos + 2, 2), 35);
  Write(c, simroom::BlindSetpoint0, 2, 150);  // clamped to 100
  Run(200);
  EXPECT_EQ(Read(c, simroom::BlindPos, 2), 100);
}

TEST_F(SimRoomTicks, LightsAndDimmersFollowEachOther) {
  // Switching on a light whose dimmer is 0 sets the dimmer to 100, and dimming to 0 switches it
  // off. Raising the dimmer of an off light turns it on only when the level was 0.
  Write(c, simroom::Light0 + 1, 1, 1);  // light 1 on at level 0
  Run(1);
  EXPECT_EQ(Read(c, simroom::Dimmer0 + 2, 2), 100);
  Write(c, simroom::Dimmer0 + 2, 2, 0);
  Run(1);
  EXPECT_EQ(Read(c, simroom::Light0 + 1, 1), 0);
  Write(c, simroom::Dimmer0 + 4, 2, 60);  // light 2 is off; raising its dimmer from 40 keeps it off
  Run(1);
  EXPECT_EQ(Read(c, simroom::Light0 + 2, 1), 0);
  Write(c, simroom::Dimmer0 + 6, 2, 30);  // light 3 off at 0: raising switches it on
  Run(1);
  EXPECT_EQ(Read(c, simroom::Light0 + 3, 1), 1);
}

TEST_F(SimRoomTicks, WrittenSensorValuesAreTakenAsTheNewState) {
  // With the thermostat off, a written indoor temperature is kept as the room's state.
  Write(c, simroom::ThermostatOn, 1, 0);
  Write(c, simroom::TempIndoor, 2, 250);
  Run(1);
  EXPECT_NEAR(Read(c, simroom::TempIndoor, 2), 250, 1);
}

TEST(SimRoom, StandsStillWhenTheProgramIsStopped) {
  TSimConfig config = Model(12);
  config.Stopped = true;
  TSimController c(config);
  // A stopped program leaves every byte of data memory unchanged.
  const TBytes before(c.DataMemory().begin(), c.DataMemory().end());
  for (int i = 0; i < 20; ++i) c.Tick();
  EXPECT_EQ(TBytes(c.DataMemory().begin(), c.DataMemory().end()), before);
}

// ---------------------------------------------------------------------------
// Options, help, settings, log lines
// ---------------------------------------------------------------------------

TEST(SimOptions, ParsesEveryOption) {
  // Mixes separate values with the --port=0 form. NAD -5 checks that negative numbers are
  // accepted.
  const TSimOptions o = ParseSimOptions({"--address",
                                         "0.0.0.0",
                                         "--port=0",
                                         "--nad",
                                         "-5",
                                         "--model",
                                         "4",
                                         "--head-address",
                                         "0x40000",
                                         "--password",
                                         "pw",
                                         "--frozen",
                                         "--tick",
                                         "50",
                                         "--log",
                                         "l.txt",
                                         "--write-settings",
                                         "s.reg",
                                         "--transfer-date",
                                         "77",
                                         "--stopped",
                                         "--status",
                                         "0:2",
                                         "--fail-command",
                                         "0x33:md_BADPARA",
                                         "--fail-count",
                                         "3",
                                         "--drop-first",
                                         "2",
                                         "--drop-rate",
                                         "0.25",
                                         "--seed",
                                         "9",
                                         "--delay",
                                         "120",
                                         "--split",
                                         "--garbage",
                                         "5",
                                         "--replace-after",
                                         "1.5",
                                         "--extra-files",
                                         "297",
                                         "--answer-to",
                                         "10.0.0.255"});
  EXPECT_EQ(o.Address, "0.0.0.0");
  EXPECT_EQ(o.Port, 0);
  EXPECT_EQ(o.Controller.NAD, -5);
  EXPECT_EQ(o.Controller.Model, 4);
  EXPECT_EQ(o.Controller.HeadAddress, 0x40000);
  EXPECT_TRUE(o.Controller.HasPassword);
  EXPECT_EQ(o.Controller.Password, u"pw");
  EXPECT_TRUE(o.Frozen);
  EXPECT_EQ(o.TickMs, 50);
  EXPECT_EQ(o.LogFile, "l.txt");
  EXPECT_EQ(o.SettingsFile, "s.reg");
  EXPECT_EQ(o.Controller.TransferDate, 77);
  EXPECT_TRUE(o.Controller.Stopped);
  EXPECT_TRUE(o.Controller.HasStatusOverride);
  EXPECT_EQ(o.Controller.StatusSys, 0);
  EXPECT_EQ(o.Controller.StatusPlc, 2);
  EXPECT_EQ(o.Controller.FailCommand, 0x33);
  EXPECT_EQ(o.Controller.FailDirection, md_BADPARA);
  EXPECT_EQ(o.Controller.FailCount, 3);
  EXPECT_EQ(o.DropFirst, 2);
  EXPECT_DOUBLE_EQ(o.DropRate, 0.25);
  EXPECT_EQ(o.Seed, 9u);
  EXPECT_EQ(o.DelayMs, 120);
  EXPECT_TRUE(o.Split);
  EXPECT_EQ(o.Garbage, 5);
  EXPECT_DOUBLE_EQ(o.ReplaceAfter, 1.5);
  EXPECT_EQ(o.Controller.ExtraFiles, 297);
  EXPECT_EQ(o.AnswerTo, "10.0.0.255");
}

TEST(SimOptions, RefusesBadOptions) {
  // Covers unknown options, missing or out-of-range values, a value given to a flag, and malformed
  // pairs and addresses; each must throw std::invalid_argument.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--port", "70000"},
      {"--port"},
      {"--model", "5"},
      {"--model", "x"},
      {"--drop-rate", "1.5"},
      {"--fail-command", "0x33"},
      {"--status", "1"},
      {"--frozen=1"},
      {"--alc", "/nonexistent/alc.txt"},
      {"--nad", "12abc"},
      {"--extra-files", "1001"},
      {"--extra-files", "-1"},
      {"--answer-to", "10.0.0"},
  };
  for (const auto &args : bad) EXPECT_THROW(ParseSimOptions(args), std::invalid_argument) << args[0];
}

TEST(SimOptions, HelpNamesEveryOption) {
  const std::string help = SimHelpText();
  // Besides every option, the help must mention the SIGUSR1 and SIGTERM signals.
  for (const char *option : {"--address",        "--port",        "--nad",        "--model",
                             "--head-address",   "--password",    "--alc",        "--transfer-date",
                             "--frozen",         "--tick",        "--log",        "--print-settings",
                             "--write-settings", "--help",        "--drop-first", "--drop-rate",
                             "--seed",           "--delay",       "--split",      "--garbage",
                             "--fail-command",   "--fail-count",  "--stopped",    "--status",
                             "--replace-after",  "--extra-files", "--answer-to",  "SIGUSR1",
                             "SIGTERM"})
    EXPECT_NE(+help.find(option), std::string::npos) << option;
}

TEST(SimOptions, SettingsBindAllRolesInOrder) {
  TSimOptions o;
  o.Controller.HasPassword = true;
  o.Controller.Password = u"a\"b";
  // The text starts with a fixed header and key. NAD 1000 is written as dword 000003e8, the static
  // IP is loopback with the given port, and a quote in the password is escaped.
  const std::string text = SimSettingsText(o, 40123);
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez]\n", 0),
            0u);
  EXPECT_NE(text.find("\"RuredNad\"=dword:000003e8\n"), std::string::npos);
  EXPECT_NE(text.find("\"RuredStaticIP\"=\"127.0.0.1:40123\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"RizarPassword\"=\"a\\\"b\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"UserName\"="), std::string::npos);
  std::size_t at = 0;
  for (const TSimRoleBinding &role : SimRoomRoles()) {
    const std::string line = std::string("\"") + role.RoleValue + "\"=\"" + role.VarName + "\"\n";
    const std::size_t found = text.find(line);
    ASSERT_NE(found, std::string::npos) << line;
    // Role lines must appear in SimRoomRoles order; the first must come after the start of the
    // text.
    EXPECT_GT(found, at) << "role order";
    at = found;
  }
  // Port 0 leaves the static IP line out.
  EXPECT_EQ(SimSettingsText(o, 0).find("RuredStaticIP"), std::string::npos);
}

TEST(SimOptions, LogLineReadsBackThroughTheFixture) {
  TSimLogRecord r;
  r.Time = 1.25;
  r.Source = "127.0.0.1:5000";
  r.NAD = 1000;
  r.SenderNAD = 1;
  r.Command = 0x33;
  r.DataHex = "000001000000";
  r.Answered = true;
  r.Direction = md_ACK;
  r.Note = "a \"quoted\" note";
  TSimLogEntry e;
  // A formatted log line must parse back field for field, including quotes in the note; md_ACK
  // reads back as direction 1.
  ASSERT_TRUE(ParseSimLogLine(FormatSimLogLine(r), e));
  EXPECT_DOUBLE_EQ(e.time, 1.25);
  EXPECT_EQ(e.source, r.Source);
  EXPECT_EQ(e.nad, 1000);
  EXPECT_EQ(e.senderNad, 1);
  EXPECT_EQ(e.command, 0x33);
  EXPECT_EQ(e.dataHex, r.DataHex);
  EXPECT_TRUE(e.answered);
  EXPECT_EQ(e.direction, 1);
  EXPECT_EQ(e.note, r.Note);
}

TEST(SimOptions, GarbageNeverHoldsTheStartPattern) {
  const TBytes g = SimGarbage(200);
  // The check runs on the hex text, so no "AA" pair may appear even across digit pairs. Garbage
  // can therefore never start a frame for the AA55 search.
  EXPECT_EQ(BytesToHex(g.data(), g.size()).find("AA"), std::string::npos);
}

TEST(SimOptions, DropSequenceDependsOnlyOnTheSeed) {
  // Equal seeds give equal sequences in [0, 1); a different seed must differ at least once in 50
  // values.
  TSimRandom a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 50; ++i) {
    const double x = a.Next();
    EXPECT_EQ(x, b.Next());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    differs |= x != c.Next();
  }
  EXPECT_TRUE(differs);
}

TEST(SimOptions, CaptionsOnlyWhenAskedFor) {
  // Caption entries are written only with --captions; default options produce none.
  TSimOptions o = ParseSimOptions({"--captions"});
  const std::string text = SimSettingsText(o, 40123);
  EXPECT_NE(text.find("\"LightsCaption\"=\"lights\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"FanCoilCaption\"=\"fan coil\"\n"), std::string::npos);
  EXPECT_EQ(SimSettingsText(TSimOptions{}, 40123).find("Caption"), std::string::npos);
}
