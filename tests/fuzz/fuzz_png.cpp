// libFuzzer target: the PNG wrapper (DecodePng) on arbitrary bytes.
// A decode gives a picture within the size limit in the premultiplied format, or
// no picture and a reason; it never crashes, reads past the data or leaks.
#include "widgets/PngImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool c) {
  if (!c) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const TPngResult result = DecodePng(Data, Size);
  if (!result.Ok()) {
    Check(result.Image.isNull());
    return 0;
  }
  const QImage &image = result.Image;
  Check(!image.isNull());
  Check(image.format() == QImage::Format_ARGB32_Premultiplied);
  Check(image.width() > 0 && image.height() > 0);
  Check(std::uint32_t(image.width()) <= PngMaxDimension && std::uint32_t(image.height()) <= PngMaxDimension);
  // Premultiplied: no colour channel exceeds its alpha.
  const QRgb corner = image.pixel(image.width() - 1, image.height() - 1);
  Check(qRed(corner) <= qAlpha(corner) && qGreen(corner) <= qAlpha(corner) && qBlue(corner) <= qAlpha(corner));
  return 0;
}
