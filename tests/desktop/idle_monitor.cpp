// duradez-idle-monitor: org.gnome.Mutter.IdleMonitor as GNOME's compositor
// offers it (GetIdletime, AddIdleWatch, AddUserActiveWatch, RemoveWatch, the
// WatchFired signal), on the bus that DBUS_SESSION_BUS_ADDRESS names, but a
// compositor that is slow to answer: every call is answered only after a delay,
// or held until the test releases it. The person's input comes from the test.
//
//   duradez-idle-monitor LOG
//
// Commands on standard input, one a line:
//   input      the person gives input: the idle time falls to 0 and every
//              user-active watch fires (and is gone)
//   delay MS   calls are answered MS ms after they came (0 at the start)
//   hold       calls are held until "release"
//   release    answers every held call now, and holds no more
// The log file gets a line for each event, flushed before it has any effect:
//   ready | call SERIAL METHOD | reply SERIAL METHOD | fired ID
// ("sent SERIAL METHOD" for a call that wants no answer).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");
const QString kInterface = QStringLiteral("org.gnome.Mutter.IdleMonitor");

QFile gLog;

void Log(const QString &ALine) {
  gLog.write(ALine.toUtf8() + '\n');
  gLog.flush();
}

class TIdleMonitor : public QDBusVirtualObject {
public:
  explicit TIdleMonitor(QDBusConnection ABus) : fBus(ABus) { fSinceInput.start(); }

  QString introspect(const QString &) const override {
    return QStringLiteral(
        "<interface name=\"org.gnome.Mutter.IdleMonitor\">"
        "<method name=\"GetIdletime\"><arg type=\"t\" direction=\"out\"/></method>"
        "<method name=\"AddIdleWatch\"><arg type=\"t\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"AddUserActiveWatch\"><arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"RemoveWatch\"><arg type=\"u\" direction=\"in\"/></method>"
        "<signal name=\"WatchFired\"><arg type=\"u\"/></signal>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage &AMessage, const QDBusConnection &) override {
    if (AMessage.interface() != kInterface) return false;
    const QString method = AMessage.member();
    QDBusMessage reply;
    // What the call does happens when it comes; only its answer is late.
    if (method == QLatin1String("GetIdletime")) {
      reply = AMessage.createReply(QVariant::fromValue(qulonglong(fSinceInput.elapsed())));
    } else if (method == QLatin1String("AddUserActiveWatch")) {
      fActiveWatches << ++fLastWatch;
      reply = AMessage.createReply(QVariant::fromValue(fLastWatch));
    } else if (method == QLatin1String("AddIdleWatch")) {
      reply = AMessage.createReply(QVariant::fromValue(++fLastWatch));
    } else if (method == QLatin1String("RemoveWatch")) {
      fActiveWatches.removeAll(AMessage.arguments().value(0).toUInt());
      reply = AMessage.createReply();
    } else {
      return false;
    }
    const int serial = ++fSerial;
    // A call that wants no answer gets none (RemoveWatch is sent so).
    if (!AMessage.isReplyRequired()) {
      Log(QStringLiteral("sent %1 %2").arg(serial).arg(method));
      return true;
    }
    Log(QStringLiteral("call %1 %2").arg(serial).arg(method));
    Answer({serial, method, reply});
    return true;
  }

  void Command(const QByteArray &ALine) {
    const QList<QByteArray> words = ALine.simplified().split(' ');
    if (words[0] == "input") {
      fSinceInput.restart();
      const QList<uint> fired = fActiveWatches;
      fActiveWatches.clear();
      for (uint id : fired) {
        Log(QStringLiteral("fired %1").arg(id));
        fBus.send(QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("WatchFired")) << id);
      }
    } else if (words[0] == "delay" && words.size() == 2) {
      fDelayMs = words[1].toInt();
    } else if (words[0] == "hold") {
      fHolding = true;
    } else if (words[0] == "release") {
      fHolding = false;
      const QList<TPending> held = fHeld;
      fHeld.clear();
      for (const TPending &pending : held) Send(pending);
    }
  }

private:
  struct TPending {
    int Serial;
    QString Method;
    QDBusMessage Reply;
  };

  void Answer(const TPending &APending) {
    if (fHolding)
      fHeld << APending;
    else
      QTimer::singleShot(fDelayMs, [this, APending] { Send(APending); });
  }
  void Send(const TPending &APending) {
    Log(QStringLiteral("reply %1 %2").arg(APending.Serial).arg(APending.Method));
    fBus.send(APending.Reply);
  }

  QDBusConnection fBus;
  QElapsedTimer fSinceInput;
  QList<uint> fActiveWatches;
  uint fLastWatch = 0;
  int fSerial = 0;
  int fDelayMs = 0;
  bool fHolding = false;
  QList<TPending> fHeld;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: duradez-idle-monitor LOG\n");
    return 2;
  }
  gLog.setFileName(QString::fromLocal8Bit(argv[1]));
  if (!gLog.open(QIODevice::Append)) return 1;
  QDBusConnection bus = QDBusConnection::sessionBus();
  TIdleMonitor monitor(bus);
  if (!bus.registerVirtualObject(kPath, &monitor) || !bus.registerService(kService)) {
    std::fprintf(stderr, "duradez-idle-monitor: cannot own %s: %s\n", qPrintable(kService),
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  QByteArray input;
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      QCoreApplication::quit();  // the test has gone
      return;
    }
    input.append(buffer, got);
    for (qsizetype end; (end = input.indexOf('\n')) >= 0; input.remove(0, end + 1)) monitor.Command(input.left(end));
  });
  Log("ready");
  return app.exec();
}
