// TSimProcess: runs the controller simulator (duradez-sim) as a child process
// for integration tests, on 127.0.0.1 and a port the system picks, with its log
// in a temporary folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTempDir;

// One line of the simulator's log: one received datagram.
struct TSimLogEntry {
  double time = 0;      // seconds since the simulator started
  std::string source;   // "ip:port" of the sender
  int nad = -1;         // receiver NAD of the request; -1 when it did not parse
  int command = -1;     // command code; -1 when it did not parse
  std::string dataHex;  // command data, without command byte and password checksum
  bool answered = false;
  int direction = -1;  // direction byte of the answer; -1 without answer
  int senderNad = -1;
  std::string note;  // why it was not answered: "dropped", "other NAD", "bad checksum", ...
};

class TSimProcess {
public:
  // Starts duradez-sim with "--address 127.0.0.1 --port 0 --log FILE" followed by
  // extraArgs (a later option wins, so extraArgs may override the address) and
  // reads its "listening ADDR:PORT" line. Throws std::runtime_error on failure.
  explicit TSimProcess(std::vector<std::string> extraArgs = {});
  ~TSimProcess();  // SIGTERM, then SIGKILL if it does not end; waits
  TSimProcess(const TSimProcess &) = delete;
  TSimProcess &operator=(const TSimProcess &) = delete;

  std::string Address() const { return fAddress; }
  std::uint16_t Port() const { return fPort; }
  pid_t Pid() const { return fPid; }
  std::string LogPath() const;
  // The log's entries so far (the simulator appends and flushes every line).
  std::vector<TSimLogEntry> Log() const;

  void Signal(int sig);
  void Kill();     // SIGKILL and wait
  void Restart();  // ends a running simulator, then starts it again on the same port with the same arguments
  bool Running() const { return fPid > 0; }
  // Ends it with SIGTERM and returns its exit status (as waitpid gives it), or -1.
  int Terminate();

  // The simulator executable this fixture runs.
  static std::string Executable();

private:
  void Start(std::uint16_t port);
  int Wait(int timeoutMs);

  std::vector<std::string> fExtraArgs;
  std::unique_ptr<TTempDir> fDir;
  std::string fAddress;
  std::uint16_t fPort = 0;
  pid_t fPid = -1;
  int fStdout = -1;
};

// Parses one log line; false when it is no log object.
bool ParseSimLogLine(const std::string &line, TSimLogEntry &entry);
