// duradez: the room panel's executable.
//
// Start-up: wait for a predecessor named by the pid switch (a restarting copy
// names the copy it replaces), refuse a second copy of this executable, then
// create the main window, whose creation starts the connection lifecycle, and
// run the event loop.
#include "app/CheckPrevious.h"
#include "app/PidSwitch.h"
#include "app/fDuradez.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <system_error>

int main(int argc, char *argv[]) {
  std::string error;
  if (!HonourPidSwitch(argc, argv, error)) {
    std::fprintf(stderr, "duradez: %s\n", error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("Duradez");
  QApplication::setApplicationDisplayName("Duradez");

  try {
    // The running copy is asked to show its window; this one ends without one.
    if (CheckPreviousInstance("TfmMainBlack", "Duradez", 0, 1)) return 0;
  } catch (const std::system_error &e) {
    std::fprintf(stderr, "duradez: %s (%d)\n", e.what(), e.code().value());
    return 1;
  }

  TfmMainBlack fmMainBlack;
  QObject::connect(InstanceNotifier(), &TInstanceNotifier::ShowRequested, &fmMainBlack,
                   &TfmMainBlack::ShowFromOtherCopy);

  // The options dialog (TfmOptions) is created here, once, and kept hidden
  // until the tray menu's "&Settings" shows it.

  fmMainBlack.show();
  return app.exec();
}
