// The window after construction, the sidebar and its page loaders, the page tool buttons and the
// close sequence.
#include "mainwindow.h"

#include "accounts/cuentacorriente.h"
#include "contacts/clientes.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "report/costosganancias.h"
#include "sales/ventas.h"
#include "settings/config.h"
#include "testkit_qt/scripted.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Fixture of the window tests. A test fills the empty database, builds a window and works its
// buttons as a user would, then looks at the current page, the dialogs and the recorded messages.
// Expected counts and ids rely on the database having no earlier records.
class Shell : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

// The window is built but not shown here, so the checks describe what construction alone sets up.
TEST_F(Shell, StartsOnTheDashboardWithEveryDialogMadeAndHidden)
{
    BrantelApp app;
    EXPECT_EQ(app.viewstable->currentIndex(), 0);
    EXPECT_TRUE(app.dashboard->isChecked());
    EXPECT_EQ(app.fechaInicio->date(), QDate::currentDate());
    EXPECT_EQ(app.fechaFin->date(), QDate::currentDate());
    // isHidden tells whether a widget was hidden on purpose. isVisible would be false for both
    // widgets, because their window has not been shown.
    EXPECT_FALSE(app.categorias_btn->isHidden());
    EXPECT_TRUE(app.ui.actualizacion_disponible->isHidden());
    // The page size behind the figures of the paging tests; changing it changes their expected row
    // counts.
    EXPECT_EQ(app.limit, 50);
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_TRUE(app.current_filter.type.isNull());
    for (const QWidget* dialog : std::initializer_list<const QWidget*>{
             app.nuevo_producto.get(), app.actualizar_producto.get(), app.nuevo_cliente.get(), app.config.get(),
             app.nueva_venta.get(), app.stockUpdate.get(), app.cuentaCorriente.get(), app.presupuesto.get()}) {
        // Each dialog must be a window of its own and not a widget embedded in the main one, and
        // must wait unseen until a button asks for it.
        EXPECT_TRUE(dialog->isWindow());
        EXPECT_FALSE(dialog->isVisible());
    }
    // The same object, not a second one: the main window reaches the payment dialog that the sale
    // dialog holds.
    EXPECT_EQ(app.cobro, app.nueva_venta->cobrar());
    // Written out as a literal, so a new version number has to be entered here too.
    EXPECT_EQ(app.version, u"1.1.10"_s);
}

// A sidebar button, the index its page has in the stack and the table that its click must fill.
struct Pagina
{
    const char* caso;
    QPushButton* BrantelApp::*boton;
    int pagina;
    TablaRegistros* BrantelApp::Ui::*tabla;
};

// The clicks run one after another on a single window, so the later steps start from the page and
// the filter that the earlier ones left.
TEST_F(Shell, SidebarSwitchesThePageAndLoadsIt)
{
    mw::productos(3);
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}, {u"localidad"_s, u"Sur"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"BETO"_s}, {u"localidad"_s, u"Norte"_s}});
    mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, u"Arcor SAIC"_s}});
    // The sales page needs one row to prove that it loads. A sale without product lines is enough
    // for that.
    ASSERT_FALSE(
        Database()
            .new_sell({{u"subtotal"_s, 5.0}, {u"descuento"_s, 0.0}, {u"recargo"_s, 0.0}, {u"total"_s, 5.0}}, {})
            .error);
    const QList<Pagina> casos{
        {"ventas", &BrantelApp::ventas, 1, &BrantelApp::Ui::tableSells},
        {"productos", &BrantelApp::productos, 2, &BrantelApp::Ui::tableProd},
        {"proveedores", &BrantelApp::proveedores, 3, &BrantelApp::Ui::tableSupp},
        {"clientes", &BrantelApp::clientes, 4, &BrantelApp::Ui::tableCli},
    };
    BrantelApp app;
    for (const Pagina& caso : casos) {
        SCOPED_TRACE(caso.caso);
        (app.*caso.boton)->click();
        EXPECT_EQ(app.viewstable->currentIndex(), caso.pagina);
        EXPECT_GT((app.ui.*caso.tabla)->rowCount(), 0);
        EXPECT_TRUE((app.*caso.boton)->isChecked());
    }
    // The customers button refilled the locality combo.
    QStringList localidades;
    // The localities were inserted as Sur and Norte, so the expected order shows that the combo
    // sorts them after its placeholder.
    for (int i = 0; i < app.ui.comboLocalidad->count(); ++i)
        localidades << app.ui.comboLocalidad->itemText(i);
    EXPECT_EQ(localidades, (QStringList{u"--Seleccionar--"_s, u"Norte"_s, u"Sur"_s}));

    // The products button clears a product filter and reloads every product.
    app.filter_producto(u"sin_stock"_s);
    // None of the three products is out of stock, so the filter leaves the table empty and the
    // reload that follows is plain to see.
    EXPECT_EQ(app.ui.tableProd->rowCount(), 0);
    app.productos->click();
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 3);

    // A direct call has no sidebar button as sender: nothing happens.
    app.sidebar();
    // Still 2, the products page opened just above.
    EXPECT_EQ(app.viewstable->currentIndex(), 2);

    // Settings open as a dialog over the current page; the stack does not move.
    app.ajustes->click();
    EXPECT_EQ(app.viewstable->currentIndex(), 2);
    EXPECT_TRUE(app.config->isVisible());

    app.dashboard->click();
    EXPECT_EQ(app.viewstable->currentIndex(), 0);
    // Coming back to the dashboard counts the records again, here the three products.
    EXPECT_EQ(app.ui.num_productos->text(), u"3"_s);
}

// The first half runs the tools with no row selected and the second half with one, so the order
// matters: a selection made earlier would hide the warnings.
TEST_F(Shell, ToolButtonsRunTheirActions)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Yerba"_s}, {u"stock"_s, 2.0}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    // Two customers share a name on purpose. The account opened later must be the one of the
    // selected row, which a lookup by name could not tell apart.
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    BrantelApp app;
    app.productos->click();
    app.clientes->click();
    // The scripted prompter takes the place of the message boxes: it records title and text, and
    // the test goes on without a user.
    auto& prompter = testkit::prompter();

    // Without a selected row the row tools only warn.
    app.ui.copyCode->click();
    EXPECT_EQ(prompter.last().text, u"Elegí un producto primero"_s);
    // The price change still serves a whole category.
    app.ui.cambiarPrecio->click();
    EXPECT_TRUE(app.changePrice->isVisible());
    EXPECT_TRUE(app.changePrice->radioCategoria()->isChecked());
    // Closed here so that finding it visible further down proves a second opening.
    app.changePrice->close();
    app.ui.CCButton->click();
    EXPECT_EQ(prompter.last().title, u"¡Error!"_s);
    EXPECT_EQ(prompter.last().text, u"Elegí un cliente primero"_s);

    app.ui.tableProd->setCurrentCell(0, 1);
    app.ui.copyCode->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"A1"_s);
    EXPECT_EQ(prompter.last().title, u"Copiar código"_s);
    app.ui.cambiarPrecio->click();
    EXPECT_TRUE(app.changePrice->isVisible());
    EXPECT_EQ(app.changePrice->codigo(), u"A1"_s);
    EXPECT_EQ(app.changePrice->nombrePro()->text(), u"Yerba"_s);
    // The dialog gets the record id along with the code and the name it shows.
    EXPECT_EQ(app.changePrice->producto_id(), QVariant(1LL));
    // Row 1 is the second ANA, whose id is 2; an account opened by name could land on id 1.
    app.ui.tableCli->setCurrentCell(1, 1);
    app.ui.CCButton->click();
    EXPECT_TRUE(app.cuentaCorriente->isVisible());
    EXPECT_EQ(app.cuentaCorriente->cliente_id(), QVariant(2LL));

    app.ui.modificarStock->click();
    EXPECT_TRUE(app.stockUpdate->isVisible());
    app.ui.busquedaRapida->click();
    EXPECT_TRUE(app.consultarPrecioProducto->isVisible());
    app.ui.presupuestoDialog->click();
    EXPECT_TRUE(app.presupuesto->isVisible());
    app.ui.cost_gan_btn->click();
    // Asserted before it is used, so a dialog that was not made fails the test instead of crashing
    // it.
    ASSERT_TRUE(app.costos_ganancias);
    EXPECT_TRUE(app.costos_ganancias->isVisible());
    EXPECT_EQ(app.boton_presionado, app.ui.cost_gan_btn);

    // A reload button clears its page's filter.
    app.filter_producto(u"sin_stock"_s);
    // The single product has stock, so the filter showed no rows; one row after the click means
    // that everything was loaded again.
    app.ui.refresh_prod->click();
    EXPECT_FALSE(app.current_filter.active);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 1);
}

// The database has no customers, so the name leads to no id. The call throws and does not open an
// account for nobody.
TEST_F(Shell, TheCurrentAccountOfANameWithoutCustomerIsReported)
{
    BrantelApp app;
    EXPECT_THROW(app.cuenta_corriente(u"NADIE"_s), std::runtime_error);
}

/// Counts the close events a window receives.
class Cierres : public QObject
{
public:
    int cuenta = 0;

protected:
    // Counts and passes the event on. The base class returns false, so the watched window still
    // handles its close event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            ++cuenta;
        return QObject::eventFilter(watched, event);
    }
};

// One way of closing the program. Both ways must end in the same saved settings and closed
// windows.
struct Cierre
{
    const char* caso;
    std::function<void(BrantelApp&)> cerrar;
};

TEST_F(Shell, ClosingSavesTheHiddenColumnsAndClosesTheOtherWindows)
{
    const QList<Cierre> casos{
        {"botón de la ventana", [](BrantelApp& app) { app.close(); }},
        {"Salir", [](BrantelApp& app) { app.exit->click(); }},
    };
    for (const Cierre& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Cleared for each case; otherwise the value saved by the first way of closing would let
        // the second pass without saving anything.
        QSettings(u"Zorvik"_s, u"Brantel"_s).clear();
        BrantelApp app;
        app.show();
        app.nuevo_cliente->show();
        app.nueva_venta->show();
        Cierres cierres;
        // This dialog was never shown, so its visibility proves nothing. The count shows that it
        // gets exactly one close event even so. The counter is declared after the window and is
        // destroyed first, and Qt then drops it as a filter.
        app.nuevo_producto->installEventFilter(&cierres);
        // Column 11 is hidden before column 5, yet IVA is expected ahead of Stock: the names are
        // saved in table order, not in the order of hiding.
        app.ui.tableProd->setColumnHidden(11, true);
        app.ui.tableProd->setColumnHidden(5, true);

        caso.cerrar(app);
        EXPECT_FALSE(app.isVisible());
        EXPECT_FALSE(app.nuevo_cliente->isVisible());
        EXPECT_FALSE(app.nueva_venta->isVisible());
        EXPECT_EQ(cierres.cuenta, 1);
        EXPECT_EQ(QSettings(u"Zorvik"_s, u"Brantel"_s).value(u"columnas_ocultas"_s).toStringList(),
                  (QStringList{u"IVA"_s, u"Stock"_s}));
    }
}

// The window the start shows fits the screen's available area, its frame included, whatever size
// the form gives it.
TEST_F(Shell, TheStartedWindowFitsTheScreensAvailableArea)
{
    BrantelApp app;
    // Fitted before it is shown, as at a start of the program.
    app.ajustar_a_pantalla();
    app.show();
    // The frame belongs to the window system, so frameGeometry can include it only once the window
    // is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    const QRect area = app.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(app.frameGeometry()))
        << app.frameGeometry().width() << "x" << app.frameGeometry().height() << " in " << area.width() << "x"
        << area.height();
}

} // namespace
