#include "tools/checks/inputchecks.h"

#include "data/conexion.h"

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
