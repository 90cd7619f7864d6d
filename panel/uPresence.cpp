// Presence detection: while the person at the desk is active, the panel tells
// the controller so, at most once every five seconds (panel/PresenceMonitor.h
// decides when, from the desktop's activity source). It runs in every
// lifecycle state, shown or hidden; the request goes through the session like
// any command.
#include "panel/uRoomPanel.h"

#include "panel/DesktopActivity.h"
#include "panel/uPanelRoles.h"

using namespace panel;

void TRoomPanel::StartPresence() {
  // The desktop's source is chosen once; a restart follows it again.
  Presence->Start(Presence->Source() ? nullptr : MakeDesktopActivitySource());
}

void TRoomPanel::PresenceRequest() {
  // Counted as made also when the role is unbound or the lifecycle drops it.
  fSession.Command(grPresenceRequest, Variant(std::uint8_t{1}));
}
