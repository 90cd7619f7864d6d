// duradez: the room panel's executable.
//
// Start-up: wait for a predecessor named by the pid switch (a restarting copy
// names the copy it replaces), refuse a second copy of this executable, then
// create the main window, whose creation starts the connection lifecycle, and
// run the event loop.
#include "app/CheckPrevious.h"
#include "app/PidSwitch.h"
#include "app/RegistryMon.h"
#include "app/fDuradez.h"
#include "app/fOptions.h"
#include "app/TestHook.h"

#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &byte, 1);
}

// The session ends programs with SIGTERM (and a terminal with SIGINT). Both end
// the event loop like the tray's Exit, so that the window is destroyed in the
// usual way and the user settings are written; the handler only wakes the loop.
// Returns the notifier that fires then (null when the pipe cannot be made).
QSocketNotifier *QuitOnTermination(QApplication &app) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return nullptr;
  auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = read(gSignalPipe[0], &byte, 1);
    // exit, not quit: quit asks the windows to close first, and the main
    // window only hides when asked, which would cancel the end.
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return notifier;
}

}  // namespace

int main(int argc, char *argv[]) {
  std::string error;
  if (!HonourPidSwitch(argc, argv, error)) {
    std::fprintf(stderr, "duradez: %s\n", error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  // The title is the application name. No display name is set: the window
  // system would append it to the caption, which already starts with the title.
  QApplication::setApplicationName("Duradez");
  // The program lives in the tray: hiding the window, or closing the options
  // dialog while the window is hidden, does not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  try {
    // The running copy is asked to show its window; this one ends without one.
    if (CheckPreviousInstance("TfmMainBlack", "Duradez", 0, 1)) return 0;
  } catch (const std::system_error &e) {
    std::fprintf(stderr, "duradez: %s (%d)\n", e.what(), e.code().value());
    return 1;
  }

  QSocketNotifier *termination = QuitOnTermination(app);
  // A change of the settings starts a new copy that waits for this one.
  TfmMainBlack::SetProgramStarter(StartDetachedProcess);
  TfmMainBlack fmMainBlack;
  InstallTestHook(fmMainBlack);  // only when DURADEZ_TEST_HOOK names a socket path
  QObject::connect(InstanceNotifier(), &TInstanceNotifier::ShowRequested, &fmMainBlack,
                   &TfmMainBlack::ShowFromOtherCopy);
  // A signal ends the program the way the tray menu's Exit does.
  if (termination)
    QObject::connect(termination, &QSocketNotifier::activated, &fmMainBlack, &TfmMainBlack::pmCloseClick);

  // Made once and kept hidden until the tray menu's "&Settings" shows it; the
  // main window owns it.
  fmMainBlack.SetOptionsDialog(new TfmOptions(&fmMainBlack));

  fmMainBlack.show();
  return app.exec();
}
