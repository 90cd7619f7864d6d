// The allocation chain against a deflate bomb: a tiny alc.zip that inflates to
// hundreds of thousands of short variable lines. The parser stops at the most
// variables a 16-bit data memory can hold, so the bomb cannot keep millions of
// variables alive for the whole run, and says so instead of calling a good line bad.
#include "model/uRuredVars.h"
#include "model/uZipFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The header line, then Globals global bit variables, each followed by Locals local ones.
std::string AllocationText(int Globals, int LocalsEach = 0) {
  std::string text = ";CPU Rured-2 program 12\r\n";
  for (int i = 0; i < Globals; ++i) {
    text += "0 0 1 0 1 global bit v\r\n";
    for (int j = 0; j < LocalsEach; ++j) text += "0 0 1 0 1 local bit l\r\n";
  }
  return text;
}

// The line of the variable over the limit, or -1 when the text loads; a parse error fails.
int LoadText(TRuredVarList &List, const std::string &Text) {
  try {
    List.LoadFromStr(Text);
  } catch (const EAlcLimitError &e) {
    EXPECT_EQ(std::string(e.what()), "ALC data holds more than the 65536 variables a controller can address (line " +
                                         std::to_string(e.Line()) + ")");
    return e.Line();
  } catch (const EAlcParseError &e) {
    ADD_FAILURE() << "a good line was called bad: " << e.what();
  }
  return -1;
}

}  // namespace

TEST(AlcLimits, GlobalVariablesStopAtTheLimitAndLocalsDoNotCount) {
  const int max = TRuredVarList::MaxVariables;
  {
    TRuredVarList list;
    EXPECT_EQ(LoadText(list, AllocationText(max, 0) + "0 0 1 0 1 local bit after\r\n"), -1);
    EXPECT_EQ(list.Count(), max);
  }
  {
    TRuredVarList list;
    EXPECT_EQ(LoadText(list, AllocationText(max + 1)), max + 1);  // line 0 is the header
    EXPECT_EQ(list.Count(), max);
  }
  {
    TRuredVarList list;  // locals are no variables of the list
    EXPECT_EQ(LoadText(list, AllocationText(1000, 70)), -1);
    EXPECT_EQ(list.Count(), 1000);
  }
}

TEST(AlcLimits, ADeflateBombIsRefusedAtTheVariableLimit) {
  const std::string text = AllocationText(200000);
  TMemoryStream plain(TBytes(text.begin(), text.end()));
  TZipFile writer;
  writer.AddStream("alc.txt", plain);
  TMemoryStream zipped;
  writer.SaveToStream(zipped);
  EXPECT_LT(zipped.Size(), text.size() / 100) << "the bomb is small";

  TZipFile reader;
  reader.LoadFromStream(zipped);
  ASSERT_EQ(reader.Count(), 1);
  const TBytes extracted = reader.Uncompressed(0);
  ASSERT_EQ(extracted.size(), text.size());
  TRuredVarList list;
  try {
    list.LoadFromStr(DecodeAlcText(extracted));
    ADD_FAILURE() << "the allocation was taken whole";
  } catch (const EAlcLimitError &e) {
    EXPECT_EQ(e.Line(), TRuredVarList::MaxVariables + 1);
  }
  EXPECT_EQ(list.Count(), TRuredVarList::MaxVariables);
}
