// TestHook: a line-based command socket that lets a test driver steer the
// running panel (soak and footprint runs). It exists only when the environment
// variable DURADEZ_TEST_HOOK names a socket path; otherwise nothing listens.
//
// One command per line, one answer line per command:
//   ping             -> pong               (answered at once; measures the event loop)
//   state            -> the ProgramStateName of the lifecycle
//   pid              -> this process's id (a restart on a settings change makes a new one)
//   set ROLE VALUE   -> ok | dropped | error ...
//                       SetGadgetValue(binding of ROLE, VALUE as a signed 32-bit integer);
//                       "dropped" when the role is unbound or the lifecycle takes no
//                       commands now (anything but psSendParam and psRun)
//   hide | show      -> ok                 (the window, as the tray would)
//   presence off|on  -> ok                 stops or starts the panel's presence detection,
//                                          so that a measurement can leave it out (the
//                                          pointer sampling of the fallback source, 100 ms)
//   settings         -> "EthernetAdapterID=ID AlwaysOnTop=0|1 Left=X Top=Y": the user
//                       settings in effect (the adapter chosen, empty for the default)
//   move X Y         -> ok                 moves the window, as a person dragging it would
//   options MINUTES  -> ok | error ...     opens the Settings dialog as the tray menu does,
//                                          sets the presence preset to MINUTES and clicks OK
//                                          (the dialog runs after the answer)
//   timers           -> the number of timer events the main thread has run since the
//                       hook was made (every QTimer's and every object's own), so that a
//                       driver can count what wakes an idle panel
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class TfmMainBlack;

class TTestHook : public QObject {
  Q_OBJECT

public:
  static constexpr const char *EnvName = "DURADEZ_TEST_HOOK";
  // Longer lines are refused and the connection is closed.
  static constexpr int MaxLineLength = 256;

  // Listens on APath; the hook is a child of AWindow.
  TTestHook(TfmMainBlack &AWindow, const QString &APath);
  bool IsListening() const;
  // The answer to one command line (without its line end).
  QByteArray Answer(const QByteArray &ALine);

protected:
  // Counts the main thread's timer events.
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void AcceptConnections();
  void ReadLines(QLocalSocket *ASocket);

  TfmMainBlack &fWindow;
  QLocalServer *fServer = nullptr;
  quint64 fTimerEvents = 0;
};

// Makes the hook when DURADEZ_TEST_HOOK is set and not empty; nullptr otherwise
// (and when the socket cannot be made, which is reported on standard error).
TTestHook *InstallTestHook(TfmMainBlack &AWindow);
