#include "tools/art/ButtonArt.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <array>
#include <functional>

#include "tools/art/ArtStyle.h"

namespace {

struct TLookStyle {
  std::string_view Suffix;
  QColor Top, Bottom;  // body gradient
  int BorderAlpha;
  int GlyphAlpha;
  double GlyphDrop;  // pressed glyphs sink by a pixel
};

// Normal is a shade lighter than the panel, hover lighter still, pressed
// darker than the panel; disabled sinks into the panel with a ghost glyph.
const std::array<TLookStyle, 4> kLooks = {{
    {"_NORMAL", QColor(0x0E, 0x4C, 0x7A), QColor(0x06, 0x42, 0x6D), 80, 235, 0},
    {"_HOVER", QColor(0x1D, 0x63, 0x96), QColor(0x11, 0x55, 0x86), 160, 255, 0},
    {"_PRESSED", QColor(0x00, 0x27, 0x45), QColor(0x00, 0x2F, 0x52), 120, 235, 1},
    {"_DISABLED", QColor(0x04, 0x3D, 0x66), QColor(0x02, 0x3A, 0x62), 30, 55, 0},
}};

QPainterPath ButtonShape(int width, int height) {
  const double radius = height >= 40 ? 7 : 5;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
  return shape;
}

using TGlyph = std::function<void(QPainter &)>;

void Plus(QPainter &p) {
  p.drawLine(QPointF(15, 10), QPointF(25, 10));
  p.drawLine(QPointF(20, 5), QPointF(20, 15));
}

void Minus(QPainter &p) { p.drawLine(QPointF(15, 10), QPointF(25, 10)); }

void Power(QPainter &p) {
  const QRectF ring(14.5, 4.75, 11, 11);
  QPainterPath arc;
  arc.arcMoveTo(ring, 125);
  arc.arcTo(ring, 125, 290);
  p.drawPath(arc);
  p.drawLine(QPointF(20, 3.5), QPointF(20, 9.5));
}

void Triangle(QPainter &p, bool up) {
  QPainterPath triangle;
  const double tip = up ? 6.5 : 13.5, base = up ? 13 : 7;
  triangle.moveTo(15, base);
  triangle.lineTo(20, tip);
  triangle.lineTo(25, base);
  triangle.closeSubpath();
  p.setBrush(p.pen().color());
  p.drawPath(triangle);
}

// Three level bars, the highest one left open: step the speed limit.
void LimitBars(QPainter &p) {
  const QColor colour = p.pen().color();
  p.setPen(QPen(colour, 1.2));
  for (int i = 0; i < 3; ++i) {
    const double height = 5 + 3 * i;
    const QRectF bar(13.5 + 5.5 * i, 15.5 - height, 4, height);
    p.setBrush(i < 2 ? QBrush(colour) : Qt::NoBrush);
    p.drawRect(bar);
  }
}

// A double chevron: boost the fan to its maximum.
void Boost(QPainter &p) {
  for (double y : {11.5, 16.0}) {
    QPainterPath chevron;
    chevron.moveTo(15, y);
    chevron.lineTo(20, y - 5);
    chevron.lineTo(25, y);
    p.drawPath(chevron);
  }
}

// An open door in its frame.
void Door(QPainter &p) {
  QPainterPath frame;
  frame.moveTo(13, 31);
  frame.lineTo(13, 8);
  frame.lineTo(27, 8);
  frame.lineTo(27, 31);
  p.drawPath(frame);
  p.drawLine(QPointF(9.5, 31), QPointF(30.5, 31));
  QPainterPath leaf;
  leaf.moveTo(13, 8);
  leaf.lineTo(21.5, 10.5);
  leaf.lineTo(21.5, 33.5);
  leaf.lineTo(13, 31);
  p.drawPath(leaf);
  const QColor colour = p.pen().color();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QPointF(19.3, 21.5), 1.2, 1.2);
}

TGlyph GlyphOf(std::string_view button) {
  if (button == "THERMO_UP") return Plus;
  if (button == "THERMO_DOWN") return Minus;
  if (button == "THERMO_ONOFF") return Power;
  if (button == "BLIND_UP") return [](QPainter &p) { Triangle(p, true); };
  if (button == "BLIND_DOWN") return [](QPainter &p) { Triangle(p, false); };
  if (button == "FAN_LIMIT") return LimitBars;
  if (button == "FAN_MAX") return Boost;
  if (button == "OPEN_DOOR") return Door;
  return {};
}

QImage Look(const TLookStyle &look, const TGlyph &glyph, int width, int height) {
  QImage image = NewCanvas(width, height);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPainterPath shape = ButtonShape(width, height);
  QLinearGradient body(0, 0, 0, height);
  body.setColorAt(0, look.Top);
  body.setColorAt(1, look.Bottom);
  p.fillPath(shape, body);
  // The border is drawn inside the shape so that nothing spills outside the mask.
  p.setPen(QPen(WhiteAlpha(look.BorderAlpha), 1.0));
  p.setBrush(Qt::NoBrush);
  const double radius = height >= 40 ? 6.5 : 4.5;
  p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius, radius);
  // Glyphs are designed for 40 pixels across, centred on the button.
  p.translate((width - 40) / 2.0, look.GlyphDrop);
  BeginLineArt(p, 2.0, look.GlyphAlpha);
  glyph(p);
  return image;
}

// Outside the shape (the rounded-off corners) is kMaskOutside, inside
// kMaskInside; a pixel is inside when its centre lies in the shape.
QImage Mask(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  const QPainterPath shape = ButtonShape(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, 0xFF000000 | (shape.contains(QPointF(x + 0.5, y + 0.5)) ? kMaskInside : kMaskOutside));
  return image;
}

}  // namespace

QImage DrawButtonArt(std::string_view name, int width, int height) {
  if (name.ends_with("_MASK")) {
    if (!GlyphOf(name.substr(0, name.size() - 5))) return {};
    return Mask(width, height);
  }
  for (const TLookStyle &look : kLooks) {
    if (!name.ends_with(look.Suffix)) continue;
    const TGlyph glyph = GlyphOf(name.substr(0, name.size() - look.Suffix.size()));
    if (!glyph) return {};
    return Look(look, glyph, width, height);
  }
  return {};
}
