// The panel in German, French and Italian (run at 1x and 2x): the designed
// captions, the first-start hint and the screen reader's words in the
// language, every text within its place as the readings are, the readings with
// the locale's decimal comma, and what goes to the controller the same bytes
// as on an English desktop, against duradez-sim.
#include "tests/panel/PanelFixture.h"

#include "app/Language.h"
#include "panel/uValueText.h"
#include "tests/support/SessionAccess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TextFile.h"
#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

namespace {

// What each language calls a few things: enough to see that the panel
// speaks it and not English.
struct TLanguage {
  const char *Code;
  const char *Outdoor, *Lights;  // two designed captions
  const char *Light1;            // the first light's accessible name
  const char *Indoor;            // the indoor reading's accessible name
  const char *NotSetUp;          // the start of the first-start hint
};
const TLanguage kLanguages[] = {
    {"de", "außen", "Licht", "Licht 1", "Raumtemperatur", "Nicht eingerichtet"},
    {"fr", "extérieur", "éclairage", "Lumière 1", "Température intérieure", "Non configuré"},
    {"it", "esterno", "luci", "Luce 1", "Temperatura interna", "Non configurato"},
};

void PrintTo(const TLanguage &ALanguage, std::ostream *AOut) { *AOut << ALanguage.Code; }

QString Accessible(QWidget *AWidget, QAccessible::Text AText) {
  QAccessibleInterface *face = QAccessible::queryAccessibleInterface(AWidget);
  return face ? face->text(AText) : QString();
}

// A markup label on one line within its width, at its designed height: the
// readings' rule.
::testing::AssertionResult FitsLikeAReading(const TMDLabel &ALabel, int AHeight) {
  if (ALabel.LinesCount() != 1)
    return ::testing::AssertionFailure() << ALabel.LinesCount() << " lines for " << ALabel.Caption().toStdString();
  if (ALabel.Lines().front()->FLineWidth > ALabel.width())
    return ::testing::AssertionFailure() << ALabel.Lines().front()->FLineWidth << " px for " << ALabel.width();
  if (ALabel.height() > AHeight) return ::testing::AssertionFailure() << "grew to " << ALabel.height() << " px";
  return ::testing::AssertionSuccess();
}

// A plain label's text within its place, in the font it is drawn with.
::testing::AssertionResult FitsItsPlace(const QLabel &ALabel) {
  const QFontMetrics metrics(ALabel.font());
  const int width = metrics.horizontalAdvance(ALabel.text());
  if (width > ALabel.contentsRect().width())
    return ::testing::AssertionFailure() << "\"" << ALabel.text().toStdString() << "\" is " << width << " px in "
                                         << ALabel.contentsRect().width();
  if (metrics.height() > ALabel.contentsRect().height())
    return ::testing::AssertionFailure() << "\"" << ALabel.text().toStdString() << "\" is " << metrics.height()
                                         << " px high in " << ALabel.contentsRect().height();
  return ::testing::AssertionSuccess();
}

}  // namespace

class LanguageTest : public TPanelTest, public ::testing::WithParamInterface<TLanguage> {
protected:
  void SetUp() override {
    TPanelTest::SetUp();
    ASSERT_TRUE(InstallTranslations(QLocale(QString::fromLatin1(GetParam().Code))));
  }
  void TearDown() override {
    TPanelTest::TearDown();
    fSim.reset();
    InstallTranslations(QLocale::c());
  }

  // The panel on a session against the simulator's demo room, in psRun.
  void StartRoom() {
    const std::string settings = fDir.File("sim.reg");
    fSim = std::make_unique<TSimProcess>(std::vector<std::string>{"--frozen", "--write-settings", settings});
    std::ofstream(fDir.File("user.reg"), std::ios::binary | std::ios::trunc)
        << ReadTextFile(settings) << "\"EthernetAdapterID\"=\"lo\"\n";
    MakeSessionAndPanel();
    TSessionTestAccess::SetProgramState(*fSession, psInit);
    Pass();
    Show();
  }
  void Pass(std::uint32_t AMs = 600) {
    fClock.Advance(AMs);
    fSession->timUpdateTimer();
  }
  // The data of the WriteRandom that the setpoint's up button sends.
  std::string SetpointUpWrite() {
    const std::size_t mark = fSim->Log().size();
    QTest::mouseClick(Form().btnThermoUp, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    Pass(200);
    const std::vector<TSimLogEntry> log = fSim->Log();
    for (std::size_t i = mark; i < log.size(); ++i)
      if (log[i].command == 0x34) return log[i].dataHex;
    return {};
  }

  std::unique_ptr<TSimProcess> fSim;
};

TEST_P(LanguageTest, TheDesignedCaptionsAndTheHintSpeakTheLanguageAndFitTheirPlaces) {
  const TLanguage &l = GetParam();
  // As the controls are made, before any settings replace the designed captions.
  fSession = std::make_unique<TRoomSession>(nullptr, &fClock);
  fWindow = std::make_unique<TRoomPanel>(*fSession);
  TPanelForm f;
  CreatePanelControls(*fWindow, f);
  EXPECT_EQ(f.lblOutdoor->Caption(), QString::fromUtf8(l.Outdoor));
  EXPECT_EQ(f.lblLights->text(), QString::fromUtf8(l.Lights));
  // The markup captions' designed place is 24 pixels high.
  for (TMDLabel *caption : {f.lblOutdoor, f.lblHumidity, f.lblIndoor, f.lblSetpoint}) {
    SCOPED_TRACE(caption->Caption().toStdString());
    EXPECT_NE(caption->Caption(), QString());
    EXPECT_TRUE(FitsLikeAReading(*caption, 24));
  }
  for (QLabel *caption : {f.lblLights, f.lblBlinds, f.lblPresence, f.lblFan, f.lblOpen}) {
    EXPECT_NE(caption->text(), QString());
    EXPECT_TRUE(FitsItsPlace(*caption));
  }

  // Without settings the hint says what to do.
  fNoKey = true;
  MakeWindow();
  auto *hint = fWindow->findChild<QLabel *>(QStringLiteral("lblSetUpHint"));
  ASSERT_NE(hint, nullptr);
  ASSERT_FALSE(fSession->IsSetUp());
  EXPECT_TRUE(hint->isVisibleTo(fWindow.get()));
  EXPECT_TRUE(hint->text().startsWith(QString::fromUtf8(l.NotSetUp))) << hint->text().toStdString();
  EXPECT_TRUE(FitsItsPlace(*hint));

  // The widest readings, with the decimal comma, by the same rule.
  fNoKey = false;
  MakeWindow();
  Set(grThermostatActive, Variant(std::int32_t{1}));
  const int height = Form().Outdoor.Label->height();
  for (std::int32_t value : {-999, -125, 1000, 215}) {
    Set(grOutdoorTemperature, Variant(value));
    Set(grThermostatSetpoint, Variant(value * 10));
    Repaint();
    EXPECT_TRUE(Form().Outdoor.Label->Caption().contains(QLatin1Char(','))) << value;
    EXPECT_TRUE(FitsLikeAReading(*Form().Outdoor.Label, height)) << value;
    EXPECT_TRUE(FitsLikeAReading(*Form().Setpoint.Label, height)) << value * 10;
  }
}

// duradez-ctl setup and the demo write the designed English captions into the
// settings: those are shown in the language. What a person wrote there is
// shown as written, also where it differs from a designed text by markup only.
TEST_P(LanguageTest, DesignedCaptionsInTheSettingsSpeakTheLanguageOthersStayAsWritten) {
  fExtraHive =
      "\"OutdoorTemperatureCaption\"=\"outdoor\"\r\n"
      "\"RelativeHumidityCaption\"=\"<b>humidity</b>\"\r\n"
      "\"IndoorTemperatureCaption\"=\"Büro\"\r\n"
      "\"ThermostatSetpointCaption\"=\"setpoint\"\r\n"
      "\"LightsCaption\"=\"lights\"\r\n"
      "\"BlindsCaption\"=\"Rollos\"\r\n"
      "\"PresenceTimerCaption\"=\"presence\"\r\n"
      "\"FanCoilCaption\"=\"fan coil\"\r\n"
      "\"DoorOpenCaption\"=\"open\"\r\n";
  MakeWindow();
  TPanelForm &f = Form();
  EXPECT_EQ(f.lblOutdoor->Caption(), QString::fromUtf8(GetParam().Outdoor));
  EXPECT_EQ(f.lblLights->text(), QString::fromUtf8(GetParam().Lights));
  EXPECT_EQ(f.lblSetpoint->Caption(), TRoomPanel::tr("setpoint"));
  EXPECT_EQ(f.lblOpen->text(), TRoomPanel::tr("open"));
  EXPECT_EQ(f.lblHumidity->Caption(), QStringLiteral("<b>humidity</b>"));
  EXPECT_EQ(f.lblIndoor->Caption(), QStringLiteral("Büro"));
  EXPECT_EQ(f.lblBlinds->text(), QStringLiteral("Rollos"));
  // The reading under a translated designed caption keeps its own name.
  EXPECT_EQ(Accessible(f.Indoor.Label, QAccessible::Name), QStringLiteral("Büro"));
  EXPECT_EQ(Accessible(f.Outdoor.Label, QAccessible::Name), TRoomPanel::tr("Outdoor temperature"));
}

TEST_P(LanguageTest, AReadingOf21_5IsShownAndReadAs21Comma5) {
  MakeWindow();
  Set(grIndoorTemperature, Variant(std::int32_t{215}));
  Set(grRelativeHumidity, Variant(std::int32_t{45}));
  Repaint();
  TPanelForm &f = Form();
  EXPECT_EQ(f.Indoor.Label->Caption(), "<b><fs:37>21,</fs><fs:31>5</fs><b>");
  EXPECT_EQ(Accessible(f.Indoor.Label, QAccessible::Value), QStringLiteral("21,5 °C"));
  EXPECT_EQ(Accessible(f.Indoor.Label, QAccessible::Name), QString::fromUtf8(GetParam().Indoor));
  EXPECT_TRUE(Accessible(f.Humidity.Label, QAccessible::Value).startsWith(QStringLiteral("45"))) << "no decimals";
}

TEST_P(LanguageTest, TheScreenReaderHearsTheLanguage) {
  MakeWindow();
  Set(grLight0OnOff, Variant(std::int32_t{1}));
  Repaint();
  TPanelForm &f = Form();
  EXPECT_EQ(Accessible(f.imgLight[0], QAccessible::Name), QString::fromUtf8(GetParam().Light1));
  // Every name and description the panel gives differs from the English one,
  // except where the word is the same in both (a "Timer", a "Dimmer").
  const struct {
    QWidget *Widget;
    const char *English;
  } named[] = {
      {f.btnThermoUp, "Setpoint up"},     {f.btnOpenDoor, "Door opener"},           {f.sliderBlind[1], "Blind 2"},
      {f.btnFanLimit, "Fan speed limit"}, {f.Outdoor.Label, "Outdoor temperature"},
  };
  for (const auto &n : named) {
    const QString name = Accessible(n.Widget, QAccessible::Name);
    EXPECT_FALSE(name.isEmpty()) << n.English;
    EXPECT_NE(name, QString::fromLatin1(n.English));
  }
  EXPECT_NE(Accessible(f.btnThermoUp, QAccessible::Description), QStringLiteral("Increase setpoint by 0,5 degrees"));
  EXPECT_FALSE(Accessible(f.imgLight[0], QAccessible::Description).endsWith(QStringLiteral(": on")));
}

// What the panel sends is numbers: the same bytes whatever the desktop speaks.
TEST_P(LanguageTest, TheControllerGetsTheSameBytesAsFromAnEnglishDesktop) {
  InstallTranslations(QLocale::c());
  StartRoom();
  ASSERT_EQ(fSession->ProgramState(), psRun);
  const QString englishSetpoint = Form().Setpoint.Label->Caption();
  const std::string english = SetpointUpWrite();
  ASSERT_FALSE(english.empty());
  fWindow.reset();
  fSession.reset();
  fSim.reset();

  ASSERT_TRUE(InstallTranslations(QLocale(QString::fromLatin1(GetParam().Code))));
  StartRoom();
  ASSERT_EQ(fSession->ProgramState(), psRun);
  QString setpoint = englishSetpoint;
  EXPECT_EQ(Form().Setpoint.Label->Caption(), setpoint.replace(QLatin1Char('.'), QLatin1Char(',')));
  EXPECT_EQ(SetpointUpWrite(), english);
}

// A language added to translations/ is tested here too: the table above names
// every shipped one.
TEST(ShippedLanguagesTest, TheTestsCoverEveryShippedLanguage) {
  QStringList tested;
  for (const TLanguage &l : kLanguages) tested << QString::fromLatin1(l.Code);
  EXPECT_EQ(ShippedLanguages(), tested);
  // Any other language speaks English, with the point.
  EXPECT_FALSE(InstallTranslations(QLocale(QStringLiteral("es_ES"))));
  EXPECT_EQ(TRoomPanel::tr("outdoor"), QStringLiteral("outdoor"));
  InstallTranslations(QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<TLanguage> &AInfo) {
                           return std::string(AInfo.param.Code);
                         });
