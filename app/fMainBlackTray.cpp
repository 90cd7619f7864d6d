// The main window in the tray: the icon with its menu, the left click that
// toggles the window, closing that hides (or minimises where the desktop has no
// tray, so that the window never becomes unreachable), and the show requests of
// the menu and of a refused second copy.
#include "app/TrayIcon.h"
#include "app/fMainBlack.h"

#include "resources/PanelResources.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>

namespace {
Q_LOGGING_CATEGORY(lcTray, "duradez.tray", QtWarningMsg)
}

QIcon TfmMainBlack::ApplicationIcon() {
  InitDuradezResources();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) icon.addFile(QStringLiteral(":/icons/duradez-%1.png").arg(size));
  return icon;
}

void TfmMainBlack::ApplyRunInTray(bool Value) {
  fRunInTray = Value;
  if (Value) {
    AddTrayIcon();
  } else {
    RemoveTrayIcon();
    if (isHidden()) ShowInFront();
  }
}

void TfmMainBlack::AddTrayIcon() {
  if (!fTrayIcon) {
    std::unique_ptr<TTrayIcon> icon = CreateTrayIcon();
    if (!icon) {
      // A desktop session may bring its tray up after the programs it starts:
      // TrayAppeared makes the icon when one comes. Until then closing minimises.
      if (!fToldNoTray) qCInfo(lcTray) << "The desktop has no system tray yet; closing the window minimises it";
      fToldNoTray = true;
      return;
    }
    fTrayIcon = icon.release();
    fTrayIcon->setParent(this);
    fTrayIcon->SetToolTip(TrayToolTip());
    fTrayIcon->SetContextMenu(PopupMenu1);
    connect(fTrayIcon, &TTrayIcon::Triggered, this, &TfmMainBlack::TrayMessage);
  }
  fTrayIcon->SetIcon(fTrayPicture.isNull() ? ApplicationIcon() : fTrayPicture);
  fTrayIcon->SetVisible(true);
}

void TfmMainBlack::RemoveTrayIcon() {
  if (!fTrayIcon) return;
  fTrayIcon->SetVisible(false);
  delete fTrayIcon;
  fTrayIcon = nullptr;
}

void TfmMainBlack::TrayAppeared() {
  if (!fRunInTray || fTrayIcon) return;
  AddTrayIcon();
  if (fTrayIcon) qCInfo(lcTray) << "A system tray has come; the icon is in it";
}

void TfmMainBlack::SetTrayPicture(const QIcon &AIcon) {
  fTrayPicture = AIcon;
  if (fTrayIcon) fTrayIcon->SetIcon(AIcon);
}

void TfmMainBlack::TrayMessage() {
  // A minimised window counts as hidden: the click brings it back.
  if (isVisible() && !isMinimized())
    hide();
  else
    ShowInFront();
}

void TfmMainBlack::ShowInFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void TfmMainBlack::pmRestoreClick() { ShowInFront(); }

void TfmMainBlack::ShowFromOtherCopy() { ShowInFront(); }

void TfmMainBlack::closeEvent(QCloseEvent *AEvent) {
  AEvent->ignore();
  if (!fRunInTray) return;
  if (fTrayIcon && fTrayIcon->IsVisible())
    hide();
  else
    showMinimized();  // without a tray a hidden window could not be reached again
}
