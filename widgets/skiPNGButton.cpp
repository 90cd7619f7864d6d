#include "widgets/skiPNGButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr QSize kDefaultSize(24, 24);
constexpr QRgb kOutsideGray = 0xFF808080;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The colour that decides inside or outside; alpha plays no part.
QRgb MaskColor(const QImage &mask, int x, int y) { return mask.pixel(x, y) & 0x00FFFFFF; }

}  // namespace

TskiPNGButton::TskiPNGButton(QWidget *AOwner) : QWidget(AOwner) {
  // Without a mask of its own the button is a gray square with a white,
  // non-reacting one-pixel border.
  FMask = QImage(kDefaultSize, QImage::Format_ARGB32);
  FMask.fill(kWhite);
  for (int y = 1; y < kDefaultSize.height() - 1; ++y)
    for (int x = 1; x < kDefaultSize.width() - 1; ++x) FMask.setPixel(x, y, kOutsideGray);
  resize(kDefaultSize);
  // Hover follows every move, also without a button held.
  setMouseTracking(true);
}

void TskiPNGButton::SetImgNormal(const QImage &Value) {
  FImgNormal = Value;
  if (!Value.isNull()) {
    // A picture for a high-density screen carries its scale: the button takes
    // its size in the 1x coordinates, where the mask lives too.
    const QSize size = Value.deviceIndependentSize().toSize();
    if (FMask.size() != size) {
      // A mask of the picture's size in which everything reacts except the
      // right-hand column and the bottom row, which take the outside colour
      // of the bottom-left pixel.
      QImage mask(size, QImage::Format_ARGB32);
      mask.fill(kOutsideGray);
      for (int y = 0; y < size.height() - 1; ++y)
        for (int x = 0; x < size.width() - 1; ++x) mask.setPixel(x, y, kWhite);
      FMask = mask;
    }
    resize(size);
  }
  update();
}

void TskiPNGButton::SetImgHover(const QImage &Value) {
  FImgHover = Value;
  update();
}

void TskiPNGButton::SetImgPressed(const QImage &Value) {
  FImgPressed = Value;
  update();
}

void TskiPNGButton::SetImgDisabled(const QImage &Value) {
  FImgDisabled = Value;
  update();
}

void TskiPNGButton::SetMask(const QImage &Value) {
  FMask = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
  resize(MaskSize());
  update();
}

QSize TskiPNGButton::MaskSize() const { return FMask.isNull() ? kDefaultSize : FMask.size(); }

bool TskiPNGButton::IsInShape(int X, int Y) const {
  if (FMask.isNull() || X < 0 || Y < 0 || X >= FMask.width() || Y >= FMask.height()) return false;
  return MaskColor(FMask, X, Y) != MaskColor(FMask, 0, FMask.height() - 1);
}

const QImage &TskiPNGButton::GetCurrentImage() const {
  if (!isEnabled()) return FImgDisabled;
  if (fKeyDown) return FImgPressed;
  if (FMouseOver) return FMouseDown ? FImgPressed : FImgHover;
  return FImgNormal;
}

void TskiPNGButton::paintEvent(QPaintEvent *) {
  const QImage &image = GetCurrentImage();
  if (image.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void TskiPNGButton::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (!IsInShape(X, Y)) {
    FMouseDown = false;
  } else {
    emit OnMouseDown(Button, Shift, X, Y);
    FMouseDown = true;
  }
  update();
}

void TskiPNGButton::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  FMouseDown = false;
  update();
  emit OnMouseUp(Button, Shift, X, Y);
}

void TskiPNGButton::Click() {
  if (!FMouseDown) return;
  FMouseDown = false;
  update();
  emit OnClick();
}

void TskiPNGButton::MouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  if (X < 0 || Y < 0 || X >= width() || Y >= height()) {
    if (FMouseOver) {
      FMouseOver = false;
      update();
    }
  } else {
    const bool over = IsInShape(X, Y);
    if (over != FMouseOver) {
      FMouseOver = over;
      update();
    }
  }
  emit OnMouseMove(Shift, X, Y);
}

void TskiPNGButton::MouseLeave() {
  fPointerInside = false;
  FMouseOver = false;
  FMouseDown = false;
  update();
}

void TskiPNGButton::mousePressEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) fLeftPressed = rect().contains(p);
  MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TskiPNGButton::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  // The click comes before the release's own handling, and only for a left
  // press and release on the button's rectangle.
  if (event->button() == Qt::LeftButton) {
    const bool clicked = fLeftPressed && rect().contains(p);
    fLeftPressed = false;
    if (clicked) Click();
  }
  MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TskiPNGButton::mouseMoveEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  const bool inside = rect().contains(p);
  // While a button is held Qt reports moves off the button instead of a leave.
  if (!inside && fPointerInside)
    MouseLeave();
  else if (inside)
    fPointerInside = true;
  MouseMove(event->modifiers(), p.x(), p.y());
}

void TskiPNGButton::enterEvent(QEnterEvent *event) {
  fPointerInside = true;  // the hover look waits for the first move
  QWidget::enterEvent(event);
}

void TskiPNGButton::leaveEvent(QEvent *event) {
  MouseLeave();
  QWidget::leaveEvent(event);
}

void TskiPNGButton::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The button's size always follows its mask.
  if (size() != MaskSize()) resize(MaskSize());
}

void TskiPNGButton::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    // A disabled button gets no input, so a press or hover in progress can
    // never end normally.
    FMouseDown = false;
    FMouseOver = false;
    fLeftPressed = false;
    fKeyDown = 0;
  }
  QWidget::changeEvent(event);
}

namespace {

bool IsPressKey(int AKey) { return AKey == Qt::Key_Space || AKey == Qt::Key_Return || AKey == Qt::Key_Enter; }

}  // namespace

void TskiPNGButton::keyPressEvent(QKeyEvent *event) {
  if (!IsPressKey(event->key())) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || fKeyDown || !isEnabled()) return;
  fKeyDown = event->key();
  update();
  emit OnMouseDown(Qt::NoButton, event->modifiers(), width() / 2, height() / 2);
}

void TskiPNGButton::keyReleaseEvent(QKeyEvent *event) {
  if (!IsPressKey(event->key())) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || event->key() != fKeyDown) return;
  fKeyDown = 0;
  update();
  emit OnClick();
  emit OnMouseUp(Qt::NoButton, event->modifiers(), width() / 2, height() / 2);
}

void TskiPNGButton::focusOutEvent(QFocusEvent *event) {
  // Leaving the button while the key is held cancels the click, as a pointer
  // leaving does.
  if (fKeyDown) {
    fKeyDown = 0;
    update();
  }
  QWidget::focusOutEvent(event);
}
