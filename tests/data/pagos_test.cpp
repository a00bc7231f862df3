// Payments on a customer's current account, as the data store itself takes them: the amount is
// rounded to the cent before it is checked against the debt and stored, whoever calls.
#include "datatest.h"

#include "data/importes.h"

using namespace Qt::StringLiterals;

namespace {

TEST(Pagos, TheStoreRoundsThePaymentToTheCentBeforeCheckingAndStoringIt)
{
    struct Caso
    {
        double monto;
        Database::Pago resultado;
        std::optional<double> guardado; ///< the stored pago (saldo is its negative); none when refused
    } casos[] = {
        {10.456, Database::Pago::Hecho, 10.46},
        {10.454, Database::Pago::Hecho, 10.45},
        {0.125, Database::Pago::Hecho, 0.13},
        {0.004, Database::Pago::MontoNoPositivo, std::nullopt},
        {100.304, Database::Pago::Hecho, 100.3}, // the whole debt, not a cent beyond it
        {100.306, Database::Pago::SuperaDeuda, std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.monto);
        datatest::removeDatabase();
        Database db = datatest::freshDatabase();
        ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO clientes (id, nombre) VALUES (1, 'ANA')"_s));
        ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo) "
                                      u"VALUES (1, '2024-05-03 10:00:00', 100.3, 0, 100.3)"_s));
        EXPECT_EQ(db.registrar_pago(1, c.monto, u"Efectivo"_s, {}), c.resultado);
        const Rows pagos = db.search_all(u"SELECT pago, saldo FROM cuenta_corriente WHERE haber = 0"_s);
        if (!c.guardado) {
            EXPECT_TRUE(pagos.isEmpty());
            continue;
        }
        ASSERT_EQ(pagos.size(), 1);
        EXPECT_EQ(pagos.first().value(0).toDouble(), *c.guardado);
        EXPECT_EQ(pagos.first().value(1).toDouble(), -*c.guardado);
        EXPECT_EQ(db.deuda_cliente(1), importes::centavos(100.3 - *c.guardado));
    }
}

} // namespace
