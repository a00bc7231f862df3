#pragma once

// Helpers of the product tests, over the main-window tests' fixtures (a real database file in the
// test's working folder): reading back what the dialogs and actions stored.

#include "mainwindow/mainwindow.h"

namespace prod {

using namespace Qt::StringLiterals;

/// The rows of @p sql.
inline Rows filas(const QString& sql, const QVariantList& params = {})
{
    return Database().search_all(sql, params);
}

/// The first value of @p sql.
inline QVariant valor(const QString& sql, const QVariantList& params = {})
{
    return filas(sql, params).value(0).value(0);
}

} // namespace prod
