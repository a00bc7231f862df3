#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// The database schema as data: the eight tables in the order they are created, their columns and
/// their CREATE statements. It is also the whitelist of names: a table or column name is put into
/// statement text only after it has been found here, so no caller-given text can change a
/// statement. Internal to app/data.
namespace schema {

struct Table
{
    QString name;
    QStringList columns; ///< in table order
    QString create;      ///< "CREATE TABLE IF NOT EXISTS ..."
};

/// The eight tables, in creation order.
const std::vector<Table>& tables();

/// The table named exactly @p name, or nullptr.
const Table* table(const QString& name);

/// The canonical (lower-case) name of the column of @p table named @p name, compared without regard
/// to ASCII case as SQLite does; nothing when the table has no such column.
std::optional<QString> column(const Table& table, const QString& name);

/// The indexes that keep lookups by code and sale number and the page and dashboard queries fast.
/// An index changes no result: every query that relies on row order says ORDER BY.
const QStringList& indexes();

} // namespace schema
