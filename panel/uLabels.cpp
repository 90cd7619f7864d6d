// The panel's texts: the four large value readings, the nine captions from
// the settings, and the room temperature in whole degrees for the tray.
#include "panel/uRoomPanel.h"

#include "model/uSettingsTemplate.h"
#include "panel/uPanelForm.h"
#include "panel/uPanelRoles.h"
#include "panel/uValueText.h"
#include "settings/uSettings.h"
#include "widgets/FontMap.h"
#include "widgets/MD_Label.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using namespace panel;

// ---------------------------------------------------------------------------
// Reading texts

namespace {

// A reading is written the person's way (21,5 in German, French and Italian);
// the values stored and sent are numbers, never these texts.
QString DecimalPoint() { return QLocale().decimalPoint(); }

}  // namespace

TReadingParts PlaceholderParts() { return {QStringLiteral("--") + DecimalPoint(), QStringLiteral("-")}; }

TReadingParts ReadingParts(TValueReadingKind AKind, std::int32_t AValue) {
  if (AKind == vrHumidity) {
    if (AValue < 0 || AValue > 100) return {QStringLiteral("**%"), QString()};
    return {QString::number(AValue), QString()};
  }
  if (AKind == vrTemperature && (AValue < -999 || AValue > 999))
    return {QStringLiteral("**") + DecimalPoint(), QStringLiteral("*")};
  // Between -0.9 and -0.1 the quotient 0 carries no sign of its own.
  QString whole = QString::number(AValue / 10) + DecimalPoint();
  if (AValue >= -9 && AValue <= -1) whole.prepend(QLatin1Char('-'));
  return {whole, QString::number(std::abs(AValue % 10))};
}

TReadingParts UnboundReadingParts(TValueReadingKind AKind) {
  if (AKind == vrHumidity) return {QStringLiteral("--"), QString()};
  return PlaceholderParts();
}

QString ReadingMarkup(const TReadingParts &AParts, int AWholeSize) {
  // The fraction keeps its designed proportion to the integer part.
  const int fractionSize =
      AWholeSize == kReadingWholeSize
          ? kReadingFractionSize
          : std::max(1, int(std::lround(AWholeSize * double(kReadingFractionSize) / kReadingWholeSize)));
  return QStringLiteral("<b><fs:%1>").arg(AWholeSize) + AParts.Whole +
         QStringLiteral("</fs><fs:%1>").arg(fractionSize) + AParts.Fraction + QStringLiteral("</fs><b>");
}

int FirstBaseline(const TMDLabel &ALabel) {
  if (ALabel.Lines().empty()) return 0;
  const auto &line = *ALabel.Lines().front();
  return line.FLineHeight - line.FMaxDescent;
}

namespace {

bool FitsOnOneLine(const TMDLabel &ALabel) {
  return ALabel.LinesCount() == 1 && ALabel.Lines().front()->FLineWidth <= ALabel.width();
}

}  // namespace

void ShowReading(TValueReading &AReading, const TReadingParts &AParts) {
  TMDLabel &label = *AReading.Label;
  // Repaints come about once a second, mostly with the same parts: trying the
  // sizes again would lay the text out several times for the same caption.
  if (AReading.ShownParts == AParts && label.Caption() == AReading.ShownCaption) return;
  label.SetCaption(ReadingMarkup(AParts));
  // A winter temperature or a high setpoint may not fit at the designed
  // sizes; the label would wrap it and grow over the sliders below. One point
  // smaller at a time, the first size that fits is the largest.
  for (int size = kReadingWholeSize - 1; size >= 1 && !FitsOnOneLine(label); --size)
    label.SetCaption(ReadingMarkup(AParts, size));
  const int top = AReading.Top + AReading.Baseline - FirstBaseline(label);
  if (label.y() != top) label.move(label.x(), top);
  AReading.ShownParts = AParts;
  AReading.ShownCaption = label.Caption();
}

QFont FittingFont(const QFont &ADesigned, const QString &AText, int AWidth) {
  QFont font = ADesigned;
  const int designed = ADesigned.pixelSize();
  if (designed <= 0) return font;
  for (int size = designed; size > 6; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).horizontalAdvance(AText) <= AWidth) break;
  }
  return font;
}

// A plain caption in the largest font up to its designed one that holds its
// text; the designed font is kept on the label for the next text.
void FitCaption(QLabel *ALabel, const QString &AText) {
  ALabel->setText(AText);
  QVariant designed = ALabel->property("designedFont");
  if (!designed.isValid()) {
    designed = ALabel->font();
    ALabel->setProperty("designedFont", designed);
  }
  ALabel->setFont(FittingFont(designed.value<QFont>(), AText, ALabel->contentsRect().width()));
}

QString PresenceText(std::optional<std::int32_t> ASeconds) {
  if (!ASeconds) return QStringLiteral("--:--");
  const std::int32_t seconds = std::max(*ASeconds, 0);
  return QString::asprintf("%d:%02d", seconds / 60, seconds % 60);
}

std::int32_t WholeDegrees(double ATenths) {
  const double degrees = std::nearbyint(ATenths / 10.0);  // the default rounding: halves to even
  if (std::isnan(degrees)) return 0;
  if (degrees <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (degrees >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(degrees);
}

// ---------------------------------------------------------------------------

namespace {

void ShowOverlay(TValueReading &AReading, bool ARaise) {
  if (ARaise) AReading.Overlay->raise();
  AReading.Overlay->show();
  AReading.Label->hide();
}

void ShowText(TValueReading &AReading, const TReadingParts &AParts) {
  AReading.Overlay->hide();
  ShowReading(AReading, AParts);
  AReading.Label->show();
}

}  // namespace

void TRoomPanel::DrawValueLabels(bool AError) {
  TPanelForm &f = *fPanel;
  struct TRow {
    int Role;
    TValueReading &Reading;
    TValueReadingKind Kind;
  };
  const TRow rows[] = {
      {grOutdoorTemperature, f.Outdoor, vrTemperature},
      {grRelativeHumidity, f.Humidity, vrHumidity},
      {grIndoorTemperature, f.Indoor, vrTemperature},
      {grThermostatSetpoint, f.Setpoint, vrSetpoint},
  };
  for (const TRow &row : rows) {
    const bool setpoint = row.Role == grThermostatSetpoint;
    std::int32_t value = 0;
    if (!IsNameValid(fSession, row.Role) && !IsNameEmpty(fSession, row.Role)) {
      ShowOverlay(row.Reading, setpoint);
    } else if (IsNameEmpty(fSession, row.Role)) {
      ShowText(row.Reading, PlaceholderParts());
    } else if (AError) {
      ShowOverlay(row.Reading, true);
    } else if (!RoleValue(fSession, row.Role, value)) {
      // Unbound, or a value without a numeric reading after a failed read.
      ShowText(row.Reading, UnboundReadingParts(row.Kind));
    } else if (setpoint && ThermostatOff(fSession)) {
      ShowText(row.Reading, PlaceholderParts());  // the thermostat is off
    } else {
      ShowText(row.Reading, ReadingParts(row.Kind, value));
    }
  }
}

// ---------------------------------------------------------------------------
// Tray temperature

namespace {

// Every pixel of the bottom-left pixel's colour made transparent; all others,
// black included, stay opaque in their own colour.
QImage KeyOutBackground(const QImage &ABitmap) {
  if (ABitmap.isNull()) return QImage();
  QImage picture = ABitmap.convertToFormat(QImage::Format_ARGB32);
  const QRgb background = picture.pixel(0, picture.height() - 1);
  for (int y = 0; y < picture.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (line[x] == background) line[x] = qRgba(0, 0, 0, 0);
  }
  return picture;
}

}  // namespace

QIcon TRoomPanel::MakeTemperatureIcon(const QImage &ABitmap) {
  const QImage picture = KeyOutBackground(ABitmap);
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

void TRoomPanel::UpdateTrayTemperature() {
  constexpr int kIconSize = 16;
  QImage bitmap(kIconSize, kIconSize, QImage::Format_ARGB32);
  bitmap.fill(QColor(0xC0, 0xC0, 0xC0));  // silver; the icon makes it transparent

  const TRuredVar *indoor = BoundVar(fSession, grIndoorTemperature);
  double tenths = 0;
  if (!indoor || !indoor->Value().TryToDouble(tenths)) return;
  const std::int32_t degrees = WholeDegrees(tenths);
  if (degrees == fRoomTemp) return;
  fRoomTemp = degrees;

  {
    QPainter painter(&bitmap);
    // Plain pixels: at this size smoothed edges would leave a silver fringe.
    QFont font = PanelFont("Tahoma", PointsToPixels(8));
    font.setStyleStrategy(QFont::NoAntialias);
    const QString text = QString::number(degrees) + QChar(0x00B0);
    // Three characters must fit the 16 pixels: narrow the font if they do not.
    if (QFontMetrics(font).horizontalAdvance(text) > kIconSize) font.setStretch(QFont::Condensed);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 1, kIconSize + 8, kIconSize), Qt::AlignLeft | Qt::AlignTop, text);
  }
  fPanel->TrayPicture = KeyOutBackground(bitmap);
  emit TrayIconChanged(MakeTemperatureIcon(bitmap));
}

QImage TRoomPanel::TrayTemperaturePicture() const { return fPanel->TrayPicture; }

// ---------------------------------------------------------------------------
// Captions

void TRoomPanel::ReadCaptions() {
  TPanelForm &f = *fPanel;
  TSettings &settings = fSession.Settings();
  settings.Reload();
  // A missing key keeps every caption's designed text; a missing value empties
  // its caption; a value that is not text throws, and the captions after it
  // keep what they show. A value that is the designed English text, as
  // duradez-ctl setup and the demo write it, stands for the designed caption
  // and is shown in the person's language; any other text is shown as written.
  TMDLabel *const markup[] = {f.lblOutdoor, f.lblHumidity, f.lblIndoor, f.lblSetpoint};
  QLabel *const plain[] = {f.lblLights, f.lblBlinds, f.lblPresence, f.lblFan, f.lblOpen};
  std::size_t m = 0, p = 0;
  for (std::size_t i = 0; i < SettingsCaptionCount; ++i) {
    const std::optional<std::string> caption = settings.Caption(i);
    if (!caption) return;
    const char *designed = SettingsCaptions()[i].Designed;
    const QString text =
        *caption == designed ? QCoreApplication::translate("TRoomPanel", designed) : QString::fromStdString(*caption);
    if (SettingsCaptions()[i].Markup)
      markup[m++]->SetCaption(text);
    else
      FitCaption(plain[p++], text);
  }
}
