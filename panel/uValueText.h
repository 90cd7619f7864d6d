// The markup texts of the panel's four large value readings.
#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <optional>

enum TValueReadingKind : std::uint8_t {
  vrTemperature,  // outdoor and indoor: tenths of a degree, shown within -99.9 .. 99.9
  vrSetpoint,     // tenths of a degree, every value shown
  vrHumidity,     // percent, shown within 0 .. 100
};

// The integer part (with its decimal point, for temperatures) and the fraction of a value.
struct TReadingParts {
  QString Whole;
  QString Fraction;
  bool operator==(const TReadingParts &) const = default;
};

// The reading of a role whose name is empty, or of a thermostat switched off,
// with a decimal point (the layout measures its baseline on it).
inline const TReadingParts kPlaceholderParts{QStringLiteral("--."), QStringLiteral("-")};
// The same with the decimal separator of the person's locale ("--," in German).
TReadingParts PlaceholderParts();

// The parts of a value; the integer part ends in the decimal separator of the
// person's locale (QLocale's default: "21," and "5" in German). The digits
// carry no group separators.
TReadingParts ReadingParts(TValueReadingKind AKind, std::int32_t AValue);
// The parts of a reading whose role is configured but not bound.
TReadingParts UnboundReadingParts(TValueReadingKind AKind);
// The designed sizes of a reading, in points: the integer part, the fraction.
constexpr int kReadingWholeSize = 37;
constexpr int kReadingFractionSize = 31;
// The label text: the integer part large, the fraction a little smaller.
// AWholeSize below the designed size shrinks both parts in proportion, for a
// value too wide for its label.
QString ReadingMarkup(const TReadingParts &AParts, int AWholeSize = kReadingWholeSize);

// The presence timer's text, minutes and two-digit seconds (754 -> "12:34");
// "--:--" without a value. A timer below zero has run out and shows 0:00.
QString PresenceText(std::optional<std::int32_t> ASeconds);

// The whole degrees of a temperature in tenths, rounded halves to even
// (215 -> 22, 225 -> 22, 235 -> 24); saturated at the 32-bit range.
std::int32_t WholeDegrees(double ATenths);

// The largest font, ADesigned or smaller by whole pixels, in which AText fits
// AWidth on one line, as the readings shrink: a caption or hint that is longer
// in another language is drawn smaller rather than cut.
QFont FittingFont(const QFont &ADesigned, const QString &AText, int AWidth);
class QLabel;
// Gives a plain caption AText in the largest font, up to the one it was
// designed with, that holds it on one line.
void FitCaption(QLabel *ALabel, const QString &AText);
