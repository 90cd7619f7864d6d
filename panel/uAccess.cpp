// The panel for screen readers and tooltips. The panel's controls are drawn
// from pictures, so the toolkit cannot tell what they are: each one gets a
// TAccessInfo with its name, role and value, and the indicators and the
// presence timer, which are only pixels of the panel's picture, get small
// transparent areas to carry theirs.
#include "panel/uAccess.h"

#include "panel/uPanelForm.h"
#include "panel/uPanelRoles.h"
#include "panel/uRoomPanel.h"
#include "panel/uValueText.h"
#include "widgets/MD_Label.h"
#include "widgets/skiPNGButton.h"

#include <QAccessibleWidget>
#include <QLocale>
#include <QRegularExpression>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <utility>

using namespace panel;

TAccessInfo::TAccessInfo(QWidget *AWidget, QAccessible::Role ARole, QString AName)
    : QObject(AWidget), Role(ARole), Name(std::move(AName)) {
  setObjectName(QStringLiteral("accessInfo"));
  // Qt builds and keeps a plain interface for a widget the first time the
  // widget reports a change (a button disabled while the form is built does,
  // whether or not a screen reader listens). Dropping it sends the next query
  // to the panel's factory, which finds this description.
  if (QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(AWidget))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(plain));
}

// The parent is the widget given to the constructor, so the cast holds as long as nothing
// re-parents the description.
QWidget *TAccessInfo::Widget() const { return static_cast<QWidget *>(parent()); }

// Finds a description by its object name among direct children only, so a description on a child
// widget is never taken for its parent's; returns null for a null object or a widget without one.
TAccessInfo *TAccessInfo::Of(const QObject *AObject) {
  return AObject ? AObject->findChild<TAccessInfo *>(QStringLiteral("accessInfo"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// A non-empty Caption wins over the fixed Name: CaptionFromSettings returns empty while the
// designed caption shows, so "Outdoor temperature" is used until the settings rename the label.
QString TAccessInfo::Title() const {
  const QString caption = Caption ? Caption() : QString();
  return caption.isEmpty() ? Name : caption;
}

// A fixed Hint is returned as it stands, with no value or availability added.
QString TAccessInfo::ToolTip() const {
  if (!Hint.isEmpty()) return Hint;
  return ToolTip(Text ? Text() : QString());
}

// The steps run in order: an empty value takes "on" or "off" from Checked (nullopt adds nothing),
// "unavailable" then replaces any value, and the result is "Title: value" or the bare Title. For
// example, an available Light 1 that is on gives "Light 1: on"; when unavailable it gives "Light
// 1: unavailable".
QString TAccessInfo::ToolTip(QString AText) const {
  QString value = std::move(AText);
  if (value.isEmpty() && Checked) {
    const std::optional<bool> on = Checked();
    if (on) value = *on ? TRoomPanel::tr("on") : TRoomPanel::tr("off");
  }
  if (!Available()) value = TRoomPanel::tr("unavailable");
  //: A tooltip and a screen reader's description: a control's name (%1) and its value (%2).
  return value.isEmpty() ? Title() : TRoomPanel::tr("%1: %2").arg(Title(), value);
}

namespace {

// QAccessibleWidget is already the action interface; its actions are replaced.
class TPanelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  TPanelAccessible(QWidget *AWidget, TAccessInfo *AInfo) : QAccessibleWidget(AWidget, AInfo->Role), fInfo(AInfo) {}

  // The name, value and description all come from the TAccessInfo, so they follow the session
  // rather than the picture-drawn widget; other texts come from the base.
  QString text(QAccessible::Text AText) const override {
    switch (AText) {
      case QAccessible::Name: return fInfo->Title();
      case QAccessible::Value: return fInfo->Text ? fInfo->Text() : QString();
      case QAccessible::Description: return fInfo->ToolTip();
      default: return QAccessibleWidget::text(AText);
    }
  }

  // Checkable only when a Checked callback exists, and a nullopt reads as unchecked. Unavailable
  // forces disabled and not focusable, even while the widget itself is enabled.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (fInfo->Checked) {
      s.checkable = true;
      s.checked = fInfo->Checked().value_or(false);
    }
    if (!fInfo->Available()) {
      s.disabled = true;
      s.focusable = false;
    }
    return s;
  }

  // The value interface is offered only to descriptions with a Number (the sliders), so other
  // controls are not announced as ranges.
  void *interface_cast(QAccessible::InterfaceType AType) override {
    if (AType == QAccessible::ValueInterface && fInfo->Number) return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(AType);
  }

  // Value
  QVariant currentValue() const override { return fInfo->Number().value_or(0); }
  // A value from the screen reader is used only while the control is available and has a
  // SetNumber; the QVariant is cut to int, and the 0..100 range is kept by SetNumber's clamp.
  void setCurrentValue(const QVariant &AValue) override {
    if (fInfo->SetNumber && fInfo->Available()) fInfo->SetNumber(AValue.toInt());
  }
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

  // Actions
  QStringList actionNames() const override {
    // No actions without Press; a control with Checked lists toggle before press, and both lead to
    // the same Press.
    if (!fInfo->Press) return {};
    return fInfo->Checked ? QStringList{toggleAction(), pressAction()} : QStringList{pressAction()};
  }
  void doAction(const QString &AName) override {
    if (fInfo->Press && (AName == pressAction() || AName == toggleAction()) && fInfo->Available()) fInfo->Press();
  }
  // Space is offered for every action, since all of them call Press.
  QStringList keyBindingsForAction(const QString &) const override {
    return fInfo->Press ? QStringList{QStringLiteral("space")} : QStringList{};
  }

private:
  TAccessInfo *fInfo;
};

// Only widgets that carry a TAccessInfo get the panel's interface; returning null leaves every
// other object to Qt's own factories.
QAccessibleInterface *PanelAccessibleFactory(const QString &, QObject *AObject) {
  if (!AObject || !AObject->isWidgetType()) return nullptr;
  TAccessInfo *info = TAccessInfo::Of(AObject);
  return info ? new TPanelAccessible(static_cast<QWidget *>(AObject), info) : nullptr;
}

// Strips tags, then collapses whitespace: "<b>out</b>door  reading" becomes "outdoor reading".
QString Plain(const QString &AMarkup) {
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  return QString(AMarkup).remove(tags).simplified();
}

// Numbers a person reads are written the locale's way.
QString Percent(int AValue) { return TRoomPanel::tr("%1 %").arg(QLocale().toString(AValue)); }

// A reading's words: the value as the label shows it, with its unit.
QString ReadingWords(const TRoomSession &ASession, int ARole, TValueReadingKind AKind) {
  std::int32_t value = 0;
  // "no value" covers both an unbound role and a value that cannot be read.
  if (!IsBound(ASession, ARole) || !RoleValue(ASession, ARole, value)) return TRoomPanel::tr("no value");
  if (AKind == vrSetpoint && ThermostatOff(ASession)) return TRoomPanel::tr("thermostat off");
  const TReadingParts parts = ReadingParts(AKind, value);
  // A Whole that begins with '*' is read as the out-of-range marker.
  if (parts.Whole.startsWith(QLatin1Char('*'))) return TRoomPanel::tr("out of range");
  // Humidity speaks the raw value as a percent; only temperatures use the formatted parts.
  if (AKind == vrHumidity) return Percent(value);
  return TRoomPanel::tr("%1 °C").arg(parts.Whole + parts.Fraction);
}

// A markup caption's words when the settings changed it from the designed
// one; empty while it is the designed caption or empty.
std::function<QString()> CaptionFromSettings(TMDLabel *ALabel, QString ADesigned) {
  // The label and the designed text are captured by value and compared on each call, so a later
  // change in the settings shows at once.
  return [ALabel, ADesigned] {
    const QString words = Plain(ALabel->Caption());
    return words == ADesigned ? QString() : words;
  };
}

// A child widget that has no focus and no painting of its own: it only puts a tooltip and an
// accessible description over a part of the picture.
QWidget *InfoArea(QWidget *AParent, const QRect &ABounds, const char *AObjectName) {
  auto *area = new QWidget(AParent);
  area->setObjectName(QLatin1String(AObjectName));
  area->setGeometry(ABounds);
  area->setFocusPolicy(Qt::NoFocus);
  return area;
}

}  // namespace

// The static local runs installFactory once per process, however often DescribePanel calls this.
void InstallPanelAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(PanelAccessibleFactory);
    return true;
  }();
  (void)installed;
}

void DescribePanel(TRoomPanel &APanel, TPanelForm &AForm) {
  InstallPanelAccessibility();
  TRoomSession &s = APanel.Session();
  TRoomPanel *panel = &APanel;
  // The descriptions that Announce keeps up to date (a caption's words are its name: it has none to keep).
  AForm.Described.clear();
  // Each description is a child of its widget, so the widget owns it and deletes it; Described
  // only lists the ones that Announce refreshes.
  auto describe = [&AForm](QWidget *AWidget, QAccessible::Role ARole, QString AName) {
    auto *info = new TAccessInfo(AWidget, ARole, std::move(AName));
    AForm.Described.push_back(info);
    return info;
  };
  // A role is usable while its name is valid and it is bound; the session is captured by
  // reference, so it must outlive these descriptions.
  auto usable = [&s](int ARole) { return [&s, ARole] { return IsNameValid(s, ARole) && IsBound(s, ARole); }; };
  // isHidden checks only the widget's own flag, so a control stays available while a hidden parent
  // hides it.
  auto enabled = [](QWidget *AWidget) { return [AWidget] { return AWidget->isEnabled() && !AWidget->isHidden(); }; };
  // The hint is copied from the tooltip as it is now; later tooltip changes do not reach it.
  auto button = [&](TskiPNGButton *AButton, const QString &AName, std::function<void()> APress) {
    auto *info = describe(AButton, QAccessible::Button, AName);
    info->Hint = AButton->toolTip();
    info->Available = enabled(AButton);
    info->Press = std::move(APress);
    return info;
  };

  // Four channels, each with a lamp, a dimmer, a blind slider and two blind buttons, all numbered
  // from 1.
  for (int n = 0; n < 4; ++n) {
    const QString number = QString::number(n + 1);
    TClickArea *lamp = AForm.imgLight[n];
    auto *light = describe(lamp, QAccessible::Button, TRoomPanel::tr("Light %1").arg(number));
    light->Hint = lamp->toolTip();
    light->Checked = [&s, n]() -> std::optional<bool> { return RoleOn(s, grLight0OnOff + n); };
    light->Available = usable(grLight0OnOff + n);
    light->Press = [panel, lamp] { panel->onLightMouseDown(lamp); };

    for (bool blind : {false, true}) {
      QSlider *slider = blind ? AForm.sliderBlind[n] : AForm.sliderLight[n];
      auto *info = describe(slider, QAccessible::Slider,
                            (blind ? TRoomPanel::tr("Blind %1") : TRoomPanel::tr("Dimmer %1")).arg(number));
      info->Number = [panel, slider]() -> std::optional<int> { return panel->getSliderPosition(slider); };
      info->Text = [panel, slider] { return Percent(panel->getSliderPosition(slider)); };
      info->Available = enabled(slider);
      // A blind's slider runs the other way, so 30 becomes 70; the clamp holds 0..100, so 130
      // becomes 100 on a dimmer and 0 on a blind. The MouseDown and Click calls frame the change
      // the way a drag does.
      info->SetNumber = [panel, slider, blind](int AValue) {
        panel->SliderOnMouseDown(slider);
        slider->setValue(std::clamp(blind ? 100 - AValue : AValue, 0, 100));
        panel->SliderOnClick(slider);
      };
    }
    TskiPNGButton *up = AForm.btnBlindUp[n], *down = AForm.btnBlindDown[n];
    button(up, TRoomPanel::tr("Blind %1 up").arg(number), [panel, up] { panel->BtnBlindMouseDown(up); });
    button(down, TRoomPanel::tr("Blind %1 down").arg(number), [panel, down] { panel->BtnBlindMouseDown(down); });
  }

  button(AForm.btnThermoUp, TRoomPanel::tr("Setpoint up"), [panel] { panel->btnThermoUpMouseDown(); });
  button(AForm.btnThermoDown, TRoomPanel::tr("Setpoint down"), [panel] { panel->btnThermoDownMouseDown(); });
  TAccessInfo *thermostat = button(AForm.btnThermoOnOff, TRoomPanel::tr("Thermostat on/off"),
                                   [panel] { panel->BtnThermoStopStartOnClick(); });
  // Unbound reads as nullopt, so the tooltip falls back to the hint and the state is not checked.
  thermostat->Checked = [&s]() -> std::optional<bool> {
    if (!IsBound(s, grThermostatActive)) return std::nullopt;
    return !ThermostatOff(s);
  };
  TAccessInfo *limit =
      button(AForm.btnFanLimit, TRoomPanel::tr("Fan speed limit"), [panel] { panel->BtnLimOnMouseDown(); });
  // An unbound limit gives empty text; the fixed hint still shows as the tooltip.
  limit->Text = [&s] {
    return IsBound(s, grFanLimit) ? TRoomPanel::tr("%1 of 3").arg(FanStep(s, grFanLimit)) : QString();
  };
  button(AForm.btnFanMax, TRoomPanel::tr("Fan max"), [panel] { panel->btnFanMaxMouseDown(); });
  button(AForm.btnOpenDoor, TRoomPanel::tr("Door opener"), [panel] { panel->BtnOpenDoorOnClick(); });

  // Name and Designed are untranslated sources marked with QT_TRANSLATE_NOOP; tr translates them
  // when each row is used.
  struct TReadingRow {
    TValueReading &Reading;
    TMDLabel *Caption;
    int Role;
    TValueReadingKind Kind;
    const char *Name, *Designed;
  };
  const TReadingRow readings[] = {
      {AForm.Outdoor, AForm.lblOutdoor, grOutdoorTemperature, vrTemperature,
       QT_TRANSLATE_NOOP("TRoomPanel", "Outdoor temperature"), QT_TRANSLATE_NOOP("TRoomPanel", "outdoor")},
      {AForm.Humidity, AForm.lblHumidity, grRelativeHumidity, vrHumidity,
       QT_TRANSLATE_NOOP("TRoomPanel", "Relative humidity"), QT_TRANSLATE_NOOP("TRoomPanel", "humidity")},
      {AForm.Indoor, AForm.lblIndoor, grIndoorTemperature, vrTemperature,
       QT_TRANSLATE_NOOP("TRoomPanel", "Indoor temperature"), QT_TRANSLATE_NOOP("TRoomPanel", "indoor")},
      {AForm.Setpoint, AForm.lblSetpoint, grThermostatSetpoint, vrSetpoint, QT_TRANSLATE_NOOP("TRoomPanel", "Setpoint"),
       QT_TRANSLATE_NOOP("TRoomPanel", "setpoint")},
  };
  // The reading's label gets the value description; its caption label gets a nameless one whose
  // Caption is its words. That second one stays out of Described, so Announce never updates it.
  for (const TReadingRow &r : readings) {
    auto *info = describe(r.Reading.Label, QAccessible::StaticText, TRoomPanel::tr(r.Name));
    // Role and kind are copied so that the lambda does not hold the loop's reference into the
    // local array, which ends with this function.
    const int role = r.Role;
    const TValueReadingKind kind = r.Kind;
    info->Text = [&s, role, kind] { return ReadingWords(s, role, kind); };
    TValueReading *reading = &r.Reading;
    // A reading counts as available only while its overlay is hidden.
    info->Available = [reading] { return reading->Overlay->isHidden(); };
    info->Caption = CaptionFromSettings(r.Caption, TRoomPanel::tr(r.Designed));
    auto *caption = new TAccessInfo(r.Caption, QAccessible::StaticText, QString());
    TMDLabel *label = r.Caption;
    caption->Caption = [label] { return Plain(label->Caption()); };
  }

  // Pictures only: areas over them carry their words.
  auto *presence = describe(InfoArea(&APanel, kPresenceBounds, "presenceTimer"), QAccessible::StaticText,
                            TRoomPanel::tr("Presence timer"));
  presence->Text = [&s] {
    std::int32_t seconds = 0;
    return RoleValue(s, grPresenceTimer, seconds) ? PresenceText(seconds) : TRoomPanel::tr("no value");
  };
  presence->Available = usable(grPresenceTimer);
  QLabel *presenceCaption = AForm.lblPresence, *doorCaption = AForm.lblOpen;
  // The designed caption gives empty, so Title keeps "Presence timer"; a changed one gives its
  // words.
  presence->Caption = [presenceCaption] {
    return presenceCaption->text() == TRoomPanel::tr("presence") ? QString() : presenceCaption->text().simplified();
  };
  // The door button was described by the button helper above, so Of finds that description here.
  TAccessInfo::Of(AForm.btnOpenDoor)->Caption = [doorCaption] {
    return doorCaption->text() == TRoomPanel::tr("open") ? QString() : doorCaption->text().simplified();
  };
  auto *hvac = describe(InfoArea(&APanel, kHvacBounds, "indicatorHvac"), QAccessible::Indicator,
                        TRoomPanel::tr("Heating or cooling"));
  hvac->Text = [&s] {
    switch (HvacMode(s)) {
      case hmHeating: return TRoomPanel::tr("Heating");
      case hmCooling: return TRoomPanel::tr("Cooling");
      default: return TRoomPanel::tr("off");
    }
  };
  hvac->Available = usable(grIndicatorHvac);
  // One transparent area per entry of kIndicators, each read as "on" or "off" from its role.
  for (const TIndicatorPlace &i : kIndicators) {
    auto *info = describe(InfoArea(&APanel, i.Bounds, i.ObjectName), QAccessible::Indicator, TRoomPanel::tr(i.Name));
    const int role = i.Role;
    info->Text = [&s, role] { return RoleOn(s, role) ? TRoomPanel::tr("on") : TRoomPanel::tr("off"); };
    info->Available = usable(role);
  }
  auto *fan =
      describe(InfoArea(&APanel, kFanCoilBounds, "fanCoil"), QAccessible::Indicator, TRoomPanel::tr("Fan speed"));
  // With speed 2 and limit 3 this gives "2 of 3, limit 3"; a bound limit is added even when the
  // speed has no value.
  fan->Text = [&s] {
    QString words =
        IsBound(s, grFanSpeed) ? TRoomPanel::tr("%1 of 3").arg(FanStep(s, grFanSpeed)) : TRoomPanel::tr("no value");
    if (IsBound(s, grFanLimit)) words = TRoomPanel::tr("%1, limit %2").arg(words).arg(FanStep(s, grFanLimit));
    return words;
  };
  fan->Available = usable(grFanSpeed);
  // New children stack above older siblings, so the ring is raised again above the areas just
  // added.
  if (AForm.FocusRing) AForm.FocusRing->raise();
}

// Called repeatedly: refreshes tooltips and sends accessibility events only for what changed since
// the last call with a screen reader active.
void Announce(TPanelForm &AForm) {
  const bool active = QAccessible::isActive();
  for (TAccessInfo *info : AForm.Described) {
    QWidget *widget = info->Widget();
    // A tooltip without a hint tells the value's words; the rest only serves
    // a screen reader, and without one nobody hears it.
    const bool hinted = !info->Hint.isEmpty();
    if (hinted && !active) continue;
    const QString text = info->Text ? info->Text() : QString();
    const QString tip = hinted ? info->Hint : info->ToolTip(text);
    // A tooltip is set only when it differs, so an unchanged value costs no update.
    if (widget->toolTip() != tip) widget->setToolTip(tip);
    if (!active) continue;
    const std::optional<bool> checked = info->Checked ? info->Checked() : std::nullopt;
    const bool available = info->Available();
    // A slider sends its new number; anything else sends a description change, because its words
    // are also its description.
    if (text != info->LastText) {
      if (info->Number) {
        QAccessibleValueChangeEvent event(widget, info->Number().value_or(0));
        QAccessible::updateAccessibility(&event);
      } else {
        // The words of a reading are its value and its description.
        QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
      }
    }
    // One event names only the flags that changed: checked, disabled, or both.
    if (checked != info->LastChecked || available != info->LastAvailable) {
      QAccessible::State changes;
      changes.checked = checked != info->LastChecked;
      changes.disabled = available != info->LastAvailable;
      QAccessibleStateChangeEvent event(widget, changes);
      QAccessible::updateAccessibility(&event);
    }
    // These values advance only while a screen reader is active, so the first call after one
    // starts compares against the values from the last active call.
    info->LastText = text;
    info->LastChecked = checked;
    info->LastAvailable = available;
  }
}
