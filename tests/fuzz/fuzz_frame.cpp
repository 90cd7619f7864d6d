// libFuzzer target: ParseFrame on arbitrary text.
// The first byte picks a mode: 0 the bytes as text as they are; 1 the bytes turned
// into uppercase hex (so frames with random fields are reached); 2 a valid frame
// built around the bytes (fixed-up length and checksum) followed by the rest.
// Every parse is checked for the codec's promises.
#include "link/uRizar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool c) {
  if (!c) std::abort();
}

void ParseAll(std::string text) {
  std::string frame, data;
  std::int32_t sender = 0, receiver = 0;
  TMessageDirection direction = md_REQ;
  std::uint8_t reserved = 0;
  for (int guard = 0; guard < 64; ++guard) {
    const std::string before = text;
    if (!ParseFrame(text, frame, sender, receiver, direction, reserved, data)) {
      Check(text == before);  // nothing consumed on false
      return;
    }
    // A frame was cut from the front: FrameText + rest == before, sizes consistent.
    Check(frame.size() >= 32 && frame.size() % 2 == 0);
    Check(before.compare(0, frame.size(), frame) == 0);
    Check(before.substr(frame.size()) == text);
    Check(data.size() + 32 == frame.size());
    Check(frame.compare(28, data.size(), data) == 0);
    // The frame decodes into a buffer of 1040 bytes and its checksum holds.
    std::uint8_t bytes[1040];
    std::int32_t count = 0;
    HexToBytes(frame, bytes, count, false);
    Check(count == static_cast<std::int32_t>(frame.size() / 2));
    Check(bytes[0] == 0xAA && bytes[1] == 0x55);
    const int L = bytes[2] | (bytes[3] << 8);
    Check(L >= 2 && L <= 1024 && count == L + 14);
    Check(CalcChecksum(bytes, L + 12, 0) == (bytes[L + 12] | (bytes[L + 13] << 8)));
    Check(BytesToHex(bytes, static_cast<std::size_t>(count)) == frame);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  if (Size == 0) return 0;
  const std::uint8_t mode = Data[0] % 3;
  const std::uint8_t *p = Data + 1;
  const std::size_t n = Size - 1;
  if (mode == 0) {
    ParseAll(std::string(reinterpret_cast<const char *>(p), n));
  } else if (mode == 1) {
    ParseAll(BytesToHex(p, n));
  } else {
    // Frame: header fields from the input, payload of the first k bytes, valid checksum.
    std::vector<std::uint8_t> f(14, 0);
    const std::size_t k = n < 1022 ? n : 1022;
    const std::size_t L = k + 2;
    f[0] = 0xAA;
    f[1] = 0x55;
    f[2] = static_cast<std::uint8_t>(L & 0xFF);
    f[3] = static_cast<std::uint8_t>(L >> 8);
    for (std::size_t i = 0; i < 10 && i < n; ++i) f[4 + i] = p[i];
    f.insert(f.end(), p, p + k);
    const std::uint16_t crc = CalcChecksum(f.data(), static_cast<std::int32_t>(f.size()), 0);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    std::string text = BytesToHex(f.data(), f.size());
    std::string copy = text;
    std::string frame, data;
    std::int32_t s = 0, r = 0;
    TMessageDirection d = md_REQ;
    std::uint8_t res = 0;
    Check(ParseFrame(copy, frame, s, r, d, res, data));  // a valid frame always parses
    Check(copy.empty() && frame == text && data == BytesToHex(p, k));
    ParseAll(text + std::string(reinterpret_cast<const char *>(p + k), n - k));
  }

  // HexToBytes never writes past a small buffer; BuildFrame respects its buffer.
  std::uint8_t small[7];
  std::int32_t count = -1;
  HexToBytes(std::string(reinterpret_cast<const char *>(p), n), small, count, (Data[0] & 4) != 0);
  Check(count >= 0 && count <= 7);
  std::vector<std::uint8_t> buf(n < RizarMaxFrame ? n : RizarMaxFrame);
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = p[i];
  std::uint16_t len = static_cast<std::uint16_t>(Size > 19 ? Size - 19 : 0);
  const std::uint16_t lenIn = len;
  const bool built = BuildFrame(1, -1, 0x10, md_REQ, 0, buf, len, 0);
  Check(built == (lenIn <= RizarMaxData && buf.size() >= lenIn + 19u));
  if (built) Check(len == lenIn + 19);
  return 0;
}
