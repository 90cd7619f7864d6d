/*
 * The room setup dialog builds its controls once in the constructor, refills them from freshly
 * reloaded settings on each requested showing, and then runs three steps through the TRoomSetup it
 * owns: find the controllers, read one controller's allocation and plan the roles into fPlanned,
 * and write a request made from the rows the person changed. fBusy is set around every step. While
 * it is set, the step buttons are disabled, the step methods return at once, and Cancel, Escape
 * and the close box end the running step instead of closing the dialog. fRead enables the table
 * and the write button only after a read has succeeded. The variable column is edited through a
 * delegate that offers the choice list FillTable stores in each item under kChoicesRole.
 */
#include "app/fSetup.h"

#include "app/fOptions.h"
#include "model/uGadgetMatch.h"
#include "settings/uSettings.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

namespace {

// The variables a row offers, in its item: "not set" first, then the
// proposal and the candidates, then every other variable the role can take.
constexpr int kChoicesRole = Qt::UserRole + 1;

// The variable column is edited in a drop-down list of the row's choices:
// F2, a typed letter or a double click opens it, Enter takes the choice.
class TVariableDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The drop-down is filled from this row's kChoicesRole list. Its accessible name is copied from
  // the role cell's accessible text, which FillTable sets to "role, meaning".
  QWidget *createEditor(QWidget *AParent, const QStyleOptionViewItem &, const QModelIndex &AIndex) const override {
    auto *combo = new QComboBox(AParent);
    combo->setObjectName(QStringLiteral("cbRoleVariable"));
    combo->addItems(AIndex.data(kChoicesRole).toStringList());
    combo->setAccessibleName(AIndex.siblingAtColumn(TfmSetup::colRole).data(Qt::AccessibleTextRole).toString());
    return combo;
  }
  // Selects the entry matching the shown text. When findText finds nothing it returns -1, so index
  // 0 is used, and FillTable always puts "(not set)" there.
  void setEditorData(QWidget *AEditor, const QModelIndex &AIndex) const override {
    auto *combo = static_cast<QComboBox *>(AEditor);
    const int at = combo->findText(AIndex.data(Qt::DisplayRole).toString());
    combo->setCurrentIndex(std::max(at, 0));
  }
  // The choice is stored as plain display text. RowVariable later turns the "(not set)" text back
  // into an empty name by comparing it with NotSetText.
  void setModelData(QWidget *AEditor, QAbstractItemModel *AModel, const QModelIndex &AIndex) const override {
    AModel->setData(AIndex, static_cast<QComboBox *>(AEditor)->currentText(), Qt::DisplayRole);
  }
};

// This one translated text is both the first choice of every row and the display of an unbound
// row, so RowVariable only recognises an unbound row if the two match exactly.
QString NotSetText() { return TfmSetup::tr("(not set)"); }

}  // namespace

// The window gets exactly the listed title-bar hints, a title, a system menu and a close box,
// because CustomizeWindowHint drops the default ones. The room setup object is created here and
// lives as long as the dialog.
TfmSetup::TfmSetup(TSettings &ASettings, QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      fSettings(ASettings),
      fSetup(std::make_unique<TRoomSetup>(&ASettings)) {
  setObjectName(QStringLiteral("fmSetup"));
  setWindowTitle(tr("Set up the room"));

  auto *gbController = new QGroupBox(tr("Controller"), this);
  cbAdapter = new QComboBox(gbController);
  cbAdapter->setObjectName(QStringLiteral("cbAdapter"));
  auto *lblAdapter = new QLabel(tr("Network &adapter:"), gbController);
  lblAdapter->setBuddy(cbAdapter);
  seNad = new QSpinBox(gbController);
  seNad->setObjectName(QStringLiteral("seNad"));
  // Any non-negative NAD can be typed; FillControls puts in the stored value, or 1000 when there
  // is none.
  seNad->setRange(0, INT_MAX);
  auto *lblNad = new QLabel(tr("Rured &NAD:"), gbController);
  lblNad->setBuddy(seNad);
  btnFind = new QPushButton(tr("&Find controllers"), gbController);
  btnFind->setObjectName(QStringLiteral("btnFind"));
  lvControllers = new QTreeWidget(gbController);
  lvControllers->setObjectName(QStringLiteral("lvControllers"));
  lvControllers->setHeaderLabels({tr("Address"), tr("Model"), tr("Program")});
  lvControllers->setRootIsDecorated(false);
  lvControllers->setMinimumHeight(70);
  auto *lblControllers = new QLabel(tr("Controllers foun&d:"), gbController);
  lblControllers->setBuddy(lvControllers);
  lvControllers->setAccessibleName(tr("Controllers found"));
  edAddress = new QLineEdit(gbController);
  edAddress->setObjectName(QStringLiteral("edAddress"));
  edAddress->setPlaceholderText(tr("address[:port]"));
  auto *lblAddress = new QLabel(tr("Or &type its address:"), gbController);
  lblAddress->setBuddy(edAddress);
  btnRead = new QPushButton(tr("&Read its variables"), gbController);
  btnRead->setObjectName(QStringLiteral("btnRead"));
  auto *form = new QFormLayout(gbController);
  form->addRow(lblAdapter, cbAdapter);
  form->addRow(lblNad, seNad);
  form->addRow(QString(), btnFind);
  form->addRow(lblControllers, lvControllers);
  form->addRow(lblAddress, edAddress);
  form->addRow(QString(), btnRead);

  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setWordWrap(true);
  lblStatus->setAccessibleName(tr("Status"));
  lblStatus->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  // All role rows exist from the start, one for each gadget role, and stay empty until FillTable
  // sets four items in each row.
  tblRoles = new QTableWidget(GadgetRoleCount, ColumnCount, this);
  tblRoles->setObjectName(QStringLiteral("tblRoles"));
  tblRoles->setHorizontalHeaderLabels({tr("Role"), tr("Variable"), tr("How sure"), tr("Other candidates")});
  tblRoles->verticalHeader()->hide();
  tblRoles->horizontalHeader()->setStretchLastSection(true);
  tblRoles->setSelectionBehavior(QAbstractItemView::SelectItems);
  tblRoles->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the table; the arrows move within it.
  tblRoles->setTabKeyNavigation(false);
  tblRoles->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  tblRoles->setItemDelegateForColumn(colVariable, new TVariableDelegate(tblRoles));
  tblRoles->setMinimumSize(560, 240);
  auto *lblRoles = new QLabel(tr("R&oles (F2 changes a variable):"), this);
  lblRoles->setBuddy(tblRoles);
  tblRoles->setAccessibleName(tr("Roles"));
  // Stays disabled until an allocation has been read, because SetBusy enables it only when fRead
  // is set.
  tblRoles->setEnabled(false);

  btnWrite = new QPushButton(tr("&Write the settings"), this);
  btnWrite->setObjectName(QStringLiteral("btnWrite"));
  btnWrite->setEnabled(false);
  btnCancel = new QPushButton(tr("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnWrite);
  buttons->addWidget(btnCancel);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(gbController);
  layout->addWidget(lblStatus);
  layout->addWidget(lblRoles);
  layout->addWidget(tblRoles, 1);
  layout->addLayout(buttons);

  setTabOrder(cbAdapter, seNad);
  setTabOrder(seNad, btnFind);
  setTabOrder(btnFind, lvControllers);
  setTabOrder(lvControllers, edAddress);
  setTabOrder(edAddress, btnRead);
  setTabOrder(btnRead, tblRoles);
  setTabOrder(tblRoles, btnWrite);
  setTabOrder(btnWrite, btnCancel);

  // No button is the default one: Enter in the address reads, in the table it takes a choice.
  btnFind->setAutoDefault(false);
  btnRead->setAutoDefault(false);
  btnWrite->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  // Enter in the address field runs the same read as the button; the guard in ReadAllocation
  // ignores it during a step.
  connect(edAddress, &QLineEdit::returnPressed, this, &TfmSetup::ReadAllocation);
  connect(btnFind, &QPushButton::clicked, this, &TfmSetup::FindControllers);
  connect(btnRead, &QPushButton::clicked, this, &TfmSetup::ReadAllocation);
  connect(btnWrite, &QPushButton::clicked, this, &TfmSetup::WriteSettings);
  connect(btnCancel, &QPushButton::clicked, this, &TfmSetup::CancelClick);
  // Clearing the list in FindControllers gives no current item, so nothing is cleared then. The
  // first item is selected while fBusy is still set, so an address the person typed survives a
  // search.
  connect(lvControllers, &QTreeWidget::currentItemChanged, this, &TfmSetup::ControllerPicked);
  // Progress that TRoomSetup reports while a step runs goes straight into the status label.
  connect(fSetup.get(), &TRoomSetup::Step, this, &TfmSetup::ShowStatus);
}

TfmSetup::~TfmSetup() {
  // A step still running when the dialog is destroyed is cancelled first.
  if (fBusy) fSetup->Cancel();
}

void TfmSetup::showEvent(QShowEvent *AEvent) {
  QDialog::showEvent(AEvent);
  // Shows that come from the window system, such as restoring a minimised window, keep the
  // person's edits; only a show requested by the program reloads everything.
  if (AEvent->spontaneous()) return;
  FillControls();
  raise();
  activateWindow();
}

void TfmSetup::FillControls() {
  // Reloaded so that values written since the last showing, by this dialog or elsewhere, are the
  // ones shown.
  fSettings.Reload();
  fAdapters = std::make_unique<TEthernetAdapterInfoList>();
  fAdapters->Refresh();
  cbAdapter->clear();
  cbAdapter->addItem(tr("The default adapter"));
  fAdapters->WriteToCombo(cbAdapter);
  std::string adapter;
  std::optional<std::int32_t> nad;
  try {
    // A settings read that fails leaves the defaults: an empty adapter, shown as the default
    // adapter, and NAD 1000.
    adapter = fSettings.Text("EthernetAdapterID").value_or("");
    nad = fSettings.Integer("RuredNad");
  } catch (const ERegistryException &) {
  }
  // Combo entry 0 is "The default adapter", so list entry i sits at combo index i + 1. For
  // example, IndexOf returning 2 selects combo index 3; an unknown or empty adapter selects 0.
  const int index = adapter.empty() ? -1 : fAdapters->IndexOf(adapter);
  cbAdapter->setCurrentIndex(index < 0 ? 0 : index + 1);
  seNad->setValue(nad.value_or(1000));
  // The administrator's values are shown as they are, greyed, and not changed.
  for (const auto &[control, name] : {std::pair<QWidget *, const char *>{cbAdapter, "EthernetAdapterID"},
                                      std::pair<QWidget *, const char *>{seNad, "RuredNad"}}) {
    const bool policy = fSettings.IsPolicy(name);
    control->setEnabled(!policy);
    control->setAccessibleDescription(policy ? TfmOptions::PolicyText() : QString());
    control->setToolTip(policy ? TfmOptions::PolicyText() : QString());
  }
  const bool addressByPolicy = fSettings.IsPolicy("RuredStaticIP");
  edAddress->setEnabled(!addressByPolicy);
  edAddress->setAccessibleDescription(addressByPolicy ? TfmOptions::PolicyText() : QString());
  // An administrator's address is put into the field, so ReadAllocation treats it like a typed
  // address.
  if (addressByPolicy) edAddress->setText(QString::fromStdString(fSettings.Text("RuredStaticIP").value_or("")));
  ShowStatus(tr("Find the controllers on the adapter, or type the address of one, then read its variables."));
  (cbAdapter->isEnabled() ? static_cast<QWidget *>(cbAdapter) : btnFind)->setFocus(Qt::OtherFocusReason);
}

std::string TfmSetup::ChosenAdapter() const {
  // Reverses the +1 offset: combo index 0 gives -1 and an empty ID, which means the default
  // adapter. The ID is also empty before the adapter list is built.
  const int index = cbAdapter->currentIndex() - 1;
  return fAdapters && index >= 0 && index < fAdapters->Count() ? fAdapters->Items(index).ID() : std::string();
}

void TfmSetup::ShowStatus(const QString &AText) {
  lblStatus->setText(AText);
  lblStatus->setAccessibleDescription(AText);
}

// Turns the step controls on and off together. The table and the write button also need a
// successful read, so turning busy off never enables them on its own.
void TfmSetup::SetBusy(bool ABusy) {
  fBusy = ABusy;
  for (QWidget *w :
       {static_cast<QWidget *>(btnFind), static_cast<QWidget *>(btnRead), static_cast<QWidget *>(lvControllers)})
    w->setEnabled(!ABusy);
  tblRoles->setEnabled(!ABusy && fRead);
  btnWrite->setEnabled(!ABusy && fRead);
}

void TfmSetup::FindControllers() {
  // The link's waits keep the event loop running, so without this guard a second click could start
  // a step nested inside the running one.
  if (fBusy) return;
  SetBusy(true);
  lvControllers->clear();
  std::string password;
  try {
    // A password that cannot be read is passed on as empty.
    password = fSettings.Text("RizarPassword").value_or("");
  } catch (const ERegistryException &) {
  }
  try {
    // Only ESetupError is caught below; it restores the buttons and shows its message with a hint.
    const std::vector<TFoundController> found = fSetup->FindControllers(ChosenAdapter(), seNad->value(), password);
    const QLocale locale;
    for (const TFoundController &c : found) {
      auto *item = new QTreeWidgetItem(lvControllers);
      item->setText(0, QString::fromStdString(c.Address));
      item->setText(1, c.ModelKnown ? locale.toString(c.Model) : tr("unknown"));
      // The program column shows "unknown" when the program state is not known, "no program" when
      // there is none, and otherwise the transfer time, read as seconds since the epoch, in the
      // short local format.
      item->setText(2, !c.ProgramKnown ? tr("unknown")
                       : !c.HasProgram ? tr("no program")
                                       : tr("transferred %1")
                                             .arg(locale.toString(QDateTime::fromSecsSinceEpoch(c.TransferDate),
                                                                  QLocale::ShortFormat)));
    }
    // With no controller found this selects nothing, and the status then reads "0 controllers
    // answered".
    lvControllers->setCurrentItem(lvControllers->topLevelItem(0));
    ShowStatus(found.size() == 1 ? tr("One controller answered. Read its variables.")
                                 : tr("%1 controllers answered. Pick one, then read its variables.")
                                       .arg(locale.toString(static_cast<int>(found.size()))));
    SetBusy(false);
    lvControllers->setFocus(Qt::OtherFocusReason);
  } catch (const ESetupError &e) {
    ShowStatus(QString::fromStdString(e.what()) + QLatin1Char(' ') +
               tr("Check the adapter and the NAD, or type the controller's address."));
    SetBusy(false);
  }
}

void TfmSetup::ControllerPicked() {
  // A controller picked in the list is the one to read; a typed address gives way to it.
  if (lvControllers->currentItem() && !fBusy) edAddress->clear();
}

void TfmSetup::ReadAllocation() {
  if (fBusy) return;
  SetBusy(true);
  // Cleared first so that a failed read leaves the table and the write button disabled when
  // SetBusy(false) runs.
  fRead = false;
  const QString typed = edAddress->text().trimmed();
  QTreeWidgetItem *picked = lvControllers->currentItem();
  TSetupRequest request;
  request.ChosenWith = "the Settings dialog";
  // The plan supplies the connection the settings describe; the NAD and the adapter shown in the
  // dialog then replace its values.
  TSetupPlan plan(fSettings, SettingsKeyPath);
  TSetupConnection connection = plan.Connection(request);
  connection.NAD = seNad->value();
  connection.Adapter = ChosenAdapter();
  fReadAddress.clear();
  // A typed address comes first, then the controller picked in the list; with neither, the plan's
  // own connection is used unchanged.
  if (!typed.isEmpty()) {
    connection.IP = typed.toStdString();
    fReadAddress = connection.IP;
  } else if (picked) {
    connection.IP = picked->text(0).toStdString();
    // Among several that answered, the panel could not tell them apart by
    // broadcast: the one picked is pinned by its address.
    if (lvControllers->topLevelItemCount() > 1) fReadAddress = connection.IP;
  } else {
    // The settings' address if they have one (an administrator's), else by broadcast, as the panel will.
  }
  try {
    fSetup->Connect(connection);
    TRuredVarList &vars = fSetup->Vars();
    // The pinned address, if any, goes into the request that PlanRoles uses to plan every role.
    request.IP = fReadAddress.empty() ? std::nullopt : std::optional<std::string>(fReadAddress);
    fPlanned = TSetupPlan::PlanRoles(vars, fSetup->Propose(), plan, request);
    fRead = true;
    FillTable();
    int bound = 0;
    // Counts the roles that received a variable; for example, 20 bound roles are reported as "20
    // of 28 roles".
    for (const TPlannedRole &r : fPlanned) bound += r.Variable.empty() ? 0 : 1;
    QLocale locale;
    ShowStatus(tr("Controller NAD %1 at %2, model %3, %4 variables: %5 of 28 roles have a variable. "
                  "Check the table, change what is wrong, then write the settings.")
                   .arg(QString::number(fSetup->AnsweredNad()), QString::fromStdString(fSetup->AnsweredAddress()),
                        locale.toString(fSetup->Kernel().model), locale.toString(vars.Count()),
                        locale.toString(bound)));
    SetBusy(false);
    tblRoles->setFocus(Qt::OtherFocusReason);
    // Starts the person on the first row's variable, ready for F2.
    tblRoles->setCurrentCell(0, colVariable);
  } catch (const ESetupError &e) {
    ShowStatus(QString::fromStdString(e.what()));
    SetBusy(false);
  } catch (const std::exception &e) {
    ShowStatus(tr("The allocation could not be read: %1").arg(QString::fromUtf8(e.what())));
    SetBusy(false);
  }
}

void TfmSetup::FillTable() {
  const TRuredVarList &vars = fSetup->Vars();
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const TPlannedRole &r = fPlanned[index];
    const QString role = QString::fromLatin1(GadgetRoleNames[index]);
    const QString meaning = QString::fromLatin1(GadgetRoleMeanings[index]);
    auto *roleItem = new QTableWidgetItem(role);
    roleItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    roleItem->setToolTip(meaning);
    roleItem->setData(Qt::AccessibleTextRole, role + QStringLiteral(", ") + meaning);

    // Choices in order: "(not set)", the planned variable, the proposal, its candidates, then
    // every variable whose type fits the role. The seen set keeps each name once, so a proposal
    // equal to the planned variable appears only once.
    QStringList choices{NotSetText()};
    std::set<std::string> seen;
    auto offer = [&](const std::string &AName) {
      if (!AName.empty() && seen.insert(AName).second) choices << QString::fromStdString(AName);
    };
    offer(r.Variable);
    offer(r.Proposal.Variable);
    for (const std::string &c : r.Proposal.Candidates) offer(c);
    for (int v = 0; v < vars.Count(); ++v) {
      const TRuredVar *var = vars.Items(v);
      if (GadgetRoleTakesType(i, var->Typ())) offer(var->Name());
    }
    auto *varItem = new QTableWidgetItem(r.Variable.empty() ? NotSetText() : QString::fromStdString(r.Variable));
    varItem->setData(kChoicesRole, choices);
    varItem->setData(Qt::AccessibleTextRole, role + QStringLiteral(": ") + varItem->text());

    QString sure;
    // Checked in order: policy first, then How equal to "proposed", then How beginning with "kept"
    // (rfind at 0 tests for a prefix), then whether any candidates exist.
    if (r.Policy)
      sure = TfmOptions::PolicyText();
    else if (r.How == "proposed")
      sure = tr("Sure: the name fits");
    else if (r.How.rfind("kept", 0) == 0)
      sure = tr("Kept from your settings");
    else if (!r.Proposal.Candidates.empty())
      sure = tr("Not sure: %1").arg(QString::fromStdString(r.Proposal.Why));
    else
      sure = tr("No variable fits");
    auto *sureItem = new QTableWidgetItem(sure);
    sureItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    QStringList others;
    // The variable already chosen is left out of the other candidates.
    for (const std::string &c : r.Proposal.Candidates)
      if (c != r.Variable) others << QString::fromStdString(c);
    auto *otherItem = new QTableWidgetItem(others.join(QStringLiteral(", ")));
    otherItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (r.Policy) {
      // Shown as the administrator set it, greyed, and not to be changed.
      for (QTableWidgetItem *item : {roleItem, varItem, sureItem, otherItem}) {
        // Without ItemIsEnabled and ItemIsEditable the policy row is shown greyed and cannot be
        // edited, though it can still be selected.
        item->setFlags(Qt::ItemIsSelectable);
        item->setData(Qt::AccessibleDescriptionRole, TfmOptions::PolicyText());
        item->setToolTip(TfmOptions::PolicyText());
      }
    } else {
      varItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
    tblRoles->setItem(i, colRole, roleItem);
    tblRoles->setItem(i, colVariable, varItem);
    tblRoles->setItem(i, colSure, sureItem);
    tblRoles->setItem(i, colCandidates, otherItem);
  }
  tblRoles->resizeColumnsToContents();
}

std::string TfmSetup::RowVariable(int ARole) const {
  const QTableWidgetItem *item = tblRoles->item(ARole, colVariable);
  // A missing item or the "(not set)" text both mean no variable.
  if (!item || item->text() == NotSetText()) return {};
  return item->text().toStdString();
}

// Only rows that differ from the plan go into Binds, keyed by role index, and policy rows are
// skipped. For example, row 3 planned as "T1" and changed to "T2" gives Binds[3] = "T2"; changed
// to "(not set)", it gives an empty name.
TSetupRequest TfmSetup::Request() const {
  TSetupRequest request;
  request.ChosenWith = "the Settings dialog";
  request.Writer = "the panel's room setup";
  if (!fReadAddress.empty()) request.IP = fReadAddress;
  // The adapter is the person's choice only when they picked one; the default stays automatic.
  if (!ChosenAdapter().empty()) request.Adapter = ChosenAdapter();
  for (int i = 0; i < GadgetRoleCount; ++i) {
    const TPlannedRole &r = fPlanned[static_cast<std::size_t>(i)];
    if (r.Policy) continue;
    const std::string now = RowVariable(i);
    if (now != r.Variable) request.Binds[i] = now;
  }
  return request;
}

void TfmSetup::WriteSettings() {
  if (fBusy || !fRead) return;
  // A choice still open in the table counts.
  // A choice still open in the table counts: its editor hands it over when it loses the focus.
  if (tblRoles->indexWidget(tblRoles->currentIndex())) btnWrite->setFocus(Qt::OtherFocusReason);
  SetBusy(true);
  try {
    // A new plan is built from the settings and combined with the connection's read state and the
    // person's changes, then written.
    TSetupPlan plan(fSettings, SettingsKeyPath);
    plan.Make(*fSetup, Request());
    plan.Write();
  } catch (const ESetupError &e) {
    ShowStatus(QString::fromStdString(e.what()));
    SetBusy(false);
    return;
  } catch (const ERegistryException &e) {
    // A failed save is reported in a message box; the dialog stays open so the write can be tried
    // again.
    SetBusy(false);
    QMessageBox::warning(this, windowTitle(),
                         tr("The settings could not be saved.\n%1").arg(QString::fromUtf8(e.what())));
    return;
  }
  SetBusy(false);
  // The connection is closed before the dialog is accepted. Written is emitted only after accept,
  // so its receiver finds the dialog already closed.
  fSetup->Close();
  ShowStatus(tr("The settings are written."));
  accept();
  emit Written();
}

void TfmSetup::CancelClick() {
  if (fBusy) {
    // During a step the button only asks the running step to end; the dialog stays open.
    fSetup->Cancel();
    return;
  }
  QDialog::reject();
}

// Escape and the close box come here, so they follow the same rule as the Cancel button.
void TfmSetup::reject() {
  // Escape or the close box during a step ends the step first; the dialog stays.
  if (fBusy) {
    fSetup->Cancel();
    return;
  }
  QDialog::reject();
}
