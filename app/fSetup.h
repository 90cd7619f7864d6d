// fSetup: TfmSetup, "Set up the room": setup without a terminal, on the same
// room setup as duradez-ctl setup (room/uRoomSetup.h). The person finds the
// controllers that answer on an adapter (or types an address), picks one, reads
// its allocation, sees each of the 28 roles with its proposal, how sure it is
// and the other candidates, changes any row, and writes the settings.
//
// The link's waits keep the event loop running, so the window answers while a
// step runs and Cancel ends it. Values the administrator set by policy are
// shown greyed and never written. The dialog writes through the program's
// settings object; what happens after (the restart onto the new room) is the
// owner's, told by Written.
#pragma once

#include "link/uEthernetUtils.h"
#include "room/uRoomSetup.h"

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTreeWidget;
class TSettings;

class TfmSetup : public QDialog {
  Q_OBJECT

public:
  // The table's columns.
  enum TColumn { colRole, colVariable, colSure, colCandidates, ColumnCount };

  TfmSetup(TSettings &ASettings, QWidget *AOwner = nullptr);
  ~TfmSetup() override;

  // Each step, as the buttons run it; also for tests.
  void FindControllers();
  void ReadAllocation();
  void WriteSettings();
  // Ends the step under way; with none, closes the dialog.
  void CancelClick();
  bool Busy() const { return fBusy; }
  // The variable a row holds now; empty: not set.
  std::string RowVariable(int ARole) const;

  QComboBox *cbAdapter;
  QSpinBox *seNad;
  QPushButton *btnFind;
  QTreeWidget *lvControllers;
  QLineEdit *edAddress;
  QPushButton *btnRead;
  QLabel *lblStatus;
  QTableWidget *tblRoles;
  QPushButton *btnWrite;
  QPushButton *btnCancel;

signals:
  // The settings file holds the new room.
  void Written();

protected:
  void showEvent(QShowEvent *AEvent) override;
  void reject() override;

private:
  void FillControls();
  void FillTable();
  void SetBusy(bool ABusy);
  void ShowStatus(const QString &AText);
  void ControllerPicked();
  TSetupRequest Request() const;
  std::string ChosenAdapter() const;

  TSettings &fSettings;
  std::unique_ptr<TRoomSetup> fSetup;
  std::unique_ptr<TEthernetAdapterInfoList> fAdapters;
  std::array<TPlannedRole, GadgetRoleCount> fPlanned;
  bool fRead = false;  // an allocation is in the table
  bool fBusy = false;
  std::string fReadAddress;  // the address typed for the allocation read; empty: found by broadcast
};
