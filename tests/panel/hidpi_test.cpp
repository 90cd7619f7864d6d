// The panel on a high-density screen (run with QT_SCALE_FACTOR 1.25, 1.5 and 2 on
// the offscreen platform): the picture is composed at the window's device
// pixel ratio from the double-size artwork, in the same 1x coordinates, and
// its edges are sharper than the 1x picture scaled up. The buttons keep their
// 1x size and shape.
#include "tests/panel/PanelFixture.h"

#include "resources/PanelResources.h"
#include "tests/support/Sharpness.h"
#include "widgets/skiPNGButton.h"

#include <QPainter>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The 1x picture on the panel blue, scaled up to ASize as a screen would.
QImage ScaledUp(std::string_view AName, const QSize &ASize) {
  InitDuradezResources();
  const TArtwork *art = FindArtwork(AName);
  QImage single(art->Width, art->Height, QImage::Format_ARGB32_Premultiplied);
  single.fill(QColor::fromRgb(kPanelBlue));
  QPainter(&single).drawImage(0, 0, QImage(QString::fromUtf8(art->Path.data(), qsizetype(art->Path.size()))));
  return single.scaled(ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

class HighDensityTest : public TPanelTest {
protected:
  qreal Ratio() const { return fWindow->devicePixelRatioF(); }
  // A rectangle of the 1x coordinates in the picture's device pixels.
  QRect Device(const QRect &ALogical) const {
    return QRect(QPoint(int(std::lround(ALogical.x() * Ratio())), int(std::lround(ALogical.y() * Ratio()))),
                 (QSizeF(ALogical.size()) * Ratio()).toSize());
  }
};

TEST_F(HighDensityTest, ThePictureIsComposedAtTheScreensRatioFromTheDoubleSizeArtwork) {
  MakeWindow();
  Repaint();
  ASSERT_GT(Ratio(), 1.0) << "run with QT_SCALE_FACTOR above 1";
  const QImage &picture = fWindow->PanelPicture();
  EXPECT_EQ(picture.devicePixelRatio(), Ratio());
  EXPECT_EQ(picture.width(), int(std::ceil(610 * Ratio())));
  EXPECT_EQ(picture.height(), int(std::ceil(370 * Ratio())));
  EXPECT_EQ(Form().Images.Scale, 2);
  EXPECT_EQ(Form().Images.ImgLight.deviceIndependentSize(), QSizeF(50, 50));
}

TEST_F(HighDensityTest, EdgesAreSharperThanTheScaledUpPicture) {
  MakeWindow();
  Set(grLight0OnOff, Variant(std::int32_t{1}));
  Set(grIndicatorLock, Variant(std::int32_t{1}));
  Repaint();
  struct TPlace {
    const char *Name;
    QRect Logical;
  };
  for (const TPlace &p : {TPlace{"LIGHT", QRect(20, 287, 50, 50)}, TPlace{"ONINDICATORLOCK", QRect(555, 11, 30, 30)}}) {
    SCOPED_TRACE(p.Name);
    const QRect device = Device(p.Logical);
    const QImage drawn = fWindow->PanelPicture().copy(device);
    const double sharp = LightnessAcutance(drawn), soft = LightnessAcutance(ScaledUp(p.Name, device.size()));
    EXPECT_GT(sharp, 1.25 * soft) << "edge steps of " << sharp << " against " << soft << " scaled up";
  }
}

TEST_F(HighDensityTest, ButtonsKeepTheirSizeAndShape) {
  MakeWindow();
  Repaint();
  TskiPNGButton *up = Form().btnThermoUp;
  const TArtwork *art = FindArtwork("THERMO_UP_NORMAL");
  EXPECT_EQ(up->size(), QSize(art->Width, art->Height));
  EXPECT_TRUE(up->IsInShape(art->Width / 2, art->Height / 2));
  EXPECT_FALSE(up->IsInShape(0, 0)) << "a rounded-off corner";
}

// A window that moves to a screen of another scale gets every picture at the
// new scale with its next repaint: the panel's, the buttons' looks and the
// error overlays.
TEST_F(HighDensityTest, AChangeOfScaleReloadsEveryPicture) {
  MakeWindow();
  Repaint();
  // As the window had them on a 1x screen.
  LoadPictures(Form(), 1);
  ASSERT_EQ(Form().btnThermoUp->ImgNormal().devicePixelRatio(), 1.0);
  fWindow->RepaintPanel(false);
  EXPECT_EQ(Form().Images.Scale, 2);
  EXPECT_EQ(Form().Images.ImgLight.devicePixelRatio(), 2.0);
  for (const auto &[button, art] : Form().ImageButtons) {
    SCOPED_TRACE(std::string(art));
    for (const QImage *look :
         {&button->ImgNormal(), &button->ImgHover(), &button->ImgPressed(), &button->ImgDisabled()})
      EXPECT_EQ(look->devicePixelRatio(), 2.0);
    EXPECT_EQ(button->Mask().devicePixelRatio(), 1.0) << "the shape stays in the button's own coordinates";
  }
  for (const TValueReading *reading : {&Form().Outdoor, &Form().Humidity, &Form().Indoor, &Form().Setpoint})
    EXPECT_EQ(reading->Overlay->pixmap().devicePixelRatio(), 2.0);
}
