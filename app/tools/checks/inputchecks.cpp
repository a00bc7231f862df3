#include "tools/checks/inputchecks.h"

#include "data/conexion.h"

#include <QLocale>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace checks {

bool es_numero(QStringView text)
{
    if (text.isEmpty())
        return false;
    // By code point, so digits outside the basic plane (mathematical digits) count as well.
    for (const char32_t c : text.toUcs4())
        if (QChar::digitValue(c) < 0)
            return false;
    return true;
}

bool es_email(QStringView text)
{
    return text.contains(u'@') && text.contains(u'.');
}

bool es_cuit(QStringView text)
{
    static const QRegularExpression forma(u"^([0-9]{2})-?([0-9]{8})-?([0-9])$"_s);
    const QRegularExpressionMatch match = forma.match(text.toString());
    // Dashes go both or neither: "20-12345678-6" or "20123456786".
    if (!match.hasMatch() || (text.size() != 11 && text.size() != 13))
        return false;
    const QString digitos = match.captured(1) + match.captured(2) + match.captured(3);
    static constexpr int kPesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
    int suma = 0;
    for (int i = 0; i < 10; ++i)
        suma += digitos.at(i).digitValue() * kPesos[i];
    const int resto = 11 - suma % 11;
    const int verificador = resto == 11 ? 0 : resto;
    return verificador != 10 && verificador == digitos.at(10).digitValue();
}

std::optional<double> numero_decimal(QStringView text)
{
    static const QRegularExpression forma(u"^-?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"_s);
    QString limpio = text.trimmed().toString();
    if (!forma.match(limpio).hasMatch())
        return std::nullopt;
    limpio.replace(u',', u'.');
    // "12." and ".5" are whole numbers to a shopkeeper; the reader wants digits on both sides.
    if (limpio.endsWith(u'.'))
        limpio.append(u'0');
    limpio.replace(u"-."_s, u"-0."_s);
    if (limpio.startsWith(u'.'))
        limpio.prepend(u'0');
    bool ok = false;
    const double valor = QLocale::c().toDouble(limpio, &ok);
    return ok ? std::optional<double>(valor) : std::nullopt;
}

std::optional<bool> codigo_libre(Database& db, const QString& codigo)
{
    try {
        // COUNT always gives one row when the query runs, so an empty result can only be a failure.
        const Rows rows = db.search_all(u"SELECT COUNT(*) FROM productos WHERE codigo = ?"_s, {codigo.toUpper()});
        if (rows.isEmpty() || rows.first().isEmpty())
            return std::nullopt;
        return rows.first().first().toLongLong() == 0;
    } catch (const DatabaseError& e) {
        std::printf("Error al ejecutar la consulta: %s\n", e.what());
        std::fflush(stdout);
        return std::nullopt;
    }
}

} // namespace checks
