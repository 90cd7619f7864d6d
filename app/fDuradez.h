// fDuradez: TfmMainBlack, the panel's main window and its shell.
//
// The window puts a room session (room/, the engine that runs the connection
// lifecycle, polling and commands) and a room panel (panel/, the widget that
// draws the session and takes the user's input) together, and keeps what
// belongs to the desktop: the frame, the tray icon and its menu, the options
// dialog, the settings monitor that restarts the program, the window's
// position and always-on-top. It tells the session where the user's attention
// is (a window of the program in front, the window shown), which sets the pace.
//
// Member functions live by role: creation, settings and attention here
// (fDuradez.cpp), the tray (fDuradezTray.cpp), the menu, options and settings
// monitor (fDuradezShell.cpp).
#pragma once

#include "app/RegistryMon.h"
#include "app/StoredSetting.h"
#include "app/fOptions.h"
#include "room/uRoomSession.h"

#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class TTickClock;
class TRoomPanel;
class QAction;
class QMenu;
class TTrayIcon;

class TfmMainBlack : public QWidget, public TOptionsOwner {
  Q_OBJECT

public:
  // The settings key below HKEY_CURRENT_USER.
  static constexpr const char *SettingsKey = TRoomSession::SettingsKey;

  // AClock paces the session's lifecycle (not owned); nullptr means the system's tick counter.
  explicit TfmMainBlack(QWidget *parent = nullptr, TTickClock *AClock = nullptr);
  ~TfmMainBlack() override;
  TfmMainBlack(const TfmMainBlack &) = delete;
  TfmMainBlack &operator=(const TfmMainBlack &) = delete;

  // The room engine and the panel that draws it, both made with the window.
  TRoomSession &Session() const { return *fSession; }
  TRoomPanel &Panel() const { return *fPanel; }

  // Fires once, 100 ms after creation: the session starts its lifecycle and
  // the panel its presence detection.
  QTimer *timStartup = nullptr;
  void timStartupTimer();

  // --- settings (fDuradez.cpp) ---
  // The window's own settings (the session has read its own): AlwaysOnTop,
  // Left and Top, each on its own, so that a value that cannot be read is
  // reported and leaves the others alone; and whether EthernetAdapterID is stored.
  void ReadUserSettings();
  // Writes those of EthernetAdapterID, AlwaysOnTop, Left and Top that this
  // copy changed since it read or last wrote them (options dialog, moving the
  // window), and those missing at start and still missing; creates the key.
  // Never a value merely read. The write is the program's own: the settings
  // monitor does not restart the program for it. A missing settings file is
  // first written as the template.
  void WriteUserSettings() override;
  // A missing settings file becomes the template: every value the panel reads,
  // each with a one-line comment, none set. Throws ERegistryException when it
  // cannot be written.
  static void WriteSettingsTemplateIfMissing();
  void ApplyAlwaysOnTop(bool Value) override;
  bool AlwaysOnTop() const override { return fAlwaysOnTop; }
  bool RunInTray() const { return fRunInTray; }

  // The options dialog's view of the session's settings.
  const std::string &EthernetAdapterID() const override { return fSession->EthernetAdapterID(); }
  const std::string &MyUserName() const override { return fSession->MyUserName(); }
  std::int32_t RuredNad() const override { return fSession->RuredNad(); }
  std::int32_t PresencePreset() const override { return fSession->PresencePreset(); }
  void ApplyEthernetAdapterID(const std::string &Value) override { fSession->ApplyEthernetAdapterID(Value); }
  void ApplyMyUserName(const std::string &Value) override { fSession->ApplyMyUserName(Value); }
  void SetRuredNad(std::int32_t Value) override { fSession->SetRuredNad(Value); }
  void SetPresencePreset(std::int32_t Value) override { fSession->SetPresencePreset(Value); }
  bool ProgramStateIsRun() const override { return fSession->ProgramState() == psRun; }
  void SetProgramStateSendParam() override { fSession->SetProgramState(psSendParam); }

  // (fDuradezTray.cpp) True: the icon goes into the tray and closing hides the
  // window. False: the icon goes and a hidden window is shown.
  void ApplyRunInTray(bool Value);
  // (fDuradezShell.cpp) "v" and the build's major.minor.release.
  std::string GetProgramVersion() const;
  // What a refused second copy asks for: show, restore and bring to the front.
  void ShowFromOtherCopy();

signals:
  // A new tray picture (the panel's temperature); the tray icon takes it.
  void TrayIconChanged(const QIcon &AIcon);

public:
  // --- window shell (fDuradezTray.cpp, fDuradezShell.cpp) ---
  // Tray and menu: PopupMenu1 holds pmRestore "&Restore", pmSettings "&Settings"
  // (runs acSetup) and pmClose "E&xit".
  QMenu *PopupMenu1 = nullptr;
  // The window's own menu, opened by a right click on the panel or the context
  // menu key: the tray menu's pmSettings and pmClose (Restore has nothing to do
  // on a window in front of the user). Their shortcuts, Ctrl+, and Ctrl+Q, work
  // in the window, with a tray or without one: without a tray the window's
  // menu is the only way to the options and to the end of the program.
  QMenu *PopupMenuWindow = nullptr;
  QAction *pmRestore = nullptr;
  QAction *pmSettings = nullptr;
  QAction *pmClose = nullptr;
  QAction *acSetup = nullptr;
  // Watches the settings key; a change restarts the program.
  TRegMon *RegMon1 = nullptr;

  // The icon in the tray; null while the desktop has no tray.
  TTrayIcon *TrayIcon() const { return fTrayIcon; }
  // A left click on the tray icon: hides a shown window, shows a hidden one.
  void TrayMessage();
  void pmRestoreClick();
  // Ends the program: the event loop ends, the settings monitor stops, and the
  // window's destruction closes the link, writes the user settings and removes the icon.
  void pmCloseClick();
  void acSetupExecute();
  // A tray has come to a desktop that had none (TrayWatch): the icon goes
  // into it, and closing the window hides it from now on.
  void TrayAppeared();
  void RegistryChange(QObject *Sender);
  // The options dialog that acSetup shows; made once by the program's entry (not owned).
  void SetOptionsDialog(TfmOptions *ADialog) { fOptionsDialog = ADialog; }
  TfmOptions *OptionsDialog() const { return fOptionsDialog; }
  // How a settings change starts the program's new copy. Empty (the default)
  // leaves the settings monitor off: only the program's entry, which sets
  // StartDetachedProcess before it makes the window, restarts on a change.
  static void SetProgramStarter(TProcessStarter AStart);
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
  TfmOptions *fOptionsDialog = nullptr;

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
  void FormCreate(TTickClock *AClock);
  void InitMainWindow();
  void FormDestroy();
  // Tells the session whether a window of this program is in front and
  // whether this one is shown.
  void UpdateAttention();
  void ActivateRegistryMonitor();
  void DeactivateRegistryMonitor();
  void RemoveTrayIcon();

  std::unique_ptr<TRoomSession> fSession;
  TRoomPanel *fPanel = nullptr;  // a child of the window, freed before the session

  bool fAlwaysOnTop = false;
  bool fRunInTray = false;

  // What this copy knows of the values it writes back (StoredSetting.h).
  void WriteOwnSettings();
  TStoredSetting<std::string> fStoredAdapter{"EthernetAdapterID"};
  TStoredSetting<bool> fStoredOnTop{"AlwaysOnTop"};
  TStoredSetting<int> fStoredLeft{"Left"};
  TStoredSetting<int> fStoredTop{"Top"};
  // Takes where the desktop put the window, once, after the first show.
  void SettlePlace();
  bool fShownOnce = false;
  bool fPlaceSettled = false;
};
