#pragma once

// Helpers of the data-store tests: every test works on the real file "data/db/data.db" of its own
// working folder.

#include "data/averias.h"
#include "data/conexion.h"
#include "data/search.h"
#include "testkit_qt/danar.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datatest {

/// A fresh Database with the schema created.
inline Database freshDatabase()
{
    Database db;
    db.verificar();
    return db;
}

/// Removes the database file with its write-ahead log and the log's index, as if the program had
/// never run here. A Database that still has the old file open reports it at its next operation.
inline void removeDatabase()
{
    for (const char16_t* sufijo : {u"", u"-wal", u"-shm"})
        QFile::remove(Database::ruta_archivo() + QString::fromUtf16(sufijo));
}

/// A direct connection to the live file, for fixtures the program itself would never write.
inline SQLite::Database rawConnection()
{
    QDir().mkpath(Database::db_ruta());
    return SQLite::Database(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

/// The first value of the first row of @p sql on the live file.
inline QVariant value(const QString& sql, const QVariantList& params = {})
{
    const Rows rows = Database().search_all(sql, params);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

/// Every product name's quantity sold, added up from the sale lines themselves (each line once for
/// every product holding its code), by name; beside it the same figures as the database keeps them
/// for the best sellers. The two must always be equal.
inline std::pair<Rows, Rows> vendidosYLineas()
{
    using namespace Qt::StringLiterals;
    Database db;
    const Rows lineas = db.search_all(u"SELECT p.producto, SUM(l.cantidad) FROM registros_ventas AS l "
                                      u"JOIN productos AS p ON p.codigo = l.codigo_producto "
                                      u"GROUP BY p.producto ORDER BY p.producto"_s);
    const Rows guardados = db.search_all(u"SELECT CASE WHEN nulo THEN NULL ELSE producto END AS nombre, "
                                         u"CASE WHEN medidas > 0 THEN cantidad END FROM vendidos_por_producto "
                                         u"WHERE lineas > 0 ORDER BY nombre"_s);
    return {guardados, lineas};
}

/// What @p action writes to standard output.
inline QString stdoutOf(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return QString::fromStdString(testing::internal::GetCapturedStdout());
}

/// Runs @p body once in UTC-11 and once in UTC+13, each time on a fresh database. Stored times are
/// local; at any moment the local date differs from UTC's in one of the two zones and equals it in
/// the other, so a query that mixes UTC and local time fails in one of them. The zone the test
/// started in is restored afterwards.
inline void inTwoTimeZones(const std::function<void(Database&)>& body)
{
    const char* old = std::getenv("TZ");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    for (const char* zone : {"XXX11", "XXX-13"}) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        removeDatabase();
        Database db = freshDatabase();
        body(db);
    }
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

/// What the observer of the database's conditions hears while it lives.
class Oido
{
public:
    Oido()
    {
        averias::observar([this](const averias::Averia& a) { oidas.push_back(a); });
    }
    ~Oido() { averias::observar({}); }
    Oido(const Oido&) = delete;
    Oido& operator=(const Oido&) = delete;

    std::vector<averias::Averia> oidas;
};

/// The permission bits of @p path, as in "chmod 600".
inline int mode(const QString& path)
{
    const auto perms = std::filesystem::status(path.toStdString()).permissions();
    return static_cast<int>(perms & std::filesystem::perms::mask) & 0777;
}

/// The codes of the products the sale window's search lists for @p texto, in its order.
inline QStringList codigosEnVenta(Database& db, const QString& texto)
{
    QStringList codigos;
    for (const Row& row : Search::get_products_for_sell(db, texto))
        codigos << row.value(1).toString();
    return codigos;
}

/// Whether the full-text index @p indice agrees with the table it was built from (its own check).
inline bool indiceSano(Database& db, const QString& indice)
{
    return !db.ejecutar_cons(QStringLiteral("INSERT INTO %1 (%1) VALUES ('integrity-check')").arg(indice));
}

/// The backups made so far ("data/backup/db_backup_*.db"), oldest first: their names carry the date
/// and time. Each must be named "db_backup_AAAA-MM-DD_HHMMSS.db" (or "…_HHMMSS_N.db").
inline QStringList backups()
{
    QStringList names =
        QDir(QStringLiteral("data/backup")).entryList({QStringLiteral("db_backup_*.db")}, QDir::Files, QDir::Name);
    static const QRegularExpression forma(QStringLiteral("^db_backup_\\d{4}-\\d{2}-\\d{2}_\\d{6}(_\\d+)?\\.db$"));
    for (const QString& name : names)
        EXPECT_TRUE(forma.match(name).hasMatch()) << name.toStdString();
    for (QString& name : names)
        name.prepend(QStringLiteral("data/backup/"));
    return names;
}

} // namespace datatest

/// Lets gtest print QStrings and QVariants in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << (value.isNull() ? std::string("NULL") : value.toString().toStdString());
}
