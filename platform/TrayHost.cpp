#include "platform/TrayHost.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace {

Q_LOGGING_CATEGORY(lcTrayHost, "duradez.tray", QtWarningMsg)

std::uint32_t InternAtom(xcb_connection_t *AConnection, const std::string &AName) {
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
      AConnection, xcb_intern_atom(AConnection, false, static_cast<std::uint16_t>(AName.size()), AName.c_str()),
      nullptr);
  if (!reply) return 0;
  const std::uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

TTrayHost::TTrayHost(const QDBusConnection &ABus, xcb_connection_t *AX11, int AScreen, QObject *AParent)
    : QObject(AParent), fBus(ABus), fX11(AX11) {
  if (fBus.isConnected()) {
    fServiceWatcher = new QDBusServiceWatcher(WatcherService, fBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(fServiceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &ANewOwner) {
              ++fAsked;  // an answer of the old owner no longer counts
              if (ANewOwner.isEmpty())
                SetStatusNotifierHost(false);
              else
                AskWatcher();
            });
    // From any sender: only the watcher sends these, and a stray one only makes us ask again.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      fBus.connect(QString(), WatcherPath, WatcherInterface, signal, this, SLOT(HostChanged()));
    AskWatcher();
  }

  if (fX11) {
    fTraySelection = InternAtom(fX11, "_NET_SYSTEM_TRAY_S" + std::to_string(AScreen));
    fManager = InternAtom(fX11, "MANAGER");
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(fX11, xcb_get_selection_owner(fX11, fTraySelection), nullptr);
    const bool was = Available();
    if (owner) {
      SetX11Tray(owner->owner);
      std::free(owner);
    }
    Update(was);
    // The root window's structure events, MANAGER among them, are selected by Qt.
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
}

TTrayHost::~TTrayHost() {
  if (fX11)
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  if (fBus.isConnected())
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      fBus.disconnect(QString(), WatcherPath, WatcherInterface, signal, this, SLOT(HostChanged()));
}

void TTrayHost::HostChanged() { AskWatcher(); }

void TTrayHost::AskWatcher() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get.setArguments({QString::fromLatin1(WatcherInterface), QStringLiteral("IsStatusNotifierHostRegistered")});
  // Only a running tray counts: the bus is not to start one for us.
  get.setAutoStartService(false);
  const unsigned asked = fAsked;
  auto *answer = new QDBusPendingCallWatcher(fBus.asyncCall(get), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher *AAnswer) {
    AAnswer->deleteLater();
    if (asked != fAsked) return;
    const QDBusPendingReply<QDBusVariant> reply = *AAnswer;
    // No watcher on the bus answers at once with an error.
    SetStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
  });
}

void TTrayHost::SetStatusNotifierHost(bool AValue) {
  if (AValue == fStatusNotifierHost) return;
  const bool was = Available();
  fStatusNotifierHost = AValue;
  qCInfo(lcTrayHost) << (AValue ? "A StatusNotifier host is registered" : "No StatusNotifier host is registered");
  Update(was);
}

void TTrayHost::SetX11Tray(std::uint32_t AOwner) {
  fTrayOwner = AOwner;
  fX11Tray = AOwner != 0;
  if (!AOwner) return;
  // Its end tells that the tray has gone. A window already gone gives an
  // error nobody needs to see.
  const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_discard_reply(fX11, xcb_change_window_attributes_checked(fX11, AOwner, XCB_CW_EVENT_MASK, &events).sequence);
  xcb_flush(fX11);
}

void TTrayHost::Update(bool AWasAvailable) {
  if (Available() == AWasAvailable) return;
  if (Available())
    emit Appeared();
  else
    emit Gone();
}

bool TTrayHost::nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *) {
  if (AEventType != "xcb_generic_event_t") return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(AMessage);
  const std::uint8_t type = event->response_type & 0x7F;
  if (type == XCB_CLIENT_MESSAGE) {
    const auto *message = static_cast<const xcb_client_message_event_t *>(AMessage);
    // A new tray announces itself: MANAGER with its selection and its window.
    if (message->type != fManager || message->format != 32 || message->data.data32[1] != fTraySelection) return false;
    const bool was = Available();
    SetX11Tray(message->data.data32[2]);
    qCInfo(lcTrayHost) << "An X11 system tray has come";
    Update(was);
  } else if (type == XCB_DESTROY_NOTIFY) {
    const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(AMessage);
    if (!fTrayOwner || destroyed->window != fTrayOwner) return false;
    const bool was = Available();
    SetX11Tray(0);
    qCInfo(lcTrayHost) << "The X11 system tray has gone";
    Update(was);
  }
  // Qt follows the tray for its own icon as well.
  return false;
}
