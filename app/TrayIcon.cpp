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
  bool IsVisible() const override { return fIcon->isVisible(); }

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
