/*
 * Implements the room session fixture and its text helpers. TReasonLog swaps in a Qt message
 * handler that keeps "duradez.lifecycle" lines in a file-level list and passes all other messages
 * to the handler it replaced; Take hands that list over and empties it. SetUp points
 * DURADEZ_REGISTRY at the temporary hive before any session exists, so LoadSettings in MakeSession
 * reads that hive. Tick moves the manual clock and then runs one timer pass, and NewRequests keeps
 * a mark into the simulator log so each call returns only the entries logged since the last one.
 */
#include "tests/room/SessionFixture.h"
#include "tests/support/TextFile.h"
#include "tests/support/SessionAccess.h"

#include <QLoggingCategory>
#include <QString>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The handler is a plain function, so the collected lines and the replaced handler live at file
// scope.
std::vector<std::string> gLines;
QtMessageHandler gPrevious = nullptr;

void Collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (context.category && std::string(context.category) == "duradez.lifecycle") {
    gLines.push_back(message.toStdString());
    return;
  }
  // Messages of other categories, or with no category, go on to the handler that was installed
  // before.
  if (gPrevious) gPrevious(type, context, message);
}

}  // namespace

TReasonLog::TReasonLog() {
  gLines.clear();
  gPrevious = qInstallMessageHandler(Collect);
  // Turns on info output for the category, so its info lines reach Collect.
  QLoggingCategory::setFilterRules("duradez.lifecycle.info=true");
}

TReasonLog::~TReasonLog() {
  QLoggingCategory::setFilterRules(QString());
  qInstallMessageHandler(gPrevious);
  gPrevious = nullptr;
}

std::vector<std::string> TReasonLog::Take() {
  std::vector<std::string> lines;
  lines.swap(gLines);
  return lines;
}

std::string Join(const std::vector<std::string> &lines) {
  std::string text;
  for (const auto &line : lines) text += line + "\n";
  return text;
}

std::string Hex16(unsigned value) {
  char text[8];
  // Low byte first: 0x0150 gives "5001"; bits above 16 are masked off.
  std::snprintf(text, sizeof text, "%02X%02X", value & 0xFF, (value >> 8) & 0xFF);
  return text;
}

std::string Upper(std::string text) {
  // The cast keeps negative chars out of toupper.
  for (char &c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void TSessionTest::SetUp() {
  setenv("DURADEZ_REGISTRY", HivePath().c_str(), 1);
  fReasons = std::make_unique<TReasonLog>();
}

void TSessionTest::TearDown() {
  // fSession may point into fOwnSession, so it is cleared before that session is destroyed.
  fSession = nullptr;
  fOwnSession.reset();
  fReasons.reset();
  fSim.reset();
  unsetenv("DURADEZ_REGISTRY");
}

void TSessionTest::StartSim(std::vector<std::string> simArgs) {
  const std::string settings = fDir.File("sim.reg");
  simArgs.push_back("--write-settings");
  simArgs.push_back(settings);
  fSim = std::make_unique<TSimProcess>(simArgs);
  // The simulator's own settings, with the loopback adapter appended.
  fSimSettings = ReadTextFile(settings) + "\"EthernetAdapterID\"=\"lo\"\n";
  WriteHive(fSimSettings);
}

void TSessionTest::WriteHive(const std::string &text) {
  std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
  out << text;
}

TRoomSession &TSessionTest::MakeSession() {
  fOwnSession = std::make_unique<TRoomSession>(nullptr, &fClock);
  fSession = fOwnSession.get();
  fSession->LoadSettings();
  fSession->SetAttention(true, true);
  TSessionTestAccess::SetProgramState(*fSession, psInit);
  return *fSession;
}

void TSessionTest::Tick(std::uint32_t ms) {
  fClock.Advance(ms);
  fSession->timUpdateTimer();
}

std::vector<TSimLogEntry> TSessionTest::NewRequests() {
  std::vector<TSimLogEntry> all = fSim->Log();
  // If the log holds fewer entries than the mark, the min makes the result empty instead of
  // starting past its end.
  std::vector<TSimLogEntry> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(fLogMark, all.size())), all.end());
  fLogMark = all.size();
  return fresh;
}

std::string TSessionTest::Commands(const std::vector<TSimLogEntry> &entries) {
  std::string text;
  for (const auto &e : entries) {
    char code[8];
    // A space goes before every code but the first, giving "34 33".
    std::snprintf(code, sizeof code, "%s%02X", text.empty() ? "" : " ", static_cast<unsigned>(e.command & 0xFF));
    text += code;
  }
  return text;
}
