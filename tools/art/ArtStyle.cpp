/*
 * Holds the pen, colours and art scale that all artwork shares. Every image is sized when it is
 * made, so SetArtScale must be called before pictures are drawn. Faded derives the faint pictures
 * from the full ones.
 */
#include "tools/art/ArtStyle.h"

#include <algorithm>

QColor PanelBlue() { return QColor::fromRgb(kPanelBlue); }

QColor WhiteAlpha(int alpha) { return QColor(255, 255, 255, alpha); }

namespace {
// NewImage reads this only when an image is made, so images made earlier keep their size.
int gArtScale = 1;
}  // namespace

void SetArtScale(int scale) { gArtScale = scale; }

QImage NewImage(int width, int height, QImage::Format format) {
  QImage image(width * gArtScale, height * gArtScale, format);
  image.setDevicePixelRatio(gArtScale);
  return image;
}

QImage NewCanvas(int width, int height) {
  QImage image = NewImage(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void BeginLineArt(QPainter &painter, qreal penWidth, int alpha) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(WhiteAlpha(alpha), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
}

QImage Faded(const QImage &image, int maxAlpha) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  int peak = 0;
  for (int y = 0; y < out.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(out.constScanLine(y));
    for (int x = 0; x < out.width(); ++x) peak = std::max(peak, qAlpha(line[x]));
  }
  // A fully transparent image has no peak to divide by, so it comes back unchanged.
  if (peak == 0) return out;
  for (int y = 0; y < out.height(); ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // This is rounded integer division. With peak 200 and maxAlpha 80, alpha 100 becomes (8000 +
      // 100) / 200 = 40, and the peak pixel becomes 80.
      const int alpha = (qAlpha(line[x]) * maxAlpha + peak / 2) / peak;
      line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), std::min(alpha, maxAlpha));
    }
  }
  return out;
}
