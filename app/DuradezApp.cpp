#include "app/DuradezApp.h"

#include "app/fMainBlack.h"
#include "app/fSetup.h"
#include "room/uRoomSession.h"
#include "settings/uSettings.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcMonitor, "duradez.monitor", QtWarningMsg)

TProcessStarter &ProgramStarter() {
  static TProcessStarter starter;
  return starter;
}

}  // namespace

void TDuradezApp::SetProgramStarter(TProcessStarter AStart) { ProgramStarter() = std::move(AStart); }

TDuradezApp::TDuradezApp(TTickClock *AClock)
    : fSettings(std::make_unique<TSettings>()),
      fSession(std::make_unique<TRoomSession>(nullptr, AClock, fSettings.get())) {
  fMonitor = new TRegMon(this);
  fMonitor->SetOnChange([this](QObject *) { SettingsChanged(); });
  // The program's own writes become the monitor's reference: only others' changes restart it.
  fSettings->SetWriteGuard([this](const std::function<void()> &AWrite) { fMonitor->OwnChange(AWrite); });
  fWindow = std::make_unique<TfmMainBlack>(*fSession, *fSettings);
  connect(fWindow.get(), &TfmMainBlack::SettingsRequested, this, &TDuradezApp::ShowOptions);
  connect(fWindow.get(), &TfmMainBlack::ExitRequested, this, &TDuradezApp::Exit);
  connect(fWindow.get(), &TfmMainBlack::RoomSetupRequested, this, &TDuradezApp::ShowRoomSetup);
  ActivateMonitor();
}

TDuradezApp::~TDuradezApp() {
  fSession->Stop();
  // The window writes its settings and takes the panel and the tray with it;
  // the panel draws the session, so the session goes after it.
  fWindow.reset();
  fSession.reset();
  fMonitor->Deactivate();
}

void TDuradezApp::ActivateMonitor() {
  if (!ProgramStarter()) return;
  fMonitor->SetMonitoredKey(TRoomSession::SettingsKey);
  // The machine's files count like the user's: a change by the administrator restarts the panel too.
  fMonitor->SetAlsoWatched(MachineSettingsFiles());
  try {
    fMonitor->Activate();
  } catch (const ERegMonException &e) {
    // On a first start the settings do not exist yet; the panel runs on, and
    // only a start after they have been given watches them.
    qCWarning(lcMonitor) << "The settings are not watched for changes:" << e.what();
  }
}

void TDuradezApp::SettingsChanged() {
  // Once the new copy is on its way, further changes must not start another
  // one before the event loop has ended.
  if (ProgramStarter() && RestartProgram(ProgramStarter())) fMonitor->Deactivate();
}

void TDuradezApp::ShowOptions() {
  if (!fOptionsDialog) return;
  // The tray menu stays reachable while the dialog is open.
  if (fOptionsDialog->isVisible()) {
    fOptionsDialog->raise();
    fOptionsDialog->activateWindow();
    return;
  }
  ExecuteOptionsDialog(*fOptionsDialog, *this);
}

void TDuradezApp::SetOptionsDialog(TfmOptions *ADialog) {
  fOptionsDialog = ADialog;
  // Queued: the options dialog's modal loop ends first.
  if (ADialog)
    connect(ADialog, &TfmOptions::RoomSetupRequested, this, &TDuradezApp::ShowRoomSetup, Qt::QueuedConnection);
}

void TDuradezApp::ShowRoomSetup() {
  if (!fSetupDialog) {
    fSetupDialog = new TfmSetup(*fSettings, fWindow.get());
    connect(fSetupDialog, &TfmSetup::Written, this, &TDuradezApp::RoomWritten);
  }
  if (fSetupDialog->isVisible()) {
    fSetupDialog->raise();
    fSetupDialog->activateWindow();
    return;
  }
  fSetupDialog->open();
}

void TDuradezApp::RoomWritten() {
  // The session read its roles once, at start: the program starts again on
  // the new settings, as a change of them by anyone else would make it.
  if (ProgramStarter() && RestartProgram(ProgramStarter())) {
    fMonitor->Deactivate();
    return;
  }
  // Without a way to start again (tests, the demo) the session reads the new settings itself.
  fSession->Stop();
  fSession->LoadSettings();
  fSession->Start();
}

void TDuradezApp::Exit() {
  // exit, not quit: quit would first ask the windows to close, and the main
  // window only hides when asked, which would cancel the end.
  QCoreApplication::exit(0);
  fMonitor->Deactivate();
}

const std::string &TDuradezApp::EthernetAdapterID() const { return fSession->EthernetAdapterID(); }
const std::string &TDuradezApp::MyUserName() const { return fSession->MyUserName(); }
std::int32_t TDuradezApp::RuredNad() const { return fSession->RuredNad(); }
std::int32_t TDuradezApp::PresencePreset() const { return fSession->PresencePreset(); }
bool TDuradezApp::AlwaysOnTop() const { return fWindow->AlwaysOnTop(); }
void TDuradezApp::ApplyEthernetAdapterID(const std::string &Value) { fSession->ApplyEthernetAdapterID(Value); }
void TDuradezApp::ApplyMyUserName(const std::string &Value) { fSession->ApplyMyUserName(Value); }
void TDuradezApp::SetRuredNad(std::int32_t Value) { fSession->SetRuredNad(Value); }
void TDuradezApp::SetPresencePreset(std::int32_t Value) { fSession->SetPresencePreset(Value); }
void TDuradezApp::ApplyAlwaysOnTop(bool Value) { fWindow->ApplyAlwaysOnTop(Value); }
void TDuradezApp::WriteUserSettings() { fWindow->WriteUserSettings(); }
bool TDuradezApp::ProgramStateIsRun() const { return fSession->ProgramState() == psRun; }
void TDuradezApp::SetProgramStateSendParam() { fSession->SendParametersNext(); }
bool TDuradezApp::SetByPolicy(const std::string &AName) const { return fSettings->IsPolicy(AName); }
