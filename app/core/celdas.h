#pragma once

#include <QString>
#include <QVariant>

/// The display texts of the record tables' cells, from the values the data store returns
/// (qlonglong, double, QString or null). Never depends on the process locale.
namespace celdas {

/// The value's own text: empty for null or the empty text; an integer in decimal digits; a real in
/// its shortest form that reads back as the same value, always with a point (100.0, 99.99, 0.5).
QString plain(const QVariant& value);

/// An amount in the shop's money form with @p simbolo ("$ 1.234,50", formato::dinero); empty for
/// null or the empty text; a text that is not a number shows unchanged.
QString money(const QString& simbolo, const QVariant& value);

/// A VAT rate as a percentage ("21 %", "10,5 %"); a text that is not a number shows unchanged.
QString rate(const QVariant& value);

/// A quantity (units in, units out, stock) without needless decimals ("12", "2,5", "0,125"): null
/// shows "0"; a number, or a text of decimal digits with at most one point, is shown so; any other
/// text shows unchanged.
QString quantity(const QVariant& value);

/// A date stored year-month-day (a sale's, an expiry) shown "17/12/2026"; a text that is not a date
/// ("No aplica") shows unchanged.
QString fecha(const QVariant& value);

} // namespace celdas
