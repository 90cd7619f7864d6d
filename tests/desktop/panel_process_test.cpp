// The built program as a process, against the controller simulator, with its
// own settings hive and runtime folder: SIGTERM and SIGINT end it like Exit;
// an edit of the hive by another program restarts it as a new process that
// waits for the old one and takes the new settings; a flurry of edits leaves
// exactly one panel running.
#include "tests/support/HookClient.h"
#include "tests/support/LockHolder.h"
#include "tests/support/PanelProcesses.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gmock/gmock.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr int kPatienceMs = 30000;
constexpr int kPollCommand = 0x33;

std::vector<pid_t> PanelsOf(const std::string &AHive) { return ::PanelsOf(DURADEZ_EXE, AHive); }

// The arguments a process was started with.
std::vector<std::string> Arguments(pid_t APid) {
  std::vector<std::string> args;
  std::istringstream all(ReadTextFile("/proc/" + std::to_string(APid) + "/cmdline"));
  for (std::string arg; std::getline(all, arg, '\0');) args.push_back(arg);
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// The log's polls, by the panel's socket that sent them.
std::map<std::string, int> PollsBySource(const std::vector<TSimLogEntry> &ALog, std::size_t AFrom = 0) {
  std::map<std::string, int> polls;
  for (std::size_t i = AFrom; i < ALog.size(); ++i)
    if (ALog[i].command == kPollCommand) ++polls[ALog[i].source];
  return polls;
}

// The value a WriteRandom's data (three counts of 1-, 2- and 4-byte values,
// their addresses, then the values, all little-endian) gives the 4-byte
// variable at AAddress; -1 when it writes none there.
long long WrittenLong(const std::string &ADataHex, unsigned AAddress) {
  std::vector<unsigned> bytes;
  for (std::size_t i = 0; i + 1 < ADataHex.size(); i += 2)
    bytes.push_back(std::stoul(ADataHex.substr(i, 2), nullptr, 16));
  const auto at = [&](std::size_t AIndex, int AWidth) {
    unsigned long long value = 0;
    for (int b = AWidth - 1; b >= 0; --b) value = value << 8 | (AIndex + b < bytes.size() ? bytes[AIndex + b] : 0);
    return value;
  };
  if (bytes.size() < 6) return -1;
  const std::size_t counts[3] = {at(0, 2), at(2, 2), at(4, 2)};
  const std::size_t values = 6 + 2 * (counts[0] + counts[1] + counts[2]);
  for (std::size_t k = 0; k < counts[2]; ++k)
    if (at(6 + 2 * (counts[0] + counts[1] + k), 2) == AAddress)
      return static_cast<long long>(at(values + counts[0] + 2 * counts[1] + 4 * k, 4));
  return -1;
}

class PanelProcessTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Panels that the restarts started are not our children: end them by their id.
    for (pid_t pid : PanelsOf(Hive())) kill(pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return PanelsOf(Hive()).empty(); }));
    if (fPanel && fPanel->state() != QProcess::NotRunning) {
      fPanel->kill();
      fPanel->waitForFinished(kPatienceMs);
    }
  }

  std::string Hive() const { return fDir.File("user.reg"); }
  std::string Hook() const { return fDir.File("hook.sock"); }
  std::string Ask(const std::string &ACommand) const { return AskHook(Hook(), ACommand); }
  // The running panel's pid, once its hook answers.
  pid_t HookPid() const { return static_cast<pid_t>(std::atol(Ask("pid").c_str())); }

  // A simulator whose settings, with the loopback adapter and AExtra, become the hive.
  std::unique_ptr<TSimProcess> StartSim(const std::string &AExtra = "") {
    const std::string settings = fDir.File("sim.reg");
    auto sim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(Hive(), std::ios::binary | std::ios::trunc)
        << ReadTextFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n"
        << AExtra;
    return sim;
  }

  // The panel, with its test hook at Hook() (restarted copies too); its
  // standard error goes to a file for Errors() when ACaptureErrors.
  void StartPanel(bool ACaptureErrors = false) {
    fPanel = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DURADEZ_REGISTRY", QString::fromStdString(Hive()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(fDir.Path()));
    env.insert("DURADEZ_TEST_HOOK", QString::fromStdString(Hook()));
    for (const auto &[name, value] : fEnvironment)
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    fPanel->setProcessEnvironment(env);
    fPanel->setProcessChannelMode(ACaptureErrors ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    if (ACaptureErrors) fPanel->setStandardErrorFile(QString::fromStdString(fDir.File("panel.err")));
    fPanel->start(DURADEZ_EXE, {});
    ASSERT_TRUE(fPanel->waitForStarted(kPatienceMs));
  }

  // Another program edits the hive the way editors and scripts do: a new file
  // renamed over the old one.
  void EditHive(const std::string &ASedScript) {
    ASSERT_EQ(QProcess::execute("sed", {"-i", QString::fromStdString(ASedScript), QString::fromStdString(Hive())}), 0);
  }

  // What the panel wrote to standard error (StartPanel(true)), once it has ended.
  std::string Errors() const { return ReadTextFile(fDir.File("panel.err")); }

  // Ends the panel as the session does at logout; true when it ended, by
  // itself and well, within the patience (which only guards against a hang).
  bool TerminatePanel() {
    if (kill(static_cast<pid_t>(fPanel->processId()), SIGTERM) != 0) return false;
    return fPanel->waitForFinished(kPatienceMs) && fPanel->exitStatus() == QProcess::NormalExit &&
           fPanel->exitCode() == 0;
  }

  static bool Polled(const TSimProcess &ASim, std::size_t AFrom = 0) {
    return !PollsBySource(ASim.Log(), AFrom).empty();
  }

  TTempDir fDir;
  std::unique_ptr<QProcess> fPanel;
  std::map<std::string, std::string> fEnvironment;  // more for the panel's environment
};

class PanelSignalTest : public PanelProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(PanelSignalTest, EndsLikeExitWritingTheUserSettingsWithoutARestart) {
  // A value other than 0 reads as on; merely read, it is not written back.
  auto sim = StartSim("\"AlwaysOnTop\"=dword:00000002\n");
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return Polled(*sim); }));

  ASSERT_EQ(kill(static_cast<pid_t>(fPanel->processId()), GetParam()), 0);
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel->exitCode(), 0);

  const std::string hive = ReadTextFile(Hive());
  EXPECT_THAT(hive, ::testing::HasSubstr("\"EthernetAdapterID\"=\"lo\"\n"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"AlwaysOnTop\"=dword:00000002\n"));
  // Missing at start, the window's place is filled in.
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Left\"=dword:"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Top\"=dword:"));
  // Its own last write did not start a new copy.
  EXPECT_THAT(PanelsOf(Hive()), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, PanelSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int> &AInfo) {
                           return std::string(AInfo.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_F(PanelProcessTest, AnEditOfTheHiveRestartsThePanelWithTheNewSettings) {
  auto first = StartSim();
  const std::string firstAddress = first->Address() + ":" + std::to_string(first->Port());
  TSimProcess second({"--frozen"});
  const std::string secondAddress = second.Address() + ":" + std::to_string(second.Port());
  StartPanel();
  const pid_t oldPid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Polled(*first); }));

  EditHive("s/\"RuredStaticIP\"=\"" + firstAddress + "\"/\"RuredStaticIP\"=\"" + secondAddress + "\"/");

  // The old copy ends by itself ...
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(fPanel->exitCode(), 0);
  // ... and the new one, started to wait for it, talks to the controller the new settings name.
  ASSERT_TRUE(WaitUntil([&] { return Polled(second); }));
  const std::vector<pid_t> panels = PanelsOf(Hive());
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_NE(panels[0], oldPid);
  EXPECT_THAT(Arguments(panels[0]), ::testing::ElementsAre("/pid:" + std::to_string(oldPid)));
}

TEST_F(PanelProcessTest, AFlurryOfTenEditsLeavesExactlyOnePanel) {
  auto sim = StartSim("\"Flurry\"=dword:00000000\n");
  StartPanel();
  const pid_t firstPid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Polled(*sim); }));

  for (int i = 1; i <= 10; ++i) {
    char value[16];
    std::snprintf(value, sizeof value, "%08x", i);
    EditHive(std::string("s/\"Flurry\"=dword:.*/\"Flurry\"=dword:") + value + "/");
  }
  const std::vector<TSimLogEntry> before = sim->Log();
  const std::map<std::string, int> oldSources = PollsBySource(before);

  // Settled: one panel, polling the controller steadily from a socket that
  // appeared after the edits (a restart is under way within moments of a
  // change it sees, long before its third poll).
  const auto settled = [&] {
    if (PanelsOf(Hive()).size() != 1) return false;
    const auto polls = PollsBySource(sim->Log(), before.size());
    return std::any_of(polls.begin(), polls.end(),
                       [&](const auto &AEntry) { return AEntry.second >= 3 && !oldSources.count(AEntry.first); });
  };
  ASSERT_TRUE(WaitUntil(settled));
  const std::vector<pid_t> panels = PanelsOf(Hive());
  ASSERT_EQ(panels.size(), 1u);
  // The first copy was restarted at least once.
  EXPECT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_NE(panels[0], firstPid);
  const auto args = Arguments(panels[0]);
  ASSERT_EQ(args.size(), 1u);
  EXPECT_THAT(args[0], ::testing::StartsWith("/pid:"));
}

// ---------------------------------------------------------------------------
// Nothing a person sets is lost
// ---------------------------------------------------------------------------

// The four user values as a person or an installer stores them.
const std::string kStoredUserValues =
    "\"AlwaysOnTop\"=dword:00000001\n"
    "\"Left\"=dword:00000064\n"
    "\"Top\"=dword:00000032\n";
const std::string kStoredInEffect = "EthernetAdapterID=lo AlwaysOnTop=1 Left=100 Top=50";

TEST_F(PanelProcessTest, TheDialogsPresetReachesTheControllerAfterAMoveWithoutARestart) {
  auto sim = StartSim(kStoredUserValues);
  StartPanel();
  const pid_t pid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
  ASSERT_EQ(Ask("move 123 77"), "ok");
  const std::size_t before = sim->Log().size();
  ASSERT_EQ(Ask("options 7"), "ok");

  // A WriteRandom that sets the long PresencePreset at 0x0154 to 420 s.
  const auto presetWritten = [&] {
    const std::vector<TSimLogEntry> log = sim->Log();
    for (std::size_t i = before; i < log.size(); ++i)
      if (log[i].command == 0x34 && WrittenLong(log[i].dataHex, 0x0154) == 420) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(presetWritten)) << [&] {
    std::string writes;
    for (const TSimLogEntry &e : sim->Log())
      if (e.command == 0x34) writes += e.dataHex + " ";
    return writes + "\n" + ReadTextFile(Hive());
  }();
  // The dialog wrote the moved window's place, and the panel went on as it was.
  const std::string hive = ReadTextFile(Hive());
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Left\"=dword:0000007b\n"));
  EXPECT_THAT(hive, ::testing::HasSubstr("\"Top\"=dword:0000004d\n"));
  EXPECT_EQ(HookPid(), pid);
  EXPECT_THAT(PanelsOf(Hive()), ::testing::ElementsAre(pid));
  EXPECT_EQ(fPanel->state(), QProcess::Running);
}

struct TOutsideEdit {
  const char *Name;
  std::string SedScript;
  std::string Edited;  // the value's line after the edit
};

void PrintTo(const TOutsideEdit &AEdit, std::ostream *AOut) { *AOut << AEdit.Name; }

class OutsideEditTest : public PanelProcessTest, public ::testing::WithParamInterface<TOutsideEdit> {};

TEST_P(OutsideEditTest, SurvivesTheRestartAndTheNewCopysExit) {
  const TOutsideEdit &edit = GetParam();
  auto sim = StartSim(kStoredUserValues);
  StartPanel();
  const pid_t oldPid = static_cast<pid_t>(fPanel->processId());
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
  ASSERT_EQ(Ask("settings"), kStoredInEffect);

  EditHive(edit.SedScript);
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  // The new copy answers once the old one has ended and it has read the settings.
  ASSERT_TRUE(WaitUntil([&] {
    const pid_t pid = HookPid();
    return pid > 0 && pid != oldPid;
  }));
  EXPECT_THAT(ReadTextFile(Hive()), ::testing::HasSubstr(edit.Edited + "\n")) << "the old copy undid the edit";

  const pid_t newPid = HookPid();
  ASSERT_EQ(kill(newPid, SIGTERM), 0);
  ASSERT_TRUE(WaitUntil([&] { return PanelsOf(Hive()).empty(); }));
  EXPECT_THAT(ReadTextFile(Hive()), ::testing::HasSubstr(edit.Edited + "\n")) << "the new copy undid the edit";
}

INSTANTIATE_TEST_SUITE_P(
    UserValues, OutsideEditTest,
    ::testing::Values(
        TOutsideEdit{"EthernetAdapterID", "s/\"EthernetAdapterID\"=\"lo\"/\"EthernetAdapterID\"=\"nosuch0\"/",
                     "\"EthernetAdapterID\"=\"nosuch0\""},
        TOutsideEdit{"AlwaysOnTop", "s/\"AlwaysOnTop\"=dword:00000001/\"AlwaysOnTop\"=dword:00000000/",
                     "\"AlwaysOnTop\"=dword:00000000"},
        TOutsideEdit{"Left", "s/\"Left\"=dword:00000064/\"Left\"=dword:000000c8/", "\"Left\"=dword:000000c8"},
        TOutsideEdit{"Top", "s/\"Top\"=dword:00000032/\"Top\"=dword:00000096/", "\"Top\"=dword:00000096"}),
    [](const ::testing::TestParamInfo<TOutsideEdit> &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(PanelProcessTest, ATextRuredNadLeavesTheOtherUserValuesReadAndStored) {
  auto sim = StartSim(kStoredUserValues);
  // The mistake: the controller's address as a text.
  EditHive("s/\"RuredNad\"=dword:.*/\"RuredNad\"=\"1000\"/");
  const std::string stored = ReadTextFile(Hive());
  ASSERT_THAT(stored, ::testing::HasSubstr("\"RuredNad\"=\"1000\"\n"));
  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return !Ask("state").empty(); }));
  // Each of the four read on its own, and in effect.
  EXPECT_EQ(Ask("settings"), kStoredInEffect);

  ASSERT_EQ(kill(static_cast<pid_t>(fPanel->processId()), SIGTERM), 0);
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));
  EXPECT_EQ(fPanel->exitCode(), 0);
  // Merely read, so not written: the file is as it was, byte for byte.
  EXPECT_EQ(ReadTextFile(Hive()), stored);
}

// UTF-16LE with a byte order mark, as the registry editor exports.
std::string Utf16Le(const std::string &AUtf8) {
  const QString text = QString::fromUtf8(AUtf8.data(), static_cast<qsizetype>(AUtf8.size()));
  std::string bytes = "\xFF\xFE";
  for (const QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

// A text's lines, each with its line end.
std::vector<std::string> LinesOf(const std::string &AText) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < AText.size();) {
    const std::size_t end = AText.find('\n', at);
    const std::size_t next = end == std::string::npos ? AText.size() : end + 1;
    lines.push_back(AText.substr(at, next - at));
    at = next;
  }
  return lines;
}

TEST_F(PanelProcessTest, AUtf16ExportWithCrlfComesBackInItsEncodingAndLineEnds) {
  auto sim = StartSim();
  // The simulator's settings as the registry editor exports them, with wrapped
  // hex values of the kinds a real export holds and a subkey.
  std::string text;
  for (const std::string &line : LinesOf(ReadTextFile(Hive()))) {
    text += line.substr(0, line.size() - (line.back() == '\n' ? 1 : 0)) + "\r\n";
    if (line.rfind("[HKEY_CURRENT_USER", 0) == 0)
      text +=
          "\"Home\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,00,45,00,\\\r\n"
          "  25,00,5c,00,52,00,6f,00,6f,00,6d,00,00,00\r\n"
          "\"Rooms\"=hex(7):4e,00,6f,00,72,00,74,00,68,00,00,00,53,00,fc,00,64,00,00,00,\\\r\n"
          "  00,00\r\n"
          "; K\u00fcche und Flur\r\n";
  }
  text += "\r\n[HKEY_CURRENT_USER\\Software\\Vevidur\\Duradez\\Rooms]\r\n\"North\"=dword:00000001\r\n";
  std::ofstream(Hive(), std::ios::binary | std::ios::trunc) << Utf16Le(text);

  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
  ASSERT_EQ(Ask("move 40 30"), "ok");
  ASSERT_EQ(kill(static_cast<pid_t>(fPanel->processId()), SIGTERM), 0);
  ASSERT_TRUE(fPanel->waitForFinished(kPatienceMs));

  const std::string bytes = ReadTextFile(Hive());
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "no longer UTF-16LE with its byte order mark";
  ASSERT_EQ(bytes.size() % 2, 0u);
  const QString units = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                                           static_cast<qsizetype>((bytes.size() - 2) / 2));
  const QByteArray utf8 = units.toUtf8();
  const std::string written(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  ASSERT_EQ(Utf16Le(written), bytes) << "not plain UTF-16LE";

  // The panel's own lines, the place it was moved to and the on-top choice
  // it filled in, each with the file's line end; every other line as it was.
  std::vector<std::string> others, own;
  for (const std::string &line : LinesOf(written)) {
    EXPECT_TRUE(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) << line;
    const bool isOwn =
        line.rfind("\"Left\"=", 0) == 0 || line.rfind("\"Top\"=", 0) == 0 || line.rfind("\"AlwaysOnTop\"=", 0) == 0;
    (isOwn ? own : others).push_back(line);
  }
  EXPECT_EQ(others, LinesOf(text));
  EXPECT_THAT(own, ::testing::UnorderedElementsAre("\"Left\"=dword:00000028\r\n", "\"Top\"=dword:0000001e\r\n",
                                                   "\"AlwaysOnTop\"=dword:00000000\r\n"));
}

// ---------------------------------------------------------------------------
// Settings files as people and administrators leave them
// ---------------------------------------------------------------------------


TEST_F(PanelProcessTest, AnotherProgramHoldingTheSettingsLockDoesNotHoldTheExit) {
  auto sim = StartSim();
  StartPanel(true);
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
  ASSERT_EQ(Ask("move 40 30"), "ok");  // something to write at the exit
  const std::string stored = ReadTextFile(Hive());
  TLockHolder holder(Hive() + ".lock");
  ASSERT_TRUE(holder.Holding());

  ASSERT_TRUE(TerminatePanel()) << "the exit waited for the lock";
  EXPECT_EQ(ReadTextFile(Hive()), stored);
  EXPECT_THAT(Errors(), ::testing::HasSubstr("holds the settings lock " + Hive() + ".lock"));
}

struct TLinkedHive {
  const char *Name;
  bool FolderThere;  // false: a share that is not mounted
  bool FileThere;    // holding the simulator's settings
};

void PrintTo(const TLinkedHive &ACase, std::ostream *AOut) { *AOut << ACase.Name; }

class LinkedHiveTest : public PanelProcessTest, public ::testing::WithParamInterface<TLinkedHive> {};

TEST_P(LinkedHiveTest, IsWrittenThroughOrNotAtAllAndStaysALink) {
  const TLinkedHive &c = GetParam();
  auto sim = StartSim();
  const std::string share = fDir.File("share"), target = share + "/panel.reg";
  const std::string settings = ReadTextFile(Hive());
  ASSERT_EQ(unlink(Hive().c_str()), 0);
  if (c.FolderThere) {
    ASSERT_EQ(mkdir(share.c_str(), 0700), 0);
  }
  if (c.FileThere) WriteTextFile(target, settings);
  ASSERT_EQ(symlink(target.c_str(), Hive().c_str()), 0);

  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return c.FileThere ? Ask("state") == "psRun" : !Ask("state").empty(); }));
  ASSERT_EQ(Ask("move 40 30"), "ok");
  ASSERT_TRUE(TerminatePanel());

  std::error_code error;
  EXPECT_TRUE(std::filesystem::is_symlink(Hive(), error)) << "the link was replaced";
  EXPECT_EQ(std::filesystem::read_symlink(Hive(), error).string(), target);
  if (c.FolderThere) {
    // Through the link: the settings template when there was no file, and the window's place.
    const std::string written = ReadTextFile(target);
    EXPECT_THAT(written, ::testing::HasSubstr("\"Left\"=dword:00000028"));
    if (c.FileThere) {
      EXPECT_EQ(written.rfind(settings, 0), 0u) << written;
    }
  } else {
    EXPECT_FALSE(std::filesystem::exists(share, error)) << "the share's folder was made";
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedHiveTest,
                         ::testing::Values(TLinkedHive{"ToAFileOnAShare", true, true},
                                           TLinkedHive{"ToAFileNotThereYet", true, false},
                                           TLinkedHive{"IntoAShareNotMounted", false, false}),
                         [](const ::testing::TestParamInfo<TLinkedHive> &AInfo) {
                           return std::string(AInfo.param.Name);
                         });

TEST_F(PanelProcessTest, AReadOnlySettingsFileIsNeitherWrittenNorReplacedAndReportedOnce) {
  auto sim = StartSim();
  ASSERT_EQ(chmod(Hive().c_str(), 0444), 0);  // the tests may run as root: the bit decides
  const std::string stored = ReadTextFile(Hive());
  struct stat before {};
  ASSERT_EQ(stat(Hive().c_str(), &before), 0);
  StartPanel(true);
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
  ASSERT_EQ(Ask("move 40 30"), "ok");
  // Two writes: the options dialog's OK, and the exit.
  ASSERT_EQ(Ask("options 7"), "ok");
  ASSERT_TRUE(WaitUntil([&] { return Contains(Errors(), "is read-only"); }));
  ASSERT_TRUE(TerminatePanel());

  EXPECT_EQ(ReadTextFile(Hive()), stored);
  struct stat after {};
  ASSERT_EQ(stat(Hive().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  const std::string errors = Errors();
  const auto first = errors.find("is read-only");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(errors.find("is read-only", first + 1), std::string::npos) << errors;
}

// UTF-16 of either byte order, or UTF-8, as text units.
std::string Encoded(const std::u16string &AUnits, int AEncoding) {
  if (AEncoding == 0) {
    const QByteArray utf8 = QString::fromUtf16(AUnits.data(), static_cast<qsizetype>(AUnits.size())).toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  }
  std::string bytes = AEncoding == 1 ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t u : AUnits) {
    bytes += static_cast<char>(AEncoding == 1 ? u & 0xFF : u >> 8);
    bytes += static_cast<char>(AEncoding == 1 ? u >> 8 : u & 0xFF);
  }
  return bytes;
}

struct TForeignHive {
  const char *Name;
  int Encoding;               // 0 UTF-8, 1 UTF-16LE, 2 UTF-16BE, each with what the registry editor puts first
  std::u16string OtherValue;  // in another key, before the panel's
  std::string Tail;           // bytes behind the last whole unit
};

void PrintTo(const TForeignHive &ACase, std::ostream *AOut) { *AOut << ACase.Name; }

class ForeignHiveTest : public PanelProcessTest, public ::testing::WithParamInterface<TForeignHive> {};

TEST_P(ForeignHiveTest, ThePanelChangesOnlyItsOwnLines) {
  const TForeignHive &c = GetParam();
  auto sim = StartSim();
  const std::string settings = ReadTextFile(Hive());
  const std::size_t afterHeader = settings.find('\n') + 1;
  const QString rest = QString::fromUtf8(settings.substr(afterHeader));
  const std::u16string text = QString::fromUtf8(settings.substr(0, afterHeader)).toStdU16String() +
                              u"\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Other\"=\"" + c.OtherValue + u"\"\n" +
                              rest.toStdU16String();
  const std::string original = Encoded(text, c.Encoding);
  WriteTextFile(Hive(), original + c.Tail);

  StartPanel();
  ASSERT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; })) << "the file was not read";
  ASSERT_EQ(Ask("move 40 30"), "ok");
  ASSERT_TRUE(TerminatePanel());

  // The file as it was, the panel's lines behind it in the same encoding, the
  // odd byte still last.
  const std::string bytes = ReadTextFile(Hive());
  ASSERT_GE(bytes.size(), original.size() + c.Tail.size());
  EXPECT_TRUE(bytes.compare(0, original.size(), original) == 0) << "a byte the panel does not own changed";
  EXPECT_EQ(bytes.substr(bytes.size() - c.Tail.size()), c.Tail);
  const std::string added = bytes.substr(original.size(), bytes.size() - original.size() - c.Tail.size());
  std::u16string units;
  for (std::size_t i = 0; c.Encoding != 0 && i + 1 < added.size(); i += 2)
    units += static_cast<char16_t>(c.Encoding == 1 ? (added[i] & 0xFF) | (added[i + 1] & 0xFF) << 8
                                                   : (added[i] & 0xFF) << 8 | (added[i + 1] & 0xFF));
  const std::string own = c.Encoding == 0 ? added : QString::fromStdU16String(units).toStdString();
  EXPECT_EQ(Encoded(QString::fromStdString(own).toStdU16String(), c.Encoding).substr(c.Encoding ? 2 : 0), added);
  EXPECT_THAT(LinesOf(own), ::testing::UnorderedElementsAre("\"Left\"=dword:00000028\n", "\"Top\"=dword:0000001e\n",
                                                            "\"AlwaysOnTop\"=dword:00000000\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignHiveTest,
    ::testing::Values(TForeignHive{"Utf16LoneSurrogateAndOddLastByte", 1,
                                   u"a\xD800"
                                   u"b",
                                   "\x41"},
                      TForeignHive{"Utf16BigEndian", 2, u"K\u00fcche \U0001F600", ""},
                      TForeignHive{"TenMegabytesInAnotherKey", 0, std::u16string(10 << 20, u'x'), ""}),
    [](const ::testing::TestParamInfo<TForeignHive> &AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

// Nothing the panel stores or sends depends on the desktop's language: with a
// German, French or Italian desktop (and its decimal comma) the dialog's preset
// reaches the controller as the same bytes, and the settings file says the
// same, as from an English one.
class PanelLocaleTest : public PanelProcessTest, public ::testing::WithParamInterface<const char *> {
protected:
  struct TRun {
    std::string PresetWrite, Hive;
  };
  TRun Run(const std::string &ALocale, const std::string &ALanguage) {
    fEnvironment = {{"LC_ALL", ALocale}, {"LANG", ALocale}, {"LANGUAGE", ALanguage}};
    TRun run;
    auto sim = StartSim(kStoredUserValues);
    StartPanel();
    EXPECT_TRUE(WaitUntil([&] { return Ask("state") == "psRun"; }));
    EXPECT_EQ(Ask("move 123 77"), "ok");
    const std::size_t before = sim->Log().size();
    EXPECT_EQ(Ask("options 7"), "ok");
    EXPECT_TRUE(WaitUntil([&] {
      const std::vector<TSimLogEntry> log = sim->Log();
      for (std::size_t i = before; i < log.size(); ++i)
        if (log[i].command == 0x34 && WrittenLong(log[i].dataHex, 0x0154) == 420) run.PresetWrite = log[i].dataHex;
      return !run.PresetWrite.empty();
    }));
    // Ended as the session ends it: the window writes the user settings.
    EXPECT_EQ(kill(static_cast<pid_t>(fPanel->processId()), SIGTERM), 0);
    EXPECT_TRUE(fPanel->waitForFinished(kPatienceMs));
    EXPECT_EQ(fPanel->exitCode(), 0);
    // The simulator's port differs from run to run.
    std::istringstream lines(ReadTextFile(Hive()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("\"RuredStaticIP\"=", 0) != 0) run.Hive += line + "\n";
    return run;
  }
};

TEST_P(PanelLocaleTest, StoresAndSendsTheSameAsAnEnglishDesktop) {
  const TRun english = Run("C.UTF-8", "");
  ASSERT_FALSE(english.PresetWrite.empty());
  const std::string language = std::string(GetParam()).substr(0, 2);
  const TRun local = Run(GetParam(), language);
  EXPECT_EQ(local.PresetWrite, english.PresetWrite);
  EXPECT_EQ(local.Hive, english.Hive);
  EXPECT_THAT(local.Hive, ::testing::HasSubstr("\"Left\"=dword:0000007b\n"));
}

INSTANTIATE_TEST_SUITE_P(Locales, PanelLocaleTest, ::testing::Values("de_DE.UTF-8", "fr_FR.UTF-8", "it_IT.UTF-8"),
                         [](const ::testing::TestParamInfo<const char *> &AInfo) {
                           return std::string(AInfo.param).substr(0, 2);
                         });
