// Panel rendering, read back from the composed picture at the panel's own
// coordinates, and the state of the controls over it.
#include "tests/panel/PanelFixture.h"

#include "panel/uValueText.h"
#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"
#include "tests/support/SessionAccess.h"

#include <QSlider>

#include <functional>

namespace {

// One gadget for the cross tests: the role whose name the test changes, and the box in panel
// coordinates where that gadget's red cross is looked for.
struct TCrossCase {
  const char *Gadget;
  int Role;
  QRect Box;  // the cross's corners, both included
};

std::ostream &operator<<(std::ostream &AOut, const TCrossCase &ACase) { return AOut << ACase.Gadget; }

// Builds a box from its two corners, both inside it: Corners(20, 287, 70, 337) is 51 pixels wide
// and tall, and its center() is (45, 312), the point the cross tests probe first.
QRect Corners(int AX1, int AY1, int AX2, int AY2) { return QRect(QPoint(AX1, AY1), QPoint(AX2, AY2)); }

// Fan speed and fan limit share one box, so a cross from either role is looked for over the whole
// fan gadget.
const TCrossCase kCrossCases[] = {
    {"light 0", grLight0OnOff, Corners(20, 287, 70, 337)},
    {"light 3", grLight3OnOff, Corners(200, 287, 250, 337)},
    {"dimmer 1", grLight1Dimmer, Corners(91, 101, 121, 251)},
    {"blind 2", grBlinds2Setpoint, Corners(391, 101, 421, 251)},
    {"fan speed", grFanSpeed, Corners(500, 195, 593, 280)},
    {"fan limit", grFanLimit, Corners(500, 195, 593, 280)},
    {"hvac", grIndicatorHvac, Corners(517, 11, 545, 40)},
    {"lock", grIndicatorLock, Corners(555, 11, 583, 40)},
    {"auto", grIndicatorAuto, Corners(517, 51, 545, 80)},
    {"timer", grIndicatorTimer, Corners(555, 51, 583, 80)},
};

}  // namespace

// Joins the panel fixture with one TCrossCase per run, so each gadget goes through both cross
// tests.
class CrossTest : public TPanelTest, public ::testing::WithParamInterface<TCrossCase> {};

// Two windows in turn. In the first, a name starting with a digit is crossed without the error
// flag; the second probe, one pixel inside the top-left corner, shows a diagonal rather than a
// mark at the centre only.
TEST_P(CrossTest, AnInvalidNameIsCrossedAlwaysAndTheErrorFlagCrossesABoundRole) {
  const TCrossCase &c = GetParam();
  fNames[c.Role] = "9starts_with_a_digit";
  MakeWindow();
  Repaint(false);
  EXPECT_TRUE(RedNear(c.Box.center().x(), c.Box.center().y(), 2));
  EXPECT_TRUE(RedNear(c.Box.left() + 1, c.Box.top() + 1, 2)) << "the lines run corner to corner";

  // The first window is dropped and the override cleared, so the second window is built with no
  // name overridden and the role binds without error.
  fWindow.reset();
  fNames.clear();
  MakeWindow();
  Repaint(false);
  // With a bound role the only cause of the cross is the error flag, so the same box must be free
  // of red until Repaint(true).
  EXPECT_FALSE(AnyRed(c.Box)) << "a bound role without error has no cross";
  Repaint(true);
  EXPECT_TRUE(RedNear(c.Box.center().x(), c.Box.center().y(), 2));
}

TEST_P(CrossTest, AnEmptyNameIsNeverCrossed) {
  const TCrossCase &c = GetParam();
  // An empty name is looked for under the error flag, where every other case crosses, so the test
  // shows that an empty name outranks the flag.
  fNames[c.Role] = "";
  // Both fan roles draw into the same box, so both names are emptied; otherwise the other fan
  // part's cross would pass through the middle being checked.
  if (c.Role == grFanSpeed || c.Role == grFanLimit) fNames[grFanSpeed] = fNames[grFanLimit] = "";
  MakeWindow();
  Repaint(true);
  // Other gadgets' crosses may reach into the box's corners; its middle stays clear.
  EXPECT_FALSE(RedNear(c.Box.center().x(), c.Box.center().y(), 2));
}

INSTANTIATE_TEST_SUITE_P(Gadgets, CrossTest, ::testing::ValuesIn(kCrossCases));

// The presence gadget is crossed under the error flag even with an empty name, unlike every gadget
// in kCrossCases. RedNear(546, 141) is the centre of the box 500..593 by 100..183.
TEST_F(TPanelTest, PresenceIsCrossedUnderTheErrorFlagWhateverItsName) {
  fNames[grPresenceTimer] = "";
  MakeWindow();
  Repaint(false);
  EXPECT_FALSE(AnyRed(Corners(500, 100, 593, 183)));
  Repaint(true);
  EXPECT_TRUE(RedNear(546, 141, 2));
}

// Light 3 is unbound. Values 1 and 5 both show LIGHT, so any non-zero value in these cases counts
// as on. The picture names are only checked without the error flag, but the brightness checks run
// in both passes.
TEST_F(TPanelTest, LightsFollowTheirValuesAlsoUnderTheErrorFlag) {
  MakeWindow({grLight3OnOff});
  Set(grLight0OnOff, Variant(std::int32_t{1}));
  Set(grLight1OnOff, Variant(std::int32_t{0}));
  Set(grLight2OnOff, Variant(std::int32_t{5}));
  for (bool error : {false, true}) {
    Repaint(error);
    if (!error) {
      EXPECT_TRUE(Shows(QRect(20, 287, 50, 50), {"LIGHT"}));
      EXPECT_TRUE(Shows(QRect(80, 287, 50, 50), {"LIGHTOFF"}));
      EXPECT_TRUE(Shows(QRect(140, 287, 50, 50), {"LIGHT"}));
      EXPECT_TRUE(Shows(QRect(200, 287, 50, 50), {"LIGHTOFF"})) << "unbound";
    }
    // Under the error flag the lit lights must still be bright (over 100 pixels) and the dark one
    // has none, so the flag does not hide light states.
    EXPECT_GT(BrightPixels(QRect(20, 287, 50, 50)), 100) << error;
    EXPECT_GT(BrightPixels(QRect(140, 287, 50, 50)), 100) << error;
    EXPECT_EQ(BrightPixels(QRect(80, 287, 50, 50)), 0) << error;
  }
}

// Speed is clamped to 0..3 and picked directly: -1 shows FAN_SPEED_0 and 7 shows FAN_SPEED_3. The
// limit picture counts down, 3 minus the clamped limit: 5 gives 3-3 = 0, -2 gives 3-0 = 3, 1 gives
// 2.
TEST_F(TPanelTest, FanSpeedAndLimitAreClampedToTheirPictures) {
  struct TFanCase {
    std::int32_t Speed, Limit;
    const char *SpeedPicture, *LimitPicture;
  };
  const TFanCase cases[] = {
      {0, 3, "FAN_SPEED_0", "FAN_LIMIT_0"},  {1, 2, "FAN_SPEED_1", "FAN_LIMIT_1"},
      {3, 0, "FAN_SPEED_3", "FAN_LIMIT_3"},  {-1, 5, "FAN_SPEED_0", "FAN_LIMIT_0"},
      {7, -2, "FAN_SPEED_3", "FAN_LIMIT_3"}, {2, 1, "FAN_SPEED_2", "FAN_LIMIT_2"},
  };
  MakeWindow();
  for (const TFanCase &c : cases) {
    Set(grFanSpeed, Variant(c.Speed));
    Set(grFanLimit, Variant(c.Limit));
    Repaint();
    // The fan box is expected to hold three pictures at once: the active background, the speed
    // layer and the limit layer.
    EXPECT_TRUE(Shows(QRect(510, 197, 80, 30), {"FAN_ACTIVE", c.SpeedPicture, c.LimitPicture}))
        << c.Speed << " " << c.Limit;
  }
}

TEST_F(TPanelTest, APassRedrawsOnlyWhenSomethingShownHasChanged) {
  MakeWindow();
  Repaint();
  // Tracks the repaint count each step should leave behind. The first Repaint() above sets the
  // starting point.
  int drawn = fWindow->RepaintCount();
  const QImage picture = fWindow->PanelPicture();
  struct TStep {
    const char *What;
    std::function<void()> Do;
    bool Redraws;
  };
  // Each step is followed by a Repaint(). Only a change in something shown counts, so setting the
  // same value twice redraws once.
  const TStep steps[] = {
      {"nothing changed", [] {}, false},
      {"a value", [&] { Set(grLight0OnOff, Variant(std::int32_t{1})); }, true},
      {"the same value again", [&] { Set(grLight0OnOff, Variant(std::int32_t{1})); }, false},
      {"the state", [&] { TSessionTestAccess::SetProgramState(*fSession, psError); }, true},
      {"a start-up step", [&] { emit fSession->StartupStep(); }, true},
  };
  for (const TStep &step : steps) {
    step.Do();
    Repaint();
    if (step.Redraws) ++drawn;
    EXPECT_EQ(fWindow->RepaintCount(), drawn) << step.What;
  }
  Repaint(true);
  // Turning the error flag on costs one redraw; passing the same flag again costs none.
  EXPECT_EQ(fWindow->RepaintCount(), ++drawn) << "the error flag";
  Repaint(true);
  EXPECT_EQ(fWindow->RepaintCount(), drawn);
  Set(grLight0OnOff, Variant(std::int32_t{0}));
  Repaint();
  // Light 0 is set back to 0, as it was when the picture was captured. The redrawn picture must
  // match it pixel for pixel, even after the program state has changed.
  EXPECT_EQ(fWindow->PanelPicture(), picture) << "the same values draw the same picture";
}

TEST_F(TPanelTest, AnUnboundFanPartShowsTheEmptyPicture) {
  MakeWindow({grFanSpeed});
  Set(grFanLimit, Variant(std::int32_t{2}));
  Repaint();
  // With speed unbound the speed layer falls back to FAN_EMPTY while the limit still maps 2 to
  // FAN_LIMIT_1.
  EXPECT_TRUE(Shows(QRect(510, 197, 80, 30), {"FAN_EMPTY", "FAN_LIMIT_1"}));
  EXPECT_FALSE(AnyRed(Corners(500, 195, 593, 280))) << "a valid name without a variable is no error";
}

// HVAC maps 0 to off, 1 to heat, and both 2 and -3 to cool. The auto cases show 4 as on and -1 as
// off, so a negative value does not count as on.
TEST_F(TPanelTest, IndicatorsShowTheirPictureByValue) {
  struct TIndicatorCase {
    int Role;
    std::int32_t Value;
    QRect Box;
    const char *Picture;
  };
  const QRect hvac(517, 11, 30, 30), lock(555, 11, 30, 30), automatic(517, 49, 30, 30), timer(555, 49, 30, 30);
  const TIndicatorCase cases[] = {
      {grIndicatorHvac, 0, hvac, "FANOFF"},
      {grIndicatorHvac, 1, hvac, "FANHEAT"},
      {grIndicatorHvac, 2, hvac, "FANCOOL"},
      {grIndicatorHvac, -3, hvac, "FANCOOL"},
      {grIndicatorLock, 1, lock, "ONINDICATORLOCK"},
      {grIndicatorLock, 0, lock, "OFFINDICATORLOCK"},
      {grIndicatorAuto, 4, automatic, "ONINDICATORAUTO"},
      {grIndicatorAuto, -1, automatic, "OFFINDICATORAUTO"},
      {grIndicatorTimer, 1, timer, "ONINDICATORTIMER"},
      {grIndicatorTimer, 0, timer, "OFFINDICATORTIMER"},
  };
  MakeWindow();
  for (const TIndicatorCase &c : cases) {
    Set(c.Role, Variant(c.Value));
    Repaint();
    EXPECT_TRUE(Shows(c.Box, {c.Picture})) << c.Picture << " for " << c.Value;
  }
}

// With all four indicators unbound, each shows its off picture. No red may appear anywhere in the
// indicator area, 510..599 by 5..89.
TEST_F(TPanelTest, UnboundIndicatorsShowOffWithoutCross) {
  MakeWindow({grIndicatorHvac, grIndicatorLock, grIndicatorAuto, grIndicatorTimer});
  Repaint();
  EXPECT_TRUE(Shows(QRect(517, 11, 30, 30), {"FANOFF"}));
  EXPECT_TRUE(Shows(QRect(555, 11, 30, 30), {"OFFINDICATORLOCK"}));
  EXPECT_TRUE(Shows(QRect(517, 49, 30, 30), {"OFFINDICATORAUTO"}));
  EXPECT_TRUE(Shows(QRect(555, 49, 30, 30), {"OFFINDICATORTIMER"}));
  EXPECT_FALSE(AnyRed(QRect(510, 5, 90, 85)));
}

// Seconds become minutes and two-digit seconds, with no hour field: 754 is 12*60+34, so "12:34",
// and 3600 gives "60:00".
TEST(PresenceTextTest, MinutesAndTwoDigitSeconds) {
  EXPECT_EQ(PresenceText(59), "0:59");
  EXPECT_EQ(PresenceText(0), "0:00");
  EXPECT_EQ(PresenceText(3600), "60:00");
  EXPECT_EQ(PresenceText(754), "12:34");
  EXPECT_EQ(PresenceText(std::nullopt), "--:--");
  EXPECT_EQ(PresenceText(-61), "0:00") << "a timer below zero has run out";
}

// Scans the text box for pixels lighter than 200. The midpoint of the leftmost and rightmost such
// pixels must lie within 2.5 of 551, the middle of 501..600. The picture is PRESENCE only while
// the seconds are above 0.
TEST_F(TPanelTest, PresenceShowsItsPictureWhileTheTimerRunsAndCentresTheText) {
  MakeWindow();
  const QRect picture(520, 98, 60, 45), text(501, 146, 100, 22);
  for (std::int32_t seconds : {59, 0, 3600}) {
    Set(grPresenceTimer, Variant(seconds));
    Repaint();
    EXPECT_TRUE(Shows(picture, {seconds > 0 ? "PRESENCE" : "NOPRESENCE"})) << seconds;
    // Starting left at the panel width and right at -1 means no bright pixel leaves right below
    // left, which the next assertion reports as no text.
    int left = 610, right = -1;
    for (int y = text.top(); y <= text.bottom(); ++y)
      for (int x = text.left(); x <= text.right(); ++x)
        if (Pixel(x, y).lightness() > 200) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << "no text drawn for " << seconds;
    EXPECT_NEAR((left + right) / 2.0, 551, 2.5) << seconds;
  }
}

TEST_F(TPanelTest, SlidersAndButtonsFollowTheirRolesStates) {
  // Slider 1 has an empty name and blind 2 an invalid one. Light 2, blind 3 and the fan-max
  // request are left unbound by the MakeWindow call below.
  fNames[grLight1Dimmer] = "";             // empty: hidden, no cross
  fNames[grBlinds2Setpoint] = "no-valid";  // invalid: hidden, buttons off, cross
  MakeWindow({grLight2Dimmer, grBlinds3Setpoint, grFanMaxRequest});
  TPanelForm &f = Form();
  Repaint(false);

  EXPECT_FALSE(f.sliderLight[0]->isHidden());
  EXPECT_TRUE(f.sliderLight[0]->isEnabled());
  EXPECT_TRUE(f.sliderLight[1]->isHidden());
  EXPECT_TRUE(f.sliderLight[2]->isHidden()) << "unbound";
  EXPECT_FALSE(f.sliderLight[2]->isEnabled());
  // The background behind each light slider shows SLIDER_ACTIVE only for the visible slider;
  // hidden ones, whether empty or unbound, show SLIDER_EMPTY.
  EXPECT_TRUE(Shows(QRect(27, 102, 38, 149), {"SLIDER_ACTIVE"}));
  EXPECT_TRUE(Shows(QRect(87, 102, 38, 149), {"SLIDER_EMPTY"}));
  EXPECT_TRUE(Shows(QRect(147, 102, 38, 149), {"SLIDER_EMPTY"}));

  EXPECT_FALSE(f.sliderBlind[0]->isHidden());
  EXPECT_TRUE(f.btnBlindUp[0]->isEnabled());
  EXPECT_TRUE(f.btnBlindDown[0]->isEnabled());
  EXPECT_TRUE(f.sliderBlind[2]->isHidden());
  EXPECT_FALSE(f.btnBlindUp[2]->isEnabled());
  // Blind 2's invalid name crosses its box 391..421 by 101..251 at the centre (406, 176), even
  // without the error flag.
  EXPECT_TRUE(RedNear(406, 176, 2));
  EXPECT_TRUE(f.sliderBlind[3]->isHidden());
  EXPECT_FALSE(f.btnBlindDown[3]->isEnabled());

  EXPECT_TRUE(f.btnThermoUp->isEnabled());
  EXPECT_TRUE(f.btnThermoOnOff->isEnabled());
  EXPECT_TRUE(f.btnThermoDown->isEnabled());
  EXPECT_TRUE(f.btnFanLimit->isEnabled());
  EXPECT_FALSE(f.btnFanMax->isEnabled()) << "unbound";
  EXPECT_TRUE(f.btnOpenDoor->isEnabled());

  // Under the error flag every slider is hidden and every listed button is disabled, bound or not.
  Repaint(true);
  for (QSlider *slider : f.sliderLight) EXPECT_TRUE(slider->isHidden());
  for (QSlider *slider : f.sliderBlind) EXPECT_TRUE(slider->isHidden());
  EXPECT_FALSE(f.sliderLight[0]->isEnabled());
  for (TskiPNGButton *b :
       {f.btnThermoUp, f.btnThermoOnOff, f.btnThermoDown, f.btnFanLimit, f.btnOpenDoor, f.btnBlindUp[0]})
    EXPECT_FALSE(b->isEnabled());

  Repaint(false);
  EXPECT_FALSE(f.sliderLight[0]->isHidden());
  // DisableControls is checked directly: it disables the light sliders and the buttons, but a
  // blind slider stays enabled until a repaint.
  fWindow->DisableControls();
  EXPECT_FALSE(f.sliderLight[0]->isEnabled());
  EXPECT_FALSE(f.btnOpenDoor->isEnabled());
  EXPECT_TRUE(f.sliderBlind[0]->isEnabled()) << "the blind sliders are left to the repaint";
}

TEST_F(TPanelTest, TheUnconfiguredPlaceholderNameShowsTheUnboundState) {
  // A name of nullopt gives every role the placeholder name, which must act like an unbound role:
  // no red anywhere on the 610×370 panel.
  for (int role = 0; role < GadgetRoleCount; ++role) fNames[role] = std::nullopt;
  MakeWindow();
  Repaint(false);
  EXPECT_EQ(fSession->GadgetVarList().Items(grLight0OnOff)->Name(), GadgetNullName);
  EXPECT_FALSE(AnyRed(QRect(0, 0, 610, 370)));
  EXPECT_TRUE(Shows(QRect(20, 287, 50, 50), {"LIGHTOFF"}));
  EXPECT_TRUE(Form().sliderLight[0]->isHidden());
  EXPECT_FALSE(Form().btnThermoUp->isEnabled());
}

TEST(ScaleFontSizeTest, RescalesToNinetySixDotsPerInch) {
  EXPECT_EQ(TRoomPanel::ScaleFontSize(14, 96), 14);
  // 14 * 96 / 120 = 11.2, which rounds to 11.
  EXPECT_EQ(TRoomPanel::ScaleFontSize(14, 120), 11);
  // 5 * 96 / 192 = 2.5 rounds down to 2, while 7 * 96 / 192 = 3.5 rounds up to 4.
  EXPECT_EQ(TRoomPanel::ScaleFontSize(5, 192), 2) << "2.5: halves to even";
  EXPECT_EQ(TRoomPanel::ScaleFontSize(7, 192), 4) << "3.5: halves to even";
}

TEST_F(TPanelTest, EveryControlLiesAtItsBounds) {
  MakeWindow();
  TPanelForm &f = Form();
  struct TBounds {
    const char *Name;
    QWidget *Control;
    QRect Bounds;
  };
  // A height of 0 in this table means the control's height is not compared.
  std::vector<TBounds> table = {
      {"backgroundSablona", f.backgroundSablona, QRect(0, 0, 610, 370)},
      {"btnThermoUp", f.btnThermoUp, QRect(446, 13, 40, 20)},
      {"btnThermoOnOff", f.btnThermoOnOff, QRect(446, 35, 40, 20)},
      {"btnThermoDown", f.btnThermoDown, QRect(446, 57, 40, 20)},
      {"btnFanLimit", f.btnFanLimit, QRect(510, 233, 40, 20)},
      {"btnFanMax", f.btnFanMax, QRect(552, 233, 40, 20)},
      {"btnOpenDoor", f.btnOpenDoor, QRect(531, 292, 40, 40)},
      {"lblOutdoorVal", f.Outdoor.Label, QRect(7, 14, 105, 0)},
      {"lblHumidityVal", f.Humidity.Label, QRect(115, 14, 105, 0)},
      {"lblIndoorVal", f.Indoor.Label, QRect(220, 14, 105, 0)},
      {"lblSetpointVal", f.Setpoint.Label, QRect(330, 14, 108, 0)},
      {"imgOutdoorTempErrorOverlay", f.Outdoor.Overlay, QRect(19, 32, 93, 30)},
      {"imgHumidityTempErrorOverlay", f.Humidity.Overlay, QRect(124, 32, 93, 30)},
      {"imgIndoorTempErrorOverlay", f.Indoor.Overlay, QRect(229, 32, 93, 30)},
      {"imgSetpointTempErrorOverlay", f.Setpoint.Overlay, QRect(336, 32, 93, 30)},
      {"lblOutdoor", f.lblOutdoor, QRect(5, 62, 108, 0)},
      {"lblHumidity", f.lblHumidity, QRect(118, 62, 102, 0)},
      {"lblIndoor", f.lblIndoor, QRect(223, 62, 102, 0)},
      {"lblSetpoint", f.lblSetpoint, QRect(331, 62, 108, 0)},
      {"lblLights", f.lblLights, QRect(20, 340, 230, 24)},
      {"lblBlinds", f.lblBlinds, QRect(263, 340, 222, 24)},
      {"lblPresence", f.lblPresence, QRect(501, 161, 100, 24)},
      {"lblFan", f.lblFan, QRect(501, 253, 100, 24)},
      {"lblOpen", f.lblOpen, QRect(501, 340, 100, 24)},
  };
  // The four lights and four blinds repeat every 60 pixels: for n = 2, imgLight lies at x = 140
  // and btnBlindUp at x = 385.
  for (int n = 0; n < 4; ++n) {
    table.push_back({"imgLight", f.imgLight[n], QRect(20 + 60 * n, 287, 50, 50)});
    table.push_back({"sliderLight", f.sliderLight[n], QRect(31 + 60 * n, 101, 30, 150)});
    table.push_back({"lblLight", f.lblLight[n], QRect(22 + 60 * n, 254, 50, 22)});
    table.push_back({"sliderBlind", f.sliderBlind[n], QRect(271 + 60 * n, 101, 30, 150)});
    table.push_back({"lblBlind", f.lblBlind[n], QRect(262 + 60 * n, 254, 50, 22)});
    table.push_back({"btnBlindUp", f.btnBlindUp[n], QRect(265 + 60 * n, 291, 40, 20)});
    table.push_back({"btnBlindDown", f.btnBlindDown[n], QRect(265 + 60 * n, 313, 40, 20)});
  }
  for (const TBounds &b : table) {
    ASSERT_NE(b.Control, nullptr) << b.Name;
    EXPECT_EQ(b.Control->pos(), b.Bounds.topLeft()) << b.Name;
    EXPECT_EQ(b.Control->width(), b.Bounds.width()) << b.Name;
    // The markup labels' height follows their text.
    if (b.Bounds.height() > 0) {
      EXPECT_EQ(b.Control->height(), b.Bounds.height()) << b.Name;
    }
  }
  EXPECT_EQ(f.imgLight[0]->toolTip(), "Light on/off");
  // The tooltips use a comma as the decimal mark, and the tests compare them character for
  // character.
  EXPECT_EQ(f.btnThermoUp->toolTip(), "Increase setpoint by 0,5 degrees");
  EXPECT_EQ(f.btnThermoDown->toolTip(), "Decrease setpoint by 0,5 degrees");
  EXPECT_EQ(f.btnFanMax->toolTip(), "Fan max on/off");
  EXPECT_EQ(f.btnOpenDoor->toolTip(), "Open door");
}
