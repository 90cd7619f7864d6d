// Panel rendering: the whole 610 x 370 panel is composed afresh from the pictures, texts and red crosses that the bound
// values call for, on an off-screen image, and copied onto the picture
// control in one go, so the window never shows a half-drawn panel. The same
// pass shows, hides, enables and disables the controls over the picture.
#include "panel/uRoomPanel.h"

#include "panel/uAccess.h"
#include "panel/uPanelForm.h"
#include "panel/uPanelRoles.h"
#include "panel/uValueText.h"
#include "resources/PanelResources.h"
#include "widgets/FontMap.h"
#include "widgets/skiPNGButton.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using namespace panel;

namespace {

const QColor kCrossRed(255, 0, 0);

// The panel's canvas during one composition.
struct TCanvas {
  const TRoomPanel &Panel;
  const TRoomSession &Session;
  TPanelForm &Form;
  QPainter &Painter;

  void Draw(int AX, int AY, const QImage &APicture) { Painter.drawImage(AX, AY, APicture); }

  // Two red lines corner to corner, 2 pixels wide, not smoothed: pure red.
  void Cross(int AX1, int AY1, int AX2, int AY2) {
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setPen(QPen(kCrossRed, 2));
    Painter.drawLine(AX1, AY1, AX2, AY2);
    Painter.drawLine(AX1, AY2, AX2, AY1);
    Painter.restore();
  }
};

// Crosses the presence area on a link error, writes the timer centred on x 551, and draws the
// presence picture only while the timer runs.
void DrawPresence(TCanvas &C, bool AError) {
  if (AError) C.Cross(500, 100, 593, 183);
  // A logical DPI of 0 or less falls back to 96.
  const double dpi = C.Panel.logicalDpiY() > 0 ? C.Panel.logicalDpiY() : 96.0;
  const int points = TRoomPanel::ScaleFontSize(14, dpi);
  // The two scalings cancel out: at 120 dpi ScaleFontSize gives 11 points, and 11 * 120 / 72
  // rounds to 18 pixels; at 96 dpi, 14 points give 19 pixels. So the text stays near 19 pixels
  // whatever the DPI.
  const QFont font = PanelFont("Arial", int(std::lround(points * dpi / 72.0)));

  std::int32_t seconds = 0;
  const bool bound = RoleValue(C.Session, grPresenceTimer, seconds);
  // An unbound timer shows "--:--"; a negative reading shows as 0:00.
  const QString text = PresenceText(bound ? std::optional<std::int32_t>(seconds) : std::nullopt);
  // A timer at 0, or unbound, draws the no-presence picture.
  const bool running = bound && seconds > 0;
  C.Painter.setFont(font);
  C.Painter.setPen(Qt::white);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(text);
  C.Painter.drawText(QRect(551 - width / 2, 146, width + 2, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
  C.Draw(kPresencePicture.x(), kPresencePicture.y(), running ? C.Form.Images.ImgPresence : C.Form.Images.ImgNoPresence);
}

void DrawLights(TCanvas &C) {
  for (int n = 0; n < 4; ++n) {
    // The four switch pictures sit 60 pixels apart, at x 20, 80, 140 and 200.
    C.Draw(20 + 60 * n, 287, RoleOn(C.Session, grLight0OnOff + n) ? C.Form.Images.ImgLight : C.Form.Images.ImgLightOff);
  }
}

void DrawFanCoil(TCanvas &C, bool AError) {
  const TRoomSession &w = C.Session;
  const TPanelImages &img = C.Form.Images;
  // Crossed on a link error or when either name is invalid, but never when both names are empty.
  if ((AError || !IsNameValid(w, grFanSpeed) || !IsNameValid(w, grFanLimit)) &&
      (!IsNameEmpty(w, grFanSpeed) || !IsNameEmpty(w, grFanLimit)))
    C.Cross(500, 195, 593, 280);
  const QPoint at = kFanCoilBounds.topLeft();
  if (IsBound(w, grFanSpeed)) {
    C.Draw(at.x(), at.y(), img.ImgFanActive);
    // The speed picture is laid over the active fan picture.
    C.Draw(at.x(), at.y(), img.ImgFanSpeed[FanStep(w, grFanSpeed)]);
  } else {
    C.Draw(at.x(), at.y(), img.ImgFanEmpty);
  }
  if (IsBound(w, grFanLimit))
    C.Draw(at.x(), at.y(), img.ImgFanLimit[3 - FanStep(w, grFanLimit)]);
  else
    C.Draw(at.x(), at.y(), img.ImgFanEmpty);
}

void DrawIndicators(TCanvas &C, bool AError) {
  const TRoomSession &w = C.Session;
  const TPanelImages &img = C.Form.Images;
  // A role with an empty name is never crossed, even on a link error.
  auto crossed = [&](int ARole) { return (AError || !IsNameValid(w, ARole)) && !IsNameEmpty(w, ARole); };

  if (crossed(grIndicatorHvac)) C.Cross(517, 11, 545, 40);
  const QImage *hvac[] = {&img.ImgFanOff, &img.ImgFanHeat, &img.ImgFanCool};
  // HvacMode picks off, heat or cool by index 0, 1 or 2.
  C.Draw(kHvacBounds.x(), kHvacBounds.y(), *hvac[HvacMode(w)]);

  for (int i = 0; i < kIndicatorCount; ++i) {
    const TIndicatorPlace &place = kIndicators[i];
    if (crossed(place.Role)) C.Cross(place.Cross.left(), place.Cross.top(), place.Cross.right(), place.Cross.bottom());
    C.Draw(place.Bounds.x(), place.Bounds.y(), RoleOn(w, place.Role) ? img.ImgIndicatorOn[i] : img.ImgIndicatorOff[i]);
  }
}

void DrawControlStates(TCanvas &C, bool AError) {
  const TRoomSession &w = C.Session;
  TPanelForm &f = C.Form;
  const TPanelImages &img = f.Images;

  for (int n = 0; n < 4; ++n) {
    const int role = grLight0OnOff + n;
    // The switch picture is crossed only when a name is given for it.
    if ((AError || !IsNameValid(w, role)) && !IsNameEmpty(w, role)) C.Cross(20 + 60 * n, 287, 70 + 60 * n, 337);
  }

  for (int n = 0; n < 4; ++n) {
    const int role = grLight0Dimmer + n;
    QSlider *slider = f.sliderLight[n];
    // On an error or an invalid name the slider is hidden over an empty track. It is crossed and
    // disabled only when a name is given.
    if (AError || !IsNameValid(w, role)) {
      slider->hide();
      C.Draw(27 + 60 * n, 102, img.ImgSliderEmpty);
      if (!IsNameEmpty(w, role)) {
        C.Cross(31 + 60 * n, 101, 61 + 60 * n, 251);
        slider->setEnabled(false);
      }
    } else if (IsBound(w, role)) {
      slider->show();
      slider->setEnabled(true);
      C.Draw(27 + 60 * n, 102, img.ImgSliderActive);
    } else {
      slider->hide();
      slider->setEnabled(false);
      C.Draw(27 + 60 * n, 102, img.ImgSliderEmpty);
    }
  }

  for (int n = 0; n < 4; ++n) {
    const int role = grBlinds0Setpoint + n;
    QSlider *slider = f.sliderBlind[n];
    // The blind sliders follow the light rules 240 pixels to the right, and their up and down
    // buttons go with them.
    if (AError || !IsNameValid(w, role)) {
      slider->hide();
      C.Draw(267 + 60 * n, 102, img.ImgSliderEmpty);
      f.btnBlindUp[n]->setEnabled(false);
      f.btnBlindDown[n]->setEnabled(false);
      if (!IsNameEmpty(w, role)) C.Cross(271 + 60 * n, 101, 301 + 60 * n, 251);
    } else if (IsBound(w, role)) {
      slider->show();
      slider->setEnabled(true);
      f.btnBlindUp[n]->setEnabled(true);
      f.btnBlindDown[n]->setEnabled(true);
      C.Draw(267 + 60 * n, 102, img.ImgSliderActive);
    } else {
      f.btnBlindUp[n]->setEnabled(false);
      f.btnBlindDown[n]->setEnabled(false);
      slider->hide();
      slider->setEnabled(false);
      C.Draw(267 + 60 * n, 102, img.ImgSliderEmpty);
    }
  }

  // A button is usable only with a valid, bound name and no link error. All three thermostat
  // buttons, on/off included, follow the setpoint role.
  auto usable = [&](int ARole) { return IsNameValid(w, ARole) && IsBound(w, ARole) && !AError; };
  f.btnThermoUp->setEnabled(usable(grThermostatSetpoint));
  f.btnThermoDown->setEnabled(usable(grThermostatSetpoint));
  f.btnThermoOnOff->setEnabled(usable(grThermostatSetpoint));
  f.btnFanMax->setEnabled(usable(grFanMaxRequest));
  f.btnFanLimit->setEnabled(usable(grFanLimit));
  f.btnOpenDoor->setEnabled(usable(grDoorOpenRequest));
}

}  // namespace

// ---------------------------------------------------------------------------

TRoomPanel::TRoomPanel(TRoomSession &ASession, QWidget *AParent)
    : QWidget(AParent), fSession(ASession), fPanel(new TPanelForm) {
  // Matches the 610 x 370 coordinates that every drawing step uses.
  setFixedSize(610, 370);
  // The panel is recomposed as a whole picture: paint it opaque.
  setAttribute(Qt::WA_OpaquePaintEvent);
  CreatePanelControls(*this, *fPanel);
  // The controls start disabled until the first composition decides their state.
  DisableControls();
  CreateSetUpHint();

  // The presence monitor runs on the session's clock, and its due requests go to PresenceRequest.
  Presence = new TPresenceMonitor(fSession.Clock(), this);
  connect(Presence, &TPresenceMonitor::RequestDue, this, &TRoomPanel::PresenceRequest);

  // Each startup step disables the controls and clears the last snapshot, so the next pass
  // composes in full.
  connect(&fSession, &TRoomSession::StartupStep, this, &TRoomPanel::DisableControls);
  // Every finished pass may repaint, but only when something shown has changed.
  connect(&fSession, &TRoomSession::PassEnded, this, &TRoomPanel::RepaintIfChanged);
}

// Here, where TPanelForm is complete, for the unique_ptr that frees it.
TRoomPanel::~TRoomPanel() = default;

// A failure to read the captions is logged and the designed captions stay. The first composition
// then assumes no link error.
void TRoomPanel::Prepare() {
  try {
    ReadCaptions();
  } catch (const std::exception &e) {
    qCInfo(lcLifecycle) << "Cannot read the captions:" << e.what();
  }
  RepaintPanel(false);
}

const QImage &TRoomPanel::PanelPicture() const { return fPanel->backgroundSablona->Picture(); }

// Converts to the size that looks the same at 96 dpi: 14 at 120 dpi gives nearbyint(11.2) = 11. A
// DPI of 0 or less returns the size unchanged.
int TRoomPanel::ScaleFontSize(int APointSize, double ADotsPerInch) {
  if (ADotsPerInch <= 0) return APointSize;
  return int(std::nearbyint(APointSize * 96.0 / ADotsPerInch));  // the default rounding: halves to even
}

void TRoomPanel::LoadPanelImages() { LoadPictures(*fPanel, PictureScale(devicePixelRatioF())); }

void TRoomPanel::DisableControls() {
  TPanelForm &f = *fPanel;
  // The next pass draws the controls afresh, whatever else it changes.
  fShown.reset();
  for (QSlider *slider : f.sliderLight) slider->setEnabled(false);
  for (int n = 0; n < 4; ++n) {
    f.btnBlindUp[n]->setEnabled(false);
    f.btnBlindDown[n]->setEnabled(false);
  }
  for (TskiPNGButton *button :
       {f.btnThermoUp, f.btnThermoDown, f.btnThermoOnOff, f.btnFanMax, f.btnFanLimit, f.btnOpenDoor})
    button->setEnabled(false);
}

// Composes every time, unlike RepaintIfChanged.
void TRoomPanel::RepaintPanel(bool AError) { Compose(Shown(AError)); }

void TRoomPanel::Compose(TShown AShown) {
  // The snapshot is kept for RepaintIfChanged to compare the next pass against.
  fShown = std::move(AShown);
  const bool error = fShown->Error;
  ++fRepaintCount;

  TPanelForm &f = *fPanel;
  // Runs on every composition; it returns early while the whole degrees are unchanged.
  UpdateTrayTemperature();

  // The picture is composed at the window's device pixel ratio in the 1x
  // coordinates, so that a high-density screen gets the double-size pictures
  // and sharp text; at 1x it is the 1x pictures pixel for pixel.
  const qreal ratio = devicePixelRatioF();
  // Reloads the pictures when the window moves to a screen of another scale, but only once they
  // have been loaded at all.
  if (!f.Images.ImgBlind.isNull() && f.Images.Scale != PictureScale(ratio)) LoadPanelImages();
  // In device pixels: a ratio of 1.5 gives 915 x 555.
  QImage canvas(int(std::ceil(610 * ratio)), int(std::ceil(370 * ratio)), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  // Panel blue under everything shows through any transparent pixels of the pictures.
  canvas.fill(QColor::fromRgb(kPanelBlue));
  {
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, f.Images.ImgBlind);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::NoBrush);
    TCanvas c{*this, fSession, f, painter};
    c.Draw(0, 0, f.Images.ImgBackNoVars);
    // Sets the reading labels, which are widgets over the picture rather than part of the canvas.
    DrawValueLabels(error);
    DrawPresence(c, error);
    DrawLights(c);
    DrawFanCoil(c, error);
    DrawIndicators(c, error);
    DrawControlStates(c, error);
  }
  // The finished image is handed over in one go, so no half-drawn state is ever shown.
  f.backgroundSablona->SetPicture(canvas);
  f.backgroundSablona->update();

  // The sliders follow the new values only after the picture; then Announce tells what changed.
  setSliderControls();
  Announce(f);
}

// The snapshot holds the error flag, the program state, and each role's bound value or none, in
// role order.
TRoomPanel::TShown TRoomPanel::Shown(bool AError) const {
  TShown shown;
  shown.Error = AError;
  shown.State = fSession.ProgramState();
  shown.Values.reserve(GadgetRoleCount);
  for (int role = 0; role < GadgetRoleCount; ++role) {
    const TRuredVar *var = BoundVar(fSession, role);
    shown.Values.push_back(var ? std::optional<Variant>(var->Value()) : std::nullopt);
  }
  return shown;
}

void TRoomPanel::RepaintIfChanged(bool AError) {
  TShown shown = Shown(AError);
  // Composes on the first pass, after a startup step, or when any part of the snapshot differs.
  if (!fShown || *fShown != shown) {
    Compose(std::move(shown));
    return;
  }
  // Nothing to draw; the sliders' hold-off still counts the pass.
  setSliderControls();
}
