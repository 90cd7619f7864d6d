#include "panel/uDesktopActivity.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

std::optional<QPoint> ReadScreenPointer() {
  // A Wayland client learns the pointer only while it is over one of its own
  // surfaces; elsewhere it would keep reporting a stale position.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    const QPoint pos = QCursor::pos();
    if (!QGuiApplication::topLevelAt(pos)) return std::nullopt;
    return pos;
  }
  if (!QGuiApplication::primaryScreen()) return std::nullopt;
  return QCursor::pos();
}

}  // namespace

void MakeDesktopActivitySource(QObject *AContext, TActivitySourceReady AReady) {
  TDesktop desktop;
  // Without a screen (offscreen, minimal) nobody sits at this program.
  const QString platform = QGuiApplication::platformName();
  desktop.HasScreen = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    desktop.X11 = x11->connection();
  desktop.ReadPointer = ReadScreenPointer;
  MakeActivitySource(desktop, AContext, std::move(AReady));
}
