#pragma once

#include <QString>
#include <QVariant>

/// The display texts of the record tables' cells, from the values the data store returns
/// (qlonglong, double, QString or null). Never depends on the process locale.
namespace celdas {

/// The value's own text: empty for null or the empty text; an integer in decimal digits; a real in
/// its shortest form that reads back as the same value, always with a point (100.0, 99.99, 0.5).
QString plain(const QVariant& value);

/// @p simbolo directly followed by plain(@p value), unrounded ($100.0, $99.99).
QString money(const QString& simbolo, const QVariant& value);

/// A VAT rate: a whole rate without decimals (21), any other rounded to one decimal (10.5). A text
/// that is not a number shows unchanged.
QString rate(const QVariant& value);

/// A quantity (units in, units out, stock): null shows "0"; a number, or a text of decimal digits
/// with at most one point, shows without decimals when whole (12.0 → 12, "7.00" → 7) and otherwise
/// rounded to one decimal (3.14 → 3.1); any other text shows unchanged.
QString quantity(const QVariant& value);

/// An expiry date stored year-month-day shown day-month-year (the parts between "-" in reverse
/// order); a text without "-" ("No aplica") shows unchanged.
QString expiry(const QVariant& value);

/// A whole number without decimals (3.0 → 3), any other in its shortest form (2.5 → 2.5).
QString compact(double value);

} // namespace celdas
