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

// Reads a PNG file, or a Qt resource (":/name"), and decodes it.
TPngResult LoadPng(const QString &FileName);

// The largest width or height that DecodePng accepts; bigger pictures are
// refused before any memory is allocated for them.
inline constexpr std::uint32_t PngMaxDimension = 8192;
