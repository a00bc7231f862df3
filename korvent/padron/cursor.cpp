/*
 * Runs SQL on a SQLite connection and carries values both ways between the program and the
 * database. execute() binds the parameters and takes the first step at once, so mHayFila tells
 * from then on whether a row is waiting. fetchone() copies that waiting row and steps ahead to the
 * next, and fetchall() repeats this until none is left. Library exceptions raised on the way leave
 * through errorSql().
 */
#include "korvent/padron/cursor.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

namespace korvent::padron {

namespace {

// Binds by the value's own type; indices count from 1. A list or record has no column form and
// raises TypeError, which passes through execute() untranslated.
void ligar(SQLite::Statement& st, int indice, const Valor& v)
{
    switch (v.tipo()) {
    case Valor::Tipo::Nulo:
        st.bind(indice);
        break;
    case Valor::Tipo::Logico:
        // SQLite has no boolean type, so truth values are stored as 1 and 0.
        st.bind(indice, v.as_bool() ? 1 : 0);
        break;
    case Valor::Tipo::Entero:
        st.bind(indice, static_cast<int64_t>(v.as_int()));
        break;
    case Valor::Tipo::Real:
    case Valor::Tipo::Decimal:
        st.bind(indice, v.to_double());
        break;
    case Valor::Tipo::Texto:
        st.bind(indice, v.as_text());
        break;
    case Valor::Tipo::Lista:
    case Valor::Tipo::Registro:
        throw TypeError("no se puede guardar " + v.repr() + " en la base de datos");
    }
}

// Goes by the type of the value stored in this row, not by the column's declaration, so one column
// may give different types from row to row. Blobs come out as text.
Valor columna(const SQLite::Statement& st, int indice)
{
    const SQLite::Column c = st.getColumn(indice);
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return Valor(static_cast<long long>(c.getInt64()));
    case SQLITE_FLOAT:
        return Valor(c.getDouble());
    case SQLITE_NULL:
        return Valor();
    default:
        return Valor(c.getString());
    }
}

} // namespace

Error errorSql(const SQLite::Exception& e)
{
    // Extended codes keep the primary one in their low byte: 2067 (a UNIQUE violation) masked with
    // 0xFF is 19, SQLITE_CONSTRAINT.
    const bool restriccion = (e.getErrorCode() & 0xFF) == SQLITE_CONSTRAINT;
    return Error(restriccion ? "IntegrityError" : "OperationalError", e.what());
}

Cursor::Cursor(SQLite::Database& db) : mDb(db) {}

// Defined here because the header only declares SQLite::Statement, and unique_ptr needs the full
// type to delete it.
Cursor::~Cursor() = default;

void Cursor::execute(const std::string& sql, const std::vector<Valor>& parametros)
{
    try {
        // The old statement goes first and the new one is kept only once it has run, so after a
        // failure fetchone() finds nothing instead of stale rows.
        mSentencia.reset();
        mHayFila = false;
        auto st = std::make_unique<SQLite::Statement>(mDb, sql);
        for (std::size_t i = 0; i < parametros.size(); ++i)
            ligar(*st, static_cast<int>(i + 1), parametros[i]);
        // This step runs an INSERT or UPDATE without RETURNING to its end, so such statements need
        // no fetch.
        mHayFila = st->executeStep();
        mSentencia = std::move(st);
        if (!mHayFila)
            mSentencia->reset();
    } catch (const SQLite::Exception& e) {
        throw errorSql(e);
    }
}

std::optional<Registro> Cursor::fetchone()
{
    if (!mSentencia || !mHayFila)
        return std::nullopt;
    try {
        // The row must be copied before the next step, which replaces the statement's column
        // values.
        Registro fila;
        for (int i = 0; i < mSentencia->getColumnCount(); ++i)
            fila.set(mSentencia->getColumnName(i), columna(*mSentencia, i));
        mHayFila = mSentencia->executeStep();
        if (!mHayFila)
            mSentencia->reset();
        return fila;
    } catch (const SQLite::Exception& e) {
        throw errorSql(e);
    }
}

std::vector<Registro> Cursor::fetchall()
{
    std::vector<Registro> filas;
    while (auto fila = fetchone())
        filas.push_back(std::move(*fila));
    return filas;
}

} // namespace korvent::padron
