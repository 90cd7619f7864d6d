// Tests of the Rizar frame codec.
#include "link/uRizar.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Narrows each int to its low eight bits, so 0x1FF would become 0xFF; the tests pass only byte
// values.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> v;
  for (int b : list) v.push_back(static_cast<std::uint8_t>(b));
  return v;
}

// Holds every output of ParseFrame; reserved starts at 0xFF, not 0, so ParseAnswer can see that a
// successful parse wrote into it.
struct TParsed {
  bool ok = false;
  std::string frame, data;
  std::int32_t sender = 0, receiver = 0;
  TMessageDirection direction = md_REQ;
  std::uint8_t reserved = 0xFF;
};

// The text is taken by non-const reference because ParseFrame removes a parsed frame from its
// front; the tests check what is left.
TParsed Parse(std::string &text) {
  TParsed p;
  p.ok = ParseFrame(text, p.frame, p.sender, p.receiver, p.direction, p.reserved, p.data);
  return p;
}

// A valid answer frame (as hex text) with L = data.size() + 2.
std::string AnswerText(std::int32_t sender, std::int32_t receiver, TMessageDirection dir,
                       const std::vector<std::uint8_t> &data) {
  std::vector<std::uint8_t> f;
  // The frame is two start bytes, L low byte first, sender and receiver as four little-endian
  // bytes each, the direction, a zero reserved byte, the data and a checksum. L counts the
  // direction, the reserved byte and the data, so the frame is L + 14 bytes; empty data gives L =
  // 2 and 16 bytes.
  const std::size_t L = data.size() + 2;
  f.push_back(0xAA);
  f.push_back(0x55);
  f.push_back(static_cast<std::uint8_t>(L & 0xFF));
  f.push_back(static_cast<std::uint8_t>(L >> 8));
  // Casting to unsigned before shifting turns -1 into four 0xFF bytes, the same form BuildFrame
  // writes.
  for (std::int32_t v : {sender, receiver})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  f.push_back(dir);
  f.push_back(0);
  f.insert(f.end(), data.begin(), data.end());
  const std::uint16_t crc = CalcChecksum(f.data(), static_cast<std::int32_t>(f.size()), 0);
  f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  f.push_back(static_cast<std::uint8_t>(crc >> 8));
  return BytesToHex(f.data(), f.size());
}

}  // namespace

TEST(Rizar, ChecksumOfAbcIs7F00) {
  const auto abc = Bytes({0x61, 0x62, 0x63});
  EXPECT_EQ(CalcChecksum(abc.data(), 3, 0), 0x7F00);
}

TEST(Rizar, ChecksumOfNothingIsStart) {
  const auto abc = Bytes({0x61, 0x62, 0x63});
  EXPECT_EQ(CalcChecksum(abc.data(), 0, 0x1234), 0x1234);
  // A negative count reads nothing, just as zero does, and a null pointer with a positive count
  // also leaves the start value as the result.
  EXPECT_EQ(CalcChecksum(abc.data(), -5, 0xBEEF), 0xBEEF);
  EXPECT_EQ(CalcChecksum(nullptr, 3, 0x4242), 0x4242);
}

TEST(Rizar, ChecksumStartAddsAndWeightsRepeatEvery16) {
  const auto abc = Bytes({0x61, 0x62, 0x63});
  // 0x7F00 from abc plus the start 0x0100 is 0x8000, so the start value is added to the weighted
  // sum.
  EXPECT_EQ(CalcChecksum(abc.data(), 3, 0x0100), 0x8000);
  std::vector<std::uint8_t> zeros(17, 0x5A);  // every term B xor 0x5A is 0
  EXPECT_EQ(CalcChecksum(zeros.data(), 17, 7), 7);
  std::vector<std::uint8_t> one(17, 0x5A);
  one[16] = 0x5B;  // term 1 * weight[16 mod 16] = 1181
  // Index 16 reuses the weight of index 0, which is why 17 bytes are needed to see the repeat.
  EXPECT_EQ(CalcChecksum(one.data(), 17, 0), 1181);
  std::vector<std::uint8_t> ff(1, 0xA5);  // 0xFF * 1181 mod 65536
  // 0xFF * 1181 = 301155, and 301155 - 4 * 65536 = 39011 is the 16-bit result.
  EXPECT_EQ(CalcChecksum(ff.data(), 1, 0), static_cast<std::uint16_t>(0xFF * 1181));
}

TEST(Rizar, PingToNad1000) {
  std::array<std::uint8_t, RizarMaxFrame> buf{};
  std::uint16_t len = 0;
  // Sender 1, receiver 1000, command 0x10 and password checksum 0, the last argument. buf holds
  // len data bytes on entry and the whole frame on return, with len updated to the frame's length.
  ASSERT_TRUE(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0));
  // 19 bytes with no data: 14 header bytes, the command byte, two password checksum bytes and two
  // checksum bytes.
  ASSERT_EQ(len, 19);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + len),
            Bytes({0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                   0xBE, 0xEC}));
}

TEST(Rizar, PingToNadMinus1) {
  std::array<std::uint8_t, RizarMaxFrame> buf{};
  std::uint16_t len = 0;
  ASSERT_TRUE(BuildFrame(1, -1, 0x10, md_REQ, 0, buf, len, 0));
  ASSERT_EQ(len, 19);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + len),
            Bytes({0xAA, 0x55, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00, 0x00,
                   0x85, 0x0C}));
}

TEST(Rizar, BuildFrameCarriesDataAndPasswordCrc) {
  std::array<std::uint8_t, 64> buf{};
  buf[0] = 0x11;
  buf[1] = 0x22;
  buf[2] = 0x33;
  std::uint16_t len = 3;
  ASSERT_TRUE(BuildFrame(1, 7, 0x21, md_REQ, 0, buf, len, 0xBEEF));
  // 22 = 3 data bytes + the 19 bytes a frame without data takes.
  ASSERT_EQ(len, 22);
  EXPECT_EQ(buf[2], 8);  // L = n + 5
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[14], 0x21);
  EXPECT_EQ(buf[15], 0x11);
  EXPECT_EQ(buf[16], 0x22);
  EXPECT_EQ(buf[17], 0x33);
  EXPECT_EQ(buf[18], 0xEF);
  EXPECT_EQ(buf[19], 0xBE);
  const std::uint16_t crc = CalcChecksum(buf.data(), 20, 0);
  EXPECT_EQ(buf[20], crc & 0xFF);
  EXPECT_EQ(buf[21], crc >> 8);
}

TEST(Rizar, BuildFrameLengthLimits) {
  std::vector<std::uint8_t> buf(2000, 0x77);
  std::uint16_t len = 1024;
  // 1024 data bytes are refused before anything is written, so len and the buffer's first byte
  // keep their values.
  EXPECT_FALSE(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0));
  EXPECT_EQ(len, 1024);
  EXPECT_EQ(buf[0], 0x77);  // untouched

  // The largest accepted data length gives 1042 - 19 = 1023 data bytes and L = 1023 + 5 = 1028.
  len = RizarMaxData;
  ASSERT_TRUE(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0));
  EXPECT_EQ(len, RizarMaxFrame);
  EXPECT_EQ(len, 1042);
  EXPECT_EQ(buf[2] | (buf[3] << 8), 1028);
  // The buffer's 0x77 fill is the data, so the first and last of the 1023 moved bytes, at offsets
  // 15 and 1037, still read 0x77.
  EXPECT_EQ(buf[15], 0x77);
  EXPECT_EQ(buf[15 + 1022], 0x77);
}

TEST(Rizar, BuildFrameRefusesTooSmallBuffer) {
  std::vector<std::uint8_t> buf(18, 0x33);
  std::uint16_t len = 0;
  // An 18-byte buffer is one byte short of the 19-byte frame: the call fails and leaves len and
  // every byte as they were.
  EXPECT_FALSE(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0));
  EXPECT_EQ(len, 0);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(18, 0x33));
  std::vector<std::uint8_t> exact(19, 0);
  EXPECT_TRUE(BuildFrame(1, 1000, 0x10, md_REQ, 0, exact, len, 0));
  EXPECT_EQ(len, 19);
  std::vector<std::uint8_t> data(RizarMaxFrame - 1, 0);
  len = RizarMaxData;  // frame needs 1042 bytes
  // A buffer of 1041 bytes fails the same way and keeps len at the data length.
  EXPECT_FALSE(BuildFrame(1, 1000, 0x10, md_REQ, 0, data, len, 0));
  EXPECT_EQ(len, RizarMaxData);
  std::span<std::uint8_t> empty;
  len = 0;
  EXPECT_FALSE(BuildFrame(1, 1000, 0x10, md_REQ, 0, empty, len, 0));
}

TEST(Rizar, ParseAnswer) {
  std::string text = "AA550400E80300000100000001000102713118";
  const auto p = Parse(text);
  // The first 36 hex digits are one 18-byte frame, so L = 4 and the data is the two bytes "0102";
  // the "18" after it stays in text for the next call.
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.sender, 1000);
  EXPECT_EQ(p.receiver, 1);
  EXPECT_EQ(p.direction, md_ACK);
  EXPECT_EQ(p.reserved, 0);
  EXPECT_EQ(p.data, "0102");
  EXPECT_EQ(p.frame, std::string("AA550400E80300000100000001000102713118").substr(0, 36));
  EXPECT_EQ(text, "18");
}

TEST(Rizar, ParseChecksumMismatchKeepsText) {
  const std::string bad = "AA550400E80300000100000001000102713218";
  std::string text = bad;
  // The text differs from the valid frame in one digit of the checksum bytes, so the parse fails
  // and the text is kept whole.
  EXPECT_FALSE(Parse(text).ok);
  EXPECT_EQ(text, bad);
}

TEST(Rizar, ParseIncompleteFrame) {
  const std::string whole = "AA550400E80300000100000001000102713118";
  std::string text = whole.substr(0, 30);
  EXPECT_FALSE(Parse(text).ok);
  EXPECT_EQ(text, whole.substr(0, 30));
  text = whole.substr(0, 35);
  EXPECT_FALSE(Parse(text).ok);
  text = whole.substr(0, 27);
  EXPECT_FALSE(Parse(text).ok);
  text = whole.substr(0, 36);
  EXPECT_TRUE(Parse(text).ok);
  EXPECT_EQ(text, "");
}

TEST(Rizar, ParseRefusesLength1And1025) {
  // L = 1: even with a correct checksum over L + 12 bytes and plenty of text.
  for (int L : {0, 1, 1025, 0xFFFF}) {
    // Forty spare zero bytes after the frame make sure the refusal comes from L and not from the
    // text being too short.
    std::vector<std::uint8_t> f(L + 14 + 40, 0);
    f[0] = 0xAA;
    f[1] = 0x55;
    f[2] = static_cast<std::uint8_t>(L & 0xFF);
    f[3] = static_cast<std::uint8_t>(L >> 8);
    if (L < 2000) {
      const std::uint16_t crc = CalcChecksum(f.data(), L + 12, 0);
      f[L + 12] = static_cast<std::uint8_t>(crc & 0xFF);
      f[L + 13] = static_cast<std::uint8_t>(crc >> 8);
    }
    std::string text = BytesToHex(f.data(), f.size());
    const std::string copy = text;
    EXPECT_FALSE(Parse(text).ok) << "L=" << L;
    EXPECT_EQ(text, copy);
  }
}

TEST(Rizar, ParseLengthBoundsAccepted) {
  // L = 2: empty data.
  std::string t2 = AnswerText(1000, 1, md_ACK, {});
  auto p = Parse(t2);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.data, "");
  EXPECT_EQ(t2, "");
  // L = 1024: 1022 data bytes, the largest answer accepted.
  std::vector<std::uint8_t> data(1022);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  // 1022 data bytes give L = 1024 and a 1038-byte frame; the appended "AA55" is the start of a
  // next frame and must be left over.
  std::string big = AnswerText(-1, 1, md_BADPASS, data) + "AA55";
  p = Parse(big);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.data, BytesToHex(data.data(), data.size()));
  EXPECT_EQ(p.sender, -1);
  EXPECT_EQ(p.direction, md_BADPASS);
  EXPECT_EQ(p.frame.size(), 2u * 1038);
  EXPECT_EQ(big, "AA55");
}

TEST(Rizar, ParseRefusesTheLargestBuiltFrame) {
  // BuildFrame's largest frame has L = 1028, above the parser's 1024: controllers never send
  // frames that long, and the parser's limit is kept as it is.
  std::vector<std::uint8_t> buf(RizarMaxFrame, 0);
  std::uint16_t len = RizarMaxData;
  ASSERT_TRUE(BuildFrame(1, 1000, 0x10, md_REQ, 0, buf, len, 0));
  std::string text = BytesToHex(buf.data(), len);
  EXPECT_FALSE(Parse(text).ok);
  // The refused text is left whole: 2 hex digits for each of the 1042 frame bytes.
  EXPECT_EQ(text.size(), 2u * RizarMaxFrame);
}

TEST(Rizar, ParseBuiltRequestRoundTrip) {
  std::array<std::uint8_t, 64> buf{};
  buf[0] = 0xAB;
  std::uint16_t len = 1;
  ASSERT_TRUE(BuildFrame(1, 12345678, 0x42, md_REQ, 0, buf, len, 0x1234));
  std::string text = BytesToHex(buf.data(), len) + "AA55";
  const auto p = Parse(text);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.sender, 1);
  EXPECT_EQ(p.receiver, 12345678);
  EXPECT_EQ(p.direction, md_REQ);
  EXPECT_EQ(p.data, "42AB3412");  // a request's payload: command, data, password checksum
  EXPECT_EQ(text, "AA55");
}

TEST(Rizar, ParseTwoFramesInARow) {
  std::string text = AnswerText(1000, 1, md_ACK, {1}) + AnswerText(1000, 1, md_NOPRG, {2, 3});
  auto p = Parse(text);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.data, "01");
  p = Parse(text);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.data, "0203");
  EXPECT_EQ(p.direction, md_NOPRG);
  EXPECT_TRUE(text.empty());
}

TEST(Rizar, ParseRefusesMissingStartAndNonHex) {
  std::string text = "55AA0400E80300000100000001000102713118";
  EXPECT_FALSE(Parse(text).ok);
  text = "aa550400e80300000100000001000102713118";  // lower case is not the transport's text
  EXPECT_FALSE(Parse(text).ok);
  const std::string good = "AA550400E80300000100000001000102713118";
  // Index 4 onward covers every digit after the start bytes through the checksum; each non-hex
  // character there must fail the parse and leave the text as it was.
  for (std::size_t i = 4; i < 36; ++i) {
    for (char c : {'G', ' ', '\0', 'x', '\xFF'}) {
      std::string t = good;
      t[i] = c;
      const std::string copy = t;
      EXPECT_FALSE(Parse(t).ok) << i;
      EXPECT_EQ(t, copy);
    }
  }
  // Garbage after the frame does not matter.
  text = good.substr(0, 36) + "ZZ";
  EXPECT_TRUE(Parse(text).ok);
  EXPECT_EQ(text, "ZZ");
}

TEST(Rizar, HexToBytesRemovesSpacesAndPads) {
  std::array<std::uint8_t, 8> buf{};
  std::int32_t count = -1;
  // The space is dropped before the digits are paired, so "ab cd" gives two bytes.
  HexToBytes("ab cd", buf, count, false);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[1], 0xCD);
  EXPECT_EQ(buf[2], 0);

  buf.fill(0x99);
  // With the last argument true, the lone last digit becomes a byte of its own, 0x0C, and every
  // byte past Count is set to 0.
  HexToBytes("ABC", buf, count, true);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[1], 0x0C);
  for (std::size_t i = 2; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0) << i;  // zeroed past Count

  HexToBytes("ABC", buf, count, false);  // lone last digit ignored
  EXPECT_EQ(count, 1);
  EXPECT_EQ(buf[0], 0xAB);
  // buf[1] held 0x0C from the call above, so bytes past Count are cleared even without padding.
  EXPECT_EQ(buf[1], 0);

  HexToBytes("", buf, count, true);
  EXPECT_EQ(count, 0);
}

TEST(Rizar, HexToBytesStopsAtBufferEnd) {
  std::array<std::uint8_t, 2> buf{};
  std::int32_t count = 0;
  HexToBytes("0102030405", buf, count, false);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[1], 2);
  std::span<std::uint8_t> none;
  HexToBytes("0102", none, count, false);
  EXPECT_EQ(count, 0);
}

TEST(Rizar, HexToBytesNonHexCountsAsZero) {
  std::array<std::uint8_t, 2> buf{};
  std::int32_t count = 0;
  // G and z count as 0: "G1" gives 0x01 and "zz" gives 0x00.
  HexToBytes("G1zz", buf, count, false);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(buf[0], 0x01);
  EXPECT_EQ(buf[1], 0x00);
}

TEST(Rizar, BytesToHexUppercase) {
  const auto b = Bytes({0x00, 0xAB, 0x7F, 0xFF});
  EXPECT_EQ(BytesToHex(b.data(), b.size()), "00AB7FFF");
  EXPECT_EQ(BytesToHex(nullptr, 0), "");
}

TEST(Rizar, PasswordChecksumTakesNBytesOfUtf16le) {
  EXPECT_EQ(PasswordChecksum(u""), 0);
  // "abc": UTF-16LE 61 00 62 00 63 00, first 3 bytes 61 00 62.
  const auto first3 = Bytes({0x61, 0x00, 0x62});
  EXPECT_EQ(PasswordChecksum(u"abc"), CalcChecksum(first3.data(), 3, 0));
  // 0x7F00 is the checksum of the plain bytes a, b, c, so the password is not taken as 8-bit text.
  EXPECT_NE(PasswordChecksum(u"abc"), 0x7F00);
  // A character above U+00FF contributes its low byte and then its high byte.
  const auto euro = Bytes({0xAC, 0x20});
  EXPECT_EQ(PasswordChecksum(u"\u20AC\u20AC"), CalcChecksum(euro.data(), 2, 0));
}
