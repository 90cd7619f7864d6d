// The panel's controls: where each one lies, how it looks and which handler of
// the panel its events reach. Every bound is in panel pixels, which are the
// window's; the panel does not scale with the screen's resolution.
#include "panel/uPanelForm.h"

#include "panel/uAccess.h"
#include "panel/uPanelRoles.h"
#include "panel/uRoomPanel.h"
#include "panel/uValueText.h"
#include "resources/PanelResources.h"
#include "widgets/FontMap.h"
#include "widgets/MD_Label.h"
#include "widgets/PngImage.h"
#include "widgets/skiPNGButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <string>
#include <unordered_map>

namespace {

const QColor kWhite(255, 255, 255);

QColor PanelBlue() { return QColor::fromRgb(kPanelBlue); }

// A picture at a scale of its artwork (1, or 2 for the double-size twin),
// carrying that scale as its device pixel ratio so that it draws at its 1x size.
// Each file is decoded once: the pictures handed out share its pixels.
QImage Picture(std::string_view APath, int AScale = 1) {
  static std::unordered_map<std::string, QImage> decoded;
  const std::string path = AScale == 2 ? DoubleSizeArtPath(APath) : std::string(APath);
  auto [it, fresh] = decoded.try_emplace(path);
  if (fresh) {
    it->second = LoadPng(QString::fromStdString(path)).Image;
    it->second.setDevicePixelRatio(AScale);
  }
  return it->second;
}

QImage PanelPicture(std::string_view AName, bool &AOk, int AScale = 1) {
  const TArtwork *art = FindArtwork(AName);
  QImage image = art ? Picture(art->Path, AScale) : QImage();
  if (image.isNull()) AOk = false;
  return image;
}

// The two gradients run from the slider's low end (bottom) to its high end:
// a light grows brighter upwards, a blind closes downwards.
QString SliderStyle(bool ABlind) {
  const char *low = ABlind ? "#FFFFFF" : "#1A4B6E";
  const char *high = ABlind ? "#1A4B6E" : "#FFFFFF";
  return QStringLiteral(
             "QSlider { background: transparent; }"
             "QSlider::groove:vertical { width: 6px; margin: 10px 0px; border-radius: 3px;"
             "  background: qlineargradient(x1:0, y1:1, x2:0, y2:0, stop:0 %1, stop:1 %2); }"
             "QSlider::handle:vertical { height: 10px; margin: 0px -9px; border-radius: 3px;"
             "  background: #FFFFFF; border: 1px solid #00375E; }"
             "QSlider::handle:vertical:disabled { background: #6F8CA3; }"
             "QSlider::groove:vertical:disabled { background: #2B5678; }")
      .arg(QLatin1String(low), QLatin1String(high));
}

QSlider *MakeSlider(QWidget *AParent, int ALeft, bool ABlind) {
  auto *slider = new QSlider(Qt::Vertical, AParent);
  slider->setRange(0, 100);
  slider->setValue(0);
  slider->setPageStep(10);
  slider->setAttribute(Qt::WA_TranslucentBackground);
  slider->setStyleSheet(SliderStyle(ABlind));
  slider->setGeometry(ALeft, 101, 30, 150);
  return slider;
}

QLabel *MakeLabel(QWidget *AParent, const QRect &ABounds, const QFont &AFont, const QString &AText) {
  auto *label = new QLabel(AParent);
  label->setTextFormat(Qt::PlainText);
  label->setText(AText);
  label->setGeometry(ABounds);
  label->setFont(AFont);
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kWhite);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

TMDLabel *MakeMarkupLabel(QWidget *AParent, const QRect &ABounds, const QFont &AFont, const QString &ACaption) {
  auto *label = new TMDLabel(AParent);
  label->setFont(AFont);
  label->SetFontColor(kWhite);
  label->SetColor(PanelBlue());
  label->SetAutoSizeWidth(false);
  label->SetAutoSizeHeight(false);
  label->SetTextAlignment(duradez::markup::taCenter);
  label->setGeometry(ABounds);
  label->SetCaption(ACaption);
  label->ForceUpdateSize();
  return label;
}

// An image button with its shape; LoadPictures gives it its looks.
TskiPNGButton *MakeButton(TPanelForm &AForm, QWidget *AParent, std::string_view AArt, int ALeft, int ATop,
                          const QString &AHint) {
  auto *button = new TskiPNGButton(AParent);
  // The mask sizes the button. It tells the shape in the button's own
  // coordinates, so it is the 1x one at any scale; the normal look, of the
  // same size, keeps it.
  button->SetMask(Picture(ButtonArtPath(AArt, blMask)));
  AForm.ImageButtons.emplace_back(button, AArt);
  button->move(ALeft, ATop);
  if (!AHint.isEmpty()) button->setToolTip(AHint);
  button->setEnabled(false);
  return button;
}

// An error overlay; LoadPictures gives it its picture.
QLabel *MakeOverlay(QWidget *AParent, int ALeft, int ATop) {
  auto *overlay = new QLabel(AParent);
  overlay->setGeometry(ALeft, ATop, 93, 30);
  overlay->hide();
  return overlay;
}

}  // namespace

// ---------------------------------------------------------------------------

TPanelPicture::TPanelPicture(QWidget *AParent) : QWidget(AParent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPanelPicture::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (fPicture.isNull())
    painter.fillRect(rect(), PanelBlue());
  else
    painter.drawImage(0, 0, fPicture);
}

TClickArea::TClickArea(QWidget *AParent) : QWidget(AParent) { setCursor(Qt::PointingHandCursor); }

void TClickArea::mousePressEvent(QMouseEvent *event) {
  event->accept();
  emit OnMouseDown(event->button());
}

void TClickArea::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  // A held key presses once: its repeats would toggle the light back and forth.
  if (!event->isAutoRepeat()) emit OnMouseDown(Qt::NoButton);
}

void TSliderEvents::Watch(QSlider *ASlider) {
  ASlider->installEventFilter(this);
  connect(ASlider, &QSlider::valueChanged, this, [this, ASlider] { emit Changed(ASlider); });
}

bool TSliderEvents::IsSliderKey(int AKey) {
  switch (AKey) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: return false;
  }
}

bool TSliderEvents::eventFilter(QObject *AWatched, QEvent *AEvent) {
  auto *slider = qobject_cast<QSlider *>(AWatched);
  if (!slider || fForwarding) return false;
  if (AEvent->type() == QEvent::MouseButtonPress || AEvent->type() == QEvent::MouseButtonDblClick) {
    auto *mouse = static_cast<QMouseEvent *>(AEvent);
    emit Pressed(slider);
    if (mouse->button() == Qt::LeftButton) {
      fLeftPressed = slider;
      // The style jumps to the pointer and takes hold of the thumb for its
      // "absolute set" button; a left press is handed on as such a press.
      const int absolute = slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons, nullptr, slider);
      if (absolute != 0 && !(absolute & Qt::LeftButton)) {
        const auto jump = Qt::MouseButton(absolute & -absolute);
        QMouseEvent press(QEvent::MouseButtonPress, mouse->position(), mouse->scenePosition(), mouse->globalPosition(),
                          jump, jump, mouse->modifiers());
        fForwarding = true;
        QCoreApplication::sendEvent(slider, &press);
        fForwarding = false;
        return true;
      }
    }
  } else if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::KeyRelease) {
    // The keys that move a slider work it like the mouse: while one is down
    // the controller's values leave the slider alone, and the value is sent
    // when the key goes up, once, however long it was held.
    auto *key = static_cast<QKeyEvent *>(AEvent);
    if (IsSliderKey(key->key()) && !key->isAutoRepeat()) {
      if (AEvent->type() == QEvent::KeyPress)
        emit Pressed(slider);
      else
        emit Clicked(slider);
    }
  } else if (AEvent->type() == QEvent::MouseButtonRelease) {
    auto *mouse = static_cast<QMouseEvent *>(AEvent);
    // The slider holds the mouse from the press on, so the release comes here
    // wherever the pointer is; the thumb is where the drag left it.
    if (mouse->button() == Qt::LeftButton && fLeftPressed == slider) {
      fLeftPressed = nullptr;
      emit Clicked(slider);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------

int PictureScale(qreal ADevicePixelRatio) { return ADevicePixelRatio > 1.0 ? 2 : 1; }

bool TPanelImages::Load(int AScale) {
  Scale = AScale;
  InitDuradezResources();
  bool ok = true;
  ImgBlind = PanelPicture("BLIND", ok, AScale);
  ImgBackNoVars = PanelPicture("NOVARS", ok, AScale);
  ImgLight = PanelPicture("LIGHT", ok, AScale);
  ImgLightOff = PanelPicture("LIGHTOFF", ok, AScale);
  ImgSliderActive = PanelPicture("SLIDER_ACTIVE", ok, AScale);
  ImgSliderEmpty = PanelPicture("SLIDER_EMPTY", ok, AScale);
  ImgFanOff = PanelPicture("FANOFF", ok, AScale);
  ImgFanHeat = PanelPicture("FANHEAT", ok, AScale);
  ImgFanCool = PanelPicture("FANCOOL", ok, AScale);
  using panel::kIndicatorCount, panel::kIndicators;
  static_assert(kIndicatorCount == std::tuple_size_v<decltype(ImgIndicatorOn)>);
  for (int i = 0; i < kIndicatorCount; ++i) {
    ImgIndicatorOn[i] = PanelPicture(kIndicators[i].OnArt, ok, AScale);
    ImgIndicatorOff[i] = PanelPicture(kIndicators[i].OffArt, ok, AScale);
  }
  ImgPresence = PanelPicture("PRESENCE", ok, AScale);
  ImgNoPresence = PanelPicture("NOPRESENCE", ok, AScale);
  ImgFanEmpty = PanelPicture("FAN_EMPTY", ok, AScale);
  ImgFanActive = PanelPicture("FAN_ACTIVE", ok, AScale);
  static constexpr std::string_view speeds[] = {"FAN_SPEED_0", "FAN_SPEED_1", "FAN_SPEED_2", "FAN_SPEED_3"};
  static constexpr std::string_view limits[] = {"FAN_LIMIT_0", "FAN_LIMIT_1", "FAN_LIMIT_2", "FAN_LIMIT_3"};
  for (int i = 0; i < 4; ++i) {
    ImgFanSpeed[i] = PanelPicture(speeds[i], ok, AScale);
    ImgFanLimit[i] = PanelPicture(limits[i], ok, AScale);
  }
  return ok;
}

void LoadPictures(TPanelForm &AForm, int AScale) {
  AForm.Images.Load(AScale);
  for (const auto &[button, art] : AForm.ImageButtons) {
    button->SetImgNormal(Picture(ButtonArtPath(art, blNormal), AScale));
    button->SetImgHover(Picture(ButtonArtPath(art, blHover), AScale));
    button->SetImgPressed(Picture(ButtonArtPath(art, blPressed), AScale));
    button->SetImgDisabled(Picture(ButtonArtPath(art, blDisabled), AScale));
  }
  bool ok = true;
  const QPixmap overlay = QPixmap::fromImage(PanelPicture("ERROR_OVERLAY", ok, AScale));
  for (TValueReading *reading : {&AForm.Outdoor, &AForm.Humidity, &AForm.Indoor, &AForm.Setpoint})
    if (reading->Overlay) reading->Overlay->setPixmap(overlay);
}

// ---------------------------------------------------------------------------

void CreatePanelControls(TRoomPanel &APanel, TPanelForm &AForm) {
  InitDuradezResources();
  QWidget *w = &APanel;
  AForm.backgroundSablona = new TPanelPicture(w);
  AForm.backgroundSablona->setGeometry(0, 0, 610, 370);

  const QFont valueFont = PanelFont("Arial", 19);
  const QFont captionFont = PanelFont("Microsoft Sans Serif", 19);
  const QFont markupCaptionFont = PanelFontForCellHeight("Microsoft Sans Serif", 24);

  AForm.SliderEvents = new TSliderEvents(w);
  for (int n = 0; n < 4; ++n) {
    AForm.sliderLight[n] = MakeSlider(w, 31 + 60 * n, false);
    AForm.sliderLight[n]->setObjectName(QStringLiteral("sliderLight%1").arg(n));
    AForm.lblLight[n] = MakeLabel(w, QRect(22 + 60 * n, 254, 50, 22), valueFont, QStringLiteral("--"));
    AForm.sliderBlind[n] = MakeSlider(w, 271 + 60 * n, true);
    AForm.sliderBlind[n]->setObjectName(QStringLiteral("sliderBlind%1").arg(n));
    AForm.lblBlind[n] = MakeLabel(w, QRect(262 + 60 * n, 254, 50, 22), valueFont, QStringLiteral("--"));
    AForm.SliderEvents->Watch(AForm.sliderLight[n]);
    AForm.SliderEvents->Watch(AForm.sliderBlind[n]);

    auto *light = new TClickArea(w);
    light->setGeometry(20 + 60 * n, 287, 50, 50);
    light->setToolTip(TRoomPanel::tr("Light on/off"));
    light->setObjectName(QStringLiteral("imgLight%1").arg(n));
    AForm.imgLight[n] = light;
    QObject::connect(light, &TClickArea::OnMouseDown, &APanel, [&APanel, light] { APanel.onLightMouseDown(light); });

    AForm.btnBlindUp[n] = MakeButton(AForm, w, "BLIND_UP", 265 + 60 * n, 291, QString());
    AForm.btnBlindDown[n] = MakeButton(AForm, w, "BLIND_DOWN", 265 + 60 * n, 313, QString());
    for (TskiPNGButton *button : {AForm.btnBlindUp[n], AForm.btnBlindDown[n]})
      QObject::connect(button, &TskiPNGButton::OnMouseDown, &APanel,
                       [&APanel, button] { APanel.BtnBlindMouseDown(button); });
  }
  QObject::connect(AForm.SliderEvents, &TSliderEvents::Pressed, &APanel, &TRoomPanel::SliderOnMouseDown);
  QObject::connect(AForm.SliderEvents, &TSliderEvents::Changed, &APanel, &TRoomPanel::SliderOnChange);
  QObject::connect(AForm.SliderEvents, &TSliderEvents::Clicked, &APanel, &TRoomPanel::SliderOnClick);

  AForm.btnThermoUp = MakeButton(AForm, w, "THERMO_UP", 446, 13, TRoomPanel::tr("Increase setpoint by 0,5 degrees"));
  AForm.btnThermoOnOff = MakeButton(AForm, w, "THERMO_ONOFF", 446, 35, QString());
  AForm.btnThermoDown =
      MakeButton(AForm, w, "THERMO_DOWN", 446, 57, TRoomPanel::tr("Decrease setpoint by 0,5 degrees"));
  AForm.btnFanLimit = MakeButton(AForm, w, "FAN_LIMIT", 510, 233, QString());
  AForm.btnFanMax = MakeButton(AForm, w, "FAN_MAX", 552, 233, TRoomPanel::tr("Fan max on/off"));
  AForm.btnOpenDoor = MakeButton(AForm, w, "OPEN_DOOR", 531, 292, TRoomPanel::tr("Open door"));
  QObject::connect(AForm.btnThermoUp, &TskiPNGButton::OnMouseDown, &APanel, &TRoomPanel::btnThermoUpMouseDown);
  QObject::connect(AForm.btnThermoDown, &TskiPNGButton::OnMouseDown, &APanel, &TRoomPanel::btnThermoDownMouseDown);
  QObject::connect(AForm.btnThermoOnOff, &TskiPNGButton::OnClick, &APanel, &TRoomPanel::BtnThermoStopStartOnClick);
  QObject::connect(AForm.btnFanLimit, &TskiPNGButton::OnMouseDown, &APanel, &TRoomPanel::BtnLimOnMouseDown);
  QObject::connect(AForm.btnFanMax, &TskiPNGButton::OnMouseDown, &APanel, &TRoomPanel::btnFanMaxMouseDown);
  // The door opens on the press already, like the other request buttons.
  QObject::connect(AForm.btnOpenDoor, &TskiPNGButton::OnMouseDown, &APanel, &TRoomPanel::BtnOpenDoorOnClick);

  // The four readings; their markup sets bold and the sizes.
  const QFont readingFont = PanelFont("Arial", 19);
  AForm.Outdoor.Label = MakeMarkupLabel(w, QRect(7, 14, 105, 18), readingFont, QString());
  AForm.Humidity.Label = MakeMarkupLabel(w, QRect(115, 14, 105, 18), readingFont, QString());
  AForm.Indoor.Label = MakeMarkupLabel(w, QRect(220, 14, 105, 18), readingFont, QString());
  AForm.Setpoint.Label = MakeMarkupLabel(w, QRect(330, 14, 108, 18), readingFont, QString());
  for (TValueReading *reading : {&AForm.Outdoor, &AForm.Humidity, &AForm.Indoor, &AForm.Setpoint}) {
    reading->Top = reading->Label->y();
    reading->Label->SetCaption(ReadingMarkup(kPlaceholderParts));
    reading->Baseline = FirstBaseline(*reading->Label);
    reading->Label->SetCaption(QString());
  }
  AForm.Outdoor.Overlay = MakeOverlay(w, 19, 32);
  AForm.Humidity.Overlay = MakeOverlay(w, 124, 32);
  AForm.Indoor.Overlay = MakeOverlay(w, 229, 32);
  AForm.Setpoint.Overlay = MakeOverlay(w, 336, 32);

  // Captions with their designed texts, in the person's language; the
  // settings may replace them, and what they say is shown as written.
  AForm.lblOutdoor = MakeMarkupLabel(w, QRect(5, 62, 108, 24), markupCaptionFont, TRoomPanel::tr("outdoor"));
  AForm.lblHumidity = MakeMarkupLabel(w, QRect(118, 62, 102, 24), markupCaptionFont, TRoomPanel::tr("humidity"));
  AForm.lblIndoor = MakeMarkupLabel(w, QRect(223, 62, 102, 24), markupCaptionFont, TRoomPanel::tr("indoor"));
  AForm.lblSetpoint = MakeMarkupLabel(w, QRect(331, 62, 108, 24), markupCaptionFont, TRoomPanel::tr("setpoint"));
  AForm.lblLights = MakeLabel(w, QRect(20, 340, 230, 24), captionFont, TRoomPanel::tr("lights"));
  AForm.lblBlinds = MakeLabel(w, QRect(263, 340, 222, 24), captionFont, TRoomPanel::tr("blinds"));
  AForm.lblPresence = MakeLabel(w, QRect(501, 161, 100, 24), captionFont, TRoomPanel::tr("presence"));
  AForm.lblFan = MakeLabel(w, QRect(501, 253, 100, 24), captionFont, TRoomPanel::tr("fan coil"));
  AForm.lblOpen = MakeLabel(w, QRect(501, 340, 100, 24), captionFont, TRoomPanel::tr("open"));
  for (QLabel *caption : {AForm.lblLights, AForm.lblBlinds, AForm.lblPresence, AForm.lblFan, AForm.lblOpen})
    FitCaption(caption, caption->text());

  LoadPictures(AForm, PictureScale(w->devicePixelRatioF()));
  SetUpKeyboard(APanel, AForm);
  DescribePanel(APanel, AForm);
}
