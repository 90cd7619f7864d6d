#include "room/uRoomSession.h"

#include "link/uCommunication.h"
#include "settings/uSettings.h"
#include "platform/TickClock.h"

#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcLifecycle, "duradez.lifecycle", QtWarningMsg)

const char *ProgramStateName(TProgramState AState) {
  static const char *const names[] = {"psNone",      "psInit",      "psReadRegistry", "psSocketInit",  "psConnect",
                                      "psCheckCode", "psReadAlc",   "psCheckWrite",   "psCheckPLCRun", "psSendParam",
                                      "psRun",       "psCheckDate", "psError"};
  return AState <= psError ? names[AState] : "?";
}

namespace {

// Clears the re-entrancy guard however the pass ends.
class TPassGuard {
public:
  explicit TPassGuard(bool &AFlag) : fFlag(AFlag) { fFlag = true; }
  ~TPassGuard() { fFlag = false; }
  TPassGuard(const TPassGuard &) = delete;
  TPassGuard &operator=(const TPassGuard &) = delete;

private:
  bool &fFlag;
};

}  // namespace

TRoomSession::TRoomSession(QObject *AParent, TTickClock *AClock, TSettings *ASettings)
    : QObject(AParent),
      fClock(AClock ? AClock : &SystemTickClock()),
      fOwnSettings(ASettings ? nullptr : std::make_unique<TSettings>()),
      fSettings(ASettings ? ASettings : fOwnSettings.get()),
      fComm(std::make_unique<TCommunicator>()),
      fRuredVarList(std::make_unique<TRuredVarList>()),
      fGadgetVarList(std::make_unique<TGadgetVarList>()) {
  timUpdate = new QTimer(this);
  timUpdate->setSingleShot(true);
  // A coarse timer may fire early, which would only find the pass not yet due.
  timUpdate->setTimerType(Qt::PreciseTimer);
  connect(timUpdate, &QTimer::timeout, this, &TRoomSession::timUpdateTimer);
}

TRoomSession::~TRoomSession() {
  timUpdate->stop();
  fComm->Close();
  // Each field is emptied before its object goes, so nothing can reach a freed one.
  std::unique_ptr<TCommunicator> comm = std::move(fComm);
  comm.reset();
  std::unique_ptr<TRuredVarList> vars = std::move(fRuredVarList);
  fGadgetVarList->ClearRuredVarReferences();
  vars.reset();
  std::unique_ptr<TGadgetVarList> gadgets = std::move(fGadgetVarList);
  gadgets.reset();
}

void TRoomSession::LoadSettings() {
  try {
    ReadUserSettings();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot read the user settings:" << e.what();
  }
  ReadGadgetVarNames();
}

// ---------------------------------------------------------------------------
// The lifecycle
// ---------------------------------------------------------------------------

void TRoomSession::Start() {
  fProgramState = psInit;
  fPaced = true;
  ArmPassTimer();
}

void TRoomSession::SetAttention(bool AInFront, bool AShown) {
  if (AInFront == fInFront && AShown == fShown) return;
  fInFront = AInFront;
  fShown = AShown;
  // The pass now due may be earlier or later than the one the timer waits for.
  ArmPassTimer();
}

std::uint32_t TRoomSession::PassInterval() const {
  return fInFront ? IntervalInFront : (fShown ? IntervalVisible : IntervalHidden);
}

std::uint32_t TRoomSession::PassDueIn(std::uint32_t ANow) const {
  // A pending command is due at once, except in the error state, which waits
  // at least ErrorWait after the last pass.
  std::uint32_t due = fWriteRequestsPending ? 0 : PassInterval();
  if (fProgramState == psError) due = std::max(due, ErrorWait);
  const std::uint32_t elapsed = TickElapsed(ANow, fLastTick);
  return due > elapsed ? due - elapsed : 0;
}

void TRoomSession::ArmPassTimer() {
  if (!fPaced || fTimerRunning) return;
  timUpdate->start(int(PassDueIn(fClock->Now())));
}

void TRoomSession::Stop() {
  fPaced = false;
  timUpdate->stop();
  fComm->Close();
}

void TRoomSession::SendParametersNext() {
  if (fProgramState == psRun) fProgramState = psSendParam;
}

void TRoomSession::SetErrorState(const std::string &AReason) {
  qCInfo(lcLifecycle) << AReason.c_str();
  fLastProgramCheckTimestamp = 0;
  fRetryCounter = 0;
  fProgramState = psError;
}

void TRoomSession::timUpdateTimer() {
  if (fTimerRunning) return;
  const std::uint32_t now = fClock->Now();
  if (PassDueIn(now) > 0) {
    ArmPassTimer();
    return;
  }
  {
    TPassGuard guard(fTimerRunning);
    fLastTick = now;
    RunGuardedPass(now);
  }
  // A command given while the pass waited for the controller leaves now.
  ArmPassTimer();
}

void TRoomSession::RunGuardedPass(std::uint32_t ANow) {
  bool error = false;
  try {
    RunPass(ANow, error);
  } catch (const std::exception &e) {
    SetErrorState(std::string("Unexpected error: ") + e.what());
    error = true;
  } catch (...) {
    SetErrorState("Unexpected error!");
    error = true;
  }
  try {
    EndPass(error);
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Ending the pass failed:" << e.what();
  }
}

void TRoomSession::EndPass(bool AError) {
  // The user's new settings must not be overwritten before SendParameters has pushed them.
  if (fProgramState != psSendParam) AdoptParameters();
  fLastPassError = AError;
  ++fPassCount;
  emit PassEnded(AError);
}

bool TRoomSession::OpenLink() {
  fComm->SetRuredNAD(fRuredNad);
  return fComm->Open(fEthernetAdapterID);
}

bool TRoomSession::ConnectLink() { return fComm->Connect(); }

bool TRoomSession::ReadKernelHeader() { return fComm->ReadKernelHeader(fKernelHead); }

bool TRoomSession::CheckProgram() { return fComm->CheckCode(fKernelHead.get()); }

void TRoomSession::RunPass(std::uint32_t ANow, bool &AError) {
  if (fProgramState == psError) fProgramState = psInit;
  if (fProgramState == psInit) fProgramState = psReadRegistry;

  if (fProgramState == psReadRegistry) {
    emit StartupStep();
    if (ReadConnectionSettings())
      fProgramState = psSocketInit;
    else
      SetErrorState("Cannot read registry!");  // an unconfigured panel is not shown as failed
  }

  if (fProgramState == psSocketInit) {
    emit StartupStep();
    if (OpenLink()) {
      fProgramState = psConnect;
    } else {
      SetErrorState("Cannot open socket!");
      AError = true;
    }
  }

  if (fProgramState == psConnect) {
    emit StartupStep();
    if (ConnectLink()) {
      fProgramState = psCheckCode;
    } else {
      SetErrorState("PLC not responding!");
      AError = true;
    }
  }

  // SetErrorState clears the timestamp, so the first pass after any error reads
  // the header afresh right after connecting.
  if (fProgramState != psError && TickElapsed(ANow, fLastProgramCheckTimestamp) > ProgramCheckPeriod &&
      !ReadKernelHeader()) {
    SetErrorState("Kernel header not ok!");
    AError = true;
  }

  if (fProgramState == psCheckCode) {
    emit StartupStep();
    if (CheckProgram()) {
      fProgramState = psReadAlc;
    } else {
      SetErrorState("PLC has no program!");
      AError = true;
    }
  }

  if (fProgramState == psReadAlc) {
    emit StartupStep();
    bool loaded = false;
    try {
      loaded = LoadAlcData(fKernelHead.get());
    } catch (const std::exception &e) {
      qCInfo(lcLifecycle) << "Loading the allocation failed:" << e.what();
    } catch (...) {
    }
    if (loaded) {
      fProgramState = psCheckPLCRun;
    } else {
      SetErrorState("ALC data not found!");
      AError = true;
    }
  }

  if (fProgramState == psCheckPLCRun) {
    if (fComm->CheckIfRuredIsRunning()) {
      fProgramState = psCheckWrite;
    } else {
      SetErrorState("PLC not running!");
      AError = true;
    }
  }

  if (fProgramState == psCheckWrite) {
    emit StartupStep();
    if (fComm->WriteData(0, 0, {})) {
      fProgramState = psRun;
    } else {
      SetErrorState("Unable to write to PLC!");
      AError = true;
    }
  }

  // A preset not yet sent goes first: one given while the sequence started
  // over, or one whose dialog closed while a pass waited for the controller
  // (the dialog enters psSendParam only from psRun, and the program check
  // sets psRun again).
  if (fProgramState == psRun && fPresetToSend) fProgramState = psSendParam;

  if (fProgramState == psSendParam) {
    SendParameters();
    fProgramState = psRun;
  }

  if (fProgramState == psRun) {
    if (fWriteRequestsPending) {
      // Cleared before the write goes out: a command given while it waits for
      // the controller sets it again and is sent by the next pass.
      fWriteRequestsPending = false;
      WriteGadgetRequests();
    }
    if (PollGadgetValues()) {
      fRetryCounter = 0;
      qCDebug(lcLifecycle) << "Values polled";
    } else {
      ++fRetryCounter;
      AError = true;
    }
    if (fRetryCounter >= MaxFailedPolls) SetErrorState("Cannot read values!");
  }

  if (fProgramState == psRun && TickElapsed(ANow, fLastProgramCheckTimestamp) > ProgramCheckPeriod &&
      fRetryCounter == 0)
    fProgramState = psCheckDate;

  if (fProgramState == psCheckDate) {
    fLastProgramCheckTimestamp = ANow;
    if (fComm->CheckIfRuredIsRunning() && fComm->CheckDateNotChanged(fKernelHead.get())) {
      fProgramState = psRun;
    } else {
      // A replaced or stopped program: start over at the next pass, without the error wait.
      qCInfo(lcLifecycle) << "Program changed or stopped, starting over";
      fProgramState = psInit;
    }
  }
}
