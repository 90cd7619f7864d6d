/*
 * Reads the label's tag language and lays out its words. GetToken scans one token from a 1-based
 * position with a state machine. BuildWords turns the tokens into word records, keeping style
 * flags, stacks of font colour, size and background colour, and link numbers counted from 1.
 * LayOutLines measures each record through a TTextMeasurer, wraps lines, cuts overlong words with
 * an ellipsis, then sets line heights around a shared baseline; AlignLines shifts the finished
 * lines. A tag that does not parse becomes plain text or vanishes instead of failing.
 */
#include "widgets/MD_LabelLanguage.h"

#include <algorithm>
#include <array>

namespace duradez::markup {

namespace {

// Every class test treats a character above U+00FF as the letter a, so that
// wide characters never form digits or tag letters other than "a".
char16_t Folded(char16_t c) { return c > 0xFF ? u'a' : c; }

// Only tab, LF, CR and space count; a CR adds nothing to a space token, so CR LF yields one space.
bool IsWS(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool IsAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
// Case-insensitive test for one tag letter (given in upper case).
bool Is(char16_t c, char16_t upper) { return c == upper || c == char16_t(upper + 32); }

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

std::u16string AsciiLower(std::u16string s) {
  for (auto &c : s) c = AsciiLower(c);
  return s;
}

// Everything up to and including the space code counts as blank, control characters too.
std::u16string TrimBlanks(const std::u16string &s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// Converts the digits that a tag collected; false when they do not form a
// number of the allowed length.
bool ToNumber(const std::u16string &v, bool hex, size_t maxLen, uint32_t &out) {
  if (v.empty() || v.size() > maxLen) return false;
  uint32_t n = 0;
  for (char16_t c : v) {
    uint32_t d;
    if (IsDigit(c))
      d = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    n = n * (hex ? 16 : 10) + d;
  }
  out = n;
  return true;
}

struct TNamedColor {
  const char16_t *Name;
  TColorRef Color;
};

// Names are stored in lower case and compared after folding, so "clRed" and "CLRED" both match;
// some names share one colour.
constexpr std::array<TNamedColor, 26> kColorNames{{
    {u"clblack", RGBColor(0, 0, 0)},         {u"clmaroon", RGBColor(128, 0, 0)},
    {u"clgreen", RGBColor(0, 128, 0)},       {u"clolive", RGBColor(128, 128, 0)},
    {u"clnavy", RGBColor(0, 0, 128)},        {u"clpurple", RGBColor(128, 0, 128)},
    {u"clteal", RGBColor(0, 128, 128)},      {u"clgray", RGBColor(128, 128, 128)},
    {u"clsilver", RGBColor(192, 192, 192)},  {u"clred", RGBColor(255, 0, 0)},
    {u"cllime", RGBColor(0, 255, 0)},        {u"clyellow", RGBColor(255, 255, 0)},
    {u"clblue", RGBColor(0, 0, 255)},        {u"claqua", RGBColor(0, 255, 255)},
    {u"clltgray", RGBColor(192, 192, 192)},  {u"cldkgray", RGBColor(128, 128, 128)},
    {u"clwhite", RGBColor(255, 255, 255)},   {u"clmoneygreen", RGBColor(192, 220, 192)},
    {u"clskyblue", RGBColor(166, 202, 240)}, {u"clcream", RGBColor(255, 251, 240)},
    {u"clmedgray", RGBColor(160, 160, 164)}, {u"clbrown", RGBColor(92, 51, 23)},
    {u"clorange", RGBColor(255, 140, 0)},    {u"clpink", RGBColor(255, 20, 147)},
    {u"clfuchsia", RGBColor(255, 0, 255)},   {u"clmagenta", RGBColor(255, 0, 255)},
}};

struct TEntity {
  const char16_t *Name;
  const char16_t *Text;
};

// The last entry has an empty name, which EntityText skips.
constexpr std::array<TEntity, 12> kEntities{{
    {u"amp", u"&"},
    {u"bull", u"\u2022"},
    {u"cent", u"\u00A2"},
    {u"copy", u"\u00A9"},
    {u"euro", u"\u20AC"},
    {u"gt", u">"},
    {u"lt", u"<"},
    {u"nbsp", u" "},  // an ordinary space: it must not stop the word from wrapping as one
    {u"ndash", u"\u2013"},
    {u"reg", u"\u00AE"},
    {u"trade", u"\u2122"},
    {u"", u""},
}};

// An unknown name comes back lower-cased without its '&' and ';', so "&Foo;" shows as "foo".
std::u16string EntityText(const std::u16string &name) {
  const std::u16string lower = AsciiLower(name);
  for (const auto &e : kEntities)
    if (*e.Name && lower == e.Name) return e.Text;
  return lower;
}

// States of the tokenizer; each tag state names the characters read so far.
enum TScanState {
  ssStart,
  ssSpaces,
  ssTag,
  ssB,
  ssI,
  ssU,
  ssS,
  ssBR,
  ssF,
  ssFS,
  ssFSValue,
  ssFSNumber,
  ssFSEnd,
  ssFSDone,
  ssColorC,
  ssColorValue,
  ssColorHex,
  ssColorDec,
  ssColorName,
  ssColorEnd,
  ssColorDone,
  ssA,
  ssARef,
  ssT,
  ssTF,
  ssTValue,
  ssTDec,
  ssTHex,
  ssTEnd,
  ssTDone,
  ssD,
  ssDS,
  ssDSP,
  ssDSPDone,
  ssClose,
  ssCB,
  ssCBC,
  ssCI,
  ssCU,
  ssCS,
  ssCF,
  ssCFS,
  ssCC,
  ssCA,
};

enum TValueForm { vfHex, vfDecimal, vfName };

}  // namespace

bool ColorFromName(const std::u16string &Name, TColorRef &Color) {
  // Case-insensitive; on failure Color is left unchanged.
  const std::u16string lower = AsciiLower(Name);
  for (const auto &c : kColorNames)
    if (lower == c.Name) {
      Color = c.Color;
      return true;
    }
  return false;
}

// Replaces each "&name;" with its text. An '&' followed by another '&' before any ';' is copied as
// it stands, "&;" disappears, and an '&' with no ';' after it is kept together with the rest of
// the text. For example, "a&&amp;b" becomes "a&&b".
std::u16string DecodeEntities(const std::u16string &S) {
  const size_t first = S.find(u'&');
  if (first == std::u16string::npos) return S;
  std::u16string result = S.substr(0, first);
  size_t i = first;
  while (i < S.size()) {
    if (S[i] != u'&') {
      result += S[i++];
      continue;
    }
    const size_t j = S.find_first_of(u";&", i + 1);
    if (j == std::u16string::npos) {
      result.append(S, i, std::u16string::npos);
      break;
    }
    if (S[j] == u';') {
      if (j > i + 1) result += EntityText(S.substr(i + 1, j - i - 1));
      i = j + 1;
    } else {
      result.append(S, i, j - i);
      i = j;
    }
  }
  return result;
}

// Pos is 1-based: the character read is Text[Pos - 1], and Pos is left on the first character
// after the token. The first character picks the kind: '<' enters the tag states, whitespace
// starts a run of spaces, and anything else starts a word that ends before the next '<' or
// whitespace. Simple tags consume their '>' through finish; tags with a value move to a Done state
// on '>' and return on the next pass, leaving Pos after the '>'.
bool GetToken(const std::u16string &Text, size_t &Pos, TToken &Token) {
  Token.Kind = tkNone;
  Token.Text.clear();
  Token.Value = 0;
  std::u16string v;
  const size_t start = Pos;
  TScanState state = ssStart;
  TValueForm form = vfDecimal;
  bool background = false;
  bool tabBreak = false;

  // The raw text from the token's first character up to, but not including, the current one, with
  // entities decoded.
  auto wordSoFar = [&] { return DecodeEntities(Text.substr(start - 1, Pos - start)); };
  auto finish = [&](int32_t kind) {  // the tag ends with this character
    Token.Kind = kind;
    ++Pos;
    return true;
  };

  while (Pos >= 1 && Pos <= Text.size()) {
    const char16_t raw = Text[Pos - 1];
    // raw is what gets collected, so wide characters still reach a reference or a value unchanged.
    const char16_t c = Folded(raw);
    bool next = false;  // a tag state that does not list c goes back to START
    switch (state) {
      case ssStart:
        if (c == u'<' || IsWS(c)) {
          if (Token.Kind == tkWord) {
            Token.Text = wordSoFar();
            return true;
          }
          if (c == u'<') {
            state = ssTag;
          } else {
            Token.Kind = tkSpaces;
            // A tab or space is kept, a line feed becomes a space, and a carriage return adds
            // nothing.
            if (c == u'\t' || c == u' ')
              Token.Text = std::u16string(1, c);
            else if (c == u'\n')
              Token.Text = u" ";
            state = ssSpaces;
          }
        } else {
          Token.Kind = tkWord;
        }
        break;
      case ssSpaces:
        if (!IsWS(c)) return true;
        if (c == u'\t' || c == u' ')
          Token.Text += c;
        else if (c == u'\n')
          Token.Text += u' ';
        break;
      case ssTag:
        // Blanks and further '<' characters after '<' are skipped, so "< b>" and "<<b>" both read
        // as bold.
        if (IsWS(c) || c == u'<') break;
        if (Is(c, u'B'))
          state = ssB;
        else if (Is(c, u'I'))
          state = ssI;
        else if (Is(c, u'U'))
          state = ssU;
        else if (Is(c, u'S'))
          state = ssS;
        else if (Is(c, u'F'))
          state = ssF;
        else if (Is(c, u'A'))
          state = ssA;
        else if (Is(c, u'T'))
          state = ssT;
        else if (Is(c, u'D'))
          state = ssD;
        else if (Is(c, u'C'))
          state = ssColorC;
        else if (c == u'/')
          state = ssClose;
        else {
          // An unknown tag letter turns the token into a word, and the word's text starts at the
          // '<'.
          Token.Kind = tkWord;
          state = ssStart;
        }
        break;
      case ssB:
        if (c == u'>') return finish(tkBoldOn);
        // "<br>" is a line break, and "<bc:" is a background colour that shares the colour states
        // with the background flag set.
        if (Is(c, u'R'))
          state = ssBR;
        else if (Is(c, u'C')) {
          background = true;
          state = ssColorC;
        } else
          next = true;
        break;
      case ssI:
        if (c == u'>') return finish(tkItalicOn);
        next = true;
        break;
      case ssU:
        if (c == u'>') return finish(tkUnderlineOn);
        next = true;
        break;
      case ssS:
        if (c == u'>') return finish(tkStrikeOutOn);
        next = true;
        break;
      case ssBR:
        if (c == u'>') return finish(tkBreak);
        next = true;
        break;
      case ssF:
        // "<fs:N>" sets a font size and "<fc:" a font colour; "<c:" reaches the same colour states
        // straight from the tag start.
        if (Is(c, u'S'))
          state = ssFS;
        else if (Is(c, u'C'))
          state = ssColorC;
        else
          next = true;
        break;
      case ssFS:
        if (c == u':')
          state = ssFSValue;
        else
          next = true;
        break;
      case ssFSValue:
        if (IsDigit(c)) {
          v += raw;
          state = ssFSNumber;
        } else
          next = true;
        break;
      case ssFSNumber:
        if (IsDigit(c))
          v += raw;
        else if (IsWS(c))
          state = ssFSEnd;
        else if (c == u'>')
          state = ssFSDone;
        else
          next = true;
        break;
      case ssFSEnd:
        if (c == u'>')
          state = ssFSDone;
        else
          next = true;
        break;
      case ssFSDone: {
        // A size with more than three digits gives a word with no text, which layout skips, so the
        // tag disappears.
        Token.Kind = tkWord;
        uint32_t n;
        if (ToNumber(v, false, 3, n)) {
          Token.Kind = tkFontSizePush;
          Token.Value = int32_t(n);
        }
        return true;
      }
      case ssColorC:
        if (c == u':')
          state = ssColorValue;
        else
          next = true;
        break;
      // '$' starts hex digits, a digit starts a decimal number, and 'c' starts a colour name such
      // as "clRed", whose 'c' is kept in v for the lookup.
      case ssColorValue:
        if (c == u'$') {
          form = vfHex;
          state = ssColorHex;
        } else if (IsDigit(c)) {
          v += raw;
          form = vfDecimal;
          state = ssColorDec;
        } else if (Is(c, u'C')) {
          v += raw;
          form = vfName;
          state = ssColorName;
        } else
          next = true;
        break;
      case ssColorHex:
      case ssColorDec:
      case ssColorName:
        if ((state == ssColorHex && IsHex(c)) || (state == ssColorDec && IsDigit(c)) ||
            (state == ssColorName && IsAlpha(c)))
          v += raw;
        else if (IsWS(c))
          state = ssColorEnd;
        else if (c == u'>')
          state = ssColorDone;
        else
          next = true;
        break;
      case ssColorEnd:
        if (c == u'>')
          state = ssColorDone;
        else
          next = true;
        break;
      case ssColorDone: {
        // A value or name that fails gives a word with no text, as for sizes.
        Token.Kind = tkWord;
        uint32_t n = 0;
        bool ok;
        if (form == vfHex)
          ok = ToNumber(v, true, 6, n);
        else if (form == vfDecimal) {
          ok = ToNumber(v, false, 8, n);
          // Decimal values keep their low 24 bits: 16777472 (0x1000100) becomes 256.
          n &= 0xFFFFFF;
        } else
          ok = ColorFromName(v, n);
        if (ok) {
          // Only the "<bc:" path sets background, which sends the same value to the background
          // stack instead.
          Token.Kind = background ? tkBackColorPush : tkFontColorPush;
          Token.Value = int32_t(n);
        }
        return true;
      }
      // "<a>" starts a link without a reference; "<a:ref>" collects every raw character up to the
      // first '>', so a reference cannot contain '>', and then trims it.
      case ssA:
        if (c == u'>') return finish(tkLinkStart);
        if (c == u':')
          state = ssARef;
        else
          next = true;
        break;
      case ssARef:
        if (c == u'>') {
          Token.Text = TrimBlanks(Token.Text);
          return finish(tkLinkStart);
        }
        Token.Text += raw;
        break;
      // "<t>" is a default tab, "<t:N>" a tab stop at N (decimal, or hex after '$', up to four
      // digits), and "<tf:N>" a stop that also sets the indent of wrapped lines; the f is compared
      // raw, so only lower case is accepted.
      case ssT:
        if (c == u':')
          state = ssTValue;
        else if (raw == u'f') {
          tabBreak = true;
          state = ssTF;
        } else if (c == u'>')
          state = ssTDone;
        else
          next = true;
        break;
      case ssTF:
        if (c == u':')
          state = ssTValue;
        else
          next = true;
        break;
      case ssTValue:
        if (c == u'$') {
          form = vfHex;
          state = ssTHex;
        } else if (IsDigit(c)) {
          v += raw;
          form = vfDecimal;
          state = ssTDec;
        } else
          next = true;
        break;
      case ssTDec:
      case ssTHex:
        if ((state == ssTDec && IsDigit(c)) || (state == ssTHex && IsHex(c)))
          v += raw;
        else if (IsWS(c))
          state = ssTEnd;
        else if (c == u'>')
          state = ssTDone;
        else
          next = true;
        break;
      case ssTEnd:
        if (c == u'>')
          state = ssTDone;
        else
          next = true;
        break;
      case ssTDone:
        // v is empty only when '>' came straight after the 't'.
        if (v.empty()) {
          Token.Kind = tkTab;
          Token.Value = 0;
        } else {
          Token.Kind = tkWord;
          uint32_t n;
          if (ToNumber(v, form == vfHex, 4, n)) {
            Token.Kind = tabBreak ? tkTabBreak : tkTab;
            Token.Value = int32_t(n);
          }
        }
        return true;
      case ssD:
        if (Is(c, u'S'))
          state = ssDS;
        else
          next = true;
        break;
      case ssDS:
        if (Is(c, u'P'))
          state = ssDSP;
        else
          next = true;
        break;
      case ssDSP:
        if (c == u'>')
          state = ssDSPDone;
        else
          next = true;
        break;
      // "<dsp>" is a digit space.
      case ssDSPDone: Token.Kind = tkDigitSpace; return true;
      // Close tags are "</b>", "</bc>", "</i>", "</u>", "</s>", "</c>" or "</fc>", "</fs>" and
      // "</a>"; blanks after the '/' are skipped.
      case ssClose:
        if (IsWS(c)) break;
        if (Is(c, u'B'))
          state = ssCB;
        else if (Is(c, u'I'))
          state = ssCI;
        else if (Is(c, u'U'))
          state = ssCU;
        else if (Is(c, u'S'))
          state = ssCS;
        else if (Is(c, u'C'))
          state = ssCC;
        else if (Is(c, u'A'))
          state = ssCA;
        else if (Is(c, u'F'))
          state = ssCF;
        else {
          Token.Kind = tkWord;
          state = ssStart;
        }
        break;
      case ssCB:
        if (c == u'>') return finish(tkBoldOff);
        if (Is(c, u'C'))
          state = ssCBC;
        else
          next = true;
        break;
      case ssCBC:
        if (c == u'>') return finish(tkBackColorPop);
        next = true;
        break;
      case ssCI:
        if (c == u'>') return finish(tkItalicOff);
        next = true;
        break;
      case ssCU:
        if (c == u'>') return finish(tkUnderlineOff);
        next = true;
        break;
      case ssCS:
        if (c == u'>') return finish(tkStrikeOutOff);
        next = true;
        break;
      case ssCF:
        if (Is(c, u'S'))
          state = ssCFS;
        else if (Is(c, u'C'))
          state = ssCC;
        else
          next = true;
        break;
      case ssCFS:
        if (c == u'>') return finish(tkFontSizePop);
        next = true;
        break;
      case ssCC:
        if (c == u'>') return finish(tkFontColorPop);
        next = true;
        break;
      case ssCA:
        if (c == u'>') return finish(tkLinkEnd);
        next = true;
        break;
    }
    if (next) state = ssStart;  // a broken tag: the character is consumed
    ++Pos;
  }

  // When the text runs out with no kind decided, there is no token.
  if (Token.Kind == tkNone) return false;
  // A word runs to the end of the text. A whitespace run keeps what it
  // collected: taking the raw text here would bring back line feeds and the
  // remains of a broken tag in front of it.
  if (Token.Kind == tkWord) Token.Text = DecodeEntities(Text.substr(start - 1));
  return true;
}

// ---- Word records ---------------------------------------------------------

TWordInfo::TWordInfo(std::u16string AText, TFontStyles AFontStyle, TColorRef AFontColor, int32_t AFontSize,
                     TColorRef ABackColor, int32_t ALinkID)
    : FText(std::move(AText)),
      FFontStyle(AFontStyle),
      FLinkID(ALinkID),
      FFontColor(AFontColor),
      FBackColor(ABackColor),
      FSize(AFontSize) {}

// The width comes from the extent, and the rectangle starts at XPos with top 0 and the word's
// height as bottom; a negative Descent keeps the descent measured earlier, as after an ellipsis
// cut.
void TWordInfo::SetWidth(int32_t XPos, const TRect &TextRC, int32_t Descent) {
  FWordWidth = TextRC.Right - TextRC.Left;
  FRect = {XPos, 0, XPos + FWordWidth, TextRC.Bottom};
  FWordHeight = TextRC.Bottom;
  if (Descent >= 0) FDescent = Descent;
}

// Moves the word to XPos at top 0, keeping its measured width and height.
void TWordInfo::AdjustWidth(int32_t XPos) { FRect = {XPos, 0, XPos + FWordWidth, FWordHeight}; }

// Puts the word on the line's shared baseline: bottom is the line bottom minus (MaxDescent - own
// descent). With line top 0, height 16 and MaxDescent 4, a word of height 14 and descent 3 gets
// bottom 15 and top 1.
void TWordInfo::SetLineHeight(int32_t LineTop, int32_t LineHeight, int32_t MaxDescent) {
  FRect.Bottom = LineTop + LineHeight + FDescent - MaxDescent;
  FRect.Top = FRect.Bottom - FWordHeight;
}

// Shifts the word sideways and keeps its width; AlignLines uses it.
void TWordInfo::SetXOffset(int32_t Offset) {
  FRect.Left += Offset;
  FRect.Right = FRect.Left + FWordWidth;
}

// Words is cleared, but Links is only appended to. Style tags toggle flags without nesting, so one
// "</b>" ends bold whatever came before; colours and sizes nest on stacks whose pops never remove
// the label's own entry. Each "<a>" takes the next link ID from 1, and records up to "</a>" carry
// that ID.
void BuildWords(const std::u16string &Caption, const TBaseFormat &Base, TWordList &Words,
                std::vector<TLinkSpec> &Links) {
  Words.clear();
  // An empty caption yields no words and adds no links.
  if (Caption.empty()) return;

  // The first entry of each stack is the label's own and is never popped.
  std::vector<TColorRef> fontColors{Base.FontColor};
  std::vector<TColorRef> backColors{clNoColor};
  std::vector<int32_t> fontSizes{Base.FontSize};
  TFontStyles style = Base.FontStyle;
  int32_t linkCounter = 0;
  bool inLink = false;

  auto pop = [](auto &stack) {
    if (stack.size() > 1) stack.pop_back();
  };
  auto setStyle = [&style](TFontStyles flag, bool on) {
    style = on ? TFontStyles(style | flag) : TFontStyles(style & ~flag);
  };

  // GetToken takes 1-based positions.
  size_t pos = 1;
  TToken token;
  while (GetToken(Caption, pos, token)) {
    const int32_t linkID = inLink ? linkCounter : 0;
    auto append = [&](auto record) { Words.push_back(std::move(record)); };
    switch (token.Kind) {
      case tkWord:
        append(std::make_unique<TWordInfo>(token.Text, style, fontColors.back(), fontSizes.back(), backColors.back(),
                                           linkID));
        break;
      case tkBoldOn:
      case tkBoldOff: setStyle(fsBold, token.Kind == tkBoldOn); break;
      case tkItalicOn:
      case tkItalicOff: setStyle(fsItalic, token.Kind == tkItalicOn); break;
      case tkUnderlineOn:
      case tkUnderlineOff: setStyle(fsUnderline, token.Kind == tkUnderlineOn); break;
      case tkStrikeOutOn:
      case tkStrikeOutOff: setStyle(fsStrikeOut, token.Kind == tkStrikeOutOn); break;
      case tkFontColorPush: fontColors.push_back(TColorRef(token.Value)); break;
      case tkFontColorPop: pop(fontColors); break;
      case tkFontSizePush: fontSizes.push_back(token.Value); break;
      case tkFontSizePop: pop(fontSizes); break;
      case tkBackColorPush: backColors.push_back(TColorRef(token.Value)); break;
      case tkBackColorPop: pop(backColors); break;
      case tkLinkStart:
        ++linkCounter;
        Links.push_back({linkCounter, token.Text});
        inLink = true;
        break;
      case tkLinkEnd: inLink = false; break;
      case tkSpaces:
        append(std::make_unique<TSpaceInfo>(token.Text, style, fontColors.back(), fontSizes.back(), backColors.back(),
                                            linkID));
        break;
      // Breaks and tabs carry no style or link ID.
      case tkBreak: append(std::make_unique<TBreakInfo>()); break;
      case tkTab:
      case tkTabBreak: append(std::make_unique<TTabInfo>(token.Value, token.Kind == tkTabBreak)); break;
      case tkDigitSpace:
        // The two spaces only decide whether the record shows; LayOutLines measures its width as a
        // "0" in its font.
        append(
            std::make_unique<TDSPInfo>(u"  ", style, fontColors.back(), fontSizes.back(), backColors.back(), linkID));
        break;
      default: break;
    }
  }
}

// ---- Layout ---------------------------------------------------------------

std::u16string DisplayText(const TWordInfo &Record, const TLineInfo &Line, const TLayoutParams &Params) {
  // Non-space records show their own text. With CompressSpaces a run of spaces shows as one space,
  // or as nothing at the start of a line; otherwise each tab becomes TabWidth spaces, so with
  // TabWidth 8 a space and a tab show as 9 spaces.
  const TWordKind kind = Record.Kind();
  if (kind != wkSpace && kind != wkDigitSpace) return Record.FText;
  if (Params.CompressSpaces) return Line.FWords.empty() ? u"" : u" ";
  const std::u16string tabText(size_t(std::max(Params.TabWidth, 0)), u' ');
  std::u16string shown;
  for (char16_t c : Record.FText) {
    if (c == u' ')
      shown += u' ';
    else if (c == u'\t')
      shown += tabText;
  }
  return shown;
}

namespace {

bool IsBlank(const std::u16string &s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c == u' '; });
}

bool IsTrailingFiller(const TWordInfo *w) {
  const TWordKind k = w->Kind();
  return k == wkSpace || k == wkTab || k == wkDigitSpace;
}

// Drops the last character, never leaving half of a surrogate pair behind.
void DropLastChar(std::u16string &s) {
  // The string must not be empty; a high surrogate left at the end is removed as well.
  s.pop_back();
  if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
}

TRect ExtentRect(const TTextExtent &e) { return {0, 0, e.Width, e.Height}; }

// Where the cut of a word that is too wide may start. Cutting one character at a
// time and measuring the rest each time costs time quadratic in the word's
// length, so a long word is first halved down to a prefix a little longer than
// the longest one that fits (taking widths to grow with the prefix); the cut
// then goes on one character at a time from there, as for a short word.
template <typename TFits>
size_t LongestFittingPrefixHint(const std::u16string &Word, const TFits &Fits) {
  constexpr size_t Slack = 8;  // characters the one-at-a-time cut still walks
  if (Word.size() <= 4 * Slack) return Word.size();
  size_t fitting = 0, tooWide = Word.size();  // Fits(prefix(fitting)) holds, Word itself is too wide
  // The search keeps prefix(fitting) fitting and prefix(tooWide) too wide, halving the gap each
  // time. For a 100-character word whose longest fitting prefix has 40 characters, it ends at 40
  // and 41 and the hint is 49; words of 32 characters or fewer return their full length.
  while (tooWide - fitting > 1) {
    const size_t mid = fitting + (tooWide - fitting) / 2;
    (Fits(Word.substr(0, mid)) ? fitting : tooWide) = mid;
  }
  size_t hint = std::min(Word.size(), tooWide + Slack);
  if (hint < Word.size() && Word[hint - 1] >= 0xD800 && Word[hint - 1] <= 0xDBFF) ++hint;  // keep pairs whole
  return hint;
}

}  // namespace

// Places records left to right at x on the current line and starts a new line at each break or
// wrap, so Lines always holds at least one line. A second pass sets each line's height from its
// tallest word and puts words on a shared baseline. TextWidth is the widest line and TextHeight
// the sum of the line heights.
TLayoutResult LayOutLines(TWordList &Words, TLineList &Lines, const TLayoutParams &Params, TTextMeasurer &Measurer) {
  Lines.clear();
  Lines.push_back(std::make_unique<TLineInfo>());
  TLineInfo *line = Lines.back().get();
  auto newLine = [&] {
    Lines.push_back(std::make_unique<TLineInfo>());
    line = Lines.back().get();
  };
  int32_t x = 0;
  int32_t indent = 0;
  const int32_t spaceHeight = Measurer.SpaceHeight();
  // Words are cut with an ellipsis only when auto width is on and MaxWidth is set.
  const bool capped = Params.AutoSizeWidth && Params.MaxWidth != 0;

  for (auto &owned : Words) {
    TWordInfo *rec = owned.get();
    const std::u16string shown = DisplayText(*rec, *line, Params);
    const TWordKind kind = rec->Kind();

    if (kind == wkBreak) {
      line->FLineWidth = x;
      newLine();
      x = 0;
      indent = 0;
      continue;
    }
    if (kind == wkTab) {
      const auto *tab = static_cast<const TTabInfo *>(rec);
      // A default tab goes to the next multiple of DefaultTabStop beyond x, so an x already on a
      // stop moves a whole stop on.
      const int32_t stop = tab->FTabPos != 0 ? tab->FTabPos : (x / DefaultTabStop + 1) * DefaultTabStop;
      // A "<tf:N>" sets the wrap indent even when its tab is not placed.
      if (tab->FTabPos != 0 && tab->FTabBreak) indent = stop;
      // A tab that would not move right, or would pass the width without auto width, is dropped;
      // tabs never wrap.
      if (stop > x && (stop <= Params.Width || Params.AutoSizeWidth)) {
        rec->SetWidth(x, {0, 0, stop - x, 0}, 0);
        x = stop;
        line->FWords.push_back(rec);
      }
      continue;
    }
    if (shown.empty()) continue;

    // A digit space is as wide as a "0" in its font.
    const TTextExtent extent = Measurer.Measure(*rec, kind == wkDigitSpace ? u"0" : shown);
    rec->SetWidth(x, ExtentRect(extent), extent.Descent);
    const int32_t right = rec->FRect.Right;
    // A word fits within Width, or with auto width within MaxWidth, or anywhere when MaxWidth is
    // 0.
    if (right <= Params.Width || (Params.AutoSizeWidth && (Params.MaxWidth == 0 || right <= Params.MaxWidth))) {
      line->FWords.push_back(rec);
      x = right;
      continue;
    }

    // Wrap: trailing blanks and tabs of the full line are not shown.
    while (!line->FWords.empty() && IsTrailingFiller(line->FWords.back())) line->FWords.pop_back();
    // A blank run that does not fit is dropped at the wrap instead of starting the next line.
    const bool dropped = IsBlank(shown);
    line->FLineWidth = line->FWords.empty() ? 0 : line->FWords.back()->FRect.Right;
    if (dropped) continue;
    // A word too wide for an empty line stays on it, so no empty line is left above it.
    if (!line->FWords.empty()) newLine();
    // The word starts at the indent of the last "<tf:N>" since the last break, or at 0.
    rec->AdjustWidth(indent);
    line->FWords.push_back(rec);
    x = rec->FRect.Right;
    // Only a word that alone passes MaxWidth is cut; without the cap it simply runs past the
    // width.
    if (capped && x > Params.MaxWidth) {
      // Cut the word until it fits with an ellipsis; "..." alone is the least it shows.
      const auto fits = [&](const std::u16string &text) {
        return rec->FRect.Left + Measurer.Measure(*rec, text + u"...").Width <= Params.MaxWidth;
      };
      std::u16string cut = rec->FText.substr(0, LongestFittingPrefixHint(rec->FText, fits));
      while (!cut.empty() && !fits(cut)) DropLastChar(cut);
      rec->FText = cut + u"...";
      // -1 keeps the descent of the uncut word.
      rec->SetWidth(rec->FRect.Left, ExtentRect(Measurer.Measure(*rec, rec->FText)), -1);
      x = rec->FRect.Right;
    }
  }
  // The last line's width includes any trailing blanks, as does the width of a line ended by a
  // break.
  line->FLineWidth = x;

  TLayoutResult result;
  int32_t lineTop = 0;
  for (auto &l : Lines) {
    int32_t height = 0, maxDescent = 0;
    for (const TWordInfo *w : l->FWords) {
      height = std::max(height, w->FWordHeight);
      maxDescent = std::max(maxDescent, w->FDescent);
    }
    // A line with no words, as between two breaks, takes the height of the label's font.
    if (height == 0) height = spaceHeight;
    l->FLineHeight = height;
    l->FMaxDescent = maxDescent;
    for (TWordInfo *w : l->FWords) w->SetLineHeight(lineTop, height, maxDescent);
    lineTop += height;
    result.TextWidth = std::max(result.TextWidth, l->FLineWidth);
  }
  result.TextHeight = lineTop;
  return result;
}

// Shifts each line by the free width: in a 200 px width, right alignment moves a 150 px line by 50
// and centring by 25, with halves rounded toward zero. Left alignment moves nothing, and a line
// wider than Width gets a negative offset.
void AlignLines(TLineList &Lines, int32_t Width, TTextAlignment Alignment) {
  for (auto &l : Lines) {
    int32_t offset = 0;
    if (Alignment == taRightJustify)
      offset = Width - l->FLineWidth;
    else if (Alignment == taCenter)
      offset = (Width - l->FLineWidth) / 2;
    if (offset != 0)
      for (TWordInfo *w : l->FWords) w->SetXOffset(offset);
  }
}

}  // namespace duradez::markup
