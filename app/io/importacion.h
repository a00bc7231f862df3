#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

/// One field of an imported row: a header text of the file and the row's value under it.
struct Campo
{
    QString encabezado;
    /// The text as read (not trimmed, not converted); no value when the row has fewer values than
    /// the header line, which is not the same as an empty text.
    std::optional<QString> valor;
};

/// The row record of the product import: its fields in the order of the header line. A header
/// that appears twice gives one field, at its first place, with the value of its last occurrence.
/// Values beyond the header line belong to no header and are not part of it.
using RegistroProducto = QList<Campo>;

/// Header text of the file → column key of `productos` (the column's name in upper case).
using MapeoColumnas = QMap<QString, QString>;

/// The column mapping of the product import, made afresh for each import.
MapeoColumnas mapeo_columnas();

/// What an import did, for its closing box, and the stored codes it matches rows against.
struct ResumenImportacion
{
    int insertados = 0;
    int actualizados = 0;
    QList<int> rechazados; ///< file lines of rows refused for a value that is not a number
    QList<int> fallidos;   ///< file lines of rows whose statement the database refused
    /// The stored codes by their upper-case form: a row matches a product whatever the case of its code.
    QHash<QString, QStringList> codigos;
    /// The supplier and category ids found so far by name (an import writes neither table).
    QHash<QString, qint64> proveedores;
    QHash<QString, qint64> categorias;
};

/// A row that lacks the value of a column it must give (it has fewer values than the header
/// line); the import stops there. The message is in Spanish and names the column.
class FilaIncompleta : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
