// The image button under real mouse events on the offscreen platform.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>

#include "widgets/skiPNGButton.h"

namespace {

// The premultiplied format leaves these opaque colours unchanged, so pixels read back exactly.
QImage Solid(QSize size, QRgb color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// A panel-style mask: black inside, three white pixels cut off each corner;
// white, the bottom-left pixel's colour, is outside.
QImage CornerMask(QSize size) {
  // Black marks the reacting inside; r and b are the last column and row.
  QImage mask = Solid(size, 0xFF000000);
  const int r = size.width() - 1, b = size.height() - 1;
  // Three pixels per corner: the corner itself and its two neighbours along the edges.
  for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(r, 0), QPoint(r - 1, 0), QPoint(r, 1), QPoint(0, b),
                   QPoint(1, b), QPoint(0, b - 1), QPoint(r, b), QPoint(r - 1, b), QPoint(r, b - 1)})
    mask.setPixel(p, 0xFFFFFFFF);
  return mask;
}

// One opaque colour per state, so a single pixel of the current image tells which state is shown.
constexpr QRgb kNormal = 0xFFFF0000, kHover = 0xFF00FF00, kPressed = 0xFF0000FF, kDisabled = 0xFF808080;
constexpr QSize kSize(40, 20);
const QPoint kInside(20, 10);
const QPoint kCorner(1, 0);  // QTest reads (0, 0) as "the centre"
// The bottom-right pixel is white in the mask, so it is outside the shape though inside the
// widget.
const QPoint kBottomRightCorner(39, 19);

// Each test gets a 40x20 button at (50, 50) with all four images and the corner mask; events
// records the signals in the order they arrive.
class ImageButton : public ::testing::Test {
protected:
  void SetUp() override {
    window.resize(200, 150);
    button = new TskiPNGButton(&window);
    button->move(50, 50);
    button->SetImgNormal(Solid(kSize, kNormal));
    button->SetImgHover(Solid(kSize, kHover));
    button->SetImgPressed(Solid(kSize, kPressed));
    button->SetImgDisabled(Solid(kSize, kDisabled));
    button->SetMask(CornerMask(kSize));
    QObject::connect(button, &TskiPNGButton::OnClick, [this] { events += "click "; });
    QObject::connect(button, &TskiPNGButton::OnMouseDown,
                     [this](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
                       // Right presses log as "rdown", others as "down", each with the
                       // button-relative position, so kInside logs "20,10".
                       events += (b == Qt::RightButton ? "rdown" : "down") + std::string("@") + std::to_string(x) +
                                 "," + std::to_string(y) + " ";
                     });
    QObject::connect(button, &TskiPNGButton::OnMouseUp,
                     [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events += "up "; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Qt drops a move to where the pointer already is, and the previous test
  // may have left it there: come in from the window's corner.
  void MoveTo(QPoint p) {
    QTest::mouseMove(&window, QPoint(2, 2));
    QTest::mouseMove(button, p);
  }

  // Every image is solid, so pixel (5, 5) stands for the whole; 0 means no current image.
  QRgb Look() const { return button->GetCurrentImage().isNull() ? 0 : button->GetCurrentImage().pixel(5, 5); }
  // What the screen shows in the middle of the button.
  QRgb Shown() { return window.grab().toImage().pixel(button->geometry().center()); }

  QWidget window;
  TskiPNGButton *button = nullptr;
  std::string events;
};

// Moving onto the corner pixel (1, 0), outside the mask, drops the hover image though the pointer
// is still on the widget; pointer moves alone emit no events.
TEST_F(ImageButton, HoverFollowsTheShape) {
  EXPECT_EQ(Look(), kNormal);
  MoveTo(kInside);
  EXPECT_TRUE(button->IsMouseOver());
  EXPECT_EQ(Look(), kHover);
  EXPECT_EQ(Shown(), kHover);
  QTest::mouseMove(button, kCorner);
  EXPECT_EQ(Look(), kNormal);
  QTest::mouseMove(button, kInside);
  QTest::mouseMove(&window, QPoint(5, 5));
  EXPECT_FALSE(button->IsMouseOver());
  EXPECT_EQ(Look(), kNormal);
  EXPECT_EQ(events, "");
}

// The click is emitted between the down and up events, and after release the hover image returns.
TEST_F(ImageButton, ClickInsideTheShape) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(Look(), kPressed);
  EXPECT_EQ(Shown(), kPressed);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(events, "down@20,10 click up ");
  EXPECT_EQ(Look(), kHover);
}

// A press outside the mask is not taken: no pressed state and no down event, yet the release still
// reports "up".
TEST_F(ImageButton, PressOnACornerIsIgnored) {
  MoveTo(kCorner);
  QTest::mousePress(button, Qt::LeftButton, {}, kCorner);
  EXPECT_FALSE(button->IsMouseDown());
  EXPECT_NE(Look(), kPressed);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kCorner);
  EXPECT_EQ(events, "up ");  // every release is reported, the click is not
}

// Once the press is taken inside, a release on a corner outside the mask but inside the widget
// still clicks.
TEST_F(ImageButton, ReleaseOnACornerStillClicks) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  QTest::mouseMove(button, kBottomRightCorner);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kBottomRightCorner);
  EXPECT_EQ(events, "down@20,10 click up ");
}

// Leaving the widget while pressed cancels the press, so the later release inside gives "up" but
// no click.
TEST_F(ImageButton, LeavingWhilePressedCancelsTheClick) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  QTest::mouseMove(button, QPoint(-20, 10));
  EXPECT_FALSE(button->IsMouseDown());
  EXPECT_EQ(Look(), kNormal);
  QTest::mouseMove(button, kInside);
  EXPECT_EQ(Look(), kHover);  // back over the shape, but no longer pressed
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(events, "down@20,10 up ");
}

// (60, 10) lies past the 40-pixel width, so the release reports "up" without a click.
TEST_F(ImageButton, ReleaseOffTheButtonDoesNotClick) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(events, "down@20,10 up ");
}

// The right button shows the pressed image but never clicks.
TEST_F(ImageButton, RightPressNeverClicks) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::RightButton, {}, kInside);
  EXPECT_EQ(Look(), kPressed);
  QTest::mouseRelease(button, Qt::RightButton, {}, kInside);
  EXPECT_EQ(events, "rdown@20,10 up ");
}

// While disabled, the disabled image stays on screen and no signal fires; enabling again shows the
// normal image, not the hover.
TEST_F(ImageButton, DisabledShowsItsLookAndTakesNoInput) {
  button->setEnabled(false);
  EXPECT_EQ(Look(), kDisabled);
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(Look(), kDisabled);
  EXPECT_EQ(Shown(), kDisabled);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  EXPECT_EQ(events, "");
  button->setEnabled(true);
  EXPECT_EQ(Look(), kNormal);
}

// Disabling mid-press swallows the release's "up" and the click, and re-enabling shows the normal
// image even with the pointer inside.
TEST_F(ImageButton, DisablingWhileHoveredDropsTheHover) {
  MoveTo(kInside);
  QTest::mousePress(button, Qt::LeftButton, {}, kInside);
  button->setEnabled(false);
  QTest::mouseRelease(button, Qt::LeftButton, {}, kInside);
  button->setEnabled(true);
  EXPECT_EQ(Look(), kNormal);
  EXPECT_EQ(events, "down@20,10 ");
}

// Without a mask or picture the button is 24x24 with a one-pixel border outside the shape: (0, 0)
// and (23, 12) are out, (1, 1) and (22, 22) in, and (24, 12) is off the mask entirely.
TEST(ImageButtonSize, DefaultIsA24PixelSquareWithAWhiteBorder) {
  TskiPNGButton button;
  EXPECT_EQ(button.size(), QSize(24, 24));
  EXPECT_FALSE(button.IsInShape(0, 0));
  EXPECT_TRUE(button.IsInShape(1, 1));
  EXPECT_TRUE(button.IsInShape(22, 22));
  EXPECT_FALSE(button.IsInShape(23, 12));
  EXPECT_FALSE(button.IsInShape(24, 12));  // off the mask
  EXPECT_TRUE(button.GetCurrentImage().isNull());
}

// Resizing is ignored; the mask sets the size, and setGeometry moves the button but keeps the
// mask's size.
TEST(ImageButtonSize, MaskDecidesTheSize) {
  QWidget window;
  TskiPNGButton *button = new TskiPNGButton(&window);
  window.show();
  button->resize(100, 100);
  EXPECT_EQ(button->size(), QSize(24, 24));
  button->SetMask(CornerMask(QSize(40, 20)));
  EXPECT_EQ(button->size(), QSize(40, 20));
  button->setGeometry(5, 5, 70, 70);
  EXPECT_EQ(button->size(), QSize(40, 20));
  EXPECT_EQ(button->pos(), QPoint(5, 5));
}

// A picture without a mask gives the button the picture's size and a mask of that size in which
// only the last column and the last row fall outside.
TEST(ImageButtonSize, PictureWithoutMaskReactsAlmostEverywhere) {
  TskiPNGButton button;
  button.SetImgNormal(Solid(QSize(40, 20), kNormal));
  EXPECT_EQ(button.size(), QSize(40, 20));
  EXPECT_EQ(button.Mask().size(), QSize(40, 20));
  for (QPoint p : {QPoint(0, 0), QPoint(38, 0), QPoint(0, 18), QPoint(38, 18), QPoint(20, 10)})
    EXPECT_TRUE(button.IsInShape(p.x(), p.y())) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(39, 0), QPoint(39, 10), QPoint(0, 19), QPoint(20, 19)})
    EXPECT_FALSE(button.IsInShape(p.x(), p.y())) << p.x() << "," << p.y();
}

// A mask set before a same-sized picture survives the picture; here only the left half's top 19
// rows react.
TEST(ImageButtonSize, MaskOfThePictureSizeIsKept) {
  TskiPNGButton button;
  QImage leftHalf = Solid(QSize(40, 20), 0xFFFFFFFF);
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 20; ++x) leftHalf.setPixel(x, y, 0xFF000000);
  button.SetMask(leftHalf);
  button.SetImgNormal(Solid(QSize(40, 20), kNormal));
  EXPECT_TRUE(button.IsInShape(5, 5));
  EXPECT_FALSE(button.IsInShape(30, 5));

  // A stored mask set after the picture replaces the one the picture made.
  TskiPNGButton loaded;
  loaded.SetImgNormal(Solid(QSize(40, 20), kNormal));
  // Set after the picture, the 30x30 mask replaces the picture's and resizes the button; (29, 15)
  // sits in the last column but away from the cut corners, so it reacts.
  loaded.SetMask(CornerMask(QSize(30, 30)));
  EXPECT_EQ(loaded.size(), QSize(30, 30));
  EXPECT_FALSE(loaded.IsInShape(0, 0));
  EXPECT_TRUE(loaded.IsInShape(29, 15));
}

TEST_F(ImageButton, ButtonWithPictureOnlyClicksAlmostEverywhere) {
  TskiPNGButton *plain = new TskiPNGButton(&window);
  plain->move(100, 100);
  plain->SetImgNormal(Solid(QSize(40, 20), kNormal));
  plain->show();
  int clicks = 0;
  QObject::connect(plain, &TskiPNGButton::OnClick, [&clicks] { ++clicks; });
  // (0, 1) and (38, 18) lie in the picture-made shape, (39, 19) in its outside last row and
  // column, so two clicks are expected; (0, 1) avoids QTest reading (0, 0) as the centre.
  for (QPoint p : {QPoint(0, 1), QPoint(38, 18), QPoint(39, 19)}) {
    QTest::mouseMove(plain, p);
    QTest::mouseClick(plain, Qt::LeftButton, {}, p);
  }
  EXPECT_EQ(clicks, 2);
}

}  // namespace
