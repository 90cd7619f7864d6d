// duradez-sim: one simulated Rured controller on a UDP socket.
//
// A single thread polls the socket with the room's tick as the longest wait;
// answers that a fault delays wait in a queue for their time. Signals only set
// flags, which the loop reads after every wake-up.
#include "tools/sim/uSimController.h"
#include "tools/sim/uSimOptions.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

// Set by SIGTERM or SIGINT. Run checks it before each pass and right after poll, so a stop skips
// the rest of that pass.
volatile std::sig_atomic_t gStop = 0;
// Set by SIGUSR1 and cleared by Run once it has replaced the program, so several signals between
// two passes cause one replacement.
volatile std::sig_atomic_t gReplace = 0;

// Handlers only store a flag; all real work happens in Run's loop.
void OnStop(int) { gStop = 1; }
void OnReplace(int) { gReplace = 1; }

using TClock = std::chrono::steady_clock;

// Queue gives every entry the same delay after a monotonic clock, so the deque stays ordered by
// Due.
struct TPendingSend {
  TClock::time_point Due;
  sockaddr_in To;
  TBytes Bytes;
};

// Dotted address and host-order port; e.g. port bytes 0x1F 0x90 give ":8080".
std::string SourceText(const sockaddr_in &peer) {
  char ip[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));
}

// Run is the only entry point: it binds the socket and creates the controller that Handle uses.
class TSimServer {
public:
  // Seeded from the options, so the same seed gives the same random drops for the same sequence of
  // requests.
  explicit TSimServer(const TSimOptions &Options) : fOptions(Options), fRandom(Options.Seed) {}
  ~TSimServer() {
    if (fSocket >= 0) close(fSocket);
  }

  int Run();

private:
  void Bind();
  void Receive(TClock::time_point now);
  void Handle(std::span<const std::uint8_t> datagram, const sockaddr_in &peer, TClock::time_point now);
  bool DropRequest();
  void Queue(const TBytes &frame, const sockaddr_in &to, TClock::time_point now);
  void SendDue(TClock::time_point now);
  void Log(const TSimLogRecord &record);

  TSimOptions fOptions;
  std::unique_ptr<TSimController> fController;
  TSimRandom fRandom;
  int fSocket = -1;
  // The port actually bound; it differs from the option when that is 0 and the system picks one.
  int fPort = 0;
  std::ofstream fLog;
  TClock::time_point fStart = TClock::now();
  std::deque<TPendingSend> fPending;
  // Counts only well-formed requests to this NAD, the ones DropFirst applies to.
  int fRequestsSeen = 0;
};

// Stores the bound address in the controller config, so it must run before the controller is
// built, since BuildKernelHeader copies IPAddress into the kernel header.
void TSimServer::Bind() {
  fSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fSocket < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int on = 1;
  // Lets sendto reach a broadcast address, whether that comes from the peer or from AnswerTo.
  setsockopt(fSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(std::uint16_t(fOptions.Port));
  if (inet_pton(AF_INET, fOptions.Address.c_str(), &local.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + fOptions.Address);
  if (bind(fSocket, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
    throw std::runtime_error("bind " + fOptions.Address + ":" + std::to_string(fOptions.Port) + ": " +
                             std::strerror(errno));
  // Reads back what was bound: with port 0 this gives the chosen port.
  socklen_t length = sizeof local;
  getsockname(fSocket, reinterpret_cast<sockaddr *>(&local), &length);
  fPort = ntohs(local.sin_port);
  fOptions.Controller.IPAddress = ntohl(local.sin_addr.s_addr);
}

// The first DropFirst requests are always dropped; e.g. with DropFirst 2 the third is the first
// that may pass, and each later one is dropped when the random value is below DropRate.
bool TSimServer::DropRequest() {
  ++fRequestsSeen;
  if (fRequestsSeen <= fOptions.DropFirst) return true;
  return fOptions.DropRate > 0 && fRandom.Next() < fOptions.DropRate;
}

void TSimServer::Log(const TSimLogRecord &record) {
  if (!fLog.is_open()) return;
  fLog << FormatSimLogLine(record) << '\n';
  fLog.flush();  // tests read the log while the simulator runs
}

// Puts the configured garbage bytes before the answer. With Split the bytes go out as two
// datagrams with the same due time, e.g. 21 bytes as 10 then 11; one byte is never split.
void TSimServer::Queue(const TBytes &frame, const sockaddr_in &to, TClock::time_point now) {
  TBytes bytes = SimGarbage(fOptions.Garbage);
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  const auto due = now + std::chrono::milliseconds(fOptions.DelayMs);
  if (fOptions.Split && bytes.size() > 1) {
    const auto half = std::ptrdiff_t(bytes.size() / 2);
    fPending.push_back({due, to, TBytes(bytes.begin(), bytes.begin() + half)});
    fPending.push_back({due, to, TBytes(bytes.begin() + half, bytes.end())});
  } else {
    fPending.push_back({due, to, std::move(bytes)});
  }
}

void TSimServer::SendDue(TClock::time_point now) {
  // Ordered by Due, so sending stops at the first entry still in the future.
  while (!fPending.empty() && fPending.front().Due <= now) {
    const TPendingSend &p = fPending.front();
    sendto(fSocket, p.Bytes.data(), p.Bytes.size(), 0, reinterpret_cast<const sockaddr *>(&p.To), sizeof p.To);
    fPending.pop_front();
  }
}

void TSimServer::Handle(std::span<const std::uint8_t> datagram, const sockaddr_in &peer, TClock::time_point now) {
  TSimLogRecord record;
  record.Time = std::chrono::duration<double>(now - fStart).count();
  record.Source = SourceText(peer);

  // A request to this controller that the network "loses" must not take effect.
  TSimRequest request;
  std::string why;
  // Parsed here so that drops apply only to well-formed requests to this NAD. DropRequest comes
  // last in the condition, so only those requests advance its count.
  if (datagram.size() <= SimMaxDatagram && ParseSimRequest(datagram, request, why) && request.Direction == md_REQ &&
      request.ReceiverNAD == fOptions.Controller.NAD && DropRequest()) {
    record.NAD = request.ReceiverNAD;
    record.SenderNAD = request.SenderNAD;
    record.Command = request.Command;
    record.DataHex = BytesToHex(request.Data.data(), request.Data.size());
    record.Note = "dropped";
    Log(record);
    return;
  }
  // The controller fills the rest of the record, including why a datagram got no answer.
  std::optional<TBytes> answer = fController->HandleDatagram(datagram, record);
  Log(record);
  if (!answer) return;
  sockaddr_in to = peer;
  // Only the address is replaced; the answer still goes to the port the request came from.
  if (!fOptions.AnswerTo.empty()) inet_pton(AF_INET, fOptions.AnswerTo.c_str(), &to.sin_addr);  // checked when parsed
  Queue(*answer, to, now);
}

// Reads until the non-blocking socket is empty, so one wake-up handles a burst of datagrams, all
// stamped with the same now.
void TSimServer::Receive(TClock::time_point now) {
  std::vector<std::uint8_t> buffer(65536);
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // MSG_TRUNC makes n the datagram's full length; the min keeps the span inside the buffer.
    const ssize_t n =
        recvfrom(fSocket, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr *>(&peer), &length);
    if (n < 0) return;  // EAGAIN or an error: nothing more to read now
    // The buffer holds the largest UDP datagram, so nothing is cut off.
    Handle(std::span<const std::uint8_t>(buffer.data(), std::min(std::size_t(n), buffer.size())), peer, now);
  }
}

// Bind comes first so the controller gets the bound IP, and the settings file follows Bind so it
// carries the real port.
int TSimServer::Run() {
  Bind();
  fController = std::make_unique<TSimController>(fOptions.Controller);
  if (!fOptions.LogFile.empty()) {
    fLog.open(fOptions.LogFile, std::ios::out | std::ios::app);  // a restarted simulator continues the log
    if (!fLog) throw std::runtime_error("cannot write the log " + fOptions.LogFile);
  }
  if (!fOptions.SettingsFile.empty()) {
    // Truncated on each start and written with fPort, so a port picked by the system appears in
    // it.
    std::ofstream settings(fOptions.SettingsFile, std::ios::out | std::ios::trunc);
    settings << SimSettingsText(fOptions, fPort);
    if (!settings) throw std::runtime_error("cannot write the settings " + fOptions.SettingsFile);
  }
  std::printf("listening %s:%d\n", fOptions.Address.c_str(), fPort);
  // Flushed so the line is out before the first request is served.
  std::fflush(stdout);

  const auto tick = std::chrono::milliseconds(fOptions.TickMs);
  auto nextTick = TClock::now() + tick;
  // A negative ReplaceAfter means no timed replacement; otherwise replaceAt is that many seconds
  // after start.
  bool replaceDone = fOptions.ReplaceAfter < 0;
  const auto replaceAt = fStart + std::chrono::duration_cast<TClock::duration>(
                                      std::chrono::duration<double>(std::max(fOptions.ReplaceAfter, 0.0)));
  pollfd fd{fSocket, POLLIN, 0};
  while (!gStop) {
    auto now = TClock::now();
    auto wake = nextTick;
    if (!fPending.empty()) wake = std::min(wake, fPending.front().Due);
    if (!replaceDone) wake = std::min(wake, replaceAt);
    // Waits for the earliest of the next tick, the first due answer and the replace time. The +1
    // rounds the truncated wait up, e.g. 12.4 ms left gives 12 + 1 = 13, so poll does not return
    // just short of the deadline.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    fd.revents = 0;
    const int ready = poll(&fd, 1, int(std::clamp<long long>(wait + 1, 0, 1000)));
    if (gStop) break;
    now = TClock::now();
    // A replace by signal and the timed one are independent, and each bumps the transfer date.
    if (gReplace) {
      gReplace = 0;
      fController->ReplaceProgram();
      std::fprintf(stderr, "duradez-sim: program replaced, transfer_date %d\n", fController->TransferDate());
    }
    if (!replaceDone && now >= replaceAt) {
      replaceDone = true;
      fController->ReplaceProgram();
      std::fprintf(stderr, "duradez-sim: program replaced, transfer_date %d\n", fController->TransferDate());
    }
    // A Frozen controller keeps the tick schedule, but its room does not change.
    if (now >= nextTick) {
      if (!fOptions.Frozen) fController->Tick();
      // Advancing by whole ticks keeps the schedule fixed. With a 100 ms tick after a 2 s stall,
      // the reset below skips the missed ticks instead of running one per pass until caught up.
      nextTick += tick;
      if (now - nextTick > 10 * tick) nextTick = now + tick;  // after a stall, do not race to catch up
    }
    // Handled after the tick, so answers see the state the tick produced.
    if (ready > 0 && (fd.revents & POLLIN)) Receive(now);
    // A fresh time lets answers with no delay leave in the same pass that queued them.
    SendDue(TClock::now());
  }
  return 0;
}

}  // namespace

// Exits 2 when the arguments do not parse, 0 after help or printing settings, 1 when the server
// fails, and otherwise 0 after a stop signal.
int main(int argc, char **argv) {
  TSimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "duradez-sim: %s\n", e.what());
    return 2;
  }
  if (options.Help) {
    std::fputs(SimHelpText().c_str(), stdout);
    return 0;
  }
  if (options.PrintSettings) {
    // No socket is bound here, so the settings show the port option as given.
    std::fputs(SimSettingsText(options, options.Port).c_str(), stdout);
    return 0;
  }
  // Installed before the server starts, so a stop during startup ends the loop at its first check.
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  struct sigaction replace {};
  replace.sa_handler = OnReplace;
  sigaction(SIGUSR1, &replace, nullptr);
  // A closed pipe on stdout or the log then makes the write fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    TSimServer server(options);
    return server.Run();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "duradez-sim: %s\n", e.what());
    return 1;
  }
}
