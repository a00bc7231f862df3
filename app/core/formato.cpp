/*
 * Writes numbers, money and dates in the Argentine form and reads typed amounts back. Decimal
 * output rests on unidades, which turns a value into a whole count of its smallest unit; rounding
 * is thus decided in one place, the rest is integer division, and the sign is added last. Input
 * rests on leer, which settles which mark is the decimal one and which groups thousands before it
 * converts.
 */
#include "core/formato.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace formato {

namespace {

/// |@p valor| in units of 10^-@p decimales, rounded half away from zero on its shortest decimal
/// text (the digits the value was written with), not on its binary value.
std::optional<qint64> unidades(double valor, int decimales)
{
    const double escala = std::pow(10.0, decimales);
    // Under 9.0e15 the count fits qint64 and stays below 2^53, so centavos can turn it back into a
    // double exactly. Larger, infinite and NaN values give nothing, and each caller has its own
    // fallback.
    if (!std::isfinite(valor) || std::fabs(valor) * escala >= 9.0e15)
        return std::nullopt;
    // With two decimals, 1.005 is read as "1" and "005": 100 units, and the next digit 5 makes
    // 101, so 1.01. Its binary value lies slightly below 1.005 and would round down to 1.00.
    const QString texto = QString::number(std::fabs(valor), 'f', QLocale::FloatingPointShortest);
    const qsizetype punto = texto.indexOf(u'.');
    const QString entero = punto < 0 ? texto : texto.left(punto);
    QString decimalesTexto = punto < 0 ? QString() : texto.mid(punto + 1);
    // Pads with zeros on the right to one digit more than is kept, so the rounding digit exists:
    // 2.5 becomes "500" and gives 250 units.
    decimalesTexto = decimalesTexto.leftJustified(decimales + 1, u'0');
    qint64 n = entero.toLongLong() * static_cast<qint64>(escala) + decimalesTexto.left(decimales).toLongLong();
    // Adding to the whole count carries by itself: 0.999 gives 99 units, then 100, which is 1.00.
    if (decimalesTexto.at(decimales) >= u'5')
        ++n;
    return n;
}

QString agrupado(qint64 entero)
{
    static const QLocale argentina(QLocale::Spanish, QLocale::Argentina);
    QString texto = argentina.toString(entero);
    // Whatever the locale data says, the shop reads "." for thousands.
    texto.replace(argentina.groupSeparator(), u"."_s);
    return texto;
}

/// @p valor with at most @p decimales decimals and no trailing zeros, "," as the decimal mark.
QString sinCeros(double valor, int decimales)
{
    const auto n = unidades(valor, decimales);
    if (!n)
        return QString::number(valor, 'g', 15).replace(u'.', u',');
    const qint64 escala = static_cast<qint64>(std::pow(10.0, decimales));
    QString texto = QString::number(*n / escala);
    // The division loses leading zeros, so they are put back before trailing ones are cut: 0.05
    // with three decimals is 50 units, "050", then "05", and shows "0,05" instead of "0,5".
    QString resto = QString::number(*n % escala).rightJustified(decimales, u'0');
    while (resto.endsWith(u'0'))
        resto.chop(1);
    if (!resto.isEmpty())
        texto += u',' + resto;
    // A negative value that rounds to nothing shows no sign: -0.0004 with three decimals is "0".
    return (valor < 0 && *n != 0 ? u"-"_s : QString()) + texto;
}

bool grupos(QStringView entero, QChar separador)
{
    const auto partes = entero.split(separador);
    // The first group has one to three digits and the later ones exactly three: "1.234.567"
    // passes, "1234.567" and "1.23" do not.
    if (partes.first().isEmpty() || partes.first().size() > 3)
        return false;
    for (qsizetype i = 1; i < partes.size(); ++i)
        if (partes.at(i).size() != 3)
            return false;
    return true;
}

/// The number in @p texto under the rules of leerImporte (@p importe) or leerCantidad.
std::optional<double> leer(QStringView texto, const QString& simbolo, bool importe)
{
    QString limpio;
    // isSpace also covers the non-breaking space, so the output of dineroEnTexto can be read back.
    for (const QChar c : texto)
        if (!c.isSpace())
            limpio.append(c);
    // Taken out before the sign is looked at, so "-$ 5" and "$ -5" both give -5. The symbol loses
    // its own spaces first because limpio has none left to match.
    if (!simbolo.isEmpty())
        limpio.remove(QString(simbolo).remove(u' '));
    bool negativo = false;
    if (limpio.startsWith(u'-') || limpio.startsWith(u'+')) {
        negativo = limpio.startsWith(u'-');
        limpio.remove(0, 1);
    }
    if (limpio.isEmpty())
        return std::nullopt;
    for (const QChar c : limpio)
        if (!c.isDigit() && c != u'.' && c != u',')
            return std::nullopt;
    if (std::none_of(limpio.cbegin(), limpio.cend(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;

    const qsizetype puntos = limpio.count(u'.');
    const qsizetype comas = limpio.count(u',');
    QChar decimal;
    QChar grupo;
    // With both marks present the last one is the decimal: "1.234,50" and "1,234.50" both give
    // 1234.5.
    if (puntos > 0 && comas > 0) {
        decimal = limpio.lastIndexOf(u'.') > limpio.lastIndexOf(u',') ? u'.' : u',';
        grupo = decimal == u'.' ? u',' : u'.';
    } else if (puntos + comas == 1) {
        // A single mark is ambiguous. As money "1.234" gives 1234, but "0.125" and ".500" stay
        // decimals, since a thousands figure does not start with a zero or with the mark; "12.50"
        // has only two digits after it. As a quantity "1.234" stays 1.234.
        const QChar marca = puntos ? u'.' : u',';
        const qsizetype pos = limpio.indexOf(marca);
        // For money "1.234" is a thousand and more: no amount has three decimals.
        const bool miles = importe && limpio.size() - pos - 1 == 3 && pos > 0 && limpio.at(0) != u'0';
        (miles ? grupo : decimal) = marca;
    } else if (puntos + comas > 1) {
        // The same mark twice or more can only group thousands, so "1.234.567" has no decimal
        // part.
        grupo = puntos ? u'.' : u',';
    }
    // Refuses mixtures such as "1.234,5,6", where the decimal mark appears twice.
    if (!decimal.isNull() && limpio.count(decimal) != 1)
        return std::nullopt;

    const qsizetype pos = decimal.isNull() ? -1 : limpio.indexOf(decimal);
    QString entero = pos < 0 ? limpio : limpio.left(pos);
    const QString fraccion = pos < 0 ? QString() : limpio.mid(pos + 1);
    if (!grupo.isNull() && entero.contains(grupo)) {
        if (!grupos(entero, grupo))
            return std::nullopt;
        entero.remove(grupo);
    }
    if (entero.isEmpty() && fraccion.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The text is rebuilt with a point for the C locale, and a missing side becomes zero: ",5" is
    // read as "0.5" and "5," as "5.0".
    const double valor = QLocale::c().toDouble(
        (entero.isEmpty() ? u"0"_s : entero) + u'.' + (fraccion.isEmpty() ? u"0"_s : fraccion), &ok);
    if (!ok || !std::isfinite(valor))
        return std::nullopt;
    return negativo ? -valor : valor;
}

} // namespace

double centavos(double valor)
{
    const auto n = unidades(valor, 2);
    if (!n)
        return valor;
    const double redondeado = static_cast<double>(*n) / 100.0;
    return valor < 0 ? -redondeado : redondeado;
}

QString importe(double valor)
{
    const auto n = unidades(valor, 2);
    if (!n)
        return QString::number(valor, 'f', 2).replace(u'.', u',');
    // 1234.05 is 123405 units: "1.234" from the division, and the remainder 5 padded to "05".
    const QString texto = agrupado(*n / 100) + u',' + QString::number(*n % 100).rightJustified(2, u'0');
    return valor < 0 && *n != 0 ? u'-' + texto : texto;
}

QString dinero(double valor, const QString& simbolo)
{
    if (simbolo.isEmpty())
        return importe(valor);
    const QString texto = importe(valor);
    // The sign goes before the symbol, as in "-$ 1.234,50", so it is cut from the figure and put
    // in front.
    return texto.startsWith(u'-') ? u'-' + simbolo + u' ' + texto.mid(1) : simbolo + u' ' + texto;
}

QString dineroEnTexto(double valor, const QString& simbolo)
{
    // The non-breaking space keeps symbol and figure on one line when the text wraps.
    return dinero(valor, simbolo).replace(u' ', QChar(0x00A0));
}

QString cantidad(double valor)
{
    return sinCeros(valor, 3);
}

QString entero(qint64 valor)
{
    return agrupado(valor);
}

QString porcentaje(double valor)
{
    return sinCeros(valor, 2) + u" %"_s;
}

QString fecha(const QDate& dia)
{
    return dia.toString(u"dd/MM/yyyy"_s);
}

QString fechaHora(const QDateTime& momento)
{
    return momento.toString(u"dd/MM/yyyy HH:mm"_s);
}

QString fechaGuardada(const QString& texto)
{
    const QString limpio = texto.trimmed();
    // Ten characters are taken as a date alone: "2026-12-17" shows "17/12/2026", and an impossible
    // day such as "2026-02-30" comes back unchanged.
    if (limpio.size() == 10) {
        const QDate dia = QDate::fromString(limpio, Qt::ISODate);
        return dia.isValid() ? fecha(dia) : texto;
    }
    // The length test comes first because it makes at(4) and at(10) valid. "2026-12-17T09:30:15"
    // shows "17/12/2026 09:30"; whatever follows the minutes is dropped.
    if (limpio.size() >= 16 && limpio.at(4) == u'-' && (limpio.at(10) == u' ' || limpio.at(10) == u'T')) {
        const QDate dia = QDate::fromString(limpio.left(10), Qt::ISODate);
        const QTime hora = QTime::fromString(limpio.mid(11, 5), u"HH:mm"_s);
        // Shown as stored: a stored time is the shop's local time already, and no time zone is asked.
        if (dia.isValid() && hora.isValid())
            return fecha(dia) + u' ' + hora.toString(u"HH:mm"_s);
    }
    return texto;
}

std::optional<double> leerImporte(QStringView texto, const QString& simbolo)
{
    return leer(texto, simbolo, true);
}

std::optional<double> leerCantidad(QStringView texto)
{
    // Without the money rule a lone mark is always the decimal one, since a quantity may have
    // three decimals.
    return leer(texto, {}, false);
}

} // namespace formato
