// The sale window as a whole on a real database: what it shows when made, the invoicing switch,
// its resets and close, its own add dialogs, and how the main window opens it.
#include "ventatest.h"

#include "contacts/clientes.h"
#include "mainwindow/brantelapp.h"
#include "products/productos.h"
#include "sales/ventas.h"
#include "ui/visorimporte.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using venta::Cifras;

namespace {

// Gives each test a new database with two products and one customer. The windows are made inside
// the tests, because many of them change the settings first.
class Ventana : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mw::baseDeDatos();
        venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10);
        venta::producto(u"C3"_s, u"PIÑA"_s, 12.5, 12);
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana"_s}, {u"dni"_s, u"30111222"_s}, {u"localidad"_s, u"Salta"_s}});
    }
};

TEST_F(Ventana, AFreshWindowShowsTodayAndTheShopsCurrency)
{
    // Set before the window is made, so that its fields take the shop's symbol from the start.
    mw::moneda(u"US$"_s);
    sells w;
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.parent());
    EXPECT_EQ(w.fecha()->date(), QDate::currentDate());
    EXPECT_FALSE(w.tipo_in()->isEnabled());
    EXPECT_FALSE(w.num_in()->isEnabled());
    EXPECT_TRUE(w.product_data().isEmpty());
    EXPECT_EQ(w.tipo_venta(), QString());
    EXPECT_EQ(w.des(), 0);
    EXPECT_EQ(w.rec(), 0);
    for (const QDoubleSpinBox* importe : {w.subtotal(), w.descuento(), w.recargo(), w.clienteEfectivo()})
        EXPECT_EQ(importe->prefix(), u"US$ "_s);

    venta::agregar(w, u"A1"_s, 2);
    // The row shows code, name, unit price, quantity and row total, with money written in the
    // shop's format: 2 × 150 = 300.
    EXPECT_EQ(venta::carrito(w).value(0),
              (QStringList{u"A1"_s, u"YERBA MATE"_s, u"US$ 150,00"_s, u"2"_s, u"US$ 300,00"_s}));
    EXPECT_EQ(venta::cifras(w), (Cifras{300, 0, 0, 300}));
}

// The total and the change read as money, and the fields take what they show and what the
// cashier types: "1.234,50", "1234,50" and "1234.50" are one amount, "2,5" a quantity.
TEST_F(Ventana, TheTotalShowsAsMoneyAndTheFieldsReadWhatTheyShow)
{
    sells w;
    // A price above one thousand with a fraction, so that both the thousands dot and the decimal
    // comma appear.
    venta::producto(u"F6"_s, u"HELADERA"_s, 1234.5, 3);
    venta::agregar(w, u"F6"_s, 1);
    // lcd() is declared with a more general type, and the text shown can be read only through
    // VisorImporte. The assertion keeps a different widget from being used as a null pointer.
    const auto* total = dynamic_cast<const VisorImporte*>(w.lcd());
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->texto(), u"$ 1.234,50"_s);
    EXPECT_EQ(w.subtotal()->text(), u"$ 1.234,50"_s);

    w.metodo_pago()->setCurrentText(u"Efectivo"_s);
    // A dot followed by three digits separates thousands, as in "1.300", while one followed by two
    // marks decimals, as in "1300.00". The currency symbol is accepted too, so the field can read
    // back its own text.
    for (const QString& tecleado : {u"1.300,00"_s, u"1300,00"_s, u"1300.00"_s, u"$ 1.300"_s}) {
        // Selecting everything makes the typed text replace what is there, prefix included, as
        // when a cashier types over the field.
        w.clienteEfectivo()->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(w.clienteEfectivo()->findChild<QLineEdit*>(), tecleado);
        // Typing alone may leave the value pending; this makes the spin box read its text now,
        // without waiting for it to lose focus.
        w.clienteEfectivo()->interpretText();
        EXPECT_EQ(w.clienteEfectivo()->value(), 1300.0) << tecleado.toStdString();
        // The change is the amount handed over less the total: 1300 - 1234.50 = 65.50.
        EXPECT_EQ(dynamic_cast<const VisorImporte*>(w.vuelto())->texto(), u"$ 65,50"_s) << tecleado.toStdString();
        // Back to zero, so the next spelling has to produce 1300 by itself and cannot pass on the
        // value left by this one.
        w.clienteEfectivo()->setValue(0);
    }
    // Less than the total of 1234.50: the difference would be -234.50, and the display stops at
    // zero.
    w.clienteEfectivo()->setValue(1000);
    EXPECT_EQ(dynamic_cast<const VisorImporte*>(w.vuelto())->texto(), u"$ 0,00"_s) << "never a negative change";

    w.cantidad()->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(w.cantidad()->findChild<QLineEdit*>(), u"2,5"_s);
    w.cantidad()->interpretText();
    EXPECT_EQ(w.cantidad()->value(), 2.5);
    EXPECT_EQ(w.cantidad()->text(), u"2,5"_s);
    // Letters never reach the field.
    QTest::keyClicks(w.cantidad()->findChild<QLineEdit*>(), u"kg"_s);
    EXPECT_EQ(w.cantidad()->text(), u"2,5"_s);
}

TEST_F(Ventana, TheInvoicingBoxFollowsTheSetting)
{
    // Only the value 1 turns invoicing on. Another number, a text or a null counts as off, so an
    // odd value in the database does not enable it.
    for (const auto& [valor, activa] :
         QList<std::pair<QVariant, bool>>{{1, true}, {0, false}, {2, false}, {u"sí"_s, false}, {QVariant(), false}}) {
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET act_facturacion = ?"_s, {valor}));
        // A new window for each value, since the state of the box is checked right after
        // construction.
        sells w;
        EXPECT_EQ(w.facturacion()->isEnabled(), activa) << valor.toString().toStdString();
        // Disabled by hand so that the last check means something: check_Fact() not only reports
        // the setting but also enables the customer box, whether invoicing is on or off.
        w.clienteBox()->setEnabled(false);
        EXPECT_EQ(w.check_Fact(), activa);
        EXPECT_TRUE(w.clienteBox()->isEnabled());
    }
}

TEST_F(Ventana, AWindowIsMadeEvenWithoutItsSettingsRow)
{
    // With no settings row to read, the window falls back to "$" as its currency and to invoicing
    // switched off.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM configuracion"_s));
    sells w;
    EXPECT_EQ(w.moneda(), u"$"_s);
    EXPECT_FALSE(w.check_Fact());
}

// Fills the window with as much state as possible, then applies three resets of growing or
// different reach and checks both what they clear and what they leave.
TEST_F(Ventana, TheResetsClearWhatTheyOwn)
{
    sells w;
    w.update_combos();
    venta::agregar(w, u"A1"_s, 1);
    // Leaves a search result and a chosen product in place, which the second reset has to clear.
    w.buscar_prod(u"PI"_s);
    venta::clic(w.tableSearch(), 0);
    w.clientes()->setCurrentText(u"Ana"_s);
    EXPECT_EQ(w.dni()->text(), u"30111222"_s);
    w.observaciones()->setText(u"entregar el lunes"_s);
    w.fecha()->setDate(QDate(2025, 3, 5));
    // Passing through another method makes the choice of cash an actual change; a combo box
    // already on that entry would emit no change signal.
    w.metodo_pago()->setCurrentText(u"Débito"_s);
    w.metodo_pago()->setCurrentText(u"Efectivo"_s);
    w.clienteEfectivo()->setValue(500);
    // 500 handed over for a cart of 150 leaves 350. Confirmed here so that the zero expected at
    // the end is known to come from the reset.
    ASSERT_EQ(w.vuelto()->value(), 350.0);
    // Leaves a method other than the default selected, so the return to cash after the sale can be
    // noticed.
    w.metodo_pago()->setCurrentText(u"Transferencia"_s);

    // This reset takes the figures to zero but leaves the cart row where it is.
    w.limpiar(u"delete_btn"_s);
    EXPECT_EQ(venta::cifras(w), (Cifras{0, 0, 0, 0}));
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 1);

    // A name the window does not know clears the chosen product and the search results, and still
    // keeps the cart.
    w.limpiar(u"cualquier otra cosa"_s);
    EXPECT_TRUE(w.product_data().isEmpty());
    EXPECT_EQ(w.tableSearch()->rowCount(), 0);
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 1);

    // The earlier resets emptied the results and the figures. Both are rebuilt so that the last
    // reset is seen to keep the former and clear the latter.
    w.buscar_prod(u"PI"_s);
    w.sumar_totales();
    w.limpiar(u"cobro"_s);
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 0);
    EXPECT_EQ(venta::cifras(w), (Cifras{0, 0, 0, 0}));
    EXPECT_EQ(w.fecha()->date(), QDate::currentDate());
    EXPECT_EQ(w.clientes()->currentText(), u"Ocasional"_s);
    EXPECT_EQ(w.dni()->text(), QString());
    EXPECT_EQ(w.localidad()->text(), QString());
    EXPECT_EQ(w.tableSearch()->rowCount(), 1) << "the last results stay listed";
    // Nothing of the last sale's payment stays: method, remarks, amount handed over, change.
    EXPECT_EQ(w.metodo_pago()->currentText(), u"Efectivo"_s);
    EXPECT_EQ(w.observaciones()->text(), QString());
    EXPECT_EQ(w.clienteEfectivo()->value(), 0.0);
    EXPECT_EQ(w.vuelto()->value(), 0.0);
}

TEST_F(Ventana, ClosingWithACartAsksBeforeEmptyingIt)
{
    sells w;
    w.show();
    w.close(); // an empty cart: nothing to ask
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(venta::avisos().isEmpty());

    // The window can be closed by a call or with the Escape key. Both have to ask, or a cart could
    // be lost through the one that does not.
    for (const auto& cerrar : {std::function<void()>([&] { w.close(); }),
                               std::function<void()>([&] { QTest::keyClick(&w, Qt::Key_Escape); })}) {
        w.show();
        venta::agregar(w, u"A1"_s, 2);
        // Drops the notices of the previous round, because the list is compared whole against a
        // single question.
        testkit::prompter().reset();
        testkit::prompter().answerChoice(1); // "No": the sale stays
        cerrar();
        EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|¿Descartar la venta en curso?"_s});
        EXPECT_EQ(testkit::prompter().last().buttons, (QStringList{u"Sí"_s, u"No"_s}));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(venta::cifras(w), (Cifras{300, 0, 0, 300}));

        // The refusal kept window and cart, so the same close is tried again at once; this time it
        // empties the cart and hides the window.
        testkit::prompter().answerChoice(0); // "Sí"
        cerrar();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.tableSubtotal()->rowCount(), 0);
        EXPECT_EQ(venta::cifras(w), (Cifras{0, 0, 0, 0}));
    }
}

TEST_F(Ventana, ItsOwnProductDialogSavesOrSaysWhy)
{
    sells w;
    w.boton(u"botonNuevoProducto"_s)->click();
    // The window keeps one product dialog and reuses it, so the pointer stays valid after saving
    // and the form has to be cleared for its next use.
    addProduct* dialogo = w.add_new_prod();
    ASSERT_TRUE(dialogo->isVisible());
    EXPECT_EQ(dialogo->supplier()->itemText(0), u"Sin especificar"_s) << "its lists are filled at every opening";

    // Saving an empty form is refused with a message, and the dialog stays open so that the data
    // can be completed.
    dialogo->boton_guardar()->click();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|Error: Código y Producto son necesarios"_s});
    EXPECT_TRUE(dialogo->isVisible());

    // Typed in lower case and found as "N9": the code is turned to upper case on saving, and the
    // search matches it in either case.
    dialogo->code()->setText(u"n9"_s);
    dialogo->product_name()->setText(u"nuevo"_s);
    dialogo->ingreso()->setText(u"4"_s);
    dialogo->boton_guardar()->click();
    EXPECT_FALSE(dialogo->isVisible());
    EXPECT_EQ(dialogo->code()->text(), QString());
    w.buscar_prod(u"n9"_s);
    EXPECT_EQ(mw::columna(w.tableSearch(), 0), QStringList{u"N9"_s});
}

TEST_F(Ventana, ClosingTheProgramWithASaleInProgressAsksToo)
{
    BrantelApp app;
    app.show();
    app.vender();
    venta::agregar(*app.nueva_venta, u"A1"_s, 1);
    testkit::prompter().answerChoice(1); // "No": the sale and the program stay
    // The main window has to consult its sale window first. Answering "No" must stop the whole
    // program from closing, not just keep the sale.
    app.close();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|¿Descartar la venta en curso?"_s});
    EXPECT_TRUE(app.isVisible());
    EXPECT_TRUE(app.nueva_venta->isVisible());
    EXPECT_EQ(app.nueva_venta->tableSubtotal()->rowCount(), 1);

    // One "Sí" is enough to close both windows.
    testkit::prompter().answerChoice(0); // "Sí"
    app.close();
    EXPECT_FALSE(app.isVisible());
    EXPECT_FALSE(app.nueva_venta->isVisible());
}

TEST_F(Ventana, ItsOwnDialogsCloseEmptyOnCancel)
{
    sells w;
    w.boton(u"botonNuevoProducto"_s)->click();
    // The dialog is reused, so text left after a cancel would turn up the next time it is opened.
    w.add_new_prod()->code()->setText(u"X1"_s);
    w.add_new_prod()->boton_cancelar()->click();
    EXPECT_FALSE(w.add_new_prod()->isVisible());
    EXPECT_EQ(w.add_new_prod()->code()->text(), QString());

    w.boton(u"botonNuevoCliente"_s)->click();
    w.add_new_cli()->nom()->setText(u"Juan"_s);
    w.add_new_cli()->boton_cancelar()->click();
    EXPECT_FALSE(w.add_new_cli()->isVisible());
    EXPECT_EQ(w.add_new_cli()->nom()->text(), QString());
    EXPECT_TRUE(venta::avisos().isEmpty());
    EXPECT_EQ(Database().search_all(u"SELECT COUNT(*) FROM clientes WHERE nombre = 'JUAN'"_s), (Rows{{0LL}}));
}

TEST_F(Ventana, ItsOwnCustomerDialogRefreshesTheCustomerList)
{
    sells w;
    w.update_combos();
    w.boton(u"botonNuevoCliente"_s)->click();
    addClient* dialogo = w.add_new_cli();
    ASSERT_TRUE(dialogo->isVisible());
    // Submits the untouched form directly to learn the result and wording to expect. The button is
    // then compared with that, so the test does not fix the text of the message.
    const Guardado previsto = dialogo->add_new_client();
    dialogo->boton_guardar()->click();
    if (previsto.estado == Guardado::Estado::Rechazado) {
        EXPECT_EQ(venta::avisos().value(0), u"¡Atención!|"_s + previsto.mensaje);
        EXPECT_TRUE(dialogo->isVisible());
    }
    // The occasional customer stays at the top of the list, ahead of the stored ones.
    EXPECT_EQ(w.clientes()->itemText(0), u"Ocasional"_s);
    EXPECT_EQ(w.clientes()->itemText(1), u"Ana"_s);
}

TEST_F(Ventana, TheNewSaleControlRefillsTheListsAndKeepsTheCart)
{
    // Done before the program starts, because the two MercadoPago methods are listed only while
    // this setting is on.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET act_mp = 1"_s));
    BrantelApp app;
    app.ui.nuevaVenta->click();
    sells& w = *app.nueva_venta;
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(mw::columna(w.tableSubtotal(), 0), QStringList{});
    QStringList metodos;
    for (int i = 0; i < w.metodo_pago()->count(); ++i)
        metodos << w.metodo_pago()->itemText(i);
    EXPECT_EQ(metodos, (QStringList{u"Efectivo"_s, u"Cta. Corriente"_s, u"Débito"_s, u"Crédito"_s, u"Transferencia"_s,
                                    u"Cheque"_s, u"Link MP"_s, u"QR"_s}));

    venta::agregar(w, u"A1"_s, 2);
    w.clientes()->setCurrentText(u"Ana"_s);
    w.metodo_pago()->setCurrentText(u"Cheque"_s);
    // Added straight to the database, so the open window can learn of it only by filling its lists
    // again.
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Beto"_s}});
    // The second click finds the sale window already in use: it refills the lists, which puts
    // customer and method back to their defaults, but leaves cart and figures alone.
    app.ui.nuevaVenta->click();
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 1);
    EXPECT_EQ(venta::cifras(w), (Cifras{300, 0, 0, 300}));
    EXPECT_EQ(w.clientes()->currentText(), u"Ocasional"_s);
    // The occasional customer, Ana and the newly added Beto.
    EXPECT_EQ(w.clientes()->count(), 3);
    EXPECT_EQ(w.metodo_pago()->currentText(), u"Efectivo"_s);
}

/// Sells @p cantidad of the product @p codigo through the main window's sale window and its charge
/// button.
void venderDesde(BrantelApp& app, const QString& codigo, double cantidad)
{
    app.vender();
    venta::agregar(*app.nueva_venta, codigo, cantidad);
    app.nueva_venta->cobrar()->click();
    // Checked here so that a sale that failed is not mistaken later for a page that did not
    // refresh.
    ASSERT_EQ(venta::avisos().value(0), u"¡Venta registrada!|Venta registrada correctamente"_s);
    // Clears the notices, so the next call finds its own message in first place.
    testkit::prompter().reset();
}

TEST_F(Ventana, AfterASaleThePagesShowTheNewFiguresWithTheirFilter)
{
    // A stock of 4 falls under the "Escasos" filter, while the 10 and 12 of the other products do
    // not, so the filtered list has exactly one row.
    venta::producto(u"E1"_s, u"ESCASO"_s, 10, 4);
    BrantelApp app;
    app.productos->click();
    mw::elegir(app.filtroproductos, u"Escasos"_s);
    ASSERT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"E1"_s});

    venderDesde(app, u"E1"_s, 1);
    EXPECT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"E1"_s}) << "the products page keeps its filter";
    // Column 11 shows the stock: 4 less the unit sold is 3, proof that the page was reloaded and
    // not merely left as it was.
    EXPECT_EQ(mw::columna(app.ui.tableProd, 11), QStringList{u"3"_s});
    EXPECT_EQ(app.filtroproductos->currentText(), u"Escasos"_s);
    EXPECT_EQ(app.current_filter.type, u"escasos"_s);
    EXPECT_EQ(mw::columna(app.ui.tableSells, 2), QStringList{u"1"_s}) << "the sales page shows the sale";

    // A search on the products page, and the sales page filtered by today's date.
    app.ui.searchProd->setText(u"yerba"_s);
    // The search stays on the products page while the sales page becomes the filtered one, so the
    // next sale has to refresh both without mixing up their filters.
    app.ventas->click();
    app.ui.filtrarVentas->click();
    venderDesde(app, u"A1"_s, 2);
    EXPECT_EQ(mw::columna(app.ui.tableSells, 2), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(app.current_filter.type, u"fecha_venta"_s);
    EXPECT_TRUE(app.current_filter.active);
    // Both sales are from today: 1 × 10 plus 2 × 150 gives 310.
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 310,00"_s);
    EXPECT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"A1"_s}) << "the search stays";
    EXPECT_EQ(mw::columna(app.ui.tableProd, 11), QStringList{u"8"_s});
}

struct RecargaSinBusqueda
{
    const char* caso;
    // The action that reloads the products page and should drop its search on the way.
    std::function<void(BrantelApp&)> recargar;
};

// A reload that drops the products' search empties its box, so a later sale reloads the list shown,
// never the old search.
TEST_F(Ventana, AfterASaleTheProductsPageNeverRunsASearchItNoLongerShows)
{
    venta::producto(u"E1"_s, u"ESCASO"_s, 10, 4);
    const RecargaSinBusqueda casos[] = {
        {"barra lateral", [](BrantelApp& app) { app.productos->click(); }},
        {"botón de recarga", [](BrantelApp& app) { app.ui.refresh_prod->click(); }},
        {"filtro", [](BrantelApp& app) { mw::elegir(app.filtroproductos, u"Escasos"_s); }},
    };
    for (const RecargaSinBusqueda& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // The program is new in each round but the database is shared, so the stock of E1 goes
        // down from 4 to 1 over the three sales. It stays sufficient, and low enough for the
        // "Escasos" case, which comes last.
        BrantelApp app;
        app.productos->click();
        app.ui.searchProd->setText(u"yerba"_s);
        // Confirms that the search was in force, since otherwise dropping it would prove nothing.
        ASSERT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"A1"_s});
        caso.recargar(app);
        EXPECT_EQ(app.ui.searchProd->text(), QString());
        // Noted after the reload and before the sale. It has to contain E1, which a search for
        // "yerba" would leave out, so a return of the old search would change the list.
        const QStringList antes = mw::columna(app.ui.tableProd, 1);
        EXPECT_TRUE(antes.contains(u"E1"_s));
        venderDesde(app, u"E1"_s, 1);
        EXPECT_EQ(app.ui.searchProd->text(), QString());
        EXPECT_EQ(mw::columna(app.ui.tableProd, 1), antes) << "the list shown before the sale, not the old search";
    }
}

} // namespace
