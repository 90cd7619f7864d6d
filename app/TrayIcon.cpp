#include "app/TrayIcon.h"

#include "platform/TrayHost.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

namespace {

// The desktop's trays, followed from the first icon asked for until the application ends.
TTrayHost &DesktopTrayHost() {
  static QPointer<TTrayHost> host;
  if (!host) {
    xcb_connection_t *x11 = nullptr;
    int screen = 0;
    if (auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
      x11 = app->connection();
      // DISPLAY is host:display.screen; Qt's screen is the one it names.
      const QString display = qEnvironmentVariable("DISPLAY");
      const qsizetype dot = display.lastIndexOf(u'.');
      if (dot > display.lastIndexOf(u':')) screen = display.mid(dot + 1).toInt();
    }
    host = new TTrayHost(QDBusConnection::sessionBus(), x11, screen, QCoreApplication::instance());
    QObject::connect(host, &TTrayHost::Appeared, &TrayWatch(), &TTrayWatch::Appeared);
  }
  return *host;
}

class TSystemTrayIcon : public TTrayIcon {
public:
  TSystemTrayIcon() : fIcon(new QSystemTrayIcon(this)) {
    connect(fIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
      // The desktop opens the context menu by itself; only the left click is ours.
      if (AReason == QSystemTrayIcon::Trigger) emit Triggered();
    });
  }

  void SetIcon(const QIcon &AIcon) override { fIcon->setIcon(AIcon); }
  void SetToolTip(const QString &AText) override { fIcon->setToolTip(AText); }
  void SetContextMenu(QMenu *AMenu) override { fIcon->setContextMenu(AMenu); }
  void SetVisible(bool AVisible) override { fIcon->setVisible(AVisible); }
  // The tray may go away under a running program (its host crashed or was
  // replaced); the icon then shows nowhere, whatever it was told. Qt's icon
  // comes back by itself when the tray does.
  bool IsVisible() const override { return fIcon->isVisible() && DesktopTrayHost().Available(); }

private:
  QSystemTrayIcon *fIcon;
};

TTrayIconFactory &Factory() {
  static TTrayIconFactory factory;
  return factory;
}

}  // namespace

TTrayWatch &TrayWatch() {
  static QPointer<TTrayWatch> watch;
  if (!watch) watch = new TTrayWatch(QCoreApplication::instance());
  return *watch;
}

std::unique_ptr<TTrayIcon> MakeSystemTrayIcon() {
  if (!DesktopTrayHost().Available()) return nullptr;
  return std::make_unique<TSystemTrayIcon>();
}

std::unique_ptr<TTrayIcon> CreateTrayIcon() { return Factory() ? Factory()() : MakeSystemTrayIcon(); }

void SetTrayIconFactory(TTrayIconFactory AFactory) { Factory() = std::move(AFactory); }
