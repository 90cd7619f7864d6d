#include "app/fDuradez.h"

#include "app/TrayIcon.h"

#include "link/uCommunication.h"
#include "model/uSettingsTemplate.h"
#include "panel/uRoomPanel.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <filesystem>

TfmMainBlack::TfmMainBlack(QWidget *parent, TTickClock *AClock) : QWidget(parent) {
  timStartup = new QTimer(this);
  timStartup->setInterval(100);
  timStartup->setSingleShot(true);
  connect(timStartup, &QTimer::timeout, this, &TfmMainBlack::timStartupTimer);

  setFixedSize(610, 370);
  FormCreate(AClock);
}

TfmMainBlack::~TfmMainBlack() { FormDestroy(); }

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

void TfmMainBlack::FormCreate(TTickClock *AClock) {
  InitWindowShell();
  fSession = std::make_unique<TRoomSession>(nullptr, AClock);
  fPanel = new TRoomPanel(*fSession, this);
  fPanel->move(0, 0);
  connect(fPanel, &TRoomPanel::TrayIconChanged, this, &TfmMainBlack::TrayIconChanged);
  // The panel covers the whole window and is drawn as one picture: paint it opaque.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(fSession.get(), &TRoomSession::SetUpChanged, this, &TfmMainBlack::UpdateCaption);
  InitMainWindow();
  // Whichever window of the program takes the focus (the options dialog too) counts as in front.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfmMainBlack::UpdateAttention);
  UpdateAttention();
  timStartup->start();
  ActivateRegistryMonitor();
}

void TfmMainBlack::InitMainWindow() {
  fAlwaysOnTop = false;
  fRunInTray = false;
  // A first start lays the template down before anything else writes the file
  // (reading the bindings creates the key): the set-up hint names the file,
  // and whoever opens it finds every value to fill in.
  try {
    WriteSettingsTemplateIfMissing();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot write the settings template:" << e.what();
  }
  // A settings value of the wrong type must not keep the window from coming up:
  // the lifecycle meets the same value again in psReadRegistry and shows the
  // failure there, pass after pass, until the settings are fixed.
  fSession->LoadSettings();
  try {
    ReadUserSettings();
  } catch (const std::exception &e) {
    qCWarning(lcLifecycle) << "Cannot read the window's settings:" << e.what();
  }
  UpdateCaption();

  ApplyRunInTray(true);
  fPanel->Prepare();
}

QString TfmMainBlack::NotSetUpTitle() {
  return QGuiApplication::applicationDisplayName() + QStringLiteral(" \u2013 not set up");
}

void TfmMainBlack::UpdateCaption() {
  QString caption = QGuiApplication::applicationDisplayName() + " " + QString::fromStdString(GetProgramVersion());
  if (!fSession->MyUserName().empty()) caption += " - " + QString::fromStdString(fSession->MyUserName());
  setWindowTitle(fSession->IsSetUp() ? caption : NotSetUpTitle());
  if (fTrayIcon) fTrayIcon->SetToolTip(TrayToolTip());
}

QString TfmMainBlack::TrayToolTip() const {
  return fSession && !fSession->IsSetUp() ? NotSetUpTitle() : QGuiApplication::applicationDisplayName();
}

void TfmMainBlack::FormDestroy() {
  fSession->Comm().Close();
  try {
    WriteUserSettings();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot write the user settings:" << e.what();
  }
  // The panel draws the session: it goes first.
  delete fPanel;
  fPanel = nullptr;
  fSession.reset();
  if (fRunInTray) RemoveTrayIcon();
  DeactivateRegistryMonitor();
}

void TfmMainBlack::timStartupTimer() {
  timStartup->stop();
  fSession->Start();
  fPanel->StartPresence();
}

// ---------------------------------------------------------------------------
// Where the user's attention is
// ---------------------------------------------------------------------------

void TfmMainBlack::UpdateAttention() {
  if (fSession) fSession->SetAttention(QApplication::activeWindow() != nullptr, isVisible());
}

void TfmMainBlack::showEvent(QShowEvent *AEvent) {
  QWidget::showEvent(AEvent);
  if (!fShownOnce) {
    fShownOnce = true;
    QTimer::singleShot(0, this, &TfmMainBlack::SettlePlace);
  }
  // Hook-up: the panel composes what changed while it was hidden.
  fPanel->SetWindowHidden(false);
  UpdateAttention();
}

void TfmMainBlack::SettlePlace() {
  if (fPlaceSettled) return;
  // A coordinate the settings did not give is where the desktop put the
  // window; only a move from there is the person's. Not taken in showEvent:
  // there the frame is only half accounted for, and the window reads a few
  // pixels off the place it shows at once show() has returned.
  fPlaceSettled = true;
  fStoredLeft.Settle(x());
  fStoredTop.Settle(y());
}

void TfmMainBlack::hideEvent(QHideEvent *AEvent) {
  QWidget::hideEvent(AEvent);
  // Hook-up: a hidden panel composes no picture nobody sees.
  if (fPanel) fPanel->SetWindowHidden(true);
  UpdateAttention();
}

void TfmMainBlack::changeEvent(QEvent *AEvent) {
  QWidget::changeEvent(AEvent);
  if (AEvent->type() == QEvent::ActivationChange) UpdateAttention();
}

// ---------------------------------------------------------------------------
// Settings: the session reads its own; the window adds always-on-top and its position
// ---------------------------------------------------------------------------

void TfmMainBlack::WriteSettingsTemplateIfMissing() {
  const std::string path = TRoomSession::SettingsFile();
  if (path.empty() || std::filesystem::exists(path)) return;
  // Under the writers' lock the file may have come meanwhile: only an empty one takes the template.
  EditHiveFile(path, [](TRegDocument &ADoc) {
    if (ADoc.Serialize().empty()) ADoc = TRegDocument::Parse(SettingsTemplateText());
  });
}

void TfmMainBlack::ReadUserSettings() {
  TRegistry reg(rkCurrentUser);
  const bool open = reg.OpenKey(SettingsKey, false);
  const auto exists = [&](const char *AName) { return open && reg.ValueExists(AName); };
  fStoredAdapter.Take(fSession->EthernetAdapterID(), exists(fStoredAdapter.Name()));

  std::int32_t value = 0;
  const auto read = [&](const char *AName) {
    return open && ReadOnItsOwn(reg, AName, [&] { value = reg.ReadInteger(AName); });
  };
  if (read(fStoredOnTop.Name())) {
    ApplyAlwaysOnTop(value != 0);
    fStoredOnTop.TakeRead(fAlwaysOnTop);
  } else {
    fStoredOnTop.Take(fAlwaysOnTop, exists(fStoredOnTop.Name()));
  }
  if (!WindowPositionsWork()) return;
  if (read(fStoredLeft.Name())) {
    move(value, y());
    fStoredLeft.TakeRead(x());
  } else {
    fStoredLeft.Take(x(), exists(fStoredLeft.Name()));
  }
  if (read(fStoredTop.Name())) {
    move(x(), value);
    fStoredTop.TakeRead(y());
  } else {
    fStoredTop.Take(y(), exists(fStoredTop.Name()));
  }
}

void TfmMainBlack::WriteUserSettings() {
  // The program's own change: the monitor measures later changes against it.
  RegMon1->OwnChange([this] { WriteOwnSettings(); });
}

void TfmMainBlack::WriteOwnSettings() {
  const std::string path = TRoomSession::SettingsFile();
  const bool missing = !std::filesystem::exists(path);
  // Where windows cannot tell their position, the stored one stays.
  const bool positions = WindowPositionsWork();
  // A write right after the first show comes before the settling it waits for.
  if (positions && fShownOnce) SettlePlace();
  const std::string adapter = fSession->EthernetAdapterID();
  const int left = x();
  const int top = y();
  bool adapterDue = false, onTopDue = false, leftDue = false, topDue = false;
  // One edit for every value: the file is replaced once, and whoever watches
  // it wakes once. Throws ERegistryException when the file cannot be written.
  EditHiveFile(path, [&](TRegDocument &ADoc) {
    if (missing && ADoc.Serialize().empty()) ADoc = TRegDocument::Parse(SettingsTemplateText());
    ADoc.CreateKey(SettingsKeyPath);
    adapterDue = fStoredAdapter.Due(adapter, ADoc, SettingsKeyPath);
    // No adapter chosen: the one the link opened, so that the next start finds it.
    if (adapterDue)
      ADoc.SetValue(SettingsKeyPath, TRegValue::Text(fStoredAdapter.Name(), fSession->AdapterToStore()));
    onTopDue = fStoredOnTop.Due(fAlwaysOnTop, ADoc, SettingsKeyPath);
    if (onTopDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredOnTop.Name(), fAlwaysOnTop ? 1 : 0));
    leftDue = positions && fStoredLeft.Due(left, ADoc, SettingsKeyPath);
    if (leftDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredLeft.Name(), std::uint32_t(left)));
    topDue = positions && fStoredTop.Due(top, ADoc, SettingsKeyPath);
    if (topDue) ADoc.SetValue(SettingsKeyPath, TRegValue::Dword(fStoredTop.Name(), std::uint32_t(top)));
  });
  if (adapterDue) fStoredAdapter.Written(adapter);
  if (onTopDue) fStoredOnTop.Written(fAlwaysOnTop);
  if (leftDue) fStoredLeft.Written(left);
  if (topDue) fStoredTop.Written(top);
}

void TfmMainBlack::ApplyAlwaysOnTop(bool Value) {
  fAlwaysOnTop = Value;
  const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (onTop == Value) return;
  // Changing the window's flags hides it; a shown window is shown again.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, Value);
  if (wasVisible) show();
}
