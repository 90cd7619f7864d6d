#include "app/fDuradez.h"

#include "link/uCommunication.h"
#include "platform/TickClock.h"

#include <QApplication>
#include <QTimer>

#include <exception>
#include <utility>

Q_LOGGING_CATEGORY(lcLifecycle, "duradez.lifecycle", QtWarningMsg)

const char *ProgramStateName(TProgramState AState) {
  static const char *const names[] = {"psNone",      "psInit",        "psReadRegistry", "psSocketInit", "psConnect",
                                      "psCheckCode", "psReadAlc",     "psCheckWrite",   "psCheckPLCRun", "psSendParam",
                                      "psRun",       "psCheckDate",   "psError"};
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

TfmMainBlack::TfmMainBlack(QWidget *parent, TTickClock *AClock)
    : QWidget(parent), fClock(AClock ? AClock : &SystemTickClock()) {
  timStartup = new QTimer(this);
  timStartup->setInterval(100);
  timStartup->setSingleShot(true);
  connect(timStartup, &QTimer::timeout, this, &TfmMainBlack::timStartupTimer);
  timUpdate = new QTimer(this);
  timUpdate->setInterval(200);
  connect(timUpdate, &QTimer::timeout, this, &TfmMainBlack::timUpdateTimer);
  timPresence = new QTimer(this);
  timPresence->setInterval(100);
  connect(timPresence, &QTimer::timeout, this, &TfmMainBlack::timPresenceTimer);

  setFixedSize(610, 370);
  FormCreate();
}

TfmMainBlack::~TfmMainBlack() { FormDestroy(); }

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

void TfmMainBlack::FormCreate() {
  InitWindowShell();
  fProgramState = psNone;
  DisableControls();
  fRuredVarList = std::make_unique<TRuredVarList>();
  fGadgetVarList = std::make_unique<TGadgetVarList>();
  fComm = std::make_unique<TCommunicator>();
  // The panel is recomposed as a whole picture on every pass: paint it opaque.
  setAttribute(Qt::WA_OpaquePaintEvent);
  InitMainWindow();
  timStartup->start();
  ActivateRegistryMonitor();
}

void TfmMainBlack::InitMainWindow() {
  fRuredNad = -1;
  fMyUserName.clear();
  fMyPassword.clear();
  fEthernetAdapterID.clear();
  fPresencePreset = 0;
  fAlwaysOnTop = false;
  fRunInTray = false;
  fTimerRunning = false;
  fProgramState = psNone;
  fLastProgramCheckTimestamp = 0;
  fRetryCounter = 0;
  fLastTick = 0;
  fWriteRequestsPending = false;
  MouseX = MouseY = MouseOldX = MouseOldY = 0;

  LoadPanelImages();
  // A settings value of the wrong type must not keep the window from coming up:
  // the lifecycle meets the same value again in psReadRegistry and shows the
  // failure there, pass after pass, until the settings are fixed.
  try {
    ReadUserSettings();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot read the user settings:" << e.what();
  }
  ReadGadgetVarNames();

  QString caption = QGuiApplication::applicationDisplayName() + " " + QString::fromStdString(GetProgramVersion());
  if (!fMyUserName.empty()) caption += " - " + QString::fromStdString(fMyUserName);
  setWindowTitle(caption);

  ApplyRunInTray(true);
  try {
    ReadCaptions();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot read the captions:" << e.what();
  }
  RepaintPanel(false);
}

void TfmMainBlack::FormDestroy() {
  DoneMainWindow();
  if (fRunInTray) RemoveTrayIcon();
  DeactivateRegistryMonitor();
}

void TfmMainBlack::DoneMainWindow() {
  if (fComm) fComm->Close();
  try {
    WriteUserSettings();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot write the user settings:" << e.what();
  }
  // Each field is emptied before its object goes, so nothing can reach a freed one.
  std::unique_ptr<TCommunicator> comm = std::move(fComm);
  comm.reset();
  std::unique_ptr<TRuredVarList> vars = std::move(fRuredVarList);
  if (fGadgetVarList) fGadgetVarList->ClearRuredVarReferences();
  vars.reset();
  std::unique_ptr<TGadgetVarList> gadgets = std::move(fGadgetVarList);
  gadgets.reset();
  FreePanelImages();
}

// ---------------------------------------------------------------------------
// The lifecycle
// ---------------------------------------------------------------------------

void TfmMainBlack::timStartupTimer() {
  timStartup->stop();
  fProgramState = psInit;
  timUpdate->start();
  timPresence->start();
}

bool TfmMainBlack::IsOwnWindowInFront() const { return QApplication::activeWindow() != nullptr; }

bool TfmMainBlack::IsMainWindowVisible() const { return isVisible(); }

void TfmMainBlack::SetErrorState(const std::string &AReason) {
  qCInfo(lcLifecycle) << AReason.c_str();
  fLastProgramCheckTimestamp = 0;
  fRetryCounter = 0;
  fProgramState = psError;
}

void TfmMainBlack::timUpdateTimer() {
  if (fTimerRunning) return;
  const std::uint32_t interval =
      IsOwnWindowInFront() ? IntervalInFront : (IsMainWindowVisible() ? IntervalVisible : IntervalHidden);
  const std::uint32_t now = fClock->Now();
  const std::uint32_t elapsed = TickElapsed(now, fLastTick);
  if ((elapsed < interval && !fWriteRequestsPending) || (elapsed < ErrorWait && fProgramState == psError)) return;

  TPassGuard guard(fTimerRunning);
  fLastTick = now;
  bool error = false;
  try {
    RunPass(now, error);
  } catch (const std::exception &e) {
    SetErrorState(std::string("Unexpected error: ") + e.what());
    error = true;
  } catch (...) {
    SetErrorState("Unexpected error!");
    error = true;
  }
  try {
    RepaintPanel(error);
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Repaint failed:" << e.what();
  }
}

void TfmMainBlack::RunPass(std::uint32_t ANow, bool &AError) {
  if (fProgramState == psError) fProgramState = psInit;
  if (fProgramState == psInit) fProgramState = psReadRegistry;

  if (fProgramState == psReadRegistry) {
    DisableControls();
    if (ReadConnectionSettings())
      fProgramState = psSocketInit;
    else
      SetErrorState("Cannot read registry!");  // an unconfigured panel is not shown as failed
  }

  if (fProgramState == psSocketInit) {
    DisableControls();
    fComm->SetRuredNAD(fRuredNad);
    if (fComm->Open(fEthernetAdapterID)) {
      fProgramState = psConnect;
    } else {
      SetErrorState("Cannot open socket!");
      AError = true;
    }
  }

  if (fProgramState == psConnect) {
    DisableControls();
    if (fComm->Connect()) {
      fProgramState = psCheckCode;
    } else {
      SetErrorState("PLC not responding!");
      AError = true;
    }
  }

  // SetErrorState clears the timestamp, so the first pass after any error reads
  // the header afresh right after connecting.
  if (fProgramState != psError && TickElapsed(ANow, fLastProgramCheckTimestamp) > ProgramCheckPeriod &&
      !fComm->ReadKernelHeader(fKernelHead)) {
    SetErrorState("Kernel header not ok!");
    AError = true;
  }

  if (fProgramState == psCheckCode) {
    DisableControls();
    if (fComm->CheckCode(fKernelHead.get())) {
      fProgramState = psReadAlc;
    } else {
      SetErrorState("PLC has no program!");
      AError = true;
    }
  }

  if (fProgramState == psReadAlc) {
    DisableControls();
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
    DisableControls();
    if (fComm->WriteData(0, 0, {})) {
      fProgramState = psRun;
    } else {
      SetErrorState("Unable to write to PLC!");
      AError = true;
    }
  }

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
