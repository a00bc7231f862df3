// The charge of the sale window on a real database: the stored sale, stock and current-account
// movement, the refusals, a failure that stores nothing, the payment fields and the sale receipt
// read back from the PDF.
#include "ventatest.h"

#include "core/errorlog.h"
#include "core/vigilancia.h"
#include "data/averias.h"
#include "platform/trabajo.h"
#include "testkit/montaje.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "tools/module.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using venta::Cifras;

namespace {

// Reads straight from the database, so the checks see what was stored and not what the window
// shows. Queries that expect several rows order them by id, which makes their comparison with the
// expected list repeatable.
Rows filas(const QString& sql)
{
    return Database().search_all(sql);
}

// The figures set up here are the base of the literals in the tests below: A1 at 150 retail and
// 130 wholesale with 10 in stock, C3 at 12.5 with 12, M1 at 1000 with 5, and one customer.
// Changing one of them changes the expected totals, stock and receipt texts.
class Cobro : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database comes first: the products and the customer go into it, and the window reads
        // it.
        mw::baseDeDatos();
        venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10, 130);
        // The tests take a false result of ejecutar_cons as success. The outputs start at 3 and
        // not at 0, so that a sale which overwrites the count is told apart from one that adds to
        // it: selling 2 must give 5.
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET salidas = 3 WHERE codigo = 'A1'"_s));
        venta::producto(u"C3"_s, u"PIÑA"_s, 12.5, 12);
        venta::producto(u"M1"_s, u"MUEBLE"_s, 1000, 5);
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana Pérez"_s},
                                     {u"dni"_s, u"30111222"_s},
                                     {u"direccion"_s, u"Mitre 12"_s},
                                     {u"localidad"_s, u"Salta"_s},
                                     {u"iva"_s, u"Consumidor Final"_s}});
        w = std::make_unique<sells>();
        // Runs after the customer is inserted; a customer stored later is not offered until the
        // combos are loaded again.
        w->update_combos();
        // Qt reports a child as visible only while its window is shown, and the test of the
        // payment fields relies on isVisible.
        w->show();
    }

    // Fills in the payment fields and charges whatever the cart holds. The defaults stand for a
    // walk-in customer who hands over no stated amount. The price type, the remarks and the cart
    // are left as the test set them. Notices pile up in the prompter until it is reset, so a test
    // that charges twice resets it or looks at the last notice.
    void cobrar(const QString& metodo, const QString& cliente = u"Ocasional"_s, double entrega = 0)
    {
        w->metodo_pago()->setCurrentText(metodo);
        w->clientes()->setCurrentText(cliente);
        w->clienteEfectivo()->setValue(entrega);
        w->cobrar_boton(); // the main window's sell_button runs it; here the window alone is tested
    }

    // Held by pointer because the window can be built only once SetUp has prepared the database.
    std::unique_ptr<sells> w;
};

// Two sales in one window: a retail one of 2 x 150 + 12.5 = 312.5, and a wholesale one of 130 with
// a surcharge of 20, which makes 150.
TEST_F(Cobro, TwoSalesAreStoredWithTheirLinesNumbersAndStock)
{
    venta::agregar(*w, u"A1"_s, 2);
    venta::agregar(*w, u"C3"_s, 1);
    cobrar(u"Efectivo"_s);
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Venta registrada!|Venta registrada correctamente"_s});
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
    EXPECT_EQ(venta::cifras(*w), (Cifras{0, 0, 0, 0}));

    // The price type is chosen before the product is added, so the line enters the cart at 130 and
    // not at 150.
    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    venta::agregar(*w, u"A1"_s, 1);
    w->boton(u"btn_recargo"_s)->click();
    // This choice makes the value an amount of money: 20 is added to 130. Taken as a percentage it
    // would add 26.
    w->dialogDis()->cPF()->click();
    w->dialogDis()->valor()->setValue(20);
    w->dialogDis()->aplicarBtn()->click();
    cobrar(u"Débito"_s);

    EXPECT_EQ(filas(u"SELECT n_venta, tipo, subtotal, descuento, recargo, total, met_pago FROM ventas ORDER BY id"_s),
              (Rows{{1LL, u"Precio Minorista"_s, 312.5, 0.0, 0.0, 312.5, u"Efectivo"_s},
                    {2LL, u"Precio Mayorista"_s, 130.0, 0.0, 20.0, 150.0, u"Débito"_s}}));
    // The line keeps the price that was charged, so A1 appears at 150 in the first sale and at 130
    // in the second, under the number of its own sale.
    EXPECT_EQ(filas(u"SELECT venta_num, codigo_producto, producto, precio_venta, cantidad FROM registros_ventas "
                    u"ORDER BY id"_s),
              (Rows{{1LL, u"A1"_s, u"YERBA MATE"_s, 150.0, 2.0},
                    {1LL, u"C3"_s, u"PIÑA"_s, 12.5, 1.0},
                    {2LL, u"A1"_s, u"YERBA MATE"_s, 130.0, 1.0}}));
    // Both sales add up: A1 goes from 10 to 10 - 2 - 1 = 7 and its outputs from 3 to 6, while C3
    // goes from 12 to 11 and from 0 to 1.
    EXPECT_EQ(filas(u"SELECT codigo, stock, salidas FROM productos WHERE codigo IN ('A1', 'C3') ORDER BY id"_s),
              (Rows{{u"A1"_s, 7.0, 6.0}, {u"C3"_s, 11.0, 1.0}}));
    // Neither cash nor debit leaves a movement in the current account.
    EXPECT_EQ(filas(u"SELECT count(*) FROM cuenta_corriente"_s), (Rows{{0LL}}));
}

TEST_F(Cobro, EveryStoredSaleStartsTheNextOneClean)
{
    // A sale on account with remarks and an amount handed over, then one in cash with change.
    venta::agregar(*w, u"M1"_s, 1);
    w->observaciones()->setText(u"paga el resto el viernes"_s);
    cobrar(u"Cta. Corriente"_s, u"Ana Pérez"_s, 400);
    // The state expected after a stored sale, checked after two different kinds of sale: one
    // leaves a customer, remarks and an account payment to clear, the other an amount and its
    // change.
    const auto limpia = [this] {
        EXPECT_EQ(w->metodo_pago()->currentText(), u"Efectivo"_s);
        EXPECT_EQ(w->clientes()->currentText(), u"Ocasional"_s);
        EXPECT_EQ(w->observaciones()->text(), QString());
        EXPECT_EQ(w->clienteEfectivo()->value(), 0.0);
        EXPECT_EQ(w->vuelto()->value(), 0.0);
        EXPECT_FALSE(w->clienteEfectivo()->isHidden());
    };
    limpia();

    venta::agregar(*w, u"A1"_s, 2);
    // Set directly and not through cobrar, which would write the method and the customer again and
    // so hide a value left over from the first sale.
    w->clienteEfectivo()->setValue(500);
    // Proves that there is a change to clear, 500 - 300 = 200; without it the zero checked
    // afterwards would say nothing.
    ASSERT_EQ(w->vuelto()->value(), 200.0);
    w->cobrar_boton();
    limpia();

    // The third sale is charged as it comes: nothing of the earlier ones goes with it.
    venta::agregar(*w, u"C3"_s, 1);
    w->cobrar_boton();
    EXPECT_EQ(filas(u"SELECT n_venta, met_pago, total FROM ventas ORDER BY id"_s),
              (Rows{{1LL, u"Cta. Corriente"_s, 1000.0}, {2LL, u"Efectivo"_s, 300.0}, {3LL, u"Efectivo"_s, 12.5}}));
    // One row in all: the two cash sales add no movement, and the 400 handed over stays with sale
    // 1.
    EXPECT_EQ(filas(u"SELECT venta_num, pago, observaciones FROM cuenta_corriente"_s),
              (Rows{{1LL, 400.0, u"paga el resto el viernes"_s}}));
}

// The price type must fall back to retail after a sale is stored. Otherwise the second sale, where
// nobody touches it, would charge 130 in place of 150.
TEST_F(Cobro, AWholesaleSaleDoesNotChargeTheNextCustomerWholesale)
{
    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    venta::agregar(*w, u"A1"_s, 1);
    cobrar(u"Efectivo"_s);
    EXPECT_EQ(w->tipoPrecio()->currentText(), u"Precio Minorista"_s);

    venta::agregar(*w, u"A1"_s, 1);
    cobrar(u"Efectivo"_s);
    EXPECT_EQ(filas(u"SELECT n_venta, tipo, total FROM ventas ORDER BY id"_s),
              (Rows{{1LL, u"Precio Mayorista"_s, 130.0}, {2LL, u"Precio Minorista"_s, 150.0}}));
}

TEST_F(Cobro, AProductDeletedWhileInTheCartRefusesTheSale)
{
    venta::agregar(*w, u"A1"_s, 1);
    venta::agregar(*w, u"C3"_s, 2);
    // The cart is copied before the product disappears, to show afterwards that the refusal
    // changed nothing in it.
    const QList<QStringList> antes = venta::carrito(*w);
    // C3 is the second line, behind an A1 that could be sold. The refusal has to cover the whole
    // sale, so the stock of A1 must stay as it was too.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'C3'"_s));
    // Charged on account so that a movement would also be written if the sale went through.
    cobrar(u"Cta. Corriente"_s, u"Ana Pérez"_s, 100);

    EXPECT_EQ(venta::avisos(), QStringList{u"¡Error!|El producto C3 ya no existe: quitalo del carrito."_s});
    // Counts cannot be negative, so a sum of 0 means that the three tables are empty.
    EXPECT_EQ(filas(u"SELECT (SELECT count(*) FROM ventas) + (SELECT count(*) FROM registros_ventas) + "
                    u"(SELECT count(*) FROM cuenta_corriente)"_s),
              (Rows{{0LL}}));
    EXPECT_EQ(filas(u"SELECT stock, salidas FROM productos WHERE codigo = 'A1'"_s), (Rows{{10.0, 3.0}}));
    EXPECT_EQ(venta::carrito(*w), antes);
}

TEST_F(Cobro, StockOfTenAndThreeOutputsBecomesEightAndFive)
{
    venta::agregar(*w, u"A1"_s, 2);
    cobrar(u"Transferencia"_s);
    EXPECT_EQ(filas(u"SELECT stock, salidas FROM productos WHERE codigo = 'A1'"_s), (Rows{{8.0, 5.0}}));
    // SQLite answers IS NULL with the integer 1, hence the 1 expected for a sale without a
    // customer.
    EXPECT_EQ(filas(u"SELECT cliente_id IS NULL FROM ventas"_s), (Rows{{1LL}})) << "an occasional customer: none";
}

TEST_F(Cobro, ASaleOnAccountWritesItsMovementWithTheSale)
{
    // Two customers now share a name, so the name alone cannot decide whose account is charged;
    // the second one has id 2.
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana Pérez"_s}, {u"dni"_s, u"99"_s}}); // a namesake
    venta::agregar(*w, u"M1"_s, 1);
    // Loads the combos again, since SetUp filled them before the namesake was stored.
    w->update_combos();
    w->metodo_pago()->setCurrentText(u"Cta. Corriente"_s);
    // Chosen by index because the text fits both entries. Indexes count from 0, and the walk-in
    // customer and the first namesake come before this one.
    w->clientes()->setCurrentIndex(2); // the second "Ana Pérez"
    w->clienteEfectivo()->setValue(400);
    w->observaciones()->setText(u"paga el resto el viernes"_s);
    w->cobrar_boton();

    // The movement carries the total as haber, the amount handed over as pago and the difference
    // as saldo: 1000 - 400 = 600. It also keeps the number of the sale it belongs to.
    EXPECT_EQ(filas(u"SELECT cliente_id, haber, pago, saldo, metodo_pago, observaciones, venta_num FROM "
                    u"cuenta_corriente"_s),
              (Rows{{2LL, 1000.0, 400.0, 600.0, u"Cta. Corriente"_s, u"paga el resto el viernes"_s, 1LL}}));
    EXPECT_EQ(filas(u"SELECT n_venta, met_pago, total, cliente_id FROM ventas"_s),
              (Rows{{1LL, u"Cta. Corriente"_s, 1000.0, 2LL}}))
        << "the sale keeps its customer, for its invoice";
    EXPECT_EQ(filas(u"SELECT SUM(saldo) FROM cuenta_corriente WHERE cliente_id = 2"_s), (Rows{{600.0}}));
    // The two stored dates are compared with each other, so the test depends on no clock value
    // while still requiring the same moment in both tables.
    EXPECT_EQ(filas(u"SELECT fecha FROM cuenta_corriente"_s), filas(u"SELECT fecha FROM ventas"_s));
}

// Two ways to have no account to charge: the walk-in customer, who has no record, and a customer
// who was chosen but whose record is gone by the time of the charge.
TEST_F(Cobro, AnAccountSaleNeedsAStoredCustomer)
{
    venta::agregar(*w, u"M1"_s, 1);
    cobrar(u"Cta. Corriente"_s);
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Error!|Elegí un cliente; si no existe, agregalo"_s});

    // Drops the first refusal, so that the next check sees the second one alone.
    testkit::prompter().reset();
    w->clientes()->setCurrentText(u"Ana Pérez"_s);
    // The combo is not loaded again, so it still offers the name and the charge itself must find
    // out that the record is missing.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM clientes"_s));
    w->cobrar_boton();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|Cliente no encontrado"_s});

    EXPECT_EQ(filas(u"SELECT (SELECT count(*) FROM ventas) + (SELECT count(*) FROM cuenta_corriente)"_s),
              (Rows{{0LL}}));
    EXPECT_EQ(venta::carrito(*w).size(), 1) << "the cart stays for another try";
    EXPECT_EQ(venta::cifras(*w), (Cifras{1000, 0, 0, 1000}));
}

TEST_F(Cobro, AFailureOnTheLastLineStoresNothing)
{
    // The trigger refuses just the lines of C3, which is added last. In SQLite an ABORT undoes the
    // failing statement and leaves the transaction open, so what the sale wrote before it goes
    // away only if the whole sale is rolled back.
    ASSERT_FALSE(Database().ejecutar_cons(u"CREATE TRIGGER falla BEFORE INSERT ON registros_ventas "
                                          u"WHEN NEW.codigo_producto = 'C3' BEGIN SELECT RAISE(ABORT, 'disco lleno'); "
                                          u"END"_s));
    venta::agregar(*w, u"M1"_s, 1);
    venta::agregar(*w, u"A1"_s, 1);
    venta::agregar(*w, u"C3"_s, 2);
    const QList<QStringList> antes = venta::carrito(*w);
    cobrar(u"Cta. Corriente"_s, u"Ana Pérez"_s, 100);

    ASSERT_EQ(venta::avisos().size(), 1);
    EXPECT_TRUE(venta::avisos().first().startsWith(u"¡Error!|No se pudo registrar la venta: "_s))
        << venta::avisos().first().toStdString();
    // The database's own text reaches the cashier after the fixed beginning of the message.
    EXPECT_TRUE(venta::avisos().first().contains(u"disco lleno"_s));
    EXPECT_EQ(filas(u"SELECT (SELECT count(*) FROM ventas) + (SELECT count(*) FROM registros_ventas) + "
                    u"(SELECT count(*) FROM cuenta_corriente)"_s),
              (Rows{{0LL}}));
    // In order of id these are A1, C3 and M1, with the figures SetUp gave them.
    EXPECT_EQ(filas(u"SELECT stock, salidas FROM productos ORDER BY id"_s),
              (Rows{{10.0, 3.0}, {12.0, 0.0}, {5.0, 0.0}}));
    EXPECT_EQ(venta::carrito(*w), antes);
    // 1000 + 150 + 2 x 12.5 = 1175: the totals still match the cart that was kept.
    EXPECT_EQ(venta::cifras(*w), (Cifras{1175, 0, 0, 1175}));
    // The customer and the amount stay as well, so the cashier can charge again without typing
    // them; a stored sale would have cleared both.
    EXPECT_EQ(w->clientes()->currentText(), u"Ana Pérez"_s);
    EXPECT_EQ(w->clienteEfectivo()->value(), 100.0);
}

TEST(CobroSinDisco, ASaleOnAReadOnlyFileSaysWhyInSpanishAndLogsTheTechnicalText)
{
    // Mounting needs a permission that not every machine grants; there the test is skipped with
    // the reason and does not fail.
    if (!testkit::Montaje::puedeMontar())
        GTEST_SKIP() << testkit::Montaje::sinPermiso();
    // As the program's start does: the error log, and what hears the database's conditions.
    errorlog::configure();
    vigilancia::instalar();
    mw::baseDeDatos();
    venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10);
    // Closed before the mount, so that the window's connection opens the file when it is already
    // read-only.
    Database().cerrar_conexion();
    // The mount is held in a local for the rest of the test; the window is created after it and
    // sells on the read-only file.
    const auto montaje = testkit::Montaje::soloLectura(testkit::workDir() / "data" / "db" / "data.db");
    ASSERT_TRUE(montaje) << testkit::Montaje::ultimoError();

    sells w;
    w.update_combos();
    w.show();
    venta::agregar(w, u"A1"_s, 2);
    w.metodo_pago()->setCurrentText(u"Efectivo"_s);
    w.cobrar_boton();

    // The cashier's message is built from the same text the program uses, while the log is checked
    // for SQLite's English wording. The two must not be mixed up.
    EXPECT_EQ(venta::avisos(),
              QStringList{u"¡Error!|No se pudo registrar la venta: "_s + averias::mensaje(averias::Tipo::SoloLectura)});
    const QString log = QString::fromStdString(testkit::readFile(testkit::workDir() / "error_log.txt"));
    EXPECT_TRUE(log.contains(u"ERROR:root:Base de datos "_s)) << log.toStdString();
    // Code 8 is SQLite's result for a read-only database. The parenthesis is left open so that
    // whatever the log writes after the number does not matter.
    EXPECT_TRUE(log.contains(u"attempt to write a readonly database (código 8"_s)) << log.toStdString();
    // Reading still works on the read-only file, and the stock is the 10 it started with.
    EXPECT_EQ(filas(u"SELECT stock FROM productos"_s), (Rows{{10.0}}));
    // Closes the file while the mount still exists; the locals are destroyed after this statement.
    Database().cerrar_conexion();
}

/// The totals of the sales stored in the database file @p ruta.
QList<qint64> totalesEn(const QString& ruta)
{
    // Opens the given file on a connection of its own, because the safety copies are separate
    // files from the program's database.
    SQLite::Database con(ruta.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement st(con, "SELECT total FROM ventas");
    QList<qint64> totales;
    // Reading the total as an integer would drop decimals. It is exact here because the restore
    // test sells whole quantities at a price of 1.
    while (st.executeStep())
        totales << st.getColumn(0).getInt64();
    return totales;
}

// A restore runs on its own thread while the window's events go on. Should the cashier ring up a
// sale meanwhile, it is either refused with the cart kept, or stored: then it is in the safety copy
// the restore keeps of the data it replaces, or in the restored data itself, never lost between the
// two. Each sale is told apart by its total (quantity q of a product at 1).
TEST_F(Cobro, ASaleRungUpWhileARestoreRunsIsRefusedOrKept)
{
    // At a price of 1 the total equals the quantity, and a stock of a million stays far above what
    // the loop can sell.
    venta::producto(u"R1"_s, u"RESMA"_s, 1, 1e6);
    {
        // Data enough for the restore to take a while beside the sales.
        SQLite::Database con(Database::ruta_archivo().toStdString(), SQLite::OPEN_READWRITE);
        con.exec("CREATE TABLE relleno (datos BLOB)");
        // Writes 2000 rows of 4096 random bytes, about 8 MB.
        con.exec("INSERT INTO relleno WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "SELECT randomblob(4096) FROM n");
    }
    // The filler's connection closed with its block, and no sale has been stored yet. The backup
    // therefore holds the filler and none of the loop's sales.
    Database().realizar_backup(nullptr);
    // Taken once, so the five rounds restore the same file. A sale stored before a later restore
    // is replaced in the live data and has to be found in that round's safety copy.
    const QString respaldo = Database::respaldos().first().ruta;

    QList<qint64> registradas;
    // Grows only when a sale is stored, so the stored totals run 1, 2, 3 and so on without
    // repeats, and a refused quantity is tried again.
    qint64 cantidad = 1;
    const auto vender = [&] {
        // After a refusal the line is still in the cart. Adding it again would raise its quantity,
        // say from 3 to 6, and the total would no longer be the one recorded.
        if (w->tableSubtotal()->rowCount() == 0)
            venta::agregar(*w, u"R1"_s, static_cast<double>(cantidad));
        // Without the reset, the success notice of an earlier sale would make a refused one look
        // stored.
        testkit::prompter().reset();
        cobrar(u"Efectivo"_s);
        const QStringList dicho = venta::avisos();
        if (dicho.contains(u"¡Venta registrada!|Venta registrada correctamente"_s)) {
            registradas << cantidad++;
            return;
        }
        // Refused only when it waited for the restore in vain.
        EXPECT_EQ(dicho, QStringList{u"¡Error!|No se pudo registrar la venta: "_s + averias::mientrasSeRestaura()});
        // The cart stays for the cashier to charge again.
        EXPECT_EQ(venta::carrito(*w).size(), 1);
    };
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        SCOPED_TRACE(vuelta);
        // Prepared before the background work starts. The work uses it by reference, so it has to
        // outlive that work.
        std::unique_ptr<Restauracion> preparada = Database().preparar_restauracion(respaldo);
        QTimer vendedor;
        QObject::connect(&vendedor, &QTimer::timeout, vender);
        // A Qt timer of 0 fires whenever the event loop has dealt with its pending events, so
        // sales are attempted on the window's thread over and over while the restore runs on the
        // other.
        vendedor.start(0);
        trabajo::enSegundoPlano(w.get(), u"Restaurar respaldo"_s, u"Restaurando la base de datos…"_s,
                                [&preparada] { Database().restaurar(*preparada); });
        // Stopped first, so the sale that follows is the round's last and comes with no restore
        // under way.
        vendedor.stop();
        vender(); // one more, after the restore
    }
    // With no sale stored the final loop would have nothing to look for and would pass without
    // proving anything.
    ASSERT_FALSE(registradas.isEmpty());

    // Gathers the totals of the live database and of the safety copies together: a sale may be in
    // either, and the test asks only that it is somewhere.
    QList<qint64> guardadas = totalesEn(Database::ruta_archivo());
    for (const QString& copia : QDir(u"data/backup"_s).entryList({u"db_antes_de_restaurar_*.db"_s}, QDir::Files))
        guardadas << totalesEn(u"data/backup/"_s + copia);
    for (const qint64 total : registradas)
        EXPECT_TRUE(guardadas.contains(total)) << "venta de " << total << " perdida";
}

TEST_F(Cobro, AnEmptyCartOrADiscountAboveTheSubtotalIsNotCharged)
{
    w->cobrar_boton();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Advertencia!|No hay productos para cobrar"_s});

    testkit::prompter().reset();
    // The subtotal is 2 x 12.5 = 25, so a discount of 20 is valid at the moment it is applied.
    venta::agregar(*w, u"C3"_s, 2);
    w->boton(u"btn_descuento"_s)->click();
    w->dialogDis()->cPF()->click();
    w->dialogDis()->valor()->setValue(20);
    w->dialogDis()->aplicarBtn()->click();
    // Selects the line whose quantity is about to be changed.
    w->tableSubtotal()->setCurrentCell(0, 0);
    w->boton(u"btnCantidad"_s)->click();
    w->quanty()->cantidadDialog()->setValue(1); // the subtotal falls to 12.5 under the discount of 20
    w->quanty()->btnAplicar()->click();
    w->cobrar_boton();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|El descuento no puede superar el subtotal"_s});
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{0LL}}));
}

TEST_F(Cobro, ThePaymentFieldsFollowTheMethodAndTheChangeTheTotal)
{
    // One payment method with what it must show: the amount field, the change field, and the label
    // of the amount, which is compared only where the amount is visible.
    struct Caso
    {
        QString metodo;
        bool importe, vuelto;
        QString etiqueta;
    };
    for (const Caso& caso :
         {Caso{u"Efectivo"_s, true, true, u"Pago del cliente"_s}, Caso{u"Débito"_s, false, false, {}},
          Caso{u"Cta. Corriente"_s, true, false, u"Entrega"_s}, Caso{u"Cheque"_s, false, false, {}}}) {
        w->metodo_pago()->setCurrentText(caso.metodo);
        EXPECT_EQ(w->clienteEfectivo()->isVisible(), caso.importe) << caso.metodo.toStdString();
        EXPECT_EQ(w->label_11()->isVisible(), caso.importe) << caso.metodo.toStdString();
        EXPECT_EQ(w->vuelto()->isVisible(), caso.vuelto) << caso.metodo.toStdString();
        EXPECT_EQ(w->label_12()->isVisible(), caso.vuelto) << caso.metodo.toStdString();
        if (caso.importe) {
            EXPECT_EQ(w->label_11()->text(), caso.etiqueta);
        }
    }

    // The last case left the method on a cheque, which shows neither field, so cash is chosen
    // again before the change is tested.
    w->metodo_pago()->setCurrentText(u"Efectivo"_s);
    w->clienteEfectivo()->setValue(300);
    EXPECT_EQ(w->vuelto()->value(), 0.0) << "no change is shown for an empty cart";
    venta::agregar(*w, u"A1"_s, 5); // 750
    // No change until an amount that covers the total is handed over; never a negative one.
    for (const auto& [entrega, vuelto] :
         {std::pair{1000.0, 250.0}, std::pair{0.0, 0.0}, std::pair{750.0, 0.0}, std::pair{500.0, 0.0}}) {
        // The amounts run in an order that matters: 1000 leaves a change of 250, and the 0 after
        // it must clear that. An exact 750 gives 0, and so does 500, where the difference would be
        // -250.
        w->clienteEfectivo()->setValue(entrega);
        EXPECT_EQ(w->vuelto()->value(), vuelto) << entrega;
    }
    w->clienteEfectivo()->setValue(800);
    venta::agregar(*w, u"C3"_s, 2); // 775: the change follows the total
    // 800 - 775 = 25, worked out again because the cart changed and not because the amount was
    // typed anew.
    EXPECT_EQ(w->vuelto()->value(), 25.0);
    // The new quantity joins the 2 already in the cart: 750 + 6 x 12.5 = 825, which is 25 more
    // than the 800 handed over.
    venta::agregar(*w, u"C3"_s, 4); // 825: more than handed over
    EXPECT_EQ(w->vuelto()->value(), 0.0);
}

TEST_F(Cobro, CashHandedOverBelowTheTotalIsRefused)
{
    venta::agregar(*w, u"M1"_s, 1);
    const QList<QStringList> antes = venta::carrito(*w);
    // One cent below the total of 1000, the nearest amount that must be refused.
    cobrar(u"Efectivo"_s, u"Ocasional"_s, 999.99);
    EXPECT_EQ(venta::avisos(),
              QStringList{u"¡Atención!|El pago del cliente ($\u00A0999,99) no alcanza para el total de la venta "
                          u"($\u00A01.000,00): corregí el monto, o dejalo en 0 si no hace falta calcular el vuelto."_s})
        << "the box wraps at blanks: \"$\" keeps to its amount";
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{0LL}}));
    EXPECT_EQ(venta::carrito(*w), antes);
    EXPECT_EQ(w->clienteEfectivo()->value(), 999.99);

    // Another method takes no change: the amount is not checked against the total there.
    testkit::prompter().reset();
    // Charges the cart that the refusal left in place, with the same amount, so the method is the
    // one thing that differs.
    cobrar(u"Débito"_s, u"Ocasional"_s, 999.99);
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Venta registrada!|Venta registrada correctamente"_s});
}

TEST_F(Cobro, ChoosingACustomerShowsItsRecord)
{
    w->clientes()->setCurrentText(u"Ana Pérez"_s);
    EXPECT_EQ(w->dni()->text(), u"30111222"_s);
    EXPECT_EQ(w->domicilio()->text(), u"Mitre 12"_s);
    EXPECT_EQ(w->iva()->text(), u"Consumidor Final"_s);
    // Going back to the walk-in customer after a real one shows whether the fields of the record
    // are emptied or kept.
    w->clientes()->setCurrentText(u"Ocasional"_s);
    EXPECT_EQ(w->localidad()->text(), u"Salta"_s) << "the walk-in customer leaves the fields as they are";
}

// ---- the receipt ---------------------------------------------------------------------------------

class Recibo : public Cobro
{
protected:
    void SetUp() override
    {
        // The base setup runs first: it prepares the database whose settings are changed next, and
        // the window. The window is already built by then, so these tests count on the charge
        // using the settings as they stand when it runs.
        Cobro::SetUp();
        ASSERT_FALSE(
            Database().ejecutar_cons(u"UPDATE configuracion SET act_facturacion = 1, empresa = 'Kiosco Ñandú', "
                                     u"cuit = '20-11111111-2', iibb = '', inicio_actividades = '2015-03-01'"_s));
        // The folder lies under the test's home directory and is what most tests answer when the
        // program asks where to save.
        carpeta = QString::fromStdString((testkit::homeDir() / "recibos").string());
        QDir().mkpath(carpeta);
    }

    /// The PDFs written into the chosen folder.
    QStringList pdfs() const { return QDir(carpeta).entryList({u"*.pdf"_s}, QDir::Files, QDir::Name); }

    // Takes the bare file name, as pdfs() lists it, and gives the text of that PDF in the chosen
    // folder.
    std::string texto(const QString& pdf) const
    {
        return testkit::pdfText(std::filesystem::path(carpeta.toStdString()) / pdf.toStdString());
    }

    QString carpeta;
};

// Follows one sale from the window's totals to the printed page: 300 + 18.75 = 318.75, less 25 and
// plus 10 gives 303.75, and 500 in cash leaves a change of 196.25.
TEST_F(Recibo, TheReceiptShowsItemsDiscountSurchargeAndTheAmountCharged)
{
    venta::agregar(*w, u"A1"_s, 2);   // 300
    venta::agregar(*w, u"C3"_s, 1.5); // 18.75
    w->boton(u"btn_descuento"_s)->click();
    w->dialogDis()->cPF()->click();
    w->dialogDis()->valor()->setValue(25);
    w->dialogDis()->aplicarBtn()->click();
    w->boton(u"btn_recargo"_s)->click(); // a surcharge beside the discount
    // The kind of value is not chosen again. The 10 expected below shows that it still counts as
    // an amount; 10 per cent of 318.75 would be about 31.88.
    w->dialogDis()->valor()->setValue(10);
    w->dialogDis()->aplicarBtn()->click();
    ASSERT_EQ(venta::cifras(*w), (Cifras{318.75, 25, 10, 303.75}));

    // The answers are queued before the charge because both dialogs open while it runs: first the
    // question, then the folder.
    testkit::prompter().answerChoice(0); // "Sí"
    testkit::prompter().answerPath(carpeta);
    testing::internal::CaptureStdout();
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s, 500);
    // The capture ends before the checks, since a failure reported while it is active would go
    // into the captured text.
    const std::string salida = testing::internal::GetCapturedStdout();

    ASSERT_EQ(pdfs().size(), 1);
    // Named by the sale's number and the moment it was stored.
    const QString guardada = filas(u"SELECT fecha FROM ventas"_s).value(0).value(0).toString();
    const QDateTime momento = QDateTime::fromString(guardada, u"yyyy-MM-dd HH:mm:ss"_s);
    ASSERT_TRUE(momento.isValid()) << guardada.toStdString();
    const QString archivo = u"comprobante_venta_1_"_s + momento.toString(u"yyyyMMdd-HHmmss"_s) + u".pdf"_s;
    EXPECT_EQ(pdfs().first(), archivo);
    // The success notice comes before the question: the sale is already stored when the receipt is
    // offered.
    EXPECT_EQ(venta::avisos(),
              (QStringList{u"¡Venta registrada!|Venta registrada correctamente"_s,
                           u"¡Atención!|¿Generar comprobante de venta?"_s,
                           u"Seleccionar carpeta para guardar el PDF|"_s + ruta_predeterminada() + u"/Brantel"_s,
                           u"Comprobante generado|Comprobante generado: "_s + archivo}));
    const std::string pdf = texto(pdfs().first());
    const std::string fecha = "Fecha: " + momento.toString(u"dd/MM/yyyy HH:mm"_s).toStdString();
    for (const std::string& esperado : {std::string("Comprobante de venta"), std::string("Venta Nº 1"), fecha})
        EXPECT_NE(pdf.find(esperado), std::string::npos) << esperado << "\n" << pdf;
    for (const char* esperado : {"Comprobante de venta",
                                 "Kiosco Ñandú",
                                 "CUIT: 20-11111111-2",
                                 "IIBB: -",
                                 "Nombre: Ana Pérez",
                                 "CUIT/DNI: 30111222",
                                 "Condición IVA: Consumidor Final",
                                 "Provincia:",
                                 "YERBA MATE",
                                 "$ 150,00",
                                 "$ 300,00",
                                 "1,5",
                                 "PIÑA",
                                 "$ 12,50",
                                 "$ 18,75",
                                 "Descuento:",
                                 "-$ 25,00",
                                 "Recargo:",
                                 "$ 10,00",
                                 "Total:",
                                 "$ 303,75",
                                 "Forma de pago:",
                                 "Efectivo",
                                 "Entregado:",
                                 "$ 500,00",
                                 "Vuelto:",
                                 "$ 196,25",
                                 "Este comprobante no tiene validez fiscal.",
                                 "DOCUMENTO NO VÁLIDO COMO FACTURA",
                                 "Inicio de actividades: 01/03/2015"})
        EXPECT_NE(pdf.find(esperado), std::string::npos) << esperado << "\n" << pdf;
    // The starting date is kept as year-month-day and must be printed as day/month/year; the
    // stored form may not appear anywhere.
    EXPECT_EQ(pdf.find("2015-03-01"), std::string::npos) << pdf;
    // Each amount on its label's line, whole: "-$ 196,25" also holds "$ 196,25".
    const std::vector<std::string> lineas =
        testkit::pdfLines(std::filesystem::path(carpeta.toStdString()) / pdfs().first().toStdString());
    for (const char* esperado :
         {"Descuento: -$ 25,00", "Recargo: $ 10,00", "Total: $ 303,75", "Entregado: $ 500,00", "Vuelto: $ 196,25"}) {
        const std::string buscado = esperado;
        const bool enSuLinea = std::ranges::any_of(lineas, [&](const std::string& linea) {
            // Blanks are put around both texts, so that a match at either end of the line counts
            // while a longer word or number does not: "$ 303,75" is not found inside "$ 303,755".
            const auto en = (" " + linea + " ").find(" " + buscado + " ");
            return en != std::string::npos;
        });
        EXPECT_TRUE(enSuLinea) << esperado << "\n" << pdf;
    }
    EXPECT_EQ(salida.find("Ana Pérez"), std::string::npos) << "no personal data on standard output";
    EXPECT_EQ(salida.find("30111222"), std::string::npos);
    EXPECT_EQ(filas(u"SELECT total FROM ventas"_s), (Rows{{303.75}}));
}

// The amount handed over decides what is printed: 0 means it was not stated and leaves out both
// lines, while an exact 150 still prints them, with a change of 0,00.
TEST_F(Recibo, CashReceiptsPrintTheAmountHandedOverAndTheChangeOnlyWhenGiven)
{
    struct Caso
    {
        double entrega;
        std::vector<std::string> lineas; // each as a pattern of one printed line
    };
    for (const Caso& caso : {Caso{0, {}}, Caso{150, {R"(Entregado:\s+\$ 150,00)", R"(Vuelto:\s+\$ 0,00)"}},
                             Caso{200, {R"(Entregado:\s+\$ 200,00)", R"(Vuelto:\s+\$ 50,00)"}}}) {
        // Removes the receipt of the previous case, so that the single PDF found afterwards
        // belongs to this one.
        for (const QString& pdf : pdfs())
            QFile::remove(carpeta + u'/' + pdf);
        venta::agregar(*w, u"A1"_s, 1); // 150
        testkit::prompter().answerChoice(0);
        testkit::prompter().answerPath(carpeta);
        cobrar(u"Efectivo"_s, u"Ana Pérez"_s, caso.entrega);
        ASSERT_EQ(pdfs().size(), 1) << caso.entrega;
        std::string pdf;
        for (const std::string& impresa :
             testkit::pdfLines(std::filesystem::path(carpeta.toStdString()) / pdfs().first().toStdString()))
            pdf += impresa + '\n';
        // The patterns allow any run of blanks between the label and its amount, because the
        // layout decides how wide the gap is.
        for (const std::string& linea : caso.lineas)
            EXPECT_TRUE(std::regex_search(pdf, std::regex(linea))) << linea << "\n" << pdf;
        // With no patterns the loop above checks nothing, so the absence of both labels is tested
        // here.
        if (caso.lineas.empty()) {
            EXPECT_EQ(pdf.find("Entregado:"), std::string::npos) << pdf;
            EXPECT_EQ(pdf.find("Vuelto:"), std::string::npos) << pdf;
        }
        EXPECT_EQ(pdf.find("-$"), std::string::npos) << "no negative amount: " << pdf;
    }
}

TEST_F(Recibo, TheFolderChooserOpensOnTheFolderLastUsed)
{
    const QString predeterminada = ruta_predeterminada() + u"/Brantel"_s;
    // Removed beforehand, so that finding the folder later proves the program made it.
    QDir(predeterminada).removeRecursively();
    const auto vender = [this](const QString& elegida) {
        venta::agregar(*w, u"C3"_s, 1);
        testkit::prompter().answerChoice(0);
        testkit::prompter().answerPath(elegida);
        cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    };
    // Gives the folder of the first directory dialog since the last reset. The prompter is
    // therefore reset between sales; otherwise an earlier dialog would be found again.
    const auto abierta = [] {
        for (const testkit::Shown& shown : testkit::prompter().shown())
            if (shown.op == u"directory"_s)
                return shown.text;
        return QString();
    };

    // The first time: the default folder, made so that the chooser can open on it.
    vender(carpeta);
    EXPECT_EQ(abierta(), predeterminada);
    EXPECT_TRUE(QDir(predeterminada).exists());
    // Then the folder the receipt went to, sale after sale.
    testkit::prompter().reset();
    vender(carpeta);
    EXPECT_EQ(abierta(), carpeta);
    // Both receipts are kept: the number of the sale is part of the name, so two sales within the
    // same second do not share a file.
    EXPECT_EQ(pdfs().size(), 2);
    // A remembered folder that was removed: the default one again.
    QDir(carpeta).removeRecursively();
    testkit::prompter().reset();
    // An empty answer cancels the dialog: where it opened is all that is asked, and no receipt is
    // needed.
    vender({});
    EXPECT_EQ(abierta(), predeterminada);
}

TEST_F(Recibo, TheReceiptNeedsNoInvoicingData)
{
    // Invoicing on, but none of the business's invoicing data filled in.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET empresa = NULL, razon_social = NULL, "
                                          u"direccion = NULL, iva = NULL, cuit = NULL, inicio_actividades = NULL, "
                                          u"iibb = NULL"_s));
    venta::agregar(*w, u"A1"_s, 1);
    testkit::prompter().answerChoice(0); // "Sí"
    testkit::prompter().answerPath(carpeta);
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    ASSERT_EQ(pdfs().size(), 1);
    // The last notice must be the one that names the file, so no complaint about the empty data
    // follows it.
    EXPECT_EQ(venta::avisos().last(), u"Comprobante generado|Comprobante generado: "_s + pdfs().first());
    const std::string pdf = texto(pdfs().first());
    // Missing data is printed as a dash after its label, and the receipt still carries the
    // customer and the items.
    for (const char* esperado : {"CUIT: -", "IIBB: -", "Nombre: Ana Pérez", "YERBA MATE", "$ 150,00"})
        EXPECT_NE(pdf.find(esperado), std::string::npos) << esperado << "\n" << pdf;
}

TEST_F(Recibo, TheSurchargeIsPrintedAndCounted)
{
    venta::agregar(*w, u"M1"_s, 1);
    w->boton(u"btn_recargo"_s)->click();
    // Here the value is a percentage: 10 per cent of 1000 gives the surcharge of 100 and the total
    // of 1.100 looked for below.
    w->dialogDis()->cP()->click();
    w->dialogDis()->valor()->setValue(10);
    w->dialogDis()->aplicarBtn()->click();
    testkit::prompter().answerChoice(0);
    testkit::prompter().answerPath(carpeta);
    cobrar(u"Crédito"_s, u"Ana Pérez"_s);
    ASSERT_EQ(pdfs().size(), 1);
    const std::string pdf = texto(pdfs().first());
    EXPECT_NE(pdf.find("$ 100,00"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("$ 1.100,00"), std::string::npos) << pdf;
    // A card payment: the method, and no cash handed over nor change.
    EXPECT_NE(pdf.find("Crédito"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("Entregado:"), std::string::npos) << pdf;
    EXPECT_EQ(pdf.find("Vuelto:"), std::string::npos) << pdf;
}

TEST_F(Recibo, ThirtyThreeRowsFlowOntoASecondPage)
{
    // Clears the fixture's products, so the cart holds nothing but the 33 generated ones.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos"_s));
    mw::productos(33);
    // The codes are padded to three digits and start at 0, from P000 to P032, so the 32nd row is
    // P031.
    for (int i = 0; i < 33; ++i)
        venta::agregar(*w, u"P%1"_s.arg(i, 3, 10, QChar(u'0')), 1);
    testkit::prompter().answerChoice(0);
    testkit::prompter().answerPath(carpeta);
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    ASSERT_EQ(pdfs().size(), 1);
    const auto ruta = std::filesystem::path(carpeta.toStdString()) / pdfs().first().toStdString();
    EXPECT_EQ(testkit::pdfInfo(ruta, "Pages"), "2");
    const std::string pdf = texto(pdfs().first());
    // A form feed separates the pages in the extracted text, so a position before or after it
    // tells which page a text is on.
    const auto salto = pdf.find('\f');
    ASSERT_NE(salto, std::string::npos);
    EXPECT_NE(pdf.find("Producto P031"), std::string::npos);
    EXPECT_LT(pdf.find("Producto P031"), salto) << "the 32nd row is on the first page";
    EXPECT_GT(pdf.find("Producto P032"), salto) << "the 33rd row starts the second";
    EXPECT_GT(pdf.find("Total:"), salto);
    EXPECT_LT(pdf.find("DOCUMENTO NO VÁLIDO COMO FACTURA"), salto);
    // The search starts at the page break, because one from the beginning would find the notice of
    // the first page again.
    EXPECT_NE(pdf.find("DOCUMENTO NO VÁLIDO COMO FACTURA", salto), std::string::npos) << "every page says so";
}

TEST_F(Recibo, TheWalkInCustomerIsAFinalConsumerWithoutACustomerBox)
{
    venta::agregar(*w, u"C3"_s, 1);
    testkit::prompter().answerChoice(0);
    testkit::prompter().answerPath(carpeta);
    cobrar(u"Efectivo"_s);
    ASSERT_EQ(pdfs().size(), 1);
    const std::string pdf = texto(pdfs().first());
    EXPECT_NE(pdf.find("Consumidor final"), std::string::npos) << pdf;
    // The labels of the customer box must be missing as well as its values: a box with empty
    // fields would fail here.
    for (const char* ausente : {"Datos del Cliente:", "Nombre:", "Domicilio:", "CUIT/DNI:"})
        EXPECT_EQ(pdf.find(ausente), std::string::npos) << ausente << "\n" << pdf;
}

TEST_F(Recibo, NoReceiptWhenTheCashierSaysNoOrCancelsTheFolder)
{
    venta::agregar(*w, u"C3"_s, 1);
    testkit::prompter().answerChoice(1); // "No"
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    EXPECT_EQ(venta::avisos().last(), u"¡Atención!|¿Generar comprobante de venta?"_s);

    venta::agregar(*w, u"C3"_s, 1);
    testkit::prompter().answerChoice(0);
    testkit::prompter().answerPath({}); // the folder choice is cancelled
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    // Compares the title alone, since the text after the bar is the folder on which the dialog
    // opened.
    EXPECT_EQ(venta::avisos().last().section(u'|', 0, 0), u"Seleccionar carpeta para guardar el PDF"_s);

    EXPECT_TRUE(pdfs().isEmpty());
    // Both sales are stored and the cart is empty: turning the receipt down does not undo the
    // charge.
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{2LL}}));
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
}

TEST_F(Recibo, AFolderThatCannotBeWrittenSaysSoAndTheSaleStays)
{
    venta::agregar(*w, u"C3"_s, 1);
    testkit::prompter().answerChoice(0);
    // The parent folder exists but this one does not, so writing the PDF fails after the sale has
    // been stored.
    testkit::prompter().answerPath(carpeta + u"/no-existe"_s);
    cobrar(u"Efectivo"_s, u"Ana Pérez"_s);
    EXPECT_TRUE(venta::avisos().last().startsWith(u"Error|Error al generar el comprobante: "_s))
        << venta::avisos().last().toStdString();
    // The failure concerns the receipt alone: the sale remains and the cart is emptied, so the
    // cashier has no reason to charge it twice.
    EXPECT_EQ(filas(u"SELECT count(*) FROM ventas"_s), (Rows{{1LL}}));
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
}

// ---- the main window -------------------------------------------------------------------------------

TEST(CobroVentanaPrincipal, AChargeRefreshesTheSalesPageAndTheDashboard)
{
    // The data is in place before the main window is built.
    mw::baseDeDatos();
    venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10);
    BrantelApp app;
    app.show();
    app.ui.nuevaVenta->click();
    venta::agregar(*app.nueva_venta, u"A1"_s, 2);
    // Uses the main window's own button and not cobrar_boton, because refreshing the other pages
    // belongs to that path.
    app.cobro->click();
    // Comparing the whole column also shows that there is exactly one row, the sale with number 1.
    EXPECT_EQ(mw::columna(app.ui.tableSells, 2), QStringList{u"1"_s});
    EXPECT_EQ(app.ui.num_ventas->text(), u"1"_s);
    // 10 in stock less the 2 sold leaves 8, shown without reloading the page by hand.
    EXPECT_EQ(mw::columna(app.ui.tableProd, 11), QStringList{u"8"_s}) << "the products page shows the new stock";
}

} // namespace
