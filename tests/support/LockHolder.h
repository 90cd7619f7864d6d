// Another program that holds the settings writers' lock (as `flock user.reg.lock
// sleep 60` does) until it is told to let go or this object goes.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class TLockHolder {
public:
  explicit TLockHolder(const std::string &ALockFile) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    fPid = fork();
    if (fPid == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(ALockFile.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    fRelease = release[1];
    char c = 0;
    fHolding = fPid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~TLockHolder() { Release(); }
  bool Holding() const { return fHolding; }
  void Release() {
    if (fRelease >= 0) close(fRelease);
    fRelease = -1;
    if (fPid > 0) waitpid(fPid, nullptr, 0);
    fPid = -1;
  }

private:
  pid_t fPid = -1;
  int fRelease = -1;
  bool fHolding = false;
};
