#include "app/fOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

TfmOptions::TfmOptions(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("fmOptions"));
  setWindowTitle(tr("Options"));
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  gbSystem = new QGroupBox(tr("System settings"), this);
  Label1 = new QLabel(tr("User name:"), gbSystem);
  lblUser = new QLabel(gbSystem);
  Label3 = new QLabel(tr("Rured NAD:"), gbSystem);
  lblNAD = new QLabel(gbSystem);
  auto *systemLayout = new QFormLayout(gbSystem);
  systemLayout->addRow(Label1, lblUser);
  systemLayout->addRow(Label3, lblNAD);

  gbUser = new QGroupBox(tr("User settings"), this);
  Label5 = new QLabel(tr("&Ethernet adapter:"), gbUser);
  cbEthAdapter = new QComboBox(gbUser);
  cbEthAdapter->setEditable(false);
  cbEthAdapter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbEthAdapter->setMinimumContentsLength(20);
  Label5->setBuddy(cbEthAdapter);
  Label7 = new QLabel(tr("&Presence preset (min):"), gbUser);
  hePresencePreset = new QSpinBox(gbUser);
  hePresencePreset->setRange(MinPresenceMinutes, MaxPresenceMinutes);
  Label7->setBuddy(hePresencePreset);
  cbAlwaysOnTop = new QCheckBox(tr("&Always on top"), gbUser);
  lblPolicy = new QLabel(PolicyText(), gbUser);
  lblPolicy->setEnabled(false);
  lblPolicy->hide();
  auto *userLayout = new QFormLayout(gbUser);
  userLayout->addRow(Label5, cbEthAdapter);
  userLayout->addRow(Label7, hePresencePreset);
  userLayout->addRow(cbAlwaysOnTop, lblPolicy);

  btnOK = new QPushButton(tr("&OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("&Cancel"), this);
  btnSetup = new QPushButton(tr("Set &up the room…"), this);
  btnSetup->setObjectName(QStringLiteral("btnSetup"));
  btnSetup->setAutoDefault(false);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnSetup);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(gbSystem);
  layout->addWidget(gbUser);
  layout->addStretch();
  layout->addLayout(buttons);

  setTabOrder(cbEthAdapter, hePresencePreset);
  setTabOrder(hePresencePreset, cbAlwaysOnTop);
  setTabOrder(cbAlwaysOnTop, btnOK);
  setTabOrder(btnOK, btnCancel);
  setTabOrder(btnCancel, btnSetup);

  FitToContents();

  connect(btnOK, &QPushButton::clicked, this, &TfmOptions::btnOKClick);
  // Escape and the close box reject the dialog as well (QDialog's own handling).
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSetup, &QPushButton::clicked, this, [this] {
    reject();
    emit RoomSetupRequested();
  });
  connect(cbEthAdapter, &QComboBox::currentIndexChanged, this, &TfmOptions::cbEthAdapterChange);
}

TfmOptions::~TfmOptions() = default;

void TfmOptions::showEvent(QShowEvent *AEvent) {
  QDialog::showEvent(AEvent);
  // Spontaneous shows are the window system restoring the dialog, not a new showing.
  if (AEvent->spontaneous()) return;
  FormShow();
  CentreOnOwner();
  // Opened from the tray menu, the dialog must come to the front by itself.
  raise();
  activateWindow();
}

void TfmOptions::FormShow() {
  fEthAdapters = std::make_unique<TEthernetAdapterInfoList>();
  FillControls();
  if (cbEthAdapter->isEnabled())
    cbEthAdapter->setFocus(Qt::OtherFocusReason);
  else
    hePresencePreset->setFocus(Qt::OtherFocusReason);
}

void TfmOptions::FillControls() {
  lblUser->setText(QString::fromStdString(MyUserName));
  lblNAD->setText(QString::number(RuredNAD));
  if (fEthAdapters) {
    cbEthAdapter->clear();
    fEthAdapters->Refresh();
    fEthAdapters->WriteToCombo(cbEthAdapter);
    // No selection for an empty identifier, even if some adapter had no identifier.
    cbEthAdapter->setCurrentIndex(EthernetAdapterID.empty() ? -1 : fEthAdapters->IndexOf(EthernetAdapterID));
    cbEthAdapterChange();
  }
  hePresencePreset->setValue(std::clamp(PresencePreset / 60, MinPresenceMinutes, MaxPresenceMinutes));
  cbAlwaysOnTop->setChecked(AlwaysOnTop);
  // A setting the administrator has fixed is shown greyed and says why, to the
  // eye (the note, the tooltip) and to a screen reader (the description).
  const auto fix = [](QWidget *AControl, bool AByPolicy, const QString &AToolTip) {
    AControl->setEnabled(!AByPolicy);
    AControl->setAccessibleDescription(AByPolicy ? PolicyText() : QString());
    AControl->setToolTip(AByPolicy ? PolicyText() : AToolTip);
  };
  fix(cbEthAdapter, AdapterByPolicy, cbEthAdapter->currentText());
  fix(cbAlwaysOnTop, AlwaysOnTopByPolicy, QString());
  lblPolicy->setVisible(AdapterByPolicy || AlwaysOnTopByPolicy);
  FitToContents();
}

void TfmOptions::FitToContents() {
  // The designed size holds the English texts; longer words in another
  // language, or the administrator's note, widen the dialog rather than cut
  // them. The user still cannot resize it.
  if (layout()) layout()->activate();
  setFixedSize(sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));
}

QString TfmOptions::PolicyText() { return tr("Set by your administrator"); }

void TfmOptions::ReadControls() {
  // What the administrator fixed stays as it came in.
  const int index = cbEthAdapter->currentIndex();
  if (!AdapterByPolicy)
    EthernetAdapterID =
        fEthAdapters && index >= 0 && index < fEthAdapters->Count() ? fEthAdapters->Items(index).ID() : std::string();
  hePresencePreset->interpretText();  // digits typed but not yet taken
  PresencePreset = hePresencePreset->value() * 60;
  if (!AlwaysOnTopByPolicy) AlwaysOnTop = cbAlwaysOnTop->isChecked();
}

void TfmOptions::btnOKClick() {
  ReadControls();
  accept();
}

void TfmOptions::cbEthAdapterChange() { cbEthAdapter->setToolTip(cbEthAdapter->currentText()); }

void TfmOptions::CentreOnOwner() {
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = owner ? owner->frameGeometry() : screen()->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

bool ExecuteOptionsDialog(TfmOptions &ADialog, TOptionsOwner &AOwner) {
  ADialog.EthernetAdapterID = AOwner.EthernetAdapterID();
  ADialog.MyUserName = AOwner.MyUserName();
  ADialog.RuredNAD = AOwner.RuredNad();
  ADialog.PresencePreset = AOwner.PresencePreset();
  ADialog.AlwaysOnTop = AOwner.AlwaysOnTop();
  ADialog.AdapterByPolicy = AOwner.SetByPolicy("EthernetAdapterID");
  ADialog.AlwaysOnTopByPolicy = AOwner.SetByPolicy("AlwaysOnTop");
  if (ADialog.exec() != QDialog::Accepted) return false;

  AOwner.ApplyEthernetAdapterID(ADialog.EthernetAdapterID);
  AOwner.ApplyMyUserName(ADialog.MyUserName);
  AOwner.SetRuredNad(ADialog.RuredNAD);
  AOwner.SetPresencePreset(ADialog.PresencePreset);
  AOwner.ApplyAlwaysOnTop(ADialog.AlwaysOnTop);
  try {
    AOwner.WriteUserSettings();
  } catch (const std::exception &e) {
    // The choices hold for this run; the user learns that they will not survive it.
    QMessageBox::warning(ADialog.parentWidget(), TfmOptions::tr("Options"),
                         TfmOptions::tr("The settings could not be saved.\n%1").arg(QString::fromUtf8(e.what())));
  }
  if (AOwner.ProgramStateIsRun()) AOwner.SetProgramStateSendParam();
  return true;
}
