// The main window's shell: its frame, the tray menu's actions, the options
// dialog, the settings monitor that restarts the program on a change, the end
// of the program and the version in the caption.
#include "app/fDuradez.h"

#include "app/TrayIcon.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QMenu>

namespace {

Q_LOGGING_CATEGORY(lcMonitor, "duradez.monitor", QtWarningMsg)

TProcessStarter &ProgramStarter() {
  static TProcessStarter starter;
  return starter;
}

}  // namespace

void TfmMainBlack::SetProgramStarter(TProcessStarter AStart) { ProgramStarter() = std::move(AStart); }

bool TfmMainBlack::WindowPositionsWork() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TfmMainBlack::InitWindowShell() {
  // A fixed frame with the close box only; the panel is laid out in pixels.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());

  acSetup = new QAction(tr("&Setup"), this);
  connect(acSetup, &QAction::triggered, this, &TfmMainBlack::acSetupExecute);
  PopupMenu1 = new QMenu(this);
  pmRestore = PopupMenu1->addAction(tr("&Restore"), this, &TfmMainBlack::pmRestoreClick);
  pmSettings = PopupMenu1->addAction(tr("&Settings"), acSetup, &QAction::trigger);
  pmClose = PopupMenu1->addAction(tr("E&xit"), this, &TfmMainBlack::pmCloseClick);
  pmSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  pmClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The window holds the actions too, so that their shortcuts work in it.
  addAction(pmSettings);
  addAction(pmClose);
  PopupMenuWindow = new QMenu(this);
  PopupMenuWindow->addAction(pmSettings);
  PopupMenuWindow->addAction(pmClose);

  // Hook-up: a tray that comes after the start takes the icon then.
  connect(&TrayWatch(), &TTrayWatch::Appeared, this, &TfmMainBlack::TrayAppeared);
  connect(this, &TfmMainBlack::TrayIconChanged, this, &TfmMainBlack::SetTrayPicture);

  RegMon1 = new TRegMon(this);
  RegMon1->SetOnChange([this](QObject *Sender) { RegistryChange(Sender); });
}

void TfmMainBlack::contextMenuEvent(QContextMenuEvent *AEvent) {
  AEvent->accept();
  PopupMenuWindow->popup(AEvent->globalPos());
}

void TfmMainBlack::acSetupExecute() {
  if (!fOptionsDialog) return;
  // The tray menu stays reachable while the dialog is open.
  if (fOptionsDialog->isVisible()) {
    fOptionsDialog->raise();
    fOptionsDialog->activateWindow();
    return;
  }
  ExecuteOptionsDialog(*fOptionsDialog, *this);
}

void TfmMainBlack::pmCloseClick() {
  // exit, not quit: quit would first ask the windows to close, and this one
  // only hides when asked, which would cancel the end.
  QCoreApplication::exit(0);
  DeactivateRegistryMonitor();
}

void TfmMainBlack::RegistryChange(QObject *) {
  // Once the new copy is on its way, further changes must not start another
  // one before the event loop has ended.
  if (ProgramStarter() && RestartProgram(ProgramStarter())) DeactivateRegistryMonitor();
}

void TfmMainBlack::ActivateRegistryMonitor() {
  if (!ProgramStarter()) return;
  RegMon1->SetMonitoredKey(SettingsKey);
  try {
    RegMon1->Activate();
  } catch (const ERegMonException &e) {
    // On a first start the settings do not exist yet; the panel runs on, and
    // only a start after they have been given watches them.
    qCWarning(lcMonitor) << "The settings are not watched for changes:" << e.what();
  }
}

void TfmMainBlack::DeactivateRegistryMonitor() {
  if (RegMon1) RegMon1->Deactivate();
}

std::string TfmMainBlack::GetProgramVersion() const {
#ifdef DURADEZ_VERSION
  return std::string("v") + DURADEZ_VERSION;
#else
  return std::string();
#endif
}
