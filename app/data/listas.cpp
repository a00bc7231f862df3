/*
 * Builds SELECT statements over products, sales, suppliers and customers that are read one page at
 * a time. The factory functions choose the columns, condition and order, and hand back a list that
 * has read nothing yet. Reading a page joins the text from sql() with the values from valores(),
 * then keeps the last row's order key in mUltima, where the next page starts. A list only moves
 * forward, so starting over takes a new one.
 */
#include "data/listas.h"

#include "data/schema.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace listas {

namespace {

/// The day of @p value (a QDate or a text starting "yyyy-MM-dd").
QDate dia(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // Cutting to ten characters drops a time of day. Missing or malformed text gives an invalid
    // date, which the caller must check.
    return QDate::fromString(value.toString().left(10), u"yyyy-MM-dd"_s);
}

const QString kFilaProducto = QString::fromUtf16(schema::row::producto);

Lista deProductos(const QString& condicion, const QVariantList& valores, const QStringList& orden = {u"id"_s})
{
    return Lista(kFilaProducto, u"productos"_s, condicion, valores, orden);
}

} // namespace

Lista::Lista(QString fila, QString tabla, QString condicion, QVariantList valores, QStringList orden)
    : mFila(std::move(fila)), mTabla(std::move(tabla)), mCondicion(std::move(condicion)), mValores(std::move(valores)),
      mOrden(std::move(orden))
{
    // The split needs exactly a comma and one space between columns; otherwise an order column
    // would not be found at its place.
    const QStringList columnas = mFila.split(u", "_s);
    mColumnas = static_cast<int>(columnas.size());
    int extra = 0;
    for (const QString& columna : std::as_const(mOrden)) {
        const qsizetype en = columnas.indexOf(columna);
        if (en >= 0) {
            mPosiciones << static_cast<int>(en);
        } else {
            // With three row columns and an order column that is not among them, its position is
            // 3, just past the row, matching where mExtra puts it in the SELECT.
            mPosiciones << mColumnas + extra++;
            mExtra += u", "_s + columna;
        }
    }
}

QString Lista::sql() const
{
    QStringList condiciones;
    // The parentheses keep an OR inside the condition from mixing with the AND that adds the page
    // key.
    if (!mCondicion.isEmpty())
        condiciones << u"("_s + mCondicion + u")"_s;
    if (!mUltima.isEmpty()) {
        QStringList marcas;
        for (qsizetype i = 0; i < mOrden.size(); ++i)
            marcas << u"?"_s;
        // Row values compare column by column: after (3, 17) in stock, id order come stock 3 with
        // id 18 onwards, then stock 4, so ties are neither skipped nor repeated.
        condiciones << u"("_s + mOrden.join(u", "_s) + u") > ("_s + marcas.join(u", "_s) + u")"_s;
    }
    QString sql = u"SELECT "_s + mFila + mExtra + u" FROM "_s + mTabla;
    if (!condiciones.isEmpty())
        sql += u" WHERE "_s + condiciones.join(u" AND "_s);
    return sql + u" ORDER BY "_s + mOrden.join(u", "_s) + u" LIMIT ?"_s;
}

QVariantList Lista::valores(int limite) const
{
    // Same order as the placeholders in sql(): condition, key, limit. Before the first page the
    // key adds nothing, just as sql() leaves its clause out.
    return QVariantList(mValores) << mUltima << limite;
}

Rows Lista::siguientes(Database& db, int limite)
{
    Rows filas = db.search_all(sql(), valores(limite));
    // An empty result leaves the key as it was, so another call asks for the same page again.
    if (filas.isEmpty())
        return filas;
    const Row& ultima = filas.constLast();
    mUltima.clear();
    for (const int posicion : std::as_const(mPosiciones))
        mUltima << ultima.value(posicion);
    // The extra columns are cut only after the key has been taken from them, so callers get the
    // plain row layout.
    if (!mExtra.isEmpty())
        for (Row& fila : filas)
            fila.resize(mColumnas);
    return filas;
}

Lista todos(const QString& tabla)
{
    if (tabla == u"productos"_s)
        return deProductos({}, {});
    if (tabla == u"ventas"_s)
        return Lista(QString::fromUtf16(schema::row::venta), tabla, {}, {}, {u"id"_s});
    if (tabla == u"proveedores"_s)
        return Lista(QString::fromUtf16(schema::row::proveedor), tabla, {}, {}, {u"id"_s});
    // Any other table name also ends up here and lists customers.
    return Lista(QString::fromUtf16(schema::row::cliente), u"clientes"_s, {}, {}, {u"id"_s});
}

Lista filtro(Database::Filtro filtro, const QVariant& valor)
{
    using F = Database::Filtro;
    switch (filtro) {
    case F::SinStock:
        return deProductos(u"stock = ?"_s, {0});
    case F::Categoria:
        return deProductos(u"categoria_id = ?"_s, {valor});
    case F::Escasos:
        return deProductos(u"stock < 5 AND stock > 0"_s, {}, {u"stock"_s, u"id"_s});
    case F::Nuevos:
        // Creation times are stored in local time, so "now" is taken in local time too.
        return deProductos(u"fecha_creacion > datetime('now', 'localtime', '-7 days')"_s, {},
                           {u"fecha_creacion"_s, u"id"_s});
    case F::ProveedoresPorEstado: {
        const QString estado = valor.toString();
        const bool valido = estado == u"activo"_s || estado == u"inactivo"_s;
        // The condition "0" is false for every row, so an unknown state gives an empty list and
        // not an error.
        return Lista(QString::fromUtf16(schema::row::proveedor), u"proveedores"_s, valido ? u"estado = ?"_s : u"0"_s,
                     valido ? QVariantList{estado} : QVariantList{}, {u"id"_s});
    }
    case F::VentasPorFecha: {
        const QVariantList rango = valor.toList();
        const QDate desde = dia(rango.value(0));
        const QDate hasta = dia(rango.value(1));
        const QString fila = QString::fromUtf16(schema::row::venta);
        // A range with fewer than two values also lands here, since the missing one gives an
        // invalid date.
        if (!desde.isValid() || !hasta.isValid())
            return Lista(fila, u"ventas"_s, u"0"_s, {}, {u"id"_s});
        // A sale belongs to its day from 00:00:00 to 23:59:59, both included. The sales are read in
        // id order, each page from the last id read: the date index ("+" keeps it out) would sort
        // the whole range again for every page.
        return Lista(
            fila, u"ventas"_s, u"+fecha BETWEEN ? AND ?"_s,
            {desde.toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s, hasta.toString(u"yyyy-MM-dd"_s) + u" 23:59:59"_s},
            {u"id"_s});
    }
    }
    return deProductos(u"0"_s, {});
}

Lista vencidos()
{
    return deProductos(condicionVencido(), {});
}

Lista conFacturaPendiente(const QString& entorno)
{
    // IN keeps a sale to one row even if several pending invoices match it.
    return Lista(QString::fromUtf16(schema::row::venta), u"ventas"_s,
                 u"n_venta IN (SELECT venta_num FROM facturas_electronicas WHERE estado = 'pendiente' AND "
                 u"entorno = ?)"_s,
                 {entorno}, {u"id"_s});
}

Lista localidad(const QString& localidad)
{
    return Lista(QString::fromUtf16(schema::row::cliente), u"clientes"_s, u"localidad = ?"_s, {localidad}, {u"id"_s});
}

QString condicionVencido()
{
    // The dates compare as text, so a product expiring today is not yet expired. Without the GLOB
    // an empty text would count as expired, because it sorts before any date.
    return u"vencimiento GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' AND vencimiento < date('now', 'localtime')"_s;
}

} // namespace listas
