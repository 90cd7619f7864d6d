/*
 * Builds two previews from artwork files already written under a folder: a captioned contact sheet
 * of every kArtwork entry, and a mock of the whole panel. Pictures are read back through Load,
 * which maps a resource path or a resource name to a file. A name that FindArtwork does not know
 * yields a null image.
 */
#include "tools/art/Preview.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "tools/art/ArtStyle.h"

namespace {

QImage Load(const QString &folder, std::string_view resourcePath) {
  // ":/panel/LIGHT.png" lives in <folder>/panel/LIGHT.png.
  const QString relative = QString::fromUtf8(resourcePath.substr(2).data(), qsizetype(resourcePath.size() - 2));
  return QImage(folder + '/' + relative);
}

QImage Load(const QString &folder, const char *name) {
  const TArtwork *art = FindArtwork(name);
  return art ? Load(folder, art->Path) : QImage();
}

double SheetScale(const TArtwork &art) {
  // Small pictures are enlarged and wide ones shrunk. A 16-pixel icon is drawn 4 times as large
  // and a 48-pixel one twice. A picture wider than 200 is drawn at half size, one taller than 100
  // at double, and any other at three times.
  if (art.Kind == akIcon) return art.Width <= 32 ? 4 : (art.Width <= 64 ? 2 : 1);
  if (art.Width > 200) return 0.5;
  return art.Height > 100 ? 2 : 3;
}

QFont Sans(int pixels, bool bold = false) {
  QFont font("Liberation Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

QImage ContactSheet(const QString &artFolder) {
  constexpr int kWidth = 1500, kGap = 14, kCaption = 16;
  // First pass lays the cells out in rows, second pass draws them.
  struct TCell {
    const TArtwork *Art;
    QRect Box;
  };
  std::vector<TCell> cells;
  int x = kGap, y = kGap, rowHeight = 0;
  for (const TArtwork &art : kArtwork) {
    const double scale = SheetScale(art);
    // A cell is at least 110 wide so the caption has room. Its height adds the caption strip below
    // the picture.
    const int w = std::max(int(art.Width * scale), 110), h = int(art.Height * scale) + kCaption;
    // Wraps to a new row when the cell would cross the right margin, moving down by the tallest
    // cell of the finished row.
    if (x + w > kWidth - kGap) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    cells.push_back({&art, QRect(x, y, w, h)});
    x += w + kGap;
    rowHeight = std::max(rowHeight, h);
  }
  QImage sheet(kWidth, y + rowHeight + kGap, QImage::Format_RGB32);
  sheet.fill(QColor(0x00, 0x2A, 0x48));
  QPainter p(&sheet);
  p.setFont(Sans(11));
  for (const TCell &cell : cells) {
    const TArtwork &art = *cell.Art;
    const double scale = SheetScale(art);
    const QRect picture(cell.Box.left(), cell.Box.top(), int(art.Width * scale), int(art.Height * scale));
    p.fillRect(picture, PanelBlue());
    p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1);
    p.drawImage(picture, Load(artFolder, art.Path));
    p.setPen(QColor(200, 215, 230));
    p.drawText(QRect(cell.Box.left(), picture.bottom() + 2, cell.Box.width(), kCaption - 2),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(art.Name.data(), qsizetype(art.Name.size())));
  }
  return sheet;
}

QImage PanelMock(const QString &artFolder) {
  // The mock starts from the BLIND background and draws NOVARS over it at the origin. Each later
  // draw lays over the earlier ones in call order.
  QImage panel = Load(artFolder, "BLIND").convertToFormat(QImage::Format_RGB32);
  QPainter p(&panel);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  auto draw = [&](int x, int y, const char *name) { p.drawImage(x, y, Load(artFolder, name)); };
  draw(0, 0, "NOVARS");
  p.setPen(Qt::white);

  // Readings and their captions; the setpoint's reading is in error.
  struct TReading {
    QRect Value;
    const char *Whole;
    const char *Fraction;
    QRect Caption;
    const char *Text;
  };
  const TReading readings[] = {
      {QRect(7, 14, 105, 48), "8.", "5", QRect(5, 62, 108, 24), "outdoor"},
      {QRect(115, 14, 105, 48), "45", "", QRect(118, 62, 102, 24), "humidity"},
      {QRect(220, 14, 105, 48), "21.", "5", QRect(223, 62, 102, 24), "indoor"},
      {QRect(330, 14, 108, 48), "22.", "0", QRect(331, 62, 108, 24), "setpoint"},
  };
  for (const TReading &r : readings) {
    p.setFont(Sans(17));
    p.drawText(r.Caption, Qt::AlignCenter, r.Text);
    // The setpoint's box, the only one at x 330, gets no digits. ERROR_OVERLAY is drawn over it
    // after the loop.
    if (r.Value.left() == 330) continue;  // shown as in error, below
    const QFont whole = Sans(44, true), fraction = Sans(36, true);
    const int width =
        QFontMetrics(whole).horizontalAdvance(r.Whole) + QFontMetrics(fraction).horizontalAdvance(r.Fraction);
    // Centres the whole and fraction parts as one run, with the baseline 42 below the box top. The
    // fraction is drawn right after the whole part's advance.
    const int left = r.Value.center().x() - width / 2, baseline = r.Value.top() + 42;
    p.setFont(whole);
    p.drawText(left, baseline, r.Whole);
    p.setFont(fraction);
    p.drawText(left + QFontMetrics(whole).horizontalAdvance(r.Whole), baseline, r.Fraction);
  }
  draw(336, 32, "ERROR_OVERLAY");
  draw(446, 13, "THERMO_UP_NORMAL");
  draw(446, 35, "THERMO_ONOFF_HOVER");
  draw(446, 57, "THERMO_DOWN_NORMAL");
  draw(517, 11, "FANHEAT");
  draw(555, 11, "OFFINDICATORLOCK");
  draw(517, 49, "ONINDICATORAUTO");
  draw(555, 49, "OFFINDICATORTIMER");

  // Lights and blinds with their sliders (a plain stand-in for the styled slider).
  const int dimmers[] = {80, 35, 0, 60}, blinds[] = {100, 40, 0, -1};
  // A blind value of -1 means no value. Its slider uses SLIDER_EMPTY and its text is "--". It gets
  // no track or handle, and its buttons use the disabled look.
  for (int n = 0; n < 4; ++n) {
    for (bool blind : {false, true}) {
      const int value = blind ? blinds[n] : dimmers[n];
      const int left = (blind ? 267 : 27) + 60 * n;
      draw(left, 102, value < 0 ? "SLIDER_EMPTY" : "SLIDER_ACTIVE");
      p.setFont(Sans(19));
      p.drawText(QRect(left - 5, 254, 50, 22), Qt::AlignCenter, value < 0 ? "--" : QString::number(value));
      if (value < 0) continue;
      const QRectF track(left + 16, 112, 6, 128);
      QLinearGradient fill(0, track.bottom(), 0, track.top());
      // The gradient runs from the track's bottom to its top. Dimmers go from dark at the bottom
      // to white at the top; blinds go the other way round.
      fill.setColorAt(blind ? 1 : 0, QColor(0x1A, 0x4B, 0x6E));
      fill.setColorAt(blind ? 0 : 1, Qt::white);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawRoundedRect(track, 3, 3);
      // Blinds are inverted. On the track from y 112 to 240, dimmer 80 puts the handle centre at
      // 240 - 128 × 0.8 = 137.6, and blind 40 puts it at 240 - 128 × 0.6 = 163.2.
      const int position = blind ? 100 - value : value;
      const double y = track.bottom() - track.height() * position / 100.0;
      p.setBrush(Qt::white);
      p.setPen(QPen(PanelBlue(), 1));
      p.drawRoundedRect(QRectF(left + 7, y - 5, 24, 10), 3, 3);
      p.setPen(Qt::white);
    }
    draw(20 + 60 * n, 287, dimmers[n] > 0 && n != 1 ? "LIGHT" : "LIGHTOFF");
    const bool usable = blinds[n] >= 0;
    draw(265 + 60 * n, 291, usable ? "BLIND_UP_NORMAL" : "BLIND_UP_DISABLED");
    draw(265 + 60 * n, 313, usable ? (n == 1 ? "BLIND_DOWN_PRESSED" : "BLIND_DOWN_NORMAL") : "BLIND_DOWN_DISABLED");
  }

  // Right-hand column.
  draw(520, 98, "PRESENCE");
  p.setFont(Sans(19));
  p.drawText(QRect(501, 144, 100, 20), Qt::AlignHCenter | Qt::AlignTop, "12:34");
  // Base, speed fill and limit hatching share one 80 × 30 frame and are stacked on the same spot.
  // The result shows two bars filled and the highest bar hatched.
  draw(510, 197, "FAN_ACTIVE");
  draw(510, 197, "FAN_SPEED_2");
  draw(510, 197, "FAN_LIMIT_1");
  draw(510, 233, "FAN_LIMIT_NORMAL");
  draw(552, 233, "FAN_MAX_NORMAL");
  draw(531, 292, "OPEN_DOOR_NORMAL");

  p.setFont(Sans(17));
  const std::pair<QRect, const char *> captions[] = {
      {QRect(20, 340, 230, 24), "lights"},    {QRect(263, 340, 222, 24), "blinds"},
      {QRect(501, 166, 100, 24), "presence"}, {QRect(501, 253, 100, 24), "fan coil"},
      {QRect(501, 340, 100, 24), "open"},
  };
  for (const auto &[box, text] : captions) p.drawText(box, Qt::AlignCenter, text);
  return panel;
}
