/*
 * Runs a command socket for a test driver. The constructor listens on a local socket path.
 * AcceptConnections wires each new client so that ReadLines splits its input into newline-ended
 * lines and writes back one reply per line from Answer. Answer acts on the main window and its
 * session. InstallTestHook builds the hook only when the environment names a path, and keeps it
 * only if listening succeeded.
 */
#include "app/TestHook.h"

#include "app/DuradezApp.h"
#include "app/fDuradez.h"
#include "panel/uRoomPanel.h"
#include "model/uGadgetVars.h"
#include "room/uRoomSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <cstdlib>

TTestHook::TTestHook(TDuradezApp &AApp, const QString &APath)
    : QObject(&AApp.Window()), fApp(AApp), fWindow(AApp.Window()), fServer(new QLocalServer(this)) {
  // Only the user who runs the panel may steer it.
  fServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a copy that did not end cleanly would block listen.
  QLocalServer::removeServer(APath);
  // On failure no newConnection handler is connected, so IsListening stays false and
  // InstallTestHook throws the hook away.
  if (!fServer->listen(APath)) {
    std::fprintf(stderr, "duradez: test hook cannot listen on %s: %s\n", qPrintable(APath),
                 qPrintable(fServer->errorString()));
    return;
  }
  connect(fServer, &QLocalServer::newConnection, this, &TTestHook::AcceptConnections);
}

bool TTestHook::IsListening() const { return fServer->isListening(); }

void TTestHook::AcceptConnections() {
  // A single newConnection signal may stand for several clients, so all pending ones are taken
  // here.
  while (QLocalSocket *socket = fServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Each socket is read on its own, and replies go back on the same socket in the order the
    // lines arrived.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
  }
}

void TTestHook::ReadLines(QLocalSocket *ASocket) {
  while (ASocket->canReadLine()) {
    // A line that does not fit the limit comes back without its '\n', which marks an over-long
    // command.
    QByteArray line = ASocket->readLine(MaxLineLength + 2);
    if (!line.endsWith('\n')) {
      ASocket->abort();
      return;
    }
    // trimmed drops the line end and any '\r', so drivers that send CRLF are understood too.
    ASocket->write(Answer(line.trimmed()) + '\n');
  }
  // No line end within the limit: a driver gone wrong, not one to wait for.
  if (ASocket->bytesAvailable() > MaxLineLength) ASocket->abort();
}

QByteArray TTestHook::Answer(const QByteArray &ALine) {
  // simplified collapses runs of blanks, so "move  10   20" splits into three words. An empty line
  // still yields one empty word, so front() is valid and the line falls through to "unknown
  // command".
  const QList<QByteArray> words = ALine.simplified().split(' ');
  const QByteArray &command = words.front();
  if (command == "ping") return "pong";
  if (command == "state") return ProgramStateName(fWindow.Session().ProgramState());
  if (command == "pid") return QByteArray::number(QCoreApplication::applicationPid());
  if (command == "hide") {
    fWindow.hide();
    return "ok";
  }
  if (command == "show") {
    fWindow.show();
    return "ok";
  }
  if (command == "presence") {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) return "error: presence on|off";
    if (words[1] == "on")
      fWindow.Panel().StartPresence();
    else
      fWindow.Panel().Presence->Stop();
    return "ok";
  }
  if (command == "settings")
    return "EthernetAdapterID=" + QByteArray::fromStdString(fWindow.Session().EthernetAdapterID()) +
           " AlwaysOnTop=" + QByteArray::number(fWindow.AlwaysOnTop() ? 1 : 0) +
           " Left=" + QByteArray::number(fWindow.x()) + " Top=" + QByteArray::number(fWindow.y());
  if (command == "move") {
    bool xOk = false, yOk = false;
    // With the wrong word count the ok flags stay false, so "move 10" is answered with the usage
    // error.
    const int x = words.size() == 3 ? words[1].toInt(&xOk) : 0;
    const int y = words.size() == 3 ? words[2].toInt(&yOk) : 0;
    if (!xOk || !yOk) return "error: move X Y";
    fWindow.move(x, y);
    return "ok";
  }
  if (command == "options") {
    bool isNumber = false;
    const int minutes = words.size() == 2 ? words[1].toInt(&isNumber) : 0;
    if (!isNumber || minutes < TfmOptions::MinPresenceMinutes || minutes > TfmOptions::MaxPresenceMinutes)
      return "error: options MINUTES (1 to 30)";
    TfmOptions *dialog = fApp.OptionsDialog();
    if (!dialog) return "error: no options dialog";
    // The dialog is modal: it runs once this answer has left, and the click
    // waits in the queue until the dialog has been shown and filled.
    QTimer::singleShot(0, &fWindow, [this, dialog, minutes] {
      // This is posted before trigger opens the modal dialog, so the dialog's own event loop runs
      // it once the dialog is up.
      QTimer::singleShot(0, dialog, [dialog, minutes] {
        dialog->hePresencePreset->setValue(minutes);
        dialog->btnOK->click();
      });
      fWindow.pmSettings->trigger();
    });
    return "ok";
  }
  if (command == "set") {
    if (words.size() != 3) return "error: set ROLE VALUE";
    const int role = GadgetRoleIndex(words[1].toStdString());
    if (role < 0) return "error: unknown role";
    bool isNumber = false;
    const int value = words[2].toInt(&isNumber);
    if (!isNumber) return "error: VALUE is no signed 32-bit integer";
    // A false result from Command, meaning no bound role or a state that takes no commands, is
    // reported as "dropped".
    return fWindow.Session().Command(role, Variant(static_cast<std::int32_t>(value))) ? "ok" : "dropped";
  }
  return "error: unknown command";
}

TTestHook *InstallTestHook(TDuradezApp &AApp) {
  const char *path = std::getenv(TTestHook::EnvName);
  // An unset or empty variable means no socket is opened at all.
  if (!path || !*path) return nullptr;
  auto *hook = new TTestHook(AApp, QString::fromLocal8Bit(path));
  if (hook->IsListening()) return hook;
  delete hook;
  return nullptr;
}
