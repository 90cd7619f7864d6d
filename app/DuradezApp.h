// DuradezApp: TDuradezApp, the application object. It is no widget: it owns
// the parts of the running panel and wires them together.
//
//   TSettings      the one owner of the settings file
//   TRoomSession   the room engine, reading its settings through TSettings
//   TfmMainBlack   the window: the frame around the room panel, with the tray
//   TRegMon        the settings monitor: a change made by others restarts the program
//   TfmOptions     the options dialog, made on demand (SetOptionsDialog)
//
// The options dialog talks to the settings and the session through this object
// (TOptionsOwner); the window only asks for it (SettingsRequested) and for the
// end of the program (ExitRequested). The program's own writes to the settings
// file go through the monitor's OwnChange, so that they do not restart it.
#pragma once

#include "app/RegistryMon.h"
#include "app/fOptions.h"

#include <QObject>

#include <functional>
#include <memory>

class TfmMainBlack;
class TRoomSession;
class TSettings;
class TTickClock;

class TDuradezApp : public QObject, public TOptionsOwner {
  Q_OBJECT

public:
  // AClock paces the session's lifecycle (not owned); nullptr means the system's tick counter.
  explicit TDuradezApp(TTickClock *AClock = nullptr);
  ~TDuradezApp() override;
  TDuradezApp(const TDuradezApp &) = delete;
  TDuradezApp &operator=(const TDuradezApp &) = delete;

  TSettings &Settings() const { return *fSettings; }
  TRoomSession &Session() const { return *fSession; }
  TfmMainBlack &Window() const { return *fWindow; }
  // Watches the settings file; a change by another program restarts this one.
  TRegMon &Monitor() const { return *fMonitor; }

  // The options dialog the window's "Settings" shows; made once by the
  // program's entry, a child of the window.
  void SetOptionsDialog(TfmOptions *ADialog) { fOptionsDialog = ADialog; }
  TfmOptions *OptionsDialog() const { return fOptionsDialog; }
  // Shows the options dialog modally (or raises it when it is open already).
  void ShowOptions();
  // Ends the program: the event loop ends and the settings monitor stops; the
  // application object's destruction then closes the link and writes the user settings.
  void Exit();

  // How a settings change starts the program's new copy. Empty (the default)
  // leaves the settings monitor off: only the program's entry, which sets
  // StartDetachedProcess before it makes the application, restarts on a change.
  static void SetProgramStarter(TProcessStarter AStart);

  // --- TOptionsOwner: what the options dialog shows and changes ---
  const std::string &EthernetAdapterID() const override;
  const std::string &MyUserName() const override;
  std::int32_t RuredNad() const override;
  std::int32_t PresencePreset() const override;
  bool AlwaysOnTop() const override;
  void ApplyEthernetAdapterID(const std::string &Value) override;
  void ApplyMyUserName(const std::string &Value) override;
  void SetRuredNad(std::int32_t Value) override;
  void SetPresencePreset(std::int32_t Value) override;
  void ApplyAlwaysOnTop(bool Value) override;
  void WriteUserSettings() override;
  bool ProgramStateIsRun() const override;
  void SetProgramStateSendParam() override;
  bool SetByPolicy(const std::string &AName) const override;

private:
  void ActivateMonitor();
  void SettingsChanged();

  std::unique_ptr<TSettings> fSettings;
  std::unique_ptr<TRoomSession> fSession;
  std::unique_ptr<TfmMainBlack> fWindow;
  TRegMon *fMonitor = nullptr;           // a child of this object
  TfmOptions *fOptionsDialog = nullptr;  // a child of the window
};
