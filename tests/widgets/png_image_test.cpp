// Our libpng decoder against PNGs written by Qt's own encoder, and against
// truncated, corrupted and oversized data.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <zlib.h>

#include "widgets/PngImage.h"

namespace {

// A picture with every alpha level a panel picture uses: opaque, half, faint, none.
QImage SamplePicture(QImage::Format format) {
  QImage image(7, 5, QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int alpha = (y == 0) ? 255 : (y == 1) ? 128 : (y == 2) ? 26 : (y == 3) ? 0 : 255;
      image.setPixel(x, y, qRgba(x * 36, y * 60, 255 - x * 30, alpha));
    }
  return image.convertToFormat(format);
}

QByteArray EncodeWithQt(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

void ExpectSamePixels(const QImage &actual, const QImage &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  const QImage want = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x) ASSERT_EQ(actual.pixel(x, y), want.pixel(x, y)) << "pixel " << x << "," << y;
}

TEST(PngDecoder, DecodesWhatQtEncodes) {
  // Qt writes RGBA, RGB, palette and gray PNGs for these formats.
  const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Indexed8,
                                    QImage::Format_Grayscale8, QImage::Format_RGBA64};
  for (QImage::Format format : formats) {
    SCOPED_TRACE(int(format));
    const QImage source = SamplePicture(format);
    const TPngResult result = DecodePng(EncodeWithQt(source));
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    EXPECT_EQ(result.Image.format(), QImage::Format_ARGB32_Premultiplied);
    // Qt's decoder is the reference for what the bytes mean.
    QImage reference;
    ASSERT_TRUE(reference.loadFromData(EncodeWithQt(source), "PNG"));
    ExpectSamePixels(result.Image, reference);
  }
}

TEST(PngDecoder, BadDataGivesErrorAndEmptyPicture) {
  const QByteArray good = EncodeWithQt(SamplePicture(QImage::Format_ARGB32));
  QByteArray corrupt = good;
  corrupt[good.size() - 20] = char(corrupt[good.size() - 20] ^ 0x5A);  // inside the pixel data
  QByteArray badSignature = good;
  badSignature[1] = 'X';

  const struct {
    const char *Name;
    QByteArray Bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"signature only", good.left(8)},
      {"cut in the header", good.left(20)},
      {"cut in the pixel data", good.left(good.size() / 2)},
      {"cut in the last checksum", good.left(good.size() - 14)},
      {"corrupted pixel data", corrupt},
      {"not a PNG", badSignature},
      {"text", QByteArray("hello, this is not a picture at all")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TPngResult result = DecodePng(c.Bytes);
    EXPECT_FALSE(result.Ok());
    EXPECT_FALSE(result.Error.isEmpty());
    EXPECT_TRUE(result.Image.isNull());
  }
}

// Rewrites the width in the header and fixes the header's checksum, so that
// only the size itself is wrong.
QByteArray WithWidth(QByteArray png, quint32 width) {
  const int ihdrData = 16;  // signature (8), length (4), "IHDR" (4)
  for (int i = 0; i < 4; ++i) png[ihdrData + i] = char((width >> (24 - 8 * i)) & 0xFF);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
  return png;
}

TEST(PngDecoder, RefusesHugePictureBeforeAllocating) {
  const QByteArray small = EncodeWithQt(SamplePicture(QImage::Format_ARGB32));
  const TPngResult huge = DecodePng(WithWidth(small, 1000000));
  EXPECT_FALSE(huge.Ok());
  EXPECT_TRUE(huge.Image.isNull());
}

// A chunk as it stands in a file: length, type, data, CRC over type and data.
QByteArray Chunk(const char *type, const QByteArray &data, qint64 declaredLength = -1) {
  if (declaredLength < 0) declaredLength = data.size();
  QByteArray chunk;
  for (int i = 0; i < 4; ++i) chunk += char((declaredLength >> (24 - 8 * i)) & 0xFF);
  chunk += QByteArray(type, 4) + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(chunk.constData() + 4), uInt(4 + data.size()));
  for (int i = 0; i < 4; ++i) chunk += char((crc >> (24 - 8 * i)) & 0xFF);
  return chunk;
}

// 70 bytes whose tEXt chunk declares 1.3 GB, which libpng would allocate and
// zero-fill; and a text chunk that is really there but larger than any picture needs.
TEST(PngDecoder, RefusesChunksThatDeclareMoreThanTheyHold) {
  const QByteArray small = EncodeWithQt(SamplePicture(QImage::Format_ARGB32));
  const QByteArray head = small.left(33);  // signature and IHDR
  const QByteArray rest = small.mid(33);
  const QByteArray lying = head + Chunk("tEXt", QByteArray("Comment\0x", 9), 0x50000000);
  ASSERT_LT(lying.size(), 80);
  const QByteArray bigText =
      head + Chunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(PngMaxAncillaryChunk, 'x')) + rest;
  for (const QByteArray &png : {lying, bigText}) {
    const TPngResult result = DecodePng(png);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.Image.isNull());
    EXPECT_TRUE(result.Error.contains("tEXt")) << result.Error.toStdString();
  }
  // A text chunk of sensible size is read past.
  const TPngResult withText = DecodePng(head + Chunk("tEXt", QByteArray("Comment\0fine", 12)) + rest);
  ASSERT_TRUE(withText.Ok()) << withText.Error.toStdString();
  EXPECT_EQ(withText.Image.size(), QSize(7, 5));
}

TEST(PngDecoder, LoadsFilesAndReportsMissingOnes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("p.png");
  const QImage source = SamplePicture(QImage::Format_ARGB32);
  ASSERT_TRUE(source.save(path, "PNG"));
  const TPngResult loaded = LoadPng(path);
  ASSERT_TRUE(loaded.Ok()) << loaded.Error.toStdString();
  ExpectSamePixels(loaded.Image, source);

  const TPngResult missing = LoadPng(dir.filePath("none.png"));
  EXPECT_FALSE(missing.Ok());
  EXPECT_TRUE(missing.Image.isNull());
}

TEST(PngDecoder, LoadsThePanelPictures) {
  int count = 0;
  QDirIterator it(QStringLiteral(DURADEZ_RESOURCES_DIR), {QStringLiteral("*.png")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    const TPngResult ours = LoadPng(path);
    ASSERT_TRUE(ours.Ok()) << ours.Error.toStdString();
    QImage reference(path);
    ASSERT_FALSE(reference.isNull());
    ExpectSamePixels(ours.Image, reference);
    ++count;
  }
  if (count == 0) GTEST_SKIP() << "no panel pictures in resources/ yet";
}

}  // namespace
