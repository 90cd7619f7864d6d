// Presence detection: while the mouse pointer moves, the panel tells the
// controller that someone is at the desk, at most once every five seconds.
// timPresence samples the pointer every 100 ms in every lifecycle state,
// shown or hidden; the request goes through the session like any command.
#include "panel/uRoomPanel.h"

#include "panel/uPanelForm.h"
#include "panel/uPanelRoles.h"
#include "platform/TickClock.h"

#include <QCursor>
#include <QGuiApplication>

using namespace panel;

namespace {

// Requests are at least this far apart, in ms.
constexpr std::int32_t kPresenceRequestGap = 5000;

}  // namespace

bool TRoomPanel::ReadPointerPos(QPoint &APos) const {
  // A Wayland client learns the pointer only while it is over one of its own
  // surfaces; elsewhere it would keep reporting a stale position.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    const QPoint pos = QCursor::pos();
    if (!QGuiApplication::topLevelAt(pos)) return false;
    APos = pos;
    return true;
  }
  if (!QGuiApplication::primaryScreen()) return false;
  APos = QCursor::pos();
  return true;
}

void TRoomPanel::timPresenceTimer() {
  QPoint pos;
  if (!ReadPointerPos(pos)) return;
  MouseX = pos.x();
  MouseY = pos.y();
  if (MouseX == MouseOldX && MouseY == MouseOldY) return;

  // The lifecycle's monotonic tick counter: changes of the wall clock (a
  // correction, summer time ending) must not hold presence back. The
  // difference is read as signed, so the counter's wrap-around does no harm
  // and a counter that went back waits until it has passed the last request.
  TPanelForm &f = *fPanel;
  const std::uint32_t now = fSession.Clock().Now();
  if (f.LastPresenceRequest && std::int32_t(now - *f.LastPresenceRequest) <= kPresenceRequestGap) return;

  if (TGadgetVar *binding = Binding(fSession, grPresenceRequest); binding && binding->RuredVar())
    fSession.SetGadgetValue(binding, Variant(std::uint8_t{1}));
  // Counted as made also when the role is unbound or the lifecycle dropped it.
  f.LastPresenceRequest = now;
  MouseOldX = MouseX;
  MouseOldY = MouseY;
}
