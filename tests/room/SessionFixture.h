// Shared fixture of the room session tests: a simulator on loopback, a
// temporary settings hive that binds the session to it, a hand-driven tick
// clock, and a session with no widget whose passes the tests run themselves.
#pragma once

#include "platform/TickClock.h"
#include "room/uRoomSession.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Collects what the lifecycle writes to its logging category while it exists.
class TReasonLog {
public:
  TReasonLog();
  ~TReasonLog();
  std::vector<std::string> Take();  // the lines so far, then forgets them
};

class TSessionTest : public ::testing::Test {
protected:
  // Well past the first ten seconds of the counter, as in a running system.
  static constexpr std::uint32_t StartTick = 100000;

  void SetUp() override;
  void TearDown() override;

  // Starts the simulator with these extra options and writes the settings it
  // prints, plus the loopback adapter, into the hive.
  void StartSim(std::vector<std::string> simArgs = {});
  // Writes the hive text as it is.
  void WriteHive(const std::string &text);
  std::string HivePath() const { return fDir.File("user.reg"); }
  // The settings text of the last StartSim, for edits.
  std::string SimSettings() const { return fSimSettings; }

  // Creates the session as the window sets it up (settings and role names
  // read), in front and shown, and puts it into psInit without starting its
  // timer: the tests run the passes.
  TRoomSession &MakeSession();
  // One tick of timUpdate after moving the clock on by ms.
  void Tick(std::uint32_t ms = 0);
  // The log lines the simulator wrote since the last call.
  std::vector<TSimLogEntry> NewRequests();
  // Command codes of entries, as two-digit hex text ("10 13 21 ...").
  static std::string Commands(const std::vector<TSimLogEntry> &entries);

  TGadgetVar &Role(int index) { return *fSession->GadgetVarList().Items(index); }

  TTempDir fDir;
  std::unique_ptr<TSimProcess> fSim;
  TManualTickClock fClock{StartTick};
  // The session under test: fOwnSession, or one that a test's window owns.
  TRoomSession *fSession = nullptr;
  std::unique_ptr<TRoomSession> fOwnSession;
  std::unique_ptr<TReasonLog> fReasons;
  std::string fSimSettings;
  std::size_t fLogMark = 0;
};

// A first pass that must end in psRun.
#define ASSERT_FIRST_PASS_RUNS()                                          \
  do {                                                                    \
    Tick();                                                               \
    ASSERT_EQ(fSession->ProgramState(), psRun) << Join(fReasons->Take()); \
  } while (0)

std::string Join(const std::vector<std::string> &lines);

// A 16-bit number as the request data carries it: two bytes, low first, as hex.
std::string Hex16(unsigned value);

// The simulator logs request data in either letter case; the tests compare upper case.
std::string Upper(std::string text);
