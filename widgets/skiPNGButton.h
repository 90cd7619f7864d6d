// TskiPNGButton: a button drawn entirely from pictures (normal, hover,
// pressed, disabled) with a mask picture that decides which pixels of its
// rectangle belong to it. Presses outside the mask's shape are ignored.
#pragma once

#include <QImage>
#include <QWidget>

class TskiPNGButton : public QWidget {
  Q_OBJECT

public:
  explicit TskiPNGButton(QWidget *AOwner = nullptr);

  // The looks. Setting one copies the picture. ImgNormal also sizes the
  // button to the picture and, when the mask has another size, replaces the
  // mask by one that makes (almost) the whole rectangle react.
  const QImage &ImgNormal() const { return FImgNormal; }
  void SetImgNormal(const QImage &Value);
  const QImage &ImgHover() const { return FImgHover; }
  void SetImgHover(const QImage &Value);
  const QImage &ImgPressed() const { return FImgPressed; }
  void SetImgPressed(const QImage &Value);
  const QImage &ImgDisabled() const { return FImgDisabled; }
  void SetImgDisabled(const QImage &Value);

  // The hit mask: a pixel is inside the button when its colour differs from
  // the mask's bottom-left pixel. Setting it sizes the button to the mask.
  const QImage &Mask() const { return FMask; }
  void SetMask(const QImage &Value);

  // The look to draw now, from Enabled and the pointer and press state.
  const QImage &GetCurrentImage() const;

  // Whether (X, Y) of the button lies inside the mask's shape.
  bool IsInShape(int X, int Y) const;

  bool IsMouseDown() const { return FMouseDown; }
  // Space or Enter is held on the focused button.
  bool IsKeyDown() const { return fKeyDown; }
  bool IsMouseOver() const { return FMouseOver; }

  QSize sizeHint() const override { return size(); }

signals:
  // A completed left click: pressed inside the shape, released inside the
  // rectangle without the pointer leaving the button in between.
  void OnClick();
  // A press of any button inside the shape.
  void OnMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  // Every release, wherever it is.
  void OnMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void OnMouseMove(Qt::KeyboardModifiers Shift, int X, int Y);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  // Space and Enter work the button as a left click does: the press raises
  // OnMouseDown and shows the pressed look, the release raises OnClick and
  // OnMouseUp. A held key's repeats do nothing, so holding it presses once.
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

private:
  void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void Click();
  void MouseLeave();
  QSize MaskSize() const;

  QImage FMask;
  QImage FImgHover;
  QImage FImgPressed;
  QImage FImgNormal;
  QImage FImgDisabled;
  bool FMouseDown = false;
  bool FMouseOver = false;
  // Qt holds back leave events while a button is held (the press grabs the
  // mouse), so the button tracks whether the pointer is still over it.
  bool fPointerInside = false;
  bool fLeftPressed = false;  // a left press on the rectangle awaits its release
  int fKeyDown = 0;           // the key (Space or Enter) that pressed the button, 0 = none
};
