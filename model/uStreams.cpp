/*
 * Implements TMemoryStream's reads and writes at its position in a byte vector, plus whole-file
 * load and save, which throw std::runtime_error naming the file.
 */
#include "model/uStreams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::size_t TMemoryStream::Read(void *buffer, std::size_t count) {
  // Remaining() is 0 when the position is at or past the end, so such a read copies nothing and
  // leaves the position unchanged.
  const std::size_t n = std::min(count, Remaining());
  if (n > 0) std::memcpy(buffer, fBytes.data() + fPosition, n);
  fPosition += n;
  return n;
}

void TMemoryStream::Write(const void *buffer, std::size_t count) {
  if (count == 0) return;
  // A write past the end grows the vector: at position 10 on a 4-byte stream, writing 2 bytes
  // resizes it to 12, with bytes 4 to 9 zero-filled.
  if (fPosition + count > fBytes.size()) fBytes.resize(fPosition + count);
  std::memcpy(fBytes.data() + fPosition, buffer, count);
  fPosition += count;
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\".");
  TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal stop, so only bad() signals a read error.
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + fileName + "\".");
  // The stream is replaced only after a complete read, so a failure keeps the old bytes and
  // position.
  fBytes = std::move(bytes);
  fPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + fileName + "\".");
  out.write(reinterpret_cast<const char *>(fBytes.data()), static_cast<std::streamsize>(fBytes.size()));
  // Closing flushes the buffer, so a failed write shows in the state checked next.
  out.close();
  if (!out) throw std::runtime_error("Cannot write file \"" + fileName + "\".");
}
