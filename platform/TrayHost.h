// TTrayHost: whether the desktop has a tray to show the program's icon in, and
// when one comes or goes, followed by events only:
//   - a StatusNotifier host: the name org.kde.StatusNotifierWatcher on the
//     session bus with a host registered at it (IsStatusNotifierHostRegistered),
//     followed through the bus's name-owner changes and the watcher's
//     StatusNotifierHostRegistered signal; every question to the bus is sent
//     without waiting for its answer;
//   - an X11 (XEmbed) system tray: the owner of the screen's _NET_SYSTEM_TRAY_S
//     selection, followed through the MANAGER message a new tray sends to the
//     root window and the old owner window's destruction, on the application's
//     own X connection (its events reach this object through the application's
//     native event filter).
//
// Qt asks for a tray host once and keeps the answer: a QSystemTrayIcon made
// before a StatusNotifier host has registered never uses one. So the program
// makes its icon only once this object says a tray is there, and a tray that
// comes late is taken when it comes, without asking again and again.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>

#include <cstdint>

class QDBusServiceWatcher;
struct xcb_connection_t;

class TTrayHost : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

public:
  static constexpr const char *WatcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char *WatcherPath = "/StatusNotifierWatcher";
  static constexpr const char *WatcherInterface = "org.kde.StatusNotifierWatcher";

  // ABus: the session bus (not connected: no StatusNotifier host is looked
  // for); AX11: the application's X connection, null when not on X11 (not
  // owned); AScreen: the X screen whose tray counts.
  TTrayHost(const QDBusConnection &ABus, xcb_connection_t *AX11, int AScreen = 0, QObject *AParent = nullptr);
  ~TTrayHost() override;
  TTrayHost(const TTrayHost &) = delete;
  TTrayHost &operator=(const TTrayHost &) = delete;

  // A tray is there now, as far as the latest answers tell.
  bool Available() const { return fStatusNotifierHost || fX11Tray; }
  bool StatusNotifierHost() const { return fStatusNotifierHost; }
  bool X11Tray() const { return fX11Tray; }

  bool nativeEventFilter(const QByteArray &AEventType, void *AMessage, qintptr *AResult) override;

signals:
  // Available() turned true: an icon made now is shown.
  void Appeared();
  // Available() turned false.
  void Gone();

private slots:
  // The watcher says a host has registered or gone; asks again.
  void HostChanged();

private:
  // Asks the watcher, without waiting, whether a host is registered at it.
  void AskWatcher();
  void SetStatusNotifierHost(bool AValue);
  void SetX11Tray(std::uint32_t AOwner);
  void Update(bool AWasAvailable);

  QDBusConnection fBus;
  QDBusServiceWatcher *fServiceWatcher = nullptr;
  // Answers to questions asked before the latest change of the watcher's owner are stale.
  unsigned fAsked = 0;
  bool fStatusNotifierHost = false;

  xcb_connection_t *fX11 = nullptr;
  std::uint32_t fTraySelection = 0;  // the _NET_SYSTEM_TRAY_Sn atom
  std::uint32_t fManager = 0;        // the MANAGER atom
  std::uint32_t fTrayOwner = 0;      // the tray's window; 0: none
  bool fX11Tray = false;
};
