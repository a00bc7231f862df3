#include "data/lote.h"

#include "data/conexion.h"
#include "data/sqlite_util.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {}

Lote::Lote() : mCon(std::make_unique<SQLite::Database>(openLive()))
{
    try {
        // IMMEDIATE takes the write lock now, so a busy database is found before any work is done.
        mCon->exec("BEGIN IMMEDIATE");
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("No se pudo iniciar la transacción: ") + e.what());
    }
}

Lote::~Lote()
{
    if (mTerminado || sqlite3_get_autocommit(mCon->getHandle()) != 0)
        return;
    // A destructor must not throw; a rollback that fails leaves the transaction to end with the
    // connection, which SQLite rolls back as well.
    mCon->tryExec("ROLLBACK");
}

void Lote::exigirTransaccion() const
{
    if (mTerminado)
        throw DatabaseError("La transacción ya terminó");
    if (sqlite3_get_autocommit(mCon->getHandle()) != 0)
        throw DatabaseError("La base de datos deshizo la transacción en curso; no se guardó ningún cambio");
}

bool Lote::ejecutar_cons(const QString& sql, const QVariantList& params)
{
    exigirTransaccion();
    try {
        run(*mCon, sql, params);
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
        mCon->exec("COMMIT");
        mTerminado = true;
    } catch (const SQLite::Exception& e) {
        throw DatabaseError(std::string("No se pudo confirmar la transacción: ") + e.what());
    }
}
