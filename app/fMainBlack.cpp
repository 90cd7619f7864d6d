#include "app/fMainBlack.h"

#include "app/TrayIcon.h"

#include "panel/uRoomPanel.h"
#include "settings/uSettings.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <optional>

TfmMainBlack::TfmMainBlack(TRoomSession &ASession, TSettings &ASettings, QWidget *parent)
    : QWidget(parent), fSession(ASession), fSettings(ASettings) {
  timStartup = new QTimer(this);
  timStartup->setInterval(100);
  timStartup->setSingleShot(true);
  connect(timStartup, &QTimer::timeout, this, &TfmMainBlack::timStartupTimer);

  setFixedSize(610, 370);
  FormCreate();
}

TfmMainBlack::~TfmMainBlack() { FormDestroy(); }

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

void TfmMainBlack::FormCreate() {
  InitWindowShell();
  fPanel = new TRoomPanel(fSession, this);
  fPanel->move(0, 0);
  connect(fPanel, &TRoomPanel::TrayIconChanged, this, &TfmMainBlack::TrayIconChanged);
  // The panel covers the whole window and is drawn as one picture: paint it opaque.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(&fSession, &TRoomSession::SetUpChanged, this, &TfmMainBlack::UpdateCaption);
  InitMainWindow();
  // Whichever window of the program takes the focus (the options dialog too) counts as in front.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &TfmMainBlack::UpdateAttention);
  UpdateAttention();
  timStartup->start();
}

void TfmMainBlack::InitMainWindow() {
  fAlwaysOnTop = false;
  fRunInTray = false;
  // A first start lays the template down before anything else writes the file
  // (reading the bindings creates the key): the set-up hint names the file,
  // and whoever opens it finds every value to fill in.
  try {
    fSettings.WriteTemplateIfMissing();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot write the settings template:" << e.what();
  }
  // A settings value of the wrong type must not keep the window from coming up:
  // the lifecycle meets the same value again in psReadRegistry and shows the
  // failure there, pass after pass, until the settings are fixed.
  fSession.LoadSettings();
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
  //: The window title and the tray tooltip while the settings lack what connecting needs; %1 is the program name.
  return tr("%1 – not set up").arg(QGuiApplication::applicationDisplayName());
}

void TfmMainBlack::UpdateCaption() {
  QString caption = QGuiApplication::applicationDisplayName() + " " + QString::fromStdString(GetProgramVersion());
  if (!fSession.MyUserName().empty()) caption += " - " + QString::fromStdString(fSession.MyUserName());
  setWindowTitle(fSession.IsSetUp() ? caption : NotSetUpTitle());
  if (fTrayIcon) fTrayIcon->SetToolTip(TrayToolTip());
}

QString TfmMainBlack::TrayToolTip() const {
  return !fSession.IsSetUp() ? NotSetUpTitle() : QGuiApplication::applicationDisplayName();
}

void TfmMainBlack::FormDestroy() {
  try {
    WriteUserSettings();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot write the user settings:" << e.what();
  }
  delete fPanel;
  fPanel = nullptr;
  if (fRunInTray) RemoveTrayIcon();
}

void TfmMainBlack::timStartupTimer() {
  timStartup->stop();
  fSession.Start();
  fPanel->StartPresence();
}

// ---------------------------------------------------------------------------
// Where the user's attention is
// ---------------------------------------------------------------------------

void TfmMainBlack::UpdateAttention() { fSession.SetAttention(QApplication::activeWindow() != nullptr, isVisible()); }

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
  fSettings.SettlePlace(x(), y());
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

void TfmMainBlack::ReadUserSettings() {
  fSettings.TakeAdapter(fSession.EthernetAdapterID());
  const std::optional<std::int32_t> onTop = fSettings.IntegerOnItsOwn("AlwaysOnTop");
  if (onTop) ApplyAlwaysOnTop(*onTop != 0);
  fSettings.TakeAlwaysOnTop(fAlwaysOnTop, onTop.has_value());
  if (!WindowPositionsWork()) return;
  const std::optional<std::int32_t> left = fSettings.IntegerOnItsOwn("Left");
  if (left) move(*left, y());
  fSettings.TakeLeft(x(), left.has_value());
  const std::optional<std::int32_t> top = fSettings.IntegerOnItsOwn("Top");
  if (top) move(x(), *top);
  fSettings.TakeTop(y(), top.has_value());
}

void TfmMainBlack::WriteUserSettings() {
  // Where windows cannot tell their position, the stored one stays.
  const bool positions = WindowPositionsWork();
  // A write right after the first show comes before the settling it waits for.
  if (positions && fShownOnce) SettlePlace();
  TSettings::TUserValues values;
  values.Adapter = fSession.EthernetAdapterID();
  // No adapter chosen: the one the link opened, so that the next start finds it.
  values.AdapterToStore = fSession.AdapterToStore();
  values.AlwaysOnTop = fAlwaysOnTop;
  values.PlaceKnown = positions;
  values.Left = x();
  values.Top = y();
  fSettings.WriteUserValues(values);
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
