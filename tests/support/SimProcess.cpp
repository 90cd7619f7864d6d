/*
 * Runs duradez-sim as a forked child whose standard output is a pipe, and learns where it listens
 * from its first line, "listening ADDR:PORT". fPid is the state every stop path shares: it is -1
 * once the child is reaped, and Terminate, Kill, Signal and the destructor then do nothing.
 * Restart reuses the port the first start got. Log rereads the whole log file through
 * ParseSimLogLine, which rests on a small reader of flat JSON objects.
 */
#include "tests/support/SimProcess.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#ifndef DURADEZ_SIM_EXE
// execv does not search PATH, so this default name is taken relative to the working directory.
#define DURADEZ_SIM_EXE "duradez-sim"
#endif

namespace {

// Generous: a sanitizer build on a busy machine starts slowly.
constexpr int StartTimeoutMs = 30000;
// How long Terminate and the destructor wait after SIGTERM before they escalate to SIGKILL.
constexpr int StopTimeoutMs = 10000;

// Values of the flat JSON objects the simulator writes: strings, numbers, booleans.
bool ReadJsonObject(const std::string &line, std::vector<std::pair<std::string, std::string>> &fields) {
  // Fields are appended in order, duplicates included. An unquoted value is the raw text up to the
  // next comma or brace with trailing spaces trimmed, so numbers and booleans arrive as text.
  std::size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
  };
  auto readString = [&](std::string &out) {
    if (i >= line.size() || line[i] != '"') return false;
    ++i;
    while (i < line.size() && line[i] != '"') {
      if (line[i] == '\\' && i + 1 < line.size()) {
        ++i;
        if (line[i] == 'u' && i + 4 < line.size()) {
          out += char(std::strtol(line.substr(i + 1, 4).c_str(), nullptr, 16));
          i += 4;
        } else {
          out += line[i] == 'n' ? '\n' : line[i];
        }
      } else {
        out += line[i];
      }
      ++i;
    }
    if (i >= line.size()) return false;
    ++i;
    return true;
  };
  skip();
  if (i >= line.size() || line[i] != '{') return false;
  ++i;
  for (;;) {
    skip();
    if (i < line.size() && line[i] == '}') return true;
    std::string key, value;
    if (!readString(key)) return false;
    skip();
    if (i >= line.size() || line[i] != ':') return false;
    ++i;
    skip();
    if (i < line.size() && line[i] == '"') {
      if (!readString(value)) return false;
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
      while (!value.empty() && value.back() == ' ') value.pop_back();
    }
    fields.emplace_back(key, value);
    skip();
    if (i < line.size() && line[i] == ',') {
      ++i;
      continue;
    }
    if (i < line.size() && line[i] == '}') return true;
    return false;
  }
}

}  // namespace

bool ParseSimLogLine(const std::string &line, TSimLogEntry &entry) {
  std::vector<std::pair<std::string, std::string>> fields;
  if (!ReadJsonObject(line, fields)) return false;
  // The entry is reset first, so keys missing from the line keep their defaults. Unknown keys are
  // ignored, and a numeric field whose value is no number reads as 0.
  entry = TSimLogEntry{};
  for (const auto &[key, value] : fields) {
    if (key == "time")
      entry.time = std::strtod(value.c_str(), nullptr);
    else if (key == "source")
      entry.source = value;
    else if (key == "nad")
      entry.nad = int(std::strtol(value.c_str(), nullptr, 10));
    else if (key == "sender")
      entry.senderNad = int(std::strtol(value.c_str(), nullptr, 10));
    else if (key == "command")
      entry.command = int(std::strtol(value.c_str(), nullptr, 10));
    else if (key == "data")
      entry.dataHex = value;
    else if (key == "answered")
      entry.answered = value == "true";
    else if (key == "direction")
      entry.direction = int(std::strtol(value.c_str(), nullptr, 10));
    else if (key == "note")
      entry.note = value;
  }
  return true;
}

std::string TSimProcess::Executable() { return DURADEZ_SIM_EXE; }

TSimProcess::TSimProcess(std::vector<std::string> extraArgs)
    : fExtraArgs(std::move(extraArgs)), fDir(std::make_unique<TTempDir>()) {
  // Port 0 lets the system pick a free port, which Start reads back from the listening line.
  Start(0);
}

TSimProcess::~TSimProcess() {
  if (fPid > 0) {
    kill(fPid, SIGTERM);
    if (Wait(StopTimeoutMs) == -1) Kill();
  }
  if (fStdout >= 0) close(fStdout);
}

std::string TSimProcess::LogPath() const { return fDir->File("sim.log"); }

void TSimProcess::Start(std::uint16_t port) {
  std::vector<std::string> args = {Executable(),         "--address", "127.0.0.1", "--port",
                                   std::to_string(port), "--log",     LogPath()};
  args.insert(args.end(), fExtraArgs.begin(), fExtraArgs.end());
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // O_CLOEXEC closes both pipe ends in the executed simulator; dup2 gives stdout a copy without
  // that flag, so only stdout stays connected to the pipe.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    // If execv fails, the parent reads end-of-file without the listening line and throws.
    _exit(127);
  }
  close(out[1]);
  if (fStdout >= 0) close(fStdout);
  fStdout = out[0];
  fPid = pid;

  // The first line: "listening ADDR:PORT".
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartTimeoutMs);
  // Reads until a newline arrives, the start deadline passes, or the pipe closes.
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{fStdout, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fStdout, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, std::size_t(n));
  }
  const std::string prefix = "listening ";
  const auto colon = line.rfind(':');
  if (line.rfind(prefix, 0) != 0 || colon == std::string::npos || line.find('\n') == std::string::npos) {
    Kill();
    throw std::runtime_error("duradez-sim did not start (" + Executable() + "): '" + line + "'");
  }
  fAddress = line.substr(prefix.size(), colon - prefix.size());
  fPort = std::uint16_t(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
}

// Polls every 5 ms without blocking. It returns the raw status once the child is reaped, -1 on
// timeout with the child still tracked, or 0 when waitpid fails for a reason other than EINTR.
// fPid is cleared in both cases that do not time out.
int TSimProcess::Wait(int timeoutMs) {
  if (fPid <= 0) return -1;
  const pid_t pid = fPid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      fPid = -1;
      return status;
    }
    if (r < 0 && errno != EINTR) {
      fPid = -1;
      return 0;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int TSimProcess::Terminate() {
  if (fPid <= 0) return -1;
  kill(fPid, SIGTERM);
  const int status = Wait(StopTimeoutMs);
  if (status == -1) Kill();
  return status;
}

void TSimProcess::Signal(int sig) {
  if (fPid > 0) kill(fPid, sig);
}

void TSimProcess::Kill() {
  if (fPid <= 0) return;
  kill(fPid, SIGKILL);
  int status = 0;
  // Blocks until the killed child is reaped, retrying only on EINTR.
  while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
  }
  fPid = -1;
}

void TSimProcess::Restart() {
  // The port is read before stopping, so the new process binds the same port the first start got.
  const std::uint16_t port = fPort;
  if (fPid > 0) Terminate();
  Start(port);
}

std::vector<TSimLogEntry> TSimProcess::Log() const {
  std::vector<TSimLogEntry> entries;
  std::ifstream in(LogPath());
  std::string line;
  // Lines that do not parse are skipped rather than ending the read.
  while (std::getline(in, line)) {
    TSimLogEntry entry;
    if (ParseSimLogLine(line, entry)) entries.push_back(entry);
  }
  return entries;
}
