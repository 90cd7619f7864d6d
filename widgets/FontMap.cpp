/*
 * Maps the panel's designed font families to installed ones and builds pixel-sized fonts from
 * them. A size given as a cell height is found by growing the pixel size until the font's height
 * overflows the cell. Point and pixel sizes convert at 96 per 72, with rounding.
 */
#include "widgets/FontMap.h"

#include <QFontMetrics>

#include <cmath>

QString PanelFontFamily(const QString &DesignedFamily) {
  const QString name = DesignedFamily.trimmed();
  if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("Microsoft Sans Serif"), Qt::CaseInsensitive) == 0 ||
      name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Sans");
  if (name.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0) return QStringLiteral("DejaVu Sans");
  return name;
}

QFont PanelFont(const QString &DesignedFamily, int PixelSize, bool Bold) {
  QFont font(PanelFontFamily(DesignedFamily));
  font.setPixelSize(PixelSize > 0 ? PixelSize : 1);
  font.setBold(Bold);
  return font;
}

// Starts at 1 px and keeps the last size whose height still fits, so a cell smaller than the 1 px
// font still gets the 1 px font.
QFont PanelFontForCellHeight(const QString &DesignedFamily, int CellHeight, bool Bold) {
  QFont font = PanelFont(DesignedFamily, 1, Bold);
  for (int size = 2; size <= CellHeight; ++size) {
    const QFont bigger = PanelFont(DesignedFamily, size, Bold);
    if (QFontMetrics(bigger).height() > CellHeight) break;
    font = bigger;
  }
  return font;
}

// Rounded to the nearest whole number, halves away from zero.
static int MulDivRounded(int value, int mul, int div) { return int(std::lround(double(value) * mul / div)); }

int PointsToPixels(int Points) { return MulDivRounded(Points, 96, 72); }
int PixelsToPoints(int Pixels) { return MulDivRounded(Pixels, 72, 96); }
