// duradez-sni-watcher: a StatusNotifierWatcher with a host registered at it,
// as a desktop's tray (a panel, a shell extension) puts on the session bus,
// for the tests of the program's tray icon. It owns org.kde.StatusNotifierWatcher
// on the bus that DBUS_SESSION_BUS_ADDRESS names and writes one line to the log
// file for each item that registers, with what the item shows:
//   item SERVICE title=TITLE tooltip=TOOLTIP-TITLE icon=WxH menu=PATH
// and "ready" once it owns the name.
//
//   duradez-sni-watcher LOG
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The log file, opened for appending in main; Log flushes after each line so that a test reading
// the file while this process runs sees every line as soon as it is written.
QFile gLog;

void Log(const QString &ALine) {
  gLog.write(ALine.toUtf8() + '\n');
  gLog.flush();
}

// (iiay): the largest picture's size.
QString PixmapsSize(const QDBusArgument &AArg) {
  // Keeps the largest picture by area whose data holds at least four bytes per pixel. For example,
  // entries 16x16 with 1024 bytes and 32x32 with 100 bytes give "16x16", since 32x32 needs 4096
  // bytes; an empty array gives "0x0".
  int width = 0, height = 0;
  AArg.beginArray();
  while (!AArg.atEnd()) {
    int w = 0, h = 0;
    QByteArray data;
    AArg.beginStructure();
    AArg >> w >> h >> data;
    AArg.endStructure();
    if (w * h > width * height && data.size() >= w * h * 4) width = w, height = h;
  }
  AArg.endArray();
  return QString::number(width) + "x" + QString::number(height);
}

// (sa(iiay)ss): the tool tip's title.
QString ToolTipTitle(const QDBusArgument &AArg) {
  QString icon, title, text;
  AArg.beginStructure();
  AArg >> icon;
  // Called only to read past the icon's pixmap array so that the title and text that follow can be
  // read; its result is dropped.
  PixmapsSize(AArg);
  AArg >> title >> text;
  AArg.endStructure();
  return title;
}

// Answers every call on kPath by hand through handleMessage, keeps the names of the items that
// registered, and returns false for any member it does not know.
class TWatcher : public QDBusVirtualObject {
public:
  explicit TWatcher(QDBusConnection ABus) : fBus(ABus) {}

  QString introspect(const QString &) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage &AMessage, const QDBusConnection &) override {
    if (AMessage.interface() == kInterface && AMessage.member() == QLatin1String("RegisterStatusNotifierItem")) {
      QString service = AMessage.arguments().value(0).toString();
      QString path = QStringLiteral("/StatusNotifierItem");
      // An argument starting with '/' is an object path, not a bus name; then the sender's own
      // name is the service. For example, "/Item" sent from ":1.5" gives service ":1.5" and path
      // "/Item".
      if (service.startsWith(u'/')) path = service, service = AMessage.service();
      // The reply goes out first, and Describe only runs later from the timer, so the item is not
      // left waiting on this call while Describe calls back into it.
      fBus.send(AMessage.createReply());
      // A service that registers twice is listed twice, because the shown code only ever appends
      // here.
      fItems << service;
      // The signal carries the service and path joined, e.g. ":1.5/StatusNotifierItem".
      fBus.send(QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("StatusNotifierItemRegistered"))
                << service + path);
      // Looked at once this call has returned, as a host does.
      QTimer::singleShot(0, [this, service, path] { Describe(service, path); });
      return true;
    }
    if (AMessage.interface() == kInterface && AMessage.member() == QLatin1String("RegisterStatusNotifierHost")) {
      fBus.send(AMessage.createReply());
      return true;
    }
    if (AMessage.interface() == kProperties && AMessage.member() == QLatin1String("Get")) {
      // The second argument of Get is the property name; a name Property does not know yields an
      // empty value.
      fBus.send(
          AMessage.createReply(QVariant::fromValue(QDBusVariant(Property(AMessage.arguments().value(1).toString())))));
      return true;
    }
    if (AMessage.interface() == kProperties && AMessage.member() == QLatin1String("GetAll")) {
      QVariantMap all;
      // The interface argument of GetAll is not checked; all three properties are returned for any
      // interface.
      for (const char *name : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered", "ProtocolVersion"})
        all.insert(name, Property(name));
      fBus.send(AMessage.createReply(QVariant::fromValue(all)));
      return true;
    }
    return false;
  }

private:
  QVariant Property(const QString &AName) const {
    if (AName == QLatin1String("RegisteredStatusNotifierItems")) return fItems;
    // Always true, since this process is itself the host that the test needs.
    if (AName == QLatin1String("IsStatusNotifierHostRegistered")) return true;
    if (AName == QLatin1String("ProtocolVersion")) return 0;
    return {};
  }

  void Describe(const QString &AService, const QString &APath) {
    QDBusMessage get = QDBusMessage::createMethodCall(AService, APath, kProperties, QStringLiteral("GetAll"));
    get << QStringLiteral("org.kde.StatusNotifierItem");
    // Blocks for up to ten seconds, and nothing else is handled meanwhile; a timeout or error
    // reply is logged as "unreadable".
    const QDBusMessage reply = fBus.call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
      Log("item " + AService + " unreadable: " + reply.errorMessage());
      return;
    }
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    QString line = "item " + AService + " title=" + all.value("Title").toString();
    line += " tooltip=" + ToolTipTitle(all.value("ToolTip").value<QDBusArgument>());
    line += " icon=" + PixmapsSize(all.value("IconPixmap").value<QDBusArgument>());
    line += " menu=" + all.value("Menu").value<QDBusObjectPath>().path();
    Log(line);
  }

  QDBusConnection fBus;
  QStringList fItems;
};

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: duradez-sni-watcher LOG\n");
    return 2;
  }
  gLog.setFileName(QString::fromLocal8Bit(argv[1]));
  // Append keeps any lines already in the file; exit code 1 means the log could not be opened.
  if (!gLog.open(QIODevice::Append)) return 1;
  QDBusConnection bus = QDBusConnection::sessionBus();
  TWatcher watcher(bus);
  // The object is registered before the name is claimed, so a call that arrives right after the
  // name is taken finds a handler.
  if (!bus.registerVirtualObject(kPath, &watcher) || !bus.registerService(kService)) {
    std::fprintf(stderr, "duradez-sni-watcher: cannot own %s: %s\n", qPrintable(kService),
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  // Tells clients already on the bus that a host is present, as happens when this watcher starts
  // after the program.
  bus.send(QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("StatusNotifierHostRegistered")));
  // Written only after the name is owned; the test waits for this line before it goes on.
  Log("ready");
  return app.exec();
}
