// fOptions: TfmOptions, the options dialog, the one place where the user changes
// settings: the network adapter, the presence preset and whether the main window
// stays on top. It also shows the user name and the controller's NAD, which come
// from the settings key and cannot be edited here.
//
// The dialog reads and writes only its own fields. ExecuteOptionsDialog copies the
// owner's settings in, shows the dialog modally and, after OK, hands them back
// through TOptionsOwner (the main window), stores them and lets a running link
// push the new preset to the controller.
#pragma once

#include "link/uEthernetUtils.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// What the dialog needs of its owner: the settings it shows and changes, with
// their setters' side effects (Apply...), and the lifecycle's one transition.
class TOptionsOwner {
public:
  virtual ~TOptionsOwner() = default;

  virtual const std::string &EthernetAdapterID() const = 0;
  virtual const std::string &MyUserName() const = 0;
  virtual std::int32_t RuredNad() const = 0;
  virtual std::int32_t PresencePreset() const = 0;
  virtual bool AlwaysOnTop() const = 0;

  // Another adapter sends the lifecycle back to the start of the sequence.
  virtual void ApplyEthernetAdapterID(const std::string &Value) = 0;
  virtual void ApplyMyUserName(const std::string &Value) = 0;
  virtual void SetRuredNad(std::int32_t Value) = 0;
  virtual void SetPresencePreset(std::int32_t Value) = 0;
  virtual void ApplyAlwaysOnTop(bool Value) = 0;
  // May throw (the key can be neither opened nor created).
  virtual void WriteUserSettings() = 0;

  // psRun, and the step from psRun to psSendParam, which makes the next pass
  // send the changed options to the controller.
  virtual bool ProgramStateIsRun() const = 0;
  virtual void SetProgramStateSendParam() = 0;

  // Whether the administrator has fixed the setting AName: the dialog shows it
  // and does not let it be changed.
  virtual bool SetByPolicy(const std::string &AName) const {
    static_cast<void>(AName);
    return false;
  }
};

class TfmOptions : public QDialog {
  Q_OBJECT

public:
  static constexpr int ClientWidth = 434;
  static constexpr int ClientHeight = 251;
  static constexpr int MinPresenceMinutes = 1;
  static constexpr int MaxPresenceMinutes = 30;

  // AOwner is the window the dialog is centred on (the main window); may be null.
  explicit TfmOptions(QWidget *AOwner = nullptr);
  ~TfmOptions() override;

  // The dialog's fields: set before showing, read after OK.
  std::string EthernetAdapterID;
  std::string MyUserName;
  std::int32_t RuredNAD = -1;
  std::int32_t PresencePreset = 0;  // seconds
  bool AlwaysOnTop = false;
  // Fixed by the administrator: shown greyed, with PolicyText, and kept as they are.
  bool AdapterByPolicy = false;
  bool AlwaysOnTopByPolicy = false;
  static QString PolicyText();

  // The adapters offered, rebuilt on every showing; null before the first.
  const TEthernetAdapterInfoList *EthAdapters() const { return fEthAdapters.get(); }

  QGroupBox *gbSystem;
  QLabel *Label1;
  QLabel *lblUser;
  QLabel *Label3;
  QLabel *lblNAD;
  QGroupBox *gbUser;
  QLabel *Label5;
  QComboBox *cbEthAdapter;
  QLabel *Label7;
  QSpinBox *hePresencePreset;
  QCheckBox *cbAlwaysOnTop;
  // Shown when a setting is fixed by the administrator.
  QLabel *lblPolicy;
  QPushButton *btnOK;
  QPushButton *btnCancel;
  // "Set &up the room…": closes the dialog (changing nothing) and asks for the room setup.
  QPushButton *btnSetup;

signals:
  void RoomSetupRequested();

protected:
  void showEvent(QShowEvent *AEvent) override;

private:
  void FormShow();
  void btnOKClick();
  void cbEthAdapterChange();
  void FillControls();
  void ReadControls();
  void CentreOnOwner();
  void FitToContents();

  std::unique_ptr<TEthernetAdapterInfoList> fEthAdapters;
};

// The main window's "Settings": copies AOwner's settings into ADialog, shows it
// modally and, when it closes with OK, applies them in order (adapter, user name,
// NAD, preset, always on top), writes the user settings and, in psRun, enters
// psSendParam. Any other result changes nothing. True when OK was chosen.
// A failed write is reported in a message box; the settings stay applied.
bool ExecuteOptionsDialog(TfmOptions &ADialog, TOptionsOwner &AOwner);
