/*
 * Converts controller variable values between the Variant kinds and their raw wire form, and
 * builds the owning variable list from allocation text. Bytes pass through DecodeAlcText (BOM or
 * Windows-1252 to UTF-8) and SplitAlcLines, then LoadFromStr skips everything before the marker
 * line and hands each later line to ParseAlcLine, which appends only global, non-const variables.
 * The Variant conversions rest on the local parsers ParseInt32 and ParseReal and on RoundToInt32.
 * TRuredVar's RuredValue and SetRuredValue translate between Value and the 32-bit wire value by
 * type, with reals carried as IEEE single bit patterns.
 */
#include "model/uRuredVars.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

namespace {

// ToInt32 chooses between the first and third message by whether the text reads as a real at all.
const char *const kStrToInt = "Could not convert variant of type (String) into type (Integer)";
const char *const kStrToReal = "Could not convert variant of type (String) into type (Double)";
const char *const kRealToInt = "Overflow while converting variant of type (Double) into type (Integer)";
const char *const kRealToSingle = "Overflow while converting variant of type (Double) into type (Single)";

// The cast keeps bytes 128..255 from reading as negative, and so as blank, where char is signed.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Callers treat -1 as a parse failure.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1..8 hex digits to their 32-bit pattern.
bool ParseHex32(std::string_view s, std::uint32_t &out) {
  // There is no sign or prefix at this level, and more than 8 digits is refused rather than
  // truncated, so the shift never drops bits; "1A" gives 26.
  if (s.empty() || s.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    const int d = HexValue(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  out = v;
  return true;
}

// [+|-] decimal in signed 32-bit range, or [+|-] ($|x|X|0x|0X) 1..8 hex digits.
bool ParseInt32(std::string_view s, std::int32_t &out) {
  if (s.empty()) return false;
  bool neg = false;
  if (s.front() == '+' || s.front() == '-') {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::string_view hex;
  bool isHex = true;
  // "$", "x" or "X" drop one character and "0x" or "0X" two; what remains must be 1..8 hex digits,
  // so "$" or "0x" alone fails.
  if (s.front() == '$' || s.front() == 'x' || s.front() == 'X')
    hex = s.substr(1);
  else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    hex = s.substr(2);
  else
    isHex = false;
  if (isHex) {
    std::uint32_t u = 0;
    if (!ParseHex32(hex, u)) return false;
    // Negating in unsigned arithmetic wraps instead of overflowing: "-$1" gives 0xFFFFFFFF, stored
    // as -1, while "$80000000" gives -2147483648 without any sign.
    if (neg) u = 0u - u;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Stopping at 2147483648 keeps the 64-bit sum from overflowing on long digit runs and still
    // lets "-2147483648" through; "+2147483648" passes here and is refused by the range check
    // below.
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// [+|-] digits [. digits] [e|E [+|-] digits], or [+|-] . digits [...]; at least one digit.
bool ParseReal(std::string_view s, double &out) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    // An exponent marker needs at least one digit, so "1e" and "2E+" are refused.
    if (exp == 0) return false;
  }
  // The grammar scan has to cover the whole text; it also keeps words such as "inf" or "nan",
  // which from_chars would accept, from counting as numbers.
  if (i != n) return false;
  // from_chars does not take a leading '+'.
  std::string_view body = s;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // Out of double range (either way) counts as no number.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  out = v;
  return true;
}

// Only the space character is trimmed here; the Variant text conversions use this, while the
// allocation parser uses IsBlank.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Round half to even, within signed 32-bit range.
bool RoundToInt32(double d, std::int32_t &out) {
  if (!std::isfinite(d)) return false;
  double fl = std::floor(d);
  const double diff = d - fl;
  // Half-way cases go to the even neighbour: 2.5 keeps floor 2, 3.5 moves from 3 to 4, and -2.5
  // has floor -3, which is odd, so it becomes -2.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(fl, 2.0) != 0.0)) fl += 1.0;
  // The check runs after rounding: 2147483647.4 gives 2147483647, but 2147483647.5 rounds up to
  // 2147483648 and fails.
  if (fl < -2147483648.0 || fl > 2147483647.0) return false;
  out = static_cast<std::int32_t>(fl);
  return true;
}

// Double to IEEE single bits, as the signed 32-bit pattern.
std::int32_t SingleBits(double d) {
  // Converting a double outside the float range is undefined in C++, so values between FLT_MAX and
  // the limit are set to plus or minus FLT_MAX before the cast; infinities and NaN skip this and
  // become the float infinity or NaN.
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)) {
    // Values that still round to FLT_MAX (below FLT_MAX + half an ulp) are not overflow.
    const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 127 - 24);
    if (std::fabs(d) >= limit) throw EVariantError(kRealToSingle);
    d = d < 0 ? -static_cast<double>(FLT_MAX) : static_cast<double>(FLT_MAX);
  }
  const float f = static_cast<float>(d);
  // The float's bits are reinterpreted, not its value converted: 1.0 gives 0x3F800000, that is
  // 1065353216.
  return static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f));
}

double SingleFromBits(std::int32_t raw) {
  // Every float is exactly representable as a double, so bits read here and passed back through
  // SingleBits return the same pattern for any non-NaN value.
  return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
}

}  // namespace

int VarTypWidth(TRuredVarTyp ATyp) {
  switch (ATyp) {
    case vtBit: return 1;
    case vtWord:
    case vtInt: return 2;
    case vtLong:
    case vtReal: return 4;
    default: return 0;
  }
}

// No blanks are trimmed here, so " 5" gives ADefault; ParseAlcLine trims its words before calling
// this.
std::int32_t StrToIntDef(const std::string &AText, std::int32_t ADefault) {
  std::int32_t v = 0;
  return ParseInt32(AText, v) ? v : ADefault;
}

// ---------------------------------------------------------------------------
// Variant
// ---------------------------------------------------------------------------

bool Variant::TryToInt32(std::int32_t &AResult) const noexcept {
  // Only the double and text kinds can fail; every integer kind widens exactly, and empty reads as
  // 0.
  switch (Kind()) {
    case vkEmpty: AResult = 0; return true;
    case vkUInt8: AResult = std::get<std::uint8_t>(fData); return true;
    case vkUInt16: AResult = std::get<std::uint16_t>(fData); return true;
    case vkInt16: AResult = std::get<std::int16_t>(fData); return true;
    case vkInt32: AResult = std::get<std::int32_t>(fData); return true;
    case vkDouble: return RoundToInt32(std::get<double>(fData), AResult);
    case vkText: {
      // Integer syntax is tried first, so hex texts work ("$FF" gives 255); otherwise the text is
      // read as a real and rounded, so "2.5" gives 2.
      const std::string_view s = TrimBlanks(std::get<std::string>(fData));
      if (ParseInt32(s, AResult)) return true;
      double d = 0;
      return ParseReal(s, d) && RoundToInt32(d, AResult);
    }
  }
  return false;
}

std::int32_t Variant::ToInt32() const {
  std::int32_t v = 0;
  if (TryToInt32(v)) return v;
  if (Kind() == vkText) {
    double d = 0;
    // Example: "3000000000" is no 32-bit integer but a valid real that does not fit, so the
    // message is the overflow one; "abc" gets the string message.
    throw EVariantError(ParseReal(TrimBlanks(std::get<std::string>(fData)), d) ? kRealToInt : kStrToInt);
  }
  // Only a double can reach this: NaN, an infinity, or a value out of range after rounding.
  throw EVariantError(kRealToInt);
}

bool Variant::TryToDouble(double &AResult) const noexcept {
  switch (Kind()) {
    case vkEmpty: AResult = 0; return true;
    case vkUInt8: AResult = std::get<std::uint8_t>(fData); return true;
    case vkUInt16: AResult = std::get<std::uint16_t>(fData); return true;
    case vkInt16: AResult = std::get<std::int16_t>(fData); return true;
    case vkInt32: AResult = std::get<std::int32_t>(fData); return true;
    case vkDouble: AResult = std::get<double>(fData); return true;
    case vkText: {
      const std::string_view s = TrimBlanks(std::get<std::string>(fData));
      std::int32_t i = 0;
      // Because integer syntax comes first, "$FFFFFFFF" gives -1.0, not 4294967295.
      if (ParseInt32(s, i)) {
        AResult = i;
        return true;
      }
      // A real beyond double range, such as "1e400", makes ParseReal fail and so gives false.
      return ParseReal(s, AResult);
    }
  }
  return false;
}

double Variant::ToDouble() const {
  double d = 0;
  if (!TryToDouble(d)) throw EVariantError(kStrToReal);
  return d;
}

std::string Variant::ToText() const {
  switch (Kind()) {
    case vkEmpty: return {};
    case vkText: return std::get<std::string>(fData);
    case vkUInt8: return std::to_string(std::get<std::uint8_t>(fData));
    case vkUInt16: return std::to_string(std::get<std::uint16_t>(fData));
    case vkInt16: return std::to_string(std::get<std::int16_t>(fData));
    case vkInt32: return std::to_string(std::get<std::int32_t>(fData));
    case vkDouble: {
      const double d = std::get<double>(fData);
      // These spellings are fixed here, so to_chars only ever formats finite values.
      if (std::isnan(d)) return "NAN";
      if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
      char buf[64];
      // Precision 15 in general format: 0.1 gives "0.1", 1e20 gives "1e+20", and 1.0/3 gives
      // "0.333333333333333".
      const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
      return std::string(buf, r.ptr);
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// TRuredVar
// ---------------------------------------------------------------------------

TRuredVar::TRuredVar() = default;

TRuredVar::TRuredVar(std::string AName, std::int32_t AAddr, std::int32_t ASize, std::int32_t AArray,
                     std::int32_t AOffset, TRuredVarScope AScope, TRuredVarTyp ATyp, std::string ADescription,
                     Variant AValue)
    : fAddress(AAddr),
      fSize(ASize),
      fArrayCount(AArray),
      fOffset(AOffset),
      fScope(AScope),
      fTyp(ATyp),
      fName(std::move(AName)),
      fDescription(std::move(ADescription)),
      fValue(std::move(AValue)) {}

std::int32_t TRuredVar::RealAddress() const {
  // The sum is done in unsigned arithmetic so that wrapping is defined; e.g. Address 0x100, Offset
  // 4, Size 2 and ArrayIndex 3 give 0x100 + 4 + 6 = 0x10A.
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  std::uint32_t a = u(fAddress) + u(fOffset);
  // With ArrayCount 0 or 1 the ArrayIndex is ignored.
  if (IsArray()) a += u(fArrayIndex) * u(fSize);
  return static_cast<std::int32_t>(a);
}

std::int32_t TRuredVar::RuredValue() const {
  switch (fTyp) {
    // Only the low byte is kept: a value of 300 gives 44.
    case vtBit: return fValue.ToInt32() & 255;
    case vtWord: return fValue.ToInt32() & 0xFFFF;
    // The low 16 bits are sign-extended: 40000 gives -25536, and -1 stays -1.
    case vtInt: return static_cast<std::int16_t>(static_cast<std::uint16_t>(fValue.ToInt32() & 0xFFFF));
    case vtLong: return fValue.ToInt32();
    case vtReal: return SingleBits(fValue.ToDouble());
    default: return 0;
  }
}

void TRuredVar::SetRuredValue(std::int32_t ARaw) {
  const auto u = static_cast<std::uint32_t>(ARaw);
  switch (fTyp) {
    // The stored kind follows the type, so 0x12345 becomes the unsigned 16-bit 0x2345 for vtWord
    // and 0xFFFF the signed 16-bit -1 for vtInt.
    case vtBit: fValue = Variant(static_cast<std::uint8_t>(u & 0xFF)); break;
    case vtWord: fValue = Variant(static_cast<std::uint16_t>(u & 0xFFFF)); break;
    case vtInt: fValue = Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(u & 0xFFFF))); break;
    case vtLong: fValue = Variant(ARaw); break;
    // For vtReal the raw value is a float bit pattern and is stored as a double, so 1065353216
    // becomes 1.0.
    case vtReal: fValue = Variant(SingleFromBits(ARaw)); break;
    // Types without a width hold the unsigned 8-bit 0, the same Value a newly built variable has.
    default: fValue = Variant(std::uint8_t{0}); break;
  }
}

void TRuredVar::Assign(const TRuredVar *AVar) {
  // Copying a variable onto itself is skipped.
  if (AVar == nullptr || AVar == this) return;
  *this = *AVar;
}

void TRuredVar::ValueForPLC(const Variant &AValue) {
  // The value is kept in the kind it arrives in; only RuredValue turns it into the wire form.
  fValue = AValue;
  fWriteReq = true;
}

Variant ValueForTyp(const Variant &AValue, TRuredVarTyp ATyp) {
  switch (ATyp) {
    case vtBit: return Variant(static_cast<std::uint8_t>(AValue.ToInt32() & 0xFF));
    case vtWord: return Variant(static_cast<std::uint16_t>(AValue.ToInt32() & 0xFFFF));
    case vtInt: return Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(AValue.ToInt32() & 0xFFFF)));
    case vtLong: return Variant(AValue.ToInt32());
    // Unlike SetRuredValue, vtReal yields the signed 32-bit bit pattern here, not a double.
    case vtReal: return Variant(SingleBits(AValue.ToDouble()));
    default: return AValue;
  }
}

// ---------------------------------------------------------------------------
// Word tables, text decoding
// ---------------------------------------------------------------------------

namespace {

// Only ASCII letters change, independent of locale, so the bytes of UTF-8 sequences stay as they
// are.
std::string Lower(const std::string &s) {
  std::string r = s;
  for (char &c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

void AppendUtf8(std::string &out, std::uint32_t cp) {
  // One to four bytes by code point range: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // The largest input, U+10FFFF from the surrogate decoding, still fits this four-byte form.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Windows-1252 0x80..0x9F; the undefined five map to their C1 code points.
const std::uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Utf16ToUtf8(std::span<const std::uint8_t> b, bool bigEndian) {
  std::string out;
  out.reserve(b.size() / 2);
  // A trailing odd byte does not form a unit and is dropped.
  const std::size_t n = b.size() / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return bigEndian ? (static_cast<std::uint32_t>(b[2 * i]) << 8) | b[2 * i + 1]
                     : (static_cast<std::uint32_t>(b[2 * i + 1]) << 8) | b[2 * i];
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const std::uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate left unpaired is replaced by U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

TRuredVarScope StrToVarScope(const std::string &AWord) {
  const std::string w = Lower(AWord);
  // Words are compared after Lower, so "GLOBAL" and "Global" both give vsGlobal.
  if (w == "global") return vsGlobal;
  if (w == "local") return vsLocal;
  if (w == "reg") return vsReg;
  return vsNone;
}

TRuredVarTyp StrToVarTyp(const std::string &AWord) {
  static const struct {
    const char *word;
    TRuredVarTyp typ;
  } table[] = {{"bit", vtBit},
               {"word", vtWord},
               {"int", vtInt},
               {"long", vtLong},
               {"real", vtReal},
               {"timer", vtTimer},
               {"counter", vtCounter},
               {"const", vtConst},
               {"void", vtVoid},
               {"timerbit", vtTimerBit},
               {"timerlong", vtTimerLong},
               {"counterbit", vtCounterBit},
               {"counterlong", vtCounterInt}};
  const std::string w = Lower(AWord);
  for (const auto &e : table)
    if (w == e.word) return e.typ;
  return vtNone;
}

std::vector<std::string> SplitAlcLines(const std::string &AText) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  const std::size_t n = AText.size();
  while (i < n) {
    const std::size_t start = i;
    while (i < n && AText[i] != '\r' && AText[i] != '\n') ++i;
    lines.emplace_back(AText, start, i - start);
    if (i < n && AText[i] == '\r') ++i;
    if (i < n && AText[i] == '\n') ++i;
  }
  return lines;
}

std::vector<std::string> DecodeAlcText(std::span<const std::uint8_t> ABytes) {
  std::string text;
  if (ABytes.size() >= 3 && ABytes[0] == 0xEF && ABytes[1] == 0xBB && ABytes[2] == 0xBF) {
    // The UTF-8 bytes after the BOM are copied as they are, without any check.
    text.assign(reinterpret_cast<const char *>(ABytes.data()) + 3, ABytes.size() - 3);
  } else if (ABytes.size() >= 2 && ABytes[0] == 0xFF && ABytes[1] == 0xFE) {
    text = Utf16ToUtf8(ABytes.subspan(2), false);
  } else if (ABytes.size() >= 2 && ABytes[0] == 0xFE && ABytes[1] == 0xFF) {
    text = Utf16ToUtf8(ABytes.subspan(2), true);
  } else {
    text.reserve(ABytes.size());
    for (std::uint8_t b : ABytes) {
      // ASCII bytes stay as they are, 0x80..0x9F go through the table, and 0xA0..0xFF are the same
      // Unicode code point, e.g. 0xE9 becomes U+00E9.
      if (b < 0x80)
        text.push_back(static_cast<char>(b));
      else if (b < 0xA0)
        AppendUtf8(text, kCp1252High[b - 0x80]);
      else
        AppendUtf8(text, b);
    }
  }
  return SplitAlcLines(text);
}

// ---------------------------------------------------------------------------
// TRuredVarList
// ---------------------------------------------------------------------------

EAlcParseError::EAlcParseError(int ALine)
    : std::runtime_error("Error parsing ALC data on line " + std::to_string(ALine)), fLine(ALine) {}

EAlcLimitError::EAlcLimitError(int ALine)
    : std::runtime_error("ALC data holds more than the " + std::to_string(TRuredVarList::MaxVariables) +
                         " variables a controller can address (line " + std::to_string(ALine) + ")"),
      fLine(ALine) {}

int TRuredVarList::Add(std::unique_ptr<TRuredVar> AItem) {
  // Since null is rejected, the list never holds null entries, so IndexOf(nullptr) is always -1.
  if (!AItem) return -1;
  fItems.push_back(std::move(AItem));
  return static_cast<int>(fItems.size()) - 1;
}

TRuredVar *TRuredVarList::Items(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return fItems[static_cast<std::size_t>(AIndex)].get();
}

int TRuredVarList::IndexOf(const TRuredVar *AItem) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].get() == AItem) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<TRuredVar> TRuredVarList::Remove(const TRuredVar *AItem) {
  const int i = IndexOf(AItem);
  if (i < 0 || AItem == nullptr) return nullptr;
  std::unique_ptr<TRuredVar> item = std::move(fItems[static_cast<std::size_t>(i)]);
  // Erasing shifts every later item down by one index.
  fItems.erase(fItems.begin() + i);
  return item;
}

// Popping from the back frees the items last to first.
void TRuredVarList::Clear() {
  while (!fItems.empty()) fItems.pop_back();
}

int TRuredVarList::IndexOfName(const std::string &AName) const {
  // When a name occurs twice, the earlier variable wins.
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i]->Name() == AName) return static_cast<int>(i);
  return -1;
}

TRuredVar *TRuredVarList::FindByName(const std::string &AName) const { return Items(IndexOfName(AName)); }

bool TRuredVarList::ParseAlcLine(const std::string &ALine, int ALineIndex) {
  // Every number defaults to 0 and the name to "noname", so a field left unparsed cannot by itself
  // fail the check below.
  std::int32_t address = 0, arrayCount = 0, offset = 0, size = 0;
  TRuredVarScope scope = vsGlobal;
  TRuredVarTyp typ = vtVoid;
  std::string name = "noname";
  std::string description;

  std::string_view rest = ALine;
  auto trim = [](std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
  };

  // Fields by position: 1 hex address, 2 unread, 3 array count, 4 offset, 5 size, 6 scope, 7 type,
  // 8 name, 9 the rest as description; "0100 0 1 0 2 global word Temp Room temp" gives address
  // 0x100, size 2, vtWord, name "Temp" and description "Room temp".
  for (int k = 1; k <= 9; ++k) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    std::string_view word;
    // Words end at a space; the name field may also end the line, and the description takes
    // everything left.
    const std::size_t space = rest.find(' ');
    if (k == 9)
      word = trim(rest);
    else if (space != std::string_view::npos)
      word = trim(rest.substr(0, space));
    else if (k == 8)
      word = trim(rest);
    else
      word = {};
    // Leading blanks were removed just before, so the word starts at the front of rest and this
    // skips exactly that word.
    rest.remove_prefix(word.size());

    // Marker, heading and blank lines count as parsed but add nothing.
    if (k == 1 && (word == ";CPU" || word == ";Addr" || word.empty())) return true;

    switch (k) {
      case 1: {
        std::uint32_t u = 0;
        // The address is bare hex, with no sign or prefix, and at most 8 digits.
        address = ParseHex32(word, u) ? static_cast<std::int32_t>(u) : -1;
        break;
      }
      case 3: arrayCount = StrToIntDef(std::string(word), -1); break;
      case 4: offset = StrToIntDef(std::string(word), -1); break;
      case 5: size = StrToIntDef(std::string(word), -1); break;
      case 6: scope = StrToVarScope(std::string(word)); break;
      case 7: typ = StrToVarTyp(std::string(word)); break;
      case 8: name = std::string(word); break;
      case 9: description = std::string(word); break;
      default: break;
    }
    // The check runs after each field, so the first bad field ends the line; a line that runs out
    // of words before the name fails, since the empty word converts to -1 or to vsNone.
    if (address == -1 || size == -1 || arrayCount == -1 || offset == -1 || scope == vsNone || typ == vtNone ||
        name.empty())
      return false;
  }

  // Local, register and const entries are still checked but are not kept.
  if (scope == vsGlobal && typ != vtConst) {
    // The check comes before Add, so the list stops at exactly MaxVariables entries.
    if (Count() >= MaxVariables) throw EAlcLimitError(ALineIndex);
    Add(std::make_unique<TRuredVar>(std::move(name), address, size, arrayCount, offset, scope, typ,
                                    std::move(description), Variant(std::uint8_t{0})));
  }
  return true;
}

void TRuredVarList::LoadFromStr(const std::vector<std::string> &AlcStr) {
  bool started = false;
  for (std::size_t i = 0; i < AlcStr.size(); ++i) {
    const std::string &line = AlcStr[i];
    // Lines before the first marker line are not parsed at all; when no marker appears, nothing is
    // loaded and nothing is thrown.
    if (!started && line.find(";CPU Rured-2 ") != std::string::npos) started = true;
    // The marker line itself goes through ParseAlcLine, which skips it because its first word is
    // ";CPU".
    if (started && !ParseAlcLine(line, static_cast<int>(i))) throw EAlcParseError(static_cast<int>(i));
  }
}

void TRuredVarList::LoadFromStr(const std::string &AlcText) { LoadFromStr(SplitAlcLines(AlcText)); }

void TRuredVarList::LoadFromStream(TMemoryStream &AlcStream) {
  const TBytes &bytes = AlcStream.Bytes();
  // A position past the end gives an empty span instead of reading out of range.
  const std::size_t from = std::min(AlcStream.Position(), bytes.size());
  const std::span<const std::uint8_t> text(bytes.data() + from, bytes.size() - from);
  // The position moves to the end before decoding, so it is at the end even when parsing throws.
  AlcStream.Seek(bytes.size());
  LoadFromStr(DecodeAlcText(text));
}

void TRuredVarList::LoadFromFile(const std::string &FName) {
  TMemoryStream stream;
  stream.LoadFromFile(FName);
  LoadFromStream(stream);
}
