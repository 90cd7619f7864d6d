// The designed fonts resolve to the installed stand-ins.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "widgets/FontMap.h"

namespace {

// The designed name is matched regardless of case, as "tahoma" shows, and QFontInfo confirms the
// installed family really resolves at the asked pixel size; a family with no mapping, such as
// "Courier", comes back unchanged.
TEST(FontMap, DesignedFamiliesUseInstalledFonts) {
  const struct {
    const char *Designed;
    const char *Installed;
  } cases[] = {
      {"Arial", "Liberation Sans"},
      {"Microsoft Sans Serif", "Liberation Sans"},
      {"tahoma", "DejaVu Sans"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Designed);
    EXPECT_EQ(PanelFontFamily(c.Designed), c.Installed);
    const QFont font = PanelFont(c.Designed, 19);
    EXPECT_EQ(QFontInfo(font).family(), c.Installed);  // the font is really installed
    EXPECT_EQ(QFontInfo(font).pixelSize(), 19);
  }
  EXPECT_EQ(PanelFontFamily("Courier"), "Courier");
}

// The size chosen is the largest that fits, since its line height is within the cell and one pixel
// larger already exceeds it.
TEST(FontMap, CellHeightIsNeverExceeded) {
  for (int height : {8, 13, 24}) {
    const QFont font = PanelFontForCellHeight("Microsoft Sans Serif", height);
    EXPECT_LE(QFontMetrics(font).height(), height);
    EXPECT_GT(QFontMetrics(PanelFont("Microsoft Sans Serif", font.pixelSize() + 1)).height(), height);
  }
}

// At 96 dpi a point is 4/3 pixel: 37 pt gives 49.3, so 49; 19 px gives 14.25, so 14, which maps
// back to 18.7, so 19.
TEST(FontMap, PointsAndPixelsAt96Dpi) {
  EXPECT_EQ(PointsToPixels(37), 49);
  EXPECT_EQ(PointsToPixels(8), 11);
  EXPECT_EQ(PixelsToPoints(19), 14);
  EXPECT_EQ(PointsToPixels(PixelsToPoints(19)), 19);
}

}  // namespace
