// fDuradez: TfmMainBlack, the panel's main window and the spine of the program.
//
// The window owns the controller link, the variable list and the gadget
// bindings for the whole run, and drives everything from timUpdate: each tick
// runs at most one pass of the TProgramState machine, which walks from reading
// the settings through finding the controller, checking its program and loading
// the allocation into psRun, where it writes the user's commands and polls the
// bound values. Any failure goes to psError; the machine starts over later.
//
// Member functions live by role in several files: the lifecycle here
// (fDuradez.cpp), the settings (fDuradezSettings.cpp), the gadget bindings
// (fDuradezBindings.cpp), polling and write-back (panel/uPolling.cpp), the
// panel's drawing and presence (panel/), and the window's frame, tray icon, options
// and settings monitor (fDuradezTray.cpp, fDuradezShell.cpp).
#pragma once

#include "app/RegistryMon.h"
#include "app/fOptions.h"
#include "link/uRizarProtocol.h"
#include "model/uGadgetVars.h"
#include "model/uRuredVars.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class TCommunicator;
class TTickClock;
// The room panel's controls and state (panel/uPanelForm.h).
struct TPanelForm;
class TskiPNGButton;
class QSlider;
class QAction;
class QMenu;
class TTrayIcon;

// The reason texts of the lifecycle go here (info level); silent unless enabled,
// for example with QT_LOGGING_RULES="duradez.lifecycle.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcLifecycle)

// The lifecycle state. The numeric order is not the order of the steps within
// a pass: psCheckPLCRun runs before psCheckWrite.
enum TProgramState : std::uint8_t {
  psNone = 0,
  psInit,
  psReadRegistry,
  psSocketInit,
  psConnect,
  psCheckCode,
  psReadAlc,
  psCheckWrite,
  psCheckPLCRun,
  psSendParam,
  psRun,
  psCheckDate,
  psError
};

const char *ProgramStateName(TProgramState AState);

class TfmMainBlack : public QWidget, public TOptionsOwner {
  Q_OBJECT

public:
  // The settings key below HKEY_CURRENT_USER.
  static constexpr const char *SettingsKey = "\\Software\\Vevidur\\Duradez\\";

  // Pass intervals and waits, in ms.
  static constexpr std::uint32_t IntervalInFront = 500;
  static constexpr std::uint32_t IntervalVisible = 1000;
  static constexpr std::uint32_t IntervalHidden = 10000;
  static constexpr std::uint32_t ErrorWait = 4000;
  static constexpr std::uint32_t ProgramCheckPeriod = 10000;  // a check is due when more than this has passed
  static constexpr int MaxFailedPolls = 5;
  static constexpr int AlcReadAttempts = 3;

  // AClock paces the lifecycle (not owned); nullptr means the system's tick counter.
  explicit TfmMainBlack(QWidget *parent = nullptr, TTickClock *AClock = nullptr);
  ~TfmMainBlack() override;
  TfmMainBlack(const TfmMainBlack &) = delete;
  TfmMainBlack &operator=(const TfmMainBlack &) = delete;

  // Timers, all created disabled: timStartup (100 ms, once) starts the other
  // two; timUpdate (200 ms) runs the lifecycle; timPresence (100 ms) samples the pointer.
  QTimer *timStartup = nullptr;
  QTimer *timUpdate = nullptr;
  QTimer *timPresence = nullptr;

  // --- lifecycle (fDuradez.cpp) ---
  void timStartupTimer();
  // At most one pass of the state machine; returns at once while a pass runs,
  // and when its interval has not passed yet.
  void timUpdateTimer();
  void SetErrorState(const std::string &AReason);

  TProgramState ProgramState() const { return fProgramState; }
  // For the options dialog (psRun becomes psSendParam) and for tests.
  void SetProgramState(TProgramState AState) { fProgramState = AState; }
  bool TimerRunning() const { return fTimerRunning; }
  std::uint32_t LastTick() const { return fLastTick; }
  std::uint32_t LastProgramCheckTimestamp() const { return fLastProgramCheckTimestamp; }
  int RetryCounter() const { return fRetryCounter; }
  bool WriteRequestsPending() const { return fWriteRequestsPending; }

  TCommunicator &Comm() const { return *fComm; }
  TRuredVarList &RuredVarList() const { return *fRuredVarList; }
  TGadgetVarList &GadgetVarList() const { return *fGadgetVarList; }
  const TKernelHeader *KernelHead() const { return fKernelHead.get(); }

  // --- settings (fDuradezSettings.cpp) ---
  // Reads UserName, RuredNad, RizarPassword and RuredStaticIP; false when the
  // key cannot be opened or UserName or RuredNad is missing. A value of the
  // wrong type throws ERegistryException.
  bool ReadConnectionSettings();
  // ReadConnectionSettings, then EthernetAdapterID, AlwaysOnTop, Left and Top.
  void ReadUserSettings();
  // Writes EthernetAdapterID, AlwaysOnTop, Left and Top, creating the key.
  void WriteUserSettings();

  void ApplyMyUserName(const std::string &Value);
  void ApplyMyPassword(const std::string &Value);
  void ApplyRuredStaticIP(const std::string &Value);
  void ApplyEthernetAdapterID(const std::string &Value);
  void ApplyAlwaysOnTop(bool Value);

  const std::string &MyUserName() const { return fMyUserName; }
  const std::string &MyPassword() const { return fMyPassword; }
  std::int32_t RuredNad() const { return fRuredNad; }
  void SetRuredNad(std::int32_t Value) { fRuredNad = Value; }
  std::string RuredStaticIP() const;
  const std::string &EthernetAdapterID() const { return fEthernetAdapterID; }
  bool AlwaysOnTop() const { return fAlwaysOnTop; }
  std::int32_t PresencePreset() const { return fPresencePreset; }
  void SetPresencePreset(std::int32_t Value) { fPresencePreset = Value; }
  std::int32_t FanSpeedLimit() const { return fFanSpeedLimit; }
  void SetFanSpeedLimit(std::int32_t Value) { fFanSpeedLimit = Value; }
  bool RunInTray() const { return fRunInTray; }

  // --- gadget bindings (fDuradezBindings.cpp) ---
  // Rebuilds the 28 bindings from the settings key; always leaves all 28.
  void ReadGadgetVarNames();
  // Reads "alc.zip" out of the controller, parses it into RuredVarList and binds
  // the roles by name. False when it cannot be read or unpacked; a parse error
  // (EAlcParseError, EAlcLimitError) and errors of the archive loading escape.
  bool LoadAlcData(const TKernelHeader *AKernelHead);

  // --- polling and write-back (panel/uPolling.cpp) ---
  bool PollGadgetValues();
  bool WriteGadgetRequests();
  // The one door for commands: stores Value in the binding's variable and marks
  // it for writing, in psSendParam and psRun only; dropped in every other state.
  void SetGadgetValue(TGadgetVar *ABinding, const Variant &AValue);
  bool SendParameters();
  void AdoptParameters();

  // --- panel, presence and tray (panel/uPanel.cpp; filled in by the panel's work) ---
  void RepaintPanel(bool AError);
  void DisableControls();
  void LoadPanelImages();
  void FreePanelImages();
  void ReadCaptions();
  void timPresenceTimer();
  // (fDuradezTray.cpp) True: the icon goes into the tray and closing hides the
  // window. False: the icon goes and a hidden window is shown.
  void ApplyRunInTray(bool Value);
  // (fDuradezShell.cpp) "v" and the build's major.minor.release.
  std::string GetProgramVersion() const;
  // What a refused second copy asks for: show, restore and bring to the front.
  void ShowFromOtherCopy();

  // What the last RepaintPanel was told, and how many ran; for tests.
  bool LastRepaintError() const { return fLastRepaintError; }
  int RepaintCount() const { return fRepaintCount; }

  // ======== Room panel (panel/): controls, rendering, commands, presence, labels ========
  // The panel's controls, pictures and state; made with the window.
  TPanelForm &Panel();
  // The panel as the last RepaintPanel composed it (610 x 370).
  const QImage &PanelPicture();
  // A font size in points rescaled to 96 dots per inch (halves to even).
  static int ScaleFontSize(int APointSize, double ADotsPerInch);
  // Text and visibility of the four value readings.
  void DrawValueLabels(bool AError);
  // Remakes the tray's temperature picture when the whole-degree room
  // temperature has changed, and announces it with TrayIconChanged.
  void UpdateTrayTemperature();
  // An icon from a 16 x 16 picture whose pixels of the bottom-left pixel's colour become transparent.
  static QIcon MakeTemperatureIcon(const QImage &ABitmap);
  // The last temperature picture (transparent background), null before the first.
  QImage TrayTemperaturePicture();
  std::int32_t RoomTemp() const { return fRoomTemp; }

  // Commands: the handlers of the panel's controls.
  void onLightMouseDown(QWidget *Sender);
  void SliderOnMouseDown(QSlider *Sender);
  void SliderOnChange(QSlider *Sender);
  void SliderOnClick(QSlider *Sender);
  void BtnBlindMouseDown(TskiPNGButton *Sender);
  void btnThermoUpMouseDown();
  void btnThermoDownMouseDown();
  void BtnThermoStopStartOnClick();
  void BtnLimOnMouseDown();
  void btnFanMaxMouseDown();
  void BtnOpenDoorOnClick();
  int getSliderPosition(const QSlider *ASlider) const;
  void setSliderLblValue(QSlider *ASlider);
  void sendToController(QSlider *ASlider);
  void setSliderControls();
  int SliderHoldOff();

  // Presence detection's samples, for tests.
  QPoint PresenceMouse() const { return QPoint(MouseX, MouseY); }
  QPoint PresenceMouseOld() const { return QPoint(MouseOldX, MouseOldY); }

signals:
  // A new tray picture; whoever owns the tray icon sets it.
  void TrayIconChanged(const QIcon &AIcon);

protected:
  // The pointer's screen position; false when the platform cannot tell it.
  // Tests drive it.
  virtual bool ReadPointerPos(QPoint &APos) const;

private:
  struct TPanelFormDeleter {
    void operator()(TPanelForm *AForm) const;
  };
  std::unique_ptr<TPanelForm, TPanelFormDeleter> fPanel;
  // ======== end of the room panel ========

public:
  // ======== Window shell (app/fDuradezTray.cpp, app/fDuradezShell.cpp) ========
  // Tray and menu: PopupMenu1 holds pmRestore "&Restore", pmSettings "&Settings"
  // (runs acSetup) and pmClose "E&xit".
  QMenu *PopupMenu1 = nullptr;
  QAction *pmRestore = nullptr;
  QAction *pmSettings = nullptr;
  QAction *pmClose = nullptr;
  QAction *acSetup = nullptr;
  // Asks again for the tray while the desktop has none (it may start after us).
  QTimer *timTrayRetry = nullptr;
  static constexpr int TrayRetryInterval = 5000;  // ms
  static constexpr int TrayRetryAttempts = 6;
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
  void timTrayRetryTimer();
  void RegistryChange(QObject *Sender);
  // The options dialog that acSetup shows; made once by the program's entry (not owned).
  void SetOptionsDialog(TfmOptions *ADialog) { fOptionsDialog = ADialog; }
  TfmOptions *OptionsDialog() const { return fOptionsDialog; }
  // How a settings change starts the program's new copy. Empty (the default)
  // leaves the settings monitor off: only the program's entry, which sets
  // StartDetachedProcess before it makes the window, restarts on a change.
  static void SetProgramStarter(TProcessStarter AStart);
  // False where the windowing system neither tells nor takes window positions
  // (Wayland): Left and Top are then left as they are stored.
  static bool WindowPositionsWork();

  bool ProgramStateIsRun() const override { return fProgramState == psRun; }
  void SetProgramStateSendParam() override { fProgramState = psSendParam; }

protected:
  // Closing never ends the program: it hides the window into the tray, or
  // minimises it where there is no tray.
  void closeEvent(QCloseEvent *AEvent) override;

private:
  // The frame, the window icon, the tray menu and the settings monitor's object.
  void InitWindowShell();
  void AddTrayIcon();
  void SetTrayPicture(const QIcon &AIcon);
  void ShowInFront();
  static QIcon ApplicationIcon();

  TTrayIcon *fTrayIcon = nullptr;  // a child of the window
  QIcon fTrayPicture;
  int fTrayRetries = 0;
  TfmOptions *fOptionsDialog = nullptr;
  // ======== end of the window shell ========

protected:
  // Whether one of this program's windows is the foreground window, and whether
  // the main window is visible: they choose the pass interval. Tests override them.
  virtual bool IsOwnWindowInFront() const;
  virtual bool IsMainWindowVisible() const;

private:
  void FormCreate();
  void InitMainWindow();
  void FormDestroy();
  void DoneMainWindow();
  // One pass from step 6 on; may throw, the caller ends the pass.
  void RunPass(std::uint32_t ANow, bool &AError);
  void ActivateRegistryMonitor();
  void DeactivateRegistryMonitor();
  void RemoveTrayIcon();

  TTickClock *fClock;

  TProgramState fProgramState = psNone;
  bool fTimerRunning = false;
  std::uint32_t fLastTick = 0;
  std::uint32_t fLastProgramCheckTimestamp = 0;
  std::int32_t fRetryCounter = 0;
  bool fWriteRequestsPending = false;

  std::unique_ptr<TKernelHeader> fKernelHead;
  std::unique_ptr<TCommunicator> fComm;
  std::unique_ptr<TRuredVarList> fRuredVarList;
  std::unique_ptr<TGadgetVarList> fGadgetVarList;

  std::int32_t fRuredNad = -1;
  std::string fMyUserName;
  std::string fMyPassword;
  std::string fEthernetAdapterID;
  bool fAlwaysOnTop = false;
  bool fRunInTray = false;
  std::int32_t fPresencePreset = 0;
  std::int32_t fFanSpeedLimit = 0;

  // Presence detection's pointer samples.
  std::int32_t MouseX = 0, MouseY = 0, MouseOldX = 0, MouseOldY = 0;
  // The whole-degree temperature last put into the tray icon.
  std::int32_t fRoomTemp = 0;

  bool fLastRepaintError = false;
  int fRepaintCount = 0;
};
