#pragma once

// Internal to app/data, the only code of the program that speaks SQLite. Everything here throws
// SQLite::Exception for database errors; the Database operations decide what to report.

#include "data/averias.h"
#include "data/conexion_sqlite.h"
#include "data/rows.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace sqlite_util {

/// The start of every line that reports a failed statement on standard output.
inline const QString kQueryError = QStringLiteral("Error al ejecutar la consulta: ");

/// A failure that is not the database's own (a value that is not a number, an ambiguous name): the
/// write is refused and rolled back like a database error.
class Refused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Gives @p con the SQL function plegar(text) of the searches (see likePattern).
void registrarPlegar(SQLite::Database& con);

/// Binds @p params to @p st; a number of values other than its placeholders' is an error, as a
/// statement run with a placeholder left unbound would silently use NULL.
void bindCounted(SQLite::Statement& st, const QVariantList& params);

/// Runs @p sql and returns every row.
Rows query(Conexion& con, const QString& sql, const QVariantList& params = {});

/// Runs @p sql to its end (rows it may give are dropped); returns the number of rows it changed.
int run(Conexion& con, const QString& sql, const QVariantList& params = {});

/// The first value of the first row, or a null QVariant when there is no row.
QVariant scalar(Conexion& con, const QString& sql, const QVariantList& params = {});

/// Whether the table @p name exists.
bool tableExists(Conexion& con, const QString& name);

/// The column names of @p table in table order (empty when the table does not exist).
QStringList columnNames(Conexion& con, const QString& table);

/// The pattern of a text search: @p text folded by plegado::plegar (case and accents), with "%",
/// "_" and the backslash escaped so that they match themselves, between two "%". Statements match it with
/// likeTerm(): every connection has the SQL function plegar(text), which folds a stored text the
/// same way (ASCII letters may keep their case, which LIKE ignores).
QString likePattern(const QString& text);

/// The condition "@p column contains the searched text": `plegar(column) LIKE <parameter>` with the
/// escape character of likePattern(), @p parameter being where the pattern is bound ("?1", "?2").
QString likeTerm(const QString& column, const QString& parameter);

/// The condition "one of @p columns contains the searched text" over the pattern bound as ?1
/// (likePattern of the text).
QString containsText(const QStringList& columns);

/// Runs @p write, one write of the data store (inside its own transaction when it has several
/// statements). A database error or a write the program refuses (Refused)
/// ends it; its message is written to standard output after "Error al ejecutar la consulta: ".
/// @return the failure's message, or nothing when @p write ran to its end.
std::optional<QString> escribir(const std::function<void()>& write);

/// The one place where a failure of the database (or a write the program refuses) becomes the
/// runners' failure: "Error al ejecutar la consulta: " and the message go to standard output, and
/// what the shopkeeper is told (fallo) is returned for the caller that shows it (@p callada when
/// the caller shows nothing of it, as a read that gives an empty list).
QString informarFallo(const std::exception& error, bool callada = false);

/// Writes one diagnostic line to standard output. Never pass values of customers, suppliers or
/// secrets here: diagnostics name the statement, not the data.
void printLine(const QString& line);

/// The database's message for @p error.
QString message(const std::exception& error);

/// The condition of the database file that @p error reports, when it is one (see averias); a
/// statement's own fault (a constraint, a missing table, a wrong value) is none.
std::optional<averias::Averia> averia(const SQLite::Exception& error);

/// Whether @p error says the file is damaged (the condition averias::Tipo::Danada).
bool danada(const SQLite::Exception& error);

/// What the shopkeeper is told of @p error, met on the live database: for a condition of the file
/// (averia), its Spanish text, once averias::avisar has passed it on with the technical text
/// (@p callada when the caller shows nothing of it); otherwise the database's own message.
QString fallo(const std::exception& error, bool callada = false);

/// While one lives, this process is replacing the live database with a backup and holds the file's
/// write lock: another connection's write that waits for it in vain is told so
/// (averias::mientrasSeRestaura), not as another program holding the file.
class Restaurando
{
public:
    Restaurando();
    ~Restaurando();
    Restaurando(const Restaurando&) = delete;
    Restaurando& operator=(const Restaurando&) = delete;
};

/// The current local time as "%Y-%m-%d %H:%M:%S", the form every stored timestamp has.
QString nowText();

/// @p value read as a number: a number as it is, a text in C-locale decimal notation (surrounding
/// blanks allowed). Nothing for anything else, the empty text included.
std::optional<double> toNumber(const QVariant& value);

} // namespace sqlite_util
