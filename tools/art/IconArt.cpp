/*
 * Paints the application icon at one size: a gradient tile with a border from 32 pixels up, then
 * the bulb outline and base from PanelArt. The bulb is filled with a white radial glow and stroked
 * in white, and gets five rays from 32 pixels up.
 */
#include "tools/art/IconArt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "tools/art/ArtStyle.h"
#include "tools/art/PanelArt.h"

QImage DrawIcon(int size) {
  QImage image = NewCanvas(size, size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = size;
  const QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
  QLinearGradient body(0, tile.top(), 0, tile.bottom());
  body.setColorAt(0, QColor(0x10, 0x52, 0x84));
  body.setColorAt(1, PanelBlue());
  p.setPen(size >= 32 ? QPen(WhiteAlpha(70), s / 64) : Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(tile, s * 0.2, s * 0.2);

  // The bulb is drawn in its 50-unit box, scaled to fill most of the tile.
  // Small sizes drop the rays and use a relatively heavier line to stay legible.
  const double scale = s / 50 * (size <= 16 ? 1.15 : 1.0);
  // Puts the box point (25, 23) at the tile's centre. At size 16 the scale is 16 / 50 × 1.15 =
  // 0.368.
  p.translate(s / 2 - 25 * scale, s / 2 - 23 * scale);
  p.scale(scale, scale);
  // The pen width is in box units. At size 16 it is max(2, 3.26) × 1.25 ≈ 4.1 units, about 1.5
  // pixels.
  const double pen = std::max(2.0, 1.2 / scale) * (size <= 32 ? 1.25 : 1.0);
  const QPointF centre(25, 19.5);
  QRadialGradient glow(centre, 13);
  glow.setColorAt(0, WhiteAlpha(170));
  glow.setColorAt(1, WhiteAlpha(50));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawPath(BulbOutline());
  p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(BulbOutline());
  p.drawPath(BulbBase());
  if (size >= 32) {
    for (double angle : {0.0, 45.0, 90.0, 135.0, 180.0}) {
      const double r = angle * 3.14159265358979 / 180;
      const QPointF dir(std::cos(r), -std::sin(r));
      p.drawLine(centre + dir * 14.5, centre + dir * 18.5);
    }
  }
  return image;
}
