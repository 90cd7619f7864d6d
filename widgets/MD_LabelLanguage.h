// The markup label's tag language: tokenizer, entity decoder, word records
// and the line layout that places them. Plain C++ without any toolkit, so the
// language can be tested and fuzzed on its own; text measurement reaches the
// toolkit through TTextMeasurer.
//
// Texts are UTF-16 (std::u16string), one char16_t per character, as the
// label's QString hands them over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duradez::markup {

// Colours are 0x00BBGGRR: the low byte is red, then green, then blue.
using TColorRef = uint32_t;
inline constexpr TColorRef clNoColor = 0x1FFFFFFF;  // "no background"

constexpr TColorRef RGBColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColorRef(r) | (TColorRef(g) << 8) | (TColorRef(b) << 16);
}
constexpr uint8_t RedOf(TColorRef c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GreenOf(TColorRef c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t BlueOf(TColorRef c) { return uint8_t((c >> 16) & 0xFF); }

// A set of font styles, as bit flags.
using TFontStyles = uint8_t;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// Token kinds that GetToken reports.
enum TTokenKind : int32_t {
  tkNone = 0,
  tkWord = 1,
  tkBoldOn = 2,
  tkBoldOff = 3,
  tkItalicOn = 4,
  tkItalicOff = 5,
  tkUnderlineOn = 6,
  tkUnderlineOff = 7,
  tkStrikeOutOn = 8,
  tkStrikeOutOff = 9,
  tkFontColorPush = 10,
  tkFontColorPop = 11,
  tkLinkStart = 12,
  tkLinkEnd = 13,
  tkSpaces = 14,
  tkBreak = 15,
  tkTab = 16,
  tkTabBreak = 17,
  tkDigitSpace = 18,
  tkFontSizePush = 19,
  tkFontSizePop = 20,
  tkBackColorPush = 21,
  tkBackColorPop = 22,
};

struct TToken {
  int32_t Kind = tkNone;
  std::u16string Text;  // the word, the whitespace run or the link reference
  int32_t Value = 0;    // the number a tag carries
};

// Reads the token that starts at Pos (1-based) and advances Pos past it.
// Returns false when the text holds no further token. Never fails otherwise:
// malformed tags become words or vanish.
bool GetToken(const std::u16string &Text, size_t &Pos, TToken &Token);

// Replaces "&name;" entities. Unknown names give the name in lower case.
std::u16string DecodeEntities(const std::u16string &S);

// Looks up a colour name such as "clRed" (any letter case).
bool ColorFromName(const std::u16string &Name, TColorRef &Color);

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect &) const = default;
};

enum TWordKind { wkWord, wkSpace, wkDigitSpace, wkBreak, wkTab };

// One record of the text: a word, a whitespace run, a digit-wide space, a
// line break or a tab. The layout fills in the geometry.
class TWordInfo {
public:
  TWordInfo(std::u16string AText, TFontStyles AFontStyle, TColorRef AFontColor, int32_t AFontSize, TColorRef ABackColor,
            int32_t ALinkID);
  virtual ~TWordInfo() = default;
  virtual TWordKind Kind() const { return wkWord; }

  // Layout: width and height from a measured rectangle; a negative Descent
  // keeps the previous one.
  void SetWidth(int32_t XPos, const TRect &TextRC, int32_t Descent);
  // Moves the record to XPos, top 0, keeping its size.
  void AdjustWidth(int32_t XPos);
  // Puts the record on the line's common baseline.
  void SetLineHeight(int32_t LineTop, int32_t LineHeight, int32_t MaxDescent);
  void SetXOffset(int32_t Offset);

  std::u16string FText;
  TRect FRect;
  TFontStyles FFontStyle;
  int32_t FLinkID;
  TColorRef FFontColor;
  TColorRef FBackColor;
  int32_t FSize;
  int32_t FWordHeight = 0;
  int32_t FWordWidth = 0;
  int32_t FDescent = 0;
};

class TSpaceInfo : public TWordInfo {
public:
  using TWordInfo::TWordInfo;
  TWordKind Kind() const override { return wkSpace; }
};

// A space as wide as the digit 0; its text is two spaces.
class TDSPInfo : public TWordInfo {
public:
  using TWordInfo::TWordInfo;
  TWordKind Kind() const override { return wkDigitSpace; }
};

// Base of the records that carry no formatting of their own.
class TDefaultFormatInfo : public TWordInfo {
public:
  TDefaultFormatInfo() : TWordInfo(u"", 0, 0, 0, clNoColor, 0) {}
};

class TBreakInfo : public TDefaultFormatInfo {
public:
  TWordKind Kind() const override { return wkBreak; }
};

class TTabInfo : public TDefaultFormatInfo {
public:
  TTabInfo(int32_t TabPos, bool TabBreak) : FTabPos(TabPos), FTabBreak(TabBreak) {}
  TWordKind Kind() const override { return wkTab; }
  int32_t FTabPos;  // pixels; 0 = the next default stop
  bool FTabBreak;   // the position also becomes the hanging indent
};

using TWordList = std::vector<std::unique_ptr<TWordInfo>>;

// A link of the text as the language sees it; the control adds its fonts.
struct TLinkSpec {
  int32_t LinkID = 0;      // 1, 2, ... in order of appearance
  std::u16string LinkRef;  // the trimmed reference of "<a:reference>", or empty
};

// The label's own formatting, the bottom of the colour and size stacks.
struct TBaseFormat {
  TColorRef FontColor = 0;
  int32_t FontSize = 8;  // points
  TFontStyles FontStyle = 0;
};

// Turns a caption into word records (replacing Words) and appends its links
// to Links.
void BuildWords(const std::u16string &Caption, const TBaseFormat &Base, TWordList &Words,
                std::vector<TLinkSpec> &Links);

// ---- Layout --------------------------------------------------------------

struct TTextExtent {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Descent = 0;  // of the font the text was measured in
};

// Measures one-line texts in the font that a record is drawn with.
class TTextMeasurer {
public:
  virtual ~TTextMeasurer() = default;
  virtual TTextExtent Measure(const TWordInfo &Record, const std::u16string &Text) = 0;
  // Height of " " in the label's own font: the height of an empty line.
  virtual int32_t SpaceHeight() = 0;
};

struct TLineInfo {
  std::vector<TWordInfo *> FWords;  // not owned
  int32_t FLineWidth = 0;
  int32_t FLineHeight = 0;
  int32_t FMaxDescent = 0;
};

using TLineList = std::vector<std::unique_ptr<TLineInfo>>;

struct TLayoutParams {
  int32_t Width = 100;  // the control's width
  bool AutoSizeWidth = true;
  int32_t MaxWidth = 0;  // width limit of auto width, 0 = none
  bool CompressSpaces = false;
  int32_t TabWidth = 8;  // spaces a tab character counts for
};

struct TLayoutResult {
  int32_t TextWidth = 0;   // the widest line
  int32_t TextHeight = 0;  // the lines' heights added up
};

inline constexpr int32_t DefaultTabStop = 50;  // pixels between default tab stops

// The text a record takes up on a line (spaces and tabs expanded or
// compressed); empty when the record shows nothing.
std::u16string DisplayText(const TWordInfo &Record, const TLineInfo &Line, const TLayoutParams &Params);

// Measures the records, wraps them into lines and gives every line its
// height and baseline. Records that wrapping drops stay in Words but on no line.
TLayoutResult LayOutLines(TWordList &Words, TLineList &Lines, const TLayoutParams &Params, TTextMeasurer &Measurer);

enum TTextAlignment { taLeftJustify, taRightJustify, taCenter };

// Shifts every line for right or centred alignment within Width.
void AlignLines(TLineList &Lines, int32_t Width, TTextAlignment Alignment);

}  // namespace duradez::markup
