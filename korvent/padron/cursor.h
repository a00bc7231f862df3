#pragma once

#include "korvent/utils/errores.h"
#include "korvent/utils/valor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
class Exception;
class Statement;
} // namespace SQLite

namespace korvent::padron {

/// @brief A statement cursor of one connection: runs one statement with bound values and hands
/// its rows out as records by column name. Each execute() replaces the previous statement; a
/// statement is reset as soon as its rows are read, so it holds no lock on the file afterwards.
/// Database errors come out as korvent errors ("OperationalError", "IntegrityError").
class Cursor
{
public:
    explicit Cursor(SQLite::Database& db);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    /// Prepares @p sql, binds @p parametros in order (no value as NULL) and runs it up to its first row.
    void execute(const std::string& sql, const std::vector<Valor>& parametros = {});
    /// The current row and a step to the next; no value when there is none left.
    std::optional<Registro> fetchone();
    /// Every row left.
    std::vector<Registro> fetchall();

private:
    SQLite::Database& mDb;
    std::unique_ptr<SQLite::Statement> mSentencia;
    bool mHayFila = false;
};

/// The database library's error as a korvent error of the kind "IntegrityError" (a constraint
/// refused the change) or "OperationalError" (anything else), with the library's text.
Error errorSql(const SQLite::Exception& e);

} // namespace korvent::padron
