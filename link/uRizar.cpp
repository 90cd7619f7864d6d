/*
 * Encodes and decodes the controller link's frames. A frame is AA 55, a little-endian length L,
 * sender and receiver NADs, direction, reserved and command bytes, the data, a password checksum
 * and a frame checksum; the whole frame is L+14 bytes. BuildFrame wraps data in place. TakeFront
 * checks the frame at the front of a byte run, and both ParseFrameBytes and the hex-text
 * ParseFrame use it. TFrameAssembler joins datagrams that may split or merge frames and hands out
 * whole frames one at a time through Next, after Feed.
 */
#include "link/uRizar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// Byte i is weighted by entry i&15, so the weights repeat every 16 bytes.
const std::uint16_t ChecksumWeights[16] = {1181,  3079,  5521,  6863,  7499,  8237,  9479,  11083,
                                           13477, 14533, 15679, 17477, 19727, 21391, 24499, 27583};

namespace {

// Value of an uppercase or lowercase hex digit, or -1.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Value of an uppercase hex digit only (the transport's alphabet), or -1.
inline int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte at byte offset `at` of hex text known to hold uppercase digits there.
inline std::uint8_t ByteAt(const std::string &Text, std::size_t at) {
  // Reads the two hex chars at 2*at and 2*at+1, high digit first; the caller must have checked
  // that they are uppercase digits.
  return static_cast<std::uint8_t>((UpperHexDigit(Text[2 * at]) << 4) | UpperHexDigit(Text[2 * at + 1]));
}

inline void PutLE16(std::uint8_t *p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLE32(std::uint8_t *p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u & 0xFF);
  p[1] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
  p[2] = static_cast<std::uint8_t>((u >> 16) & 0xFF);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

}  // namespace

std::uint16_t CalcChecksum(const std::uint8_t *Data, std::int32_t Count, std::uint16_t Start) {
  // A null or empty input adds nothing, so the result is Start itself.
  if (Data == nullptr || Count <= 0) return Start;
  std::uint16_t sum = Start;
  for (std::int32_t i = 0; i < Count; ++i) {
    // Each byte is XORed with 0x5A before weighting, and the sum wraps at 16 bits. For example, a
    // single zero byte adds 90*1181=106290, which wraps to 40754.
    const std::uint16_t b = static_cast<std::uint8_t>(Data[i] ^ 0x5A);
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(b * ChecksumWeights[i & 15]));
  }
  return sum;
}

void HexToBytes(const std::string &Text, std::span<std::uint8_t> Buffer, std::int32_t &Count, bool PadOdd) {
  std::string s;
  s.reserve(Text.size() + 1);
  for (char c : Text)
    if (c != ' ') s.push_back(c);
  // Spaces are dropped first. An odd count gets a '0' before its last digit, so "AB1" becomes AB
  // 01; without PadOdd the lone last digit is ignored.
  if (PadOdd && (s.size() % 2) == 1) s.insert(s.size() - 1, 1, '0');
  std::fill(Buffer.begin(), Buffer.end(), std::uint8_t{0});
  const std::size_t n = std::min(s.size() / 2, Buffer.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A char that is not a hex digit counts as 0 instead of failing.
    const int hi = std::max(HexDigit(s[2 * i]), 0);
    const int lo = std::max(HexDigit(s[2 * i + 1]), 0);
    Buffer[i] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  // Count is the number of bytes written, capped by Buffer's size; the rest of Buffer stays zero.
  Count = static_cast<std::int32_t>(n);
}

// Uppercase digits with no separators, which matches the alphabet ParseFrame accepts. Returns
// empty for null or zero.
std::string BytesToHex(const std::uint8_t *Data, std::size_t Count) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  if (Data == nullptr || Count == 0) return out;
  out.resize(2 * Count);
  for (std::size_t i = 0; i < Count; ++i) {
    out[2 * i] = digits[Data[i] >> 4];
    out[2 * i + 1] = digits[Data[i] & 15];
  }
  return out;
}

bool BuildFrame(std::int32_t SenderNAD, std::int32_t ReceiverNAD, std::uint8_t Command, TMessageDirection Direction,
                std::uint8_t Reserved, std::span<std::uint8_t> Buffer, std::uint16_t &Length,
                std::uint16_t PasswordCRC) {
  // On entry Length is the data size in Buffer; on success it becomes the frame size, n+19.
  const std::size_t n = Length;
  if (n > static_cast<std::size_t>(RizarMaxData)) return false;
  const std::size_t frameSize = n + 19;
  if (Buffer.size() < frameSize) return false;

  // The frame is built in a separate array because the data moves from offset 0 to offset 15 of
  // the same Buffer.
  std::array<std::uint8_t, RizarMaxFrame> frame{};
  frame[0] = 0xAA;
  frame[1] = 0x55;
  // The length field counts the command, data, password checksum and frame checksum: 1+n+2+2 =
  // n+5.
  PutLE16(&frame[2], static_cast<std::uint16_t>(n + 5));
  PutLE32(&frame[4], SenderNAD);
  PutLE32(&frame[8], ReceiverNAD);
  frame[12] = static_cast<std::uint8_t>(Direction);
  frame[13] = Reserved;
  frame[14] = Command;
  if (n > 0) std::memcpy(&frame[15], Buffer.data(), n);
  PutLE16(&frame[15 + n], PasswordCRC);
  // The frame checksum covers every byte before itself, the first n+17.
  PutLE16(&frame[17 + n], CalcChecksum(frame.data(), static_cast<std::int32_t>(n + 17), 0));

  std::memcpy(Buffer.data(), frame.data(), frameSize);
  Length = static_cast<std::uint16_t>(frameSize);
  return true;
}

namespace {

constexpr std::size_t FrameOverhead = 14;  // start, length, NADs, direction, reserved

std::int32_t LE32(const std::uint8_t *p) {
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(u);
}

// Position of the first start pattern AA 55 at or after From, or npos.
std::size_t FindFrameStart(std::span<const std::uint8_t> Bytes, std::size_t From) {
  for (std::size_t i = From; i + 1 < Bytes.size(); ++i)
    if (Bytes[i] == 0xAA && Bytes[i + 1] == 0x55) return i;
  return std::string::npos;
}

// What stands at the front of received bytes.
enum TFront {
  frIncomplete,  // too few bytes to tell, or a frame that is still arriving
  frDead,        // never a valid frame however much more arrives: a wrong start, an
                 // impossible length, or a complete frame whose checksum failed
  frFrame        // a complete, valid frame
};

// Takes the frame at the front of Received into Frame and its size into Size when
// one stands there whole and valid.
TFront TakeFront(std::span<const std::uint8_t> Received, int MaxLength, TRizarFrame &Frame, std::size_t &Size) {
  // A wrong start is dead as soon as two bytes are there; a single byte is still incomplete.
  if (Received.size() >= 2 && (Received[0] != 0xAA || Received[1] != 0x55)) return frDead;
  if (Received.size() < 4) return frIncomplete;
  const int L = Received[2] | (Received[3] << 8);
  // Lengths outside the accepted range are dead at once, without waiting for the rest of the
  // frame.
  if (L < RizarMinParseLength || L > MaxLength) return frDead;
  const std::size_t frameBytes = static_cast<std::size_t>(L) + FrameOverhead;
  if (Received.size() < frameBytes) return frIncomplete;
  // The checksum sits in the last two bytes, L+12 and L+13, low byte first, and covers the L+12
  // bytes before it.
  const std::uint16_t received =
      static_cast<std::uint16_t>(Received[L + 12] | (static_cast<std::uint16_t>(Received[L + 13]) << 8));
  if (CalcChecksum(Received.data(), L + 12, 0) != received) return frDead;
  Frame.SenderNAD = LE32(&Received[4]);
  Frame.ReceiverNAD = LE32(&Received[8]);
  Frame.Direction = static_cast<TMessageDirection>(Received[12]);
  Frame.Reserved = Received[13];
  Frame.Bytes.assign(Received.begin(), Received.begin() + static_cast<std::ptrdiff_t>(frameBytes));
  Size = frameBytes;
  return frFrame;
}

}  // namespace

const char *DirectionName(std::uint8_t Direction) {
  static const char *const Names[] = {"md_REQ",      "md_ACK",      "md_INTERNAL", "md_BADCMD",   "md_BADPARA",
                                      "md_NOTREADY", "md_NOPRG",    "md_NOKERN",   "md_NOSOCKET", "md_NOMASTER",
                                      "md_BADRAM",   "md_BADFLASH", "md_BADPASS"};
  // Values past the table give null.
  return Direction < std::size(Names) ? Names[Direction] : nullptr;
}

bool DirectionByName(const std::string &Name, TMessageDirection &Direction) {
  for (std::uint8_t d = md_REQ; d <= md_BADPASS; ++d)
    if (Name == DirectionName(d)) {
      Direction = static_cast<TMessageDirection>(d);
      return true;
    }
  return false;
}

// Returns the frame size on success and 0 otherwise, so an incomplete frame and a dead one look
// the same here.
std::size_t ParseFrameBytes(std::span<const std::uint8_t> Received, TRizarFrame &Frame, int MaxLength) {
  std::size_t size = 0;
  return TakeFront(Received, MaxLength, Frame, size) == frFrame ? size : 0;
}

bool ParseFrame(std::string &ReceiveText, std::string &FrameText, std::int32_t &SenderNAD, std::int32_t &ReceiverNAD,
                TMessageDirection &Direction, std::uint8_t &Reserved, std::string &DataText) {
  const std::string &t = ReceiveText;
  // At least 28 chars, the 14 header bytes, must be present before the length can be read.
  if (t.size() < 2 * FrameOverhead) return false;
  if (t.compare(0, 4, "AA55") != 0) return false;
  // Characters 5 to 8 (the length field) must be hex before anything is read from them.
  for (std::size_t i = 4; i < 8; ++i)
    if (UpperHexDigit(t[i]) < 0) return false;
  // The length is low byte first, so the text "AA550600" gives L=6, a frame of 20 bytes and 40
  // chars.
  const int L = ByteAt(t, 2) | (ByteAt(t, 3) << 8);
  if (L < RizarMinParseLength || L > RizarMaxParseLength) return false;
  const std::size_t frameBytes = static_cast<std::size_t>(L) + FrameOverhead;
  const std::size_t frameChars = 2 * frameBytes;
  if (t.size() < frameChars) return false;
  // Anything but uppercase hex digits inside the frame: not a frame.
  for (std::size_t i = 8; i < frameChars; ++i)
    if (UpperHexDigit(t[i]) < 0) return false;

  std::array<std::uint8_t, RizarMaxParseLength + FrameOverhead> bytes{};
  for (std::size_t i = 0; i < frameBytes; ++i) bytes[i] = ByteAt(t, i);
  TRizarFrame frame;
  // The byte-level parser checks the checksum again, and ReceiveText is untouched on every
  // failure.
  if (ParseFrameBytes(std::span<const std::uint8_t>(bytes.data(), frameBytes), frame) == 0) return false;

  SenderNAD = frame.SenderNAD;
  ReceiverNAD = frame.ReceiverNAD;
  Direction = frame.Direction;
  Reserved = frame.Reserved;
  // DataText starts at the command byte and runs L-2 bytes: the command, the data and the password
  // checksum, without the frame checksum.
  DataText = t.substr(2 * FrameOverhead, 2 * static_cast<std::size_t>(L - 2));
  FrameText = t.substr(0, frameChars);
  // Only a successful parse consumes the frame's text, leaving anything after it for the next
  // call.
  ReceiveText.erase(0, frameChars);
  return true;
}

void TFrameAssembler::Reset() {
  fHeld.clear();
  fCollecting = false;
}

void TFrameAssembler::Feed(std::span<const std::uint8_t> Datagram) {
  // Once a start pattern has been seen, collecting stays on until Reset. Datagrams that arrive
  // before then are discarded.
  const std::size_t start = FindFrameStart(Datagram, 0);
  if (start != std::string::npos) fCollecting = true;
  if (!fCollecting) {
    fHeld.clear();
    return;
  }
  if (fHeld.empty()) {
    // The first piece is kept from its start pattern on; a piece without a start is dropped while
    // nothing is held.
    if (start != std::string::npos) fHeld.assign(Datagram.begin() + static_cast<std::ptrdiff_t>(start), Datagram.end());
    return;
  }
  // Later datagrams are appended whole, including bytes before any start, and Next discards such
  // leading garbage.
  fHeld.insert(fHeld.end(), Datagram.begin(), Datagram.end());
  // Growing past MaxHeld drops everything and turns collecting off, so the next piece must contain
  // a start again.
  if (fHeld.size() > MaxHeld) Reset();
}

bool TFrameAssembler::Next(TRizarFrame &Frame) {
  while (!fHeld.empty()) {
    std::size_t taken = 0;
    const TFront front = TakeFront(fHeld, RizarMaxParseLength, Frame, taken);
    if (front == frFrame) {
      fHeld.erase(fHeld.begin(), fHeld.begin() + static_cast<std::ptrdiff_t>(taken));
      return true;
    }
    // Garbage or a damaged frame in front would block every frame behind it: drop it
    // up to the next frame start. An incomplete frame waits for more.
    if (front == frIncomplete) return false;
    // The search starts at 1, so the dead start itself is skipped and the loop always moves
    // forward.
    const std::size_t next = FindFrameStart(fHeld, 1);
    if (next == std::string::npos)
      fHeld.clear();
    else
      fHeld.erase(fHeld.begin(), fHeld.begin() + static_cast<std::ptrdiff_t>(next));
  }
  return false;
}

std::uint16_t PasswordChecksum(const std::u16string &Password) {
  // An empty password gives 0 without computing anything.
  if (Password.empty()) return 0;
  const std::size_t n = Password.size();
  std::vector<std::uint8_t> le(2 * n);
  // Each UTF-16 unit is laid out low byte first, and this layout is passed to CalcChecksum with a
  // start of 0.
  for (std::size_t i = 0; i < n; ++i) {
    le[2 * i] = static_cast<std::uint8_t>(Password[i] & 0xFF);
    le[2 * i + 1] = static_cast<std::uint8_t>(Password[i] >> 8);
  }
  return CalcChecksum(le.data(), static_cast<std::int32_t>(n), 0);
}
