// TMemoryStream: the byte stream that the codec, the zip container and the
// controller link pass around. A growable byte buffer with a read/write position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

class TMemoryStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(TBytes bytes) : fBytes(std::move(bytes)) {}

  const TBytes &Bytes() const { return fBytes; }
  TBytes &Bytes() { return fBytes; }
  std::size_t Size() const { return fBytes.size(); }
  std::size_t Position() const { return fPosition; }
  std::size_t Remaining() const { return fPosition < fBytes.size() ? fBytes.size() - fPosition : 0; }

  // Moves the position; a position past the end is allowed and reads nothing.
  void Seek(std::size_t position) { fPosition = position; }

  // Copies up to count bytes from the position; returns how many were copied.
  std::size_t Read(void *buffer, std::size_t count);

  // Writes count bytes at the position, growing the stream as needed.
  void Write(const void *buffer, std::size_t count);
  void Write(const TBytes &bytes) { Write(bytes.data(), bytes.size()); }

  void Clear() {
    fBytes.clear();
    fPosition = 0;
  }

  // Whole-file transfers. Throw std::runtime_error naming the file on failure.
  void LoadFromFile(const std::string &fileName);
  void SaveToFile(const std::string &fileName) const;

private:
  TBytes fBytes;
  std::size_t fPosition = 0;
};
