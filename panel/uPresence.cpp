// Presence detection: while the person at the desk is active, the panel tells
// the controller so, at most once every five seconds (panel/uPresenceMonitor.h
// decides when, from the desktop's activity source). It runs in every
// lifecycle state, shown or hidden; the request goes through the session like
// any command.
#include "panel/uRoomPanel.h"

#include "panel/uDesktopActivity.h"
#include "panel/uPanelRoles.h"

using namespace panel;

void TRoomPanel::StartPresence() {
  fPresenceWanted = true;
  // The desktop's source is chosen once; a restart follows it again.
  if (Presence->Source()) return Presence->Start();
  if (fChoosingSource) return;
  // The choice may wait for the session bus's answer; the window does not.
  fChoosingSource = true;
  MakeDesktopActivitySource(this, [this](std::unique_ptr<TActivitySource> ASource) {
    fChoosingSource = false;
    Presence->Start(std::move(ASource));
    if (!fPresenceWanted) Presence->Stop();
  });
}

void TRoomPanel::StopPresence() {
  fPresenceWanted = false;
  Presence->Stop();
}

void TRoomPanel::PresenceRequest() {
  // Counted as made also when the role is unbound or the lifecycle drops it.
  fSession.Command(grPresenceRequest, Variant(std::uint8_t{1}));
}
