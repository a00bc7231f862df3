/*
 * Runs the start-up checks against a real Database and compares the notifications they leave with
 * exact titles, messages and filters. A test first fills the tables through the fixture's helpers;
 * run() then hands the checks a new NotificationManager and flattens its records into string
 * lists. Only the rows in the database carry over from one run() to the next within a test. The
 * comparisons are ordered: out of stock, low stock, expired, owed payments and, last, pending
 * invoices.
 */
#include "data/conexion.h"
#include "notifications/notificationmanager.h"
#include "notifications/startupchecks.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class StartupChecks : public ::testing::Test
{
protected:
    // verificar() comes before any insert, so the helpers can rely on the database being prepared.
    void SetUp() override { db.verificar(); }

    // The code doubles as the product's name and the stock as its entradas, so a test states only
    // what the checks look at. Left out, the expiry is the text "No aplica" rather than an empty
    // date.
    void producto(const QString& codigo, double stock, const QString& vencimiento = u"No aplica"_s)
    {
        // add_new gives something that tests false on success. A fatal assertion in a helper
        // leaves only the helper, so the test body still goes on.
        ASSERT_FALSE(db.add_new(u"productos"_s, {{u"codigo"_s, codigo},
                                                 {u"producto"_s, codigo},
                                                 {u"stock"_s, stock},
                                                 {u"entradas"_s, stock},
                                                 {u"vencimiento"_s, vencimiento}}));
    }

    /// A customer whose movements carry these balances.
    void cliente(const QString& nombre, const QList<double>& saldos)
    {
        ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"nombre"_s, nombre}}));
        // The row just inserted has the highest id, so this finds the new customer without
        // depending on how many exist.
        const auto id = db.search_all(u"SELECT max(id) FROM clientes"_s).front().front();
        // The sign of each balance picks its column: 150 is stored as haber 150 and pago 0, -50 as
        // haber 0 and pago 50. The saldo is the movement's own amount, not a running total, so
        // those two add up to 100 owed.
        for (const double saldo : saldos)
            ASSERT_FALSE(db.add_new(u"cuenta_corriente"_s, {{u"cliente_id"_s, id},
                                                            {u"fecha"_s, u"2024-01-02 10:00:00"_s},
                                                            {u"haber"_s, std::max(saldo, 0.0)},
                                                            {u"pago"_s, std::max(-saldo, 0.0)},
                                                            {u"saldo"_s, saldo}}));
    }

    /// (title, message, filter) of every notification, in order; all must be warnings.
    QList<QStringList> run()
    {
        NotificationManager manager;
        startup_notification_checks(db, manager);
        QList<QStringList> out;
        for (const auto& record : manager.get_all_notifications()) {
            EXPECT_EQ(record->type, u"warning"_s);
            out << QStringList{record->title, record->message, record->filter.value_or(u"<none>"_s)};
        }
        return out;
    }

    // Counts from today: dias(0) is today and dias(-1) yesterday, in the year-first form the
    // products table is given.
    static QString dias(int n) { return QDate::currentDate().addDays(n).toString(u"yyyy-MM-dd"_s); }

    /// An electronic invoice of sale @p venta in @p entorno, in the state @p estado.
    void factura(qint64 venta, const QString& entorno, const QString& estado)
    {
        // The sale number is used for the voucher number too, so invoices of different sales
        // differ in both.
        ASSERT_FALSE(db.ejecutar_cons(
            u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, "
            u"tipo_doc, nro_doc, imp_total, imp_neto, imp_iva, estado) VALUES (?, ?, 6, 3, ?, '20261217', 99, 0, "
            u"121, 100, 21, ?)"_s,
            {venta, entorno, venta, estado}));
    }

    Database db;
};

TEST_F(StartupChecks, EmptyShopGivesNoNotification)
{
    EXPECT_TRUE(run().isEmpty());
}

TEST_F(StartupChecks, SingularMessagesAndTheBoundariesOfEachCheck)
{
    producto(u"CERO"_s, 0);               // out of stock only, not low
    producto(u"CUATRO"_s, 4);             // low stock
    producto(u"CINCO"_s, 5, dias(0));     // not low; expires today: not yet expired
    producto(u"VENCIDO"_s, 20, dias(-1)); // expired yesterday
    producto(u"FUTURO"_s, 20, dias(30));  // expires later
    producto(u"NOAPLICA"_s, 20);          // "No aplica" never expires
    cliente(u"Debe"_s, {150.0, -50.0});   // owes 100
    cliente(u"Saldado"_s, {80.0, -80.0}); // adds up to exactly 0
    cliente(u"A favor"_s, {-30.0});       // negative balance
    cliente(u"Sin movimientos"_s, {});

    // Capturing has to start before run(), because the payments check also writes its message to
    // standard output.
    testing::internal::CaptureStdout();
    const auto found = run();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(found, (QList<QStringList>{
                         {u"Sin stock"_s, u"Hay 1 producto sin stock"_s, u"sin_stock"_s},
                         {u"Stock escaso"_s, u"Hay 1 producto escaso"_s, u"stock_bajo"_s},
                         {u"Vencidos"_s, u"Hay 1 producto vencido"_s, u"productos_vencidos"_s},
                         {u"Por pagar"_s, u"Hay 1 cliente con pagos pendientes"_s, u"pagos_pendientes"_s},
                     }));
    // The whole output is compared, so a line printed by any of the other checks would fail here.
    EXPECT_EQ(out, "Hay 1 cliente con pagos pendientes\n");
}

TEST_F(StartupChecks, PluralMessages)
{
    // These three are both out of stock and expired, so two separate checks count each of them.
    for (const auto& codigo : {u"A"_s, u"B"_s, u"C"_s})
        producto(codigo, 0, dias(-10));
    producto(u"D"_s, 1);
    // Stock may be fractional: 4.5 is still low, while the exact 5 of the previous test is not.
    producto(u"E"_s, 4.5);
    cliente(u"Uno"_s, {10.0});
    // One hundredth owed is enough to count; there is no minimum debt.
    cliente(u"Dos"_s, {0.01});

    EXPECT_EQ(run(), (QList<QStringList>{
                         {u"Sin stock"_s, u"Hay 3 productos sin stock"_s, u"sin_stock"_s},
                         {u"Stock escaso"_s, u"Hay 2 productos escasos"_s, u"stock_bajo"_s},
                         {u"Vencidos"_s, u"Hay 3 productos vencidos"_s, u"productos_vencidos"_s},
                         {u"Por pagar"_s, u"Hay 2 clientes con pagos pendientes"_s, u"pagos_pendientes"_s},
                     }));
}

TEST_F(StartupChecks, EachCheckRunsWhateverTheOthersFound)
{
    producto(u"VENCIDO"_s, 10, dias(-3));
    cliente(u"Debe"_s, {5.0});
    EXPECT_EQ(run(), (QList<QStringList>{
                         {u"Vencidos"_s, u"Hay 1 producto vencido"_s, u"productos_vencidos"_s},
                         {u"Por pagar"_s, u"Hay 1 cliente con pagos pendientes"_s, u"pagos_pendientes"_s},
                     }));
}

TEST_F(StartupChecks, PendingInvoicesOfTheEnvironmentInUseAreNamedLast)
{
    // Authorised invoices and pending ones of the other environment are no concern of this start.
    factura(1, u"homologacion"_s, u"pendiente"_s);
    factura(2, u"homologacion"_s, u"autorizada"_s);
    factura(3, u"produccion"_s, u"pendiente"_s);
    producto(u"CERO"_s, 0);
    // Only invoice 1 counts, which shows that "homologacion" is the environment in use until the
    // configuration is changed.
    EXPECT_EQ(run(), (QList<QStringList>{
                         {u"Sin stock"_s, u"Hay 1 producto sin stock"_s, u"sin_stock"_s},
                         {u"Facturas pendientes"_s, u"Hay 1 factura electrónica pendiente de confirmar en AFIP"_s,
                          u"facturas_pendientes"_s},
                     }));

    ASSERT_FALSE(db.ejecutar_cons(u"UPDATE configuracion SET afip_entorno = 'produccion'"_s));
    factura(4, u"produccion"_s, u"pendiente"_s);
    // Invoices 3 and 4 now make two. CERO is still out of stock, so only the last entry is
    // compared.
    EXPECT_EQ(run().last(),
              (QStringList{u"Facturas pendientes"_s, u"Hay 2 facturas electrónicas pendientes de confirmar en AFIP"_s,
                           u"facturas_pendientes"_s}));
}

} // namespace
