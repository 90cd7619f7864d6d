// TCommunicator against the controller simulator over loopback: every operation on
// its main path, the simulator's fault modes, and the request bytes in its log.
#include "link/uCommunication.h"
#include "model/uRuredVars.h"
#include "model/uZipFile.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

namespace {

// Runs a local event loop for Ms milliseconds so timers and socket events are delivered while the
// test waits between polls.
void Pump(int Ms) {
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::vector<TSimLogEntry> Requests(const TSimProcess &Sim, int Command) {
  std::vector<TSimLogEntry> out;
  for (const auto &e : Sim.Log())
    if (e.command == Command) out.push_back(e);
  return out;
}

// Little-endian hex of the low 16 bits: Le16(0x600) is the bytes 00 06, written "0006".
std::string Le16(int Value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8)};
  return BytesToHex(bytes, 2);
}

std::vector<int> Commands(const TSimProcess &Sim) {
  std::vector<int> out;
  for (const auto &e : Sim.Log()) out.push_back(e.command);
  return out;
}

// A link opened on loopback and pointed at the simulator.
struct TSimLink {
  // Every link addresses the simulator by IP and port, with NAD 1000 unless a test passes another
  // one.
  explicit TSimLink(const TSimProcess &Sim, std::int32_t NAD = 1000) {
    EXPECT_TRUE(Comm.Open("lo"));
    Comm.SetRuredNAD(NAD);
    Comm.ApplyRuredStaticIP(Sim.Address() + ":" + std::to_string(Sim.Port()));
  }
  TCommunicator Comm;
};

// Reads and parses the allocation as the panel does.
std::unique_ptr<TRuredVarList> LoadVars(TCommunicator &Comm, const TKernelHeader *Kernel) {
  std::unique_ptr<TMemoryStream> alc;
  if (!Comm.ReadAlc(alc, Kernel)) return nullptr;
  TZipFile zip;
  zip.LoadFromStream(*alc);
  TMemoryStream text(zip.Uncompressed(0));
  auto vars = std::make_unique<TRuredVarList>();
  vars->LoadFromStream(text);
  return vars;
}

// Each test list gets its own copy of the named variable, independent of the parsed list; a name
// that is not found is reported by the expectation.
std::unique_ptr<TRuredVar> CopyOf(const TRuredVarList &Vars, const char *Name) {
  auto copy = std::make_unique<TRuredVar>();
  const TRuredVar *v = Vars.FindByName(Name);
  EXPECT_NE(v, nullptr) << Name;
  copy->Assign(v);
  return copy;
}

}  // namespace

class LinkSimModels : public ::testing::TestWithParam<int> {};

TEST_P(LinkSimModels, TheLifecycleSequenceWorks) {
  TSimProcess sim({"--frozen", "--model", std::to_string(GetParam())});
  TSimLink link(sim);
  TCommunicator &comm = link.Comm;
  ASSERT_TRUE(comm.Connect());
  EXPECT_EQ(comm.RuredIP(), "127.0.0.1");
  std::unique_ptr<TKernelHeader> kernel;
  ASSERT_TRUE(comm.ReadKernelHeader(kernel));
  EXPECT_EQ(std::uint16_t{kernel->model}, GetParam());
  ASSERT_TRUE(comm.CheckCode(kernel.get()));
  auto vars = LoadVars(comm, kernel.get());
  ASSERT_TRUE(vars);
  EXPECT_NE(vars->FindByName("TempIndoor"), nullptr);
  EXPECT_NE(comm.TransferDate(), 0);
  ASSERT_TRUE(comm.CheckIfRuredIsRunning());
  ASSERT_TRUE(comm.WriteData(0, 0, {}));
  TRuredVarList polled;
  for (const char *name : {"Light0", "Dimmer0", "TempOutdoor", "Humidity", "PresencePreset", "FanBoostTime"})
    polled.Add(CopyOf(*vars, name));
  ASSERT_TRUE(comm.ReadVars(&polled));
  ASSERT_TRUE(comm.CheckDateNotChanged(kernel.get()));

  // The program header is read where the model puts it, in segments of 256 bytes.
  const auto reads = Requests(sim, rizar::cmdReadCode);
  ASSERT_GE(reads.size(), 6u);
  // Model 4 keeps the program header at segment 0x200 and model 12 at 0x600. The header is read as
  // four 256-byte blocks and then 82 bytes, 1106 bytes in all.
  const int segment = GetParam() == 4 ? 0x200 : 0x600;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(reads[static_cast<std::size_t>(i)].dataHex, Le16(segment + i) + Le16(i < 4 ? 256 : 82));
  // ReadAlc starts by re-reading the header's first 128 bytes from the same segment.
  EXPECT_EQ(reads[5].dataHex, Le16(segment) + Le16(128));  // ReadAlc: the header's first 128 bytes
  // WriteData(0, 0, {}) sends only an address of 0 and a length of 0, four zero bytes.
  EXPECT_EQ(Requests(sim, rizar::cmdWriteData).at(0).dataHex, "00000000");
  const std::vector<int> commands = Commands(sim);
  ASSERT_GE(commands.size(), 2u);
  // Connect sends a ping first, and ReadKernelHeader follows.
  EXPECT_EQ(commands[0], rizar::cmdPing);
  EXPECT_EQ(commands[1], rizar::cmdReadKernelHeader);

  // A new program in the controller is noticed.
  sim.Signal(SIGUSR1);
  bool replaced = false;
  // Polls up to 100 times at 20 ms, about two seconds, pumping events between polls until the date
  // check reports the program as changed.
  for (int i = 0; i < 100 && !replaced; ++i) {
    replaced = !comm.CheckDateNotChanged(kernel.get());
    if (!replaced) Pump(20);
  }
  EXPECT_TRUE(replaced);
  // The new program still passes the code check.
  EXPECT_TRUE(comm.CheckCode(kernel.get()));
}

INSTANTIATE_TEST_SUITE_P(Models, LinkSimModels, ::testing::Values(4, 12));

TEST(LinkSim, WrittenValuesReadBackInEverySizeClass) {
  TSimProcess sim({"--frozen"});
  TSimLink link(sim);
  TCommunicator &comm = link.Comm;
  std::unique_ptr<TKernelHeader> kernel;
  ASSERT_TRUE(comm.ReadKernelHeader(kernel));
  auto vars = LoadVars(comm, kernel.get());
  ASSERT_TRUE(vars);
  TRuredVarList writes;
  // One value per size class: one byte, signed and unsigned 16 bits, signed 32 bits and a real.
  const std::pair<const char *, Variant> values[] = {{"Light1", Variant(std::uint8_t{1})},
                                                     {"Dimmer2", Variant(std::int16_t{-5})},
                                                     {"Humidity", Variant(std::uint16_t{300})},
                                                     {"PresencePreset", Variant(std::int32_t{-70000})},
                                                     {"TempOutdoor", Variant(21.5)}};
  for (const auto &[name, value] : values) {
    writes.Add(CopyOf(*vars, name));
    writes.Items(writes.Count() - 1)->SetValue(value);
  }
  ASSERT_TRUE(comm.WriteVars(&writes));
  TRuredVarList reads;
  for (const auto &[name, value] : values) reads.Add(CopyOf(*vars, name));
  ASSERT_TRUE(comm.ReadVars(&reads));
  for (int i = 0; i < reads.Count(); ++i)
    EXPECT_DOUBLE_EQ(reads.Items(i)->Value().ToDouble(), values[i].second.ToDouble()) << reads.Items(i)->Name();

  // WriteVar goes through a block write; ReadData sees the bytes.
  auto preset = CopyOf(*vars, "PresencePreset");
  ASSERT_TRUE(comm.WriteVar(preset.get(), Variant(std::int32_t{1234})));
  std::array<std::uint8_t, TCommunicator::AnswerBufferSize> buffer{};
  ASSERT_TRUE(comm.ReadData(static_cast<std::uint16_t>(preset->RealAddress()), 4, buffer));
  EXPECT_EQ(BytesToHex(buffer.data(), 4), "D2040000");
  // The write request holds the address 0x0154 as "5401", the length 4 as "0400", then the value:
  // 1234 is 0x04D2, so "D2040000".
  EXPECT_EQ(Requests(sim, rizar::cmdWriteData).back().dataHex, "54010400D2040000");
}

// The request layouts of the variable commands, as the simulator received them.
TEST(LinkSim, RandomAccessRequestBytes) {
  TTempDir dir;
  {
    std::ofstream alc(dir.File("alc.txt"), std::ios::binary);
    alc << "Allocation list\r\n"
           ";CPU Rured-2 test\r\n"
           "0102 0 1 0 2 global int I\r\n"
           "0010 0 1 0 1 global bit B\r\n"
           "0200 0 1 0 4 global real R\r\n"
           "0040 0 1 0 2 global word W\r\n";
  }
  // The simulator serves this allocation text in place of its own.
  TSimProcess sim({"--alc", dir.File("alc.txt")});
  TSimLink link(sim);
  std::unique_ptr<TKernelHeader> kernel;
  ASSERT_TRUE(link.Comm.ReadKernelHeader(kernel));
  auto vars = LoadVars(link.Comm, kernel.get());
  ASSERT_TRUE(vars);
  ASSERT_EQ(vars->Count(), 4);
  TRuredVarList three;
  for (const char *name : {"I", "B", "R"}) three.Add(CopyOf(*vars, name));
  ASSERT_TRUE(link.Comm.ReadVars(&three));
  // One random-read request carries all three variables.
  EXPECT_EQ(Requests(sim, rizar::cmdReadRandom).back().dataHex, "010001000100100002010002");

  TRuredVarList word;
  word.Add(CopyOf(*vars, "W"));
  word.Items(0)->SetValue(Variant(std::int32_t{300}));
  ASSERT_TRUE(link.Comm.WriteVars(&word));
  // The tail is W's address 0x0040 as "4000" and 300 = 0x012C as "2C01".
  EXPECT_EQ(Requests(sim, rizar::cmdWriteRandom).back().dataHex,
            "000001000000"
            "4000"
            "2C01");
  TRuredVarList none;
  // An empty list still sends a request, with an all-zero prefix, and succeeds.
  ASSERT_TRUE(link.Comm.WriteVars(&none));
  EXPECT_EQ(Requests(sim, rizar::cmdWriteRandom).back().dataHex, "000000000000");
}

TEST(LinkSim, CodeMemoryWritesReadBack) {
  TSimProcess sim;
  TSimLink link(sim);
  TMemoryStream out;
  TBytes bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
  out.Write(bytes);
  ASSERT_TRUE(link.Comm.SendStream(0x70080, &out));  // written from the segment's start
  TMemoryStream in;
  // The read from 0x70000 returns the 300 bytes, so the write landed at the segment's start.
  ASSERT_TRUE(link.Comm.ReadToStream(0x70000, 300, &in));
  EXPECT_EQ(in.Bytes(), bytes);
  const auto writes = Requests(sim, rizar::cmdWriteCode);
  ASSERT_EQ(writes.size(), 2u);
  // Segment 0x0700 with a 256-byte block, then segment 0x0701 with 0x2C = 44 bytes: 256 + 44 =
  // 300.
  EXPECT_EQ(writes[0].dataHex.substr(0, 8), "00070001");
  EXPECT_EQ(writes[1].dataHex.substr(0, 8), "01072C00");
  EXPECT_TRUE(link.Comm.FlashInit(0, 0));
  EXPECT_TRUE(link.Comm.DataInit());
  // FlashInit(0, 0) sends the two zero bytes "0000".
  EXPECT_EQ(Requests(sim, rizar::cmdFlashInit).at(0).dataHex, "0000");
}

TEST(LinkSim, FaultsOfTheTransport) {
  const struct {
    std::vector<std::string> args;
    bool answered;
    std::size_t pings;
    TMessageDirection direction;
  } cases[] = {
      {{"--drop-first", "2"}, true, 3, md_ACK},
      {{"--drop-first", "3"}, false, 3, md_ACK},
      {{"--split"}, true, 1, md_ACK},
      {{"--garbage", "16"}, true, 1, md_ACK},
      {{"--split", "--garbage", "5"}, true, 1, md_ACK},
      {{"--delay", "50"}, true, 1, md_ACK},
      {{"--fail-command", "0x10:12"}, false, 3, md_BADPASS},
      {{"--fail-command", "0x10:3", "--fail-count", "1"}, true, 2, md_ACK},
  };
  for (const auto &c : cases) {
    std::string name;
    for (const auto &a : c.args) name += a + " ";
    TSimProcess sim(c.args);
    TSimLink link(sim);
    EXPECT_EQ(link.Comm.Ping(), c.answered) << name;
    EXPECT_EQ(Requests(sim, rizar::cmdPing).size(), c.pings) << name;
    // The response code is checked only for the refused case.
    if (c.direction != md_ACK) {
      EXPECT_EQ(link.Comm.ResponseErrorCode(), c.direction) << name;
    }
  }
}

TEST(LinkSim, PasswordAndNadDecideWhetherTheControllerAnswers) {
  TSimProcess sim({"--password", "Secret", "--nad", "77"});
  TSimLink link(sim, 77);
  EXPECT_FALSE(link.Comm.Ping());
  EXPECT_EQ(link.Comm.ResponseErrorCode(), md_BADPASS);
  // Once the password checksum matches, the same controller answers.
  link.Comm.SetPasswordCRC(PasswordChecksum(u"Secret"));
  EXPECT_TRUE(link.Comm.Ping());
  link.Comm.SetRuredNAD(1000);
  EXPECT_FALSE(link.Comm.Ping());  // another controller's NAD: silence
  const auto log = sim.Log();
  ASSERT_FALSE(log.empty());
  // A request for another NAD reaches the simulator, is logged with that NAD and goes unanswered.
  EXPECT_FALSE(log.back().answered);
  EXPECT_EQ(log.back().nad, 1000);
}

TEST(LinkSim, StoppedProgramAndOddStatusBytes) {
  {
    TSimProcess sim({"--stopped"});
    TSimLink link(sim);
    EXPECT_FALSE(link.Comm.CheckIfRuredIsRunning());
    // A stopped program fails the check after a single status read.
    EXPECT_EQ(Requests(sim, rizar::cmdReadStatus).size(), 1u);
  }
  {
    TSimProcess sim({"--status", "5:2"});
    TSimLink link(sim);
    EXPECT_FALSE(link.Comm.CheckIfRuredIsRunning());
    // With these status bytes the check reads the status five times before it fails.
    EXPECT_EQ(Requests(sim, rizar::cmdReadStatus).size(), 5u);
  }
}

TEST(LinkSim, LinkRecoversWhenTheControllerComesBack) {
  TSimProcess sim;
  TSimLink link(sim);
  ASSERT_TRUE(link.Comm.Connect());
  // Once the process is killed the ping goes unanswered. After a restart the same communicator
  // connects again without being reopened.
  sim.Kill();
  EXPECT_FALSE(link.Comm.Ping());
  sim.Restart();
  EXPECT_TRUE(link.Comm.Connect());
}

// A program whose directory lists 300 files with alc.zip last: more than a chunk of
// the directory is read, and the allocation is found behind all the other files.
TEST(LinkSim, AllocationBehindADirectoryOfThreeHundredFiles) {
  TSimProcess sim({"--frozen", "--extra-files", "297"});
  TSimLink link(sim);
  TCommunicator &comm = link.Comm;
  ASSERT_TRUE(comm.Connect());
  std::unique_ptr<TKernelHeader> kernel;
  ASSERT_TRUE(comm.ReadKernelHeader(kernel));
  auto vars = LoadVars(comm, kernel.get());
  // On failure the link's error message is printed to show where ReadAlc stopped.
  ASSERT_TRUE(vars) << "ReadAlc failed: \"" << comm.ErrorMsg() << "\"";
  EXPECT_EQ(comm.ErrorMsg(), "");
  EXPECT_NE(vars->FindByName("TempIndoor"), nullptr);
}
