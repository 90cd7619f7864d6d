// The main window's panel, presence and tray hooks. The lifecycle calls them
// at fixed points; for now they do the least the lifecycle needs, and the
// panel's drawing, presence detection and the tray fill them in.
#include "app/fDuradez.h"

#include <QApplication>

void TfmMainBlack::RepaintPanel(bool AError) {
  // The user's new settings must not be overwritten before SendParameters has pushed them.
  if (fProgramState != psSendParam) AdoptParameters();
  fLastRepaintError = AError;
  ++fRepaintCount;
  update();
}

void TfmMainBlack::DisableControls() {
  // The panel's sliders and buttons are disabled here once they exist.
}

void TfmMainBlack::LoadPanelImages() {}

void TfmMainBlack::FreePanelImages() {}

void TfmMainBlack::ReadCaptions() {}

void TfmMainBlack::timPresenceTimer() {
  // Presence detection samples the pointer here and sends the presence request.
}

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
