// The markup tag language on its own: tokens, entities and the word records
// that a caption turns into, plus the toolkit-free layout's stopping rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "widgets/MD_LabelLanguage.h"

using namespace duradez::markup;

namespace {

// Each UTF-16 unit is encoded on its own into one to three bytes, which covers the characters
// these captions use, all below U+10000; for example 0x20AC gives E2 82 AC.
std::string Utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80)
      out += char(c);
    else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Six upper-case hex digits with leading zeros, so 0xFF prints as 0000FF and colors show exactly
// as stored.
std::string Hex6(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", unsigned(v));
  return buf;
}

// The label's own format; Describe compares a record's FontColor and FontSize with it and shows
// only the ones that differ.
const TBaseFormat kBase{0x000000, 8, 0};

// A word record in short: [text] for a word, _[text] for whitespace, # for a
// digit space, | for a break, t<pos>/tf<pos> for tabs; formatting that
// differs from the label's own follows in braces.
std::string Describe(const TWordInfo &w) {
  std::string s;
  // Breaks and tabs return at once and never get attribute braces; the other kinds fall through to
  // the formatting below.
  switch (w.Kind()) {
    case wkBreak: return "|";
    case wkTab: {
      const auto &t = static_cast<const TTabInfo &>(w);
      return (t.FTabBreak ? "tf" : "t") + std::to_string(t.FTabPos);
    }
    case wkDigitSpace: s = "#"; break;
    case wkSpace: s = "_[" + Utf8(w.FText) + "]"; break;
    case wkWord: s = "[" + Utf8(w.FText) + "]"; break;
  }
  std::vector<std::string> attrs;
  if (w.FFontStyle & fsBold) attrs.push_back("b");
  if (w.FFontStyle & fsItalic) attrs.push_back("i");
  if (w.FFontStyle & fsUnderline) attrs.push_back("u");
  if (w.FFontStyle & fsStrikeOut) attrs.push_back("s");
  // A color equal to the label's own is left out, so black text shows no c= at all.
  if (w.FFontColor != kBase.FontColor) attrs.push_back("c=" + Hex6(w.FFontColor));
  if (w.FSize != kBase.FontSize) attrs.push_back("fs=" + std::to_string(w.FSize));
  // A background has no base of its own and is shown whenever it is set at all.
  if (w.FBackColor != clNoColor) attrs.push_back("bg=" + Hex6(w.FBackColor));
  // Link ids count from 1, so 0 means the record is in no link.
  if (w.FLinkID != 0) attrs.push_back("L" + std::to_string(w.FLinkID));
  if (!attrs.empty()) {
    s += "{";
    for (size_t i = 0; i < attrs.size(); ++i) s += (i ? "," : "") + attrs[i];
    s += "}";
  }
  return s;
}

// The records are built into a fresh list on each call and joined with single blanks; the links
// found are copied out only when a vector is passed.
std::string Words(const std::u16string &caption, std::vector<TLinkSpec> *links = nullptr) {
  TWordList words;
  std::vector<TLinkSpec> found;
  BuildWords(caption, kBase, words, found);
  if (links) *links = found;
  std::string s;
  for (const auto &w : words) s += (s.empty() ? "" : " ") + Describe(*w);
  return s;
}

struct TWordCase {
  std::u16string Caption;
  std::string Expected;
};

// gtest names a failing parameter with this, so the caption shows as readable UTF-8 rather than
// raw char16_t values.
void PrintTo(const TWordCase &c, std::ostream *os) { *os << Utf8(c.Caption); }

class WordRecords : public ::testing::TestWithParam<TWordCase> {};

TEST_P(WordRecords, CaptionGivesRecords) {
  EXPECT_EQ(Words(GetParam().Caption), GetParam().Expected) << Utf8(GetParam().Caption);
}

// One </b> ends any number of <b>, and a pop on an empty stack does nothing. Colors are read by cl
// name, $hex or decimal: 16777471 is 0x10000FF and keeps only its low 24 bits, 0xFF. A name
// without the cl prefix leaves the whole tag as word text, and <fs:10><fs:20></fs> pops back to
// 10.
INSTANTIATE_TEST_SUITE_P(
    StylesAndStacks, WordRecords,
    ::testing::Values(TWordCase{u"<b>bold</b> plain", "[bold]{b} _[ ] [plain]"},
                      TWordCase{u"<I>i</I><u>u</u><S>s</s>", "[i]{i} [u]{u} [s]{s}"},
                      TWordCase{u"<b><b>x</b>y", "[x]{b} [y]"},  // switches are not counted
                      TWordCase{u"<c:clRed>x</c>", "[x]{c=0000FF}"}, TWordCase{u"<c:$0000FF>x", "[x]{c=0000FF}"},
                      TWordCase{u"<c:255>x", "[x]{c=0000FF}"},
                      TWordCase{u"<c:16777471>x", "[x]{c=0000FF}"},  // only the low 24 bits count
                      TWordCase{u"<c:$F00>x", "[x]{c=000F00}"},      // odd digit count: a leading 0
                      TWordCase{u"<fc:$FF0000>x</fc>y", "[x]{c=FF0000} [y]"},
                      TWordCase{u"<c:clMoneyGreen>x", "[x]{c=C0DCC0}"}, TWordCase{u"<c:clred >x", "[x]{c=0000FF}"},
                      TWordCase{u"<c:red>x", "[<c:red>x]"}, TWordCase{u"<fs:20>a</fs>b", "[a]{fs=20} [b]"},
                      TWordCase{u"<fs:20 >a", "[a]{fs=20}"}, TWordCase{u"</fs></fs>x", "[x]"},
                      TWordCase{u"</b></i></c></bc></a></fs>x", "[x]"},
                      TWordCase{u"<bc:clYellow>x</BC>y", "[x]{bg=00FFFF} [y]"},
                      TWordCase{u"<fs:10><fs:20></fs>x", "[x]{fs=10}"}));

// An unknown tag stays in the word as literal text, and a blank right after < is skipped while one
// before > breaks the tag. A value out of range adds an empty word and applies nothing, and a tag
// at the very end of the caption is never applied.
INSTANTIATE_TEST_SUITE_P(
    BrokenAndOutOfRange, WordRecords,
    ::testing::Values(TWordCase{u"<x>", "[<x>]"}, TWordCase{u"<bx>", "[<bx>]"}, TWordCase{u"< b>x", "[x]{b}"},
                      TWordCase{u"< b >x", "[< b >x]"},
                      TWordCase{u"<b  x", "_[ ] [x]"},  // the blank that breaks the tag goes with it
                      TWordCase{u"<bx<i>y", "[y]{i}"},
                      TWordCase{u"<tF:40>x", "[<tF:40>x]"},  // the f of "<tf:" must be lower case
                      TWordCase{u"<fs:1234>x", "[] [x]"},    // out of range: an empty word
                      TWordCase{u"<c:$1234567>x", "[] [x]"}, TWordCase{u"<c:123456789>x", "[] [x]"},
                      TWordCase{u"<c:clnothing>x", "[] [x]"}, TWordCase{u"<t:12345>x", "[] [x]"},
                      TWordCase{u"x<fs:20>", "[x]"},  // completes only with the next character
                      TWordCase{u"x<c:clred>", "[x]"}, TWordCase{u"x<b", "[x]"},
                      TWordCase{u"x <b  ", "[x] _[ ] _[ ]"},  // a broken tag leaves only its blanks
                      TWordCase{u"<\u0416>x", "[x]{L1}"}));   // a wide character counts as the letter a

// A line feed, or a CR LF pair, turns into one blank, while a tab inside a run of blanks is kept.
// Tab positions may be decimal or $hex, so $40 gives 64, and <tf:$> with no digits gives a plain
// tab at 0.
INSTANTIATE_TEST_SUITE_P(WhitespaceBreaksTabs, WordRecords,
                         ::testing::Values(TWordCase{u"a\nb", "[a] _[ ] [b]"},  // a line feed is a space, never a break
                                           TWordCase{u"a\r\n\tb", "[a] _[ \t] [b]"}, TWordCase{u"a\r\n", "[a] _[ ]"},
                                           TWordCase{u"a<BR>b", "[a] | [b]"}, TWordCase{u"a<dsp>b", "[a] # [b]"},
                                           TWordCase{u"<t>a", "t0 [a]"}, TWordCase{u"<t:60>a", "t60 [a]"},
                                           TWordCase{u"<t:$40>a", "t64 [a]"}, TWordCase{u"<tf:40>a", "tf40 [a]"},
                                           TWordCase{u"<Tf:40 >a", "tf40 [a]"}, TWordCase{u"<tf:$>a", "t0 [a]"}));

// Entity names are matched regardless of case, and an unknown one yields its name in lower case.
// An & with no closing ; stays literal, &; vanishes, and &nbsp; gives a space inside the word
// rather than splitting it.
INSTANTIATE_TEST_SUITE_P(
    Entities, WordRecords,
    ::testing::Values(TWordCase{u"&lt;b&gt;", "[<b>]"}, TWordCase{u"&AMP;", "[&]"}, TWordCase{u"&foo;", "[foo]"},
                      TWordCase{u"&FOO;", "[foo]"}, TWordCase{u"a&b", "[a&b]"}, TWordCase{u"a&nbsp;b", "[a b]"},
                      TWordCase{u"&;x", "[x]"}, TWordCase{u"&&lt;", "[&<]"}, TWordCase{u"5&euro;", "[5\u20AC]"},
                      TWordCase{u"&copy;&reg;&trade;&bull;&cent;&ndash;", "[\u00A9\u00AE\u2122\u2022\u00A2\u2013]"}));

// A change of size splits the text into two records even with no blank between them, and the <b>
// at the end, with nothing after it, adds no record.
TEST(WordRecords, PanelReadingHasTwoSizes) {
  EXPECT_EQ(Words(u"<b><fs:37>21.</fs><fs:31>5</fs><b>"), "[21.]{b,fs=37} [5]{b,fs=31}");
}

// Ids follow the order of the <a> tags. The reference is the text after the colon and is empty
// when there is no colon.
TEST(Links, ReferenceAndIdsInOrder) {
  std::vector<TLinkSpec> links;
  EXPECT_EQ(Words(u"<a:page2>go</a>", &links), "[go]{L1}");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].LinkID, 1);
  EXPECT_EQ(links[0].LinkRef, u"page2");

  // The blank inside the first link carries L1, while the blank between the two links carries no
  // link.
  EXPECT_EQ(Words(u"<a>go there</a> <a: x<y >z</a>", &links), "[go]{L1} _[ ]{L1} [there]{L1} _[ ] [z]{L2}");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].LinkRef, u"");
  EXPECT_EQ(links[1].LinkID, 2);
  EXPECT_EQ(links[1].LinkRef, u"x<y");  // trimmed, taken as written
}

// Each case reads one token from the start of its text. Value holds a parsed number or color, and
// Text is filled only for a link reference, a run of blanks or a word. A word's entities are
// already decoded, and the word ends where the next tag begins.
TEST(Tokens, KindTextAndValue) {
  struct TCase {
    std::u16string Text;
    int32_t Kind;
    int32_t Value;
    std::u16string TokenText;
  };
  const TCase cases[] = {
      {u"<b>", tkBoldOn, 0, u""},
      {u"</b>", tkBoldOff, 0, u""},
      {u"<fs:37>x", tkFontSizePush, 37, u""},
      {u"</fs>", tkFontSizePop, 0, u""},
      {u"<c:clred>x", tkFontColorPush, 0x0000FF, u""},
      {u"</fc>", tkFontColorPop, 0, u""},
      {u"<bc:$FF>x", tkBackColorPush, 0xFF, u""},
      {u"</bc>", tkBackColorPop, 0, u""},
      {u"<a>", tkLinkStart, 0, u""},
      {u"<a: r >", tkLinkStart, 0, u"r"},
      {u"</a>", tkLinkEnd, 0, u""},
      {u"<br>", tkBreak, 0, u""},
      {u"<t>x", tkTab, 0, u""},
      {u"<t:60>x", tkTab, 60, u""},
      {u"<tf:40>x", tkTabBreak, 40, u""},
      {u"<dsp>x", tkDigitSpace, 0, u""},
      {u"\r\n\t x", tkSpaces, 0, u" \t "},
      {u"w&amp;rd<b>", tkWord, 0, u"w&rd"},
  };
  for (const auto &c : cases) {
    // GetToken counts positions from 1, so 1 is the first character.
    size_t pos = 1;
    TToken token;
    ASSERT_TRUE(GetToken(c.Text, pos, token)) << Utf8(c.Text);
    EXPECT_EQ(token.Kind, c.Kind) << Utf8(c.Text);
    EXPECT_EQ(token.Value, c.Value) << Utf8(c.Text);
    EXPECT_EQ(token.Text, c.TokenText) << Utf8(c.Text);
    // A position past 1 shows that every token took at least one character.
    EXPECT_GT(pos, 1u) << Utf8(c.Text);
  }
}

TEST(Tokens, PositionAdvancesAndEndsWithFalse) {
  const std::u16string text = u"ab <b>c";
  size_t pos = 1;
  TToken token;
  std::vector<size_t> after;
  while (GetToken(text, pos, token)) after.push_back(pos);
  // "ab" ends before 3, the blank before 4, "<b>" before 7 and "c" before 8, which is the text
  // length plus one.
  EXPECT_EQ(after, (std::vector<size_t>{3, 4, 7, 8}));
  EXPECT_FALSE(GetToken(text, pos, token));
  EXPECT_EQ(token.Kind, tkNone);

  pos = 1;
  // Even the tag's leading text is not returned as a word.
  EXPECT_FALSE(GetToken(u"<fs:2", pos, token));  // an unfinished tag shows nothing
  pos = 1;
  EXPECT_FALSE(GetToken(u"", pos, token));
}

// Names need the cl prefix, and the prefix and the name are both matched regardless of case.
TEST(Colors, NameTable) {
  TColorRef c = 0;
  ASSERT_TRUE(ColorFromName(u"clBrown", c));
  EXPECT_EQ(c, RGBColor(92, 51, 23));
  ASSERT_TRUE(ColorFromName(u"CLFUCHSIA", c));
  EXPECT_EQ(c, RGBColor(255, 0, 255));
  EXPECT_FALSE(ColorFromName(u"red", c));
}

// A measurer with 10-pixel characters, 12 pixels high, descent 3.
class TFixedMeasurer : public TTextMeasurer {
public:
  // Every character is 10 pixels wide whatever its format, so each layout width below is ten times
  // the character count.
  TTextExtent Measure(const TWordInfo &, const std::u16string &Text) override {
    return {int32_t(Text.size()) * 10, 12, 3};
  }
  int32_t SpaceHeight() override { return 12; }
};

// Each line begins with |, and each record shows as its text followed by @ and its left edge.
std::string LineTexts(const TLineList &lines) {
  std::string s;
  for (const auto &l : lines) {
    s += "|";
    for (const TWordInfo *w : l->FWords) s += Utf8(w->FText) + "@" + std::to_string(w->FRect.Left) + " ";
  }
  return s;
}

// "abcdefgh" is 80 px. With the third limit at 20 even "..." alone, 30 px, is too wide, yet it is
// still laid out and reported. With 60, "abc" plus "..." fills exactly 60.
TEST(Layout, EllipsisStopsWithDotsAloneWhenNothingFits) {
  TWordList words;
  std::vector<TLinkSpec> links;
  BuildWords(u"abcdefgh", kBase, words, links);
  TLineList lines;
  TFixedMeasurer m;
  TLayoutResult r = LayOutLines(words, lines, {20, true, 20, false, 8}, m);
  EXPECT_EQ(LineTexts(lines), "|...@0 ");
  EXPECT_EQ(r.TextWidth, 30);  // "..." alone is wider than the limit

  BuildWords(u"abcdefgh", kBase, words, links);
  r = LayOutLines(words, lines, {20, true, 60, false, 8}, m);
  EXPECT_EQ(LineTexts(lines), "|abc...@0 ");
  EXPECT_EQ(r.TextWidth, 60);
}

TEST(Layout, WrapDropsTrailingBlanksAndBlankRecords) {
  TWordList words;
  std::vector<TLinkSpec> links;
  BuildWords(u"aaa bbb   ccc", kBase, words, links);
  TLineList lines;
  TFixedMeasurer m;
  const TLayoutResult r = LayOutLines(words, lines, {70, false, 0, false, 8}, m);
  EXPECT_EQ(LineTexts(lines), "|aaa@0  @30 bbb@40 |ccc@0 ");
  EXPECT_EQ(lines[0]->FLineWidth, 70);
  EXPECT_EQ(r.TextHeight, 24);
}

}  // namespace
