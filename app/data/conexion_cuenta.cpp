// Database::registrar_pago, deuda_cliente and eliminar_movimiento: the customers' current accounts.
#include "data/conexion.h"

#include "data/importes.h"
#include "data/sqlite_util.h"

using namespace Qt::StringLiterals;
using namespace sqlite_util;

namespace {

// Each COALESCE turns the NULL that SUM gives for a customer without movements into 0. Charges of
// 1000 and 500 with a payment of 300 give 1200; a negative result means more was paid than
// charged.
const QString kDeuda = u"SELECT COALESCE(SUM(haber), 0) - COALESCE(SUM(pago), 0) FROM cuenta_corriente "
                       u"WHERE cliente_id = ?"_s;
// saldo holds the effect of this row alone, not a running balance: a payment of 300 stores haber
// 0, pago 300 and saldo -300.
const QString kPago = u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, metodo_pago, "
                      u"observaciones) VALUES (?, ?, 0, ?, ?, ?, ?)"_s;

double deuda(Conexion& con, const QVariant& cliente_id)
{
    return importes::centavos(scalar(con, kDeuda, {cliente_id}).toDouble());
}

} // namespace

double Database::deuda_cliente(const QVariant& cliente_id)
{
    const Rows rows = search_all(kDeuda, {cliente_id});
    return importes::centavos(rows.value(0).value(0).toDouble());
}

Database::Pago Database::registrar_pago(const QVariant& cliente_id, double monto, const QString& metodo_pago,
                                        const QString& observaciones)
{
    const double pago = importes::centavos(monto);
    // Written as a negation so that NaN is refused along with zero and negative amounts.
    if (!(pago > 0))
        return Pago::MontoNoPositivo;
    printLine(u"registrar_pago: "_s + kPago);
    const Operacion op = usar();
    Conexion& con = *op;
    Pago resultado = Pago::Fallo;
    escribir([&] {
        // The debt is read and the payment written under one write lock: nothing comes between.
        SQLite::Transaction transaction(con.base(), SQLite::TransactionBehavior::IMMEDIATE);
        // This return and the next two leave without a commit, so the transaction's destructor
        // rolls back and releases the write lock.
        if (scalar(con, u"SELECT id FROM clientes WHERE id = ?"_s, {cliente_id}).isNull()) {
            resultado = Pago::ClienteInexistente;
            return;
        }
        const double pendiente = deuda(con, cliente_id);
        if (pendiente <= 0) {
            resultado = Pago::SinDeuda;
            return;
        }
        // Paying exactly the debt is accepted: with 1200 pending, 1200 passes and 1200.01 does
        // not.
        if (pago > pendiente) {
            resultado = Pago::SuperaDeuda;
            return;
        }
        run(con, kPago, {cliente_id, nowText(), pago, -pago, metodo_pago, observaciones});
        transaction.commit();
        // Set after the commit, so a commit that throws leaves the result at Fallo.
        resultado = Pago::Hecho;
    });
    return resultado;
}

bool Database::eliminar_movimiento(const QVariant& id, const QVariant& cliente_id)
{
    const QString statement = u"DELETE FROM cuenta_corriente WHERE id = ? AND cliente_id = ?"_s;
    printLine(u"eliminar_movimiento: "_s + statement);
    const Operacion op = usar();
    Conexion& con = *op;
    const std::optional<QString> failure = escribir([&] {
        if (run(con, statement, {id, cliente_id}) != 1)
            throw Refused("el movimiento ya no existe");
    });
    // True means that escribir reported a failure; false means that the row was deleted.
    return failure.has_value();
}
