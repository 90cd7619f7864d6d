/*
 * Finds the pid switch among the arguments, turns its value into a signed 32-bit number and blocks
 * until that process has ended. HonourPidSwitch chains the three steps and turns a bad value into
 * error text instead of an exception. The wait polls a pidfd where the kernel offers one and
 * otherwise probes with kill(pid, 0) every 100 ms.
 */
#include "app/PidSwitch.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

bool IsSwitchStart(const std::string &p) { return !p.empty() && (p[0] == '-' || p[0] == '/'); }

bool IsPid(const std::string &p) {
  // At least the switch sign and "pid"; "-pi" is no match, and letters are lowered so "-PID"
  // counts.
  if (p.size() < 4 || !IsSwitchStart(p)) return false;
  for (int i = 0; i < 3; ++i) {
    char c = p[std::size_t(i) + 1];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != "pid"[i]) return false;
  }
  return true;
}

bool ProcessExists(std::int32_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TPidSwitch FindPidSwitch(const std::vector<std::string> &params) {
  TPidSwitch result;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string &p = params[i];
    if (!IsPid(p)) continue;
    result.Found = true;
    if (p.size() > 4) {
      // The colon is optional: "/pid:1234" and "/pid1234" both give "1234".
      result.Value = p.substr(p[4] == ':' ? 5 : 4);
    } else if (i + 1 < params.size() && !IsSwitchStart(params[i + 1])) {
      result.Value = params[i + 1];
    }
    break;
  }
  return result;
}

TPidSwitch FindPidSwitch(int argc, const char *const *argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  return FindPidSwitch(params);
}

std::int32_t ConvertPidValue(const std::string &value) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) negative = value[pos++] == '-';
  long long n = 0;
  // An empty value or a lone sign never sets digits, so it throws.
  bool digits = pos < value.size();
  for (; pos < value.size() && digits; ++pos) {
    char c = value[pos];
    if (c < '0' || c > '9')
      digits = false;
    else if ((n = n * 10 + (c - '0')) > 2147483648LL)
      digits = false;
  }
  if (negative) n = -n;
  if (!digits || n > INT32_MAX || n < INT32_MIN) throw EConvertError("'" + value + "' is not a valid integer value");
  return std::int32_t(n);
}

void WaitForProcessEndByPolling(std::int32_t pid) {
  if (pid <= 0 || pid == ::getpid()) return;
  const timespec step{0, 100 * 1000 * 1000};
  while (ProcessExists(pid)) ::nanosleep(&step, nullptr);
}

void WaitForProcessEnd(std::int32_t pid) {
  // 0 and negative values would address process groups, and waiting for
  // ourselves would never end.
  if (pid <= 0 || pid == ::getpid()) return;
  // ESRCH: already gone; EPERM: another user's process, not ours to wait for.
  if (!ProcessExists(pid)) return;
#ifdef SYS_pidfd_open
  int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return;
  }
  // ESRCH means the process ended between the check and the open; other failures fall back to
  // polling.
  if (errno == ESRCH) return;
#endif
  WaitForProcessEndByPolling(pid);
}

bool HonourPidSwitch(int argc, const char *const *argv, std::string &error) {
  TPidSwitch sw = FindPidSwitch(argc, argv);
  if (!sw.Found) return true;
  try {
    WaitForProcessEnd(ConvertPidValue(sw.Value));
  } catch (const EConvertError &e) {
    error = e.what();
    return false;
  }
  return true;
}
