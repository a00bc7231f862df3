#include "data/lote.h"

#include "data/conexion.h"
#include "data/sqlite_util.h"

#include <SQLiteCpp/Statement.h>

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

SQLite::Statement& Lote::sentencia(const QString& sql, const QVariantList& params)
{
    auto it = mSentencias.find(sql);
    if (it == mSentencias.end()) {
        if (mSentencias.size() >= 64)
            mSentencias.clear();
        auto st = std::make_unique<SQLite::Statement>(*mCon, sql.toStdString());
        const int marcas = placeholders(*st);
        it = mSentencias.emplace(sql, Sentencia{std::move(st), marcas}).first;
    }
    SQLite::Statement& st = *it->second.st;
    // Reset in any case: a statement that failed last time must be reset before it runs again.
    st.tryReset();
    st.clearBindings();
    bindCounted(st, params, it->second.marcas);
    return st;
}

bool Lote::ejecutar_cons(const QString& sql, const QVariantList& params)
{
    exigirTransaccion();
    try {
        SQLite::Statement& st = sentencia(sql, params);
        while (st.executeStep()) {
        }
        st.tryReset();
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
        SQLite::Statement& st = sentencia(sql, params);
        Rows rows = rowsOf(st);
        st.tryReset();
        return rows;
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
