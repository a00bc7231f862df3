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

std::optional<QString> digitos_telefono(QStringView text)
{
    QString digitos;
    bool mas = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            digitos.append(c);
        } else if (c == u'+') {
            // One "+", before the number: "+54 341 …", never "54+341".
            if (mas || !digitos.isEmpty())
                return std::nullopt;
            mas = true;
        } else if (c != u' ' && c != u'-' && c != u'.' && c != u'(' && c != u')') {
            return std::nullopt;
        }
    }
    if (digitos.size() < 7 || digitos.size() > 15)
        return std::nullopt;
    return digitos;
}

bool telefono_valido(QStringView text)
{
    return digitos_telefono(text).has_value();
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
