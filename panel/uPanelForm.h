// The room panel's controls, pictures and state, as the panel holds them.
//
// TRoomPanel keeps one TPanelForm for its whole life. The controls are
// children of the panel (Qt frees them with it); the form only points
// at them. The pictures are the panel's PNG resources, decoded once
// (LoadPictures).
#pragma once

#include "panel/uValueText.h"

#include <QImage>
#include <QLabel>
#include <QObject>
#include <QSlider>
#include <QWidget>

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class TAccessInfo;
class TRoomPanel;
class TMDLabel;
class TskiPNGButton;

// The picture control that fills the window: it shows the last composed panel.
class TPanelPicture : public QWidget {
  Q_OBJECT

public:
  explicit TPanelPicture(QWidget *AParent);
  const QImage &Picture() const { return fPicture; }
  // Copies the composed picture in; the caller repaints.
  void SetPicture(const QImage &APicture) { fPicture = APicture; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QImage fPicture;
};

// A transparent area that reports every mouse button press on it, and Space
// or Enter while it has the focus (as a press of Qt::NoButton).
class TClickArea : public QWidget {
  Q_OBJECT

public:
  explicit TClickArea(QWidget *AParent);

signals:
  void OnMouseDown(Qt::MouseButton AButton);

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
};

// The three events of a slider as the panel uses them: press (any mouse button
// goes down on it, or a key that moves it), change (its position changed, by
// the user or the program) and click (a left press on it and the release that
// follows, or the release of the key that moved it). A left press on
// the track also moves the thumb to the pointer before the slider starts
// dragging it.
class TSliderEvents : public QObject {
  Q_OBJECT

public:
  explicit TSliderEvents(QObject *AParent) : QObject(AParent) {}
  // Watches ASlider from now on.
  void Watch(QSlider *ASlider);
  // The arrows, Page Up/Down, Home and End.
  static bool IsSliderKey(int AKey);

signals:
  void Pressed(QSlider *ASlider);
  void Changed(QSlider *ASlider);
  void Clicked(QSlider *ASlider);

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  QSlider *fLeftPressed = nullptr;  // the slider a left press went down on
  bool fForwarding = false;         // a press handed on to the slider passes untouched
};

// The ring around the focused control, in the panel's white line style. It
// lies over the panel's controls and follows the focus among them.
class TFocusRing : public QWidget {
  Q_OBJECT

public:
  explicit TFocusRing(QWidget *APanel);
  // The control it surrounds; none while the focus is elsewhere.
  QWidget *Target() const { return fTarget; }
  static constexpr int kMargin = 3;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void Follow(QWidget *AFocused);
  QWidget *fTarget = nullptr;
};

// The panel's pictures, in the fields the drawing code names them by.
// The scale of artwork that suits a screen: 1 at 1x, else the double-size
// pictures, which the painter scales down at 1.25 or 1.5 (sharper than the 1x
// ones scaled up).
int PictureScale(qreal ADevicePixelRatio);

struct TPanelImages {
  QImage ImgBlind, ImgBackNoVars;
  QImage ImgLight, ImgLightOff;
  QImage ImgSliderActive, ImgSliderEmpty;
  QImage ImgFanOff, ImgFanHeat, ImgFanCool;
  // The on/off indicators, in the order of kIndicators (panel/uPanelRoles.h).
  std::array<QImage, 3> ImgIndicatorOn, ImgIndicatorOff;
  QImage ImgPresence, ImgNoPresence;
  QImage ImgFanEmpty, ImgFanActive;
  std::array<QImage, 4> ImgFanSpeed, ImgFanLimit;

  // The scale of the pictures' artwork: 1, or 2 for the double-size twins.
  int Scale = 1;

  // Decodes every picture from the embedded resources at AScale; false when
  // one is missing or broken (it stays empty and simply draws nothing).
  bool Load(int AScale = 1);
};

// One of the four large value readings: the markup label and, at the same
// place, the error overlay that replaces it.
struct TValueReading {
  TMDLabel *Label = nullptr;
  QLabel *Overlay = nullptr;
  // The label's designed top, and its text's baseline below that top at the
  // designed sizes: a value drawn smaller to fit keeps this baseline.
  int Top = 0;
  int Baseline = 0;
  // What ShowReading last put on the label, and the caption that fitted it:
  // the same parts again leave the label as it is.
  std::optional<TReadingParts> ShownParts;
  QString ShownCaption;
};

// The baseline of a markup label's first line, from the label's top; 0 without text.
int FirstBaseline(const TMDLabel &ALabel);
// Shows AParts on the reading's label on one line: at the designed sizes when
// they fit its width, else at the largest smaller sizes that fit, moved so
// that the baseline stays where the designed sizes put it.
void ShowReading(TValueReading &AReading, const TReadingParts &AParts);

struct TPanelForm {
  TPanelPicture *backgroundSablona = nullptr;

  std::array<TClickArea *, 4> imgLight{};
  std::array<QSlider *, 4> sliderLight{};
  std::array<QLabel *, 4> lblLight{};
  std::array<QSlider *, 4> sliderBlind{};
  std::array<QLabel *, 4> lblBlind{};
  std::array<TskiPNGButton *, 4> btnBlindUp{};
  std::array<TskiPNGButton *, 4> btnBlindDown{};

  TskiPNGButton *btnThermoUp = nullptr;
  TskiPNGButton *btnThermoOnOff = nullptr;
  TskiPNGButton *btnThermoDown = nullptr;
  TskiPNGButton *btnFanLimit = nullptr;
  TskiPNGButton *btnFanMax = nullptr;
  TskiPNGButton *btnOpenDoor = nullptr;

  // Outdoor, humidity, indoor, setpoint.
  TValueReading Outdoor, Humidity, Indoor, Setpoint;
  TMDLabel *lblOutdoor = nullptr;
  TMDLabel *lblHumidity = nullptr;
  TMDLabel *lblIndoor = nullptr;
  TMDLabel *lblSetpoint = nullptr;
  QLabel *lblLights = nullptr;
  QLabel *lblBlinds = nullptr;
  QLabel *lblPresence = nullptr;
  QLabel *lblFan = nullptr;
  QLabel *lblOpen = nullptr;

  TSliderEvents *SliderEvents = nullptr;
  TFocusRing *FocusRing = nullptr;
  // What the panel tells a screen reader and a tooltip, one per control,
  // indicator and reading (DescribePanel, panel/uAccess.h).
  std::vector<TAccessInfo *> Described;

  TPanelImages Images;
  // The image buttons and the artwork names of their looks.
  std::vector<std::pair<TskiPNGButton *, std::string_view>> ImageButtons;

  // While above 0, the sliders are left where the user has them.
  int SliderHoldOff = 0;

  // The tray's temperature picture, once one has been made.
  QImage TrayPicture;
};

// Creates the panel's controls on APanel at their places, with their looks
// (LoadPictures at APanel's scale), fonts and hints, and connects their events
// to APanel's handlers.
void CreatePanelControls(TRoomPanel &APanel, TPanelForm &AForm);
// Every picture of the panel at AScale (PictureScale): TPanelImages, the image
// buttons' looks and the error overlays. Each file is decoded once per process.
void LoadPictures(TPanelForm &AForm, int AScale);
// The controls that take the focus, in the order Tab visits them.
std::vector<QWidget *> FocusOrder(const TPanelForm &AForm);
// Focus policies and tab order, the focus ring and Escape.
void SetUpKeyboard(TRoomPanel &APanel, TPanelForm &AForm);
