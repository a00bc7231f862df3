#include "data/lote.h"

#include "data/conexion.h"
#include "data/sqlite_util.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

Lote::Lote() : mCon(std::make_unique<Conexion>(Database::ruta_archivo(), Conexion::Apertura::Existente))
{
    try {
        // IMMEDIATE takes the write lock now, so a busy database is found before any work is done.
        mCon->base().exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("No se pudo iniciar la transacción: ") + e.what());
    }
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
        const Sentencia st = mCon->sentencia(sql, params);
        while (st->executeStep()) {
        }
        return false;
    } catch (const SQLite::Exception& e) {
        // SQLite undoes the failed statement alone, unless the failure was grave enough to end
        // the transaction: then later statements would commit on their own, one by one.
        printLine(kQueryError + message(e));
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
        printLine(kQueryError + message(e));
        exigirTransaccion();
        return {};
    }
}

void Lote::commit()
{
    exigirTransaccion();
    try {
        mCon->base().exec("COMMIT");
        mTerminado = true;
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("No se pudo confirmar la transacción: ") + e.what());
    }
}
