// Runs the program's entry steps without the main window, for the
// single-instance tests: the pid switch, then the single-instance check.
// Prints "running <pid>" once it is the counted copy and "show requested"
// for each request of a refused copy. With --exit-after-show it ends
// normally after the first request.
#include "app/CheckPrevious.h"
#include "app/PidSwitch.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv) {
  std::string error;
  if (!HonourPidSwitch(argc, argv, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  QCoreApplication app(argc, argv);
  if (CheckPreviousInstance("TfmMainBlack", "Duradez", 0, 1)) return 0;

  bool exitAfterShow = false;
  for (int i = 1; i < argc; ++i) exitAfterShow |= std::strcmp(argv[i], "--exit-after-show") == 0;
  QObject::connect(InstanceNotifier(), &TInstanceNotifier::ShowRequested, &app, [&] {
    std::printf("show requested\n");
    std::fflush(stdout);
    if (exitAfterShow) app.quit();
  });
  std::printf("running %d\n", int(getpid()));
  std::fflush(stdout);
  return app.exec();
}
