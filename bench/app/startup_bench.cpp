// How long the room session takes from psInit to its first successful poll of the
// simulator's demo room on loopback, and how many request-and-answer exchanges
// that is; beside it the floor: the same number of bare UDP round trips (a ping
// frame and its answer on a plain socket) to the same simulator.
#include "link/uRizar.h"
#include "link/uRizarProtocol.h"
#include "platform/TickClock.h"
#include "room/uRoomSession.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/SessionAccess.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

namespace {

using TClock = std::chrono::steady_clock;

TTempDir *gDir = nullptr;
TSimProcess *gSim = nullptr;
std::optional<TClock::time_point> gFirstPoll;

// The lifecycle notes each successful poll on its category (debug level).
void NotePoll(QtMsgType, const QMessageLogContext &context, const QString &message) {
  if (!gFirstPoll && context.category && std::string(context.category) == "duradez.lifecycle" &&
      message == "Values polled")
    gFirstPoll = TClock::now();
}

// One first pass; the time to its first poll, and the exchanges up to it.
bool FirstPass(double &seconds, int &exchanges) {
  TManualTickClock clock(100000);
  TRoomSession session(nullptr, &clock);
  session.LoadSettings();
  session.SetAttention(true, true);
  TSessionTestAccess::SetProgramState(session, psInit);
  const std::size_t before = gSim->Log().size();
  gFirstPoll.reset();
  const TClock::time_point start = TClock::now();
  session.timUpdateTimer();
  if (!gFirstPoll || session.ProgramState() != psRun) return false;
  seconds = std::chrono::duration<double>(*gFirstPoll - start).count();
  const std::vector<TSimLogEntry> log = gSim->Log();
  exchanges = 0;
  for (std::size_t i = before; i < log.size(); ++i) {
    ++exchanges;
    if (log[i].command == rizar::cmdReadRandom) break;
  }
  return true;
}

void BM_FirstPassToFirstPoll(benchmark::State &state) {
  int exchanges = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!FirstPass(seconds, exchanges)) {
      state.SkipWithError("the first pass did not reach a successful poll");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["exchanges"] = exchanges;
}

// count ping round trips on a plain UDP socket, one after the other.
void BM_BareRoundTrips(benchmark::State &state) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(gSim->Port());
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  std::array<std::uint8_t, RizarMaxFrame> frame{};
  std::uint16_t length = 0;
  BuildFrame(1, 1000, rizar::cmdPing, md_REQ, 0, frame, length, 0);
  std::array<std::uint8_t, 2048> answer{};
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i) {
      sendto(fd, frame.data(), length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
      pollfd pfd{fd, POLLIN, 0};
      if (poll(&pfd, 1, 1000) != 1 || recv(fd, answer.data(), answer.size(), 0) <= 0) {
        state.SkipWithError("no answer");
        close(fd);
        return;
      }
    }
  }
  state.counters["exchanges"] = double(state.range(0));
  close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);

  TTempDir dir;
  gDir = &dir;
  TSimProcess sim({"--frozen", "--write-settings", dir.File("sim.reg")});
  gSim = &sim;
  {
    std::ifstream in(dir.File("sim.reg"));
    std::ofstream out(dir.File("user.reg"));
    out << in.rdbuf() << "\"EthernetAdapterID\"=\"lo\"\n";
  }
  setenv("DURADEZ_REGISTRY", dir.File("user.reg").c_str(), 1);
  QLoggingCategory::setFilterRules("duradez.lifecycle.debug=true");
  qInstallMessageHandler(NotePoll);

  double seconds = 0;
  int exchanges = 0;
  if (!FirstPass(seconds, exchanges)) {
    std::fprintf(stderr, "the panel does not reach a successful poll of the simulator\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_FirstPassToFirstPoll", BM_FirstPassToFirstPoll)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareRoundTrips", BM_BareRoundTrips)->Arg(exchanges)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
