// uSimOptions: the simulator's command line, its help text, the settings text
// that binds the panel to the demo room, and the log's JSON lines.
#pragma once

#include "link/uRizarProtocol.h"

#include "tools/sim/uSimController.h"

#include <cstdint>
#include <string>
#include <vector>

struct TSimOptions {
  TSimConfig Controller;
  std::string Address = "127.0.0.1";
  int Port = rizar::ControllerPort;
  std::string AlcFile;
  std::string AnswerTo;  // answers go to this address (at the requester's port); empty: to the requester
  std::string LogFile;
  std::string SettingsFile;  // written once the port is bound
  bool Help = false;
  bool PrintSettings = false;
  bool Captions = false;  // the settings also carry the room's nine captions
  bool Frozen = false;
  int TickMs = 100;
  // Network faults.
  int DropFirst = 0;
  double DropRate = 0;
  std::uint32_t Seed = 1;
  int DelayMs = 0;
  bool Split = false;
  int Garbage = 0;           // bytes before every answer
  double ReplaceAfter = -1;  // seconds; -1 never
};

// Parses argv (without the program name). Throws std::invalid_argument with a
// message naming the option on a bad or unknown option. Reads --alc files.
TSimOptions ParseSimOptions(const std::vector<std::string> &Args);

std::string SimHelpText();

// The settings hive text (registry export format) that binds the panel's 28
// roles to the demo room. Port 0 leaves the static address out.
std::string SimSettingsText(const TSimOptions &Options, int Port);

// One JSON object on one line, without the line end.
std::string FormatSimLogLine(const TSimLogRecord &Record);

// Garbage bytes that never contain the start pattern AA 55.
TBytes SimGarbage(int Count);

// A small deterministic generator for the drop fault.
class TSimRandom {
public:
  explicit TSimRandom(std::uint32_t Seed) : fState(Seed ? Seed : 1) {}
  double Next();  // 0 <= x < 1
private:
  std::uint64_t fState;
};
