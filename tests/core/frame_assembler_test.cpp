// The frame assembler: whole frames out of datagrams, garbage dropped, the
// collection limit. The link's own tests run the same through a socket.
#include "link/uRizar.h"
#include "tools/sim/uSimController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An answer of controller 1000, as the simulator lays it out.
TBytes Frame(TMessageDirection Direction, const TBytes &Data, std::int32_t Receiver = 1) {
  // Uses the simulator's own frame builder, so the assembler is tested against the same byte
  // layout the simulator sends.
  return BuildAnswerFrame(1000, Receiver, Direction, Data);
}

TBytes Join(std::initializer_list<TBytes> Parts) {
  TBytes all;
  for (const auto &p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TBytes Slice(const TBytes &Bytes, std::size_t From, std::size_t To) {
  return TBytes(Bytes.begin() + static_cast<std::ptrdiff_t>(From), Bytes.begin() + static_cast<std::ptrdiff_t>(To));
}

std::string Hex(const TBytes &Bytes) { return BytesToHex(Bytes.data(), Bytes.size()); }

// Feeds the datagrams one by one and takes every frame after each, as the link does.
std::vector<std::string> FramesOf(TFrameAssembler &Assembler, const std::vector<TBytes> &Datagrams) {
  std::vector<std::string> frames;
  TRizarFrame frame;
  for (const auto &d : Datagrams) {
    // Each datagram is fed first, then Next is drained until it reports no whole frame, as the
    // link does after every receive.
    Assembler.Feed(d);
    while (Assembler.Next(frame)) frames.push_back(Hex(frame.Bytes));
  }
  return frames;
}

}  // namespace

TEST(FrameAssembler, YieldsWholeFramesAndDropsGarbageInFront) {
  const TBytes ack = Frame(md_ACK, {1, 2});
  const TBytes other = Frame(md_BADPARA, {});
  TBytes damaged = Frame(md_ACK, {9, 9});
  // Inverts byte 14, so this frame must be dropped while the ack after it still comes out.
  damaged[14] ^= 0xFF;
  // The two bytes after AA 55 are the length, low byte first. 01 00 gives 1, which this frame
  // layout cannot hold.
  const TBytes badLength = {0xAA, 0x55, 0x01, 0x00, 0xAA};
  const TBytes hugeLength = {0xAA, 0x55, 0x01, 0x04};  // 1025
  const struct {
    const char *name;
    std::vector<TBytes> datagrams;
    std::vector<std::string> frames;
    std::string held;  // what stays collected afterwards
  } cases[] = {
      {"whole", {ack}, {Hex(ack)}, ""},
      {"split inside the header", {Slice(ack, 0, 5), Slice(ack, 5, ack.size())}, {Hex(ack)}, ""},
      {"split inside the checksum",
       {Slice(ack, 0, ack.size() - 1), Slice(ack, ack.size() - 1, ack.size())},
       {Hex(ack)},
       ""},
      {"leading bytes of the first datagram are dropped", {Join({{0x00, 0x13, 0x37}, ack})}, {Hex(ack)}, ""},
      {"a datagram without a frame start before collection", {{0x01, 0x02, 0x03}, ack}, {Hex(ack)}, ""},
      {"a start pattern across two datagrams is not one", {{0x00, 0xAA}, Join({{0x55}, ack})}, {Hex(ack)}, ""},
      {"damaged frame first", {damaged, ack}, {Hex(ack)}, ""},
      {"impossible length first", {badLength, ack}, {Hex(ack)}, ""},
      {"length 1025 first", {Join({hugeLength, ack})}, {Hex(ack)}, ""},
      {"misaligned nibbles are no start", {Join({{0x0A, 0xA5, 0x50}, ack})}, {Hex(ack)}, ""},
      {"two frames in one datagram", {Join({other, ack})}, {Hex(other), Hex(ack)}, ""},
      {"trailing bytes stay", {Join({ack, {0x18}})}, {Hex(ack)}, "18"},
      {"garbage after collection started is appended whole", {Slice(ack, 0, 3), {0x11, 0x22}, ack}, {Hex(ack)}, ""},
      {"an incomplete frame waits", {Slice(ack, 0, 15)}, {}, Hex(Slice(ack, 0, 15))},
  };
  // Every case starts from a fresh assembler, so nothing held carries over between cases.
  for (const auto &c : cases) {
    TFrameAssembler assembler;
    EXPECT_EQ(FramesOf(assembler, c.datagrams), c.frames) << c.name;
    // Held shows what remains collected after the last Next, as hex, for example the trailing byte
    // 18.
    EXPECT_EQ(Hex(assembler.Held()), c.held) << c.name;
  }
}

TEST(FrameAssembler, TheFrameCarriesItsFields) {
  TFrameAssembler assembler;
  assembler.Feed(Frame(md_ACK, {0xAB, 0xCD}, 7));
  TRizarFrame frame;
  ASSERT_TRUE(assembler.Next(frame));
  EXPECT_EQ(frame.SenderNAD, 1000);
  EXPECT_EQ(frame.ReceiverNAD, 7);
  EXPECT_EQ(frame.Direction, md_ACK);
  EXPECT_EQ(frame.Reserved, 0);
  EXPECT_EQ(Hex(TBytes(frame.Data().begin(), frame.Data().end())), "ABCD");
  EXPECT_FALSE(assembler.Next(frame));
}

TEST(FrameAssembler, ACollectionPastTheLimitStartsOver) {
  const TBytes ack = Frame(md_ACK, {1, 2});
  TFrameAssembler assembler;
  // Feeding alone collects up to the limit (a frame that claims 1024 bytes, then zeros).
  assembler.Feed(TBytes{0xAA, 0x55, 0x00, 0x04});
  assembler.Feed(TBytes(TFrameAssembler::MaxHeld - 4, 0));
  EXPECT_TRUE(assembler.Collecting());
  EXPECT_EQ(assembler.Held().size(), TFrameAssembler::MaxHeld);
  // One byte past MaxHeld drops the whole collection and stops collecting.
  assembler.Feed(TBytes{0});  // one byte more: everything is dropped
  EXPECT_FALSE(assembler.Collecting());
  EXPECT_TRUE(assembler.Held().empty());
  // Collection starts again at the next frame start only.
  EXPECT_TRUE(FramesOf(assembler, {Slice(ack, 4, ack.size())}).empty());
  EXPECT_EQ(FramesOf(assembler, {ack}), std::vector<std::string>{Hex(ack)});

  // The first datagram of a collection is taken whole from its frame start, even
  // when longer than the limit.
  TFrameAssembler first;
  // The first datagram of a collection is held whole from its start, even when 1500 extra bytes
  // take it past MaxHeld.
  first.Feed(Join({ack, TBytes(1500, 0x33)}));
  EXPECT_EQ(first.Held().size(), ack.size() + 1500);

  first.Reset();
  EXPECT_FALSE(first.Collecting());
  EXPECT_TRUE(first.Held().empty());
}

// ParseFrameBytes must agree with the hex-text parser ParseFrame on the same bytes. A size of 0
// means no frame, and a found frame's size is half its hex length.
TEST(FrameAssembler, ParseFrameBytesFollowsTheTextParser) {
  const TBytes ack = Frame(md_NOPRG, {5, 6, 7});
  const std::vector<TBytes> inputs = {
      ack, Slice(ack, 0, ack.size() - 1), Join({ack, ack}), {0xAA, 0x55, 0x01, 0x00}, [&] {
        TBytes d = ack;
        d.back() ^= 1;
        return d;
      }()};
  for (const auto &input : inputs) {
    std::string text = Hex(input), frameText, dataText;
    std::int32_t sender = 0, receiver = 0;
    TMessageDirection direction{};
    std::uint8_t reserved = 0;
    const bool parsed = ParseFrame(text, frameText, sender, receiver, direction, reserved, dataText);
    TRizarFrame frame;
    const std::size_t size = ParseFrameBytes(input, frame);
    EXPECT_EQ(parsed, size > 0) << Hex(input);
    if (!parsed) continue;
    EXPECT_EQ(Hex(frame.Bytes), frameText);
    EXPECT_EQ(size, frameText.size() / 2);
    EXPECT_EQ(frame.Direction, direction);
    EXPECT_EQ(Hex(TBytes(frame.Data().begin(), frame.Data().end())), dataText);
  }
}

TEST(FrameAssembler, DirectionNamesGoBothWays) {
  // Every direction code from md_REQ to md_BADPASS must map to a name and back to the same code.
  for (std::uint8_t d = md_REQ; d <= md_BADPASS; ++d) {
    TMessageDirection back{};
    ASSERT_NE(DirectionName(d), nullptr);
    EXPECT_TRUE(DirectionByName(DirectionName(d), back));
    EXPECT_EQ(back, d);
  }
  EXPECT_STREQ(DirectionName(md_BADPARA), "md_BADPARA");
  EXPECT_EQ(DirectionName(13), nullptr);
  TMessageDirection none{};
  // Names carry the md_ prefix, so the bare "BADPARA" is not found.
  EXPECT_FALSE(DirectionByName("BADPARA", none));
}
