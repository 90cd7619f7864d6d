// The "pid" command-line switch: a restarting copy names its predecessor's
// process identifier ("/pid:1234", "-pid 1234", "-PID:1234") and waits here
// until that process has ended, so that the predecessor's settings writes and
// single-instance slot are gone before this copy goes on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A value that is not a decimal signed 32-bit integer; the message names it.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TPidSwitch {
  bool Found = false;
  std::string Value;  // empty when the switch has no value
};

// params are the parameters behind the program name (argv[1..]). The first
// one that starts with '-' or '/' followed by "pid" in any case is taken.
TPidSwitch FindPidSwitch(const std::vector<std::string> &params);
TPidSwitch FindPidSwitch(int argc, const char *const *argv);

std::int32_t ConvertPidValue(const std::string &value);

// Blocks without a time limit until the process has ended. Returns at once
// when there is no such process (or not one of ours), and for 0, negative
// identifiers and this process itself, which cannot be waited for.
void WaitForProcessEnd(std::int32_t pid);
// The fallback where pidfd_open is missing: checks every 100 ms.
void WaitForProcessEndByPolling(std::int32_t pid);

// Start-up steps 1 and 2. False with the conversion error's message in error
// when the switch's value is not an integer (the caller prints it and ends
// with exit code 1).
bool HonourPidSwitch(int argc, const char *const *argv, std::string &error);
