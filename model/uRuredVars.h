// uRuredVars: controller variables and the allocation list with its parser.
// Plain C++ (no Qt).
//
// Text in this unit is UTF-8: the allocation decoder turns 8-bit text (read as
// Windows-1252), UTF-8 and UTF-16 into UTF-8 lines.
#pragma once

#include "model/uStreams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// ---------------------------------------------------------------------------
// Scopes and types
// ---------------------------------------------------------------------------

enum TRuredVarScope : std::uint8_t { vsNone = 0, vsGlobal, vsLocal, vsReg };

enum TRuredVarTyp : std::uint8_t {
  vtNone = 0,
  vtBit,
  vtWord,
  vtInt,
  vtLong,
  vtReal,
  vtTimer,
  vtCounter,
  vtConst,
  vtVoid,
  vtTimerBit,
  vtTimerLong,
  vtCounterBit,
  vtCounterInt
};

// Bytes the controller link moves for one value of the type: vtBit 1, vtWord 2,
// vtInt 2, vtLong 4, vtReal 4, every other type 0 (no width: never read or written).
int VarTypWidth(TRuredVarTyp ATyp);

// ---------------------------------------------------------------------------
// Variant
// ---------------------------------------------------------------------------

// A conversion of a Variant failed (text that is no number, a real out of range).
// The messages are fixed English texts:
//   "Could not convert variant of type (String) into type (Integer)"
//   "Could not convert variant of type (String) into type (Double)"
//   "Overflow while converting variant of type (Double) into type (Integer)"
//   "Overflow while converting variant of type (Double) into type (Single)"
class EVariantError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The value of a variable: one of empty, text, unsigned 8-bit, unsigned 16-bit,
// signed 16-bit, signed 32-bit, double. The kind travels with the value.
class Variant {
public:
  enum TKind : std::uint8_t { vkEmpty = 0, vkText, vkUInt8, vkUInt16, vkInt16, vkInt32, vkDouble };

  Variant() = default;  // empty
  Variant(const std::string &AText) : fData(AText) {}
  Variant(std::string &&AText) : fData(std::move(AText)) {}
  Variant(const char *AText) : fData(std::string(AText ? AText : "")) {}
  Variant(std::uint8_t AValue) : fData(AValue) {}
  Variant(std::uint16_t AValue) : fData(AValue) {}
  Variant(std::int16_t AValue) : fData(AValue) {}
  Variant(std::int32_t AValue) : fData(AValue) {}
  Variant(double AValue) : fData(AValue) {}

  TKind Kind() const { return static_cast<TKind>(fData.index()); }
  bool IsEmpty() const { return Kind() == vkEmpty; }
  bool IsText() const { return Kind() == vkText; }
  bool IsNumber() const { return Kind() >= vkUInt8; }

  // The stored payload (std::get on the kind's alternative).
  using TData =
      std::variant<std::monostate, std::string, std::uint8_t, std::uint16_t, std::int16_t, std::int32_t, double>;
  const TData &Data() const { return fData; }

  // To a signed 32-bit integer: integers as they are, a double rounded half to even
  // (2.5 -> 2, 3.5 -> 4), text read as a number (see below), empty as 0.
  // Throws EVariantError for text that is no number and for a real (or a text's real)
  // outside -2147483648..2147483647 after rounding, NaN or infinity.
  std::int32_t ToInt32() const;
  // To a double: every numeric kind exactly, text read as a number, empty as 0.
  // Throws EVariantError for text that is no number.
  double ToDouble() const;
  // The same without exceptions; false where the throwing form would throw.
  bool TryToInt32(std::int32_t &AResult) const noexcept;
  bool TryToDouble(double &AResult) const noexcept;
  // Text form: text as is, empty as "", integers in decimal, a double with up to 15
  // significant digits and "." as decimal point (independent of the C locale).
  std::string ToText() const;

  // Same kind and same value (a NaN double is unequal to itself).
  bool operator==(const Variant &AOther) const { return fData == AOther.fData; }

private:
  TData fData;
};

// How text reads as a number (used by Variant): blanks around it are ignored; an integer
// is [+|-] decimal digits (in signed 32-bit range) or [+|-] hexadecimal with a leading
// "$", "x", "X", "0x" or "0X" (at most 8 digits, 80000000..FFFFFFFF negative); otherwise
// a real [+|-] digits [. digits] [e|E [+|-] digits] with "." as decimal point.

// The usual signed 32-bit text-to-integer conversion of the allocation parser (no blanks
// allowed): [+|-] decimal in range, or [+|-] "$"/"x"/"X"/"0x"/"0X" and 1..8 hex digits.
// Returns ADefault when the text does not convert.
std::int32_t StrToIntDef(const std::string &AText, std::int32_t ADefault);

// ---------------------------------------------------------------------------
// TRuredVar
// ---------------------------------------------------------------------------

class TRuredVar {
public:
  // Empty variable: vtNone, vsNone, empty texts, Value the unsigned 8-bit 0, numbers 0,
  // ArrayIndex 0, WriteReq false.
  TRuredVar();
  TRuredVar(std::string AName, std::int32_t AAddr, std::int32_t ASize, std::int32_t AArray, std::int32_t AOffset,
            TRuredVarScope AScope, TRuredVarTyp ATyp, std::string ADescription, Variant AValue);

  std::int32_t Address() const { return fAddress; }
  // IsArray: ArrayIndex * Size + Address + Offset; otherwise Address + Offset.
  // Signed 32-bit arithmetic that wraps; no bound check on ArrayIndex.
  std::int32_t RealAddress() const;
  std::int32_t Size() const { return fSize; }
  TRuredVarScope Scope() const { return fScope; }
  TRuredVarTyp Typ() const { return fTyp; }
  const std::string &Name() const { return fName; }
  const std::string &Description() const { return fDescription; }
  std::int32_t ArrayCount() const { return fArrayCount; }
  std::int32_t Offset() const { return fOffset; }

  const Variant &Value() const { return fValue; }
  void SetValue(const Variant &AValue) { fValue = AValue; }  // WriteReq unchanged

  bool IsArray() const { return fArrayCount > 1; }
  std::int32_t ArrayIndex() const { return fArrayIndex; }
  void SetArrayIndex(std::int32_t AIndex) { fArrayIndex = AIndex; }

  // Raw 32-bit wire value of Value by type; throws EVariantError
  // when Value does not convert. Types without width give 0.
  std::int32_t RuredValue() const;
  // Sets Value from a raw value by type; WriteReq unchanged.
  void SetRuredValue(std::int32_t ARaw);

  bool WriteReq() const { return fWriteReq; }
  void SetWriteReq(bool AWriteReq) { fWriteReq = AWriteReq; }

  // Copies every field of AVar (Value, ArrayIndex and WriteReq included); null does nothing.
  void Assign(const TRuredVar *AVar);
  // Value := AValue and WriteReq := true: a user command asks for a write.
  void ValueForPLC(const Variant &AValue);

private:
  std::int32_t fAddress = 0;
  std::int32_t fSize = 0;
  std::int32_t fArrayCount = 0;
  std::int32_t fOffset = 0;
  TRuredVarScope fScope = vsNone;
  TRuredVarTyp fTyp = vtNone;
  std::string fName;
  std::string fDescription;
  Variant fValue{std::uint8_t{0}};
  std::int32_t fArrayIndex = 0;
  bool fWriteReq = false;
};

// AValue in the raw representation of ATyp: vtBit unsigned 8-bit,
// vtWord unsigned 16-bit, vtInt signed 16-bit, vtLong signed 32-bit, vtReal the signed
// 32-bit pattern of the IEEE single; every other type AValue unchanged. Throws EVariantError.
Variant ValueForTyp(const Variant &AValue, TRuredVarTyp ATyp);

// ---------------------------------------------------------------------------
// TRuredVarList and the allocation parser
// ---------------------------------------------------------------------------

// A bad allocation line. what() is exactly "Error parsing ALC data on line " followed by
// the zero-based line index in decimal.
class EAlcParseError : public std::runtime_error {
public:
  explicit EAlcParseError(int ALine);
  int Line() const { return fLine; }

private:
  int fLine;
};

// An allocation with more global variables than TRuredVarList::MaxVariables. what() is
// "ALC data holds more than the 65536 variables a controller can address (line N)",
// N being the zero-based index of the line with the first variable over the limit.
class EAlcLimitError : public std::runtime_error {
public:
  explicit EAlcLimitError(int ALine);
  int Line() const { return fLine; }

private:
  int fLine;
};

// The scope and type word tables, letter case ignored; unknown words give vsNone / vtNone.
// "counterlong" gives vtCounterInt.
TRuredVarScope StrToVarScope(const std::string &AWord);
TRuredVarTyp StrToVarTyp(const std::string &AWord);

// The allocation text rules: a UTF-8 BOM (EF BB BF) or UTF-16 BOM (FF FE little-endian,
// FE FF big-endian) selects that encoding and is skipped; without a BOM the bytes are
// 8-bit text (Windows-1252). Lines end with CR LF, LF or CR; a last line without ending
// counts; a line break at the very end does not start another line. Result: UTF-8 lines.
std::vector<std::string> DecodeAlcText(std::span<const std::uint8_t> ABytes);
// Line splitting alone, of text that is already decoded (no BOM handling).
std::vector<std::string> SplitAlcLines(const std::string &AText);

// Ordered list that owns its variables.
class TRuredVarList {
public:
  TRuredVarList() = default;
  TRuredVarList(const TRuredVarList &) = delete;
  TRuredVarList &operator=(const TRuredVarList &) = delete;
  TRuredVarList(TRuredVarList &&) = default;
  TRuredVarList &operator=(TRuredVarList &&) = default;
  ~TRuredVarList() { Clear(); }

  // Appends AItem (null is ignored and gives -1); returns its index.
  int Add(std::unique_ptr<TRuredVar> AItem);
  int Count() const { return static_cast<int>(fItems.size()); }
  // The item at AIndex, or nullptr outside 0..Count-1. The list keeps ownership.
  TRuredVar *Items(int AIndex) const;
  int IndexOf(const TRuredVar *AItem) const;
  // Takes the first reference equal to AItem out of the list and hands it back
  // (nullptr when not in the list). Use IndexOf first for its former index.
  std::unique_ptr<TRuredVar> Remove(const TRuredVar *AItem);
  // Frees every item, last to first, and empties the list.
  void Clear();
  // Index of the first / pointer to the first variable named exactly AName; -1 / nullptr.
  int IndexOfName(const std::string &AName) const;
  TRuredVar *FindByName(const std::string &AName) const;

  // Data memory is addressed with 16 bits, so no program has more variables than
  // this; a line that would add one more stops the load with EAlcLimitError. It
  // keeps a deflate bomb (a tiny alc.zip that inflates to 64 MiB of short lines)
  // from holding millions of variables for the whole run.
  static constexpr int MaxVariables = 65536;

  // Appends the variables of the allocation lines; does not empty the list.
  // Throws EAlcParseError on the first bad line, EAlcLimitError on the first
  // variable over MaxVariables; earlier variables stay in the list.
  void LoadFromStr(const std::vector<std::string> &AlcStr);
  // The same for decoded text split into lines by SplitAlcLines.
  void LoadFromStr(const std::string &AlcText);
  // Reads the stream from its position to its end as allocation text (DecodeAlcText)
  // and loads it; the position ends at the end of the stream.
  void LoadFromStream(TMemoryStream &AlcStream);
  // The same for a file; a file that cannot be read throws std::runtime_error.
  void LoadFromFile(const std::string &FName);

private:
  // ALineIndex only names the line when the variable limit is exceeded.
  bool ParseAlcLine(const std::string &ALine, int ALineIndex);
  std::vector<std::unique_ptr<TRuredVar>> fItems;
};
