// LoadPng against files it must not read: one above the size limit (a valid PNG
// padded after its end, so only the size refuses it), a device that never ends
// and a pipe without a writer.
#include "widgets/PngImage.h"
#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray SmallPng() {
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(qRgba(10, 200, 30, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool WriteFile(const std::string &Path, const QByteArray &Bytes) {
  FILE *f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(Bytes.constData(), 1, std::size_t(Bytes.size()), f) == std::size_t(Bytes.size());
  return std::fclose(f) == 0 && ok;
}

}  // namespace

TEST(PngFileLimits, AFileAboveTheLimitIsRefusedAndOneAtTheLimitRead) {
  TTempDir dir;
  const QByteArray png = SmallPng();
  ASSERT_FALSE(png.isEmpty());
  // Bytes after the end chunk do not disturb the decoder, so size alone decides.
  for (const qint64 size : {PngMaxFileSize, PngMaxFileSize + 1}) {
    QByteArray padded = png;
    padded.append(QByteArray(qsizetype(size - png.size()), '\0'));
    const std::string path = dir.File("padded.png");
    ASSERT_TRUE(WriteFile(path, padded));
    const TPngResult result = LoadPng(QString::fromStdString(path));
    EXPECT_EQ(result.Ok(), size <= PngMaxFileSize) << size << ": " << result.Error.toStdString();
    if (result.Ok()) {
      EXPECT_EQ(result.Image.size(), QSize(4, 3));
    }
  }
}

TEST(PngFileLimits, DevicesAndPipesAreRefusedWithoutReading) {
  TTempDir dir;
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {std::string("/dev/zero"), fifo}) {
    const TPngResult result = LoadPng(QString::fromStdString(path));
    EXPECT_FALSE(result.Ok()) << path;
    EXPECT_TRUE(result.Image.isNull()) << path;
  }
}
