/*
 * Draws each panel picture by resource name, with QPainter on canvases from ArtStyle, so every
 * picture follows the art scale. The off, empty and absent pictures are the same drawings passed
 * through Faded. The bulb paths are shared with the icon. The fan base, speed and limit pictures
 * share one 80 × 30 frame so they can be stacked on one spot.
 */
#include "tools/art/PanelArt.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <numbers>

#include "tools/art/ArtStyle.h"

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;

QPointF Polar(QPointF centre, double radius, double degrees) {
  // Screen coordinates: 0 degrees to the right, counter-clockwise upwards.
  return centre + QPointF(radius * std::cos(degrees * kDegrees), -radius * std::sin(degrees * kDegrees));
}

// --- backgrounds -------------------------------------------------------------

// A hairline that fades in and out at its ends, so the areas of the panel are
// grouped without boxing them in.
void Separator(QPainter &p, QPointF from, QPointF to) {
  // The stops fade the hairline in over its first 8 % and out over its last 8 %; on the 586-long
  // top line that is about 47 at each end.
  QLinearGradient fade(from, to);
  const QColor line = WhiteAlpha(30);
  fade.setColorAt(0.0, WhiteAlpha(0));
  fade.setColorAt(0.08, line);
  fade.setColorAt(0.92, line);
  fade.setColorAt(1.0, WhiteAlpha(0));
  p.setPen(QPen(QBrush(fade), 1.0));
  p.drawLine(from, to);
}

// Flat panel blue with thin separators between the readings row, the lights,
// the blinds and the right-hand column (presence, fan coil, door). The lines
// keep clear of every label, whose own background is the flat blue.
QImage Background() {
  QImage image = NewImage(610, 370, QImage::Format_RGB32);
  image.fill(PanelBlue());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  Separator(p, {12, 93}, {598, 93});     // below the readings and indicators
  Separator(p, {256, 104}, {256, 362});  // lights | blinds
  Separator(p, {495, 8}, {495, 362});    // setpoint, blinds | right-hand column
  Separator(p, {506, 189}, {596, 189});  // presence | fan coil
  Separator(p, {506, 285}, {596, 285});  // fan coil | door
  return image;
}

// A red diagonal cross on the panel blue, in place of a value reading.
QImage ErrorOverlay() {
  // The image is opaque and filled with panel blue, so drawn over a reading it hides what lies
  // beneath. The lines run corner to corner inside a one-pixel margin.
  QImage image = NewImage(93, 30, QImage::Format_RGB32);
  image.fill(PanelBlue());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(255, 0, 0), 2.0, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(1, 1), QPointF(92, 29));
  p.drawLine(QPointF(1, 29), QPointF(92, 1));
  return image;
}

// --- light -------------------------------------------------------------------

const QPointF kBulbCentre(25, 19.5);
// The glass is the circle of this radius around kBulbCentre, spanning x 14.5 to 35.5 and y 9 to
// 30. The glow and the rays are measured from it.
constexpr double kBulbRadius = 10.5;

QImage Light(bool on) {
  QImage image = NewCanvas(50, 50);
  QPainter p(&image);
  BeginLineArt(p, 2.0);
  if (on) {
    QRadialGradient glow(kBulbCentre, kBulbRadius + 2);
    glow.setColorAt(0.0, WhiteAlpha(150));
    glow.setColorAt(1.0, WhiteAlpha(40));
    p.setBrush(glow);
    p.setPen(Qt::NoPen);
    p.drawPath(BulbOutline());
    // Restores the white pen that NoPen removed and drops the glow brush, so the rays and the
    // outline are stroked over the glow without refilling it.
    BeginLineArt(p, 2.0);
    // The rays run from radius 14.5 to 18.5. No ray points into the lower quarter around 270
    // degrees, where the neck and base hang.
    for (double angle : {-30.0, 0.0, 45.0, 90.0, 135.0, 180.0, 210.0})
      p.drawLine(Polar(kBulbCentre, kBulbRadius + 4, angle), Polar(kBulbCentre, kBulbRadius + 8, angle));
  }
  p.drawPath(BulbOutline());
  p.drawPath(BulbBase());
  // Filament.
  p.setPen(QPen(WhiteAlpha(on ? 255 : 220), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath filament;
  filament.moveTo(22.5, 31);
  filament.lineTo(22.5, 25);
  filament.cubicTo(22.5, 21, 27.5, 21, 27.5, 25);
  filament.lineTo(27.5, 31);
  p.drawPath(filament);
  return image;
}

// --- slider groove -------------------------------------------------------------

// A rounded frame around the slider's travel with a scale of eleven ticks
// (every tenth, longer at 0, 50 and 100) on both sides of the track.
QImage SliderGroove() {
  QImage image = NewCanvas(38, 149);
  QPainter p(&image);
  BeginLineArt(p, 1.2, 95);
  p.drawRoundedRect(QRectF(1, 1, 36, 147), 7, 7);
  for (int i = 0; i <= 10; ++i) {
    // Ticks are 12.7 apart from y 11, rounded to a whole pixel plus 0.5 so a 1-wide line fills one
    // row. i = 0 gives 11.5, i = 5 gives 75.5 and i = 10 gives 138.5.
    const double y = std::round(11 + i * 12.7) + 0.5;
    const bool major = i % 5 == 0;
    BeginLineArt(p, 1.0, major ? 190 : 120);
    const double length = major ? 6 : 4;
    p.drawLine(QPointF(5, y), QPointF(5 + length, y));
    p.drawLine(QPointF(33 - length, y), QPointF(33, y));
  }
  return image;
}

// --- HVAC ---------------------------------------------------------------------

QImage Flame() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.8);
  QPainterPath outer;
  outer.moveTo(15, 2.5);
  outer.cubicTo(17, 8, 23.5, 11.5, 23.5, 19);
  outer.cubicTo(23.5, 24, 19.5, 27.5, 15, 27.5);
  outer.cubicTo(10.5, 27.5, 6.5, 24, 6.5, 19);
  outer.cubicTo(6.5, 15, 9, 12.5, 10.5, 10);
  outer.cubicTo(11.5, 12, 12, 13.5, 12, 15.5);
  outer.cubicTo(14, 12.5, 15.5, 8, 15, 2.5);
  p.drawPath(outer);
  QPainterPath inner;
  inner.moveTo(15, 15.5);
  inner.cubicTo(16.5, 18, 19, 19.5, 19, 22.5);
  inner.cubicTo(19, 25, 17.2, 27, 15, 27);
  inner.cubicTo(12.8, 27, 11, 25, 11, 22.5);
  inner.cubicTo(11, 19.5, 13.5, 18, 15, 15.5);
  p.drawPath(inner);
  return image;
}

QImage Snowflake() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.8);
  const QPointF centre(15, 15);
  // Six spokes 60 degrees apart, each 12 long. Each has a fork at 7.5 from the centre whose two
  // 4-long branches leave at ±45 degrees from the spoke.
  for (double angle : {90.0, 150.0, 210.0, 270.0, 330.0, 30.0}) {
    p.drawLine(centre, Polar(centre, 12, angle));
    const QPointF fork = Polar(centre, 7.5, angle);
    p.drawLine(fork, fork + Polar({0, 0}, 4, angle + 45));
    p.drawLine(fork, fork + Polar({0, 0}, 4, angle - 45));
  }
  return image;
}

// Three waves of moving air: the HVAC unit standing by.
QImage AirWaves() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.8);
  for (double y : {8.5, 15.0, 21.5}) {
    QPainterPath wave;
    wave.moveTo(4, y);
    wave.cubicTo(7.5, y - 3.5, 11, y - 3.5, 15, y);
    wave.cubicTo(19, y + 3.5, 22.5, y + 3.5, 26, y);
    p.drawPath(wave);
  }
  return image;
}

// --- indicators -----------------------------------------------------------------

QImage Lock() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.8);
  QPainterPath shackle;
  shackle.moveTo(10, 13.5);
  shackle.lineTo(10, 9.5);
  // The sweep of -180 from 180 degrees runs over the top of the 10 × 10 box, from its left side to
  // its right, forming the shackle's bend.
  shackle.arcTo(QRectF(10, 4.5, 10, 10), 180, -180);
  shackle.lineTo(20, 13.5);
  p.drawPath(shackle);
  p.drawRoundedRect(QRectF(6.5, 13.5, 17, 13), 2.5, 2.5);
  // The keyhole dot is filled with no pen. The next BeginLineArt brings back the white pen and
  // clears the brush for the slot below it.
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(15, 18.7), 1.9, 1.9);
  BeginLineArt(p, 1.8);
  p.drawLine(QPointF(15, 19), QPointF(15, 22.5));
  return image;
}

// A letter A inside a circling arrow.
QImage Automatic() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.7);
  const QRectF ring(3, 3, 24, 24);
  QPainterPath arc;
  arc.arcMoveTo(ring, 70);
  // Starting at 70 degrees and sweeping 310 ends at 20, leaving a gap between 20 and 70 where the
  // arrowhead sits.
  arc.arcTo(ring, 70, 310);
  p.drawPath(arc);
  const QPointF tip = Polar({15, 15}, 12, 20);
  // Arrowhead at the end of the arc, pointing along it (counter-clockwise).
  p.drawLine(tip, tip + Polar({0, 0}, 4.5, 200));
  // The barbs leave the tip at 245 ± 45 degrees, pointing back against the arc's counter-clockwise
  // direction of 110 degrees at that point.
  p.drawLine(tip, tip + Polar({0, 0}, 4.5, 290));
  BeginLineArt(p, 1.9);
  QPainterPath letter;
  letter.moveTo(10.5, 21);
  letter.lineTo(15, 8.5);
  letter.lineTo(19.5, 21);
  p.drawPath(letter);
  p.drawLine(QPointF(12.3, 16.5), QPointF(17.7, 16.5));
  return image;
}

QImage Stopwatch() {
  QImage image = NewCanvas(30, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.8);
  const QPointF centre(15, 16.5);
  p.drawEllipse(centre, 10.5, 10.5);
  p.drawLine(QPointF(12.5, 2.5), QPointF(17.5, 2.5));
  p.drawLine(QPointF(15, 2.5), QPointF(15, 6));
  p.drawLine(Polar(centre, 10.5, 45), Polar(centre, 13, 45));
  BeginLineArt(p, 1.8);
  p.drawLine(centre, centre + QPointF(0, -6.5));
  p.drawLine(centre, Polar(centre, 5, -30));
  return image;
}

// --- presence ---------------------------------------------------------------------

QImage Person(bool present) {
  QImage image = NewCanvas(60, 45);
  QPainter p(&image);
  BeginLineArt(p, 2.0);
  p.drawEllipse(QPointF(30, 12), 6.5, 6.5);
  QPainterPath body;
  body.moveTo(17, 39);
  body.cubicTo(17, 29, 23, 24.5, 30, 24.5);
  body.cubicTo(37, 24.5, 43, 29, 43, 39);
  body.closeSubpath();
  p.drawPath(body);
  if (present) {
    const QPointF centre(30, 21);
    // Two pairs of arcs around (30, 21), one arc facing right and one facing left. The inner pair
    // has radius 19, spans 26 degrees either side and uses full alpha; for mid 0 that is -26 to
    // 26. The outer pair has radius 25, spans 22 degrees and uses alpha 150.
    for (auto [radius, half, alpha] : {std::tuple{19.0, 26.0, 255}, std::tuple{25.0, 22.0, 150}}) {
      BeginLineArt(p, 2.0, alpha);
      for (double mid : {0.0, 180.0}) {
        QPainterPath arc;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        arc.arcMoveTo(box, mid - half);
        arc.arcTo(box, mid - half, 2 * half);
        p.drawPath(arc);
      }
    }
  }
  return image;
}

// --- fan coil ---------------------------------------------------------------------

// Three level bars beside the fan, rising to the right.
QRectF FanBar(int index) {
  // Only indices 0 to 2 are valid, since kHeights has three entries. Each bar is 11 wide with its
  // bottom at 27.5: index 0 spans x 36.5 to 47.5 and y 17.5 to 27.5; index 2 spans x 66.5 to 77.5
  // and y 5.5 to 27.5.
  constexpr double kHeights[] = {10, 16, 22};
  const double height = kHeights[index];
  return QRectF(36.5 + index * 15, 27.5 - height, 11, height);
}

// Inset by 2.25 on every side, so the speed fill and the hatching stay inside the outline that
// FanBase strokes with a 1.4 pen.
QRectF FanBarInside(int index) { return FanBar(index).adjusted(2.25, 2.25, -2.25, -2.25); }

QImage FanBase() {
  QImage image = NewCanvas(80, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.6);
  const QPointF centre(15, 15);
  p.drawEllipse(centre, 13, 13);
  p.drawEllipse(centre, 2.2, 2.2);
  // One blade in fan-centre coordinates, pointing up from the hub. The loop places copies rotated
  // by 0, 120 and 240 degrees.
  QPainterPath blade;
  blade.moveTo(0, -3.2);
  blade.cubicTo(-4.5, -4.5, -5.5, -9.5, -1.5, -10.5);
  blade.cubicTo(2.5, -11.2, 5, -7.5, 2.2, -3.2);
  for (double angle : {0.0, 120.0, 240.0}) {
    QTransform place;
    place.translate(centre.x(), centre.y());
    place.rotate(angle);
    p.drawPath(place.map(blade));
  }
  BeginLineArt(p, 1.4, 170);
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(FanBar(i), 2, 2);
  return image;
}

QImage FanSpeed(int speed) {
  QImage image = NewCanvas(80, 30);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // Fills the first `speed` bars from the left. Speed 0 leaves an empty canvas; speed 2 fills the
  // two lower bars.
  for (int i = 0; i < speed; ++i) p.drawRoundedRect(FanBarInside(i), 1, 1);
  return image;
}

// Hatches the `blocked` highest bars: the speeds above the limit.
QImage FanLimit(int blocked) {
  QImage image = NewCanvas(80, 30);
  QPainter p(&image);
  BeginLineArt(p, 1.2, 230);
  // Starts at bar 3 - blocked, so blocked 1 hatches only bar 2 and blocked 3 hatches all three.
  for (int i = 3 - blocked; i < 3; ++i) {
    const QRectF inside = FanBarInside(i);
    p.save();
    p.setClipRect(inside);
    // The lines rise at 45 degrees and repeat every 3.5. Each starts one bar height left of the
    // bar, so the clipped hatching also covers the lower-left corner.
    for (double x = inside.left() - inside.height(); x < inside.right(); x += 3.5)
      p.drawLine(QPointF(x, inside.bottom()), QPointF(x + inside.height(), inside.top()));
    p.restore();
  }
  return image;
}

}  // namespace

QPainterPath BulbOutline() {
  const QRectF glass(kBulbCentre.x() - kBulbRadius, kBulbCentre.y() - kBulbRadius, 2 * kBulbRadius, 2 * kBulbRadius);
  QPainterPath path;
  // Starts at the neck's lower left and curves into the glass. It then goes clockwise over the top
  // from 236 degrees for 292, ending at -56. It comes down the neck's right side to (29, 33) and
  // closes across the bottom.
  path.moveTo(21, 33);
  path.cubicTo(21, 31, 20.2, 30, 19.2, 28.3);
  path.arcTo(glass, 236, -292);
  path.cubicTo(29.8, 30, 29, 31, 29, 33);
  path.closeSubpath();
  return path;
}

QPainterPath BulbBase() {
  QPainterPath path;
  path.moveTo(21.5, 36.5);
  path.lineTo(28.5, 36.5);
  path.moveTo(22, 39.5);
  path.lineTo(28, 39.5);
  path.moveTo(24, 42.3);
  path.lineTo(26, 42.3);
  return path;
}

QImage DrawPanelArt(std::string_view name) {
  if (name == "BLIND" || name == "NOVARS") return Background();
  if (name == "ERROR_OVERLAY") return ErrorOverlay();
  if (name == "LIGHT") return Light(true);
  if (name == "LIGHTOFF") return Faded(Light(false), kFaintAlphaMax);
  if (name == "SLIDER_ACTIVE") return SliderGroove();
  if (name == "SLIDER_EMPTY") return Faded(SliderGroove(), kFaintAlphaMax);
  if (name == "FANOFF") return Faded(AirWaves(), kFaintAlphaMax);
  if (name == "FANHEAT") return Flame();
  if (name == "FANCOOL") return Snowflake();
  if (name == "ONINDICATORLOCK") return Lock();
  if (name == "OFFINDICATORLOCK") return Faded(Lock(), kFaintAlphaMax);
  if (name == "ONINDICATORAUTO") return Automatic();
  if (name == "OFFINDICATORAUTO") return Faded(Automatic(), kFaintAlphaMax);
  if (name == "ONINDICATORTIMER") return Stopwatch();
  if (name == "OFFINDICATORTIMER") return Faded(Stopwatch(), kFaintAlphaMax);
  if (name == "PRESENCE") return Person(true);
  if (name == "NOPRESENCE") return Faded(Person(false), kFaintAlphaMax);
  if (name == "FAN_EMPTY") return Faded(FanBase(), kFaintAlphaMax);
  if (name == "FAN_ACTIVE") return FanBase();
  // Only names exactly 11 characters long reach here, with the digit after the prefix:
  // "FAN_SPEED_2" gives FanSpeed(2). FAN_LIMIT_NORMAL is longer, so it yields the null image here;
  // it is a button picture.
  if (name.starts_with("FAN_SPEED_") && name.size() == 11) return FanSpeed(name[10] - '0');
  if (name.starts_with("FAN_LIMIT_") && name.size() == 11) return FanLimit(name[10] - '0');
  return {};
}
