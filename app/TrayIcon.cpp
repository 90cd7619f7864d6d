#include "app/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

namespace {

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
  // replaced); the icon then shows nowhere, whatever it was told.
  bool IsVisible() const override { return fIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable(); }

private:
  QSystemTrayIcon *fIcon;
};

TTrayIconFactory &Factory() {
  static TTrayIconFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TTrayIcon> MakeSystemTrayIcon() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  return std::make_unique<TSystemTrayIcon>();
}

std::unique_ptr<TTrayIcon> CreateTrayIcon() { return Factory() ? Factory()() : MakeSystemTrayIcon(); }

void SetTrayIconFactory(TTrayIconFactory AFactory) { Factory() = std::move(AFactory); }
