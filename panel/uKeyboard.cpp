// The panel by keyboard: every control takes the focus with Tab and
// Shift+Tab in reading order, the focused one wears a ring in the panel's
// white line style, and Escape hides the window as its close box does. The
// controls themselves know their keys (Space and Enter on a light or a
// button, the arrows, Page Up/Down, Home and End on a slider).
#include "panel/uPanelForm.h"

#include "panel/uRoomPanel.h"
#include "widgets/skiPNGButton.h"

#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

std::vector<QWidget *> FocusOrder(const TPanelForm &AForm) {
  // Top to bottom, left to right, by the panel's groups: the thermostat at
  // the top, then the lights (each dimmer above its switch), the blinds (each
  // slider above its two buttons), the fan coil and the door on the right.
  std::vector<QWidget *> order{AForm.btnThermoUp, AForm.btnThermoOnOff, AForm.btnThermoDown};
  for (int n = 0; n < 4; ++n) order.insert(order.end(), {AForm.sliderLight[n], AForm.imgLight[n]});
  for (int n = 0; n < 4; ++n)
    order.insert(order.end(), {AForm.sliderBlind[n], AForm.btnBlindUp[n], AForm.btnBlindDown[n]});
  order.insert(order.end(), {AForm.btnFanLimit, AForm.btnFanMax, AForm.btnOpenDoor});
  return order;
}

TFocusRing::TFocusRing(QWidget *APanel) : QWidget(APanel) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *ANow) { Follow(ANow); });
}

void TFocusRing::Follow(QWidget *AFocused) {
  fTarget = AFocused && AFocused != parentWidget() && parentWidget()->isAncestorOf(AFocused) ? AFocused : nullptr;
  if (!fTarget) {
    hide();
    return;
  }
  setGeometry(fTarget->geometry().adjusted(-kMargin, -kMargin, kMargin, kMargin));
  raise();
  show();
  update();
}

void TFocusRing::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // White like the panel's line art, with a dark edge inside so that it also
  // shows against a white picture.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x00, 0x37, 0x5E), 1));
  painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
  painter.setPen(QPen(Qt::white, 2));
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void SetUpKeyboard(TRoomPanel &APanel, TPanelForm &AForm) {
  const std::vector<QWidget *> order = FocusOrder(AForm);
  for (QWidget *control : order) control->setFocusPolicy(Qt::TabFocus);
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  AForm.FocusRing = new TFocusRing(&APanel);

  // The window decides what its close box does (hide to the tray, or
  // minimise without one); Escape asks it the same way.
  auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), &APanel);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, &APanel, [&APanel] { APanel.window()->close(); });
}
