#include "data/lote.h"

#include "data/busqueda.h"
#include "data/conexion.h"
#include "data/sqlite_util.h"
#include "data/vendidos.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

/// Reports @p error as every runner does, and ends the bulk write when it is a condition of the file
/// itself (a full disk, a failing disk, a damaged file: every later statement would meet it too), in
/// the shopkeeper's words.
void informarOTerminar(const SQLite::Exception& error)
{
    const QString texto = informarFallo(error);
    if (averia(error))
        throw DatabaseError(texto.toStdString());
}

/// The products' old values, as the search index and the quantities sold hold them, of the products
/// a lote changes or deletes while their triggers are set aside.
const QString kAntes = u"temp.productos_antes"_s;

} // namespace

Lote::Lote(Indices indices) : mCon(std::make_unique<Conexion>(Database::ruta_archivo(), Conexion::Apertura::Existente))
{
    try {
        // IMMEDIATE takes the write lock now, so a busy database is found before any work is done.
        mCon->base().exec("BEGIN IMMEDIATE");
        mAlConfirmar = indices == Indices::AlConfirmar;
        if (mAlConfirmar)
            apartarDisparadores();
    } catch (const SQLite::Exception& e) {
        throw DatabaseError("No se pudo iniciar la transacción: " + fallo(e).toStdString());
    }
}

void Lote::apartarDisparadores()
{
    // A bulk write touches far more pages than a sale: kept in memory until the commit, they are
    // written to the log once instead of spilling there again and again.
    mCon->base().exec("PRAGMA cache_size = -65536");
    mUltimoId = scalar(*mCon, u"SELECT COALESCE(MAX(id), 0) FROM productos"_s).toLongLong();
    const auto apartar = [this](const QStringList& nombres) {
        bool alguno = false;
        for (const QString& nombre : nombres) {
            const QVariant sql =
                scalar(*mCon, u"SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?"_s, {nombre});
            if (sql.isNull())
                continue; // an older database without it: the next schema check makes what it keeps
            mApartados << sql.toString();
            run(*mCon, u"DROP TRIGGER "_s + nombre);
            alguno = true;
        }
        return alguno;
    };
    mIndiceApartado = apartar(busqueda::disparadores_de_productos());
    mVendidosApartados = apartar(vendidos::disparadores_de_productos());
    // What the set-aside triggers would have taken from the rows the lote changes or deletes.
    run(*mCon, u"CREATE TEMP TABLE productos_antes (id INTEGER PRIMARY KEY, codigo, producto)"_s);
    const QString guardar = u" ON main.productos BEGIN INSERT OR IGNORE INTO productos_antes (id, codigo, producto) "
                            u"VALUES (old.id, old.codigo, old.producto); END"_s;
    run(*mCon, u"CREATE TEMP TRIGGER productos_antes_cambio AFTER UPDATE OF id, codigo, producto"_s + guardar);
    run(*mCon, u"CREATE TEMP TRIGGER productos_antes_baja AFTER DELETE"_s + guardar);
}

void Lote::ponerAlDia()
{
    if (mIndiceApartado)
        busqueda::ponerAlDia(*mCon, kAntes, mUltimoId);
    if (mVendidosApartados)
        vendidos::ponerAlDia(*mCon, kAntes, mUltimoId);
    for (const QString& sql : mApartados)
        run(*mCon, sql);
    run(*mCon, u"DROP TRIGGER temp.productos_antes_cambio"_s);
    run(*mCon, u"DROP TRIGGER temp.productos_antes_baja"_s);
    run(*mCon, u"DROP TABLE "_s + kAntes);
}

Lote::~Lote()
{
    if (mTerminado || !mCon->enTransaccion())
        return;
    // A destructor must not throw; a rollback that fails leaves the transaction to end with the
    // connection, which SQLite rolls back as well.
    mCon->base().tryExec("ROLLBACK");
}

void Lote::exigirTransaccion() const
{
    if (mTerminado)
        throw DatabaseError("La transacción ya terminó");
    if (!mCon->enTransaccion())
        throw DatabaseError("La base de datos deshizo la transacción en curso; no se guardó ningún cambio");
}

bool Lote::ejecutar_cons(const QString& sql, const QVariantList& params)
{
    exigirTransaccion();
    try {
        run(*mCon, sql, params);
        return false;
    } catch (const SQLite::Exception& e) {
        informarOTerminar(e);
        // SQLite undoes the failed statement alone, unless the failure was grave enough to end
        // the transaction: then later statements would commit on their own, one by one.
        exigirTransaccion();
        return true;
    }
}

Rows Lote::search_all(const QString& sql, const QVariantList& params)
{
    exigirTransaccion();
    try {
        return query(*mCon, sql, params);
    } catch (const SQLite::Exception& e) {
        informarOTerminar(e);
        exigirTransaccion();
        return {};
    }
}

void Lote::commit()
{
    exigirTransaccion();
    try {
        if (mAlConfirmar)
            ponerAlDia();
        mCon->base().exec("COMMIT");
        mTerminado = true;
    } catch (const SQLite::Exception& e) {
        throw DatabaseError("No se pudo confirmar la transacción: " + fallo(e).toStdString());
    }
}
