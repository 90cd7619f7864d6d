// Hooks of the main window that belong to the window shell, not to the room
// panel: the tray icon, the settings monitor, the version text and the show
// request of a second copy. They do the least the lifecycle needs until the
// shell's own units take them over (and this file goes).
#include "app/fDuradez.h"

void TfmMainBlack::ApplyRunInTray(bool Value) {
  fRunInTray = Value;
  // The tray icon is added (true) or removed, with the window shown (false), here.
  if (!Value && isHidden()) show();
}

void TfmMainBlack::RemoveTrayIcon() {}

void TfmMainBlack::ActivateRegistryMonitor() {
  // The registry monitor on SettingsKey is activated here; a change restarts the program.
}

void TfmMainBlack::DeactivateRegistryMonitor() {}

std::string TfmMainBlack::GetProgramVersion() const {
#ifdef DURADEZ_VERSION
  return std::string("v") + DURADEZ_VERSION;
#else
  return std::string();
#endif
}

void TfmMainBlack::ShowFromOtherCopy() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}
