// The autostart entry in a temporary XDG_CONFIG_HOME: written whole, read back
// as a desktop entry, removed again.
#include "app/Autostart.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Sets an environment variable for one test and puts the old value back.
class TEnvironment {
public:
  TEnvironment(const char *Name, const char *Value) : fName(Name) {
    if (const char *old = std::getenv(Name)) fOld = old, fHad = true;
    if (Value)
      ::setenv(Name, Value, 1);
    else
      ::unsetenv(Name);
  }
  ~TEnvironment() {
    if (fHad)
      ::setenv(fName.c_str(), fOld.c_str(), 1);
    else
      ::unsetenv(fName.c_str());
  }

private:
  std::string fName, fOld;
  bool fHad = false;
};

}  // namespace

TEST(Autostart, PathFollowsXdgConfigHome) {
  TTempDir dir;
  {
    TEnvironment config("XDG_CONFIG_HOME", dir.Path().c_str());
    EXPECT_EQ(AutostartFilePath(), dir.Path() + "/autostart/duradez.desktop");
  }
  TEnvironment home("HOME", dir.Path().c_str());
  for (const char *value : {static_cast<const char *>(nullptr), "", "relative/config"}) {
    TEnvironment config("XDG_CONFIG_HOME", value);
    EXPECT_EQ(AutostartFilePath(), dir.Path() + "/.config/autostart/duradez.desktop") << (value ? value : "(unset)");
  }
}

TEST(Autostart, OnWritesTheEntryOffRemovesIt) {
  TTempDir dir;
  TEnvironment machine("XDG_CONFIG_DIRS", (dir.Path() + "/etc-xdg").c_str());  // no entry for every user
  TEnvironment config("XDG_CONFIG_HOME", (dir.Path() + "/cfg").c_str());       // the folders do not exist yet
  const std::string file = dir.Path() + "/cfg/autostart/duradez.desktop";
  std::string error;
  EXPECT_FALSE(AutostartEnabled());
  ASSERT_TRUE(SetAutostart(true, "/usr/bin/duradez", error)) << error;
  EXPECT_TRUE(AutostartEnabled());
  const std::string text = ReadTextFile(file);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  for (const char *line :
       {"Type=Application\n", "Exec=/usr/bin/duradez\n", "Icon=duradez\n", "X-GNOME-Autostart-enabled=true\n",
        "X-GNOME-Autostart-Delay=10\n", "X-KDE-autostart-after=panel\n", "X-LXQt-Need-Tray=true\n"})
    EXPECT_NE(text.find(std::string("\n") + line), std::string::npos) << line << text;
  EXPECT_FALSE(std::filesystem::exists(file + ".new"));
  // What the desktops' own checker says of it (desktop-file-utils).
  EXPECT_EQ(std::system(("desktop-file-validate '" + file + "'").c_str()), 0);

  // Again: the entry is replaced, not appended to.
  ASSERT_TRUE(SetAutostart(true, "/opt/duradez/bin/duradez", error)) << error;
  EXPECT_EQ(ReadTextFile(file), AutostartEntryText("/opt/duradez/bin/duradez"));

  ASSERT_TRUE(SetAutostart(false, "", error)) << error;
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(AutostartEnabled());
  // Off when it is already off is no failure.
  EXPECT_TRUE(SetAutostart(false, "", error)) << error;
}

TEST(Autostart, ExecQuotesWhatTheDesktopWouldSplitOrExpand) {
  const struct {
    const char *path;
    const char *exec;
  } cases[] = {
      {"/usr/bin/duradez", "Exec=/usr/bin/duradez\n"},
      {"/home/ann/my apps/duradez", "Exec=\"/home/ann/my apps/duradez\"\n"},
      {"/opt/100%/duradez", "Exec=/opt/100%%/duradez\n"},
      {"/opt/a$b/duradez", "Exec=\"/opt/a\\\\$b/duradez\"\n"},
  };
  TTempDir dir;
  for (const auto &c : cases) {
    const std::string text = AutostartEntryText(c.path);
    EXPECT_NE(text.find(c.exec), std::string::npos) << c.path << "\n" << text;
    std::ofstream(dir.File("entry.desktop")) << text;
    EXPECT_EQ(std::system(("desktop-file-validate '" + dir.File("entry.desktop") + "'").c_str()), 0) << c.path;
  }
}

TEST(Autostart, FailureNamesTheFile) {
  // A file where the autostart folder belongs: neither on nor off can succeed.
  TTempDir dir;
  TEnvironment config("XDG_CONFIG_HOME", dir.Path().c_str());
  std::ofstream(dir.Path() + "/autostart") << "not a folder";
  std::string error;
  EXPECT_FALSE(SetAutostart(true, "/usr/bin/duradez", error));
  EXPECT_NE(error.find(dir.Path() + "/autostart"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(SetAutostart(false, "", error));
  EXPECT_NE(error.find(dir.Path() + "/autostart/duradez.desktop"), std::string::npos) << error;
}

// The administrator's entry in a folder of XDG_CONFIG_DIRS starts the panel for
// every user; a user turns it off with a hidden entry of the same name, and on
// again with an entry of their own.
TEST(Autostart, AUserTurnsTheEntryForEveryUserOffAndOnAgain) {
  TTempDir dir;
  TEnvironment config("XDG_CONFIG_HOME", (dir.Path() + "/home").c_str());
  TEnvironment machine("XDG_CONFIG_DIRS", ("relative:" + dir.Path() + "/none:" + dir.Path() + "/etc-xdg").c_str());
  std::filesystem::create_directories(dir.Path() + "/etc-xdg/autostart");
  WriteTextFile(dir.Path() + "/etc-xdg/autostart/duradez.desktop", AutostartEntryText("/usr/bin/duradez"));
  const std::string own = dir.Path() + "/home/autostart/duradez.desktop";
  EXPECT_EQ(MachineAutostartFilePath(), dir.Path() + "/etc-xdg/autostart/duradez.desktop");
  EXPECT_TRUE(AutostartEnabled());

  std::string error;
  ASSERT_TRUE(SetAutostart(false, "", error)) << error;
  EXPECT_NE(ReadTextFile(own).find("\nHidden=true\n"), std::string::npos) << ReadTextFile(own);
  EXPECT_EQ(std::system(("desktop-file-validate '" + own + "'").c_str()), 0);
  EXPECT_FALSE(AutostartEnabled());
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/etc-xdg/autostart/duradez.desktop"))
      << "the administrator's stays";

  ASSERT_TRUE(SetAutostart(true, "/usr/bin/duradez", error)) << error;
  EXPECT_EQ(ReadTextFile(own), AutostartEntryText("/usr/bin/duradez"));
  EXPECT_TRUE(AutostartEnabled());
}

// The entry the package ships for an administrator to put into /etc/xdg/autostart
// is the one the program writes for a user.
TEST(Autostart, TheShippedEntryForEveryUserIsTheProgramsOwn) {
  EXPECT_EQ(ReadTextFile(DURADEZ_AUTOSTART_ENTRY), AutostartEntryText("duradez"));
}
