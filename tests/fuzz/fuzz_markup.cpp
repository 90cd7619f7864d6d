// libFuzzer target for the markup language: GetToken, BuildWords and the line
// layout with a fixed-width measurer. Any input must give a word list and a
// layout, with the tokenizer always moving forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/MD_LabelLanguage.h"

using namespace duradez::markup;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Bytes become characters one to one; 0xFE and 0xFF take the next byte to
// make a character above U+00FF (0xFE a lone surrogate half), which the
// tokenizer treats in its own way.
std::u16string ToText(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i < size; ++i) {
    if ((data[i] == 0xFE || data[i] == 0xFF) && i + 1 < size) {
      text += char16_t((data[i] == 0xFE ? 0xD800 : 0x0400) + data[i + 1]);
      ++i;
    } else {
      text += char16_t(data[i]);
    }
  }
  return text;
}

// Character widths grow with the record's font size; never zero.
class TFixedMeasurer : public TTextMeasurer {
public:
  TTextExtent Measure(const TWordInfo &Record, const std::u16string &Text) override {
    const int32_t charWidth = 1 + (Record.FSize & 15);
    return {int32_t(Text.size()) * charWidth, 4 + (Record.FSize & 15), 1 + (Record.FSize & 3)};
  }
  int32_t SpaceHeight() override { return 9; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t options = data[0];
  const uint8_t width = data[1];
  const std::u16string text = ToText(data + 2, size - 2);

  // The tokenizer ends and always moves forward.
  size_t pos = 1;
  TToken token;
  size_t tokens = 0;
  while (GetToken(text, pos, token)) {
    Check(token.Kind >= tkWord && token.Kind <= tkBackColorPop);
    Check(pos <= text.size() + 1);
    ++tokens;
    Check(tokens <= text.size());
  }
  Check(DecodeEntities(text).size() <= text.size() * 5 + 1);

  TWordList words;
  std::vector<TLinkSpec> links;
  BuildWords(text, {0x123456, 8, 0}, words, links);
  Check(words.size() <= tokens);
  for (const auto &w : words) Check(w->FLinkID >= 0 && w->FLinkID <= int32_t(links.size()));

  TLayoutParams params;
  params.Width = width;
  params.AutoSizeWidth = options & 1;
  params.MaxWidth = (options & 2) ? (width / 2) : 0;
  params.CompressSpaces = options & 4;
  params.TabWidth = (options >> 4) & 15;
  TFixedMeasurer measurer;
  TLineList lines;
  const TLayoutResult result = LayOutLines(words, lines, params, measurer);
  size_t placed = 0;
  int32_t height = 0;
  for (const auto &line : lines) {
    placed += line->FWords.size();
    height += line->FLineHeight;
    for (const TWordInfo *w : line->FWords) Check(w->FRect.Right - w->FRect.Left == w->FWordWidth);
  }
  Check(placed <= words.size());
  Check(height == result.TextHeight);
  AlignLines(lines, width, TTextAlignment(options % 3));
  return 0;
}
