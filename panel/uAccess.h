// What the panel tells a screen reader and a tooltip about each control,
// indicator and reading: its name, role, value or state, whether it can be
// used now, and how to press it. A TAccessInfo rides on the widget it
// describes (as its child); the accessibility factory installed by
// InstallPanelAccessibility gives every such widget an interface built from it.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
struct TPanelForm;
class TRoomPanel;

class TAccessInfo : public QObject {
  Q_OBJECT

public:
  TAccessInfo(QWidget *AWidget, QAccessible::Role ARole, QString AName);
  QWidget *Widget() const;
  static TAccessInfo *Of(const QObject *AObject);

  QAccessible::Role Role;
  QString Name;
  // The caption the settings give the gadget, which then names it instead.
  std::function<QString()> Caption;
  // The name to tell: the caption when there is one, else Name.
  QString Title() const;
  // The value as words, units included ("21.5 °C", "40 %", "9:57"); empty for none.
  std::function<QString()> Text;
  // A slider's value 0..100.
  std::function<std::optional<int>()> Number;
  std::function<void(int)> SetNumber;
  // A toggle's state; none for a control that is not a toggle.
  std::function<std::optional<bool>()> Checked;
  // False while the gadget has no variable (or the link is in error).
  std::function<bool()> Available = [] { return true; };
  // What Space does; none for a reading.
  std::function<void()> Press;
  // A fixed tooltip that the designed panel gives; otherwise the tooltip is
  // the name and the value.
  QString Hint;

  // The tooltip's words: the hint, or "name: value".
  QString ToolTip() const;
  // The same without a hint, for the value words AText that Text gave.
  QString ToolTip(QString AText) const;

  // Remembered by Announce: what the screen reader was last told.
  QString LastText;
  std::optional<bool> LastChecked;
  bool LastAvailable = true;
};

// Installs the factory that makes the panel's widgets accessible (once per process).
void InstallPanelAccessibility();
// Names, roles and values for every control, indicator and reading of AForm.
void DescribePanel(TRoomPanel &APanel, TPanelForm &AForm);
// Refreshes the tooltips and announces what changed since the last call.
void Announce(TPanelForm &AForm);
