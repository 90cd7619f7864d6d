// The embedded pictures: every one is present, decodes, has its exact size and
// obeys the alpha rule of its kind; masks, backgrounds and the error overlay
// have the shapes the panel relies on; and the committed files are what the
// generator draws today.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "resources/PanelResources.h"
#include "tests/support/Sharpness.h"
#include "tests/support/TempDir.h"

// Test names and failure messages show a picture by its name.
static void PrintTo(const TArtwork &art, std::ostream *out) { *out << art.Name; }

namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Decoded as straight (not premultiplied) ARGB, so alpha and colour can be read apart.
QImage LoadArt(std::string_view path) {
  InitDuradezResources();
  return QImage(ToQString(path)).convertToFormat(QImage::Format_ARGB32);
}

QImage LoadArt(const TArtwork &art) { return LoadArt(art.Path); }

QImage LoadNamed(std::string_view name) {
  const TArtwork *art = FindArtwork(name);
  return art ? LoadArt(*art) : QImage();
}

struct TAlphaRange {
  int Min = 255, Max = 0;
};

TAlphaRange AlphaRange(const QImage &image) {
  TAlphaRange range;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = qAlpha(image.pixel(x, y));
      range.Min = std::min(range.Min, alpha);
      range.Max = std::max(range.Max, alpha);
    }
  return range;
}

int VisiblePixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
  return count;
}

QRgb Rgb(QRgb pixel) { return pixel & 0xFFFFFF; }

// --- every picture of the table ------------------------------------------------

class ArtworkTest : public testing::TestWithParam<TArtwork> {};

// The picture and, where it has one, its double-size twin, with their scales.
std::vector<std::pair<std::string, int>> Scales(const TArtwork &art) {
  std::vector<std::pair<std::string, int>> scales{{std::string(art.Path), 1}};
  if (HasDoubleSizeArt(art)) scales.emplace_back(DoubleSizeArtPath(art.Path), 2);
  return scales;
}

void ExpectTheRuleOfItsKind(const TArtwork &art, const QImage &image);

TEST_P(ArtworkTest, DecodesAtItsSizeAndFollowsTheRuleOfItsKind) {
  const TArtwork &art = GetParam();
  for (const auto &[path, scale] : Scales(art)) {
    SCOPED_TRACE(path);
    const QImage image = LoadArt(path);
    ASSERT_FALSE(image.isNull()) << path << " is missing or does not decode";
    ASSERT_EQ(image.size(), QSize(art.Width, art.Height) * scale);
    ExpectTheRuleOfItsKind(art, image);
  }
}

void ExpectTheRuleOfItsKind(const TArtwork &art, const QImage &image) {
  const TAlphaRange alpha = AlphaRange(image);
  const QPoint centre(image.width() / 2, image.height() / 2);

  switch (art.Kind) {
    case akOpaque:
    case akButtonMask: EXPECT_EQ(alpha.Min, 255) << "must be opaque"; break;
    case akTransparent: EXPECT_EQ(alpha.Max, 0) << "must be fully transparent"; break;
    case akFaint:
      EXPECT_LE(alpha.Max, kFaintAlphaMax) << "off and empty pictures stay at about a tenth";
      EXPECT_GT(alpha.Max, 0) << "an off picture still shows its line art faintly";
      EXPECT_EQ(alpha.Min, 0) << "line art lies on transparency";
      break;
    case akLineArt:
      EXPECT_GE(alpha.Max, 160) << "line art must be clearly visible";
      EXPECT_EQ(alpha.Min, 0) << "line art lies on transparency";
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QRgb pixel = image.pixel(x, y);
          if (qAlpha(pixel) >= 64) {
            ASSERT_TRUE(qRed(pixel) >= 240 && qGreen(pixel) >= 240 && qBlue(pixel) >= 240)
                << "line art is white, pixel (" << x << ", " << y << ")";
          }
        }
      break;
    case akButtonLook:
      // The body is opaque; the rounded-off corners, outside the mask, are not.
      EXPECT_EQ(qAlpha(image.pixel(centre)), 255);
      EXPECT_LT(qAlpha(image.pixel(0, 0)), 128);
      EXPECT_LT(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 128);
      break;
    case akIcon:
      EXPECT_EQ(qAlpha(image.pixel(centre)), 255);
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the icon's tile has rounded corners";
      break;
  }
}

std::string ArtName(const testing::TestParamInfo<TArtwork> &info) { return std::string(info.param.Name); }

INSTANTIATE_TEST_SUITE_P(All, ArtworkTest, testing::ValuesIn(kArtwork), ArtName);

// --- the table and the resources agree -------------------------------------------

TEST(ArtworkTable, EveryEmbeddedPictureIsListed) {
  InitDuradezResources();
  std::set<std::string> listed;
  for (const TArtwork &art : kArtwork)
    for (const auto &[path, scale] : Scales(art)) listed.emplace(path);
  int embedded = 0;
  for (const char *folder : {":/panel", ":/buttons", ":/icons"}) {
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
      const std::string path = it.next().toStdString();
      EXPECT_TRUE(listed.count(path)) << path << " is embedded but not in kArtwork";
      ++embedded;
    }
  }
  EXPECT_EQ(embedded, int(listed.size()));
}

TEST(ArtworkTable, NamesPathsAndLookupsAgree) {
  std::set<std::string_view> names;
  for (const TArtwork &art : kArtwork) {
    EXPECT_TRUE(names.insert(art.Name).second) << art.Name << " is listed twice";
    EXPECT_TRUE(art.Path.ends_with(std::string(art.Name) + ".png") || art.Kind == akIcon) << art.Path;
    EXPECT_EQ(FindArtwork(art.Name), &art);
  }
  EXPECT_EQ(FindArtwork("NOSUCHPICTURE"), nullptr);
  EXPECT_EQ(ButtonArtPath("BLIND_UP", blHover), ":/buttons/BLIND_UP_HOVER.png");
  EXPECT_EQ(ButtonArtPath("OPEN_DOOR", blMask), ":/buttons/OPEN_DOOR_MASK.png");
  EXPECT_EQ(ButtonArtPath("BLIND", blNormal), "") << "a prefix of a button is not a button";
  EXPECT_EQ(ButtonArtPath("NOSUCHBUTTON", blNormal), "");
}

// --- image buttons ------------------------------------------------------------

// The buttons, by their masks' names without "_MASK".
std::vector<std::string> ButtonNames() {
  std::vector<std::string> buttons;
  for (const TArtwork &art : kArtwork)
    if (art.Kind == akButtonMask) buttons.emplace_back(art.Name.substr(0, art.Name.size() - 5));
  return buttons;
}

TEST(ButtonArtwork, MasksAreOutsideOnlyInTheCornersAndInsideElsewhere) {
  for (const std::string &button : ButtonNames()) {
    SCOPED_TRACE(button);
    const QImage mask = LoadArt(ButtonArtPath(button, blMask));
    ASSERT_FALSE(mask.isNull());
    const int w = mask.width(), h = mask.height();
    const QRgb outside = Rgb(mask.pixel(0, h - 1));  // the image button's reference pixel
    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(1, 0), QPoint(0, 1)})
      EXPECT_EQ(Rgb(mask.pixel(corner)), outside) << "corner (" << corner.x() << ", " << corner.y() << ")";
    // A cross through the middle is inside from edge to edge: only the corners are cut.
    for (int x = 0; x < w; ++x) EXPECT_NE(Rgb(mask.pixel(x, h / 2)), outside) << "x " << x;
    for (int y = 0; y < h; ++y) EXPECT_NE(Rgb(mask.pixel(w / 2, y)), outside) << "y " << y;
    int outsideCount = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) outsideCount += Rgb(mask.pixel(x, y)) == outside;
    EXPECT_LE(outsideCount, 4 * 20) << "a few pixels per corner";
  }
}

TEST(ButtonArtwork, FourLooksOfTheMasksSizeThatDifferFromEachOther) {
  for (const std::string &button : ButtonNames()) {
    SCOPED_TRACE(button);
    const QSize size = LoadArt(ButtonArtPath(button, blMask)).size();
    std::vector<QImage> looks;
    for (TButtonLook look : {blNormal, blHover, blPressed, blDisabled}) {
      looks.push_back(LoadArt(ButtonArtPath(button, look)));
      EXPECT_EQ(looks.back().size(), size) << "look " << int(look);
    }
    for (size_t a = 0; a < looks.size(); ++a)
      for (size_t b = a + 1; b < looks.size(); ++b) EXPECT_NE(looks[a], looks[b]) << "looks " << a << " and " << b;
  }
}

// --- panel pictures ------------------------------------------------------------

TEST(PanelArtwork, BothBackgroundsAreTheSamePicture) {
  const QImage blind = LoadNamed("BLIND");
  ASSERT_FALSE(blind.isNull());
  EXPECT_EQ(blind, LoadNamed("NOVARS"));
}

// Labels paint the flat panel blue behind their text, and the error overlays
// replace the readings; any structure of the background under them would
// show as a seam.
TEST(PanelArtwork, BackgroundIsFlatPanelBlueUnderEveryLabelAndOverlay) {
  const QImage background = LoadNamed("BLIND");
  ASSERT_FALSE(background.isNull());
  std::vector<QRect> boxes = {
      // Readings, their overlays and captions.
      {7, 14, 105, 18},
      {115, 14, 105, 18},
      {220, 14, 105, 18},
      {330, 14, 108, 18},
      {19, 32, 93, 30},
      {124, 32, 93, 30},
      {229, 32, 93, 30},
      {336, 32, 93, 30},
      {5, 62, 108, 24},
      {118, 62, 102, 24},
      {223, 62, 102, 24},
      {331, 62, 108, 24},
      {20, 340, 230, 24},
      {263, 340, 222, 24},
      {501, 161, 100, 24},
      {501, 253, 100, 24},
      {501, 340, 100, 24},
      // The presence time, centred on x = 551 from y = 146.
      {506, 146, 90, 14},
  };
  for (int n = 0; n < 4; ++n) {
    boxes.emplace_back(22 + 60 * n, 254, 50, 22);   // dimmer value
    boxes.emplace_back(262 + 60 * n, 254, 50, 22);  // blind value
  }
  for (const QRect &box : boxes)
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        ASSERT_EQ(Rgb(background.pixel(x, y)), kPanelBlue) << "pixel (" << x << ", " << y << ")";
}

TEST(PanelArtwork, ErrorOverlayIsARedDiagonalCrossOnThePanelBlue) {
  const QImage overlay = LoadNamed("ERROR_OVERLAY");
  ASSERT_EQ(overlay.size(), QSize(93, 30));
  auto isRed = [](QRgb pixel) { return qRed(pixel) >= 200 && qGreen(pixel) <= 60 && qBlue(pixel) <= 100; };
  EXPECT_TRUE(isRed(overlay.pixel(46, 15))) << "where the diagonals cross";
  EXPECT_TRUE(isRed(overlay.pixel(3, 1)) || isRed(overlay.pixel(2, 1)) || isRed(overlay.pixel(3, 2)));
  EXPECT_TRUE(isRed(overlay.pixel(3, 28)) || isRed(overlay.pixel(2, 28)) || isRed(overlay.pixel(3, 27)));
  for (QPoint blue : {QPoint(46, 2), QPoint(46, 27), QPoint(3, 15), QPoint(89, 15)})
    EXPECT_EQ(Rgb(overlay.pixel(blue)), kPanelBlue) << "(" << blue.x() << ", " << blue.y() << ")";
}

// The renderer picks FAN_SPEED_<speed> and FAN_LIMIT_<3 - limit>: more speed
// shows more, and a lower limit marks more.
TEST(PanelArtwork, FanSpeedAndLimitPicturesGrowWithTheirDigit) {
  for (const char *family : {"FAN_SPEED_", "FAN_LIMIT_"}) {
    int previous = -1;
    for (char digit = '0'; digit <= '3'; ++digit) {
      const std::string name = std::string(family) + digit;
      const int visible = VisiblePixels(LoadNamed(name));
      EXPECT_GT(visible, previous) << name;
      previous = visible;
    }
  }
}

// --- sharp on a high-density screen ---------------------------------------------

TEST(ArtworkAtDoubleSize, EdgesAreSharperThanTheScaledUpPicture) {
  int compared = 0;
  for (const TArtwork &art : kArtwork) {
    if (!HasDoubleSizeArt(art) || (art.Kind != akLineArt && art.Kind != akButtonLook)) continue;
    SCOPED_TRACE(std::string(art.Name));
    const QImage single = LoadArt(art);
    const QImage scaledUp = single.scaled(single.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_ARGB32);
    const QImage twice = LoadArt(DoubleSizeArtPath(art.Path));
    ASSERT_EQ(twice.size(), scaledUp.size());
    // Line art's edges are in its alpha, a button's glyph is drawn on its opaque body.
    auto acutance = art.Kind == akButtonLook ? LightnessAcutance : AlphaAcutance;
    const double sharp = acutance(twice), soft = acutance(scaledUp);
    EXPECT_GT(sharp, 1.25 * soft) << "edge steps of " << sharp << " against " << soft << " scaled up";
    ++compared;
  }
  EXPECT_GT(compared, 20);
}

// --- the committed pictures are the generator's -----------------------------------

#ifdef DURADEZ_ART_TOOL
// Forgetting scripts/make-art after a change to tools/art leaves stale pictures
// in resources/. Small colour differences are allowed for antialiasing rounding.
TEST(ArtworkGenerator, CommittedPicturesMatchWhatTheGeneratorDraws) {
  TTempDir folder;
  QProcess generator;
  generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  generator.start(DURADEZ_ART_TOOL, {QString::fromStdString(folder.Path())});
  ASSERT_TRUE(generator.waitForFinished(120000));
  ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(generator.exitCode(), 0);
  for (const TArtwork &art : kArtwork)
    for (const auto &[path, scale] : Scales(art)) {
      SCOPED_TRACE(path);
      const QImage committed = LoadArt(path);
      const QImage drawn =
          QImage(QString::fromStdString(folder.File(path.substr(2)))).convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(drawn.size(), committed.size());
      int worst = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const QRgb a = drawn.pixel(x, y), b = committed.pixel(x, y);
          worst = std::max(worst, std::abs(qAlpha(a) - qAlpha(b)));
          // Colours of nearly transparent pixels carry rounding noise and do not show.
          if (qAlpha(a) >= 32 && qAlpha(b) >= 32)
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
      EXPECT_LE(worst, 3) << "resources/ is stale: run scripts/make-art";
    }
}
#endif

}  // namespace
