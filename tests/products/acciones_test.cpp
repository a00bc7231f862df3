// The main window's record actions on products and sales, driven through the real window: save,
// edit launch and accept with the row rewritten in place, delete with its question, code copy.
#include "prodtest.h"

#include "contacts/clientes.h"
#include "products/productos.h"
#include "sales/sells.h"
#include "settings/config.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/disrecdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Holds no window: each test builds its own BrantelApp after SetUp has prepared the database, and
// usually after inserting the records that the window is to show.
class Acciones : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

// Finds the first row at or after desde whose column 1, the product code, equals codigo, or gives
// -1. Codes may repeat in the table, so only the first match is returned.
int filaDe(const TablaRegistros* table, const QString& codigo, int desde = 0)
{
    for (int r = desde; r < table->rowCount(); ++r)
        if (mw::texto(table, r, 1) == codigo)
            return r;
    return -1;
}

TEST_F(Acciones, ASavedProductAppearsOnTheProductsPage)
{
    BrantelApp app;
    app.ui.nuevoProducto->click();
    addProduct& d = *app.nuevo_producto;
    ASSERT_TRUE(d.isVisible());
    d.code()->setText(u"yer-1"_s);
    d.product_name()->setText(u"yerba"_s);
    d.price()->setValue(1500);
    d.ingreso()->setText(u"12"_s);
    d.boton_guardar()->click();

    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_FALSE(d.isVisible());
    // A successful save also clears the dialog, which the window keeps and opens again for the
    // next product.
    EXPECT_EQ(d.code()->text(), u""_s);
    // The row is there without a call to refresh, and code and name have been turned to upper
    // case. Column 11 is the stock: 12 units in and none out.
    const int fila = filaDe(app.ui.tableProd, u"YER-1"_s);
    ASSERT_GE(fila, 0);
    EXPECT_EQ(mw::texto(app.ui.tableProd, fila, 2), u"YERBA"_s);
    EXPECT_EQ(mw::texto(app.ui.tableProd, fila, 7), u"$ 1.500,00"_s);
    EXPECT_EQ(mw::texto(app.ui.tableProd, fila, 11), u"12"_s);
}

// One refused action. Preparing and pressing are separate steps, so the messages can be reset
// between them and only those of the press are counted.
struct Refusal
{
    const char* caso;
    // Opens the dialog and fills it with the values to be refused.
    std::function<void(BrantelApp&)> preparar;
    // Presses the button that must be refused.
    std::function<void(BrantelApp&)> pulsar;
    QString titulo;
    QString texto;
};

void aceptar(QDialogButtonBox* box)
{
    box->button(QDialogButtonBox::Ok)->click();
}

TEST_F(Acciones, RefusalsKeepTheDialogOpenWithTheirTitlesAndTexts)
{
    // This one record serves both groups of cases: its code is the one already taken for a new
    // product, and it is row 0 for the edits.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"USADO"_s}, {u"producto"_s, u"X"_s}});
    const auto nuevo = [](const QString& codigo, const QString& nombre, const QString& cantidad) {
        // Captures by value, because the strings passed to the outer function are gone by the time
        // the case runs.
        return [=](BrantelApp& app) {
            app.ventana_nuevo_prod();
            app.nuevo_producto->code()->setText(codigo);
            app.nuevo_producto->product_name()->setText(nombre);
            app.nuevo_producto->ingreso()->setText(cantidad);
        };
    };
    const auto editar = [](const QString& nombre, const QString& cantidad) {
        return [=](BrantelApp& app) {
            // Loads the page first, as the edit is launched from row 0 of the table.
            app.refresh(u"producto"_s);
            mw::elegir(app.ui.tableProd, 0, u"Editar"_s);
            app.actualizar_producto->product_name()->setText(nombre);
            app.actualizar_producto->ingreso()->setText(cantidad);
        };
    };
    const auto guardar = [](BrantelApp& app) { app.nuevo_producto->boton_guardar()->click(); };
    const auto aceptarEdicion = [](BrantelApp& app) { aceptar(app.actualizar_producto->product_update_button()); };
    const QString cantidadMal =
        u"La cantidad ingresada debe ser un número mayor o igual a 0 (por ejemplo 12 o 2,5): "_s;
    // The typed code "usado" comes back as "USADO" in its message, so it is turned to upper case
    // before it is compared with the stored ones. The edit dialog puts "Error: " before the same
    // texts that the new product dialog shows without it.
    const QList<Refusal> casos{
        {"nuevo sin código", nuevo(u""_s, u"Yerba"_s, u"1"_s), guardar, u"¡Atención!"_s,
         u"Código y Producto son necesarios"_s},
        {"nuevo sin nombre", nuevo(u"A"_s, u""_s, u"1"_s), guardar, u"¡Atención!"_s,
         u"Código y Producto son necesarios"_s},
        {"nuevo con código en uso (rojo)", nuevo(u"usado"_s, u"Yerba"_s, u"1"_s), guardar, u"¡Atención!"_s,
         u"El código USADO ya lo tiene otro producto: elegí otro código."_s},
        {"nuevo con cantidad en letras", nuevo(u"A"_s, u"Yerba"_s, u"mucho"_s), guardar, u"¡Atención!"_s,
         cantidadMal + u"«mucho»"_s},
        {"edición sin nombre", editar(u""_s, u"1"_s), aceptarEdicion, u"¡Atención!"_s,
         u"Error: Código y Producto son necesarios"_s},
        {"edición con cantidad en letras", editar(u"X"_s, u"1..2"_s), aceptarEdicion, u"¡Atención!"_s,
         u"Error: "_s + cantidadMal + u"«1..2»"_s},
    };
    for (const Refusal& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // A new window for each case, so no dialog left open by the case before can satisfy the
        // visibility check below.
        BrantelApp app;
        caso.preparar(app);
        testkit::prompter().reset();
        caso.pulsar(app);
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        EXPECT_EQ(testkit::prompter().last().kind, prompts::Kind::Warning);
        EXPECT_EQ(testkit::prompter().last().title, caso.titulo);
        EXPECT_EQ(testkit::prompter().last().text, caso.texto);
        EXPECT_TRUE(app.nuevo_producto->isVisible() || app.actualizar_producto->isVisible());
        // The stored product is compared after each case: a refusal must neither add a record nor
        // change part of one.
        EXPECT_EQ(prod::filas(u"SELECT codigo, producto FROM productos"_s), (Rows{{u"USADO"_s, u"X"_s}}));
    }
}

TEST_F(Acciones, AnEditChangesTheChosenProductAndRewritesItsRowInPlace)
{
    mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, u"Arcor SA"_s}});
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Galletitas"_s}});
    // Ids 1 and 2 share the code DUP and all their values, so only the id tells them apart. Id 3
    // is the product used later for a page that shows neither of them.
    for (int i = 0; i < 3; ++i)
        mw::insertar(u"productos"_s, {{u"codigo"_s, i == 2 ? u"OTRO"_s : u"DUP"_s},
                                      {u"producto"_s, u"OREO"_s},
                                      {u"precio_venta"_s, 100.0},
                                      {u"entradas"_s, 10.0},
                                      {u"salidas"_s, 2.5},
                                      {u"stock"_s, 7.5}});
    mw::moneda(u"US$"_s);
    BrantelApp app;
    app.refresh(u"producto"_s);
    TablaRegistros* table = app.ui.tableProd;
    const QStringList primera = mw::fila(table, 0);

    mw::elegir(table, 1, u"Editar"_s);
    UpdateProduct& d = *app.actualizar_producto;
    ASSERT_TRUE(d.isVisible());
    // Row 1 holds id 2. The dialog has to carry this id, because an update by code would also
    // change the first row.
    EXPECT_EQ(d.record_id(), QVariant(2LL));
    d.product_name()->setText(u"oreo rellena"_s);
    d.price()->setValue(1500);
    d.iva()->setValue(10.5);
    d.ingreso()->setText(u"12"_s);
    d.supplier()->setCurrentIndex(1);
    d.categoria()->setCurrentIndex(1);
    aceptar(d.product_update_button());

    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(mw::fila(table, 0), primera);
    // The quantity typed replaces the units in and is not added to the old 10. The stock follows
    // from it: 12 - 2,5 = 9,5. The row also picks up the configured currency and the names of the
    // chosen category and supplier.
    EXPECT_EQ(mw::fila(table, 1),
              (QStringList{u"DUP"_s, u"OREO RELLENA"_s, u"Galletitas"_s, u"Unidad"_s, u"10,5 %"_s, u"US$ 0,00"_s,
                           u"US$ 1.500,00"_s, u"US$ 0,00"_s, u"12"_s, u"2,5"_s, u"9,5"_s, u"Arcor"_s, u"No aplica"_s}));
    EXPECT_EQ(prod::filas(u"SELECT producto FROM productos ORDER BY id"_s),
              (Rows{{u"OREO"_s}, {u"OREO RELLENA"_s}, {u"OREO"_s}}));

    // A product not on the loaded page is stored, and no row changes.
    app.search_bar_prod(u"OTRO"_s);
    ASSERT_EQ(table->rowCount(), 1);
    const QStringList otro = mw::fila(table, 0);
    d.show();
    // The code alone would be ambiguous, so the id 1 decides which of the two DUP products is
    // loaded.
    ASSERT_TRUE(d.init_product_list(u"DUP"_s, 1LL));
    d.product_name()->setText(u"OREO CLASICA"_s);
    aceptar(d.product_update_button());
    EXPECT_EQ(mw::fila(table, 0), otro);
    EXPECT_EQ(prod::valor(u"SELECT producto FROM productos WHERE id = 1"_s), u"OREO CLASICA"_s);
}

TEST_F(Acciones, DeletingAProductAsksFirstAndRemovesOnlyItsRow)
{
    // Two products with equal code and name, so that a deletion by either would remove both.
    for (const QString& nombre : {u"YERBA"_s, u"YERBA"_s})
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"Y1"_s}, {u"producto"_s, nombre}});
    BrantelApp app;
    app.refresh(u"producto"_s);

    // Answers are given by position in the button list, 0 for "Sí" and 1 for "No", and must be set
    // before the menu action that asks.
    testkit::prompter().answerChoice(1); // "No"
    mw::elegir(app.ui.tableProd, 1, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar YERBA?"_s);
    EXPECT_EQ(testkit::prompter().last().buttons, (QStringList{u"Sí"_s, u"No"_s}));
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM productos"_s), 2LL);
    EXPECT_EQ(app.ui.tableProd->rowCount(), 2);

    testkit::prompter().answerChoice(0); // "Sí"
    mw::elegir(app.ui.tableProd, 1, u"Eliminar"_s);
    // Row 1 was id 2, so id 1 must be the one left.
    EXPECT_EQ(prod::filas(u"SELECT id FROM productos"_s), (Rows{{1LL}}));
    EXPECT_EQ(app.ui.tableProd->rowCount(), 1);
}

// Adds three sales with their lines and account movements. The figures are chosen per check and do
// not add up as a history: A has 2 units out although its sales come to 7.
class Ventas : public Acciones
{
protected:
    void SetUp() override
    {
        // The base creates the database that the inserts below write to.
        Acciones::SetUp();
        SQLite::Database con = mw::conexion();
        con.exec("INSERT INTO productos (codigo, producto, stock, salidas) VALUES ('A', 'Yerba', 8, 2), "
                 "('B', 'Azúcar', 3.5, 1.5)");
        con.exec("INSERT INTO clientes (nombre) VALUES ('ANA')");
        // Sales 2 and 3 differ in the letter case of the payment method, and only the exact "Cta.
        // Corriente" counts as a sale on account when deleting.
        con.exec("INSERT INTO ventas (fecha, n_venta, tipo, total, met_pago) VALUES "
                 "('2024-05-01 10:00:00', 1, 'Precio Minorista', 30, 'Efectivo'), "
                 "('2024-05-02 10:00:00', 2, 'Precio Minorista', 50, 'Cta. Corriente'), "
                 "('2024-05-03 10:00:00', 3, 'Precio Minorista', 40, 'cta. corriente')");
        // The code BORRADO has no product behind it: giving stock back must pass over such a line
        // and still handle the others.
        con.exec("INSERT INTO registros_ventas (venta_num, codigo_producto, producto, precio_venta, cantidad) VALUES "
                 "(1, 'A', 'Yerba', 10, 2), (1, 'B', 'Azúcar', 10, 1.5), (1, 'BORRADO', 'Viejo', 1, 4), "
                 "(2, 'A', 'Yerba', 10, 5), (3, 'B', 'Azúcar', 10, 1)");
        // The first two movements belong to sales 2 and 3. The third is a payment with no sale,
        // which no deletion of a sale may touch.
        con.exec("INSERT INTO cuenta_corriente (cliente_id, fecha, haber, pago, saldo, venta_num) VALUES "
                 "(1, '2024-05-02 10:00:00', 50, 0, 50, 2), (1, '2024-05-03 10:00:00', 40, 0, 40, 3), "
                 "(1, '2024-05-04 10:00:00', 0, 20, -20, NULL)");
    }

    static Rows stock() { return prod::filas(u"SELECT codigo, stock, salidas FROM productos ORDER BY id"_s); }

    /// Deletes the sale shown in row @p row of the sales page, answering "Sí".
    static void eliminar(BrantelApp& app, int row)
    {
        testkit::prompter().answerChoice(0);
        mw::elegir(app.ui.tableSells, row, u"Eliminar"_s);
    }
};

TEST_F(Ventas, DeletingACashSaleGivesItsStockBackOnce)
{
    BrantelApp app;
    app.refresh(u"ventas"_s);
    BrantelApp vieja; // a second window that goes on showing the sale
    vieja.refresh(u"ventas"_s);
    // Row 0 is sale 1. A goes from 8 to 8 + 2 = 10 and its units out from 2 to 0; B goes from 3,5
    // to 3,5 + 1,5 = 5 and from 1,5 to 0.
    eliminar(app, 0);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar esta venta?"_s);
    EXPECT_EQ(stock(), (Rows{{u"A"_s, 10.0, 0.0}, {u"B"_s, 5.0, 0.0}}));
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM registros_ventas WHERE venta_num = 1"_s), 0LL);
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM ventas WHERE n_venta = 1"_s), 0LL);
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM cuenta_corriente"_s), 3LL);
    EXPECT_EQ(mw::columna(app.ui.tableSells, 2), (QStringList{u"2"_s, u"3"_s}));

    // The same sale again, from the window that still shows it: nothing moves.
    eliminar(vieja, 0);
    // The sale is no longer stored, so its lines cannot be returned twice, or A would reach 12.
    // The old window still drops the stale row.
    EXPECT_EQ(stock(), (Rows{{u"A"_s, 10.0, 0.0}, {u"B"_s, 5.0, 0.0}}));
    EXPECT_EQ(mw::columna(vieja.ui.tableSells, 2), (QStringList{u"2"_s, u"3"_s}));
}

TEST_F(Ventas, DeletingASaleOnAccountRemovesItsMovementsOnly)
{
    BrantelApp app;
    app.refresh(u"ventas"_s);
    eliminar(app, 1); // "Cta. Corriente"
    // Sale 2 had 5 units of A: stock 8 + 5 = 13 and units out 2 - 5 = -3. The units out are not
    // held at zero.
    EXPECT_EQ(stock(), (Rows{{u"A"_s, 13.0, -3.0}, {u"B"_s, 3.5, 1.5}}));
    EXPECT_EQ(prod::filas(u"SELECT venta_num FROM cuenta_corriente ORDER BY id"_s), (Rows{{3LL}, {QVariant()}}));

    // Another letter case is not a sale on account: its movement stays.
    eliminar(app, 1);
    // After the first deletion row 1 is sale 3. The sale itself goes, leaving only sale 1, but its
    // movement remains.
    EXPECT_EQ(prod::filas(u"SELECT venta_num FROM cuenta_corriente ORDER BY id"_s), (Rows{{3LL}, {QVariant()}}));
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM ventas"_s), 1LL);
}

TEST_F(Ventas, AFailedSaleDeleteChangesNothingAndSaysSo)
{
    SQLite::Database con = mw::conexion();
    // The trigger makes the deletion of the sale's lines fail, so the action breaks partway.
    // Everything it did before that point must be undone too: stock, sale and account movement.
    con.exec("CREATE TRIGGER no_borrar BEFORE DELETE ON registros_ventas BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    BrantelApp app;
    app.refresh(u"ventas"_s);
    const Rows antes = stock();
    eliminar(app, 1);
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"No se pudo eliminar la venta; no se cambió nada."_s);
    EXPECT_EQ(stock(), antes);
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM ventas"_s), 3LL);
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM cuenta_corriente"_s), 3LL);
    // The row also stays on the page, so the window keeps agreeing with the database.
    EXPECT_EQ(app.ui.tableSells->rowCount(), 3);
}

TEST_F(Acciones, CopyPutsTheSelectedCodeOnTheClipboard)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"ABC-1"_s}, {u"producto"_s, u"X"_s}});
    BrantelApp app;
    app.refresh(u"producto"_s);
    // A known text on the clipboard, so that a refused copy can be told from one that wrote
    // something.
    QApplication::clipboard()->setText(u"antes"_s);
    app.ui.tableProd->setCurrentCell(-1, -1);
    app.ui.copyCode->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Elegí un producto primero"_s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"antes"_s);

    // The current cell is in column 2, the name, yet the code must be copied: the row counts, not
    // the column.
    app.ui.tableProd->setCurrentCell(0, 2);
    app.ui.copyCode->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"ABC-1"_s);
    EXPECT_EQ(testkit::prompter().last().title, u"Copiar código"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"Código copiado exitosamente."_s);
}

TEST_F(Acciones, AWarningOfADialogOpensOverThatDialog)
{
    BrantelApp app;
    app.show();
    struct Caso
    {
        const char* que;
        // Each function returns the dialog in which it pressed the button, and the test compares
        // it with the parent recorded for the message. A wrong parent would open the warning over
        // another window.
        std::function<QWidget*()> provocar; // shows the warning; the dialog it belongs to
        QString aviso;
    };
    const QList<Caso> casos{
        {"nuevo producto sin código",
         [&] {
             app.ui.nuevoProducto->click();
             app.nuevo_producto->boton_guardar()->click();
             return app.nuevo_producto.get();
         },
         u"¡Atención!|Código y Producto son necesarios"_s},
        {"nuevo cliente sin nombre",
         [&] {
             app.ui.nuevoCliente->click();
             app.nuevo_cliente->boton_guardar()->click();
             return app.nuevo_cliente.get();
         },
         u"¡Atención!|Es necesario el nombre"_s},
        {"nuevo producto de la venta sin código",
         [&] {
             app.vender();
             app.nueva_venta->boton(u"botonNuevoProducto"_s)->click();
             app.nueva_venta->add_new_prod()->boton_guardar()->click();
             return app.nueva_venta->add_new_prod();
         },
         u"¡Atención!|Error: Código y Producto son necesarios"_s},
        {"descuento sin tipo",
         [&] {
             app.vender();
             app.nueva_venta->dialog_Disc_Rec();
             disRecDialog* d = app.nueva_venta->dialogDis();
             // With both price types unchecked there is nothing to apply the discount to, which
             // brings up the warning.
             d->cPF()->setChecked(false);
             d->cP()->setChecked(false);
             d->aplicarBtn()->click();
             return d;
         },
         u"¡Atención!|Elegí un tipo de precio primero"_s},
        {"ajustes que no se guardan",
         [&] {
             app.ajustes->click();
             // Makes each update of the settings fail. The trigger stays in the database for the
             // rest of the test, so a case placed after this one could not save settings either.
             EXPECT_FALSE(Database().ejecutar_cons(u"CREATE TRIGGER solo_lectura BEFORE UPDATE ON configuracion "
                                                   u"BEGIN SELECT RAISE(ABORT, 'solo lectura'); END"_s));
             app.config->updateConfigBtn()->click();
             return app.config.get();
         },
         u"¡Atención!|Error: No se pudo actualizar la configuración"_s},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.que);
        testkit::prompter().reset();
        QWidget* dialogo = caso.provocar();
        // value(0) gives an empty string when no message was shown. The assertion then ends the
        // test before first() is called on an empty list.
        ASSERT_EQ(testkit::prompter().messages().value(0), caso.aviso);
        EXPECT_EQ(testkit::prompter().shown().first().parent, dialogo);
        EXPECT_TRUE(dialogo->isVisible());
    }
}

} // namespace
