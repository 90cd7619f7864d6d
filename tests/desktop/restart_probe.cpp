// Started in place of the program by the restart test: writes its arguments and
// the process identifier its "pid" switch names into the file that
// DURADEZ_RESTART_PROBE_OUT names, whole (written aside, then renamed).
#include "app/PidSwitch.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char **argv) {
  const char *out = std::getenv("DURADEZ_RESTART_PROBE_OUT");
  if (!out || !*out) return 2;
  const std::string temp = std::string(out) + ".part";
  {
    std::ofstream file(temp, std::ios::trunc);
    for (int i = 1; i < argc; ++i) file << "arg " << argv[i] << "\n";
    const TPidSwitch pid = FindPidSwitch(argc, argv);
    try {
      if (pid.Found) file << "pid " << ConvertPidValue(pid.Value) << "\n";
    } catch (const EConvertError &e) {
      file << "error " << e.what() << "\n";
    }
  }
  return std::rename(temp.c_str(), out) == 0 ? 0 : 1;
}
