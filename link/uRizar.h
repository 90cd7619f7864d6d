// uRizar: the Rizar frame codec.
// Pure functions without state: the 16-bit Rizar checksum, hex text to bytes,
// building one request frame and recognising one frame at the front of received
// bytes or hex text; and the frame assembler, which gathers answer frames out of
// the datagrams a transport receives. Plain C++ (no Qt). Every buffer is a span:
// nothing is read or written past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Direction and result byte of every frame (offset 12).
enum TMessageDirection : std::uint8_t {
  md_REQ = 0,
  md_ACK,
  md_INTERNAL,
  md_BADCMD,
  md_BADPARA,
  md_NOTREADY,
  md_NOPRG,
  md_NOKERN,
  md_NOSOCKET,
  md_NOMASTER,
  md_BADRAM,
  md_BADFLASH,
  md_BADPASS
};

// The name of a direction as the protocol's documents and logs write it ("md_BADPARA");
// null for a byte beyond md_BADPASS.
const char *DirectionName(std::uint8_t Direction);
// The direction of that name ("md_BADPARA"), or false when there is none.
bool DirectionByName(const std::string &Name, TMessageDirection &Direction);

constexpr int RizarMaxData = 1023;           // BuildFrame refuses more
constexpr std::size_t RizarMaxFrame = 1042;  // largest frame BuildFrame makes (RizarMaxData + 19)
constexpr int RizarMinParseLength = 2;       // ParseFrame accepts length fields 2..1024
constexpr int RizarMaxParseLength = 1024;
constexpr int RizarMaxRequestLength = RizarMaxData + 5;  // the length field of the largest frame BuildFrame makes

// The sixteen checksum weights, in order.
extern const std::uint16_t ChecksumWeights[16];

// Sum of (B xor 0x5A) * ChecksumWeights[i mod 16] over the first Count bytes, modulo 65536,
// starting at Start. Data null or Count <= 0 gives Start unchanged.
std::uint16_t CalcChecksum(const std::uint8_t *Data, std::int32_t Count, std::uint16_t Start);

// Decodes hex digits two at a time into Buffer. Spaces are removed first; with PadOdd
// an odd number of digits gets a "0" before the last digit (ABC -> AB 0C). Letters are
// case-insensitive. The whole Buffer is zeroed first; decoding stops at Buffer.size().
// A lone last digit (odd count, PadOdd false) is ignored. A character that is not a
// hex digit counts as the digit 0. Count receives the number of bytes stored.
void HexToBytes(const std::string &Text, std::span<std::uint8_t> Buffer, std::int32_t &Count, bool PadOdd);

// Two uppercase hex digits a byte, no separators. Data may be null when Count is 0.
std::string BytesToHex(const std::uint8_t *Data, std::size_t Count);

// Builds one frame in Buffer. On entry Buffer holds the Length command data bytes;
// on return it holds the whole frame (Length + 19 bytes) and Length the frame's size.
// Returns false, leaving Buffer and Length untouched, when Length > RizarMaxData or
// Buffer is smaller than the frame.
bool BuildFrame(std::int32_t SenderNAD, std::int32_t ReceiverNAD, std::uint8_t Command, TMessageDirection Direction,
                std::uint8_t Reserved, std::span<std::uint8_t> Buffer, std::uint16_t &Length,
                std::uint16_t PasswordCRC);

// Recognises a complete, valid frame at the front of ReceiveText (uppercase hex text).
// On true: FrameText is the frame's 2*(L+14) characters, which are cut from the front of
// ReceiveText; DataText the hex of the L-2 bytes from offset 14. On false ReceiveText is
// unchanged; the outputs may have been set before the checksum test and are to be ignored.
// Text that holds anything but the digits 0-9 and A-F within the frame is not a frame.
bool ParseFrame(std::string &ReceiveText, std::string &FrameText, std::int32_t &SenderNAD, std::int32_t &ReceiverNAD,
                TMessageDirection &Direction, std::uint8_t &Reserved, std::string &DataText);

// One frame recognised in received bytes.
struct TRizarFrame {
  std::int32_t SenderNAD = 0;
  std::int32_t ReceiverNAD = 0;
  TMessageDirection Direction = md_REQ;
  std::uint8_t Reserved = 0;
  std::vector<std::uint8_t> Bytes;  // the whole frame, L + 14 bytes
  // The L - 2 bytes from offset 14: the answer data, or a request's command, data and password checksum.
  std::span<const std::uint8_t> Data() const {
    return std::span<const std::uint8_t>(Bytes).subspan(14, Bytes.size() - 16);
  }
};

// Recognises a complete, valid frame at the front of Received (the same rules as
// ParseFrame, on bytes). Returns the frame's size in bytes, or 0 when no complete,
// valid frame stands there; Frame is set only on a frame. A controller takes requests
// up to RizarMaxRequestLength as MaxLength; answers stop at RizarMaxParseLength.
std::size_t ParseFrameBytes(std::span<const std::uint8_t> Received, TRizarFrame &Frame,
                            int MaxLength = RizarMaxParseLength);

// Gathers the frames of one exchange out of the datagrams that arrive for it.
// Collection starts with the first datagram that holds the start pattern AA 55;
// the bytes before the pattern in that datagram are dropped, and datagrams without
// it are dropped until then. Later datagrams are appended whole. Garbage, damaged
// frames and impossible lengths in front are dropped up to the next start pattern,
// so that they never block a valid frame behind them; an incomplete frame waits for
// the next datagram. A collection that grows past MaxHeld bytes is dropped and
// starts over. Plain bytes, no state beyond the collection: a transport feeds it.
class TFrameAssembler {
public:
  static constexpr std::size_t MaxHeld = 1040;

  // Empties the collection; the next frame start begins a new one.
  void Reset();
  void Feed(std::span<const std::uint8_t> Datagram);
  // Takes the next whole, valid frame from the front of the collection; false when
  // none is complete yet.
  bool Next(TRizarFrame &Frame);
  // True once a datagram with a frame start arrived (until the collection is dropped).
  bool Collecting() const { return fCollecting; }
  const std::vector<std::uint8_t> &Held() const { return fHeld; }

private:
  std::vector<std::uint8_t> fHeld;
  bool fCollecting = false;
};

// The password checksum: CalcChecksum, start 0, over the first n bytes of the UTF-16LE
// text, n being the number of UTF-16 code units (n bytes, not 2n); 0 when empty.
std::uint16_t PasswordChecksum(const std::u16string &Password);
