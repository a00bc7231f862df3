/*
 * Turns stored cell values into display text. The numeric formatters first settle null and empty
 * values, then ask number() for a double and hand it to formato, and fall back on the plain text
 * when there is no number. Dates skip the number step and reach formato as plain text.
 */
#include "core/celdas.h"

#include "core/formato.h"

#include "korvent/utils/numtext.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace celdas {

namespace {

bool isReal(const QVariant& value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return true;
    default:
        return false;
    }
}

/// The value as a number when it is one, or a text the rule accepts as one.
std::optional<double> number(const QVariant& value, bool digitsOnly)
{
    if (isReal(value) || isInteger(value))
        return value.toDouble();
    const QString text = value.toString();
    if (digitsOnly) {
        static const QRegularExpression digits(u"^(\\d+\\.?\\d*|\\.\\d+)$"_s);
        if (!digits.match(text).hasMatch())
            return std::nullopt;
    }
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    return ok && std::isfinite(parsed) ? std::optional<double>(parsed) : std::nullopt;
}

} // namespace

QString plain(const QVariant& value)
{
    if (value.isNull())
        return {};
    // QVariant::toString would drop the point of a whole real and show 100.0 as "100".
    if (isReal(value))
        return QString::fromStdString(korvent::reprFloat(value.toDouble()));
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

QString money(const QString& simbolo, const QVariant& value)
{
    if (value.isNull() || plain(value).isEmpty())
        return {};
    const auto amount = number(value, false);
    return amount ? formato::dinero(*amount, simbolo) : plain(value);
}

QString rate(const QVariant& value)
{
    if (value.isNull() || plain(value).isEmpty())
        return {};
    const auto rate = number(value, false);
    return rate ? formato::porcentaje(*rate) : plain(value);
}

QString quantity(const QVariant& value)
{
    if (value.isNull())
        return u"0"_s;
    const QString text = plain(value);
    if (text.isEmpty())
        return {};
    // The strict rule applies to texts only: a stored number -2.5 shows "-2,5", while the text
    // "-2.5" stays as it is.
    const auto amount = number(value, true);
    return amount ? formato::cantidad(*amount) : text;
}

QString fecha(const QVariant& value)
{
    return formato::fechaGuardada(plain(value));
}

} // namespace celdas
