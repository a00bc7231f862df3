// The customer current-account ledger and the products-of-a-sale window, driven through the real
// main window and dialogs on a real database file.
#include "mainwindow/mainwindow.h"

#include "accounts/cuentacorriente.h"
#include "accounts/ventanaproductos.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

class Cuenta : public ::testing::Test
{
protected:
    // Runs before each test, so customer and sale ids count from 1 and can be written as literals.
    void SetUp() override { mw::baseDeDatos(); }

    /// A sale on account of @p total, @p pagado handed over, with one line per (code, quantity).
    static qint64 venta(qint64 cliente, double total, double pagado, const QList<QStringList>& lineas)
    {
        // The charge carries the total as haber and the part handed over as pago. Its saldo is not
        // set here, yet it is stored as the difference: 300 with 100 paid gives 200.
        MovimientoCuentaCorriente cargo;
        cargo.cliente_id = cliente;
        cargo.haber = total;
        cargo.pago = pagado;
        cargo.metodo_pago = u"Cta. Corriente"_s;
        // The sale, its lines and the charge go in with one call. Each line is four texts: code,
        // product, unit price and quantity.
        const VentaRegistrada r = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Cta. Corriente"_s},
                                                       {u"subtotal"_s, total},
                                                       {u"descuento"_s, 0},
                                                       {u"recargo"_s, 0},
                                                       {u"total"_s, total}},
                                                      lineas, cargo);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed sale is reported and the test goes on.
        EXPECT_FALSE(r.error) << r.mensaje.toStdString();
        return r.n_venta;
    }

    // Movements in the order they were entered. A payment belongs to no sale, so its venta_num is
    // null.
    static Rows movimientos()
    {
        return Database().search_all(u"SELECT cliente_id, haber, pago, saldo, venta_num "
                                     u"FROM cuenta_corriente ORDER BY id"_s);
    }

    /// Opens the ledger of the customer in row @p row of the customers page.
    static cuentaCorriente& abrir(BrantelApp& app, int row = 0)
    {
        // Customers are inserted directly in the database, so the page is reloaded first. The
        // button then acts on the current row, which must be set before the click. The reference
        // returned is good only while app lives.
        app.refresh(u"cliente"_s);
        app.ui.tableCli->setCurrentCell(row, 1);
        app.ui.CCButton->click();
        EXPECT_TRUE(app.cuentaCorriente->isVisible());
        return *app.cuentaCorriente;
    }

    // Owed, paid and pending, in that order, as the labels show them with their currency sign.
    static QStringList totales(const cuentaCorriente& c)
    {
        return {c.totalDeuda()->text(), c.totalPagado()->text(), c.totalPendiente()->text()};
    }

    static int filas(const cuentaCorriente& c) { return c.tabla()->model()->rowCount(); }

    static QString celda(const cuentaCorriente& c, int row, int column)
    {
        return c.tabla()->model()->index(row, column).data().toString();
    }

    /// The texts of columns 1 and on of @p row.
    static QStringList fila(const cuentaCorriente& c, int row)
    {
        // Column 0 is left out because it holds the moment of the movement, which changes with
        // each run.
        QStringList texts;
        for (int column = 1; column < c.tabla()->model()->columnCount(); ++column)
            texts << celda(c, row, column);
        return texts;
    }

    /// The texts of column @p column, top to bottom.
    static QStringList columna(const cuentaCorriente& c, int column)
    {
        QStringList texts;
        for (int row = 0; row < filas(c); ++row)
            texts << celda(c, row, column);
        return texts;
    }

    /// Makes the cell (@p row, @p column) current, or no cell for a row of -1.
    static void elegir(cuentaCorriente& c, int row, int column = 0)
    {
        // An invalid index clears the current cell, which is how the tests reach the "nothing
        // chosen" case.
        c.tabla()->setCurrentIndex(row < 0 ? QModelIndex() : c.tabla()->model()->index(row, column));
    }

    // The amount passes through the spin box, which rounds it to its decimals and keeps it within
    // its range, so the dialog may receive a different number from the one given.
    static void pagar(cuentaCorriente& c, double monto)
    {
        c.montoPagar()->setValue(monto);
        c.pagarBtn()->click();
    }
};

TEST_F(Cuenta, ThreeSalesAndAPaymentShowTheirRowsAndBalance)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    mw::moneda(u"€"_s);
    venta(1, 300, 100, {{u"A"_s, u"Yerba"_s, u"150"_s, u"2"_s}});
    venta(1, 0.1, 0, {{u"B"_s, u"Chicle"_s, u"0.1"_s, u"1"_s}});
    venta(1, 0.2, 0, {{u"B"_s, u"Chicle"_s, u"0.1"_s, u"2"_s}});
    BrantelApp app;
    cuentaCorriente& c = abrir(app);
    EXPECT_EQ(c.cliente()->text(), u"ANA"_s);
    EXPECT_EQ(filas(c), 3);
    EXPECT_EQ(totales(c), (QStringList{u"€ 300,30"_s, u"€ 100,00"_s, u"€ 200,30"_s}));
    // The moment of each movement, day first, as the stored one.
    const QString guardada =
        Database().search_all(u"SELECT fecha FROM cuenta_corriente ORDER BY id"_s)[0][0].toString();
    EXPECT_EQ(celda(c, 0, 0),
              QDateTime::fromString(guardada, u"yyyy-MM-dd HH:mm:ss"_s).toString(u"dd/MM/yyyy HH:mm"_s));

    c.metPago()->setCurrentText(u"Transferencia"_s);
    c.observ()->setText(u"a cuenta"_s);
    pagar(c, 200);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    ASSERT_EQ(filas(c), 4);
    // A payment is a row of its own with nothing in haber. It does not alter the sale it helps to
    // pay, so row 0 reads the same as before.
    EXPECT_EQ(fila(c, 0), (QStringList{u"€ 300,00"_s, u"€ 100,00"_s, u"€ 200,00"_s, u"Cta. Corriente"_s, u""_s}));
    EXPECT_EQ(fila(c, 3), (QStringList{u"€ 0,00"_s, u"€ 200,00"_s, u"€ 0,30"_s, u"Transferencia"_s, u"a cuenta"_s}));
    EXPECT_EQ(totales(c), (QStringList{u"€ 300,30"_s, u"€ 300,00"_s, u"€ 0,30"_s}));
    // "Saldo" is what the account owes after each movement, oldest to newest: the last one is the
    // pending total. The stored per-movement values stay as they are.
    EXPECT_EQ(c.tabla()->model()->headerData(3, Qt::Horizontal).toString(), u"Saldo"_s);
    // Running sum of haber minus pago: 200, then +0.10, +0.20 and -200, which ends at 0.30.
    EXPECT_EQ(columna(c, 3), (QStringList{u"€ 200,00"_s, u"€ 200,10"_s, u"€ 200,30"_s, u"€ 0,30"_s}));
    EXPECT_EQ(Database().search_all(u"SELECT saldo FROM cuenta_corriente ORDER BY id"_s),
              (Rows{{200.0}, {0.1}, {0.2}, {-200.0}}));
    // The payment fields are back to their empty state.
    EXPECT_EQ(c.montoPagar()->value(), 0.0);
    EXPECT_EQ(c.metPago()->currentIndex(), 0);
    EXPECT_EQ(c.observ()->text(), u""_s);
}

TEST_F(Cuenta, PayingInPartInFullAndDeletingAPayment)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    venta(1, 300, 0, {{u"A"_s, u"Yerba"_s, u"150"_s, u"2"_s}});
    BrantelApp app;
    cuentaCorriente& c = abrir(app);
    // 300 - 120.25 leaves 179.75, the amount the pending-total button must then put in the field.
    pagar(c, 120.25);
    EXPECT_EQ(totales(c), (QStringList{u"$ 300,00"_s, u"$ 120,25"_s, u"$ 179,75"_s}));
    c.totalPendienteBtn()->click();
    EXPECT_EQ(c.montoPagar()->value(), 179.75);
    c.pagarBtn()->click();
    EXPECT_EQ(totales(c), (QStringList{u"$ 300,00"_s, u"$ 300,00"_s, u"$ 0,00"_s}));
    // On an account already paid off the button just fills in 0, with no box. An account with no
    // movements at all gets a message instead.
    c.totalPendienteBtn()->click();
    EXPECT_EQ(c.montoPagar()->value(), 0.0);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());

    // Deleting the first payment: "No" keeps it, "Sí" removes that movement only.
    elegir(c, 1, 0);
    // Row 0 is the sale and row 1 the first payment. The choice is set before the click because
    // the question is answered inside it.
    testkit::prompter().answerChoice(1);
    c.eliminarBtn()->click();
    EXPECT_EQ(testkit::prompter().last().title, u"Eliminar registro"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar el pago del "_s + celda(c, 1, 0) + u"?"_s);
    EXPECT_EQ(filas(c), 3);
    testkit::prompter().answerChoice(0);
    c.eliminarBtn()->click();
    // The 120.25 payment is gone and the 179.75 one stays, so the pending total goes back up to
    // 300 - 179.75 = 120.25.
    EXPECT_EQ(movimientos(), (Rows{{1LL, 300.0, 0.0, 300.0, 1LL}, {1LL, 0.0, 179.75, -179.75, QVariant()}}));
    EXPECT_EQ(totales(c), (QStringList{u"$ 300,00"_s, u"$ 179,75"_s, u"$ 120,25"_s}));

    elegir(c, -1);
    c.eliminarBtn()->click();
    EXPECT_EQ(testkit::prompter().last().title, u"Error"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Elegí un registro primero"_s);
}

struct Rechazo
{
    const char* caso;
    double monto;
    // Runs just before the attempt, to change the database while the ledger is open. It is empty
    // in rows that need no preparation, so it must be tested before the call.
    std::function<void()> antes;
    QString texto;
};

TEST_F(Cuenta, RefusedPaymentsSayWhyAndStoreNothing)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"SIN DEUDA"_s}});
    venta(1, 200.3, 0, {});
    const QList<Rechazo> casos{
        {"cero", 0, {}, u"El monto a pagar debe ser mayor que 0."_s},
        {"medio centavo", 0.004, {}, u"El monto a pagar debe ser mayor que 0."_s},
        {"más que la deuda", 500, {}, u"El monto a pagar ($\u00A0500,00) supera la deuda pendiente ($\u00A0200,30)."_s},
        {"un centavo de más",
         200.31,
         {},
         u"El monto a pagar ($\u00A0200,31) supera la deuda pendiente ($\u00A0200,30)."_s},
        {"cliente eliminado", 10,
         [] { ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM clientes WHERE id = 1"_s)); },
         u"No se puede efectuar el pago"_s},
    };
    BrantelApp app;
    cuentaCorriente& c = abrir(app);
    for (const Rechazo& caso : casos) {
        SCOPED_TRACE(caso.caso);
        if (caso.antes)
            caso.antes();
        // Without this, last() could return the box of the previous row and hide an attempt that
        // said nothing.
        testkit::prompter().reset();
        c.observ()->setText(u"nota"_s);
        pagar(c, caso.monto);
        EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
        EXPECT_EQ(testkit::prompter().last().text, caso.texto);
        // A refusal keeps the note, so the user can correct the amount and try again; only a
        // payment that goes through clears it.
        EXPECT_EQ(c.observ()->text(), u"nota"_s);
        // Just the charge of the sale remains. It is still there in the last row, so deleting the
        // customer does not delete the movements.
        EXPECT_EQ(movimientos().size(), 1);
    }
    // A negative amount never reaches the store either, and a customer who owes nothing cannot pay.
    EXPECT_EQ(Database().registrar_pago(2, -5, u"Efectivo"_s, {}), Database::Pago::MontoNoPositivo);
    // Customer 2 exists but owes nothing. The -5 above is refused for its sign although there is
    // no debt either, so the amount is checked before the debt.
    EXPECT_EQ(Database().registrar_pago(2, 5, u"Efectivo"_s, {}), Database::Pago::SinDeuda);
    EXPECT_EQ(movimientos().size(), 1);
}

TEST_F(Cuenta, AnEmptyLedgerAndAMissingMovement)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    mw::moneda(u"€"_s);
    BrantelApp app;
    cuentaCorriente& c = abrir(app);
    EXPECT_EQ(filas(c), 0);
    EXPECT_EQ(totales(c), (QStringList{u"€ 0,00"_s, u"€ 0,00"_s, u"€ 0,00"_s}));
    c.totalPendienteBtn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"No hay deuda para pagar"_s);
    // Even a positive amount is refused with the no-debt text when the ledger is empty.
    pagar(c, 10);
    EXPECT_EQ(testkit::prompter().last().text, u"No hay deuda para pagar"_s);

    // A movement deleted elsewhere while shown: the failure is said and the table re-read.
    venta(1, 50, 0, {});
    // The sale was recorded without the window, so the open ledger shows it only after a refresh.
    c.refresh();
    ASSERT_EQ(filas(c), 1);
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM cuenta_corriente"_s));
    elegir(c, 0, 0);
    // The confirmation comes first and the failure after it, so "Sí" must be ready for the
    // deletion to be tried at all.
    testkit::prompter().answerChoice(0);
    c.eliminarBtn()->click();
    EXPECT_EQ(testkit::prompter().last().title, u"Error"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"No se pudo eliminar el registro: puede que ya se haya eliminado."_s);
    EXPECT_EQ(filas(c), 0);
}

TEST_F(Cuenta, NamesakesAndSalesOfOneSecondStayApart)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A"_s}, {u"producto"_s, u"Yerba"_s}});
    const qint64 primera = venta(1, 20, 0, {{u"A"_s, u"Yerba"_s, u"10"_s, u"2"_s}});
    // Code B is not in the products table, so its name can come only from the line stored with the
    // sale. Two lines of the same code, one at price 0, must stay two rows and not be merged.
    const qint64 segunda =
        venta(2, 12.5, 0, {{u"B"_s, u"Mate"_s, u"12.5"_s, u"1"_s}, {u"B"_s, u"Mate"_s, u"0"_s, u"1"_s}});
    // Both charges stamped in the same second.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE cuenta_corriente SET fecha = '2024-05-01 10:00:00'"_s));
    mw::moneda(u"US$"_s);

    BrantelApp app;
    // Row 1 is the second ANA. With equal names and equal dates, only the customer id and the sale
    // number can lead to the right movements and lines.
    cuentaCorriente& c = abrir(app, 1);
    EXPECT_EQ(c.cliente_id(), QVariant(2LL));
    ASSERT_EQ(filas(c), 1);
    EXPECT_EQ(totales(c), (QStringList{u"US$ 12,50"_s, u"US$ 0,00"_s, u"US$ 12,50"_s}));
    // The products button stays hidden until a movement of a sale is chosen.
    EXPECT_TRUE(c.productosDeVenta()->isHidden());
    elegir(c, 0, 1);
    EXPECT_FALSE(c.productosDeVenta()->isHidden());
    c.productosDeVenta()->click();
    VentanaProductos* v = c.ventana_productos();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), u"Productos de la venta"_s);
    ASSERT_EQ(v->table()->rowCount(), 2);
    EXPECT_EQ(v->table()->horizontalHeaderItem(2)->text(), u"Precio unitario"_s);
    EXPECT_EQ(mw::columna(v->table(), 1), (QStringList{u"Mate"_s, u"Mate"_s}));
    EXPECT_EQ(v->table()->item(0, 0)->text(), u"B"_s);
    EXPECT_EQ(v->table()->item(0, 2)->text(), u"US$ 12,50"_s);
    EXPECT_EQ(v->table()->item(0, 3)->text(), u"1"_s);
    v->close_button()->click();

    // The payment goes to the customer shown, not to the first of its name.
    pagar(c, 12.5);
    // Index 2 is the payment, after the two charges. value() gives an empty row if it was not
    // stored, so the comparison fails cleanly instead of reading out of range.
    EXPECT_EQ(movimientos().value(2), (Row{2LL, 0.0, 12.5, -12.5, QVariant()}));

    // The other namesake, opened from the debtors list, sees its own sale and lines.
    app.filter_pagos();
    // Customer 2 has just paid its 12.50 in full, so the debtors list keeps only customer 1, now
    // in row 0.
    ASSERT_EQ(app.ui.tableCli->rowCount(), 1);
    app.ui.tableCli->setCurrentCell(0, 1);
    app.ui.CCButton->click();
    // The same ledger object is reused for the other customer, so it must drop the previous id and
    // movements.
    EXPECT_EQ(c.cliente_id(), QVariant(1LL));
    elegir(c, 0, 1);
    c.productosDeVenta()->click();
    ASSERT_EQ(c.ventana_productos()->table()->rowCount(), 1);
    EXPECT_EQ(c.ventana_productos()->table()->item(0, 1)->text(), u"Yerba"_s);
    EXPECT_NE(primera, segunda);
}

TEST_F(Cuenta, ASaleWithoutLinesShowsAnEmptyWindowAndTheExportWritesTheAccount)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ana"_s}});
    venta(1, 30, 10, {});
    BrantelApp app;
    cuentaCorriente& c = abrir(app);
    elegir(c, 0, 0);
    c.productosDeVenta()->click();
    ASSERT_NE(c.ventana_productos(), nullptr);
    EXPECT_EQ(c.ventana_productos()->table()->rowCount(), 0);
    // The four columns are there even when the sale has no lines.
    EXPECT_EQ(c.ventana_productos()->table()->columnCount(), 4);

    const QString ruta = QString::fromStdString((testkit::workDir() / "cuenta.csv").string());
    // The path is the answer to the save dialog that the export opens, so it is set before the
    // click.
    testkit::prompter().answerPath(ruta);
    c.exportarBtn()->click();
    // The name is stored as "ana" and the message shows it capitalized.
    EXPECT_EQ(testkit::prompter().last().text,
              u"Los registros de la cuenta corriente de 'Ana' se exportaron con éxito"_s);
    QFile file(ruta);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(csv.startsWith(u"FECHA,HABER,PAGO,SALDO,MÉTODO DE PAGO,OBSERVACIONES"_s)) << csv.toStdString();
    // The file uses plain numbers with a decimal point and no currency sign, unlike the screen.
    // The balance is 30 - 10 = 20.
    EXPECT_TRUE(csv.contains(u",30.00,10.00,20.00,Cta. Corriente,"_s)) << csv.toStdString();
}

} // namespace
