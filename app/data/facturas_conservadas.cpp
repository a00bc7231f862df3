#include "data/facturas_conservadas.h"

#include "data/conexion.h"
#include "data/schema.h"
#include "data/sqlite_util.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

const QString kFacturas = u"facturas_electronicas"_s;

/// The rows of one table read from the live file, with the columns both files have (its id aside).
struct Tabla
{
    QStringList columnas;
    Rows filas;

    [[nodiscard]] QVariant valor(const Row& fila, const QString& columna) const
    {
        const qsizetype i = columnas.indexOf(columna);
        return i < 0 ? QVariant() : fila.value(i);
    }
};

/// A sale of the live file that an invoice belongs to.
struct Venta
{
    Tabla cabecera; ///< its header (the first row of its number)
    Tabla lineas;
    Tabla cliente; ///< its customer, when it names one the live file has
};

/// What the live file holds of its invoices.
struct Viva
{
    Tabla facturas;
    QHash<qint64, Venta> ventas; ///< by n_venta; a sale that could not be read is missing
};

/// The columns of @p tabla that the program's schema and both files have, but the id.
QStringList comunes(Conexion& viva, Conexion& copia, const QString& tabla)
{
    QStringList out;
    const schema::Table* t = schema::table(tabla);
    if (t == nullptr || !tableExists(viva, tabla) || !tableExists(copia, tabla))
        return out;
    const QStringList deViva = columnNames(viva, tabla);
    const QStringList deCopia = columnNames(copia, tabla);
    for (const QString& c : t->columns) {
        if (c != u"id"_s && deViva.contains(c) && deCopia.contains(c))
            out << c;
    }
    return out;
}

Tabla leer(Conexion& viva, Conexion& copia, const QString& tabla, const QString& donde, const QVariantList& params)
{
    Tabla t{comunes(viva, copia, tabla), {}};
    if (!t.columnas.isEmpty())
        t.filas = query(viva,
                        u"SELECT "_s + t.columnas.join(u", "_s) + u" FROM "_s + tabla + u" WHERE "_s + donde
                            + u" ORDER BY id"_s,
                        params);
    return t;
}

qint64 insertar(Conexion& copia, const QString& tabla, const QStringList& columnas, const Row& valores)
{
    const QStringList marcas(columnas.size(), u"?"_s);
    run(copia,
        u"INSERT INTO "_s + tabla + u" ("_s + columnas.join(u", "_s) + u") VALUES ("_s + marcas.join(u", "_s) + u")"_s,
        valores);
    return static_cast<qint64>(copia.base().getLastInsertRowid());
}

/// The sale @p n of the live file, or nothing when the damaged file cannot give it.
std::optional<Venta> leerVenta(Conexion& viva, Conexion& copia, qint64 n)
{
    try {
        Venta v;
        v.cabecera = leer(viva, copia, u"ventas"_s, u"n_venta = ?"_s, {n});
        if (v.cabecera.filas.isEmpty())
            return std::nullopt;
        v.cabecera.filas = {v.cabecera.filas.first()};
        v.lineas = leer(viva, copia, u"registros_ventas"_s, u"venta_num = ?"_s, {n});
        const QVariant cliente = v.cabecera.valor(v.cabecera.filas.first(), u"cliente_id"_s);
        if (!cliente.isNull())
            v.cliente = leer(viva, copia, u"clientes"_s, u"id = ?"_s, {cliente});
        return v;
    } catch (const SQLite::Exception& e) {
        if (!danada(e))
            throw;
    }
    return std::nullopt;
}

/// The invoices of the live file and their sales; nothing when the file is damaged past reading them.
Viva leerViva(const QString& ruta, Conexion& copia)
{
    Viva out;
    if (!QFileInfo(ruta).isFile() || QFileInfo(ruta).size() == 0)
        return out;
    try {
        Conexion viva(ruta, Conexion::Apertura::SoloLectura);
        out.facturas = leer(viva, copia, kFacturas, u"1"_s, {});
        for (const Row& f : out.facturas.filas) {
            const qint64 n = out.facturas.valor(f, u"venta_num"_s).toLongLong();
            if (out.ventas.contains(n))
                continue;
            if (std::optional<Venta> v = leerVenta(viva, copia, n))
                out.ventas.insert(n, std::move(*v));
        }
    } catch (const ArchivoDanado&) {
        return {};
    } catch (const SQLite::Exception& e) {
        if (!danada(e))
            throw;
        return {};
    }
    return out;
}

/// The customer id of the copy for the live sale's customer: the copy's own when it has the same
/// one, else a new row of the copy.
QVariant clienteEnCopia(Conexion& copia, const Venta& v)
{
    const QVariant id = v.cabecera.valor(v.cabecera.filas.first(), u"cliente_id"_s);
    if (id.isNull() || v.cliente.filas.isEmpty())
        return id;
    const Row& cliente = v.cliente.filas.first();
    const Rows enCopia = query(copia, u"SELECT nombre FROM clientes WHERE id = ?"_s, {id});
    if (!enCopia.isEmpty() && enCopia.first().value(0) == v.cliente.valor(cliente, u"nombre"_s))
        return id;
    return insertar(copia, u"clientes"_s, v.cliente.columnas, cliente);
}

/// Moves the copy's sale @p n, with its lines, account movements and invoices, to number @p nuevo.
void renumerar(Conexion& copia, qint64 n, qint64 nuevo)
{
    run(copia, u"UPDATE ventas SET n_venta = ? WHERE n_venta = ?"_s, {nuevo, n});
    run(copia, u"UPDATE registros_ventas SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
    if (tableExists(copia, u"cuenta_corriente"_s))
        run(copia, u"UPDATE cuenta_corriente SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
    run(copia, u"UPDATE facturas_electronicas SET venta_num = ? WHERE venta_num = ?"_s, {nuevo, n});
}

/// Puts the live sale @p n into the copy, unless the copy holds it already.
void llevarVenta(Conexion& copia, qint64 n, const Venta& v, qint64& libre)
{
    const Row& cabecera = v.cabecera.filas.first();
    const Rows enCopia = query(copia, u"SELECT fecha, total FROM ventas WHERE n_venta = ? ORDER BY id LIMIT 1"_s, {n});
    if (!enCopia.isEmpty()) {
        if (enCopia.first().value(0) == v.cabecera.valor(cabecera, u"fecha"_s)
            && enCopia.first().value(1) == v.cabecera.valor(cabecera, u"total"_s))
            return;
        renumerar(copia, n, libre++);
    }
    Row fila = cabecera;
    if (const qsizetype i = v.cabecera.columnas.indexOf(u"cliente_id"_s); i >= 0)
        fila[i] = clienteEnCopia(copia, v);
    insertar(copia, u"ventas"_s, v.cabecera.columnas, fila);
    for (const Row& linea : v.lineas.filas) {
        insertar(copia, u"registros_ventas"_s, v.lineas.columnas, linea);
        // The goods left the shop with the sale.
        const double cantidad = toNumber(v.lineas.valor(linea, u"cantidad"_s)).value_or(0.0);
        run(copia,
            u"UPDATE productos SET stock = COALESCE(stock, 0) - ?, salidas = COALESCE(salidas, 0) + ? "
            u"WHERE codigo = ?"_s,
            {cantidad, cantidad, v.lineas.valor(linea, u"codigo_producto"_s)});
    }
}

/// Puts the live invoice @p f into the copy in place of any row that holds its sale or its number;
/// false when the copy holds it as it is.
bool llevarFactura(Conexion& copia, const Tabla& facturas, const Row& f)
{
    const auto v = [&](const char16_t* columna) { return facturas.valor(f, QString::fromUtf16(columna)); };
    const QVariant igual = scalar(
        copia,
        u"SELECT id FROM facturas_electronicas WHERE entorno = ? AND venta_num = ? AND tipo_cbte = ? AND "
        u"punto_vta = ? AND cbte_nro = ? AND estado = ? AND COALESCE(cae, '') = COALESCE(?, '')"_s,
        {v(u"entorno"), v(u"venta_num"), v(u"tipo_cbte"), v(u"punto_vta"), v(u"cbte_nro"), v(u"estado"), v(u"cae")});
    if (!igual.isNull())
        return false;
    run(copia,
        u"DELETE FROM facturas_electronicas WHERE entorno = ? AND (venta_num = ? OR (tipo_cbte = ? AND "
        u"punto_vta = ? AND cbte_nro = ?))"_s,
        {v(u"entorno"), v(u"venta_num"), v(u"tipo_cbte"), v(u"punto_vta"), v(u"cbte_nro")});
    insertar(copia, kFacturas, facturas.columnas, f);
    return true;
}

} // namespace

int restauracion::conservarFacturas(Conexion& copia, const QString& viva)
{
    const Viva leida = leerViva(viva, copia);
    if (leida.facturas.filas.isEmpty())
        return 0;
    SQLite::Transaction transaction(copia.base(), SQLite::TransactionBehavior::IMMEDIATE);
    // A sale of the copy that must make way goes after every number in use in either file.
    qint64 libre = scalar(copia, u"SELECT COALESCE(MAX(n_venta), 0) FROM ventas"_s).toLongLong();
    for (auto it = leida.ventas.cbegin(); it != leida.ventas.cend(); ++it)
        libre = std::max(libre, it.key());
    ++libre;
    QList<qint64> numeros = leida.ventas.keys();
    std::sort(numeros.begin(), numeros.end());
    for (const qint64 n : numeros)
        llevarVenta(copia, n, leida.ventas.value(n), libre);
    int conservadas = 0;
    for (const Row& f : leida.facturas.filas) {
        if (llevarFactura(copia, leida.facturas, f))
            ++conservadas;
    }
    transaction.commit();
    return conservadas;
}
