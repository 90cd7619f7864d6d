// fMainBlack: TfmMainBlack, the panel's main window: the frame around the room
// panel (panel/, the widget that draws a room session and takes the user's
// input). It keeps what belongs to the desktop: the frame, the tray icon and
// its menu, the window's position and always-on-top, which it reads and writes
// through the settings object. It tells the session where the user's attention
// is (a window of the program in front, the window shown), which sets the pace.
// The application object (DuradezApp.h) owns it, the session and the settings,
// and answers its requests for the options dialog and for the end.
//
// Member functions live by role: creation, settings and attention here
// (fMainBlack.cpp), the tray (fMainBlackTray.cpp), the menus and the version
// (fMainBlackMenus.cpp).
#pragma once

#include "room/uRoomSession.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class TRoomPanel;
class TSettings;
class QAction;
class QMenu;
class TTrayIcon;

class TfmMainBlack : public QWidget {
  Q_OBJECT

public:
  // The settings key below HKEY_CURRENT_USER.
  static constexpr const char *SettingsKey = TRoomSession::SettingsKey;

  // The window of ASession, reading and writing its own settings through ASettings (neither owned).
  TfmMainBlack(TRoomSession &ASession, TSettings &ASettings, QWidget *parent = nullptr);
  ~TfmMainBlack() override;
  TfmMainBlack(const TfmMainBlack &) = delete;
  TfmMainBlack &operator=(const TfmMainBlack &) = delete;

  // The room engine the window shows, and the panel that draws it.
  TRoomSession &Session() const { return fSession; }
  TRoomPanel &Panel() const { return *fPanel; }

  // Fires once, 100 ms after creation: the session starts its lifecycle and
  // the panel its presence detection.
  QTimer *timStartup = nullptr;
  void timStartupTimer();

  // --- settings (fMainBlack.cpp) ---
  // The window's own settings (the session has read its own): AlwaysOnTop,
  // Left and Top, each on its own, so that a value that cannot be read is
  // reported and leaves the others alone; and whether EthernetAdapterID is stored.
  void ReadUserSettings();
  // Writes those of EthernetAdapterID, AlwaysOnTop, Left and Top that this
  // copy changed since it read or last wrote them (options dialog, moving the
  // window), and those missing at start and still missing; creates the key.
  // Never a value merely read (TSettings::WriteUserValues). Throws
  // ERegistryException when the file cannot be written.
  void WriteUserSettings();
  void ApplyAlwaysOnTop(bool Value);
  bool AlwaysOnTop() const { return fAlwaysOnTop; }
  bool RunInTray() const { return fRunInTray; }

  // (fMainBlackTray.cpp) True: the icon goes into the tray and closing hides the
  // window. False: the icon goes and a hidden window is shown.
  void ApplyRunInTray(bool Value);
  // (fMainBlackMenus.cpp) "v" and the build's major.minor.release.
  std::string GetProgramVersion() const;
  // What a refused second copy asks for: show, restore and bring to the front.
  void ShowFromOtherCopy();

signals:
  // A new tray picture (the panel's temperature); the tray icon takes it.
  void TrayIconChanged(const QIcon &AIcon);
  // The person asks for the options dialog (acSetup), or for the end of the program (pmClose).
  void SettingsRequested();
  void ExitRequested();
  // The person asks to set the room up (pmRoomSetup).
  void RoomSetupRequested();

public:
  // --- window shell (fMainBlackTray.cpp, fMainBlackMenus.cpp) ---
  // Tray and menu: PopupMenu1 holds pmRestore "&Restore", pmSettings "&Settings"
  // (runs acSetup), pmRoomSetup "Set &up the room…" and pmClose "E&xit".
  QMenu *PopupMenu1 = nullptr;
  // The window's own menu, opened by a right click on the panel or the context
  // menu key: the tray menu's pmSettings and pmClose (Restore has nothing to do
  // on a window in front of the user). Their shortcuts, Ctrl+, and Ctrl+Q, work
  // in the window, with a tray or without one: without a tray the window's
  // menu is the only way to the options and to the end of the program.
  QMenu *PopupMenuWindow = nullptr;
  QAction *pmRestore = nullptr;
  QAction *pmSettings = nullptr;
  QAction *pmRoomSetup = nullptr;  // "Set &up the room…", in both menus
  QAction *pmClose = nullptr;
  QAction *acSetup = nullptr;

  // The icon in the tray; null while the desktop has no tray.
  TTrayIcon *TrayIcon() const { return fTrayIcon; }
  // A left click on the tray icon: hides a shown window, shows a hidden one.
  void TrayMessage();
  void pmRestoreClick();
  // A tray has come to a desktop that had none (TrayWatch): the icon goes
  // into it, and closing the window hides it from now on.
  void TrayAppeared();
  // The caption and the tray tip while the settings lack what connecting needs.
  static QString NotSetUpTitle();
  // False where the windowing system neither tells nor takes window positions
  // (Wayland): Left and Top are then left as they are stored.
  static bool WindowPositionsWork();

private:
  // The frame, the window icon, the tray menu and the settings monitor's object.
  void InitWindowShell();
  void AddTrayIcon();
  void SetTrayPicture(const QIcon &AIcon);
  void ShowInFront();
  static QIcon ApplicationIcon();
  // The caption and the tray tip follow whether the session is set up.
  void UpdateCaption();
  QString TrayToolTip() const;

  TTrayIcon *fTrayIcon = nullptr;  // a child of the window
  QIcon fTrayPicture;
  bool fToldNoTray = false;

protected:
  // Closing never ends the program: it hides the window into the tray, or
  // minimises it where there is no tray.
  void closeEvent(QCloseEvent *AEvent) override;
  void showEvent(QShowEvent *AEvent) override;
  void hideEvent(QHideEvent *AEvent) override;
  void changeEvent(QEvent *AEvent) override;
  // A right click anywhere on the panel (its controls pass it on) or the
  // context menu key opens PopupMenuWindow.
  void contextMenuEvent(QContextMenuEvent *AEvent) override;

private:
  void FormCreate();
  void InitMainWindow();
  void FormDestroy();
  // Tells the session whether a window of this program is in front and
  // whether this one is shown.
  void UpdateAttention();
  void RemoveTrayIcon();

  TRoomSession &fSession;
  TSettings &fSettings;
  TRoomPanel *fPanel = nullptr;  // a child of the window, freed before the session

  bool fAlwaysOnTop = false;
  bool fRunInTray = false;

  // Takes where the desktop put the window, once, after the first show.
  void SettlePlace();
  bool fShownOnce = false;
  bool fPlaceSettled = false;
};
