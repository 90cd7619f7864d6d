#include "app/Autostart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace {

std::string HomeFolder() {
  const char *home = std::getenv("HOME");
  if (home && *home) return home;
  if (passwd *pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// One argument of an Exec key: quoted when it holds a reserved character, with
// the characters that stay special inside quotes escaped; "%" is doubled since
// it introduces field codes; then the backslashes are escaped once more,
// because the key's value is itself an escaped string.
std::string ExecArgument(const std::string &Arg) {
  const bool quote = Arg.empty() || Arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string arg;
  for (char c : Arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
    if (c == '%') arg += '%';
    arg += c;
  }
  if (quote) arg = "\"" + arg + "\"";
  std::string value;
  for (char c : arg) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// Whether a desktop entry says Hidden=true, which makes desktops treat it as
// deleted (and so hides an entry of the same name in a folder of less weight).
bool EntryIsHidden(const std::string &Path) {
  std::ifstream in(Path);
  std::string line;
  while (std::getline(in, line))
    if (line == "Hidden=true") return true;
  return false;
}

// Replaces File with Text: written beside it and renamed over it, so that a
// desktop reading it at that moment sees the old entry or the new one.
bool WriteEntry(const std::filesystem::path &File, const std::string &Text, std::string &Error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(File.parent_path(), ec);
  if (ec) {
    Error = "Cannot create the folder " + File.parent_path().string() + ": " + ec.message() + ".";
    return false;
  }
  const fs::path temporary = File.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    out << Text;
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      Error = "Cannot write " + temporary.string() + ".";
      return false;
    }
  }
  fs::rename(temporary, File, ec);
  if (ec) {
    Error = "Cannot write " + File.string() + ": " + ec.message() + ".";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace

std::string MachineAutostartFilePath() {
  const char *dirs = std::getenv("XDG_CONFIG_DIRS");
  std::stringstream parts(dirs && *dirs ? dirs : "/etc/xdg");
  std::string dir;
  while (std::getline(parts, dir, ':')) {
    if (dir.empty() || dir[0] != '/') continue;
    const std::string file = dir + "/autostart/duradez.desktop";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return file;
  }
  return {};
}

std::string AutostartFilePath() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  const std::string base = config && config[0] == '/' ? std::string(config) : HomeFolder() + "/.config";
  return base + "/autostart/duradez.desktop";
}

std::string AutostartEntryText(const std::string &ExecPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Duradez\n"
         "Comment=Room panel: lights, blinds, climate and door of your room\n"
         "Exec=" +
         ExecArgument(ExecPath) +
         "\n"
         "Icon=duradez\n"
         "Terminal=false\n"
         "StartupNotify=false\n"
         // A short wait lets the session start its tray first.
         "X-GNOME-Autostart-enabled=true\n"
         "X-GNOME-Autostart-Delay=10\n"
         "X-MATE-Autostart-Delay=10\n"
         "X-KDE-autostart-after=panel\n"
         "X-KDE-autostart-phase=2\n"
         "X-LXQt-Need-Tray=true\n";
}

bool SetAutostart(bool Enable, const std::string &ExecPath, std::string &Error) {
  namespace fs = std::filesystem;
  const fs::path file = AutostartFilePath();
  if (Enable) return WriteEntry(file, AutostartEntryText(ExecPath), Error);
  // The administrator's entry starts the panel for everybody: this user's
  // hidden entry of the same name turns it off for this user alone.
  if (!MachineAutostartFilePath().empty())
    return WriteEntry(file, "[Desktop Entry]\nType=Application\nName=Duradez\nHidden=true\n", Error);
  std::error_code ec;
  if (!fs::remove(file, ec) && ec) {
    Error = "Cannot remove " + file.string() + ": " + ec.message() + ".";
    return false;
  }
  return true;
}

bool AutostartEnabled() {
  std::error_code ec;
  const std::string own = AutostartFilePath();
  if (std::filesystem::exists(own, ec)) return !EntryIsHidden(own);
  const std::string machine = MachineAutostartFilePath();
  return !machine.empty() && !EntryIsHidden(machine);
}
