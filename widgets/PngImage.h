// Our PNG decoder on libpng: PNG bytes to a QImage. Used for the panel's
// pictures and the image buttons' looks.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

// The outcome of a decode: a picture, or an empty picture and a reason.
struct TPngResult {
  QImage Image;   // Format_ARGB32_Premultiplied; null when decoding failed
  QString Error;  // empty on success, otherwise a short English reason

  bool Ok() const { return Error.isEmpty(); }
};

// Decodes a complete PNG held in memory. Corrupt, truncated or oversized data
// gives an empty picture and an error text; it never throws.
TPngResult DecodePng(const std::uint8_t *Data, std::size_t Size);
TPngResult DecodePng(const QByteArray &Bytes);

// Reads a PNG file, or a Qt resource (":/name"), and decodes it. A file larger
// than PngMaxFileSize, or one that is no regular file, is refused unread.
TPngResult LoadPng(const QString &FileName);

// The largest width or height that DecodePng accepts; bigger pictures are
// refused before any memory is allocated for them.
inline constexpr std::uint32_t PngMaxDimension = 8192;

// The largest ancillary chunk (text, profile, ...) that DecodePng lets libpng
// read: libpng allocates what such a chunk declares before it reads a byte of it.
inline constexpr std::uint32_t PngMaxAncillaryChunk = std::uint32_t{4} << 20;

// The largest PNG file LoadPng reads. The panel's pictures take a few hundred
// kilobytes; this leaves room for any sensible picture within PngMaxDimension.
inline constexpr qint64 PngMaxFileSize = qint64{32} << 20;
