// The link's round trip against the simulator on loopback, side by side with bare
// UDP round trips of the same datagram sizes in the same run:
//   BareEcho     a blocking echo thread in this process (the machine's floor);
//   RawPingToSim the same ping frame to the simulator with plain blocking sockets
//                (the floor plus the simulator's own work).
// After the run the ratios link/bare are printed.
#include "link/uCommunication.h"
#include "model/uRuredVars.h"
#include "model/uZipFile.h"
#include "tests/support/SimProcess.h"
#include "tools/sim/uSimRoom.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace {

// A function-local static that is started on first use, so every benchmark of the run talks to the
// same simulator process, which is started with --frozen.
TSimProcess &Sim() {
  static TSimProcess sim({"--frozen"});
  return sim;
}

// Opens the link on the loopback interface and points it at the simulator as "address:port", with
// NAD 1000, the same number that PingFrame passes to BuildFrame.
std::unique_ptr<TCommunicator> OpenLink() {
  auto comm = std::make_unique<TCommunicator>();
  comm->Open("lo");
  comm->SetRuredNAD(1000);
  comm->ApplyRuredStaticIP(Sim().Address() + ":" + std::to_string(Sim().Port()));
  return comm;
}

std::array<std::uint8_t, RizarMaxFrame> PingFrame(std::uint16_t &Length) {
  std::array<std::uint8_t, RizarMaxFrame> frame{};
  // Length goes in as 0, for a frame without data, and is afterwards used as the number of bytes
  // to send.
  Length = 0;
  BuildFrame(1, 1000, rizar::cmdPing, md_REQ, 0, frame, Length, 0);
  return frame;
}

int LoopbackSocket(std::uint16_t Port = 0) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(Port);
  bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  return fd;
}

sockaddr_in LoopbackAddress(std::uint16_t Port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(Port);
  return a;
}

std::uint16_t PortOf(int Fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(Fd, reinterpret_cast<sockaddr *>(&a), &len);
  return ntohs(a.sin_port);
}

// The echo thread sends back this many bytes whatever arrived, so its answer is as long as a ping
// answer: an answer frame is L + 14 bytes, and L = 2 with no data.
constexpr std::size_t PingAnswerSize = 16;  // an answer frame without data

// The link is opened once and each iteration is one Ping through it; real time is used because the
// round trip is mostly spent waiting on the socket.
void BM_LinkPing(benchmark::State &state) {
  auto comm = OpenLink();
  for (auto _ : state)
    if (!comm->Ping()) state.SkipWithError("no answer");
}
BENCHMARK(BM_LinkPing)->UseRealTime();

void BM_RawPingToSim(benchmark::State &state) {
  const int fd = LoopbackSocket();
  std::uint16_t length = 0;
  const auto frame = PingFrame(length);
  const sockaddr_in to = LoopbackAddress(Sim().Port());
  std::array<std::uint8_t, 2048> answer{};
  for (auto _ : state) {
    sendto(fd, frame.data(), length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    // recv blocks until a datagram comes, and any answer of at least one byte counts because its
    // content is not checked.
    if (recv(fd, answer.data(), answer.size(), 0) <= 0) state.SkipWithError("no answer");
  }
  close(fd);
}
BENCHMARK(BM_RawPingToSim)->UseRealTime();

void BM_BareEcho(benchmark::State &state) {
  const int server = LoopbackSocket();
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    std::array<std::uint8_t, 2048> buffer{};
    while (!stop) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(server, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
      if (n <= 0) continue;
      // Sends only the first PingAnswerSize bytes of the buffer back to the sender's address.
      sendto(server, buffer.data(), PingAnswerSize, 0, reinterpret_cast<sockaddr *>(&from), len);
    }
  });
  const int fd = LoopbackSocket();
  std::uint16_t length = 0;
  const auto frame = PingFrame(length);
  const sockaddr_in to = LoopbackAddress(PortOf(server));
  std::array<std::uint8_t, 2048> answer{};
  for (auto _ : state) {
    sendto(fd, frame.data(), length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    recv(fd, answer.data(), answer.size(), 0);
  }
  stop = true;
  // The echo thread sits blocked in recvfrom, so one more datagram is needed to wake it and let it
  // see stop; without it, join would wait forever.
  sendto(fd, frame.data(), length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  echo.join();
  close(fd);
  close(server);
}
BENCHMARK(BM_BareEcho)->UseRealTime();

// Reads the kernel header and then the allocation with it; the allocation is a zip whose entry 0
// is the text that TRuredVarList parses, and nullptr is returned if either read fails.
std::unique_ptr<TRuredVarList> DemoVars(TCommunicator &Comm) {
  std::unique_ptr<TKernelHeader> kernel;
  std::unique_ptr<TMemoryStream> alc;
  if (!Comm.ReadKernelHeader(kernel) || !Comm.ReadAlc(alc, kernel.get())) return nullptr;
  TZipFile zip;
  zip.LoadFromStream(*alc);
  TMemoryStream text(zip.Uncompressed(0));
  auto vars = std::make_unique<TRuredVarList>();
  vars->LoadFromStream(text);
  return vars;
}

// One poll of the panel: the 28 role variables in one ReadRandom.
void BM_LinkReadVars28(benchmark::State &state) {
  auto comm = OpenLink();
  auto vars = DemoVars(*comm);
  TRuredVarList polled;
  // Each role adds one entry even when vars is null, so the check below covers both the allocation
  // read and the count of 28 roles.
  for (const auto &role : SimRoomRoles()) {
    auto copy = std::make_unique<TRuredVar>();
    if (vars) copy->Assign(vars->FindByName(role.VarName));
    polled.Add(std::move(copy));
  }
  if (!vars || polled.Count() != 28) state.SkipWithError("demo allocation not read");
  for (auto _ : state)
    if (!comm->ReadVars(&polled)) state.SkipWithError("no answer");
}
BENCHMARK(BM_LinkReadVars28)->UseRealTime();

// Kernel header, program header, directory and alc.zip on a link opened afresh.
void BM_LinkColdAllocationRead(benchmark::State &state) {
  for (auto _ : state) {
    // A new link is opened each iteration, so Connect and the whole allocation read are timed from
    // a cold start.
    auto comm = OpenLink();
    if (!comm->Connect() || !DemoVars(*comm)) state.SkipWithError("allocation not read");
  }
}
BENCHMARK(BM_LinkColdAllocationRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// Console output as usual, plus the mean time of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    // Single runs, or the median when the run is repeated.
    for (const auto &r : Runs)
      if ((r.run_type == Run::RT_Iteration && r.iterations > 0) ||
          (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
        Times[r.run_name.str()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(Runs);
  }
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto &t = reporter.Times;
  // Run names can carry suffixes after the function name, so the first stored key that starts with
  // name is taken, and 0.0 is returned when none does.
  auto get = [&](const char *name) {
    for (const auto &[key, value] : t)
      if (key.rfind(name, 0) == 0) return value;
    return 0.0;
  };
  const double link = get("BM_LinkPing"), bare = get("BM_BareEcho"), raw = get("BM_RawPingToSim");
  // Times are in nanoseconds, so 25000 prints as 25.0 us; the line appears only when the link and
  // bare echo times were both measured, and a missing raw time prints its ratio as 0.
  if (link > 0 && bare > 0)
    std::printf(
        "\nPing round trip: link %.1f us, bare echo %.1f us, raw ping to the simulator %.1f us\n"
        "ratio link/bare echo = %.2f, link/raw ping to the simulator = %.2f\n",
        link / 1000.0, bare / 1000.0, raw / 1000.0, link / bare, raw > 0 ? link / raw : 0.0);
  benchmark::Shutdown();
  return 0;
}
