#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class QDate;
class QDateTime;

/// How the shop program shows money, quantities, percentages and dates, and how it reads the
/// numbers a shopkeeper types. The Argentine forms: "." groups thousands, "," marks decimals.
/// Stored values stay numbers and ISO dates; exported files and the electronic invoice keep their
/// own forms. Never depends on the process locale.
namespace formato {

/// @p valor rounded to the cent, half a cent away from zero, as it is written (1.005 → 1.01, even
/// though its binary value lies just below). Sums in binary come back as the cents they mean.
double centavos(double valor);

/// Money with the shop's currency symbol: "$ 1.234,50"; two decimals always, the minus before the
/// symbol ("-$ 1.019,40"). An empty symbol gives the amount alone ("1.234,50").
QString dinero(double valor, const QString& simbolo);

/// dinero() inside a sentence: the symbol and its amount joined by a non-breaking space
/// ("$\u00A0131.667,36"), so a message box, which wraps its text at blanks, never leaves the symbol
/// at the end of a line.
QString dineroEnTexto(double valor, const QString& simbolo);

/// The amount of dinero() without the symbol: "1.234,50", "-1.019,40".
QString importe(double valor);

/// A quantity without needless decimals, at most three: "2", "2,5", "0,125". No thousands
/// grouping, so the text reads back as the same quantity ("1500" and "1,5" are never confused).
QString cantidad(double valor);

/// A count (products, sales, bytes) with its thousands grouped: "7", "1.234", "1.234.567".
QString entero(qint64 valor);

/// A percentage, at most two decimals: "21 %", "10,5 %".
QString porcentaje(double valor);

/// "17/12/2026".
QString fecha(const QDate& dia);

/// "17/12/2026 16:25".
QString fechaHora(const QDateTime& momento);

/// A stored date ("2026-12-17") or timestamp ("2026-12-17 16:25:03") in the display form of
/// fecha() or fechaHora(); any other text (an expiry "No aplica", an empty one) unchanged.
QString fechaGuardada(const QString& texto);

/// An amount as the shop types or reads one: "1.234,50", "1234,50", "1234.50", "$ 1.234,50",
/// "-1.019,40" are all read. The last "," or "." followed by one or two digits is the decimal
/// mark; "." or "," between groups of three digits groups thousands ("1.234" is 1234). Blanks and
/// @p simbolo are ignored. Nothing for any other text (empty, letters, "1,2,3", "1.23.4").
std::optional<double> leerImporte(QStringView texto, const QString& simbolo = {});

/// A quantity as typed: "2,5" and "2.5" are 2.5, "0,125" is 0.125 (a single "." or "," is always
/// the decimal mark); "1.234,5" with both marks groups thousands. Nothing for any other text.
std::optional<double> leerCantidad(QStringView texto);

} // namespace formato
