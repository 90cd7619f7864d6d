// libFuzzer target: the frame assembler on arbitrary datagrams.
// The input is cut into datagrams at the byte 0x00 0xFF ("split here"); every
// datagram is fed and every frame taken, as the link does. Each step is checked
// against a reference that collects the same datagrams as uppercase hex text and
// parses them with ParseFrame, the way the link reassembled answers before the
// assembler: the same frames must come out, and the same bytes must stay held.
#include "link/uRizar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

void Check(bool c) {
  if (!c) std::abort();
}

// The hex-text reassembly: collection, limit and garbage dropping on text.
class TTextReference {
public:
  void Feed(std::span<const std::uint8_t> Datagram) {
    const std::string text = BytesToHex(Datagram.data(), Datagram.size());
    const std::size_t start = FrameStart(text, 0);
    if (start != std::string::npos) fCollecting = true;
    if (!fCollecting) {
      fText.clear();
      return;
    }
    if (fText.empty()) {
      if (start != std::string::npos) fText = text.substr(start);
      return;
    }
    fText += text;
    if (fText.size() > 2 * TFrameAssembler::MaxHeld) {
      fText.clear();
      fCollecting = false;
    }
  }
  bool Next(std::string &FrameText) {
    while (!fText.empty()) {
      std::string data;
      std::int32_t sender = 0, receiver = 0;
      TMessageDirection direction{};
      std::uint8_t reserved = 0;
      if (ParseFrame(fText, FrameText, sender, receiver, direction, reserved, data)) return true;
      if (!FrontIsDead()) return false;
      const std::size_t next = FrameStart(fText, 1);
      fText = next == std::string::npos ? std::string() : fText.substr(next);
    }
    return false;
  }
  const std::string &Text() const { return fText; }
  bool Collecting() const { return fCollecting; }

private:
  static std::size_t FrameStart(const std::string &Text, std::size_t From) {
    for (std::size_t pos = Text.find("AA55", From); pos != std::string::npos; pos = Text.find("AA55", pos + 1))
      if (pos % 2 == 0) return pos;
    return std::string::npos;
  }
  static int Digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
  bool FrontIsDead() const {
    const std::string &t = fText;
    if (t.size() >= 4 && t.compare(0, 4, "AA55") != 0) return true;
    if (t.size() < 8) return false;
    const int length = (Digit(t[6]) << 12) | (Digit(t[7]) << 8) | (Digit(t[4]) << 4) | Digit(t[5]);
    if (length < RizarMinParseLength || length > RizarMaxParseLength) return true;
    return t.size() >= 2 * static_cast<std::size_t>(length + 14);
  }

  std::string fText;
  bool fCollecting = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  TFrameAssembler assembler;
  TTextReference reference;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= Size; ++i) {
    const bool cut = i == Size || (i + 1 < Size && Data[i] == 0x00 && Data[i + 1] == 0xFF);
    if (!cut) continue;
    const std::span<const std::uint8_t> datagram(Data + from, i - from);
    from = i + 2;
    assembler.Feed(datagram);
    reference.Feed(datagram);
    Check(assembler.Collecting() == reference.Collecting());
    TRizarFrame frame;
    std::string expected;
    for (;;) {
      const bool got = assembler.Next(frame);
      Check(got == reference.Next(expected));
      if (!got) break;
      Check(BytesToHex(frame.Bytes.data(), frame.Bytes.size()) == expected);
      // A yielded frame is whole and valid: it parses again, to its full length.
      TRizarFrame again;
      Check(ParseFrameBytes(frame.Bytes, again) == frame.Bytes.size());
      Check(frame.Data().size() + 16 == frame.Bytes.size());
    }
    Check(BytesToHex(assembler.Held().data(), assembler.Held().size()) == reference.Text());
    if (i == Size) break;
  }
  return 0;
}
