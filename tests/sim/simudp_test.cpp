// The simulator executable over loopback: raw request frames built by our codec,
// answers parsed by it, the log read through the fixture.
#include "model/uZipFile.h"
#include "tests/sim/SimTestClient.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/sim/uSimRoom.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sends cmdReadKernelHeader and expects an ACK whose data is exactly one TKernelHeader. At most
// sizeof k bytes are copied, so a short answer leaves the rest of the header zero. With no answer
// at all, the all-zero header comes back after the failed expectation.
TKernelHeader ReadKernel(TSimTestClient &client) {
  TKernelHeader k{};
  auto a = client.Request(rizar::cmdReadKernelHeader);
  EXPECT_TRUE(a);
  if (!a) return k;
  EXPECT_EQ(a->Direction, md_ACK);
  EXPECT_EQ(a->Data.size(), sizeof k);
  std::memcpy(&k, a->Data.data(), std::min(a->Data.size(), sizeof k));
  return k;
}

// Reads sizeof(TCodeHeader) bytes of code memory starting at address through ReadCodeStretch. When
// blocks is given, it receives the number of block reads the stretch took. If the read fails, the
// zeroed header is returned.
TCodeHeader ReadHeader(TSimTestClient &client, std::int32_t address, int *blocks = nullptr) {
  TCodeHeader h{};
  auto bytes = client.ReadCodeStretch(address, sizeof h, blocks);
  EXPECT_TRUE(bytes);
  if (bytes) std::memcpy(&h, bytes->data(), sizeof h);
  return h;
}

// Model 4 keeps its program header at a fixed constant, and every other model takes it from
// plc_head_adr in the kernel header. The models test expects 0x20000 for model 4 and 0x60000 for
// model 12.
std::int32_t HeaderAddress(const TKernelHeader &k) {
  return k.model == 4 ? rizar::Model4CodeHeaderAddress : k.plc_head_adr;
}

// Joins width bytes little-endian. Width 2 is sign-extended through int16, so {0x18, 0xFC} gives
// raw 0xFC18 and then -1000. Width 1 is not sign-extended, so 0xFE gives 254. The caller must make
// sure at + width fits in bytes.
std::int32_t Value(const TTestBytes &bytes, std::size_t at, int width) {
  std::uint32_t raw = 0;
  for (int i = 0; i < width; ++i) raw |= std::uint32_t(bytes[at + i]) << (8 * i);
  return width == 2 ? std::int16_t(raw) : std::int32_t(raw);
}

// ReadRandom of one variable.
std::int32_t ReadVar(TSimTestClient &client, std::uint16_t address, int width) {
  // The three flags become the counts of 1-, 2- and 4-byte variables, so a width of 1, 2 or 4
  // yields exactly one variable. Any other width makes all three counts zero. Every table field is
  // two bytes little-endian, with the address after the counts.
  const int c1 = width == 1, c2 = width == 2, c4 = width == 4;
  auto a = client.Request(rizar::cmdReadRandom,
                          Le({{std::uint32_t(c1), 2}, {std::uint32_t(c2), 2}, {std::uint32_t(c4), 2}, {address, 2}}));
  EXPECT_TRUE(a && a->Direction == md_ACK);
  // INT32_MIN marks a failed read, and an answer shorter than width counts as failed too.
  if (!a || a->Data.size() < std::size_t(width)) return INT32_MIN;
  return Value(a->Data, 0, width);
}

// Builds the same table as ReadVar, then appends the value in width bytes. Returns true only when
// the answer is an ACK.
bool WriteVar(TSimTestClient &client, std::uint16_t address, int width, std::int32_t value) {
  const int c1 = width == 1, c2 = width == 2, c4 = width == 4;
  TTestBytes data = Le({{std::uint32_t(c1), 2},
                        {std::uint32_t(c2), 2},
                        {std::uint32_t(c4), 2},
                        {address, 2},
                        {std::uint32_t(value), width}});
  auto a = client.Request(rizar::cmdWriteRandom, data);
  return a && a->Direction == md_ACK;
}

// Sends a request that must stay unanswered, then a ping: the first answer to
// arrive must be the ping's (empty data), so the first request got none.
void ExpectUnanswered(TSimTestClient &client, const TTestBytes &frame) {
  // The bytes go out unchanged, so malformed frames and plain garbage reach the simulator as they
  // are.
  client.SendRaw(frame);
  client.Send(rizar::cmdPing);
  auto a = client.Receive();
  // ASSERT_TRUE in this helper returns only from the helper, so the calling test goes on after a
  // failure.
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Data.empty()) << "an answer came for the ignored request";
}

}  // namespace

// ---------------------------------------------------------------------------
// Basic commands and the memory images
// ---------------------------------------------------------------------------

TEST(SimUdp, PingAndStatus) {
  // --frozen keeps the room's values still, so any value read twice in a test agrees.
  TSimProcess sim({"--frozen"});
  EXPECT_EQ(sim.Address(), "127.0.0.1");
  EXPECT_NE(sim.Port(), 0);
  TSimTestClient client(sim.Address(), sim.Port());
  auto ping = client.Request(rizar::cmdPing);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->Direction, md_ACK);
  // The answer comes from the simulator's default NAD 1000 and goes back to the client's NAD 1.
  EXPECT_EQ(ping->SenderNAD, 1000);
  EXPECT_EQ(ping->ReceiverNAD, 1);
  EXPECT_EQ(ping->Reserved, 0);
  EXPECT_TRUE(ping->Data.empty());
  auto status = client.Request(rizar::cmdReadStatus);
  ASSERT_TRUE(status);
  // By default the status bytes are 1 and 2; --stopped and --status change them, as
  // StoppedAndRawStatus shows.
  EXPECT_EQ(status->Data, (TTestBytes{1, 2}));
}

// Parameterised by model number, with the values given by INSTANTIATE_TEST_SUITE_P below.
class SimUdpModels : public ::testing::TestWithParam<int> {};

// The whole allocation read as the link does it: kernel header, program header,
// directory, alc.zip block by block, then the archive's one entry.
TEST_P(SimUdpModels, KernelHeaderProgramHeaderDirectoryAndAlcZip) {
  const int model = GetParam();
  // A fixed transfer date lets the header field be compared exactly.
  TSimProcess sim({"--frozen", "--model", std::to_string(model), "--transfer-date", "1700000000"});
  TSimTestClient client(sim.Address(), sim.Port());

  const TKernelHeader k = ReadKernel(client);
  EXPECT_EQ(+k.model, model);
  EXPECT_EQ(+k.magic, rizar::MagicForModel(std::uint16_t(model)));
  const std::int32_t headAt = HeaderAddress(k);
  EXPECT_EQ(+headAt, model == 4 ? 0x20000 : 0x60000);

  int blocks = 0;
  const TCodeHeader h = ReadHeader(client, headAt, &blocks);
  EXPECT_EQ(blocks, 5) << "1106 bytes from a segment boundary: four blocks of 256 and one of 82";
  EXPECT_EQ(+h.empty, 0);
  EXPECT_EQ(+h.magic, rizar::MagicForModel(std::uint16_t(model)));
  EXPECT_EQ(+h.transfer_date, 1700000000);
  ASSERT_GT(+h.file_count, 1);
  ASSERT_NE(+h.file_adr, 0);

  // The directory holds file_count entries of FileDirEntrySize bytes each. Each entry is copied
  // out with sizeof e, so these two sizes must agree.
  auto directory = client.ReadCodeStretch(h.file_adr, h.file_count * rizar::FileDirEntrySize);
  ASSERT_TRUE(directory);
  std::optional<TFileDirEntry> alc;
  for (int i = 0; i < h.file_count; ++i) {
    TFileDirEntry e;
    std::memcpy(&e, directory->data() + i * sizeof e, sizeof e);
    // Unused or empty entries are skipped by the length and size checks. The name is not
    // terminated, so only name_length bytes are compared.
    if (e.name_length >= 1 && e.name_length <= 32 && e.size > 0 &&
        std::string(reinterpret_cast<char *>(e.name), e.name_length) == "alc.zip") {
      EXPECT_GT(i, 0) << "another file should come before alc.zip";
      alc = e;
      break;
    }
  }
  ASSERT_TRUE(alc);
  // Reset so that the count covers only the archive read.
  blocks = 0;
  auto zipBytes = client.ReadCodeStretch(alc->address, alc->size, &blocks);
  ASSERT_TRUE(zipBytes);
  EXPECT_GT(blocks, 1) << "the archive spans several blocks";
  TMemoryStream stream(*zipBytes);
  TZipFile zip;
  zip.LoadFromStream(stream);
  ASSERT_EQ(zip.Count(), 1);
  const TBytes text = zip.Uncompressed(0);
  // The single archive entry must decompress to exactly the text the room builds for this model.
  EXPECT_EQ(std::string(text.begin(), text.end()), SimRoomAllocationText(std::uint16_t(model)));
}

INSTANTIATE_TEST_SUITE_P(Models, SimUdpModels, ::testing::Values(4, 12));

TEST(SimUdp, ServesAGivenAllocationFile) {
  TTempDir dir;
  // CRLF endings and a binary stream keep every byte as written, and the test compares the round
  // trip byte for byte.
  const std::string text = "header\r\n;CPU Rured-2 test\r\n0400 0 1 0 1 global bit lamp Desk lamp\r\n";
  {
    std::ofstream out(dir.File("alc.txt"), std::ios::binary);
    out << text;
  }
  TSimProcess sim({"--alc", dir.File("alc.txt")});
  TSimTestClient client(sim.Address(), sim.Port());
  const TCodeHeader h = ReadHeader(client, HeaderAddress(ReadKernel(client)));
  auto directory = client.ReadCodeStretch(h.file_adr, h.file_count * rizar::FileDirEntrySize);
  ASSERT_TRUE(directory);
  TFileDirEntry e;
  // The last directory entry is taken as the archive holding the given file.
  std::memcpy(&e, directory->data() + (h.file_count - 1) * sizeof e, sizeof e);
  auto zipBytes = client.ReadCodeStretch(e.address, e.size);
  ASSERT_TRUE(zipBytes);
  TMemoryStream stream(*zipBytes);
  TZipFile zip;
  zip.LoadFromStream(stream);
  ASSERT_EQ(zip.Count(), 1);
  const TBytes got = zip.Uncompressed(0);
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
}

TEST(SimUdp, ReadRandomAndWriteRandomOfEverySizeClass) {
  TSimProcess sim({"--frozen"});
  TSimTestClient client(sim.Address(), sim.Port());
  // Two values of each class in one request: bits, words/ints, longs/reals.
  const TTestBytes table =
      Le({{2, 2}, {2, 2}, {2, 2}, {0x0300, 2}, {0x0301, 2}, {0x0310, 2}, {0x0312, 2}, {0x0320, 2}, {0x0324, 2}});
  // The second bit value 0xFE checks that a bit variable keeps the whole byte written. The last
  // value is a raw 32-bit pattern.
  const TTestBytes values =
      Le({{1, 1}, {0xFE, 1}, {300, 2}, {std::uint32_t(-1000), 2}, {std::uint32_t(-2), 4}, {0x41AC0000, 4}});
  // A write request is the table followed by the values; a read request is the table alone.
  TTestBytes write = table;
  write.insert(write.end(), values.begin(), values.end());
  auto w = client.Request(rizar::cmdWriteRandom, write);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Direction, md_ACK);
  auto r = client.Request(rizar::cmdReadRandom, table);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Direction, md_ACK);
  EXPECT_EQ(r->Data, values);
  // The same bytes through the block read.
  auto block = client.Request(rizar::cmdReadData, Le({{0x0310, 2}, {4, 2}}));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->Data, Le({{300, 2}, {std::uint32_t(-1000), 2}}));

  // One word at address 0xFFFF is refused with md_BADPARA instead of being answered with data.
  auto bad = client.Request(rizar::cmdReadRandom, Le({{0, 2}, {1, 2}, {0, 2}, {0xFFFF, 2}}));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->Direction, md_BADPARA);

  // The log holds one entry per request in arrival order, with its command, its data as hex,
  // whether it was answered, the direction and the NAD.
  const auto log = sim.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].command, rizar::cmdWriteRandom);
  EXPECT_EQ(log[0].dataHex, BytesToHex(write.data(), write.size()));
  EXPECT_TRUE(log[0].answered);
  EXPECT_EQ(log[0].direction, md_ACK);
  EXPECT_EQ(log[0].nad, 1000);
}

TEST(SimUdp, LargestCodeWriteIsAccepted) {
  TSimProcess sim({"--frozen"});
  TSimTestClient client(sim.Address(), sim.Port());
  // Data starts with 0x700 and a length of 1019, then the bytes. Reading back at 0x70000 shows
  // that the first field is shifted by 8 bits: 0x700 << 8 = 0x70000.
  TTestBytes data = Le({{0x700, 2}, {1019, 2}});
  for (int i = 0; i < 1019; ++i) data.push_back(std::uint8_t(i * 7));
  auto w = client.Request(rizar::cmdWriteCode, data);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Direction, md_ACK);
  auto back = client.ReadCodeStretch(0x70000, 1019);
  ASSERT_TRUE(back);
  // The first 4 bytes are the address and length fields, so they are skipped.
  EXPECT_EQ(*back, TTestBytes(data.begin() + 4, data.end()));
}

// ---------------------------------------------------------------------------
// Addressing, password, bad input
// ---------------------------------------------------------------------------

TEST(SimUdp, PasswordRule) {
  TSimProcess sim({"--frozen", "--password", "Tajne1"});
  TSimTestClient client(sim.Address(), sim.Port());
  // With a password set, a request without its checksum is answered md_BADPASS, still from NAD
  // 1000.
  auto refused = client.Request(rizar::cmdReadStatus);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Direction, md_BADPASS);
  EXPECT_EQ(refused->SenderNAD, 1000);
  // Every frame sent after this line carries the checksum of the UTF-16 password.
  client.PasswordCRC = PasswordChecksum(u"Tajne1");
  auto ok = client.Request(rizar::cmdReadStatus);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Direction, md_ACK);
  EXPECT_EQ(ok->Data, (TTestBytes{1, 2}));
}

TEST(SimUdp, OtherNADBadChecksumAndGarbageGetNoAnswer) {
  TSimProcess sim({"--frozen", "--nad", "77"});
  TSimTestClient client(sim.Address(), sim.Port());
  // The client now addresses NAD 77, so its pings inside ExpectUnanswered are answered.
  client.NAD = 77;
  // This frame is addressed to NAD 1000, which the simulator ignores because it was started as 77.
  ExpectUnanswered(client, TSimTestClient::Frame(1000, rizar::cmdReadStatus, {}, 0));
  TTestBytes broken = TSimTestClient::Frame(77, rizar::cmdReadStatus, {}, 0);
  // Flipping the lowest bit of the last byte breaks the checksum, and the log names it "bad
  // checksum".
  broken[broken.size() - 1] ^= 0x01;
  ExpectUnanswered(client, broken);
  ExpectUnanswered(client, TTestBytes{0x01, 0x02, 0x03});
  ExpectUnanswered(client, TTestBytes(3000, 0xAA));  // oversized
  TTestBytes truncated = TSimTestClient::Frame(77, rizar::cmdReadStatus, {}, 0);
  // Dropping the last byte makes the frame "truncated".
  truncated.pop_back();
  ExpectUnanswered(client, truncated);

  // Unlike the malformed frames, a well-formed frame with an unknown command is answered, with
  // md_BADCMD.
  auto unknown = client.Request(0x7E);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->Direction, md_BADCMD);

  const auto log = sim.Log();
  std::vector<std::string> notes;
  for (const auto &e : log)
    if (!e.answered) notes.push_back(e.note);
  // Only the five ignored requests lack an answer, and their notes come in the order they were
  // sent.
  EXPECT_EQ(notes, (std::vector<std::string>{"other NAD", "bad checksum", "no frame", "oversized", "truncated"}));
  EXPECT_EQ(log.back().command, 0x7E);
  EXPECT_EQ(log.back().direction, md_BADCMD);
  // source records the sender's address followed by a port.
  EXPECT_NE(log.front().source.find("127.0.0.1:"), std::string::npos);
}

TEST(SimUdp, ListensOnTheWildcardAddress) {
  TSimProcess sim({"--frozen", "--address", "0.0.0.0"});
  // The reported address stays the wildcard, so the client has to connect through loopback.
  EXPECT_EQ(sim.Address(), "0.0.0.0");
  TSimTestClient client("127.0.0.1", sim.Port());
  auto ping = client.Request(rizar::cmdPing);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->Direction, md_ACK);
}

TEST(SimUdp, AnswersABroadcastOnTheWildcardAddress) {
  TSimProcess sim({"--frozen", "--address", "0.0.0.0"});
  TSimTestClient client("127.0.0.1", sim.Port());
  // The request goes to the loopback broadcast address, and the answer still carries the
  // simulator's own address in From.
  client.UseBroadcast("127.255.255.255");
  auto ping = client.Request(rizar::cmdPing);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->Direction, md_ACK);
  EXPECT_EQ(ping->From, "127.0.0.1") << "the answer tells the controller's own address";
}

// ---------------------------------------------------------------------------
// Faults
// ---------------------------------------------------------------------------

TEST(SimFaults, DropFirst) {
  // --drop-first 2 drops the first two requests with no answer, and they have no effect.
  TSimProcess sim({"--frozen", "--drop-first", "2"});
  TSimTestClient client(sim.Address(), sim.Port());
  // The dropped write must not take effect.
  client.Send(rizar::cmdWriteData, Le({{0x0400, 2}, {1, 2}, {0x55, 1}}));
  client.Send(rizar::cmdWriteData, Le({{0x0400, 2}, {1, 2}, {0x66, 1}}));
  auto read = client.Request(rizar::cmdReadData, Le({{0x0400, 2}, {1, 2}}));
  ASSERT_TRUE(read);
  // Both writes were dropped, so the byte still reads 0, and the read is the third log entry.
  EXPECT_EQ(read->Data, (TTestBytes{0}));
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].note, "dropped");
  EXPECT_FALSE(log[0].answered);
  EXPECT_EQ(log[1].note, "dropped");
  EXPECT_TRUE(log[2].answered);
}

TEST(SimFaults, DropRateFollowsTheSeed) {
  // Each call starts its own simulator with the given seed.
  auto pattern = [](const std::string &seed) {
    TSimProcess sim({"--frozen", "--drop-rate", "0.5", "--seed", seed});
    TSimTestClient client(sim.Address(), sim.Port());
    // Every request is sent once; the log tells which were dropped.
    for (int i = 0; i < 24; ++i) client.Send(rizar::cmdPing);
    std::string marks;
    // Because Send does not wait, the log is polled until all 24 pings are recorded. Dropped pings
    // are logged as well.
    EXPECT_TRUE(WaitUntil([&] { return sim.Log().size() == 24; }));
    for (const auto &e : sim.Log()) marks += e.answered ? 'a' : 'd';
    return marks;
  };
  const std::string first = pattern("42");
  EXPECT_EQ(first.size(), 24u);
  EXPECT_NE(first.find('a'), std::string::npos);
  EXPECT_NE(first.find('d'), std::string::npos);
  // At a rate of 0.5 over 24 pings both marks appear, and the same seed gives the same pattern.
  EXPECT_EQ(pattern("42"), first);
}

TEST(SimFaults, DelayHoldsTheAnswerBack) {
  TSimProcess sim({"--frozen", "--delay", "300"});
  TSimTestClient client(sim.Address(), sim.Port());
  const auto start = std::chrono::steady_clock::now();
  auto ping = client.Request(rizar::cmdPing);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->Direction, md_ACK);
  // A lower bound only: the answer cannot come before its delay.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(SimFaults, SplitSendsEachAnswerInTwoDatagrams) {
  // --split sends each answer in two datagrams, so the first one holds fewer bytes than the 88
  // data bytes plus 16.
  TSimProcess sim({"--frozen", "--split"});
  TSimTestClient client(sim.Address(), sim.Port());
  auto a = client.Request(rizar::cmdReadKernelHeader);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Datagrams, 2);
  EXPECT_EQ(a->Data.size(), 88u);
  EXPECT_LT(a->FirstDatagram.size(), 88u + 16u);
}

TEST(SimFaults, GarbageComesBeforeTheAnswer) {
  // --garbage 5 puts five junk bytes before the answer, so the frame's 0xAA 0x55 start appears at
  // offsets 5 and 6. The first junk byte is not 0xAA.
  TSimProcess sim({"--frozen", "--garbage", "5"});
  TSimTestClient client(sim.Address(), sim.Port());
  auto a = client.Request(rizar::cmdReadStatus);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Data, (TTestBytes{1, 2}));
  ASSERT_GE(a->FirstDatagram.size(), 7u);
  EXPECT_NE(a->FirstDatagram[0], 0xAA);
  EXPECT_EQ(a->FirstDatagram[5], 0xAA);
  EXPECT_EQ(a->FirstDatagram[6], 0x55);
}

TEST(SimFaults, FailCommandWithItsDirection) {
  // Fails command 0x33 once with md_NOTREADY; after that one failure the command is answered
  // normally.
  TSimProcess sim({"--frozen", "--fail-command", "0x33:md_NOTREADY", "--fail-count", "1"});
  TSimTestClient client(sim.Address(), sim.Port());
  // All three counts are zero, so the request names no variable.
  const TTestBytes none = Le({{0, 2}, {0, 2}, {0, 2}});
  auto first = client.Request(rizar::cmdReadRandom, none);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Direction, md_NOTREADY);
  // A failure answer carries no data.
  EXPECT_TRUE(first->Data.empty());
  auto second = client.Request(rizar::cmdReadRandom, none);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Direction, md_ACK);
  EXPECT_EQ(sim.Log().front().direction, md_NOTREADY);
}

TEST(SimFaults, StoppedAndRawStatus) {
  {
    TSimProcess sim({"--stopped"});
    TSimTestClient client(sim.Address(), sim.Port());
    auto a = client.Request(rizar::cmdReadStatus);
    ASSERT_TRUE(a);
    // --stopped sets the second status byte to 0.
    EXPECT_EQ(a->Data, (TTestBytes{1, 0}));
  }
  {
    TSimProcess sim({"--status", "5:2"});
    TSimTestClient client(sim.Address(), sim.Port());
    auto a = client.Request(rizar::cmdReadStatus);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Data, (TTestBytes{5, 2}));
  }
}

TEST(SimFaults, ProgramReplacedOnSignalAndAfterATime) {
  TSimProcess sim({"--frozen", "--transfer-date", "1000"});
  TSimTestClient client(sim.Address(), sim.Port());
  const std::int32_t at = HeaderAddress(ReadKernel(client));
  EXPECT_EQ(ReadHeader(client, at).transfer_date, 1000);
  sim.Signal(SIGUSR1);
  std::int32_t replaced = 0;
  // replaced is assigned inside the predicate, so it keeps the last transfer date read.
  EXPECT_TRUE(WaitUntil([&] { return (replaced = ReadHeader(client, at).transfer_date) != 1000; }));
  // SIGUSR1 replaces the program with a later transfer date and leaves the process running.
  EXPECT_GT(replaced, 1000);
  EXPECT_TRUE(sim.Running());

  // --replace-after 0.3 replaces the program after 0.3 s without a signal. at is reused because
  // both processes run the default model.
  TSimProcess timed({"--frozen", "--transfer-date", "1000", "--replace-after", "0.3"});
  TSimTestClient client2(timed.Address(), timed.Port());
  EXPECT_TRUE(WaitUntil([&] { return ReadHeader(client2, at).transfer_date != 1000; }));
}

// ---------------------------------------------------------------------------
// Process, help and settings
// ---------------------------------------------------------------------------

TEST(SimProcessTest, EndsCleanlyOnSigtermAndRestartsOnTheSamePort) {
  TSimProcess sim({"--frozen"});
  const std::uint16_t port = sim.Port();
  // Restart binds the same port again.
  sim.Restart();
  EXPECT_EQ(sim.Port(), port);
  TSimTestClient client(sim.Address(), sim.Port());
  ASSERT_TRUE(client.Request(rizar::cmdPing));
  // Terminate returns the wait status; after SIGTERM the process exits normally with code 0.
  const int status = sim.Terminate();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  sim.Restart();
  TSimTestClient again(sim.Address(), sim.Port());
  ASSERT_TRUE(again.Request(rizar::cmdPing));
  sim.Kill();
  EXPECT_FALSE(sim.Running());
}

namespace {
// Runs the executable through the shell with stderr merged into stdout and collects all the
// output. exitCode is -1 when popen fails or the process does not exit normally.
std::string RunAndCapture(const std::string &args, int &exitCode) {
  const std::string command = TSimProcess::Executable() + " " + args + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}
}  // namespace

TEST(SimProcessTest, HelpSettingsAndBadOptions) {
  int code = -1;
  const std::string help = RunAndCapture("--help", code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(+help.find("--drop-rate"), std::string::npos);

  const std::string settings = RunAndCapture("--print-settings --port 9123", code);
  EXPECT_EQ(code, 0);
  // rfind with position 0 matches only at the start, so this is a prefix check.
  EXPECT_EQ(settings.rfind("Windows Registry Editor Version 5.00", 0), 0u);
  EXPECT_NE(settings.find("\"RuredStaticIP\"=\"127.0.0.1:9123\""), std::string::npos);
  EXPECT_NE(settings.find("\"DoorOpenRequestVar\"=\"DoorOpenRequest\""), std::string::npos);

  const std::string bad = RunAndCapture("--no-such-option", code);
  // An unknown option exits with code 2 and names the option in the output.
  EXPECT_EQ(code, 2);
  EXPECT_NE(bad.find("--no-such-option"), std::string::npos);
}

TEST(SimProcessTest, WritesSettingsWithTheBoundPort) {
  TTempDir dir;
  TSimProcess sim({"--frozen", "--write-settings", dir.File("duradez.reg")});
  std::ifstream in(dir.File("duradez.reg"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The written settings carry the port the process actually bound.
  EXPECT_NE(text.find("\"RuredStaticIP\"=\"127.0.0.1:" + std::to_string(sim.Port()) + "\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// The living room over the wire
// ---------------------------------------------------------------------------

TEST(SimRoomUdp, KeepsMovingAndReactsToWrites) {
  // Without --frozen the room keeps changing on its own.
  TSimProcess sim;
  TSimTestClient client(sim.Address(), sim.Port());
  const std::int32_t outdoor = ReadVar(client, simroom::TempOutdoor, 4);
  EXPECT_TRUE(WaitUntil([&] { return ReadVar(client, simroom::TempOutdoor, 4) != outdoor; }));

  ASSERT_TRUE(WriteVar(client, simroom::PresencePreset, 4, 90));
  ASSERT_TRUE(WriteVar(client, simroom::PresenceRequest, 1, 1));
  // The simulator clears the request once it has taken it, then the presence timer runs within the
  // preset of 90.
  EXPECT_TRUE(WaitUntil([&] { return ReadVar(client, simroom::PresenceRequest, 1) == 0; }));
  const std::int32_t timer = ReadVar(client, simroom::PresenceTimer, 4);
  EXPECT_GT(timer, 0);
  EXPECT_LE(timer, 90);

  ASSERT_TRUE(WriteVar(client, simroom::DoorOpenRequest, 1, 1));
  EXPECT_TRUE(WaitUntil([&] { return ReadVar(client, simroom::DoorOpenRequest, 1) == 0; }));

  // Word variables are two bytes each, so an offset of 6 is blind 3.
  ASSERT_TRUE(WriteVar(client, simroom::BlindSetpoint0 + 6, 2, 90));  // blind 3 from 100
  EXPECT_TRUE(WaitUntil([&] { return ReadVar(client, simroom::BlindPos + 6, 2) == 90; }));
}

TEST(SimRoomUdp, FrozenRoomStandsStill) {
  TSimProcess sim({"--frozen"});
  TSimTestClient client(sim.Address(), sim.Port());
  ASSERT_TRUE(WriteVar(client, simroom::DoorOpenRequest, 1, 1));
  const std::int32_t outdoor = ReadVar(client, simroom::TempOutdoor, 4);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(ReadVar(client, simroom::TempOutdoor, 4), outdoor);
  // While frozen, the door request stays 1 and the temperature stays the same after 400 ms.
  EXPECT_EQ(ReadVar(client, simroom::DoorOpenRequest, 1), 1);
}
