// duradez: the room panel's executable.
//
// Start-up: wait for a predecessor named by the pid switch (a restarting copy
// names the copy it replaces), read the options (--help, --version and
// --autostart answer without a display and end), refuse a second copy of this
// executable, start the demo room when asked, then create the main window,
// whose creation starts the connection lifecycle, and run the event loop. The
// application object owns the settings, the session, the window and the monitor.
#include "app/Autostart.h"
#include "app/CheckPrevious.h"
#include "app/CommandLine.h"
#include "app/Demo.h"
#include "app/DuradezApp.h"
#include "app/Language.h"
#include "app/PidSwitch.h"
#include "app/RegistryMon.h"
#include "app/fMainBlack.h"
#include "app/fOptions.h"
#include "app/TestHook.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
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

void Print(FILE *AStream, const QString &AText) {
  std::fputs(AText.toLocal8Bit().constData(), AStream);
  std::fflush(AStream);
}

// The options that answer and end, on a plain application object: no display
// is needed for them.
int AnswerAndEnd(int argc, char *argv[], const TCommandLine &ALine) {
  QCoreApplication app(argc, argv);
  InstallTranslations();
  if (ALine.Help) {
    Print(stdout, CommandLineHelpText());
    return 0;
  }
  if (ALine.Version) {
    Print(stdout, QStringLiteral("duradez %1\n").arg(QCoreApplication::applicationVersion()));
    return 0;
  }
  std::string error;
  const bool enable = *ALine.Autostart;
  if (!SetAutostart(enable, QCoreApplication::applicationFilePath().toStdString(), error)) {
    Print(stderr, QStringLiteral("duradez: %1\n").arg(QString::fromStdString(error)));
    return 1;
  }
  const QString file = QString::fromStdString(AutostartFilePath());
  if (enable)
    Print(stdout, QCoreApplication::translate("main", "The panel starts at log-in: wrote %1.\n").arg(file));
  else if (const std::string machine = MachineAutostartFilePath(); !machine.empty())
    Print(stdout, QCoreApplication::translate("main",
                                              "The panel no longer starts at your log-in: %1 turns off %2, "
                                              "which starts it for every user.\n")
                      .arg(file, QString::fromStdString(machine)));
  else
    Print(stdout, QCoreApplication::translate("main", "The panel no longer starts at log-in: %1 is gone.\n").arg(file));
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  std::string error;
  if (!HonourPidSwitch(argc, argv, error)) {
    std::fprintf(stderr, "duradez: %s\n", error.c_str());
    return 1;
  }

  // The title is the application name. No display name is set: the window
  // system would append it to the caption, which already starts with the title.
  QCoreApplication::setApplicationName("Duradez");
  QCoreApplication::setApplicationVersion(DURADEZ_VERSION);

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  TCommandLine line;
  QString lineError;
  if (!ParseCommandLine(WithoutPidSwitch(arguments), line, lineError)) {
    // Parsed again in the person's language, which needs an application object.
    QCoreApplication app(argc, argv);
    InstallTranslations();
    ParseCommandLine(WithoutPidSwitch(arguments), line, lineError);
    Print(stderr, QCoreApplication::translate("main", "duradez: %1 See duradez --help.\n").arg(lineError));
    return 1;
  }
  if (line.Help || line.Version || line.Autostart) return AnswerAndEnd(argc, argv, line);

  SetUpLogging(line.Verbose);
  // Every layer finds the settings file through this variable, the restarted
  // copy included, which starts in the same folder with the same environment.
  if (!line.SettingsFile.isEmpty())
    qputenv("DURADEZ_REGISTRY", QFileInfo(line.SettingsFile).absoluteFilePath().toLocal8Bit());

  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName("duradez");
  // Before any window: every text is translated as it is made.
  InstallTranslations();
  // The program lives in the tray: hiding the window, or closing the options
  // dialog while the window is hidden, does not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  try {
    // The running copy is asked to show its window; this one ends without one.
    // The demo counts like any start of this executable: it does not run
    // beside a panel started from the same file.
    if (CheckPreviousInstance("TfmMainBlack", "Duradez", 0, 1)) {
      if (!line.Demo) return 0;
      Print(stderr, QCoreApplication::translate("main",
                                                "duradez: the demo did not start, because a panel of %1 runs "
                                                "already (it was brought to the front); end it with Exit in its "
                                                "tray menu and start the demo again.\n")
                        .arg(QCoreApplication::applicationFilePath()));
      return 1;
    }
  } catch (const std::system_error &e) {
    std::fprintf(stderr, "duradez: %s (%d)\n", e.what(), e.code().value());
    return 1;
  }

  // Made before the window, so that it outlives it: the window writes the user
  // settings into the demo's folder when it is destroyed.
  std::optional<TDemoRoom> demo;
  if (line.Demo) {
    demo.emplace();
    QString demoError;
    if (!demo->Start(demoError)) {
      Print(stderr, QStringLiteral("duradez: %1\n").arg(demoError));
      return 1;
    }
    qputenv("DURADEZ_REGISTRY", demo->SettingsFile().toLocal8Bit());
    Print(stdout, QCoreApplication::translate("main",
                                              "Duradez demo: the panel runs on the simulated room of duradez-sim "
                                              "at %1. Your own settings are not touched. End it with Exit in the "
                                              "tray menu or Ctrl+C.\n")
                      .arg(demo->Address()));
  }

  QSocketNotifier *termination = QuitOnTermination(app);
  // A change of the settings starts a new copy that waits for this one. The
  // demo's settings live only as long as this process, so the demo does not
  // watch them.
  if (!line.Demo) TDuradezApp::SetProgramStarter(StartDetachedProcess);
  TDuradezApp duradez;
  TfmMainBlack &fmMainBlack = duradez.Window();
  InstallTestHook(duradez);  // only when DURADEZ_TEST_HOOK names a socket path
  QObject::connect(InstanceNotifier(), &TInstanceNotifier::ShowRequested, &fmMainBlack,
                   &TfmMainBlack::ShowFromOtherCopy);
  // A signal ends the program the way the tray menu's Exit does.
  if (termination) QObject::connect(termination, &QSocketNotifier::activated, &duradez, &TDuradezApp::Exit);

  // Made once and kept hidden until the tray menu's "&Settings" shows it; the
  // main window owns it.
  duradez.SetOptionsDialog(new TfmOptions(&fmMainBlack));

  fmMainBlack.show();
  return app.exec();
}
