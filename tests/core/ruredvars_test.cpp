// Tests of the controller variables and Variant.
#include "model/uRuredVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a variable that differs between tests only in its type, then stores the value through
// SetValue, which keeps its Variant kind as passed.
TRuredVar Var(TRuredVarTyp typ, Variant value = Variant(std::uint8_t{0})) {
  TRuredVar v("v", 0x0400, 2, 1, 0, vsGlobal, typ, "", Variant(std::uint8_t{0}));
  v.SetValue(value);
  return v;
}

}  // namespace

// --- Variant ---------------------------------------------------------------

TEST(Variant, KindsTravelWithTheValue) {
  EXPECT_EQ(Variant().Kind(), Variant::vkEmpty);
  EXPECT_EQ(Variant("x").Kind(), Variant::vkText);
  EXPECT_EQ(Variant(std::string()).Kind(), Variant::vkText);
  EXPECT_EQ(Variant(std::uint8_t{1}).Kind(), Variant::vkUInt8);
  EXPECT_EQ(Variant(std::uint16_t{1}).Kind(), Variant::vkUInt16);
  EXPECT_EQ(Variant(std::int16_t{1}).Kind(), Variant::vkInt16);
  EXPECT_EQ(Variant(1).Kind(), Variant::vkInt32);
  EXPECT_EQ(Variant(1.0).Kind(), Variant::vkDouble);
  // Equality compares the kind as well as the value: Int32 1 differs from Double 1.0, and UInt8 0
  // differs from empty text.
  EXPECT_NE(Variant(1), Variant(1.0));
  EXPECT_NE(Variant(std::uint8_t{0}), Variant(""));
  EXPECT_EQ(Variant(std::int16_t{-5}), Variant(std::int16_t{-5}));
}

TEST(Variant, ToInt32RoundsHalfToEven) {
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {{2.5, 2},
               {3.5, 4},
               {-2.5, -2},
               {-3.5, -4},
               {0.5, 0},
               {1.5, 2},
               {2.4999, 2},
               {2.5001, 3},
               {-0.4, 0},
               {-0.6, -1},
               {2147483647.4, 2147483647},
               {-2147483648.5, -2147483648},
               {1e-300, 0}};
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and -2147483648.5 rounds to
  // -2147483648, which is still in range.
  for (const auto &c : cases) EXPECT_EQ(Variant(c.in).ToInt32(), c.out) << c.in;
}

TEST(Variant, ToInt32OutOfRangeThrows) {
  for (double d : {2147483647.5, -2147483649.0, 1e100, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    // 2147483647.5 rounds to the even 2147483648, one past the largest Int32, so it throws where
    // 2147483647.4 does not. Infinity and NaN throw too, and TryToInt32 reports the same cases by
    // returning false.
    EXPECT_THROW(Variant(d).ToInt32(), EVariantError) << d;
    std::int32_t r = 0;
    EXPECT_FALSE(Variant(d).TryToInt32(r));
  }
  try {
    Variant(1e10).ToInt32();
    FAIL();
  } catch (const EVariantError &e) {
    EXPECT_STREQ(e.what(), "Overflow while converting variant of type (Double) into type (Integer)");
  }
}

TEST(Variant, TextReadsAsNumber) {
  EXPECT_EQ(Variant("42").ToInt32(), 42);
  EXPECT_EQ(Variant(" -7 ").ToInt32(), -7);
  // Text is trimmed and read as decimal, or as hex after "$" or "0x"; a fractional result is
  // rounded half to even, as for a Double.
  EXPECT_EQ(Variant("$FF").ToInt32(), 255);
  EXPECT_EQ(Variant("0x10").ToInt32(), 16);
  EXPECT_EQ(Variant("2.5").ToInt32(), 2);
  EXPECT_EQ(Variant("3.5").ToInt32(), 4);
  EXPECT_EQ(Variant("1e3").ToInt32(), 1000);
  EXPECT_DOUBLE_EQ(Variant("21.5").ToDouble(), 21.5);
  EXPECT_DOUBLE_EQ(Variant("-$10").ToDouble(), -16.0);
  EXPECT_DOUBLE_EQ(Variant(".25").ToDouble(), 0.25);
  EXPECT_EQ(Variant("2147483648").ToDouble(), 2147483648.0);
  // 2147483648 is a valid Double but one past the Int32 range.
  EXPECT_THROW(Variant("2147483648").ToInt32(), EVariantError);
}

TEST(Variant, TextThatIsNoNumberThrowsFixedMessages) {
  // Refused: empty or blank text, a comma as decimal mark, a doubled sign, a prefix without
  // digits, a hex value past 32 bits, an exponent without digits, and the words nan and inf.
  for (const char *t : {"", " ", "abc", "1,5", "1.2.3", "--1", "$", "0x", "$123456789", "1e", "nan", "inf"}) {
    EXPECT_THROW(Variant(t).ToInt32(), EVariantError) << t;
    EXPECT_THROW(Variant(t).ToDouble(), EVariantError) << t;
  }
  try {
    Variant("abc").ToInt32();
    FAIL();
  } catch (const EVariantError &e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Integer)");
  }
  try {
    Variant("abc").ToDouble();
    FAIL();
  } catch (const EVariantError &e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Double)");
  }
}

TEST(Variant, NumbersAndEmptyConvertExactly) {
  // An empty Variant converts to 0 rather than throwing, unlike empty text.
  EXPECT_EQ(Variant().ToInt32(), 0);
  EXPECT_EQ(Variant().ToDouble(), 0.0);
  EXPECT_EQ(Variant(std::uint8_t{255}).ToInt32(), 255);
  EXPECT_EQ(Variant(std::uint16_t{65535}).ToInt32(), 65535);
  EXPECT_EQ(Variant(std::int16_t{-32768}).ToInt32(), -32768);
  EXPECT_EQ(Variant(std::int32_t{-2147483647 - 1}).ToDouble(), -2147483648.0);
  EXPECT_EQ(Variant(0.1).ToDouble(), 0.1);
}

TEST(Variant, ToText) {
  // Empty gives empty text, and 0.1 prints as 0.1.
  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant("ab c").ToText(), "ab c");
  EXPECT_EQ(Variant(std::uint8_t{7}).ToText(), "7");
  EXPECT_EQ(Variant(std::int16_t{-7}).ToText(), "-7");
  EXPECT_EQ(Variant(21.5).ToText(), "21.5");
  EXPECT_EQ(Variant(0.1).ToText(), "0.1");
}

// --- Widths ----------------------------------------------------------------

TEST(RuredVar, Widths) {
  // Bit is 1 byte, Word and Int 2, Long and Real 4. Timers, counters, constants, void and none
  // have width 0, and the tests below treat width 0 as having no raw value.
  EXPECT_EQ(VarTypWidth(vtBit), 1);
  EXPECT_EQ(VarTypWidth(vtWord), 2);
  EXPECT_EQ(VarTypWidth(vtInt), 2);
  EXPECT_EQ(VarTypWidth(vtLong), 4);
  EXPECT_EQ(VarTypWidth(vtReal), 4);
  for (TRuredVarTyp t :
       {vtNone, vtTimer, vtCounter, vtConst, vtVoid, vtTimerBit, vtTimerLong, vtCounterBit, vtCounterInt})
    EXPECT_EQ(VarTypWidth(t), 0) << int(t);
}

// --- Construction and properties -------------------------------------------

TEST(RuredVar, EmptyConstruction) {
  TRuredVar v;
  EXPECT_EQ(v.Typ(), vtNone);
  EXPECT_EQ(v.Scope(), vsNone);
  EXPECT_EQ(v.Name(), "");
  EXPECT_EQ(v.Description(), "");
  // A default variable still holds a UInt8 0 rather than an empty Variant.
  EXPECT_EQ(v.Value(), Variant(std::uint8_t{0}));
  EXPECT_EQ(v.Address(), 0);
  EXPECT_EQ(v.Size(), 0);
  EXPECT_EQ(v.ArrayCount(), 0);
  EXPECT_EQ(v.Offset(), 0);
  EXPECT_EQ(v.ArrayIndex(), 0);
  EXPECT_FALSE(v.WriteReq());
  EXPECT_FALSE(v.IsArray());
}

TEST(RuredVar, FullConstruction) {
  TRuredVar v("room_temp", 0x0402, 4, 1, 3, vsLocal, vtReal, "Room", Variant(1.5));
  EXPECT_EQ(v.Name(), "room_temp");
  EXPECT_EQ(v.Address(), 0x0402);
  EXPECT_EQ(v.Size(), 4);
  EXPECT_EQ(v.ArrayCount(), 1);
  EXPECT_EQ(v.Offset(), 3);
  EXPECT_EQ(v.Scope(), vsLocal);
  EXPECT_EQ(v.Typ(), vtReal);
  EXPECT_EQ(v.Description(), "Room");
  EXPECT_EQ(v.Value(), Variant(1.5));
  EXPECT_EQ(v.ArrayIndex(), 0);
  EXPECT_FALSE(v.WriteReq());
  // 0x0402 + offset 3 = 0x0405; ArrayIndex 0 adds nothing.
  EXPECT_EQ(v.RealAddress(), 0x0405);
}

TEST(RuredVar, RealAddress) {
  TRuredVar a("a", 0x0400, 2, 8, 0, vsGlobal, vtInt, "", Variant(std::uint8_t{0}));
  a.SetArrayIndex(3);
  EXPECT_TRUE(a.IsArray());
  // With ArrayCount 8, index 3 adds 3 * Size 2: 0x0400 + 6 = 0x0406.
  EXPECT_EQ(a.RealAddress(), 0x0406);
  TRuredVar b("b", 0x0400, 2, 1, 0, vsGlobal, vtInt, "", Variant(std::uint8_t{0}));
  b.SetArrayIndex(3);
  EXPECT_FALSE(b.IsArray());
  // ArrayCount 1 is no array, so the index is ignored.
  EXPECT_EQ(b.RealAddress(), 0x0400);
  // No bound check, offset added, signed 32-bit arithmetic wraps.
  TRuredVar c("c", 0x7FFFFFFF, 4, 2, 1, vsGlobal, vtLong, "", Variant(std::uint8_t{0}));
  c.SetArrayIndex(100);
  // 0x7FFFFFFF + offset 1 + 100 * 4 passes the Int32 maximum and wraps to a negative address;
  // index -1 subtracts one Size.
  EXPECT_EQ(c.RealAddress(), static_cast<std::int32_t>(0x7FFFFFFFu + 1u + 400u));
  c.SetArrayIndex(-1);
  EXPECT_EQ(c.RealAddress(), static_cast<std::int32_t>(0x7FFFFFFFu + 1u - 4u));
}

// --- RuredValue ------------------------------------------------------------

TEST(RuredVar, ReadRawValues) {
  // Bit keeps the low byte, 300 - 256 = 44; Int wraps 40000 - 65536 = -25536; Word gives -1 as
  // 65535.
  EXPECT_EQ(Var(vtBit, Variant(300)).RuredValue(), 44);
  EXPECT_EQ(Var(vtInt, Variant(40000)).RuredValue(), -25536);
  EXPECT_EQ(Var(vtWord, Variant(-1)).RuredValue(), 65535);
  // Rounding to an integer type is half to even, as in Variant.
  EXPECT_EQ(Var(vtInt, Variant(2.5)).RuredValue(), 2);
  EXPECT_EQ(Var(vtInt, Variant(3.5)).RuredValue(), 4);
  EXPECT_EQ(Var(vtLong, Variant(-2)).RuredValue(), -2);
  // Real yields the single-precision bit pattern as an Int32, 0x41AC0000 for 21.5.
  EXPECT_EQ(Var(vtReal, Variant(21.5)).RuredValue(), 0x41AC0000);
  EXPECT_EQ(Var(vtReal, Variant(-1)).RuredValue(), static_cast<std::int32_t>(0xBF800000u));
  EXPECT_EQ(Var(vtTimer, Variant(12345)).RuredValue(), 0);
  EXPECT_EQ(Var(vtNone, Variant("junk")).RuredValue(), 0);  // no conversion for types without width
  EXPECT_EQ(Var(vtBit, Variant("7")).RuredValue(), 7);
}

TEST(RuredVar, ReadRawValueConversionErrorLeavesVariable) {
  TRuredVar v = Var(vtLong, Variant("abc"));
  v.SetWriteReq(true);
  // A failed conversion throws out of the getter and changes neither the value nor WriteReq.
  EXPECT_THROW(v.RuredValue(), EVariantError);
  EXPECT_EQ(v.Value(), Variant("abc"));
  EXPECT_TRUE(v.WriteReq());
  // 3e9 is past the Int32 range; for Real, empty text cannot be read and 1e300 is past single
  // precision.
  EXPECT_THROW(Var(vtLong, Variant(3e9)).RuredValue(), EVariantError);
  EXPECT_THROW(Var(vtReal, Variant("")).RuredValue(), EVariantError);
  EXPECT_THROW(Var(vtReal, Variant(1e300)).RuredValue(), EVariantError);
}

TEST(RuredVar, WriteRawValues) {
  TRuredVar r = Var(vtReal);
  // SetRuredValue takes the Int32 as the bit pattern for Real, so 0x41AC0000 reads back as 21.5
  // and round-trips.
  r.SetRuredValue(0x41AC0000);
  EXPECT_EQ(r.Value(), Variant(21.5));
  EXPECT_EQ(r.RuredValue(), 0x41AC0000);

  TRuredVar b = Var(vtBit);
  b.SetRuredValue(0x12345678);
  // Integer types keep the low bits in a kind of their own: 0x78 as UInt8, -1 as UInt16 65535, and
  // 0xFC18 = 64536 as Int16 -1000.
  EXPECT_EQ(b.Value(), Variant(std::uint8_t{0x78}));
  TRuredVar w = Var(vtWord);
  w.SetRuredValue(-1);
  EXPECT_EQ(w.Value(), Variant(std::uint16_t{65535}));
  TRuredVar i = Var(vtInt);
  i.SetRuredValue(0xFC18);
  EXPECT_EQ(i.Value(), Variant(std::int16_t{-1000}));
  TRuredVar l = Var(vtLong);
  l.SetRuredValue(-2);
  EXPECT_EQ(l.Value(), Variant(-2));

  for (TRuredVarTyp t :
       {vtNone, vtTimer, vtCounter, vtConst, vtVoid, vtTimerBit, vtTimerLong, vtCounterBit, vtCounterInt}) {
    TRuredVar x = Var(t, Variant("before"));
    x.SetRuredValue(12345);
    // A type without width discards the previous value, even text, and stores UInt8 0.
    EXPECT_EQ(x.Value(), Variant(std::uint8_t{0})) << int(t);
    EXPECT_EQ(x.RuredValue(), 0);
  }
}

TEST(RuredVar, WriteRawValueKeepsWriteReq) {
  TRuredVar v = Var(vtLong);
  v.SetWriteReq(true);
  v.SetRuredValue(5);
  // Only SetWriteReq and ValueForPLC change the flag; raw writes and plain value writes keep it.
  EXPECT_TRUE(v.WriteReq());
  v.SetValue(Variant(6));
  EXPECT_TRUE(v.WriteReq());
  v.SetWriteReq(false);
  v.SetValue(Variant(7));
  EXPECT_FALSE(v.WriteReq());
}

TEST(RuredVar, RealNaNAndInfinityRoundTrip) {
  TRuredVar r = Var(vtReal);
  // 0x7F800000 is positive infinity and 0x7FC00000 a quiet NaN in single precision; both keep
  // their exact bits through the Double.
  r.SetRuredValue(0x7F800000);
  EXPECT_TRUE(std::isinf(r.Value().ToDouble()));
  EXPECT_EQ(r.RuredValue(), 0x7F800000);
  r.SetRuredValue(0x7FC00000);
  EXPECT_TRUE(std::isnan(r.Value().ToDouble()));
  EXPECT_EQ(r.RuredValue(), 0x7FC00000);
}

// --- Assign, ValueForPLC, ValueForTyp --------------------------------------

TEST(RuredVar, AssignCopiesEverything) {
  TRuredVar src("x", 1, 2, 3, 4, vsReg, vtWord, "d", Variant(std::uint16_t{9}));
  src.SetArrayIndex(2);
  // ValueForPLC keeps the Int32 17 as passed, without converting it to Word, and sets WriteReq;
  // Assign must copy both.
  src.ValueForPLC(Variant(17));
  TRuredVar dst;
  dst.Assign(&src);
  EXPECT_EQ(dst.Name(), "x");
  EXPECT_EQ(dst.Address(), 1);
  EXPECT_EQ(dst.Size(), 2);
  EXPECT_EQ(dst.ArrayCount(), 3);
  EXPECT_EQ(dst.Offset(), 4);
  EXPECT_EQ(dst.Scope(), vsReg);
  EXPECT_EQ(dst.Typ(), vtWord);
  EXPECT_EQ(dst.Description(), "d");
  EXPECT_EQ(dst.Value(), Variant(17));
  EXPECT_EQ(dst.ArrayIndex(), 2);
  EXPECT_TRUE(dst.WriteReq());
  // A null source and the variable itself as source leave everything as it was.
  dst.Assign(nullptr);
  EXPECT_EQ(dst.Name(), "x");
  dst.Assign(&dst);
  EXPECT_EQ(dst.Name(), "x");
}

TEST(RuredVar, ValueForPLCSetsWriteReq) {
  TRuredVar v = Var(vtBit);
  v.ValueForPLC(Variant(std::uint8_t{1}));
  EXPECT_TRUE(v.WriteReq());
  EXPECT_EQ(v.Value(), Variant(std::uint8_t{1}));
}

TEST(RuredVar, ValueForTyp) {
  // Converts to the kind SetRuredValue stores for the type, except Real, which becomes its bit
  // pattern as an Int32. Types without width pass the value through unchanged, text included.
  EXPECT_EQ(ValueForTyp(Variant(21.5), vtReal), Variant(0x41AC0000));
  EXPECT_EQ(ValueForTyp(Variant(21.5), vtTimer), Variant(21.5));
  EXPECT_EQ(ValueForTyp(Variant("junk"), vtVoid), Variant("junk"));
  EXPECT_EQ(ValueForTyp(Variant(300), vtBit), Variant(std::uint8_t{44}));
  EXPECT_EQ(ValueForTyp(Variant(-1), vtWord), Variant(std::uint16_t{65535}));
  EXPECT_EQ(ValueForTyp(Variant(40000), vtInt), Variant(std::int16_t{-25536}));
  // Long rounds half to even and gives an Int32 from a Double and from a UInt8 alike.
  EXPECT_EQ(ValueForTyp(Variant(2.5), vtLong), Variant(2));
  EXPECT_EQ(ValueForTyp(Variant(std::uint8_t{1}), vtLong), Variant(1));
  EXPECT_THROW(ValueForTyp(Variant("x"), vtLong), EVariantError);
}
