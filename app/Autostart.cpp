#include "app/Autostart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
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

}  // namespace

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
         "Exec=" + ExecArgument(ExecPath) + "\n"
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
  std::error_code ec;
  if (!Enable) {
    if (!fs::remove(file, ec) && ec) {
      Error = "Cannot remove " + file.string() + ": " + ec.message() + ".";
      return false;
    }
    return true;
  }
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    Error = "Cannot create the folder " + file.parent_path().string() + ": " + ec.message() + ".";
    return false;
  }
  // Written beside the entry and renamed over it: a desktop reading it at that
  // moment sees the old entry or the new one, never half of one.
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
    out << AutostartEntryText(ExecPath);
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      Error = "Cannot write " + temporary.string() + ".";
      return false;
    }
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    Error = "Cannot write " + file.string() + ": " + ec.message() + ".";
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

bool AutostartEnabled() {
  std::error_code ec;
  return std::filesystem::exists(AutostartFilePath(), ec);
}
