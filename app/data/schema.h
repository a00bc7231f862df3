#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// The database schema as data: the tables in the order they are created, their columns and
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

/// The settings row's columns as every window reads them (Database::get_config), in that order.
inline const QString kLecturaAjustes =
    QStringLiteral("SELECT act_facturacion, empresa, razon_social, direccion, correo, telefono, iva, cuit, "
                   "inicio_actividades, iibb, act_mp, access_token, nombre_negocio, moneda, idioma, version_actual "
                   "FROM configuracion");

/// The tables, in creation order.
const std::vector<Table>& tables();

/// The table named exactly @p name, or nullptr.
const Table* table(const QString& name);

/// The canonical (lower-case) name of the column of @p table named @p name, compared without regard
/// to ASCII case as SQLite does; nothing when the table has no such column.
std::optional<QString> column(const Table& table, const QString& name);

/// The select lists of the row layouts that several queries share (callers index them by position).
/// Each list row ends with the record's `id`: names and codes are not unique, so the record pages
/// keep the id with every row shown and address edits and deletes by it.
namespace row {
inline constexpr char16_t producto[] = u"codigo, producto, unidad, iva, precio_compra, precio_venta, precio_may, "
                                       u"entradas, salidas, stock, proveedor_id, vencimiento, categoria_id, id";
inline constexpr char16_t cliente[] = u"nombre, direccion, localidad, telefono, email, iva, provincia, dni, id";
inline constexpr char16_t proveedor[] =
    u"razon_social, nombre, cuit, direccion, localidad, telefono, email, iva, estado, id";
inline constexpr char16_t venta[] = u"fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago, id";
} // namespace row

/// An index that keeps lookups, pages and dashboard figures fast. An index changes no result: every
/// query that relies on row order says ORDER BY.
struct Index
{
    QString name;
    QString table;
    QStringList columns;

    /// "CREATE INDEX IF NOT EXISTS ...".
    [[nodiscard]] QString create() const;
};

/// The program's indexes.
const std::vector<Index>& indexes();

/// "CREATE TRIGGER IF NOT EXISTS ...": the database refuses to delete a sale that has an electronic
/// invoice (pending or authorised, in either environment), so no path leaves an invoice row that
/// points at no sale.
QString ventasFacturadas();

} // namespace schema
