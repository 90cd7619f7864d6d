// TMDLabel: a label that shows a text in the markup tag language
// (widgets/MD_LabelLanguage.h): word wrapping, alignment, auto size, an
// ellipsis for overlong words, and links with a hover font, the hand cursor
// and a click signal.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "widgets/MD_LabelLanguage.h"

// A font together with its colour, as the label's link fonts carry them.
struct TMDFont {
  QFont Font;
  QColor Color;
  bool operator==(const TMDFont &other) const { return Font == other.Font && Color == other.Color; }
};

// One link of the text, with its own fonts.
class TLink {
public:
  TLink(int ALinkID, QString LinkRef, const TMDFont &AFont, const TMDFont &AFontHover)
      : FLinkID(ALinkID), FLinkRef(std::move(LinkRef)), FFont(AFont), FFontHover(AFontHover) {}
  int FLinkID;
  QString FLinkText;  // the texts of the link's words, joined
  QString FLinkRef;   // the reference of "<a:reference>", or empty
  TMDFont FFont;
  TMDFont FFontHover;
};

// Where a word of a link was last drawn.
class TLinkRect {
public:
  void SetData(const duradez::markup::TRect &ARect, int ALinkID) {
    FRect = ARect;
    FLinkID = ALinkID;
  }
  duradez::markup::TRect FRect;
  bool FMouseOver = false;
  int FLinkID = 0;
};

class TMDLabel : public QWidget {
  Q_OBJECT

public:
  using TTextAlignment = duradez::markup::TTextAlignment;
  // May change the two fonts of a link before the layout uses them.
  using TGetLinkStyleEvent = std::function<void(TMDLabel *Sender, int LinkIndex, const QString &LinkText,
                                                TMDFont &FontNormal, TMDFont &FontHover)>;
  // Paints the background instead of the plain fill with Color().
  using TPaintBackgroundEvent = std::function<void(TMDLabel *Sender, QPainter &Canvas, int Width, int Height)>;

  explicit TMDLabel(QWidget *AOwner = nullptr);
  ~TMDLabel() override;

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &Value);

  bool AutoSizeWidth() const { return FAutoSizeWidth; }
  void SetAutoSizeWidth(bool Value);
  bool AutoSizeHeight() const { return FAutoSizeHeight; }
  void SetAutoSizeHeight(bool Value);
  TTextAlignment TextAlignment() const { return FTextAlignment; }
  void SetTextAlignment(TTextAlignment Value);
  bool CompressSpaces() const { return FCompressSpaces; }
  void SetCompressSpaces(bool Value);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int Value);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);

  const TMDFont &LinkFontNormal() const { return FLinkFontNormal; }
  void SetLinkFontNormal(const TMDFont &Value);
  const TMDFont &LinkFontHover() const { return FLinkFontHover; }
  void SetLinkFontHover(const TMDFont &Value);

  // The text's font is the widget's font() (setFont re-parses); its colour:
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor &Value);
  // The background colour.
  QColor Color() const { return FColor; }
  void SetColor(const QColor &Value);

  // The text height last taken by auto height (stays 0 without it).
  int TextHeight() const { return FTextHeight; }
  int LinesCount() const { return int(FLines.size()); }
  // Parses and lays out now, even before the label is first shown.
  void ForceUpdateSize();

  void SetOnGetLinkStyle(TGetLinkStyleEvent Handler) { FOnGetLinkStyle = std::move(Handler); }
  void SetOnPaintBackground(TPaintBackgroundEvent Handler) { FOnPaintBackground = std::move(Handler); }

  // Read-only views for tests and owners that need the layout.
  const duradez::markup::TLineList &Lines() const { return FLines; }
  const duradez::markup::TWordList &Words() const { return FWords; }
  const std::vector<std::unique_ptr<TLink>> &Links() const { return FLinkList; }
  const std::vector<std::unique_ptr<TLinkRect>> &LinkRects() const { return FLinkRCs; }

  // The font a record is measured and drawn with.
  QFont FontFor(const duradez::markup::TWordInfo &Record, QColor *Color = nullptr) const;

signals:
  // A left press and release on the same word of a link. LinkText is the
  // link's reference, or the link's text when it has none.
  void OnLinkClicked(int LinkIndex, const QString &LinkText);
  void OnHeightChanged();
  void OnWidthChanged();
  void OnMouseLeave();

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void ParseText();
  void BuildLines();
  void Relayout();  // layout and repaint after a layout setting changed
  void AssignLinkRects();
  void MouseLeave();
  TLink *FindLink(int LinkID) const;
  bool IsLinkHovered(int LinkID) const;

  QString FCaption;
  TMDFont FLinkFontNormal;
  TMDFont FLinkFontHover;
  QColor FFontColor{Qt::black};
  QColor FColor;
  bool FAutoSizeWidth = true;
  bool FAutoSizeHeight = true;
  TTextAlignment FTextAlignment = duradez::markup::taLeftJustify;
  bool FCompressSpaces = false;
  int FTabWidth = 8;
  bool FInitialized = false;
  int FTextHeight = 0;
  int FMaxWidth = 0;
  int FLastID = -1;
  QCursor FDefaultCursor;
  bool FParsingText = false;
  bool FBuildingLines = false;
  bool FRebuildLines = false;
  TGetLinkStyleEvent FOnGetLinkStyle;
  TPaintBackgroundEvent FOnPaintBackground;
  duradez::markup::TLineList FLines;
  duradez::markup::TWordList FWords;
  std::vector<std::unique_ptr<TLinkRect>> FLinkRCs;
  std::vector<std::unique_ptr<TLink>> FLinkList;
  int FMouseDownIndex = -1;
  bool fLeftWhileHeld = false;  // a move off the label already did the leave handling
};
