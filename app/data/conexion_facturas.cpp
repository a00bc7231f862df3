// The electronic invoices of sales: the rows that keep an invoice from being asked for twice.
#include "data/conexion.h"

#include "data/sqlite_util.h"

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

// The order is a contract with desdeFila, which reads these 26 columns by position, 0 to 25. A new
// column goes at the end, with its own line there, or every later index shifts.
const QString kColumnas = u"id, venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, tipo_doc, nro_doc, "
                          u"nombre_cliente, domicilio_cliente, localidad_cliente, provincia, id_impositivo, "
                          u"forma_pago, imp_total, imp_neto, imp_iva, imp_op_ex, imp_tot_conc, cae, fch_venc_cae, "
                          u"estado, condicion_iva_receptor_id, lineas, alicuotas"_s;

// Keeps a NULL column as a null QString, such as the cae of an invoice that is still pending.
QString texto(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Expects a row selected with kColumnas. Row::value gives an invalid QVariant for a position that
// does not exist, so a column too few shows up as a zero or a null text, not as an error.
FacturaElectronica desdeFila(const Row& f)
{
    FacturaElectronica out;
    out.id = f.value(0).toLongLong();
    out.venta_num = f.value(1).toLongLong();
    out.entorno = texto(f.value(2));
    out.tipo_cbte = f.value(3).toLongLong();
    out.punto_vta = f.value(4).toLongLong();
    out.cbte_nro = f.value(5).toLongLong();
    out.fecha_cbte = texto(f.value(6));
    out.tipo_doc = f.value(7).toLongLong();
    out.nro_doc = f.value(8).toLongLong();
    out.nombre_cliente = texto(f.value(9));
    out.domicilio_cliente = texto(f.value(10));
    out.localidad_cliente = texto(f.value(11));
    out.provincia = texto(f.value(12));
    out.id_impositivo = texto(f.value(13));
    out.forma_pago = texto(f.value(14));
    out.imp_total = f.value(15).toDouble();
    out.imp_neto = f.value(16).toDouble();
    out.imp_iva = f.value(17).toDouble();
    out.imp_op_ex = f.value(18).toDouble();
    out.imp_tot_conc = f.value(19).toDouble();
    out.cae = texto(f.value(20));
    out.fch_venc_cae = texto(f.value(21));
    out.estado = texto(f.value(22));
    // NULL leaves the optional empty, which keeps "no condition stored" apart from a stored 0.
    if (!f.value(23).isNull())
        out.condicion_iva_receptor_id = f.value(23).toLongLong();
    out.lineas = texto(f.value(24));
    out.alicuotas = texto(f.value(25));
    return out;
}

/// Runs @p pasos on @p con inside one transaction. A failure is written to standard
/// output (the statement's failure, never its values) and raised as DatabaseError "No se pudo
/// <operacion>: <message>"; nothing of it stays.
template <class Pasos>
auto enTransaccion(Conexion& con, const QString& operacion, Pasos&& pasos)
{
    try {
        // IMMEDIATE takes the write lock at the start, for the reading methods too, so they also
        // wait for another writer. What a step reads cannot be changed by another connection
        // before the commit.
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        // The result is held in a variable until the commit has succeeded, so the steps must
        // return a value. That is why the ones with nothing to report return true.
        auto resultado = pasos(con);
        transaction.commit();
        return resultado;
    } catch (const std::exception& e) {
        // By now unwinding has destroyed the transaction, and with it whatever the steps had
        // written.
        const QString texto = u"No se pudo "_s + operacion + u": "_s + fallo(e);
        printLine(u"Error al ejecutar la consulta: "_s + texto);
        throw DatabaseError(texto.toStdString());
    }
}

/// Changes exactly one pending row, or fails: a row that is no longer pending is never touched.
void cambiarPendiente(Conexion& con, const QString& sql, const QVariantList& params)
{
    // The statements passed here carry estado = 'pendiente' in their WHERE, so the check and the
    // change are one step. A count of 0 means that the id is unknown or its invoice already
    // authorised; the throw then undoes the transaction.
    if (run(con, sql, params) != 1)
        throw Refused("la factura ya no está pendiente");
}

} // namespace

std::optional<FacturaElectronica> Database::factura_electronica(const QString& entorno, qint64 venta_num)
{
    // The temporary returned by usar() lives until the end of the full expression, so the
    // connection stays held for the whole transaction. The result is returned by value and does
    // not depend on it.
    return enTransaccion(*usar(), u"leer la factura electrónica de la venta"_s, [&](Conexion& con) {
        const Rows filas =
            query(con, u"SELECT "_s + kColumnas + u" FROM facturas_electronicas WHERE entorno = ? AND venta_num = ?"_s,
                  {entorno, venta_num});
        return filas.isEmpty() ? std::optional<FacturaElectronica>() : desdeFila(filas.first());
    });
}

qint64 Database::registrar_factura_pendiente(const FacturaElectronica& f)
{
    return enTransaccion(*usar(), u"registrar la factura pendiente"_s, [&](Conexion& con) {
        // The values follow the column list, not kColumnas: fecha, the time of this insert, sits
        // between estado and the receiver's condition. The id, cae, fch_venc_cae and estado of the
        // argument are ignored, since a new row starts pending and without a CAE. Empty lineas or
        // alicuotas are stored as NULL. A row that collides with a unique key of the table makes
        // the insert fail.
        run(con,
            u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, "
            u"tipo_doc, nro_doc, nombre_cliente, domicilio_cliente, localidad_cliente, provincia, id_impositivo, "
            u"forma_pago, imp_total, imp_neto, imp_iva, imp_op_ex, imp_tot_conc, cae, fch_venc_cae, estado, fecha, "
            u"condicion_iva_receptor_id, lineas, alicuotas) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, 'pendiente', ?, ?, ?, ?)"_s,
            {f.venta_num,
             f.entorno,
             f.tipo_cbte,
             f.punto_vta,
             f.cbte_nro,
             f.fecha_cbte,
             f.tipo_doc,
             f.nro_doc,
             f.nombre_cliente,
             f.domicilio_cliente,
             f.localidad_cliente,
             f.provincia,
             f.id_impositivo,
             f.forma_pago,
             f.imp_total,
             f.imp_neto,
             f.imp_iva,
             f.imp_op_ex,
             f.imp_tot_conc,
             nowText(),
             f.condicion_iva_receptor_id ? QVariant(*f.condicion_iva_receptor_id) : QVariant(),
             f.lineas.isEmpty() ? QVariant() : QVariant(f.lineas),
             f.alicuotas.isEmpty() ? QVariant() : QVariant(f.alicuotas)});
        // Read inside the same transaction and on the same connection, so it is the id of the row
        // just inserted, the one that the renumbering, dating, confirming and deleting methods
        // take.
        return static_cast<qint64>(con.base().getLastInsertRowid());
    });
}

void Database::renumerar_factura_pendiente(qint64 id, qint64 cbte_nro)
{
    enTransaccion(*usar(), u"cambiar el número de la factura pendiente"_s, [&](Conexion& con) {
        // Only the number changes; the row stays pending and can be renumbered again, confirmed or
        // deleted.
        cambiarPendiente(con, u"UPDATE facturas_electronicas SET cbte_nro = ? WHERE id = ? AND estado = 'pendiente'"_s,
                         {cbte_nro, id});
        return true;
    });
}

void Database::fechar_factura_pendiente(qint64 id, const QString& fecha_cbte)
{
    enTransaccion(*usar(), u"cambiar la fecha de la factura pendiente"_s, [&](Conexion& con) {
        cambiarPendiente(con,
                         u"UPDATE facturas_electronicas SET fecha_cbte = ? WHERE id = ? AND estado = 'pendiente'"_s,
                         {fecha_cbte, id});
        return true;
    });
}

QString Database::ultima_fecha_factura(const QString& entorno, qint64 punto_vta, qint64 tipo_cbte)
{
    return enTransaccion(*usar(), u"leer la fecha de la última factura"_s, [&](Conexion& con) {
        // Pending invoices count as well as authorised ones. The texts are compared as stored, so
        // the maximum is the latest date only while they are written year first, then month and
        // day, at a fixed width. Without a matching invoice MAX still returns one row, holding
        // NULL, which becomes a null QString.
        const Rows filas = query(con,
                                 u"SELECT MAX(fecha_cbte) FROM facturas_electronicas WHERE entorno = ? AND "
                                 u"punto_vta = ? AND tipo_cbte = ?"_s,
                                 {entorno, punto_vta, tipo_cbte});
        return filas.isEmpty() ? QString() : texto(filas.first().value(0));
    });
}

void Database::confirmar_factura_electronica(qint64 id, qint64 cbte_nro, const QString& cae,
                                             const QString& fch_venc_cae)
{
    enTransaccion(*usar(), u"guardar la factura autorizada"_s, [&](Conexion& con) {
        // Number, CAE, expiry and state change in one statement, so no authorised row is left half
        // filled by it. Afterwards the row no longer matches 'pendiente', and a second
        // confirmation, a renumbering or a deletion through these methods is refused.
        cambiarPendiente(con,
                         u"UPDATE facturas_electronicas SET cbte_nro = ?, cae = ?, fch_venc_cae = ?, "
                         u"estado = 'autorizada' WHERE id = ? AND estado = 'pendiente'"_s,
                         {cbte_nro, cae, fch_venc_cae, id});
        return true;
    });
}

void Database::borrar_factura_pendiente(qint64 id)
{
    enTransaccion(*usar(), u"borrar la factura pendiente"_s, [&](Conexion& con) {
        // The state in the WHERE keeps an authorised invoice from being deleted here, even when
        // its id is passed.
        cambiarPendiente(con, u"DELETE FROM facturas_electronicas WHERE id = ? AND estado = 'pendiente'"_s, {id});
        return true;
    });
}

std::optional<FacturaElectronica> Database::factura_de_la_venta(const QVariant& venta_id)
{
    return enTransaccion(*usar(), u"leer la factura electrónica de la venta"_s, [&](Conexion& con) {
        // An authorised invoice says most, and one of production more than a test one.
        const Rows filas = query(con,
                                 u"SELECT "_s + kColumnas
                                     + u" FROM facturas_electronicas WHERE venta_num = "
                                       u"(SELECT n_venta FROM ventas WHERE id = ?) "
                                       u"ORDER BY estado = 'autorizada' DESC, entorno = 'produccion' DESC LIMIT 1"_s,
                                 {venta_id});
        return filas.isEmpty() ? std::optional<FacturaElectronica>() : desdeFila(filas.first());
    });
}

// Sales without an invoice in this environment are absent from the result, so callers must look a
// number up and not assume an entry for it.
QHash<qint64, FacturaElectronica> Database::facturas_de_ventas(const QString& entorno, const QList<qint64>& n_ventas)
{
    QHash<qint64, FacturaElectronica> out;
    if (n_ventas.isEmpty())
        return out;
    // The environment is bound first because its placeholder comes first in the SQL. Three sales
    // give "?, ?, ?" inside the IN and four parameters in all.
    QVariantList params{entorno};
    QStringList marcas;
    for (const qint64 n : n_ventas) {
        params << n;
        marcas << u"?"_s;
    }
    enTransaccion(*usar(), u"leer las facturas electrónicas de las ventas"_s, [&](Conexion& con) {
        for (const Row& fila :
             query(con,
                   u"SELECT "_s + kColumnas + u" FROM facturas_electronicas WHERE entorno = ? AND venta_num IN ("_s
                       + marcas.join(u", "_s) + u")"_s,
                   params)) {
            const FacturaElectronica f = desdeFila(fila);
            // The sale number is the key, so if two rows had the same one, the later row read
            // would replace the earlier.
            out.insert(f.venta_num, f);
        }
        return true;
    });
    return out;
}

Rows Database::cliente_de_venta(qint64 n_venta)
{
    // ?1 stands in both subqueries, so the single parameter serves them both. The newest sale with
    // this number is tried first, and the oldest charge that names a customer only when that gives
    // NULL. If both give NULL, the comparison with id matches nothing and the result is empty. It
    // is also empty when the chosen customer is no longer in clientes, since the fallback depends
    // on the stored id alone.
    return enTransaccion(*usar(), u"leer el cliente de la venta"_s, [&](Conexion& con) {
        // The customer stored with the sale; a sale of an earlier version names one only through its
        // current-account charge.
        return query(con,
                     u"SELECT nombre, direccion, localidad, provincia, dni, iva FROM clientes WHERE id = COALESCE("
                     u"(SELECT cliente_id FROM ventas WHERE n_venta = ?1 ORDER BY id DESC LIMIT 1), "
                     u"(SELECT cliente_id FROM cuenta_corriente WHERE venta_num = ?1 AND cliente_id IS NOT NULL "
                     u"ORDER BY id LIMIT 1))"_s,
                     {n_venta});
    });
}
