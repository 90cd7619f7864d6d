// The panel processes of one executable and one settings file, found in /proc:
// a restart starts the new copy detached, so it is no child of the test, and
// the test ends it by its id.
#pragma once

#include "tests/support/TextFile.h"

#include <dirent.h>
#include <sys/types.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// A panel process, alive (not a zombie), of the executable AExe and the settings file AHive.
inline bool IsPanelOf(pid_t APid, const std::string &AExe, const std::string &AHive) {
  const std::string proc = "/proc/" + std::to_string(APid);
  std::error_code error;
  const auto exe = std::filesystem::read_symlink(proc + "/exe", error);
  if (error || exe != std::filesystem::canonical(AExe)) return false;
  const std::string stat = ReadTextFile(proc + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return false;
  std::istringstream entries(ReadTextFile(proc + "/environ"));
  for (std::string entry; std::getline(entries, entry, '\0');)
    if (entry == "DURADEZ_REGISTRY=" + AHive) return true;
  return false;
}

inline std::vector<pid_t> PanelsOf(const std::string &AExe, const std::string &AHive) {
  std::vector<pid_t> pids;
  DIR *dir = opendir("/proc");
  if (!dir) return pids;
  while (dirent *entry = readdir(dir)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    if (IsPanelOf(static_cast<pid_t>(pid), AExe, AHive)) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(dir);
  return pids;
}
