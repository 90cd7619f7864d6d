#include "widgets/PngImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <png.h>

#include <cstring>

namespace {

TPngResult Failure(const QString &reason) { return {QImage(), reason}; }

// png_image_free must run whatever way the decode ends.
struct TPngImageGuard {
  png_image &Image;
  ~TPngImageGuard() { png_image_free(&Image); }
};

// libpng allocates and zero-fills the length that an ancillary chunk declares
// before it reads the chunk, so 70 bytes with a tEXt chunk of 1.3 GB make it
// take 1.3 GB. Its limit for that, png_set_chunk_malloc_max, needs the read
// structure, which the simplified API makes and uses inside
// png_image_begin_read_from_memory. So the chunks are walked here first: each
// must fit in the data, and an ancillary one in PngMaxAncillaryChunk. An empty
// text means the chunks are fine, or no PNG signature to walk from (libpng
// says what is wrong then).
QString OversizedChunk(const std::uint8_t *Data, std::size_t Size) {
  static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (Size < 8 || std::memcmp(Data, signature, 8) != 0) return {};
  for (std::size_t pos = 8; Size - pos >= 8;) {
    const std::uint32_t length = std::uint32_t(Data[pos]) << 24 | std::uint32_t(Data[pos + 1]) << 16 |
                                 std::uint32_t(Data[pos + 2]) << 8 | std::uint32_t(Data[pos + 3]);
    const QString type = QString::fromLatin1(reinterpret_cast<const char *>(Data + pos + 4), 4);
    const bool ancillary = Data[pos + 4] & 0x20;  // a lower-case first letter
    if (length > Size - pos - 8 || (ancillary && length > PngMaxAncillaryChunk))
      return QStringLiteral("PNG chunk %1 declares %2 bytes, more than the data holds or a picture needs")
          .arg(type)
          .arg(length);
    if (type == QLatin1String("IEND")) break;
    pos += std::size_t(length) + 12;  // length, type, data, CRC
    if (pos > Size) break;
  }
  return {};
}

}  // namespace

TPngResult DecodePng(const std::uint8_t *Data, std::size_t Size) {
  if (Data == nullptr || Size == 0) return Failure(QStringLiteral("PNG data is empty"));
  if (const QString oversized = OversizedChunk(Data, Size); !oversized.isEmpty()) return Failure(oversized);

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
  if (!file.open(QIODevice::ReadOnly)) return Failure(QStringLiteral("Cannot read PNG file %1").arg(FileName));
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
