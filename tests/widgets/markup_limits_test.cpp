// The markup language's layout against a caption built to be slow: a single
// word far wider than the label's width limit is cut to fit with a number of
// measurements that grows with the logarithm of its length, not its square.
#include "widgets/MD_LabelLanguage.h"

#include <gtest/gtest.h>

#include <string>

using namespace duradez::markup;

namespace {

// Every character 7 pixels wide; counts the measurements and the characters measured.
class TCountingMeasurer : public TTextMeasurer {
public:
  TTextExtent Measure(const TWordInfo &, const std::u16string &Text) override {
    ++Calls;
    Characters += Text.size();
    return {int32_t(Text.size()) * 7, 12, 3};
  }
  int32_t SpaceHeight() override { return 12; }
  std::size_t Calls = 0;
  std::size_t Characters = 0;
};

std::u16string LayOutOneWord(const std::u16string &Word, int32_t MaxWidth, TCountingMeasurer &Measurer) {
  TWordList words;
  std::vector<TLinkSpec> links;
  BuildWords(Word, TBaseFormat{}, words, links);
  TLineList lines;
  TLayoutParams params;
  params.Width = 50;
  params.AutoSizeWidth = true;
  params.MaxWidth = MaxWidth;
  LayOutLines(words, lines, params, Measurer);
  return lines.at(0)->FWords.at(0)->FText;
}

}  // namespace

TEST(MarkupLimits, AVeryLongWordIsCutToTheWidthWithFewMeasurements) {
  const struct {
    std::size_t length;
    int32_t maxWidth;
    std::size_t kept;  // characters before "..."
  } cases[] = {
      {200000, 200, 25},  // 25 * 7 + 21 = 196 <= 200
      {200000, 10, 0},    // "..." alone is wider than the limit
      {30, 200, 25},      // short words take the plain way
      {1001, 7000, 997},  // 997 * 7 + 21 = 7000: the limit itself still fits
  };
  for (const auto &c : cases) {
    TCountingMeasurer measurer;
    const std::u16string text = LayOutOneWord(std::u16string(c.length, u'w'), c.maxWidth, measurer);
    EXPECT_EQ(text, std::u16string(c.kept, u'w') + u"...") << c.length << " / " << c.maxWidth;
    EXPECT_LT(measurer.Calls, 64u) << c.length;
    EXPECT_LT(measurer.Characters, 64 * c.length) << c.length;
  }
}

TEST(MarkupLimits, TheCutNeverSplitsASurrogatePair) {
  std::u16string word;
  for (int i = 0; i < 5000; ++i) word += u"\U0001F600";  // two UTF-16 units each, 14 pixels here
  TCountingMeasurer measurer;
  const std::u16string text = LayOutOneWord(word, 7 * 21 + 21, measurer);  // room for 21 units
  ASSERT_GE(text.size(), 3u);
  const std::u16string kept = text.substr(0, text.size() - 3);
  EXPECT_EQ(kept.size(), 20u);
  EXPECT_EQ(kept, word.substr(0, 20));
}
