/*
 * Sends one newline-ended command over the hook's Unix stream socket and reads the answer a byte
 * at a time up to the first newline. A failed step, or the receive timeout, ends with whatever was
 * read, possibly nothing.
 */
#include "tests/support/HookClient.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

std::string AskHook(const std::string &ASocketPath, const std::string &ACommand) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte short of sun_path, so the zeroed address keeps its terminating NUL even for an
  // over-long path.
  std::strncpy(address.sun_path, ASocketPath.c_str(), sizeof address.sun_path - 1);
  std::string answer;
  // Only a hang: a panel busy on a loaded machine may take long to answer.
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
    const std::string line = ACommand + "\n";
    if (write(fd, line.data(), line.size()) == ssize_t(line.size())) {
      char c = 0;
      while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
    }
  }
  close(fd);
  return answer;
}
