// TestHook: a line-based command socket that lets a test driver steer the
// running panel (soak and footprint runs). It exists only when the environment
// variable DURADEZ_TEST_HOOK names a socket path; otherwise nothing listens.
//
// One command per line, one answer line per command:
//   ping             -> pong               (answered at once; measures the event loop)
//   state            -> the ProgramStateName of the lifecycle
//   pid              -> this process's id (a restart on a settings change makes a new one)
//   set ROLE VALUE   -> ok | dropped | error ...
//                       the session's Command(ROLE, VALUE as a signed 32-bit integer);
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
//
// In test builds (DURADEZ_TEST_FAULTS) the hook also breaks the panel on purpose,
// so that the soak's checks can be seen to fail on the faults they are for:
//   fault silent     -> ok                 no more passes: the panel sends nothing
//   fault replay-dropped -> ok             a command answered "dropped" is given
//                                          after all with the next one taken
//   fault wedge SECONDS -> ok              the event loop blocks for SECONDS, right
//                                          after this answer has left
//   fault none       -> ok                 ends silent and replay-dropped
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QLocalServer;
class QLocalSocket;
class TDuradezApp;
class TfmMainBlack;

class TTestHook : public QObject {
  Q_OBJECT

public:
  static constexpr const char *EnvName = "DURADEZ_TEST_HOOK";
  // Longer lines are refused and the connection is closed.
  static constexpr int MaxLineLength = 256;

  // Listens on APath; the hook is a child of AApp's window.
  TTestHook(TDuradezApp &AApp, const QString &APath);
  bool IsListening() const;
  // The answer to one command line (without its line end).
  QByteArray Answer(const QByteArray &ALine);

protected:
  // Counts the main thread's timer events.
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void AcceptConnections();
  void ReadLines(QLocalSocket *ASocket);
  // The "fault" command; an unknown command unless built with DURADEZ_TEST_FAULTS.
  QByteArray Fault(const QList<QByteArray> &AWords);
  bool fSilent = false;
  bool fReplayDropped = false;
  QList<std::pair<int, int>> fDroppedCommands;  // (role, value)
  int fWedgeSeconds = 0;                        // due once the answer has left

  TDuradezApp &fApp;
  TfmMainBlack &fWindow;
  QLocalServer *fServer = nullptr;
  quint64 fTimerEvents = 0;
};

// Makes the hook when DURADEZ_TEST_HOOK is set and not empty; nullptr otherwise
// (and when the socket cannot be made, which is reported on standard error).
TTestHook *InstallTestHook(TDuradezApp &AApp);
