// Dashboard figures, debtors, inventory totals, settings lookups and the connectivity test.
#include "datatest.h"

#include "data/search.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpServer>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Gives each test a database of its own and short ways to fill it. The helpers use ASSERT inside
// void functions, so a failure there leaves the helper but not the test that called it; the test
// goes on with the row missing.
class Dashboard : public ::testing::Test
{
protected:
    void SetUp() override { mDb = datatest::freshDatabase(); }

    /// The local time @p days days before today at @p time.
    static QString daysAgo(int days, const char* time)
    {
        // A negative count gives a future day: daysAgo(-1, "09:00:00") is tomorrow at nine.
        return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd "_s) + QString::fromUtf8(time);
    }

    // Static and given its Database, because the time zone test works on the one handed to its
    // lambda and not on mDb. Without a created date a null is passed.
    static void client(Database& db, const QString& name, const QVariant& created = {})
    {
        ASSERT_FALSE(db.add_new(u"clientes"_s, {{u"NOMBRE"_s, name}, {u"FECHA_CREACION"_s, created}}));
    }
    void client(const QString& name) { client(mDb, name); }

    // Written with plain SQL so that the test chooses date and amount freely. A positive saldo is
    // a charge and a negative one a payment; client is the customer's id, which the tests take
    // from the order of creation.
    void movement(int client, const QVariant& fecha, double saldo)
    {
        ASSERT_FALSE(mDb.ejecutar_cons(u"INSERT INTO cuenta_corriente (cliente_id, fecha, saldo) VALUES (?, ?, ?)"_s,
                                       {client, fecha, saldo}));
    }

    Database mDb;
};

TEST_F(Dashboard, WeeksAreSevenLocalDaysEach)
{
    datatest::inTwoTimeZones([](Database& db) {
        // This week: today and the 6 days before; last week: the 7 days before that.
        const QList<QPair<QString, double>> sales = {
            {daysAgo(0, "00:00:00"), 1},   {daysAgo(6, "00:00:00"), 2},    {daysAgo(-1, "09:00:00"), 4},
            {daysAgo(7, "23:59:59"), 100}, {daysAgo(13, "00:00:00"), 200}, {daysAgo(14, "23:59:59"), 9000},
        };
        for (const auto& [fecha, total] : sales)
            ASSERT_FALSE(
                db.ejecutar_cons(u"INSERT INTO ventas (fecha, n_venta, total) VALUES (?, 1, ?)"_s, {fecha, total}));
        // Mind the order of the pairs: the counts come with this week first, while the profits
        // below come with last week first.
        EXPECT_EQ(Search::get_sells_week(db), (QPair<qint64, qint64>{3, 2}));
        EXPECT_EQ(Search::get_profit_week(db), (QPair<QVariant, QVariant>{300.0, 7.0}));

        client(db, u"A"_s, daysAgo(6, "00:00:00"));
        client(db, u"B"_s, daysAgo(7, "12:00:00"));
        client(db, u"C"_s, daysAgo(8, "12:00:00"));
        client(db, u"D"_s);
        // A falls in this week, B and C in the previous one. D, created without a date, is counted
        // in neither.
        EXPECT_EQ(Search::get_clients_week(db), (QPair<qint64, qint64>{1, 2}));
    });
}

TEST_F(Dashboard, EmptyWeeks)
{
    EXPECT_EQ(Search::get_sells_week(mDb), (QPair<qint64, qint64>{0, 0}));
    // Without sales the sums are null, not 0, unlike the counts above; a caller has to handle
    // both.
    const QPair<QVariant, QVariant> profit = Search::get_profit_week(mDb);
    EXPECT_TRUE(profit.first.isNull());
    EXPECT_TRUE(profit.second.isNull());
    EXPECT_TRUE(Search::get_most_sold_products(mDb).isEmpty());
}

TEST_F(Dashboard, BestSellersAndOutOfStock)
{
    struct P
    {
        const char* code;
        const char* name;
        double stock;
    };
    // Yerba has two codes and code C has two products, so grouping by name and joining by code
    // give different results. Seven products have a stock of exactly 0 and one has -2, which the
    // out-of-stock check below relies on.
    for (const P& p : {P{"A", "Yerba", 0}, P{"B", "Yerba", 0}, P{"C", "Azúcar", 0}, P{"C", "Azúcar bis", -2},
                       P{"D", "Fideos", 3}, P{"E", "Arroz", 0}, P{"F", "Sal", 0}, P{"G", "Té", 0}, P{"H", "Mate", 0}})
        ASSERT_FALSE(mDb.add_new(u"productos"_s, {{u"CODIGO"_s, QString::fromUtf8(p.code)},
                                                  {u"PRODUCTO"_s, QString::fromUtf8(p.name)},
                                                  {u"STOCK"_s, p.stock}}));
    // ZZ has the largest quantity on purpose: if lines without a product were counted, it would
    // head the list.
    const QList<QPair<const char*, double>> lines = {{"A", 2},   {"B", 3},   {"C", 4},    {"D", 1},  {"D", 1.5},
                                                     {"ZZ", 50}, {"E", 0.5}, {"F", 0.25}, {"G", 0.1}};
    for (const auto& [code, quantity] : lines)
        ASSERT_FALSE(
            mDb.ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) VALUES (1, ?, ?)"_s,
                              {QString::fromUtf8(code), quantity}));
    // Names group their codes; code C counts once for each of its two products; ZZ has no product.
    Rows best = Search::get_most_sold_products(mDb);
    // Seven product names have sales, but the list stops at five, so Sal with 0.25 and Té with 0.1
    // drop out. The assertion also protects the sort below, which needs at least three rows.
    ASSERT_EQ(best.size(), 5);
    // Equal totals come in the database's order.
    std::sort(best.begin() + 1, best.begin() + 3,
              [](const Row& a, const Row& b) { return a.value(0).toString() < b.value(0).toString(); });
    // Yerba adds 2 of code A and 3 of code B; Fideos adds 1 and 1.5. The 4 of code C appear in
    // full for both of its products, not split between them.
    EXPECT_EQ(
        best,
        (Rows{{u"Yerba"_s, 5.0}, {u"Azúcar"_s, 4.0}, {u"Azúcar bis"_s, 4.0}, {u"Fideos"_s, 2.5}, {u"Arroz"_s, 0.5}}));
    // Five of the seven products with stock 0 are returned. The one with -2 is not among them, as
    // the loop shows by expecting 0 in each row.
    const Rows out = Search::get_stock_products(mDb);
    EXPECT_EQ(out.size(), 5);
    for (const Row& row : out)
        EXPECT_EQ(row.value(1), QVariant(0.0));
}

TEST_F(Dashboard, KeptBestSellerAndSalesTotalsEqualTheSumsOfTheRows)
{
    // The null name stands for a product that has a code but no name; it must survive the grouping
    // too.
    for (const auto& [code, name] : {std::pair{"A", "Yerba"},
                                     {"B", "Yerba"},
                                     {"C", "Azúcar"},
                                     {"C", "Azúcar bis"},
                                     {"N", nullptr},
                                     {"D", "Fideos"}})
        ASSERT_FALSE(
            mDb.add_new(u"productos"_s, {{u"CODIGO"_s, QString::fromUtf8(code)},
                                         {u"PRODUCTO"_s, name ? QVariant(QString::fromUtf8(name)) : QVariant()}}));
    // Registers a sale through new_sell, with one line per code and quantity, and returns the id
    // of its row. The id is looked up by sale number because delete_sale takes the id, while
    // new_sell reports n_venta.
    const auto venta = [this](const QList<QPair<const char*, const char*>>& lineas) {
        QList<QStringList> filas;
        for (const auto& [code, quantity] : lineas)
            filas.append({QString::fromUtf8(code), u"x"_s, u"10"_s, QString::fromUtf8(quantity), u"$10"_s});
        const VentaRegistrada v = mDb.new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                {u"metodo_pago"_s, u"Efectivo"_s},
                                                {u"subtotal"_s, 10},
                                                {u"descuento"_s, 0},
                                                {u"recargo"_s, 0},
                                                {u"total"_s, 2.5 * static_cast<double>(lineas.size())}},
                                               filas);
        EXPECT_FALSE(v.error) << v.mensaje.toStdString();
        return datatest::value(u"SELECT id FROM ventas WHERE n_venta = ?"_s, {v.n_venta});
    };
    // Compares the kept totals with sums made afresh from the rows. Exact equality of doubles
    // holds because the quantities and totals used are multiples of a quarter, which binary
    // represents exactly, so the order of the additions cannot matter.
    const auto iguales = [this](const char* paso) {
        const auto [guardados, lineas] = datatest::vendidosYLineas();
        EXPECT_EQ(guardados, lineas) << paso;
        // The total of every sale is kept the same way.
        EXPECT_EQ(Search::get_sells_total(mDb, {}, {}),
                  datatest::value(u"SELECT TOTAL(total) FROM ventas"_s).toDouble())
            << paso;
    };

    const QVariant primera = venta({{"A", "2"}, {"C", "1.5"}, {"ZZ", "1"}, {"N", "0.5"}});
    venta({{"B", "3"}, {"D", "1"}, {"ZZ", "4"}});
    iguales("ventas");
    EXPECT_EQ(Search::get_most_sold_products(mDb).first(), (Row{u"Yerba"_s, 5.0}));

    // Takes away the 2 of code A, which leaves Yerba with the 3 of code B. The 4 of ZZ are more,
    // but still belong to no product.
    ASSERT_FALSE(mDb.delete_sale(primera));
    iguales("venta borrada");
    EXPECT_EQ(Search::get_most_sold_products(mDb).first(), (Row{u"Yerba"_s, 3.0}));

    // Products renamed, recoded, deleted and added move their code's lines with them; a line without
    // a quantity joins its product with no total.
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE productos SET producto = 'Mate' WHERE codigo = 'A'"_s));
    // Fideos changes from D to ZZ: it loses the line of 1 and gains the line of 4 that had no
    // product until now. The doubling further down makes that 8, the figure checked at the end of
    // this step.
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE productos SET codigo = 'ZZ' WHERE codigo = 'D'"_s));
    // The line of 3 stays in the sales without a product, so it leaves the best sellers while
    // remaining in the totals by code.
    ASSERT_FALSE(mDb.ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'B'"_s));
    // Code A now has two products with the same name, and C a third product without a name. Both
    // matter for the last figures of this test.
    ASSERT_FALSE(mDb.ejecutar_cons(u"INSERT INTO productos (codigo, producto) VALUES ('A', 'Mate'), ('C', NULL)"_s));
    ASSERT_FALSE(mDb.ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto) VALUES (9, 'C')"_s));
    // A null total must count as nothing; added carelessly to a kept sum, it would turn the whole
    // sum into null.
    ASSERT_FALSE(mDb.ejecutar_cons(u"INSERT INTO ventas (n_venta, total) VALUES (9, NULL), (10, 0.25)"_s));
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE ventas SET total = total + 4 WHERE n_venta = 2"_s));
    ASSERT_FALSE(
        mDb.ejecutar_cons(u"UPDATE registros_ventas SET cantidad = cantidad * 2 WHERE codigo_producto = 'ZZ'"_s));
    iguales("productos cambiados");
    EXPECT_EQ(Search::get_most_sold_products(mDb).first(), (Row{u"Fideos"_s, 8.0}));

    // A database of an earlier version (or whose tables a migration rebuilt) gets its totals
    // rebuilt from the lines by the next start's schema check.
    {
        // One trigger of each kept table is removed before the inserts, so the kept figures miss 7
        // units of code A and 1.5 of sales. The check has to notice the missing trigger, restore
        // it and recompute what was missed.
        SQLite::Database con = datatest::rawConnection();
        con.exec("DROP TRIGGER vendidos_linea_alta");
        con.exec("DROP TRIGGER total_de_ventas_alta");
        con.exec("INSERT INTO ventas (n_venta, total) VALUES (11, 1.5)");
        con.exec("INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) VALUES (10, 'A', 7)");
    }
    mDb.verificar();
    iguales("reconstruidos");
    {
        // Here both tables and their nine triggers go, as in a database that never had them, and
        // one more unit of ZZ is sold meanwhile. The check must create everything and fill it from
        // the existing rows.
        SQLite::Database con = datatest::rawConnection();
        for (const char* trigger : {"vendidos_linea_alta", "vendidos_linea_baja", "vendidos_linea_cambio",
                                    "vendidos_producto_alta", "vendidos_producto_baja", "vendidos_producto_cambio",
                                    "total_de_ventas_alta", "total_de_ventas_baja", "total_de_ventas_cambio"})
            con.exec(std::string("DROP TRIGGER ") + trigger);
        con.exec("DROP TABLE vendidos_por_producto");
        con.exec("DROP TABLE total_de_ventas");
        con.exec("INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) VALUES (11, 'ZZ', 1)");
    }
    mDb.verificar();
    iguales("versión anterior");
    // Two products named Mate hold code A; the lines without a quantity come last, with no total.
    const Rows best = Search::get_most_sold_products(mDb);
    // The five are Mate, Fideos and the three products of code C: Azúcar, Azúcar bis and the one
    // without a name.
    ASSERT_EQ(best.size(), 5);
    // The 7 units of code A are counted once for each product that holds the code, and as both are
    // named Mate they add up to 14. Fideos has 8 plus the 1 sold without triggers.
    EXPECT_EQ(best.mid(0, 2), (Rows{{u"Mate"_s, 14.0}, {u"Fideos"_s, 9.0}}));
    // The only remaining line of code C has no quantity, and a sum over nothing but nulls is null
    // in SQL, not 0.
    EXPECT_TRUE(best[4].value(1).isNull());
}

TEST_F(Dashboard, DebtorsByCustomerWithTheirOldestUnpaidCharge)
{
    client(u"PEREZ"_s); // 1
    client(u"PEREZ"_s); // 2: shares the name, stays apart
    client(u"GOMEZ"_s); // 3: owes nothing
    client(u"ZOE"_s);   // 4: charges paid in order
    client(u"ana"_s);   // 5: a charge without date
    client(u"BAJA"_s);  // 6: deleted below, its movements drop out
    movement(1, u"2024-01-10 10:00:00"_s, 100);
    movement(2, u"2024-02-01 10:00:00"_s, 50);
    movement(3, u"2024-01-01 10:00:00"_s, 300);
    movement(3, u"2024-01-05 10:00:00"_s, -300);
    movement(4, u"2024-01-01 10:00:00"_s, 1000);
    movement(4, u"2024-02-01 10:00:00"_s, -1000); // pays the January charge
    movement(4, u"2024-03-01 10:00:00"_s, 200);
    movement(4, u"2024-03-15 10:00:00"_s, 300);
    movement(5, QVariant(), 70);
    movement(6, u"2024-01-01 10:00:00"_s, 999);
    ASSERT_FALSE(mDb.delete_item(u"clientes"_s, 6, u"id"_s));

    // std::nullopt asks for the full list. Its rows have eight columns before the three compared
    // with mid(8): date of the oldest unpaid charge, amount owed and customer id.
    const Rows all = Search::get_most_debt_clients(mDb, std::nullopt);
    // Customer 3 is left out because 300 - 300 is 0, and customer 6 because it was deleted,
    // although its charge of 999 was the second largest.
    ASSERT_EQ(all.size(), 4);
    for (const Row& row : all)
        EXPECT_EQ(row.size(), 11);
    EXPECT_EQ(all[0].value(0), QVariant(u"ZOE"_s));
    // 1000 - 1000 + 200 + 300 leaves 500. The payment of 1000 uses up the January charge, so the
    // oldest one still owed is that of 1 March.
    EXPECT_EQ(all[0].mid(8), (Row{u"2024-03-01 10:00:00"_s, 500.0, 4LL}));
    EXPECT_EQ(all[1].mid(8), (Row{u"2024-01-10 10:00:00"_s, 100.0, 1LL}));
    EXPECT_EQ(all[2].value(0), QVariant(u"ana"_s));
    // A charge without a date counts in the amount but has no date to offer, so the debtor appears
    // with a null one.
    EXPECT_EQ(all[2].mid(8), (Row{QVariant(), 70.0, 5LL}));
    EXPECT_EQ(all[3].mid(8), (Row{u"2024-02-01 10:00:00"_s, 50.0, 2LL}));
    // The number does not cut the list: with 3 the same four full rows come back.
    EXPECT_EQ(Search::get_most_debt_clients(mDb, 3), all);

    // The default call gives just name and amount, largest debt first, and the two customers named
    // PEREZ keep separate rows.
    EXPECT_EQ(Search::get_most_debt_clients(mDb),
              (Rows{{u"ZOE"_s, 500.0}, {u"PEREZ"_s, 100.0}, {u"ana"_s, 70.0}, {u"PEREZ"_s, 50.0}}));
    // More charges for a customer who already owes must raise the amount without adding a row,
    // since the list goes by customer and not by movement.
    for (int i = 0; i < 4; ++i)
        movement(4, u"2024-04-01 10:00:00"_s, 1);
    for (int i = 7; i < 12; ++i) {
        client(u"X"_s + QString::number(i));
        movement(i, u"2024-04-01 10:00:00"_s, 10);
    }
    // Nine debtors now exist: the default list stops at five, while std::nullopt returns all of
    // them.
    EXPECT_EQ(Search::get_most_debt_clients(mDb).size(), 5);
    EXPECT_EQ(Search::get_most_debt_clients(mDb, std::nullopt).size(), 9);
}

TEST_F(Dashboard, KeptBalancesFollowEveryMovementToTheCent)
{
    for (const char* nombre : {"ANA", "BETO", "CARLA"})
        client(QString::fromUtf8(nombre));
    // What each customer owes, to the cent, as a plain sum over the movements; a customer who owes
    // nothing may be kept as 0 or not at all.
    const auto iguales = [&](const char* paso) {
        // Each amount is rounded to whole cents before adding, so the sums are integers and exact.
        // Zero balances are filtered on both sides, which lets the kept table hold such rows or
        // leave them out.
        EXPECT_EQ(mDb.search_all(u"SELECT cliente_id, centavos FROM saldos_clientes WHERE centavos <> 0 "
                                 u"ORDER BY cliente_id"_s),
                  mDb.search_all(u"SELECT cliente_id, SUM(CAST(round(saldo * 100) AS INTEGER)) AS c "
                                 u"FROM cuenta_corriente GROUP BY cliente_id HAVING c <> 0 ORDER BY cliente_id"_s))
            << paso;
    };

    // In cents these are 10 + 20 - 30 = 0, so ANA must not show up as a debtor.
    movement(1, u"2024-01-01 10:00:00"_s, 0.1);
    movement(1, u"2024-01-02 10:00:00"_s, 0.2);
    movement(1, u"2024-01-03 10:00:00"_s, -0.3);
    movement(2, u"2024-01-01 10:00:00"_s, 100);
    movement(2, u"2024-02-01 10:00:00"_s, 250.55);
    movement(2, u"2024-02-05 10:00:00"_s, -120); // pays the January charge and part of February's
    iguales("cargos y pagos");
    // 0.1 + 0.2 - 0.3 is not exactly 0 in binary; to the cent it is nothing owed.
    EXPECT_EQ(Search::get_most_debt_clients(mDb), (Rows{{u"BETO"_s, 230.55}}));
    // The payment of 120 covers the 100 of January and 20 of February, so February is the oldest
    // charge still open and 350.55 - 120 = 230.55 is owed.
    EXPECT_EQ(Search::get_most_debt_clients(mDb, std::nullopt).value(0).mid(8),
              (Row{u"2024-02-01 10:00:00"_s, 230.55, 2LL}));

    // A movement moved to another customer leaves the first one at once (checked before any later
    // change of the first customer's movements could make its balance again).
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE cuenta_corriente SET cliente_id = 3 WHERE saldo = 100"_s));
    iguales("movimiento movido a otro cliente");
    // BETO keeps 250.55 - 120 = 130.55, and CARLA takes over the charge of 100.
    EXPECT_EQ(Search::get_most_debt_clients(mDb), (Rows{{u"BETO"_s, 130.55}, {u"CARLA"_s, 100.0}}));
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE cuenta_corriente SET saldo = 300 WHERE saldo = 250.55"_s));
    // The payment of 120 is the one movement below -100. Deleting it leaves BETO owing the full
    // 300 of the changed charge.
    const QVariant pago = datatest::value(u"SELECT id FROM cuenta_corriente WHERE saldo < -100"_s);
    ASSERT_FALSE(mDb.eliminar_movimiento(pago, 2));
    iguales("movimientos cambiados, movidos y borrados");
    EXPECT_EQ(Search::get_most_debt_clients(mDb), (Rows{{u"BETO"_s, 300.0}, {u"CARLA"_s, 100.0}}));
    EXPECT_EQ(Search::get_startup_counts(mDb).deudores, 2);

    // A database of an earlier version gets its balances made from the movements at the next check.
    {
        // Without the insert trigger the charge of 5 does not reach ANA's kept balance, so the
        // check must recompute it; she then becomes the third debtor.
        SQLite::Database con = datatest::rawConnection();
        con.exec("DROP TRIGGER saldos_clientes_alta");
        con.exec("INSERT INTO cuenta_corriente (cliente_id, fecha, saldo) VALUES (1, '2024-03-01 10:00:00', 5)");
    }
    mDb.verificar();
    iguales("reconstruidos");
    EXPECT_EQ(Search::get_most_debt_clients(mDb).size(), 3);

    // The balances of the earlier layout (each customer's row made again from all its movements) are
    // made anew in the current one, and later movements keep them.
    {
        SQLite::Database con = datatest::rawConnection();
        for (const char* disparador : {"saldos_clientes_alta", "saldos_clientes_baja", "saldos_clientes_cambio"})
            con.exec(std::string("DROP TRIGGER ") + disparador);
        con.exec("DROP TABLE saldos_clientes");
        // The table has the expected name but is empty, and the trigger created after it merely
        // deletes rows. A check that looked at names alone would find both present and leave the
        // balances missing.
        con.exec("CREATE TABLE saldos_clientes (cliente_id INTEGER PRIMARY KEY, centavos INTEGER NOT NULL, "
                 "fecha TEXT)");
        con.exec("CREATE TRIGGER saldos_clientes_alta AFTER INSERT ON cuenta_corriente BEGIN "
                 "DELETE FROM saldos_clientes WHERE cliente_id = NEW.cliente_id; END");
    }
    mDb.verificar();
    iguales("disposición anterior");
    // The restored triggers have to keep working after the rebuild, not just start from correct
    // figures: BETO goes from 300 to 250.
    movement(2, u"2024-04-01 10:00:00"_s, -50);
    iguales("después de la disposición anterior");

    // A trigger of an earlier version under the current name is made anew, the balances with it; a
    // later check leaves the current triggers as they are.
    {
        SQLite::Database con = datatest::rawConnection();
        con.exec("DROP TRIGGER saldos_clientes_alta");
        // This trigger has the right name but does nothing, so CARLA's charge of 7 goes
        // unrecorded. Finding it takes a comparison of the trigger's definition, not of its name.
        con.exec("CREATE TRIGGER saldos_clientes_alta AFTER INSERT ON cuenta_corriente BEGIN SELECT 1; END");
        con.exec("INSERT INTO cuenta_corriente (cliente_id, fecha, saldo) VALUES (3, '2024-05-01 10:00:00', 7)");
    }
    mDb.verificar();
    iguales("disparador de una versión anterior");
    // The rowid serves as a mark of identity: dropping and creating a trigger deletes its row in
    // sqlite_master and inserts another. An equal value before and after the second check shows
    // that it changed nothing.
    const QString fila = u"SELECT rowid FROM sqlite_master WHERE name = 'saldos_clientes_alta'"_s;
    const QVariant antes = datatest::value(fila);
    mDb.verificar();
    EXPECT_EQ(datatest::value(fila), antes);
    movement(3, u"2024-05-02 10:00:00"_s, -7);
    iguales("después del disparador de una versión anterior");
}

TEST_F(Dashboard, KeptBalancesStayExactThroughAnyMixOfMovements)
{
    for (const char* nombre : {"ANA", "BETO", "CARLA"})
        client(QString::fromUtf8(nombre));
    // Works out each balance from the movements alone, with payments covering the oldest charges
    // first. cargado is the running sum of charges up to a row and pagado all the customer's
    // payments, so a charge is still open when cargado exceeds pagado. With charges of 10000 and
    // 25055 cents and 12000 paid, the running sums are 10000 and 35055, and only the second is
    // open. MIN takes the earliest such date and skips nulls.
    const QString desdeLosMovimientos =
        u"SELECT cliente_id, COALESCE(SUM(c), 0), MIN(CASE WHEN c > 0 AND cargado > pagado THEN fecha END) FROM ("
        u"SELECT cliente_id, fecha, CAST(round(saldo * 100) AS INTEGER) AS c, "
        u"SUM(CASE WHEN saldo > 0 THEN CAST(round(saldo * 100) AS INTEGER) ELSE 0 END) OVER "
        u"(PARTITION BY cliente_id ORDER BY fecha, id ROWS UNBOUNDED PRECEDING) AS cargado, "
        u"-SUM(CASE WHEN saldo < 0 THEN CAST(round(saldo * 100) AS INTEGER) ELSE 0 END) OVER "
        u"(PARTITION BY cliente_id) AS pagado FROM cuenta_corriente) GROUP BY cliente_id ORDER BY cliente_id"_s;
    // Stricter than the comparison in the previous test: rows with a zero balance are not
    // filtered, so a customer whose movements cancel out must be kept with 0 and no date, and one
    // without movements must have no row.
    const QString guardados = u"SELECT cliente_id, centavos, fecha FROM saldos_clientes ORDER BY cliente_id"_s;

    // A fixed sequence of every kind of change: charges and payments on few days (many in the same
    // second), now and then one without amount; amounts, customers and dates changed; movements
    // deleted one by one and several in one statement. Then the same with charges without date too.
    std::mt19937 azar(62);
    bool sinFecha = false;
    // Both ends are included. The generator yields the same numbers everywhere, but the standard
    // leaves the distribution's method open, so another standard library may produce a different
    // sequence.
    const auto entre = [&azar](int desde, int hasta) { return std::uniform_int_distribution(desde, hasta)(azar); };
    // Just twelve dates are possible, all at the same time of day, so ties are common and the id
    // has to settle the order of charges. While sinFecha is false the first draw is skipped and no
    // null can come out.
    const auto fecha = [&]() -> QVariant {
        if (sinFecha && entre(0, 30) == 0)
            return {};
        return u"2024-0%1-0%2 10:00:00"_s.arg(entre(1, 3)).arg(entre(1, 4));
    };
    const auto monto = [&]() -> QVariant {
        // About one amount in 41 is null and as many are 0. Such movements are neither charge nor
        // payment, yet their customer still needs a kept row.
        const int caso = entre(0, 40);
        if (caso == 0)
            return {};
        if (caso == 1)
            return 0.0;
        // Round amounts often, so payments often cover charges exactly.
        const double importe = entre(0, 1) ? entre(1, 8) * 25.0 : entre(1, 40000) / 100.0;
        // One in three becomes a payment, so charges prevail and the balances seldom stay at zero.
        return entre(0, 2) == 0 ? -importe : importe;
    };
    // Picks the id of an existing movement at random. On an empty table it returns null, and since
    // id = NULL matches no row, the statement then runs without changing anything or failing.
    const auto alguno = [&]() {
        const Rows ids = mDb.search_all(u"SELECT id FROM cuenta_corriente ORDER BY id"_s);
        return ids.isEmpty() ? QVariant() : ids[entre(0, static_cast<int>(ids.size()) - 1)][0];
    };
    for (int paso = 0; paso < 450; ++paso) {
        // The first 300 steps use dated movements alone; in the last 150, new dates can be null,
        // which adds the case of charges without a place in time.
        sinFecha = paso >= 300;
        const int cliente = entre(1, 3);
        QString sql;
        QVariantList valores;
        // Four draws in ten insert, one each changes amount, customer or date, two delete a single
        // movement and one touches several at once. Inserting most often keeps the table from
        // running dry.
        switch (entre(0, 9)) {
        case 0:
        case 1:
        case 2:
        case 3:
            sql = u"INSERT INTO cuenta_corriente (cliente_id, fecha, saldo) VALUES (?, ?, ?)"_s;
            // The elements of a braced list are evaluated from left to right, so the random draws
            // of fecha() and monto() keep a fixed order.
            valores = {cliente, fecha(), monto()};
            break;
        case 4:
            sql = u"UPDATE cuenta_corriente SET saldo = ? WHERE id = ?"_s;
            valores = {monto(), alguno()};
            break;
        case 5:
            sql = u"UPDATE cuenta_corriente SET cliente_id = ? WHERE id = ?"_s;
            valores = {cliente, alguno()};
            break;
        case 6:
            sql = u"UPDATE cuenta_corriente SET fecha = ? WHERE id = ?"_s;
            valores = {fecha(), alguno()};
            break;
        case 7:
        case 8:
            sql = u"DELETE FROM cuenta_corriente WHERE id = ?"_s;
            valores = {alguno()};
            break;
        default:
            // Half the time all payments of one customer go, half the time its charges become
            // payments and its payments charges. SQLite fires triggers row by row, so the kept
            // balance passes through intermediate states and must still end up right.
            sql = entre(0, 1) ? u"DELETE FROM cuenta_corriente WHERE cliente_id = ? AND saldo < 0"_s
                              : u"UPDATE cuenta_corriente SET saldo = -saldo WHERE cliente_id = ?"_s;
            valores = {cliente};
        }
        ASSERT_FALSE(mDb.ejecutar_cons(sql, valores)) << sql.toStdString();
        // Checked after every statement, so the first step that breaks a balance stops the test
        // and is reported with its number and SQL, before later changes can hide it.
        ASSERT_EQ(mDb.search_all(guardados), mDb.search_all(desdeLosMovimientos))
            << "paso " << paso << ": " << sql.toStdString();
    }
    // Guards the test itself: with a nearly empty table at the end, the comparisons above would
    // have proved little.
    EXPECT_GT(datatest::value(u"SELECT COUNT(*) FROM cuenta_corriente"_s).toInt(), 20);
}

TEST_F(Dashboard, InventoryTotalsAndSettings)
{
    // With no products the totals are 0, not null as the weekly profits are.
    EXPECT_EQ(Search::get_total_purchase_price(mDb, u"stock"_s), 0.0);
    EXPECT_EQ(Search::get_total_sale_price(mDb, u"entradas"_s), 0.0);
    // Both products share the code X, so the totals must go by row and not by code.
    for (const auto& [cost, price, entradas, stock] :
         {std::tuple{10.0, 15.0, 5.0, 3.0}, std::tuple{10.0, 20.0, 1.0, -1.0}})
        ASSERT_FALSE(mDb.add_new(u"productos"_s, {{u"CODIGO"_s, u"X"_s},
                                                  {u"PRECIO_COMPRA"_s, cost},
                                                  {u"PRECIO_VENTA"_s, price},
                                                  {u"ENTRADAS"_s, entradas},
                                                  {u"STOCK"_s, stock}}));
    // 10 × 3 + 10 × -1 = 20: negative stock is subtracted, not ignored. By entradas it is 10 × 5 +
    // 10 × 1 = 60.
    EXPECT_EQ(Search::get_total_purchase_price(mDb, u"stock"_s), 20.0);
    EXPECT_EQ(Search::get_total_purchase_price(mDb, u"entradas"_s), 60.0);
    // 15 × 3 + 20 × -1 = 25, and by entradas 15 × 5 + 20 × 1 = 95.
    EXPECT_EQ(Search::get_total_sale_price(mDb, u"stock"_s), 25.0);
    EXPECT_EQ(Search::get_total_sale_price(mDb, u"entradas"_s), 95.0);
    // The argument names the column to multiply by; a text that is not one of the known columns
    // gives 0.
    EXPECT_EQ(Search::get_total_sale_price(mDb, u"stock) FROM productos; --"_s), 0.0);

    EXPECT_EQ(Search::get_currency(mDb), u"$"_s);
    EXPECT_TRUE(Search::get_business_name(mDb).isNull());
    // An UPDATE without WHERE changes existing rows and creates none, so this relies on
    // configuracion already having its row in a new database.
    ASSERT_FALSE(mDb.ejecutar_cons(u"UPDATE configuracion SET moneda = 'US$', nombre_negocio = 'Kiosco Ñandú'"_s));
    EXPECT_EQ(Search::get_currency(mDb), u"US$"_s);
    EXPECT_EQ(Search::get_business_name(mDb), QVariant(u"Kiosco Ñandú"_s));
}

TEST(Connectivity, OpensToTheConfiguredServerAndGivesUpQuickly)
{
    QTcpServer server;
    // No port is given, so the system picks a free one. Nothing accepts the connection later on
    // and nothing needs to: the system completes the handshake for a listening socket.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    ::setenv("BRANTEL_CONEXION_HOST", "127.0.0.1", 1);
    ::setenv("BRANTEL_CONEXION_PUERTO", port.constData(), 1);
    EXPECT_TRUE(Search::check_internet_connection());

    // The variables still point to the same port, where nobody listens any more, so the second
    // call must fail.
    server.close();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(Search::check_internet_connection());
    // Bounds the wait of the failing call, which would otherwise hold up whoever asks for the
    // state of the connection.
    EXPECT_LT(timer.elapsed(), 1500);
    ::unsetenv("BRANTEL_CONEXION_HOST");
    ::unsetenv("BRANTEL_CONEXION_PUERTO");
}

} // namespace
