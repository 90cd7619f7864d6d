// TrayIcon: the main window's icon in the desktop's notification area, behind a
// small interface, so that the window's tray behaviour does not depend on a
// desktop that has a tray (none under the offscreen platform, none on GNOME
// without an indicator extension, none yet while a session is starting).
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QIcon;
class QMenu;
class QString;

class TTrayIcon : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  virtual void SetIcon(const QIcon &AIcon) = 0;
  virtual void SetToolTip(const QString &AText) = 0;
  // The menu the desktop opens on a right click (not owned).
  virtual void SetContextMenu(QMenu *AMenu) = 0;
  // Puts the icon into the tray, or takes it out.
  virtual void SetVisible(bool AVisible) = 0;
  // Whether the user can see the icon now: put in, and a tray is there to show it.
  virtual bool IsVisible() const = 0;

signals:
  // A left click (single) on the icon.
  void Triggered();
};

// Makes a tray icon, or returns null while the desktop has no tray.
using TTrayIconFactory = std::function<std::unique_ptr<TTrayIcon>()>;

// Says when a tray has come to a desktop that had none, so that the window
// makes its icon then: a tray host may register after the program has started
// (a desktop session brings its tray up after the programs it starts, a panel
// extension is switched on, a tray host restarts).
class TTrayWatch : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

signals:
  // A tray is there now: an icon made now is shown.
  void Appeared();
};

// The program's watch. It follows the desktop's trays (platform/TrayHost.h)
// from the first MakeSystemTrayIcon on; a test with a factory of its own
// emits Appeared itself.
TTrayWatch &TrayWatch();

// The desktop's own tray (QSystemTrayIcon); null while it has none. Qt's icon
// is made only once a tray is there: Qt asks once whether a StatusNotifier
// host is registered and keeps the answer for every icon made later.
std::unique_ptr<TTrayIcon> MakeSystemTrayIcon();

// What the main window uses to make its icon: MakeSystemTrayIcon unless a test
// has put another factory in place; an empty factory restores the system's.
std::unique_ptr<TTrayIcon> CreateTrayIcon();
void SetTrayIconFactory(TTrayIconFactory AFactory);
