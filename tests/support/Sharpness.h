// How sharp the edges of a picture are, for the tests that compare artwork
// drawn for a high-density screen with a smaller picture scaled up.
#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

// The mean size of a step between neighbouring pixels, weighted by that step
// (sum of squares over sum), of one channel 0..255: an edge drawn for the
// screen changes in one or two large steps, the same edge scaled up in
// several small ones. Flat areas count for nothing.
template <typename TChannel>
double EdgeAcutance(const QImage &AImage, TChannel AChannel) {
  double sum = 0, squares = 0;
  for (int y = 0; y + 1 < AImage.height(); ++y)
    for (int x = 0; x + 1 < AImage.width(); ++x) {
      const int here = AChannel(AImage.pixel(x, y));
      for (const int step :
           {std::abs(AChannel(AImage.pixel(x + 1, y)) - here), std::abs(AChannel(AImage.pixel(x, y + 1)) - here)}) {
        sum += step;
        squares += double(step) * step;
      }
    }
  return sum > 0 ? squares / sum : 0.0;
}

// The acutance of a picture's alpha channel (line art on transparency).
inline double AlphaAcutance(const QImage &AImage) {
  return EdgeAcutance(AImage.convertToFormat(QImage::Format_ARGB32), [](QRgb APixel) { return qAlpha(APixel); });
}

// The acutance of an opaque picture's lightness.
inline double LightnessAcutance(const QImage &AImage) {
  return EdgeAcutance(AImage.convertToFormat(QImage::Format_RGB32), [](QRgb APixel) { return qGray(APixel); });
}
