// The markup label's layout, measured with the installed fonts, and its links
// under real mouse events on the offscreen platform.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "widgets/FontMap.h"
#include "widgets/MD_Label.h"

using namespace duradez::markup;

namespace {

class MarkupLabel : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(400, 300);
    label = new TMDLabel(&window);
    label->move(10, 10);
    label->setFont(PanelFont("Arial", 16));
  }

  // Lays the caption out without showing the label.
  void Layout(const QString &caption) {
    label->SetCaption(caption);
    label->ForceUpdateSize();
  }

  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    label->repaint();  // links learn where they are drawn
  }

  // Returns the first word in Words() order whose text matches, so with a caption holding "go"
  // twice the earlier one wins. On a miss it records a test failure and hands back a static empty
  // word, so callers can still read FRect instead of crashing.
  const TWordInfo &Word(const std::u16string &text) const {
    for (const auto &w : label->Words())
      if (w->FText == text) return *w;
    ADD_FAILURE() << "no word " << QString::fromStdU16String(text).toStdString();
    static const TWordInfo none(u"", 0, 0, 0, clNoColor, 0);
    return none;
  }
  // Integer midpoint of the word's rectangle, in the label's own coordinates, used as the mouse
  // target; with duplicate texts it is the first word's centre.
  QPoint Center(const std::u16string &text) const {
    const TRect &r = Word(text).FRect;
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  // Both helpers measure with the label's current font, so they follow a setFont made earlier in
  // the test.
  int TextWidth(const QString &text) const { return QFontMetrics(label->font()).horizontalAdvance(text); }
  int LineHeight() const { return QFontMetrics(label->font()).height(); }
  // The first record drawn on each line: its left edge.
  std::vector<int> LineStarts() const {
    // A line with no records yields -1, so an empty line never matches a real left edge.
    std::vector<int> starts;
    for (const auto &line : label->Lines())
      starts.push_back(line->FWords.empty() ? -1 : line->FWords.front()->FRect.Left);
    return starts;
  }

  QWidget window;
  TMDLabel *label = nullptr;
};

// SetCaption alone lays nothing out: the line count stays 0 and the size stays (100, 13) until the
// label is shown, then it shrinks to one line of "hello".
TEST_F(MarkupLabel, NothingIsLaidOutBeforeItIsShownOrForced) {
  label->SetCaption("hello");
  EXPECT_EQ(label->LinesCount(), 0);
  EXPECT_EQ(label->size(), QSize(100, 13));
  Show();
  EXPECT_EQ(label->LinesCount(), 1);
  EXPECT_EQ(label->width(), TextWidth("hello"));
  EXPECT_EQ(label->height(), LineHeight());
}

// "<t>" with no stop moves to the next multiple of 50: from 0 to 50, and from a first word between
// 50 and 100 on to 100; "<t:60>" names the stop directly.
TEST_F(MarkupLabel, DefaultTabStopsEvery50Pixels) {
  Layout("<t>a");
  EXPECT_EQ(Word(u"a").FRect.Left, 50);

  // A first word between 50 and 100 pixels wide: the tab goes on to 100.
  const QString wide = "abcdefgh";
  ASSERT_GE(TextWidth(wide), 50);
  ASSERT_LT(TextWidth(wide), 100);
  Layout(wide + "<t>b");
  EXPECT_EQ(Word(u"b").FRect.Left, 100);
  Layout("<t:60>c");
  EXPECT_EQ(Word(u"c").FRect.Left, 60);
}

// With auto width off and a width of 80, a stop at 90 lies past the right edge, so the word stays
// at 0.
TEST_F(MarkupLabel, TabStopBeyondAFixedWidthIsIgnored) {
  label->SetAutoSizeWidth(false);
  label->resize(80, 20);
  Layout("<t:90>x");
  EXPECT_EQ(Word(u"x").FRect.Left, 0);
}

// "<tf:40>" places the first word at 40 and keeps wrapped lines at 40 until "<br>"; the last line
// counts as the one after the break only if "after break words" fits on a single 200-pixel line.
TEST_F(MarkupLabel, HangingIndentHoldsUntilTheNextBreak) {
  label->SetAutoSizeWidth(false);
  label->resize(200, 20);
  Layout("<tf:40>one two three four five six seven eight nine ten eleven twelve<br>after break words");
  const std::vector<int> starts = LineStarts();
  ASSERT_GE(starts.size(), 4u);
  EXPECT_EQ(Word(u"one").FRect.Left, 40);
  const size_t breakLine = starts.size() - 1;
  for (size_t i = 1; i < breakLine; ++i) EXPECT_EQ(starts[i], 40) << "line " << i;
  EXPECT_EQ(starts[breakLine], 0);
  for (const auto &line : label->Lines())
    for (const TWordInfo *w : line->FWords) EXPECT_LE(w->FRect.Right, 200);
}

// Compressed, the three leading spaces vanish and " \t  " collapses to one space between "a" and
// "b".
TEST_F(MarkupLabel, CompressedSpacesShowAsOneSpace) {
  label->SetCompressSpaces(true);
  Layout("   a \t  b");
  EXPECT_EQ(Word(u"a").FRect.Left, 0);
  EXPECT_EQ(Word(u"b").FRect.Left, TextWidth("a") + TextWidth(" "));

  // The setters lay the caption out again themselves; no Layout call follows.
  label->SetCompressSpaces(false);
  EXPECT_EQ(Word(u"a").FRect.Left, TextWidth("   "));
  label->SetTabWidth(2);  // a tab counts for two spaces
  // Uncompressed, the gap " \t  " counts 1 + 2 + 2 = 5 spaces once a tab counts for two.
  EXPECT_EQ(Word(u"b").FRect.Left, TextWidth("   ") + TextWidth("a") + TextWidth(QString(5, ' ')));
}

// The empty middle line takes the base font's line height, not the 30-point size, so the total is
// two large lines plus one base line.
TEST_F(MarkupLabel, EmptyLineHasTheHeightOfASpace) {
  Layout("<fs:30>a<br><br>b</fs>");
  ASSERT_EQ(label->LinesCount(), 3);
  EXPECT_EQ(label->Lines()[1]->FLineHeight, LineHeight());
  EXPECT_EQ(label->height(), 2 * label->Lines()[0]->FLineHeight + LineHeight());
}

// The kept prefix is the longest that fits: one more character plus "..." already exceeds 100
// pixels, and the word starts at 0, so its right edge equals its width.
TEST_F(MarkupLabel, EllipsisKeepsTheLabelWithinMaxWidth) {
  label->SetMaxWidth(100);
  const QString word = "Supercalifragilisticexpialidocious";
  ASSERT_GT(TextWidth(word), 100);
  Layout(word);
  const TWordInfo &w = *label->Lines()[0]->FWords.front();
  const QString shown = QString::fromStdU16String(w.FText);
  ASSERT_TRUE(shown.endsWith("...")) << shown.toStdString();
  const QString kept = shown.chopped(3);
  EXPECT_TRUE(word.startsWith(kept));
  EXPECT_LE(TextWidth(shown), 100);
  EXPECT_GT(TextWidth(word.left(kept.size() + 1) + "..."), 100);  // the longest prefix that fits
  EXPECT_EQ(w.FRect.Right, TextWidth(shown));
  EXPECT_LE(label->width(), 100);
}

// Several short words wrap onto new lines within the 100-pixel limit rather than one being cut
// with "...".
TEST_F(MarkupLabel, ShortWordsWrapInsteadOfGrowingPastMaxWidth) {
  label->SetMaxWidth(100);
  Layout("aaa bbb ccc ddd eee fff ggg");
  EXPECT_GT(label->LinesCount(), 1);
  EXPECT_LE(label->width(), 100);
  for (const auto &w : label->Words()) EXPECT_FALSE(QString::fromStdU16String(w->FText).endsWith("..."));
}

// With both auto sizes off, the height still follows the two lines and OnHeightChanged fires once,
// while TextHeight reads 0; once auto height is on, TextHeight reports the three lines.
TEST_F(MarkupLabel, HeightFollowsTheTextWithoutAutoHeight) {
  label->SetAutoSizeWidth(false);
  label->SetAutoSizeHeight(false);
  label->resize(200, 18);
  int heightChanges = 0;
  QObject::connect(label, &TMDLabel::OnHeightChanged, [&] { ++heightChanges; });
  Layout("one<br>two");
  EXPECT_EQ(label->height(), 2 * LineHeight());
  EXPECT_EQ(label->TextHeight(), 0);
  EXPECT_EQ(label->width(), 200);
  EXPECT_EQ(heightChanges, 1);

  label->SetAutoSizeHeight(true);
  label->SetCaption("one<br>two<br>three");
  EXPECT_EQ(label->height(), 3 * LineHeight());
  EXPECT_EQ(label->TextHeight(), 3 * LineHeight());
}

TEST_F(MarkupLabel, AlignmentOffsetsLines) {
  label->SetAutoSizeWidth(false);
  label->resize(100, 20);
  label->SetTextAlignment(taCenter);
  Layout("<t:61><b>");  // a line exactly 61 pixels wide (the tab completes with the next character)
  EXPECT_EQ(label->Lines()[0]->FWords.front()->FRect.Left, 19);

  Layout("word");
  EXPECT_EQ(Word(u"word").FRect.Left, (100 - TextWidth("word")) / 2);
  label->SetTextAlignment(taRightJustify);
  EXPECT_EQ(Word(u"word").FRect.Left, 100 - TextWidth("word"));
  EXPECT_EQ(Word(u"word").FRect.Right, 100);
}

// Two font sizes on one line: each word's bottom minus its descent must be equal, the label's
// height equals the 37-point bold font's height, and the fixed 105-pixel width centres the pair at
// (105 - line width) / 2.
TEST_F(MarkupLabel, PanelReadingSharesOneBaseline) {
  label->setFont(PanelFont("Arial", 19));
  label->SetAutoSizeWidth(false);
  label->SetAutoSizeHeight(false);
  label->SetTextAlignment(taCenter);
  label->setGeometry(7, 14, 105, 18);
  Layout("<b><fs:37>21.</fs><fs:31>5</fs><b>");
  const TWordInfo &big = Word(u"21."), &small = Word(u"5");
  QFont bigFont = label->font();
  bigFont.setBold(true);
  bigFont.setPixelSize(PointsToPixels(37));
  const QFontMetrics bigMetrics(bigFont);
  EXPECT_EQ(label->height(), bigMetrics.height());
  EXPECT_EQ(big.FRect.Bottom - big.FDescent, small.FRect.Bottom - small.FDescent);
  EXPECT_EQ(big.FRect.Right, small.FRect.Left);
  EXPECT_EQ(label->width(), 105);
  const int lineWidth = small.FRect.Right - big.FRect.Left;
  EXPECT_EQ(big.FRect.Left, (105 - lineWidth) / 2);
}

// The first word holds the two background-coloured spaces, so a pixel just inside it must be red,
// while the top-right corner shows the label's own colour.
TEST_F(MarkupLabel, PaintsOnItsColourWithFormattedWords) {
  label->SetColor(QColor(0x00, 0x37, 0x5E));
  label->SetFontColor(Qt::white);
  label->SetCaption("<bc:clRed>  </bc>x");
  Show();
  const QImage shot = label->grab().toImage();
  const TRect &space = label->Words().front()->FRect;
  EXPECT_EQ(shot.pixelColor(space.Left + 1, (space.Top + space.Bottom) / 2), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(label->width() - 1, 0), QColor(0x00, 0x37, 0x5E));
}

// Clicks are appended as "id:text ", so one string shows their order, ids and texts; leaves counts
// OnMouseLeave.
class MarkupLabelLinks : public MarkupLabel {
protected:
  void SetUp() override {
    MarkupLabel::SetUp();
    QObject::connect(label, &TMDLabel::OnLinkClicked, [this](int id, const QString &text) {
      clicks += std::to_string(id) + ":" + text.toStdString() + " ";
    });
    QObject::connect(label, &TMDLabel::OnMouseLeave, [this] { ++leaves; });
  }
  void Click(const std::u16string &word) {
    QTest::mouseMove(label, Center(word));
    QTest::mouseClick(label, Qt::LeftButton, {}, Center(word));
  }
  // A word counts as hovered when FontFor reports it underlined.
  bool Hovered(const std::u16string &word) const { return label->FontFor(Word(word)).underline(); }

  std::string clicks;
  int leaves = 0;
};

// Ids count from 1 in caption order: "go" hits the "page2" link, and a click on "there" reports id
// 2 with the whole link text "go there"; the plain word "see" reports nothing.
TEST_F(MarkupLabelLinks, ClickReportsReferenceOrText) {
  label->SetCaption("see <a:page2>go</a> or <a>go there</a>");
  Show();
  Click(u"go");
  Click(u"there");
  EXPECT_EQ(clicks, "1:page2 2:go there ");
  Click(u"see");
  EXPECT_EQ(clicks, "1:page2 2:go there ");
}

// Press and release on different words, even two words of one link, give no click.
TEST_F(MarkupLabelLinks, PressAndReleaseOnDifferentWordsIsNoClick) {
  label->SetCaption("<a>go there</a> <a:x>y</a>");
  Show();
  QTest::mouseMove(label, Center(u"go"));
  QTest::mousePress(label, Qt::LeftButton, {}, Center(u"go"));
  QTest::mouseMove(label, Center(u"there"));
  QTest::mouseRelease(label, Qt::LeftButton, {}, Center(u"there"));
  QTest::mouseMove(label, Center(u"go"));
  QTest::mousePress(label, Qt::LeftButton, {}, Center(u"go"));
  QTest::mouseMove(label, Center(u"y"));
  QTest::mouseRelease(label, Qt::LeftButton, {}, Center(u"y"));
  EXPECT_EQ(clicks, "");
}

// Hovering "there" underlines both words of its link but not the other link, turns the cursor into
// a pointing hand and colours the link red; leaving to the window's far corner emits one leave,
// restores the cursor and returns the link to blue.
TEST_F(MarkupLabelLinks, HoverSwitchesTheWholeLinkAndTheCursor) {
  label->SetCaption("plain <a>go there</a> <a>other</a>");
  Show();
  const Qt::CursorShape normal = label->cursor().shape();
  EXPECT_NE(normal, Qt::PointingHandCursor);
  QTest::mouseMove(label, Center(u"plain"));
  EXPECT_FALSE(Hovered(u"go"));
  QTest::mouseMove(label, Center(u"there"));
  EXPECT_TRUE(Hovered(u"go"));
  EXPECT_TRUE(Hovered(u"there"));
  EXPECT_FALSE(Hovered(u"other"));
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  QColor color;
  label->FontFor(Word(u"go"), &color);
  EXPECT_EQ(color, QColor(255, 0, 0));

  QTest::mouseMove(&window, QPoint(390, 290));
  EXPECT_FALSE(Hovered(u"go"));
  EXPECT_EQ(label->cursor().shape(), normal);
  EXPECT_EQ(leaves, 1);
  label->FontFor(Word(u"go"), &color);
  EXPECT_EQ(color, QColor(0, 0, 255));
}

// A new caption numbers its links from 1 again; repaint is needed before clicking so the new links
// learn where they are drawn.
TEST_F(MarkupLabelLinks, NewCaptionReportsNewReferences) {
  label->SetCaption("<a:old>go</a>");
  Show();
  Click(u"go");
  label->SetCaption("<a:first>one</a> <a:second>two</a>");
  label->repaint();
  Click(u"two");
  Click(u"one");
  EXPECT_EQ(clicks, "1:old 2:second 1:first ");
}

// The fixture's handler, connected first, records the click; this one then replaces the caption,
// leaving the label with the single word "done".
TEST_F(MarkupLabelLinks, HandlerMayReplaceTheCaption) {
  QObject::connect(label, &TMDLabel::OnLinkClicked, [this](int, const QString &) { label->SetCaption("done"); });
  label->SetCaption("<a:next>go</a>");
  Show();
  Click(u"go");
  EXPECT_EQ(clicks, "1:next ");
  EXPECT_EQ(label->Words().size(), 1u);
}

// The style handler receives each link's id and full text; only link 2, "b c", gets a green normal
// colour, seen on its word "c", while link 1 keeps blue.
TEST_F(MarkupLabelLinks, LinkStyleHandlerChangesLinkFonts) {
  label->SetOnGetLinkStyle([](TMDLabel *, int id, const QString &text, TMDFont &normal, TMDFont &) {
    if (id == 2 && text == "b c") normal.Color = QColor(0, 128, 0);
  });
  Layout("<a>a</a> <a>b c</a>");
  QColor color;
  label->FontFor(Word(u"c"), &color);
  EXPECT_EQ(color, QColor(0, 128, 0));
  label->FontFor(Word(u"a"), &color);
  EXPECT_EQ(color, QColor(0, 0, 255));
}

}  // namespace
