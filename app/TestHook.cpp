#include "app/TestHook.h"

#include "app/DuradezApp.h"
#include "app/fMainBlack.h"
#include "panel/uRoomPanel.h"
#include "model/uGadgetVars.h"
#include "room/uRoomSession.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

TTestHook::TTestHook(TDuradezApp &AApp, const QString &APath)
    : QObject(&AApp.Window()), fApp(AApp), fWindow(AApp.Window()), fServer(new QLocalServer(this)) {
  // Only the user who runs the panel may steer it.
  fServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a copy that did not end cleanly would block listen.
  QLocalServer::removeServer(APath);
  if (!fServer->listen(APath)) {
    std::fprintf(stderr, "duradez: test hook cannot listen on %s: %s\n", qPrintable(APath),
                 qPrintable(fServer->errorString()));
    return;
  }
  connect(fServer, &QLocalServer::newConnection, this, &TTestHook::AcceptConnections);
  // The application's filter sees every event of the main thread's objects.
  QCoreApplication::instance()->installEventFilter(this);
}

bool TTestHook::eventFilter(QObject *, QEvent *AEvent) {
  if (AEvent->type() == QEvent::Timer) ++fTimerEvents;
  return false;
}

bool TTestHook::IsListening() const { return fServer->isListening(); }

void TTestHook::AcceptConnections() {
  while (QLocalSocket *socket = fServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
  }
}

void TTestHook::ReadLines(QLocalSocket *ASocket) {
  while (ASocket->canReadLine()) {
    QByteArray line = ASocket->readLine(MaxLineLength + 2);
    if (!line.endsWith('\n')) {
      ASocket->abort();
      return;
    }
    ASocket->write(Answer(line.trimmed()) + '\n');
#ifdef DURADEZ_TEST_FAULTS
    if (fWedgeSeconds > 0) {
      // The answer leaves first, so that the driver knows the wedge has begun.
      ASocket->flush();
      std::this_thread::sleep_for(std::chrono::seconds(std::exchange(fWedgeSeconds, 0)));
    }
#endif
  }
  // No line end within the limit: a driver gone wrong, not one to wait for.
  if (ASocket->bytesAvailable() > MaxLineLength) ASocket->abort();
}

QByteArray TTestHook::Answer(const QByteArray &ALine) {
  const QList<QByteArray> words = ALine.simplified().split(' ');
  const QByteArray &command = words.front();
  if (command == "ping") return "pong";
  if (command == "state") return ProgramStateName(fWindow.Session().ProgramState());
  if (command == "pid") return QByteArray::number(QCoreApplication::applicationPid());
  if (command == "timers") return QByteArray::number(fTimerEvents);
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
      fWindow.Panel().StopPresence();
    return "ok";
  }
  if (command == "settings")
    return "EthernetAdapterID=" + QByteArray::fromStdString(fWindow.Session().EthernetAdapterID()) +
           " AlwaysOnTop=" + QByteArray::number(fWindow.AlwaysOnTop() ? 1 : 0) +
           " Left=" + QByteArray::number(fWindow.x()) + " Top=" + QByteArray::number(fWindow.y());
  if (command == "move") {
    bool xOk = false, yOk = false;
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
      QTimer::singleShot(0, dialog, [dialog, minutes] {
        dialog->hePresencePreset->setValue(minutes);
        dialog->btnOK->click();
      });
      fWindow.pmSettings->trigger();
    });
    return "ok";
  }
  if (command == "fault") return Fault(words);
  if (command == "set") {
    if (words.size() != 3) return "error: set ROLE VALUE";
    const int role = GadgetRoleIndex(words[1].toStdString());
    if (role < 0) return "error: unknown role";
    bool isNumber = false;
    const int value = words[2].toInt(&isNumber);
    if (!isNumber) return "error: VALUE is no signed 32-bit integer";
    TRoomSession &session = fWindow.Session();
    const bool taken = session.Command(role, Variant(static_cast<std::int32_t>(value)));
#ifdef DURADEZ_TEST_FAULTS
    // A panel gone wrong: commands that were dropped go out with the next one taken.
    if (!taken && fReplayDropped) fDroppedCommands.append({role, value});
    if (taken)
      for (const auto &[droppedRole, droppedValue] : std::exchange(fDroppedCommands, {}))
        session.Command(droppedRole, Variant(static_cast<std::int32_t>(droppedValue)));
#endif
    return taken ? "ok" : "dropped";
  }
  return "error: unknown command";
}

QByteArray TTestHook::Fault(const QList<QByteArray> &AWords) {
#ifndef DURADEZ_TEST_FAULTS
  Q_UNUSED(AWords);
  return "error: unknown command";
#else
  TRoomSession &session = fWindow.Session();
  const QByteArray what = AWords.value(1);
  if (what == "silent" && AWords.size() == 2) {
    // The passes all start from the pass timer; while it is deaf none runs.
    fSilent = true;
    session.timUpdate->blockSignals(true);
    return "ok";
  }
  if (what == "replay-dropped" && AWords.size() == 2) {
    fReplayDropped = true;
    return "ok";
  }
  if (what == "wedge" && AWords.size() == 3) {
    bool isNumber = false;
    const int seconds = AWords[2].toInt(&isNumber);
    if (!isNumber || seconds < 1 || seconds > 600) return "error: fault wedge SECONDS (1 to 600)";
    fWedgeSeconds = seconds;
    return "ok";
  }
  if (what == "none" && AWords.size() == 2) {
    fReplayDropped = false;
    fDroppedCommands.clear();
    if (std::exchange(fSilent, false)) {
      session.timUpdate->blockSignals(false);
      session.timUpdateTimer();  // the pass the deaf timer swallowed
    }
    return "ok";
  }
  return "error: fault silent|replay-dropped|wedge SECONDS|none";
#endif
}

TTestHook *InstallTestHook(TDuradezApp &AApp) {
  const char *path = std::getenv(TTestHook::EnvName);
  if (!path || !*path) return nullptr;
  auto *hook = new TTestHook(AApp, QString::fromLocal8Bit(path));
  if (hook->IsListening()) return hook;
  delete hook;
  return nullptr;
}
