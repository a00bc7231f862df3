#pragma once

#include <QList>
#include <QVariant>
#include <QVariantList>

/// A result row: the column values in the order of the statement's select list. Values come back as
/// stored: qlonglong for INTEGER, double for REAL, QString for TEXT, QByteArray for BLOB and a null
/// QVariant (isNull()) for SQL NULL. Callers index rows by position; the positions of every query are
/// documented where the query is declared.
using Row = QVariantList;

/// A query result: its rows, in the order the statement gives them.
using Rows = QList<Row>;
