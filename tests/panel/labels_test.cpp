// The four value readings, the nine captions from the settings and the
// tray's temperature picture.
#include "tests/panel/PanelFixture.h"

#include "panel/uValueText.h"
#include "platform/Registry.h"
#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"

#include <cstdint>

#include <QRegularExpression>
#include <QSignalSpy>

// Values are in tenths for temperatures and setpoints and whole percent for humidity. Temperatures
// stay within -999..999 and show stars beyond; setpoints have no such limit, down to INT32_MIN.
// Humidity outside 0..100 shows "**%" with no fraction. A sign is kept even when the whole part is
// 0, as in -5 shown as "-0." and "5".
TEST(ReadingTextTest, PartsOfTheReadings) {
  struct TCase {
    TValueReadingKind Kind;
    std::int32_t Value;
    const char *Whole, *Fraction;
  };
  const TCase cases[] = {
      {vrTemperature, 215, "21.", "5"},   {vrTemperature, -5, "-0.", "5"},
      {vrTemperature, -125, "-12.", "5"}, {vrTemperature, 1000, "**.", "*"},
      {vrTemperature, -1000, "**.", "*"}, {vrTemperature, 999, "99.", "9"},
      {vrTemperature, -999, "-99.", "9"}, {vrTemperature, 0, "0.", "0"},
      {vrTemperature, -10, "-1.", "0"},   {vrSetpoint, 1000, "100.", "0"},
      {vrSetpoint, -5, "-0.", "5"},       {vrSetpoint, INT32_MIN, "-214748364.", "8"},
      {vrHumidity, 45, "45", ""},         {vrHumidity, 101, "**%", ""},
      {vrHumidity, 100, "100", ""},       {vrHumidity, -1, "**%", ""},
      {vrHumidity, 0, "0", ""},
  };
  for (const TCase &c : cases) {
    const TReadingParts parts = ReadingParts(c.Kind, c.Value);
    EXPECT_EQ(parts.Whole, c.Whole) << int(c.Kind) << " " << c.Value;
    EXPECT_EQ(parts.Fraction, c.Fraction) << int(c.Kind) << " " << c.Value;
  }
  // By default the whole part is drawn at size 37 and the fraction at 31.
  EXPECT_EQ(ReadingMarkup({"21.", "5"}), "<b><fs:37>21.</fs><fs:31>5</fs><b>");
}

// 22.5 rounds to 22 and 23.5 to 24, the even neighbour, and -1.5 goes to -2. A double far beyond
// the int range clamps to INT32_MAX.
TEST(ReadingTextTest, WholeDegreesRoundHalvesToEven) {
  EXPECT_EQ(WholeDegrees(215), 22);
  EXPECT_EQ(WholeDegrees(225), 22);
  EXPECT_EQ(WholeDegrees(235), 24);
  EXPECT_EQ(WholeDegrees(-15), -2);
  EXPECT_EQ(WholeDegrees(1e12), INT32_MAX);
}

class LabelsTest : public TPanelTest {
protected:
  // Returns the markup that the reading's label currently shows.
  QString Caption(TValueReading &AReading) { return AReading.Label->Caption(); }
  static QString Markup(const char *AWhole, const char *AFraction) { return ReadingMarkup({AWhole, AFraction}); }
  // Set in EveryReadingStaysOnOneLineOnItsBaseline from the indoor label's height while it shows
  // "0.0" at the designed sizes.
  int fDesignedHeight = 0;
};

TEST_F(LabelsTest, BoundReadingsShowTheirValues) {
  MakeWindow();
  Set(grOutdoorTemperature, Variant(std::int32_t{-125}));
  Set(grRelativeHumidity, Variant(std::int32_t{45}));
  // A double value is accepted as well: 215.4 shows as 21.5.
  Set(grIndoorTemperature, Variant(215.4));
  Set(grThermostatSetpoint, Variant(std::int32_t{1000}));
  Set(grThermostatActive, Variant(std::int32_t{1}));
  Repaint();
  // Too wide at the designed sizes: the same parts, drawn smaller to fit.
  EXPECT_EQ(Caption(Form().Outdoor), ReadingMarkup({"-12.", "5"}, 36));
  EXPECT_EQ(Caption(Form().Humidity), Markup("45", ""));
  EXPECT_EQ(Caption(Form().Indoor), Markup("21.", "5"));
  EXPECT_EQ(Caption(Form().Setpoint), ReadingMarkup({"100.", "0"}, 33));
  // With no error flag, every bound reading shows its text and hides its error overlay.
  for (TValueReading *r : {&Form().Outdoor, &Form().Humidity, &Form().Indoor, &Form().Setpoint}) {
    EXPECT_FALSE(r->Label->isHidden());
    EXPECT_TRUE(r->Overlay->isHidden());
  }
}

TEST_F(LabelsTest, TheSetpointShowsThePlaceholderWhileTheThermostatIsOff) {
  MakeWindow();
  Set(grThermostatSetpoint, Variant(std::int32_t{215}));
  Set(grThermostatActive, Variant(std::int32_t{0}));
  Repaint();
  EXPECT_EQ(Caption(Form().Setpoint), ReadingMarkup(kPlaceholderParts));

  // The first window is destroyed before the second is made, so only one panel exists on the
  // session at a time.
  fWindow.reset();
  // Built without grThermostatActive in the binding, the setpoint no longer depends on a
  // thermostat switch.
  MakeWindow({grThermostatActive});
  Set(grThermostatSetpoint, Variant(std::int32_t{215}));
  Repaint();
  EXPECT_EQ(Caption(Form().Setpoint), Markup("21.", "5")) << "without a thermostat switch the setpoint always shows";
}

TEST_F(LabelsTest, NameStatesAndTheErrorFlagDecideBetweenTextAndOverlay) {
  fNames[grOutdoorTemperature] = "";          // empty: placeholder
  fNames[grRelativeHumidity] = std::nullopt;  // unconfigured: valid, unbound
  fNames[grIndoorTemperature] = "1nvalid";    // invalid: overlay always
  MakeWindow({grThermostatSetpoint});
  TPanelForm &f = Form();
  // The argument is the error flag. Without it, an empty name gives the placeholder, an unbound
  // role gives dashes ("--" for humidity, "--.-" for the setpoint), and an invalid name shows the
  // overlay anyway.
  Repaint(false);
  EXPECT_EQ(Caption(f.Outdoor), ReadingMarkup(kPlaceholderParts));
  EXPECT_EQ(Caption(f.Humidity), Markup("--", ""));
  EXPECT_TRUE(f.Indoor.Label->isHidden());
  EXPECT_FALSE(f.Indoor.Overlay->isHidden());
  EXPECT_EQ(Caption(f.Setpoint), Markup("--.", "-"));
  EXPECT_FALSE(f.Setpoint.Label->isHidden());
  EXPECT_TRUE(f.Setpoint.Overlay->isHidden());

  // With the error flag set, every reading except the one with an empty name switches to its
  // overlay, the unbound ones included.
  Repaint(true);
  EXPECT_FALSE(f.Outdoor.Label->isHidden()) << "an empty name shows its placeholder also in error";
  for (TValueReading *r : {&f.Humidity, &f.Indoor, &f.Setpoint}) {
    EXPECT_TRUE(r->Label->isHidden());
    EXPECT_FALSE(r->Overlay->isHidden());
  }
}

TEST_F(LabelsTest, TheTrayPictureFollowsTheWholeDegrees) {
  MakeWindow();
  QSignalSpy changed(fWindow.get(), &TRoomPanel::TrayIconChanged);
  Set(grIndoorTemperature, Variant(std::int32_t{215}));
  Repaint();
  // 215 is 21.5 degrees, which rounds half to even to 22.
  EXPECT_EQ(fWindow->RoomTemp(), 22);
  ASSERT_EQ(changed.count(), 1);
  const QImage picture = fWindow->TrayTemperaturePicture();
  ASSERT_EQ(picture.size(), QSize(16, 16));
  // The corner pixel is background, and the background is made transparent. The white count below
  // shows that digits were drawn.
  EXPECT_EQ(qAlpha(picture.pixel(15, 15)), 0) << "the silver background is transparent";
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (picture.pixel(x, y) == qRgb(255, 255, 255)) ++white;
  EXPECT_GT(white, 10);

  // 22.5 also rounds to 22, so the icon is not rebuilt and no signal is sent. 23.5 rounds to 24,
  // which changes it.
  Set(grIndoorTemperature, Variant(std::int32_t{225}));
  Repaint();
  EXPECT_EQ(changed.count(), 1) << "22 again";
  Set(grIndoorTemperature, Variant(std::int32_t{235}));
  Repaint();
  EXPECT_EQ(fWindow->RoomTemp(), 24);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_NE(fWindow->TrayTemperaturePicture(), picture);
  Repaint(true);
  EXPECT_EQ(changed.count(), 2) << "the error flag leaves the tray alone";
}

TEST_F(LabelsTest, AZeroRoomTemperatureWaitsForAnotherOneFirst) {
  MakeWindow();
  QSignalSpy changed(fWindow.get(), &TRoomPanel::TrayIconChanged);
  // 4 tenths round to 0 whole degrees, so no icon is made and the picture stays null.
  Set(grIndoorTemperature, Variant(std::int32_t{4}));
  Repaint();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(fWindow->TrayTemperaturePicture().isNull());
}

// The colour of the bottom-left pixel, here the silver fill, becomes transparent everywhere, so
// (0,0) turns clear as well. Other colours keep full opacity.
TEST(TemperatureIconTest, OnlyTheBottomLeftColourBecomesTransparent) {
  QImage bitmap(16, 16, QImage::Format_ARGB32);
  bitmap.fill(QColor(0xC0, 0xC0, 0xC0));
  bitmap.setPixel(3, 3, qRgb(0, 0, 0));
  bitmap.setPixel(4, 3, qRgb(255, 255, 255));
  const QImage icon =
      TRoomPanel::MakeTemperatureIcon(bitmap).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(icon.pixel(3, 3), qRgb(0, 0, 0)) << "black stays opaque";
  EXPECT_EQ(icon.pixel(4, 3), qRgb(255, 255, 255));
}

TEST_F(LabelsTest, CaptionsComeFromTheSettings) {
  // Settings lines in registry file form with CRLF endings. No LightsCaption value is given, to
  // check what a missing value does.
  fExtraHive =
      "\"OutdoorTemperatureCaption\"=\"<i>outside</i>\"\r\n"
      "\"RelativeHumidityCaption\"=\"humidity\"\r\n"
      "\"IndoorTemperatureCaption\"=\"room\"\r\n"
      "\"ThermostatSetpointCaption\"=\"target\"\r\n"
      "\"BlindsCaption\"=\"<b>shades</b>\"\r\n"
      "\"PresenceTimerCaption\"=\"here\"\r\n"
      "\"FanCoilCaption\"=\"fan\"\r\n"
      "\"DoorOpenCaption\"=\"door\"\r\n";
  MakeWindow();
  TPanelForm &f = Form();
  EXPECT_EQ(f.lblOutdoor->Caption(), "<i>outside</i>");
  EXPECT_EQ(f.lblIndoor->Caption(), "room");
  EXPECT_EQ(f.lblSetpoint->Caption(), "target");
  // Markup labels take the setting as markup, while the plain blinds label shows the tags as
  // literal text.
  EXPECT_EQ(f.lblBlinds->text(), "<b>shades</b>") << "plain captions show their text unchanged";
  EXPECT_EQ(f.lblBlinds->textFormat(), Qt::PlainText);
  EXPECT_EQ(f.lblOpen->text(), "door");
  EXPECT_EQ(f.lblLights->text(), "") << "a missing value empties its caption";
}

TEST_F(LabelsTest, WithoutTheSettingsKeyTheCaptionsStayAsTheyAre) {
  fNoKey = true;
  MakeWindow();
  TPanelForm &f = Form();
  // The window's set-up creates the key when it reads the role names; without it
  // the captions keep their texts.
  TRegistry reg(rkCurrentUser);
  // Deleting the key after the window is built leaves ReadCaptions with nothing to read.
  ASSERT_TRUE(reg.DeleteKey(TRoomSession::SettingsKey));
  f.lblOutdoor->SetCaption("outdoor");
  f.lblLights->setText("lights");
  f.lblOpen->setText("open");
  fWindow->ReadCaptions();
  EXPECT_EQ(f.lblOutdoor->Caption(), QString("outdoor"));
  EXPECT_EQ(f.lblLights->text(), QString("lights"));
  EXPECT_EQ(f.lblOpen->text(), QString("open"));
}

TEST_F(LabelsTest, TheDesignedCaptions) {
  // Before the settings are read, as the controls are made.
  fSession = std::make_unique<TRoomSession>(nullptr, &fClock);
  fWindow = std::make_unique<TRoomPanel>(*fSession);
  TPanelForm f;
  CreatePanelControls(*fWindow, f);
  EXPECT_EQ(f.lblOutdoor->Caption(), QString("outdoor"));
  EXPECT_EQ(f.lblHumidity->Caption(), QString("humidity"));
  EXPECT_EQ(f.lblIndoor->Caption(), QString("indoor"));
  EXPECT_EQ(f.lblSetpoint->Caption(), QString("setpoint"));
  EXPECT_EQ(f.lblLights->text(), QString("lights"));
  EXPECT_EQ(f.lblBlinds->text(), QString("blinds"));
  EXPECT_EQ(f.lblPresence->text(), QString("presence"));
  EXPECT_EQ(f.lblFan->text(), QString("fan coil"));
  EXPECT_EQ(f.lblOpen->text(), QString("open"));
}

TEST_F(LabelsTest, ACaptionThatIsNoTextStopsTheReadingButNotTheWindow) {
  // The blinds caption is a number, not text. The lights caption comes before it and is applied;
  // the fan caption comes after it and never is.
  fExtraHive = "\"LightsCaption\"=\"lamps\"\r\n\"BlindsCaption\"=dword:00000001\r\n\"FanCoilCaption\"=\"fan\"\r\n";
  MakeWindow();
  EXPECT_EQ(Form().lblLights->text(), "lamps");
  EXPECT_EQ(Form().lblFan->text(), "fan coil") << "captions after the bad one keep their designed text";
  // Reading again throws, although MakeWindow above finished and the window exists.
  EXPECT_THROW(fWindow->ReadCaptions(), ERegistryException);
}

// Values too wide for their labels at the designed sizes (a winter
// temperature, a high setpoint, the stars of a value out of range) are drawn
// on one line, smaller, on the designed baseline, within the designed space;
// values that fit keep the designed sizes.
TEST_F(LabelsTest, EveryReadingStaysOnOneLineOnItsBaseline) {
  struct TCase {
    int Role;
    std::int32_t Value;
    bool Designed;  // fits at the designed sizes
  };
  // Whether a case fits is given per case: -12.5, -99.9 and 199.5 must shrink, while the stars for
  // 1000 fit at the designed sizes.
  const TCase cases[] = {
      {grOutdoorTemperature, 215, true},   {grOutdoorTemperature, -5, true},   {grOutdoorTemperature, -125, false},
      {grOutdoorTemperature, -999, false}, {grOutdoorTemperature, 1000, true},  // "**.*"
      {grIndoorTemperature, -125, false},  {grIndoorTemperature, 999, true},   {grThermostatSetpoint, 215, true},
      {grThermostatSetpoint, 1995, false}, {grThermostatSetpoint, -999, true}, {grThermostatSetpoint, INT32_MIN, false},
      {grRelativeHumidity, 100, true},     {grRelativeHumidity, 101, true},
  };
  MakeWindow();
  Set(grThermostatActive, Variant(std::int32_t{1}));
  TPanelForm &f = Form();
  Repaint();
  // The indoor label is first measured at "0.0", a value that fits, so fDesignedHeight is the
  // height at the designed sizes before any case can shrink it.
  ASSERT_EQ(Caption(f.Indoor), Markup("0.", "0"));
  fDesignedHeight = f.Indoor.Label->height();
  // Maps a role to its reading. Any role not named falls through to the setpoint.
  auto reading = [&f](int ARole) -> TValueReading & {
    return ARole == grOutdoorTemperature  ? f.Outdoor
           : ARole == grIndoorTemperature ? f.Indoor
           : ARole == grRelativeHumidity  ? f.Humidity
                                          : f.Setpoint;
  };
  // The sliders and thermostat buttons near the readings, which a reading's label must never
  // overlap.
  QList<QWidget *> others;
  for (int n = 0; n < 4; ++n) others << f.sliderLight[n] << f.sliderBlind[n];
  others << f.btnThermoUp << f.btnThermoOnOff << f.btnThermoDown;

  for (const TCase &c : cases) {
    TValueReading &r = reading(c.Role);
    Set(c.Role, Variant(c.Value));
    Repaint();
    const TMDLabel &label = *r.Label;
    SCOPED_TRACE(label.Caption().toStdString());
    ASSERT_EQ(label.LinesCount(), 1) << c.Value;
    EXPECT_LE(label.Lines().front()->FLineWidth, label.width()) << c.Value;
    EXPECT_EQ(label.y() + FirstBaseline(label), r.Top + r.Baseline) << "same baseline " << c.Value;
    EXPECT_GE(label.y(), r.Top) << c.Value;
    // The space of a reading at the designed sizes, which it never leaves.
    const QRect designed(label.x(), r.Top, label.width(), fDesignedHeight);
    EXPECT_TRUE(designed.contains(label.geometry())) << c.Value;
    const TValueReadingKind kind = c.Role == grRelativeHumidity     ? vrHumidity
                                   : c.Role == grThermostatSetpoint ? vrSetpoint
                                                                    : vrTemperature;
    const TReadingParts parts = ReadingParts(kind, c.Value);
    // The label shows the default markup exactly when the case is marked as fitting at the
    // designed sizes.
    EXPECT_EQ(label.Caption() == ReadingMarkup(parts), c.Designed) << c.Value;
    for (QWidget *other : others)
      EXPECT_FALSE(label.geometry().intersects(other->geometry()))
          << c.Value << " over " << other->objectName().toStdString();

    // Just small enough: one point larger would not fit.
    const QRegularExpressionMatch size = QRegularExpression("<fs:(\\d+)>").match(label.Caption());
    ASSERT_TRUE(size.hasMatch());
    if (!c.Designed) {
      // A fixed-size label with the same font and size is given the whole part one point larger.
      // It must wrap or overflow, which shows that the chosen size is the largest that fits.
      TMDLabel probe;
      probe.setFont(label.font());
      probe.SetAutoSizeWidth(false);
      probe.SetAutoSizeHeight(false);
      probe.resize(label.width(), label.height());
      probe.ForceUpdateSize();
      probe.SetCaption(ReadingMarkup(parts, size.captured(1).toInt() + 1));
      EXPECT_TRUE(probe.LinesCount() > 1 || probe.Lines().front()->FLineWidth > probe.width()) << c.Value;
    }
  }
}
