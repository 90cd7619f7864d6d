// Tests of the allocation list format and parser.
#include "model/uRuredVars.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parsing starts only at a line holding this header string with a space after it, which kHeader
// has. Everything before that line is ignored, and the line itself is then parsed and skipped
// because its first word is ;CPU.
constexpr const char *kHeader = ";CPU Rured-2 program 12";
// The columns are: hex address, an ignored column, array count, offset, size, scope, type and
// name. The rest of the line is the description. Here that gives a global bit at 0x0400 named
// kitchen_light, described as "Kitchen light".
constexpr const char *kGood = "0400 0 1 0 1 global bit kitchen_light Kitchen light";

// The outcome of one load: the line and message of the parse error, if any, and the names of every
// variable in the list afterwards.
struct TLoad {
  int errorLine = -1;  // -1: no error
  std::string message;
  std::vector<std::string> names;
};

// Only EAlcParseError is caught. The names are read from the whole list after the load, so they
// include variables added before a failing line and those left by earlier loads into the same
// list.
TLoad Load(TRuredVarList &list, const std::vector<std::string> &lines) {
  TLoad r;
  try {
    list.LoadFromStr(lines);
  } catch (const EAlcParseError &e) {
    r.errorLine = e.Line();
    r.message = e.what();
  }
  for (int i = 0; i < list.Count(); ++i) r.names.push_back(list.Items(i)->Name());
  return r;
}

TLoad Load(const std::vector<std::string> &lines) {
  TRuredVarList list;
  return Load(list, lines);
}

// Copies the characters as raw bytes, for DecodeAlcText and the streams, with no encoding applied.
std::vector<std::uint8_t> B(const std::string &s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

}  // namespace

// A short allocation with every kind of line.
TEST(AlcParser, SpecificationExample) {
  const std::vector<std::string> lines = {
      "some text before the header is ignored",
      ";CPU Rured-2 program 12",
      ";Addr and the rest of this line are ignored",
      "0400  0  1  0  1  global  bit    kitchen_light   Kitchen light on/off",
      "0402  0  1  0  4  global  real   room_temp",
      "0410  0  4  0  2  GLOBAL  Int    blind_pos       Blind positions, four of them",
      "",
      "0500  0  1  0  2  local   word   tmp_counter",
      "0000  0  1  0  4  global  const  max_temp        Limit",
  };
  TRuredVarList list;
  const TLoad r = Load(list, lines);
  EXPECT_EQ(r.errorLine, -1);
  // Three, not five: the local tmp_counter and the global const max_temp are accepted but not
  // added, and the empty line is skipped.
  ASSERT_EQ(list.Count(), 3);
  const TRuredVar *k = list.Items(0);
  EXPECT_EQ(k->Name(), "kitchen_light");
  EXPECT_EQ(k->Typ(), vtBit);
  EXPECT_EQ(k->Scope(), vsGlobal);
  EXPECT_EQ(k->Address(), 0x0400);
  EXPECT_EQ(k->Size(), 1);
  EXPECT_EQ(k->ArrayCount(), 1);
  EXPECT_EQ(k->Offset(), 0);
  EXPECT_EQ(k->Description(), "Kitchen light on/off");
  // A freshly parsed bit starts with the value zero held as a uint8, and no write is requested.
  EXPECT_EQ(k->Value(), Variant(std::uint8_t{0}));
  EXPECT_FALSE(k->WriteReq());
  const TRuredVar *t = list.Items(1);
  EXPECT_EQ(t->Name(), "room_temp");
  EXPECT_EQ(t->Typ(), vtReal);
  EXPECT_EQ(t->Address(), 0x0402);
  EXPECT_EQ(t->Size(), 4);
  EXPECT_EQ(t->Description(), "");
  const TRuredVar *b = list.Items(2);
  EXPECT_EQ(b->Name(), "blind_pos");
  // The scope GLOBAL and the type Int are matched regardless of case. The array count 4 from
  // column 3 makes it an array.
  EXPECT_EQ(b->Typ(), vtInt);
  EXPECT_EQ(b->Address(), 0x0410);
  EXPECT_EQ(b->Size(), 2);
  EXPECT_EQ(b->ArrayCount(), 4);
  EXPECT_TRUE(b->IsArray());
  EXPECT_EQ(b->Description(), "Blind positions, four of them");

  // A tenth line with the type word float stops the load on line 9, the three stay.
  auto bad = lines;
  bad.push_back("0600 0 1 0 4 global float f");
  TRuredVarList list2;
  const TLoad r2 = Load(list2, bad);
  EXPECT_EQ(r2.errorLine, 9);
  EXPECT_EQ(r2.message, "Error parsing ALC data on line 9");
  // The three variables added before the bad line stay in the list.
  EXPECT_EQ(r2.names, (std::vector<std::string>{"kitchen_light", "room_temp", "blind_pos"}));
}

// The token and line table: one line after the header line (line 1 of the text).
struct TLineCase {
  const char *what;
  std::string line;
  bool ok;           // the line parses (skipped or variable)
  bool added;        // a variable was added
  const char *name;  // its name, when added
};

// Lets gtest print a case in failure output by its description only, instead of its raw bytes.
void PrintTo(const TLineCase &c, std::ostream *os) { *os << c.what; }

class AlcLine : public ::testing::TestWithParam<TLineCase> {};

TEST_P(AlcLine, ParsesAsTheTableSays) {
  const TLineCase &c = GetParam();
  const TLoad r = Load({kHeader, c.line});
  if (c.ok)
    EXPECT_EQ(r.errorLine, -1) << c.what;
  else
    EXPECT_EQ(r.errorLine, 1) << c.what;
  if (c.added) {
    ASSERT_EQ(r.names.size(), 1u) << c.what;
    EXPECT_EQ(r.names[0], c.name) << c.what;
  } else {
    EXPECT_TRUE(r.names.empty()) << c.what;
  }
}

// The table shows that only spaces split columns. A tab-separated line with no space is one word,
// and one word alone is skipped, while a word followed by a space is bad. Tabs next to a space are
// trimmed from a column. Numeric columns refuse -1 but take -2. The address is at most eight hex
// digits with no prefix or sign: 80000000 is taken, FFFFFFFF is not. The size takes the prefixes
// $, x or 0X and a plus sign.
const TLineCase kLineCases[] = {
    // skipped lines
    {"empty line", "", true, false, ""},
    {"blank line", "   \t  ", true, false, ""},
    {";CPU line", ";CPU anything here", true, false, ""},
    {";Addr line", ";Addr Size Array", true, false, ""},
    {";Addr alone", ";Addr", true, false, ""},
    {"single word", "0400", true, false, ""},
    {"single word after blanks", "   0400", true, false, ""},
    {"single word then tab", "0400\t", true, false, ""},
    {"tab separated, no space", "0400\t0\t1\t0\t1\tglobal\tbit\tname", true, false, ""},
    {"single junk word", "%%%", true, false, ""},
    // bad lines
    {"single word then space", "0400 ", false, false, ""},
    {"tab separated with spaced description", "0400\t0\t1\t0\t1\tglobal\tbit\tname some text", false, false, ""},
    {"other comment", "; a comment", false, false, ""},
    {"comment word", ";Comment here", false, false, ""},
    {";cpu lower case", ";cpu Rured-2 x", false, false, ""},
    {"two columns", "0400 0", false, false, ""},
    {"seven columns", "0400 0 1 0 1 global bit", false, false, ""},
    {"seven columns and space", "0400 0 1 0 1 global bit ", false, false, ""},
    {"type float", "0400 0 1 0 1 global float x", false, false, ""},
    {"scope unknown", "0400 0 1 0 1 static bit x", false, false, ""},
    {"address with dollar", "$400 0 1 0 1 global bit x", false, false, ""},
    {"address with 0x", "0x400 0 1 0 1 global bit x", false, false, ""},
    {"address with sign", "-400 0 1 0 1 global bit x", false, false, ""},
    {"address FFFFFFFF", "FFFFFFFF 0 1 0 1 global bit x", false, false, ""},
    {"address of 9 digits", "000000400 0 1 0 1 global bit x", false, false, ""},
    {"address not hex", "04G0 0 1 0 1 global bit x", false, false, ""},
    {"array count -1", "0400 0 -1 0 1 global bit x", false, false, ""},
    {"offset -1", "0400 0 1 -1 1 global bit x", false, false, ""},
    {"size -1", "0400 0 1 0 -1 global bit x", false, false, ""},
    {"size $FFFFFFFF", "0400 0 1 0 $FFFFFFFF global bit x", false, false, ""},
    {"size 0xFFFFFFFF", "0400 0 1 0 0xFFFFFFFF global bit x", false, false, ""},
    {"array count not a number", "0400 0 one 0 1 global bit x", false, false, ""},
    {"array count out of range", "0400 0 2147483648 0 1 global bit x", false, false, ""},
    {"array count real", "0400 0 1.0 0 1 global bit x", false, false, ""},
    {"size hex of 9 digits", "0400 0 1 0 $000000001 global bit x", false, false, ""},
    // variable lines
    {"eight columns", "0400 0 1 0 1 global bit x1", true, true, "x1"},
    {"many spaces", "   0400     0   1  0   1    global   bit    x2    ", true, true, "x2"},
    {"tab next to space", "0400 \t0\t 1 0 1 global bit x3", true, true, "x3"},
    {"case of words ignored", "0400 0 1 0 1 GloBal LONG x4", true, true, "x4"},
    {"name case kept", "0400 0 1 0 1 global bit MiXed", true, true, "MiXed"},
    {"lower-case hex address", "ffff 0 1 0 1 global bit x5", true, true, "x5"},
    {"negative address 80000000", "80000000 0 1 0 1 global bit x6", true, true, "x6"},
    {"column 2 anything", "0400 whatever 1 0 1 global bit x7", true, true, "x7"},
    {"array count -2", "0400 0 -2 0 1 global bit x8", true, true, "x8"},
    {"offset -2", "0400 0 1 -2 1 global bit x9", true, true, "x9"},
    {"size hex $10", "0400 0 1 0 $10 global bit x10", true, true, "x10"},
    {"size hex x10", "0400 0 1 0 x10 global bit x11", true, true, "x11"},
    {"size hex 0X10", "0400 0 1 0 0X10 global bit x12", true, true, "x12"},
    {"size +4", "0400 0 1 0 +4 global bit x13", true, true, "x13"},
    {"size $80000000", "0400 0 1 0 $80000000 global bit x14", true, true, "x14"},
    {"counterlong", "0400 0 1 0 1 global counterlong x15", true, true, "x15"},
    {"void type", "0400 0 1 0 1 global void x16", true, true, "x16"},
    {"control characters at edges", "0400 0 1 0 1 global bit \x01x17\x02 \x03", true, true, "x17"},
    // accepted, not added
    {"local", "0400 0 1 0 1 local bit y1", true, false, ""},
    {"reg", "0400 0 1 0 1 reg bit y2", true, false, ""},
    {"const", "0400 0 1 0 1 global const y3", true, false, ""},
    {"const upper", "0400 0 1 0 1 global CONST y4", true, false, ""},
};

// Cases are passed by value from the array and named by their index.
INSTANTIATE_TEST_SUITE_P(Table, AlcLine, ::testing::ValuesIn(kLineCases));

TEST(AlcParser, ColumnValuesAndDescription) {
  TRuredVarList list;
  // Columns that would parse still add nothing when the scope is reg.
  Load(list, {kHeader, "80000000 x -2 $10 0x7FFFFFFF REG counterlong  N   a  b\tc  "});
  EXPECT_EQ(list.Count(), 0);  // reg: not added
  // Loading again appends to the list. The description "\x01 desc \x02" loses its control
  // characters and spaces at both ends.
  Load(list, {kHeader, "80000000 x -2 $10 0x7FFFFFFF global counterlong  N   a  b\tc  ",
              "0400 0 1 0 1 global bit x \x01 desc \x02"});
  ASSERT_EQ(list.Count(), 2);
  const TRuredVar *v = list.Items(0);
  // The address 80000000 lands in the int32 with its bit pattern kept, as a negative value.
  EXPECT_EQ(v->Address(), static_cast<std::int32_t>(0x80000000u));
  EXPECT_EQ(v->ArrayCount(), -2);
  // The offset column "$10" is hex, 16. The size 0x7FFFFFFF is the largest int32.
  EXPECT_EQ(v->Offset(), 16);
  EXPECT_EQ(v->Size(), 0x7FFFFFFF);
  EXPECT_EQ(v->Typ(), vtCounterInt);
  EXPECT_EQ(v->Name(), "N");
  // The description keeps its inner runs of spaces and tab, and loses only the trailing spaces.
  EXPECT_EQ(v->Description(), "a  b\tc");
  EXPECT_EQ(list.Items(1)->Description(), "desc");
}

TEST(AlcParser, HeaderRules) {
  // Only a lower-case header: nothing, no error.
  EXPECT_EQ(Load({";cpu rured-2 program", "junk junk"}).errorLine, -1);
  // Header string without trailing space at the end of a line does not start.
  EXPECT_EQ(Load({"xx ;CPU Rured-2", kGood}).names.size(), 0u);
  // Without a space after it, the header string ends the line without starting parsing, so "junk
  // junk" is ignored rather than refused.
  EXPECT_EQ(Load({";CPU Rured-2", "junk junk"}).errorLine, -1);
  // Header string after another word: parsing starts, and the line itself is bad.
  const TLoad r = Load({"first", "rem ;CPU Rured-2 x"});
  // The string ";CPU Rured-2 " inside this line starts parsing, but the line's first word is rem,
  // so the same line is then refused.
  EXPECT_EQ(r.errorLine, 1);
  EXPECT_EQ(r.message, "Error parsing ALC data on line 1");
  // The header line itself is parsed: a bare header line is skipped by its first word ;CPU.
  EXPECT_EQ(Load({";CPU Rured-2 ", kGood}).names.size(), 1u);
  // Before the header anything goes, after it ;CPU and ;Addr lines are skipped however many.
  const TLoad s = Load({"; comment", "garbage garbage", ";CPU Rured-2 a", ";CPU again", ";Addr", ";Addr x",
                        ";CPU Rured-2 b", kGood, ";Addr y", kGood});
  // ;CPU and ;Addr lines after the header are skipped wherever they fall, so both kGood lines
  // load.
  EXPECT_EQ(s.errorLine, -1);
  EXPECT_EQ(s.names.size(), 2u);
  // A comment after the header is bad; the error counts every line from 0.
  EXPECT_EQ(Load({"a", "b", "c", kHeader, kGood, "; note"}).errorLine, 5);
  // No header at all: nothing.
  EXPECT_EQ(Load({kGood, kGood}).names.size(), 0u);
  // Empty input gives no variables and no error.
  EXPECT_EQ(Load(std::vector<std::string>{}).names.size(), 0u);
}

TEST(AlcParser, ErrorKeepsEarlierVariablesAndLoadAppends) {
  TRuredVarList list;
  const TLoad r = Load(list, {kHeader, kGood, "0402 0 1 0 1 global bit second", "bad line", kGood});
  EXPECT_EQ(r.errorLine, 3);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  Load(list, {kHeader, kGood});
  Load(list, {kHeader, kGood});
  // A second load of the same text adds a second, separate object.
  EXPECT_EQ(list.Count(), 2);  // loading twice without clearing: twice
  EXPECT_NE(list.Items(0), list.Items(1));
}

TEST(AlcParser, DuplicateNamesAreKeptInOrder) {
  TRuredVarList list;
  Load(list, {kHeader, "0400 0 1 0 1 global bit same", "0500 0 1 0 1 global word same"});
  ASSERT_EQ(list.Count(), 2);
  // Name lookup returns the first match and is case-sensitive.
  EXPECT_EQ(list.IndexOfName("same"), 0);
  EXPECT_EQ(list.FindByName("same")->Address(), 0x0400);
  EXPECT_EQ(list.IndexOfName("Same"), -1);
  EXPECT_EQ(list.FindByName("nope"), nullptr);
}

// Scope and type words match regardless of case. Unknown words give vsNone or vtNone, so
// "counterlong" maps to vtCounterInt while "counterint" and "float" are unknown.
TEST(AlcParser, WordTables) {
  EXPECT_EQ(StrToVarScope("global"), vsGlobal);
  EXPECT_EQ(StrToVarScope("LOCAL"), vsLocal);
  EXPECT_EQ(StrToVarScope("Reg"), vsReg);
  EXPECT_EQ(StrToVarScope("none"), vsNone);
  EXPECT_EQ(StrToVarScope(""), vsNone);
  const struct {
    const char *w;
    TRuredVarTyp t;
  } types[] = {{"bit", vtBit},
               {"WORD", vtWord},
               {"Int", vtInt},
               {"long", vtLong},
               {"real", vtReal},
               {"timer", vtTimer},
               {"counter", vtCounter},
               {"const", vtConst},
               {"void", vtVoid},
               {"timerbit", vtTimerBit},
               {"TimerLong", vtTimerLong},
               {"counterbit", vtCounterBit},
               {"counterlong", vtCounterInt},
               {"counterint", vtNone},
               {"float", vtNone},
               {"", vtNone}};
  for (const auto &c : types) EXPECT_EQ(StrToVarTyp(c.w), c.t) << c.w;
}

// The whole string must be the number, with no spaces. Decimal must fit the int32 range, or the
// default is returned. A $ hex value of eight digits keeps its bits: $FFFFFFFF gives -1 even
// though the default is 7.
TEST(AlcParser, StrToIntDef) {
  EXPECT_EQ(StrToIntDef("12", -1), 12);
  EXPECT_EQ(StrToIntDef("-2147483648", -1), -2147483647 - 1);
  EXPECT_EQ(StrToIntDef("2147483647", -1), 2147483647);
  EXPECT_EQ(StrToIntDef("2147483648", -1), -1);
  EXPECT_EQ(StrToIntDef("$FFFFFFFF", 7), -1);
  EXPECT_EQ(StrToIntDef("-$10", 7), -16);
  EXPECT_EQ(StrToIntDef("", 7), 7);
  EXPECT_EQ(StrToIntDef(" 1", 7), 7);
  EXPECT_EQ(StrToIntDef("1 ", 7), 7);
  EXPECT_EQ(StrToIntDef("+", 7), 7);
  EXPECT_EQ(StrToIntDef("0x", 7), 7);
  EXPECT_EQ(StrToIntDef("007", -1), 7);
}

TEST(AlcText, LineEndingsAndEncodings) {
  // \r\n, \n and \r each end a line, so "\n\r" is two endings. A final ending adds no empty line,
  // and empty text gives no lines.
  EXPECT_EQ(SplitAlcLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitAlcLines("a\n"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitAlcLines("a\n\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(SplitAlcLines("a\n\rb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitAlcLines(""), (std::vector<std::string>{}));
  // The UTF-8 byte order mark is dropped before splitting.
  EXPECT_EQ(DecodeAlcText(B("\xEF\xBB\xBFx\r\ny")), (std::vector<std::string>{"x", "y"}));
  // FF FE marks little-endian UTF-16. The code unit 0x20AC comes out as its three UTF-8 bytes.
  const std::vector<std::uint8_t> le = {0xFF, 0xFE, 'a', 0, '\n', 0, 0xAC, 0x20};
  EXPECT_EQ(DecodeAlcText(le), (std::vector<std::string>{"a", "\xE2\x82\xAC"}));
  const std::vector<std::uint8_t> be = {0xFE, 0xFF, 0, 'a', 0, '\r', 0, 'b', 0};  // odd last byte ignored
  EXPECT_EQ(DecodeAlcText(be), (std::vector<std::string>{"a", "b"}));
  // 8-bit text: Windows-1252.
  EXPECT_EQ(DecodeAlcText(B("\x80\xE9")), (std::vector<std::string>{"\xE2\x82\xAC\xC3\xA9"}));
  // A lone surrogate becomes U+FFFD.
  const std::vector<std::uint8_t> sur = {0xFF, 0xFE, 0x00, 0xD8, 'a', 0};
  EXPECT_EQ(DecodeAlcText(sur), (std::vector<std::string>{"\xEF\xBF\xBD"
                                                          "a"}));
}

TEST(AlcText, LoadFromStreamAndFile) {
  // Junk before the header, a described bit, and a last line with no line ending.
  const std::string text = std::string("junk\r\n") + kHeader + "\r\n" + kGood + "\r\n0402 0 1 0 4 global real t";
  // Builds UTF-16LE from the ASCII text by adding a zero high byte to each character after the FF
  // FE mark.
  std::vector<std::uint8_t> utf16 = {0xFF, 0xFE};
  for (char c : text) {
    utf16.push_back(static_cast<std::uint8_t>(c));
    utf16.push_back(0);
  }
  // Plain bytes, UTF-8 with a byte order mark, and UTF-16LE must each give the same two variables
  // and read the stream to its end.
  for (const auto &bytes : {B(text), B("\xEF\xBB\xBF" + text), utf16}) {
    TMemoryStream s(bytes);
    TRuredVarList list;
    list.LoadFromStream(s);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Description(), "Kitchen light");
    EXPECT_EQ(list.Items(1)->Typ(), vtReal);
    EXPECT_EQ(s.Position(), s.Size());
  }
  // From the stream's position on.
  TMemoryStream s(B("0123" + text));
  // Reading begins at the stream's current position, past the four bytes "0123".
  s.Seek(4);
  TRuredVarList list;
  list.LoadFromStream(s);
  EXPECT_EQ(list.Count(), 2);

  TTempDir dir;
  TMemoryStream(B(text + "\nbad line")).SaveToFile(dir.File("alc.txt"));
  TRuredVarList fromFile;
  try {
    fromFile.LoadFromFile(dir.File("alc.txt"));
    FAIL();
  } catch (const EAlcParseError &e) {
    EXPECT_STREQ(e.what(), "Error parsing ALC data on line 4");
  }
  // The variables loaded before the bad line stay in fromFile after the throw.
  EXPECT_EQ(fromFile.Count(), 2);
  // A missing file throws a std::runtime_error or a type derived from it.
  EXPECT_THROW(fromFile.LoadFromFile(dir.File("missing.txt")), std::runtime_error);
}

TEST(AlcText, LoadFromStrText) {
  TRuredVarList list;
  // A lone \r separates lines just as \n does.
  list.LoadFromStr(std::string(kHeader) + "\r" + kGood + "\n" + kGood);
  EXPECT_EQ(list.Count(), 2);
}

TEST(RuredVarList, OwnershipAndLookup) {
  TRuredVarList list;
  // Adding null stores nothing and returns -1. Otherwise Add returns the new index.
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_EQ(list.Add(std::make_unique<TRuredVar>()), 0);
  auto owned = std::make_unique<TRuredVar>("b", 0, 0, 0, 0, vsGlobal, vtBit, "", Variant(std::uint8_t{0}));
  TRuredVar *b = owned.get();
  EXPECT_EQ(list.Add(std::move(owned)), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1), b);
  // Indexes outside 0..Count()-1 give nullptr instead of failing.
  EXPECT_EQ(list.Items(2), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
  EXPECT_EQ(list.IndexOf(b), 1);
  EXPECT_EQ(list.IndexOf(nullptr), -1);
  // Remove hands ownership back to the caller. A pointer no longer in the list, or null, gives
  // nullptr.
  std::unique_ptr<TRuredVar> back = list.Remove(b);
  EXPECT_EQ(back.get(), b);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Remove(b), nullptr);
  EXPECT_EQ(list.Remove(nullptr), nullptr);
}
