// The set-up hint: while the settings lack what connecting needs, one line
// across the panel says where the room is set up (the window's menu, which
// the right click and the menu key open) and names the settings file, so that a first start says what to do instead of
// showing a dead panel. It follows the session: once the settings are complete it goes.
#include "panel/uRoomPanel.h"

#include "panel/uValueText.h"
#include "widgets/FontMap.h"

#include <QDir>
#include <QLabel>

namespace {

// Across the sliders, which a room that is not set up leaves empty and disabled.
const QRect kHintBounds(10, 160, 590, 26);

}  // namespace

QString TRoomPanel::SetUpHintText(const std::string &ASettingsFile) {
  QString file = QString::fromStdString(ASettingsFile);
  const QString home = QDir::homePath();
  if (!home.isEmpty() && home != QLatin1String("/") && file.startsWith(home + QLatin1Char('/')))
    file = QLatin1Char('~') + file.mid(home.size());
  //: The hint across the panel at the first start; %1 is the settings file.
  return tr("Not set up: right-click here and choose Set up the room, or fill in %1").arg(file);
}

void TRoomPanel::CreateSetUpHint() {
  fSetUpHint = new QLabel(this);
  fSetUpHint->setObjectName(QStringLiteral("lblSetUpHint"));
  fSetUpHint->setTextFormat(Qt::PlainText);
  fSetUpHint->setAlignment(Qt::AlignCenter);
  fSetUpHint->setGeometry(kHintBounds);
  fSetUpHint->setFont(PanelFont("Arial", 13));
  fSetUpHint->setStyleSheet(QStringLiteral("QLabel { color: white; background: #10304f; border: 1px solid #5f86ad; }"));
  fSetUpHint->setAttribute(Qt::WA_TransparentForMouseEvents);
  fSetUpHint->hide();
  connect(&fSession, &TRoomSession::SetUpChanged, this, &TRoomPanel::UpdateSetUpHint);
  UpdateSetUpHint();
}

void TRoomPanel::UpdateSetUpHint() {
  const bool show = !fSession.IsSetUp();
  if (show) {
    const std::string file = fSession.SettingsFile();
    const QString text = SetUpHintText(file);
    fSetUpHint->setText(text);
    // A long path, or a language with longer words, draws the line smaller.
    fSetUpHint->setFont(FittingFont(PanelFont("Arial", 13), text, fSetUpHint->contentsRect().width() - 8));
    fSetUpHint->setToolTip(QString::fromStdString(file));
    fSetUpHint->raise();
  }
  fSetUpHint->setVisible(show);
}
