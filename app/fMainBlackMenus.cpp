// The main window's shell: its frame, the tray menu's actions (the options
// dialog and the end of the program are the application object's), and the
// version in the caption.
#include "app/fMainBlack.h"

#include "app/TrayIcon.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>

bool TfmMainBlack::WindowPositionsWork() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void TfmMainBlack::InitWindowShell() {
  // A fixed frame with the close box only; the panel is laid out in pixels.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());

  acSetup = new QAction(tr("&Setup"), this);
  connect(acSetup, &QAction::triggered, this, &TfmMainBlack::SettingsRequested);
  PopupMenu1 = new QMenu(this);
  pmRestore = PopupMenu1->addAction(tr("&Restore"), this, &TfmMainBlack::pmRestoreClick);
  pmSettings = PopupMenu1->addAction(tr("&Settings"), acSetup, &QAction::trigger);
  // Finding the controller and binding the roles, without a terminal.
  pmRoomSetup = PopupMenu1->addAction(tr("Set &up the room…"), this, &TfmMainBlack::RoomSetupRequested);
  pmClose = PopupMenu1->addAction(tr("E&xit"), this, &TfmMainBlack::ExitRequested);
  pmSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  pmClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The window holds the actions too, so that their shortcuts work in it.
  addAction(pmSettings);
  addAction(pmClose);
  PopupMenuWindow = new QMenu(this);
  PopupMenuWindow->addAction(pmSettings);
  PopupMenuWindow->addAction(pmRoomSetup);
  PopupMenuWindow->addAction(pmClose);

  // Hook-up: a tray that comes after the start takes the icon then.
  connect(&TrayWatch(), &TTrayWatch::Appeared, this, &TfmMainBlack::TrayAppeared);
  connect(this, &TfmMainBlack::TrayIconChanged, this, &TfmMainBlack::SetTrayPicture);
}

void TfmMainBlack::contextMenuEvent(QContextMenuEvent *AEvent) {
  AEvent->accept();
  PopupMenuWindow->popup(AEvent->globalPos());
}

std::string TfmMainBlack::GetProgramVersion() const {
#ifdef DURADEZ_VERSION
  return std::string("v") + DURADEZ_VERSION;
#else
  return std::string();
#endif
}
