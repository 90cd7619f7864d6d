#include "widgets/PngImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <png.h>

namespace {

TPngResult Failure(const QString &reason) { return {QImage(), reason}; }

// png_image_free must run whatever way the decode ends.
struct TPngImageGuard {
  png_image &Image;
  ~TPngImageGuard() { png_image_free(&Image); }
};

}  // namespace

TPngResult DecodePng(const std::uint8_t *Data, std::size_t Size) {
  if (Data == nullptr || Size == 0) return Failure(QStringLiteral("PNG data is empty"));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  TPngImageGuard guard{image};
  // libpng keeps its error handling (setjmp/longjmp) inside the simplified
  // API; failures come back as a zero result with a message.
  if (!png_image_begin_read_from_memory(&image, Data, Size))
    return Failure(QStringLiteral("PNG data is invalid: %1").arg(QString::fromLatin1(image.message)));
  if (image.width == 0 || image.height == 0 || image.width > PngMaxDimension || image.height > PngMaxDimension)
    return Failure(QStringLiteral("PNG picture size %1 x %2 is not supported").arg(image.width).arg(image.height));

  // QImage::Format_ARGB32 holds one native-endian 0xAARRGGBB word per pixel.
  // Without a gAMA chunk a 16-bit file is sRGB like any other; libpng would
  // otherwise take it as linear and brighten it.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  image.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  QImage decoded(int(image.width), int(image.height), QImage::Format_ARGB32);
  if (decoded.isNull()) return Failure(QStringLiteral("Not enough memory for the PNG picture"));
  if (!png_image_finish_read(&image, nullptr, decoded.bits(), png_int_32(decoded.bytesPerLine()), nullptr))
    return Failure(QStringLiteral("PNG data is truncated or corrupt: %1").arg(QString::fromLatin1(image.message)));
  return {decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), QString()};
}

TPngResult DecodePng(const QByteArray &Bytes) {
  return DecodePng(reinterpret_cast<const std::uint8_t *>(Bytes.constData()), std::size_t(Bytes.size()));
}

TPngResult LoadPng(const QString &FileName) {
  // A device or a pipe would be read without end, or block the open itself.
  if (const QFileInfo info(FileName); info.exists() && !info.isFile())
    return Failure(QStringLiteral("PNG file %1 is no regular file").arg(FileName));
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return Failure(QStringLiteral("Cannot read PNG file %1").arg(FileName));
  const auto tooLarge = [&] {
    return Failure(QStringLiteral("PNG file %1 is larger than %2 bytes").arg(FileName).arg(PngMaxFileSize));
  };
  if (file.size() > PngMaxFileSize) return tooLarge();
  // Read in chunks up to the limit: the file may have grown since its size was asked.
  QByteArray bytes;
  char chunk[65536];
  for (qint64 got; (got = file.read(chunk, sizeof chunk)) > 0;) {
    if (bytes.size() + got > PngMaxFileSize) return tooLarge();
    bytes.append(chunk, qsizetype(got));
  }
  return DecodePng(bytes);
}
