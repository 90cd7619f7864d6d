// uRoomPanel: TRoomPanel, the room panel as a widget. It draws a TRoomSession
// and turns the user's input into the session's commands; it holds no values
// of its own. It is drawn anew when the session ends a pass in which something
// shown has changed (a value, a binding, the state, the error flag), and the
// controls over the picture follow in the same step.
//
// Member functions live by role: the drawing in uRoomPanel.cpp, the commands in
// uCommands.cpp, presence detection in uPresence.cpp, the value readings,
// captions and tray picture in uLabels.cpp, the controls in uPanelForm.cpp.
#pragma once

#include "model/uRuredVars.h"
#include "panel/uPresenceMonitor.h"
#include "room/uRoomSession.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSlider;
class TskiPNGButton;
// The room panel's controls and state (panel/uPanelForm.h).
struct TPanelForm;

class TRoomPanel : public QWidget {
  Q_OBJECT

public:
  // Draws ASession (not owned; it must outlive the panel).
  explicit TRoomPanel(TRoomSession &ASession, QWidget *AParent = nullptr);
  ~TRoomPanel() override;
  TRoomPanel(const TRoomPanel &) = delete;
  TRoomPanel &operator=(const TRoomPanel &) = delete;

  TRoomSession &Session() const { return fSession; }

  // The captions from the settings (a value that is not text stops the reading
  // there, and is logged), then the first picture.
  void Prepare();
  // Presence detection from now on: the monitor follows the desktop's
  // activity source (chosen at the first start, when the session bus has
  // answered, without waiting for it) and the panel asks the session for a
  // presence request whenever one is due.
  void StartPresence();
  // No presence detection from now on, also when the source is still being chosen.
  void StopPresence();
  TPresenceMonitor *Presence = nullptr;

  // The panel's controls, pictures and state.
  TPanelForm &Panel() { return *fPanel; }
  // The panel as the last repaint composed it (610 x 370).
  const QImage &PanelPicture() const;

  // The whole rendering pass: composes the picture, sets the controls, moves
  // the sliders. The session's passes call it through RepaintIfChanged.
  void RepaintPanel(bool AError);
  // While the window is hidden nobody sees the panel: a pass that changes
  // what it shows updates the tray's temperature only, and the picture is
  // composed when the window is shown again. (Composing an unseen picture at
  // every pass woke Qt's image threads and started its font cache's timer.)
  // A window that was never shown composes as ever.
  void SetWindowHidden(bool AHidden);
  bool WindowHidden() const { return fWindowHidden; }
  // At the end of a session's pass: RepaintPanel when something shown has
  // changed since the last repaint; the sliders' hold-off counts every pass.
  void RepaintIfChanged(bool AError);
  void DisableControls();
  // Every picture of the panel at the window's scale (LoadPictures); the
  // rendering calls it when the window's screen scale has changed.
  void LoadPanelImages();
  void ReadCaptions();
  // A presence request is due: SetGadgetValue of the presence role with 1.
  void PresenceRequest();

  // How many repaints ran; for tests.
  int RepaintCount() const { return fRepaintCount; }

  // A font size in points rescaled to 96 dots per inch (halves to even).
  static int ScaleFontSize(int APointSize, double ADotsPerInch);
  // Text and visibility of the four value readings.
  void DrawValueLabels(bool AError);
  // Remakes the tray's temperature picture when the whole-degree room
  // temperature has changed, and announces it with TrayIconChanged.
  void UpdateTrayTemperature();
  // An icon from a 16 x 16 picture whose pixels of the bottom-left pixel's colour become transparent.
  static QIcon MakeTemperatureIcon(const QImage &ABitmap);
  // The last temperature picture (transparent background), null before the first.
  QImage TrayTemperaturePicture() const;
  std::int32_t RoomTemp() const { return fRoomTemp; }

  // Commands: the handlers of the panel's controls.
  void onLightMouseDown(QWidget *Sender);
  void SliderOnMouseDown(QSlider *Sender);
  void SliderOnChange(QSlider *Sender);
  void SliderOnClick(QSlider *Sender);
  void BtnBlindMouseDown(TskiPNGButton *Sender);
  void btnThermoUpMouseDown();
  void btnThermoDownMouseDown();
  void BtnThermoStopStartOnClick();
  void BtnLimOnMouseDown();
  void btnFanMaxMouseDown();
  void BtnOpenDoorOnClick();
  int getSliderPosition(const QSlider *ASlider) const;
  void setSliderLblValue(QSlider *ASlider);
  void sendToController(QSlider *ASlider);
  void setSliderControls();
  int SliderHoldOff() const;

  // The set-up hint (uSetUpHint.cpp): one line shown while the session is not
  // set up, naming the settings file and the command that fills it.
  QLabel *SetUpHint() const { return fSetUpHint; }
  void UpdateSetUpHint();
  static QString SetUpHintText(const std::string &ASettingsFile);

signals:
  // A new tray picture; whoever owns the tray icon sets it.
  void TrayIconChanged(const QIcon &AIcon);

private:
  bool fPresenceWanted = false;
  bool fChoosingSource = false;
  bool fWindowHidden = false;
  // A pass changed what is shown while the window was hidden; its error flag.
  bool fComposeDue = false;
  bool fDueError = false;

  // What the picture and the controls are drawn from: the error flag, the
  // state, and each role's binding and value.
  struct TShown {
    bool Error = false;
    TProgramState State = psNone;
    std::vector<std::optional<Variant>> Values;
    bool operator==(const TShown &) const = default;
  };
  TShown Shown(bool AError) const;
  // RepaintPanel's work, on what is shown now.
  void Compose(TShown AShown);
  void CreateSetUpHint();

  TRoomSession &fSession;
  std::unique_ptr<TPanelForm> fPanel;
  // What the last repaint showed; none before the first, and none after the
  // controls were disabled for a start-up step, so that the next pass redraws.
  std::optional<TShown> fShown;

  // The whole-degree temperature last put into the tray icon.
  std::int32_t fRoomTemp = 0;

  int fRepaintCount = 0;
  QLabel *fSetUpHint = nullptr;
};
