// Sale registration and stock movements.
#include "datatest.h"

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// The modification date is fixed in the past, so the tests can show that a sale or a stock
// movement leaves it alone. Stock is stored as given, not worked out from entradas and salidas.
void addProduct(Database& db, const QString& code, double stock, double entradas, double salidas)
{
    ASSERT_FALSE(db.add_new(u"productos"_s, {{u"CODIGO"_s, code},
                                             {u"PRODUCTO"_s, u"Producto "_s + code},
                                             {u"STOCK"_s, stock},
                                             {u"ENTRADAS"_s, entradas},
                                             {u"SALIDAS"_s, salidas},
                                             {u"FECHA_MODIFICACION"_s, u"2024-01-01 00:00:00"_s}}));
}

// The amounts are text, as new_sell accepts them, and add up: 300.0 plus a recargo of 150.5 is
// 450.5. The payment method is the one field the tests vary.
QVariantMap header(const QString& metodo = u"Efectivo"_s)
{
    return {{u"tipo"_s, u"Precio Minorista"_s}, {u"metodo_pago"_s, metodo}, {u"subtotal"_s, u"300.0"_s},
            {u"descuento"_s, u"0.0"_s},         {u"recargo"_s, u"150.5"_s}, {u"total"_s, u"450.5"_s}};
}

// Cells are code, name, price, quantity and line total. The total stays at "$300.0" whatever the
// price and quantity, which does no harm because the stored lines are checked by price and
// quantity.
QStringList line(const QString& code, const QString& quantity, const QString& price = u"150.0"_s)
{
    return {code, u"Producto "_s + code, price, quantity, u"$300.0"_s};
}

// Reads through a Database of its own instead of the test's object. An unknown code gives an empty
// Row, so first() may be called on the result only for a product that exists.
Row stockOf(const QString& code)
{
    const Rows rows = Database().search_all(
        u"SELECT stock, entradas, salidas, fecha_modificacion FROM productos WHERE codigo = ?"_s, {code});
    return rows.isEmpty() ? Row() : rows.first();
}

TEST(Sale, AWholeSaleIsStoredWithOneNumber)
{
    Database db = datatest::freshDatabase();
    addProduct(db, u"A"_s, 10, 10, 0);
    addProduct(db, u"B"_s, 5, 6, 1);

    // The third line names a code that no product has. The sale is still accepted and the line
    // stored; there is simply no stock to move. The second line uses a fraction, so quantities are
    // not whole numbers.
    const VentaRegistrada sale = db.new_sell(
        header(), {line(u"A"_s, u"2"_s), line(u"B"_s, u"0.5"_s, u"99.99"_s), line(u"SIN-PRODUCTO"_s, u"1"_s)});
    ASSERT_FALSE(sale.error) << sale.mensaje.toStdString();
    EXPECT_EQ(sale.n_venta, 1);

    // typeof shows that the total, passed as text, ends up stored as a number; as text it would
    // break sums and comparisons in SQL.
    const Rows headers = db.search_all(u"SELECT n_venta, tipo, subtotal, descuento, recargo, total, met_pago, "
                                       u"typeof(total), fecha FROM ventas"_s);
    ASSERT_EQ(headers.size(), 1);
    // The date is set during the sale, so it is read back here and then expected in the three
    // lines: header and lines must carry the same moment.
    const QString fecha = headers[0].at(8).toString();
    EXPECT_EQ(headers[0].mid(0, 8),
              (Row{1LL, u"Precio Minorista"_s, 300.0, 0.0, 150.5, 450.5, u"Efectivo"_s, u"real"_s}));
    EXPECT_TRUE(QDateTime::fromString(fecha, u"yyyy-MM-dd HH:mm:ss"_s).isValid()) << fecha.toStdString();
    EXPECT_EQ(db.search_all(u"SELECT fecha, venta_num, codigo_producto, producto, precio_venta, cantidad "
                            u"FROM registros_ventas ORDER BY id"_s),
              (Rows{{fecha, 1LL, u"A"_s, u"Producto A"_s, 150.0, 2.0},
                    {fecha, 1LL, u"B"_s, u"Producto B"_s, 99.99, 0.5},
                    {fecha, 1LL, u"SIN-PRODUCTO"_s, u"Producto SIN-PRODUCTO"_s, 150.0, 1.0}}));
    // A goes from 10 to 8 with salidas 2, and B from 5 to 4.5 with salidas 1 + 0.5 = 1.5. Entradas
    // and the modification date stay as they were.
    EXPECT_EQ(stockOf(u"A"_s), (Row{8.0, 10.0, 2.0, u"2024-01-01 00:00:00"_s}));
    EXPECT_EQ(stockOf(u"B"_s), (Row{4.5, 6.0, 1.5, u"2024-01-01 00:00:00"_s}));
}

// The next number is one above the highest number held by a sale or an invoice. A count of sales,
// or the number of the latest record, would give a number already in use in some of these cases.
TEST(Sale, NumberingFollowsTheHighestStoredNumberOfASaleOrAnInvoice)
{
    struct Case
    {
        const char* name;
        QList<QPair<qint64, qint64>> stored;    // (id, n_venta) of the headers already there
        QList<QPair<QString, qint64>> invoiced; // (entorno, venta_num) of invoices already there
        qint64 expected;
    };
    // With headers (id 7, number 3) and (id 5, number 9) the answer is 10, though the newest id
    // holds 3. Deleting the highest sale frees its number, as in "sale 3 deleted", unless an
    // invoice still holds it. Invoices of both environments count: a test invoice 5 above sale 4
    // gives 6.
    const QList<Case> cases = {
        {"empty", {}, {}, 1},
        {"after 1, 2, 3", {{1, 1}, {2, 2}, {3, 3}}, {}, 4},
        {"sale 3 deleted", {{1, 1}, {2, 2}}, {}, 3},
        {"sale 2 deleted", {{1, 1}, {3, 3}}, {}, 4},
        {"newest header is not the highest", {{7, 3}, {5, 9}}, {}, 10},
        // An invoice whose sale is gone (an earlier restore kept it alone) still holds its number.
        {"an invoice above every sale", {{1, 1}, {2, 2}}, {{u"produccion"_s, 2}, {u"produccion"_s, 7}}, 8},
        {"a test invoice above", {{1, 4}}, {{u"homologacion"_s, 5}, {u"produccion"_s, 3}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file at all, since numbers left by the previous case would
        // raise the result.
        datatest::removeDatabase();
        Database db = datatest::freshDatabase();
        for (const auto& [id, n] : c.stored)
            ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO ventas (id, n_venta) VALUES (?, ?)"_s, {id, n}));
        // ?1 appears twice, so the sale number also serves as the voucher number and the invoices
        // of a case differ in both.
        for (const auto& [entorno, n] : c.invoiced)
            ASSERT_FALSE(db.ejecutar_cons(
                u"INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, "
                u"tipo_doc, nro_doc, imp_total, imp_neto, imp_iva, estado) VALUES (?1, ?2, 6, 3, ?1, '20261217', 99, "
                u"0, 1, 1, 0, 'pendiente')"_s,
                {n, entorno}));
        // Asking for the number does not reserve it: the sale made right after must receive the
        // same one.
        EXPECT_EQ(db.proxima_venta(), c.expected) << "the number the payment reference names";
        const VentaRegistrada sale = db.new_sell(header(), {line(u"A"_s, u"1"_s), line(u"B"_s, u"1"_s)});
        ASSERT_FALSE(sale.error);
        EXPECT_EQ(sale.n_venta, c.expected);
        // DISTINCT reduces the two lines to a single row, which proves that they share the number
        // of their header.
        EXPECT_EQ(db.search_all(u"SELECT DISTINCT venta_num FROM registros_ventas"_s), (Rows{{c.expected}}));
    }
}

// Header, lines, stock and account movement form one unit: if one part fails, nothing of the
// others may remain.
TEST(Sale, AFailingThirdLineLeavesNoTrace)
{
    Database db = datatest::freshDatabase();
    addProduct(db, u"A"_s, 10, 10, 0);
    addProduct(db, u"B"_s, 10, 10, 0);
    {
        auto raw = datatest::rawConnection();
        // The trigger is stored in the database file, so it also acts on the sale made through db.
        // It fires on the third line, when the earlier ones have had their turn.
        raw.exec("CREATE TRIGGER falla BEFORE INSERT ON registros_ventas WHEN NEW.codigo_producto = 'ROTO' "
                 "BEGIN SELECT RAISE(ABORT, 'línea rechazada'); END");
    }
    // Passed along so that the failed sale also has an account movement to leave behind; the count
    // of cuenta_corriente below must be 0.
    const MovimientoCuentaCorriente cuenta{
        .cliente_id = 1, .haber = 450.5, .pago = 100.0, .metodo_pago = u"Cta. Corriente"_s};

    VentaRegistrada sale;
    const QString out = datatest::stdoutOf([&] {
        sale = db.new_sell(header(u"Cta. Corriente"_s),
                           {line(u"A"_s, u"1"_s), line(u"B"_s, u"2"_s), line(u"ROTO"_s, u"1"_s)}, cuenta);
    });
    EXPECT_TRUE(sale.error);
    // The cause has to reach both the returned message, for the caller, and the standard output.
    EXPECT_TRUE(sale.mensaje.contains(u"línea rechazada"_s)) << sale.mensaje.toStdString();
    EXPECT_TRUE(out.contains(u"Error al ejecutar la consulta: línea rechazada"_s)) << out.toStdString();
    for (const char* table : {"ventas", "registros_ventas", "cuenta_corriente"})
        EXPECT_EQ(value(u"SELECT COUNT(*) FROM "_s + QString::fromUtf8(table)), QVariant(0LL)) << table;
    // Lines A and B were valid and would have taken 1 and 2 units. Both are back at 10, so the
    // failure undoes stock as well as rows.
    EXPECT_EQ(stockOf(u"A"_s).first(), QVariant(10.0));
    EXPECT_EQ(stockOf(u"B"_s).first(), QVariant(10.0));

    // A quantity that is no number fails the same way, before anything is written.
    EXPECT_TRUE(db.new_sell(header(), {line(u"A"_s, u"1"_s), line(u"B"_s, u"dos"_s)}).error);
    // Two more malformed inputs: a line with just two cells, so without price and quantity, and a
    // header without its total. Both must be refused, and the counts below confirm that nothing
    // was written.
    EXPECT_TRUE(db.new_sell(header(), {{u"A"_s, u"sin precio"_s}}).error);
    QVariantMap noTotal = header();
    noTotal.remove(u"total"_s);
    EXPECT_TRUE(db.new_sell(noTotal, {line(u"A"_s, u"1"_s)}).error);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM ventas"_s), QVariant(0LL));
    EXPECT_EQ(stockOf(u"A"_s).first(), QVariant(10.0));
}

TEST(Sale, ASaleOnAccountCarriesItsMovement)
{
    Database db = datatest::freshDatabase();
    // A header with number 41 and nothing else makes the new sale 42, so a movement that stored a
    // fixed or default number would be noticed.
    ASSERT_FALSE(db.ejecutar_cons(u"INSERT INTO ventas (n_venta) VALUES (41)"_s));
    const MovimientoCuentaCorriente cuenta{.cliente_id = 7,
                                           .haber = 1000.0,
                                           .pago = 400.0,
                                           .metodo_pago = u"Cta. Corriente"_s,
                                           .observaciones = u"Fiado"_s};
    // The amounts of the movement come from cuenta and not from the header, whose total is 450.5.
    // The saldo is worked out: 1000 - 400 = 600.
    const VentaRegistrada sale = db.new_sell(header(u"Cta. Corriente"_s), {line(u"A"_s, u"1"_s)}, cuenta);
    ASSERT_FALSE(sale.error);
    EXPECT_EQ(sale.n_venta, 42);
    // The date comparison is done in SQL and returns 1 when the movement has the same date as its
    // sale, so the test needs no fixed time.
    const Rows moves = db.search_all(u"SELECT cliente_id, haber, pago, saldo, metodo_pago, observaciones, venta_num, "
                                     u"fecha = (SELECT fecha FROM ventas WHERE n_venta = 42) FROM cuenta_corriente"_s);
    EXPECT_EQ(moves, (Rows{{7LL, 1000.0, 400.0, 600.0, u"Cta. Corriente"_s, u"Fiado"_s, 42LL, 1LL}}));
}

TEST(Stock, MovementsByFlag)
{
    struct Case
    {
        const char* name;
        // Passed as text or as a number. With "cobro" it is the quantity sold; the other two flags
        // also take their movement in entradas or salidas.
        QVariant cant;
        QString flag;
        QVariant entradas;
        QVariant salidas;
        Row before; // stock, entradas, salidas
        Row after;
    };
    // A sale of 3 with 1 in stock leaves -2: selling below zero is allowed. An entry of 4 takes
    // stock from 8 to 12 and entradas from 10 to 14; a removal of 2 takes stock from 5 to 3 and
    // salidas from 5 to 7. A quantity that is no number changes nothing.
    const QList<Case> cases = {
        {"sale of a text quantity", u"2"_s, u"cobro"_s, {}, {}, {5.0, 9.0, 1.0}, {3.0, 9.0, 3.0}},
        {"sale below zero", 3, u"cobro"_s, {}, {}, {1.0, 1.0, 0.0}, {-2.0, 1.0, 3.0}},
        {"entry", 12, u"updateIn"_s, 4, {}, {8.0, 10.0, 2.0}, {12.0, 14.0, 2.0}},
        {"removal", 3, u"updateOut"_s, {}, 2, {5.0, 10.0, 5.0}, {3.0, 10.0, 7.0}},
        {"sale of no number", u"x"_s, u"cobro"_s, {}, {}, {5.0, 9.0, 1.0}, {5.0, 9.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datatest::removeDatabase();
        Database db = datatest::freshDatabase();
        addProduct(db, u"A"_s, c.before[0].toDouble(), c.before[1].toDouble(), c.before[2].toDouble());
        // A second product that must stay untouched, which shows that the update is limited to the
        // given code.
        addProduct(db, u"OTRO"_s, 1, 1, 0);
        db.update_stock(u"A"_s, c.cant, c.flag, c.entradas, c.salidas);
        Row expected = c.after;
        // The date is added unchanged to the expected row: update_stock does not count as an edit
        // of the product.
        expected << u"2024-01-01 00:00:00"_s;
        EXPECT_EQ(stockOf(u"A"_s), expected);
        EXPECT_EQ(stockOf(u"OTRO"_s), (Row{1.0, 1.0, 0.0, u"2024-01-01 00:00:00"_s}));
    }
}

TEST(Stock, ADeletedSaleGivesItsStockBack)
{
    Database db = datatest::freshDatabase();
    addProduct(db, u"A"_s, 10, 20, 10);
    addProduct(db, u"B"_s, 1, 1, 0);
    // Sale 7 has product A in two lines, so the quantities must be added up: 1 + 2 = 3. BORRADO
    // stands for a product no longer in the table, which must not stop the rest from being
    // returned.
    for (const auto& [code, quantity] : {QPair{u"A"_s, 1.0}, QPair{u"A"_s, 2.0}, QPair{u"BORRADO"_s, 5.0}})
        ASSERT_FALSE(
            db.ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) VALUES (?, ?, ?)"_s,
                             {7, code, quantity}));
    ASSERT_FALSE(
        db.ejecutar_cons(u"INSERT INTO registros_ventas (venta_num, codigo_producto, cantidad) VALUES (8, 'B', 1)"_s));

    // With "delete" the first argument is the sale number, not a product code, and no quantity is
    // needed. A gets 3 back: stock 10 + 3 = 13 and salidas 10 - 3 = 7, with entradas unchanged. B
    // belongs to sale 8 and keeps its stock.
    db.update_stock(u"7"_s, QVariant(), u"delete"_s);
    EXPECT_EQ(stockOf(u"A"_s), (Row{13.0, 20.0, 7.0, u"2024-01-01 00:00:00"_s}));
    EXPECT_EQ(stockOf(u"B"_s), (Row{1.0, 1.0, 0.0, u"2024-01-01 00:00:00"_s}));

    db.update_stock(99, QVariant(), u"delete"_s); // a sale without lines changes nothing
    EXPECT_EQ(stockOf(u"A"_s).first(), QVariant(13.0));
}

} // namespace
