/*
 * Shows a markup caption as laid-out words. ParseText turns the caption into word records and link
 * entries, BuildLines measures and wraps them and resizes the widget to the text, and paintEvent
 * draws each word with the font FontFor chooses. Nothing is parsed until the first show or
 * ForceUpdateSize sets FInitialized. Each link has one TLink, and each of its word records has one
 * TLinkRect whose rectangle is refreshed at every paint. Mouse moves flip hover flags and lay out
 * again, and a left press and release in the same rectangle emits OnLinkClicked.
 */
#include "widgets/MD_Label.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "widgets/FontMap.h"

using namespace duradez::markup;

namespace {

QString ToQString(const std::u16string &s) { return QString::fromStdU16String(s); }

QColor ToQColor(TColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

TColorRef ToColorRef(const QColor &c) { return RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// The label's font size in points, the bottom of the size stack.
int FontPoints(const QFont &font) {
  if (font.pointSize() > 0) return font.pointSize();
  return PixelsToPoints(font.pixelSize());
}

bool Contains(const TRect &r, int x, int y) {  // edges included
  return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

// Clears a flag however the scope is left.
struct TFlagGuard {
  bool &Flag;
  explicit TFlagGuard(bool &flag) : Flag(flag) { Flag = true; }
  ~TFlagGuard() { Flag = false; }
};

// Measures with the fonts the label draws with.
class TLabelMeasurer : public TTextMeasurer {
public:
  explicit TLabelMeasurer(const TMDLabel &label) : fLabel(label) {}
  // Measures with FontFor, so a hovered link word is measured in its hover font; the result is the
  // advance width, the font height and the descent.
  TTextExtent Measure(const TWordInfo &Record, const std::u16string &Text) override {
    const QFontMetrics fm(fLabel.FontFor(Record), &fLabel);
    return {fm.horizontalAdvance(ToQString(Text)), fm.height(), fm.descent()};
  }
  // The height of the label's own font, which LayOutLines gives to lines that hold no measured
  // word.
  int32_t SpaceHeight() override { return QFontMetrics(fLabel.font(), &fLabel).height(); }

private:
  const TMDLabel &fLabel;
};

}  // namespace

// Link fonts default to the widget font without any style, blue when normal and underlined red
// when hovered; the background starts as the palette's window colour.
TMDLabel::TMDLabel(QWidget *AOwner) : QWidget(AOwner) {
  QFont plain = font();
  plain.setBold(false);
  plain.setItalic(false);
  plain.setUnderline(false);
  plain.setStrikeOut(false);
  FLinkFontNormal = {plain, QColor(0, 0, 255)};
  QFont hover = plain;
  hover.setUnderline(true);
  FLinkFontHover = {hover, QColor(255, 0, 0)};
  FColor = palette().color(QPalette::Window);
  // The label paints every pixel itself; hover needs moves without a button.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  // A starting size until the first layout resizes the label to its text.
  resize(100, 13);
}

TMDLabel::~TMDLabel() = default;

// An unchanged caption costs nothing; before the first show ParseText returns at once, so only the
// stored caption changes.
void TMDLabel::SetCaption(const QString &Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  ParseText();
  update();
}

void TMDLabel::SetAutoSizeWidth(bool Value) {
  if (Value == FAutoSizeWidth) return;
  FAutoSizeWidth = Value;
  Relayout();
}

void TMDLabel::SetAutoSizeHeight(bool Value) {
  if (Value == FAutoSizeHeight) return;
  FAutoSizeHeight = Value;
  Relayout();
}

void TMDLabel::SetTextAlignment(TTextAlignment Value) {
  if (Value == FTextAlignment) return;
  FTextAlignment = Value;
  Relayout();
}

void TMDLabel::SetCompressSpaces(bool Value) {
  if (Value == FCompressSpaces) return;
  FCompressSpaces = Value;
  Relayout();
}

void TMDLabel::SetTabWidth(int Value) {
  if (Value == FTabWidth) return;
  FTabWidth = Value;
  Relayout();
}

void TMDLabel::SetMaxWidth(int Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = Value;
  Relayout();
}

// Each TLink copies these fonts when it is created, so the text is parsed again to hand the new
// font to every link.
void TMDLabel::SetLinkFontNormal(const TMDFont &Value) {
  FLinkFontNormal = Value;
  ParseText();
  update();
}

void TMDLabel::SetLinkFontHover(const TMDFont &Value) {
  FLinkFontHover = Value;
  ParseText();
  update();
}

// The font colour is the bottom entry of the colour stack in BuildWords, so the words must be
// rebuilt.
void TMDLabel::SetFontColor(const QColor &Value) {
  if (Value == FFontColor) return;
  FFontColor = Value;
  ParseText();
  update();
}

// The background has no effect on layout, so only a repaint follows.
void TMDLabel::SetColor(const QColor &Value) {
  FColor = Value;
  update();
}

void TMDLabel::ForceUpdateSize() {
  FInitialized = true;
  ParseText();
  update();
}

void TMDLabel::Relayout() {
  BuildLines();
  update();
}

// Links are numbered from 1 in parse order, so the entry at LinkID - 1 is tried first; a linear
// search covers any other order, and nullptr means there is no such link.
TLink *TMDLabel::FindLink(int LinkID) const {
  const size_t guess = size_t(LinkID - 1);
  if (LinkID >= 1 && guess < FLinkList.size() && FLinkList[guess]->FLinkID == LinkID) return FLinkList[guess].get();
  for (const auto &link : FLinkList)
    if (link->FLinkID == LinkID) return link.get();
  return nullptr;
}

// A link counts as hovered when the mouse is over any of its word rectangles, so all words of one
// link change font together.
bool TMDLabel::IsLinkHovered(int LinkID) const {
  return std::any_of(FLinkRCs.begin(), FLinkRCs.end(),
                     [LinkID](const auto &r) { return r->FLinkID == LinkID && r->FMouseOver; });
}

// Link words take the link's own pair of fonts, which FOnGetLinkStyle may have changed, or the
// label's link fonts when the link is not listed; the colour is written to Color only when a
// pointer is given.
QFont TMDLabel::FontFor(const TWordInfo &Record, QColor *Color) const {
  if (Record.FLinkID > 0) {
    const bool hovered = IsLinkHovered(Record.FLinkID);
    const TLink *link = FindLink(Record.FLinkID);
    const TMDFont &f = link ? (hovered ? link->FFontHover : link->FFont) : (hovered ? FLinkFontHover : FLinkFontNormal);
    if (Color) *Color = f.Color;
    return f.Font;
  }
  QFont f = font();
  f.setBold(Record.FFontStyle & fsBold);
  f.setItalic(Record.FFontStyle & fsItalic);
  f.setUnderline(Record.FFontStyle & fsUnderline);
  f.setStrikeOut(Record.FFontStyle & fsStrikeOut);
  // The size is replaced only when the record's size differs from the label's own, so text without
  // a size keeps the label font as set; a 9 point label with a 12 point record draws at 16 px (12
  // * 96 / 72).
  if (Record.FSize != FontPoints(font())) f.setPixelSize(std::max(1, PointsToPixels(Record.FSize)));
  if (Color) *Color = ToQColor(Record.FFontColor);
  return f;
}

// Rebuilds words, links and link rectangles from the caption, then lays them out. FLastID caches
// the index of the link matched for the previous word, so consecutive words of one link skip the
// search.
void TMDLabel::ParseText() {
  if (!FInitialized || FParsingText) return;
  TFlagGuard parsing(FParsingText);

  FLinkRCs.clear();
  FLinkList.clear();
  FLastID = -1;

  std::vector<TLinkSpec> links;
  const TBaseFormat base{ToColorRef(FFontColor), FontPoints(font()),
                         TFontStyles((font().bold() ? fsBold : 0) | (font().italic() ? fsItalic : 0) |
                                     (font().underline() ? fsUnderline : 0) | (font().strikeOut() ? fsStrikeOut : 0))};
  BuildWords(FCaption.toStdU16String(), base, FWords, links);
  for (const auto &link : links)
    FLinkList.push_back(std::make_unique<TLink>(link.LinkID, ToQString(link.LinkRef), FLinkFontNormal, FLinkFontHover));

  // Every record with a link ID, spaces included, gets a rectangle in word order and adds its text
  // to the link's text; the rectangle stays empty until AssignLinkRects runs at paint time.
  for (const auto &word : FWords) {
    if (word->FLinkID <= 0) continue;
    auto rect = std::make_unique<TLinkRect>();
    rect->SetData({}, word->FLinkID);
    FLinkRCs.push_back(std::move(rect));
    const bool cached =
        FLastID >= 0 && size_t(FLastID) < FLinkList.size() && FLinkList[FLastID]->FLinkID == word->FLinkID;
    if (!cached) {
      FLastID = -1;
      for (size_t i = 0; i < FLinkList.size(); ++i)
        if (FLinkList[i]->FLinkID == word->FLinkID) {
          FLastID = int(i);
          break;
        }
    }
    if (FLastID >= 0) FLinkList[FLastID]->FLinkText += ToQString(word->FText);
  }

  // The handler receives the link's two fonts by reference and may change them before BuildLines
  // measures with them.
  if (FOnGetLinkStyle)
    for (const auto &link : FLinkList)
      FOnGetLinkStyle(this, link->FLinkID, link->FLinkText, link->FFont, link->FFontHover);

  BuildLines();
}

void TMDLabel::BuildLines() {
  if (!FInitialized) return;
  // A call during a layout, as when resize() below delivers a resize event, only sets
  // FRebuildLines, and the next paint lays out again at the new size.
  if (FBuildingLines) {
    FRebuildLines = true;
    return;
  }
  TFlagGuard building(FBuildingLines);

  TLabelMeasurer measurer(*this);
  const TLayoutParams params{width(), FAutoSizeWidth, FMaxWidth, FCompressSpaces, FTabWidth};
  const TLayoutResult result = LayOutLines(FWords, FLines, params, measurer);

  // With auto width the label takes the text's width, capped by a nonzero MaxWidth: text 240 px
  // wide with MaxWidth 200 makes the label 200 px wide.
  if (FAutoSizeWidth && result.TextWidth != width()) {
    const int newWidth = FMaxWidth != 0 ? std::min(result.TextWidth, FMaxWidth) : result.TextWidth;
    if (newWidth != width()) {
      resize(newWidth, height());
      emit OnWidthChanged();
    }
  }
  // The height follows the text either way; auto height only decides
  // whether TextHeight records it.
  if (result.TextHeight != height()) {
    resize(width(), result.TextHeight);
    if (FAutoSizeHeight) FTextHeight = result.TextHeight;
    emit OnHeightChanged();
  }
  // Alignment runs after the resizes, against the final width.
  AlignLines(FLines, width(), FTextAlignment);
}

// Hands the laid-out rectangles of link words to the TLinkRect entries in order, which lines up
// because ParseText made one entry per link record in word order; entries past the last drawn link
// word keep their previous rectangle.
void TMDLabel::AssignLinkRects() {
  size_t next = 0;
  for (const auto &line : FLines)
    for (const TWordInfo *w : line->FWords)
      if (!w->FText.empty() && w->FLinkID > 0 && next < FLinkRCs.size())
        FLinkRCs[next++]->SetData(w->FRect, w->FLinkID);
}

void TMDLabel::paintEvent(QPaintEvent *) {
  // Painting in the middle of a parse or layout would draw half-built lines; a layout deferred by
  // BuildLines or resizeEvent runs before drawing.
  if (FParsingText || FBuildingLines) return;
  if (FRebuildLines) {
    FRebuildLines = false;
    BuildLines();
  }
  QPainter painter(this);
  if (FOnPaintBackground)
    FOnPaintBackground(this, painter, width(), height());
  else
    painter.fillRect(rect(), FColor);

  // Rectangles are refreshed before drawing, so the mouse handlers test against what is on screen.
  AssignLinkRects();
  for (const auto &line : FLines)
    for (const TWordInfo *w : line->FWords) {
      if (w->FText.empty()) continue;
      const QRect r(w->FRect.Left, w->FRect.Top, w->FRect.Width(), w->FRect.Height());
      // clNoColor means no background tag applies to the word.
      if (w->FBackColor != clNoColor) painter.fillRect(r, ToQColor(w->FBackColor));
      QColor color;
      painter.setFont(FontFor(*w, &color));
      painter.setPen(color);
      painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(w->FText));
    }
}

void TMDLabel::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    // Keeps the last link rectangle in the list that contains the press point, or -1 when none
    // does.
    FMouseDownIndex = -1;
    for (size_t i = 0; i < FLinkRCs.size(); ++i)
      if (Contains(FLinkRCs[i]->FRect, p.x(), p.y())) FMouseDownIndex = int(i);
  }
  QWidget::mousePressEvent(event);
}

void TMDLabel::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    const int index = FMouseDownIndex;
    FMouseDownIndex = -1;
    // A click needs the release inside the same rectangle as the press, even after moving off and
    // back; the id and text are copied before the signal is emitted.
    if (index >= 0 && size_t(index) < FLinkRCs.size() && Contains(FLinkRCs[index]->FRect, p.x(), p.y())) {
      if (const TLink *link = FindLink(FLinkRCs[index]->FLinkID)) {
        const int id = link->FLinkID;
        const QString text = link->FLinkRef.isEmpty() ? link->FLinkText : link->FLinkRef;
        emit OnLinkClicked(id, text);  // the handler may replace the caption and all links
      }
    }
  }
  QWidget::mouseReleaseEvent(event);
}

void TMDLabel::mouseMoveEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  // While a button is held Qt reports moves off the label instead of a leave.
  if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height()) {
    // fLeftWhileHeld makes the leave handling run once per exit, however many moves arrive
    // outside.
    if (!fLeftWhileHeld) {
      fLeftWhileHeld = true;
      MouseLeave();
    }
  } else {
    fLeftWhileHeld = false;
    bool overAny = false;
    for (size_t i = 0; i < FLinkRCs.size(); ++i) {
      TLinkRect &r = *FLinkRCs[i];
      // Unlike Contains, used for clicks, this hover test excludes the top and bottom edges.
      const bool over =
          p.x() >= r.FRect.Left && p.x() <= r.FRect.Right && p.y() > r.FRect.Top && p.y() < r.FRect.Bottom;
      if (over != r.FMouseOver) {
        r.FMouseOver = over;
        BuildLines();  // the hover font may be wider
        update();
      }
      overAny = overAny || over;
    }
    // FDefaultCursor is the cursor captured at the first show.
    setCursor(overAny ? QCursor(Qt::PointingHandCursor) : FDefaultCursor);
  }
  QWidget::mouseMoveEvent(event);
}

// Clears every hover flag and lays out again for each one cleared, since the normal font may be
// narrower; OnMouseLeave is emitted on every call.
void TMDLabel::MouseLeave() {
  for (const auto &r : FLinkRCs)
    if (r->FMouseOver) {
      r->FMouseOver = false;
      setCursor(FDefaultCursor);
      BuildLines();
      update();
    }
  emit OnMouseLeave();
}

void TMDLabel::leaveEvent(QEvent *event) {
  // Qt's leave comes late after a held button was released off the label,
  // which the moves have reported already.
  if (!fLeftWhileHeld) MouseLeave();
  fLeftWhileHeld = false;
  QWidget::leaveEvent(event);
}

// A new width changes wrapping, so the lines are rebuilt; during BuildLines the layout is only
// marked for the next paint. OnWidthChanged here covers resizes from outside as well as those from
// auto width.
void TMDLabel::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (!FInitialized) return;
  if (FBuildingLines) {
    FRebuildLines = true;
    return;
  }
  BuildLines();
  update();
  if (event->oldSize().width() != width()) emit OnWidthChanged();
}

void TMDLabel::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The first show captures the cursor to restore after hovering, then parses.
  if (!FInitialized) {
    FDefaultCursor = cursor();
    FInitialized = true;
    ParseText();
  }
}

void TMDLabel::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The widget font is the base of every word's style and size, so the caption is parsed again.
  if (event->type() == QEvent::FontChange) {
    ParseText();
    update();
  }
}
