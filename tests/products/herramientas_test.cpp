// Stock in and out, the category manager, the price change and the quick price lookup, driven
// through the real main window and dialogs on a real database file.
#include "prodtest.h"

#include "products/categorias.h"
#include "products/changeprice.h"
#include "products/productos.h"
#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "sales/sells.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Fixture that gives each test a database of its own to fill. The tests insert their products
// before they build the main window or open a dialog, so the lists have rows to show.
class Herramientas : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

// The texts in the order shown, so that one comparison covers content, order and number of rows.
QStringList textos(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

/// Picks row @p row of @p list as the user's click does.
void elegir(QListWidget* list, int row)
{
    list->setCurrentRow(row);
}

// One stock movement. Each case starts from stock 10, entries 10 and exits 2, and gives the three
// values the chosen product must end with.
struct Movimiento
{
    const char* caso;
    bool entrada;
    double cantidad;
    QString aviso; // empty: done
    Row esperado;  // stock, entradas, salidas
};

TEST_F(Herramientas, StockInAndOutMoveTheChosenProductOnly)
{
    // The starting stock of 10 is deliberately not entries minus exits (10 - 2 = 8). An entry of 5
    // must give 15, so the movement is added to the stored stock and the stock is not worked out
    // afresh, which would give 13. An exit of 3 gives stock 7 and exits 5.
    const QList<Movimiento> casos{
        {"entrada", true, 5, {}, {15.0, 15.0, 2.0}},
        {"salida", false, 3, {}, {7.0, 10.0, 5.0}},
        {"entrada con decimales", true, 2.5, {}, {12.5, 12.5, 2.0}},
        {"salida con decimales", false, 0.75, {}, {9.25, 10.0, 2.75}},
        {"salida de todo", false, 10, {}, {0.0, 10.0, 12.0}},
        {"cantidad 0", true, 0, {}, {10.0, 10.0, 2.0}},
        {"salida mayor que el stock",
         false,
         12,
         u"No hay stock suficiente de MATE: hay 10 y querés sacar 12."_s,
         {10.0, 10.0, 2.0}},
    };
    for (const Movimiento& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Puts the products back to their starting values; without it each case would build on the
        // one before.
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos"_s));
        // Two products share the name; the second is the one chosen.
        for (const QString& codigo : {u"M1"_s, u"M2"_s})
            mw::insertar(u"productos"_s, {{u"codigo"_s, codigo},
                                          {u"producto"_s, u"MATE"_s},
                                          {u"stock"_s, 10.0},
                                          {u"entradas"_s, 10.0},
                                          {u"salidas"_s, 2.0}});
        BrantelApp app;
        // Drops whatever was shown while the window was being built, so that an empty list below
        // means the movement itself said nothing.
        testkit::prompter().reset();
        app.ui.modificarStock->click();
        UpdateStock& d = *app.stockUpdate;
        ASSERT_TRUE(d.isVisible());
        // The search looks at codes too, in any case: "m2" finds the second product although the
        // list shows its name. With the name typed, both rows would read "MATE".
        d.input_product_name()->setText(u"m2"_s);
        ASSERT_EQ(textos(d.product_name_list()), QStringList{u"MATE"_s});
        elegir(d.product_name_list(), 0);
        d.select_btn()->click();
        EXPECT_EQ(d.show_product_name()->text(), u"MATE"_s);
        // The quantity to move, not the total the stock should end at.
        d.new_stock()->setValue(caso.cantidad);
        (caso.entrada ? d.in_radio_btn() : d.out_radio_btn())->setChecked(true);
        d.submit_btn()->click();

        const Rows stock = prod::filas(u"SELECT stock, entradas, salidas FROM productos ORDER BY id"_s);
        // The product of the same name that was not chosen must stay at its starting values, which
        // an update by name would break.
        EXPECT_EQ(stock.value(0), (Row{10.0, 10.0, 2.0}));
        EXPECT_EQ(stock.value(1), caso.esperado);
        // A stored movement, even one of 0, closes the dialog and puts it back to "in" and 0 for
        // the next use. A refused one leaves it open with its warning.
        if (caso.aviso.isEmpty()) {
            EXPECT_TRUE(testkit::prompter().shown().isEmpty());
            EXPECT_FALSE(d.isVisible());
            EXPECT_TRUE(d.in_radio_btn()->isChecked());
            EXPECT_EQ(d.new_stock()->value(), 0.0);
        } else {
            EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
            EXPECT_EQ(testkit::prompter().last().text, caso.aviso);
            EXPECT_TRUE(d.isVisible());
        }
    }
}

TEST_F(Herramientas, AStockMovementThatCannotBeStoredSaysSo)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"M1"_s}, {u"producto"_s, u"MATE"_s}, {u"stock"_s, 10.0}});
    BrantelApp app;
    UpdateStock& d = *app.stockUpdate;
    app.stock_update_dialog();
    // Submitting before a product is chosen must stop at a warning.
    d.submit_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Primero elegí un producto"_s);

    // A second connection to the same database, used to make the program's own writes fail from
    // outside.
    SQLite::Database con = mw::conexion();
    // Aborts updates of products and nothing else, so the dialog can still list and read them
    // while its write fails.
    con.exec("CREATE TRIGGER sin_cambios BEFORE UPDATE ON productos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    d.init_search_dialog();
    elegir(d.product_name_list(), 0);
    d.select_product();
    d.new_stock()->setValue(4);
    d.submit_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"No se pudo guardar el movimiento de stock."_s);
    // After a failed write the dialog stays open with its product still chosen. The last step
    // relies on this: it submits again without picking anything.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.show_product_name()->text(), u"MATE"_s);

    // A product deleted after it was chosen.
    con.exec("DROP TRIGGER sin_cambios");
    con.exec("DELETE FROM productos");
    // The dialog still holds the product chosen before the delete. An update that matches no row
    // must be reported, not taken as done.
    d.submit_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"El producto elegido ya no existe: puede que se haya eliminado."_s);
}

TEST_F(Herramientas, TheProductsPageShowsTheCategoriesButtonAndEveryListSeesANewCategory)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Golosinas"_s}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"YERBA"_s}});
    BrantelApp app;
    // A child widget counts as visible when its window is shown, so the isVisible checks need
    // this.
    app.show();
    app.productos->click();
    ASSERT_TRUE(app.categorias_btn->isVisible());
    EXPECT_EQ(app.categorias_btn->text(), u"Categorías"_s);
    // The button must sit inside the main window and not float as a window of its own.
    EXPECT_EQ(app.categorias_btn->parentWidget()->window(), &app);

    // Open meanwhile: the add-product dialog with "Golosinas" chosen, the price change, the filter.
    app.ventana_nuevo_prod();
    // A choice made before the lists change, used below to see that refilling a list does not lose
    // it.
    app.nuevo_producto->categoria()->setCurrentText(u"Golosinas"_s);
    // A product has to be current for the price dialog to open on it.
    app.ui.tableProd->setCurrentCell(0, 1);
    app.findChild<QPushButton*>(u"cambiarPrecio"_s)->click();
    ASSERT_TRUE(app.changePrice->isVisible());

    app.categorias_btn->click();
    Categorias& c = *app.categorias;
    ASSERT_TRUE(c.isVisible());
    // The manager stays open while the category filter is offered.
    mw::elegir(app.filtroproductos, u"Categorías"_s);
    ASSERT_FALSE(app.filtrocatcombo->isHidden());
    c.categoria_input()->setText(u"Bebidas"_s);
    // One click has to refill lists in three places that are already open: the filter, the
    // add-product dialog and the price change.
    c.agregar_btn()->click();

    // The filter lists categories alone, while the product dialog puts "Sin categoría" ahead of
    // them.
    EXPECT_EQ(mw::items(app.filtrocatcombo), (QStringList{u"Golosinas"_s, u"Bebidas"_s}));
    EXPECT_EQ(mw::items(app.nuevo_producto->categoria()),
              (QStringList{u"Sin categoría"_s, u"Golosinas"_s, u"Bebidas"_s}));
    EXPECT_EQ(app.nuevo_producto->categoria()->currentText(), u"Golosinas"_s) << "the choice stays";
    EXPECT_TRUE(mw::items(app.changePrice->comboCategoria()).contains(u"Bebidas"_s));
    EXPECT_TRUE(mw::items(app.nueva_venta->add_new_prod()->categoria()).isEmpty()) << "never opened: filled on opening";
    // The sales page has an add-product dialog of its own, apart from the one on the products
    // page. It fills its lists when opened, so it sees the new category then.
    app.nueva_venta->boton(u"botonNuevoProducto"_s)->click();
    EXPECT_TRUE(mw::items(app.nueva_venta->add_new_prod()->categoria()).contains(u"Bebidas"_s));

    // A rename and a delete reach them too.
    c.categorias_list()->setCurrentRow(1);
    // Puts the chosen name in the input and swaps the add button for the change button; nothing is
    // stored until cambiar_btn is clicked.
    c.modificar_btn()->click();
    c.categoria_input()->setText(u"Gaseosas"_s);
    c.cambiar_btn()->click();
    EXPECT_EQ(mw::items(app.nuevo_producto->categoria()),
              (QStringList{u"Sin categoría"_s, u"Golosinas"_s, u"Gaseosas"_s}));
    // Now that it has been opened, the sales page's dialog must follow changes as well.
    EXPECT_EQ(mw::items(app.nueva_venta->add_new_prod()->categoria()),
              (QStringList{u"Sin categoría"_s, u"Golosinas"_s, u"Gaseosas"_s}));
    c.categorias_list()->setCurrentRow(0);
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    testkit::prompter().answerChoice(0); // "Sí"
    c.eliminar_btn()->click();
    EXPECT_EQ(mw::items(app.nuevo_producto->categoria()), (QStringList{u"Sin categoría"_s, u"Gaseosas"_s}));
    // The choice cannot be kept this time, so the combo falls back to its first entry and not to
    // the neighbour "Gaseosas", which would file the product wrongly.
    EXPECT_EQ(app.nuevo_producto->categoria()->currentText(), u"Sin categoría"_s) << "its category is gone";
    EXPECT_FALSE(mw::items(app.changePrice->comboCategoria()).contains(u"Golosinas"_s));
}

TEST_F(Herramientas, CategoriesAreAddedRenamedAndDeletedById)
{
    // Two of one name, as an earlier version could store them.
    for (int i = 0; i < 2; ++i)
        mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Golosinas"_s}});
    BrantelApp app;
    // A filter is set first, so that its clearing on opening the manager can be seen.
    app.filtroproductos->setCurrentIndex(1);
    app.categorias_dialog();
    Categorias& c = *app.categorias;
    EXPECT_TRUE(c.isVisible());
    // Opening the manager takes the filter off: -1 is Qt's index for no entry, and the category
    // list beside it is hidden.
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
    EXPECT_TRUE(app.filtrocatcombo->isHidden());
    EXPECT_EQ(c.windowTitle(), u"Categorías"_s);

    // The input is empty here, so the click must end in a warning and leave the list as it was.
    c.agregar_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Ingresá una categoría"_s);
    EXPECT_EQ(textos(c.categorias_list()), (QStringList{u"Golosinas"_s, u"Golosinas"_s}));

    // Rename the second of the two: only it changes.
    c.categorias_list()->setCurrentRow(1);
    // Change mode shows one of the two buttons at a time, so a rename cannot be mistaken for
    // adding a category.
    c.modificar_btn()->click();
    EXPECT_TRUE(c.agregar_btn()->isHidden());
    EXPECT_FALSE(c.cambiar_btn()->isHidden());
    EXPECT_EQ(c.categoria_input()->text(), u"Golosinas"_s);
    c.categoria_input()->setText(u"Chocolates"_s);
    c.cambiar_btn()->click();
    // Row 1 of the list must lead to id 2. A rename by the old name would have changed both rows.
    EXPECT_EQ(prod::filas(u"SELECT id, nombre FROM categorias ORDER BY id"_s),
              (Rows{{1LL, u"Golosinas"_s}, {2LL, u"Chocolates"_s}}));
    EXPECT_FALSE(c.agregar_btn()->isHidden());
    EXPECT_TRUE(c.cambiar_btn()->isHidden());

    // The rename left no row chosen, so deleting and modifying both have to ask for one and not
    // act on the last category used.
    c.eliminar_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Elegí una categoría para eliminar"_s);
    c.modificar_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"Elegí una categoría para modificar"_s);

    // A category in use asks first; "No" keeps it, "Sí" deletes it and its products go to none.
    for (const QString& codigo : {u"A"_s, u"B"_s})
        mw::insertar(u"productos"_s, {{u"codigo"_s, codigo}, {u"categoria_id"_s, 1}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"C"_s}, {u"categoria_id"_s, 2}});
    // Clears the earlier warnings, so that last() below can only be the question.
    testkit::prompter().reset();
    // Answer 1 is "No" and 0 is "Sí", here and in the other questions of these tests.
    testkit::prompter().answerChoice(1);
    c.categorias_list()->setCurrentRow(0);
    c.eliminar_btn()->click();
    EXPECT_EQ(
        testkit::prompter().last().text,
        u"La categoría Golosinas tiene 2 producto(s), que quedarán sin categoría. ¿Estás seguro de eliminarla?"_s);
    // Still two categories: the refusal came before any write.
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM categorias"_s), 2LL);
    testkit::prompter().answerChoice(0);
    // The row is chosen again, so the second attempt does not depend on whether the selection
    // outlived the "No".
    c.categorias_list()->setCurrentRow(0);
    c.eliminar_btn()->click();
    EXPECT_EQ(textos(c.categorias_list()), QStringList{u"Chocolates"_s});
    // A and B held category 1 and go to 0, the value for no category. C keeps 2, so the products
    // are released by id and not all at once.
    EXPECT_EQ(prod::filas(u"SELECT codigo, categoria_id FROM productos ORDER BY id"_s),
              (Rows{{u"A"_s, 0LL}, {u"B"_s, 0LL}, {u"C"_s, 2LL}}));

    // A category with no products asks too.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'C'"_s));
    testkit::prompter().answerChoice(1);
    c.categorias_list()->setCurrentRow(0);
    c.eliminar_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"¿Eliminar la categoría Chocolates?"_s);
    EXPECT_EQ(textos(c.categorias_list()), QStringList{u"Chocolates"_s});

    // A failed write is reported and the list shows what is stored.
    SQLite::Database con = mw::conexion();
    // Aborts inserts into categorias, while the list can still be read to refill it.
    con.exec("CREATE TRIGGER sin_altas BEFORE INSERT ON categorias BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    c.categoria_input()->setText(u"Bebidas"_s);
    c.agregar_btn()->click();
    EXPECT_EQ(testkit::prompter().last().text, u"No se pudo agregar la categoría."_s);
    // The typed name stays after the failure, so the user can try again. Compare a successful add,
    // which empties the field.
    EXPECT_EQ(c.categoria_input()->text(), u"Bebidas"_s);
    EXPECT_EQ(textos(c.categorias_list()), QStringList{u"Chocolates"_s});
}

TEST_F(Herramientas, ACategoryNameIsNeverStoredTwiceAndEnterAddsIt)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Tornillería"_s}});
    BrantelApp app;
    app.categorias_dialog();
    Categorias& c = *app.categorias;

    // Enter in the name field adds, whichever button the dialog holds hidden.
    QTest::keyClicks(c.categoria_input(), u"Pinturas"_s);
    // Enter must act as the visible button does. No warning may appear, which also shows that the
    // hidden change button did not answer the key.
    QTest::keyClick(c.categoria_input(), Qt::Key_Return);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(textos(c.categorias_list()), (QStringList{u"Tornillería"_s, u"Pinturas"_s}));
    // An added name leaves the field empty and ready for the next one.
    EXPECT_EQ(c.categoria_input()->text(), u""_s);

    // The same name in another case, without its accent or with blanks around it is refused.
    for (const QString& repetido : {u"tornillería"_s, u"TORNILLERIA"_s, u" Tornilleria "_s}) {
        c.categoria_input()->setText(repetido);
        QTest::keyClick(c.categoria_input(), Qt::Key_Return);
        EXPECT_EQ(testkit::prompter().last().text, u"Ya existe la categoría Tornillería."_s) << repetido.toStdString();
    }
    // "Tornillería" and "Pinturas": none of the three repeats was stored.
    EXPECT_EQ(prod::valor(u"SELECT COUNT(*) FROM categorias"_s), 2LL);

    // A rename onto another category's name is refused; onto its own in another case, done. Enter
    // in change mode renames.
    c.categorias_list()->setCurrentRow(1);
    c.modificar_btn()->click();
    c.categoria_input()->setText(u"tornilleria"_s);
    QTest::keyClick(c.categoria_input(), Qt::Key_Return);
    EXPECT_EQ(testkit::prompter().last().text, u"Ya existe la categoría Tornillería."_s);
    // The refusal left change mode on, so Enter renames again. "PINTURAS" matches only the
    // category being renamed, so the duplicate check has to leave that one out, or a change of
    // case would be impossible.
    c.categoria_input()->setText(u"PINTURAS"_s);
    QTest::keyClick(c.categoria_input(), Qt::Key_Return);
    EXPECT_EQ(prod::filas(u"SELECT nombre FROM categorias ORDER BY id"_s), (Rows{{u"Tornillería"_s}, {u"PINTURAS"_s}}));
    EXPECT_FALSE(c.agregar_btn()->isHidden());
}

// Adds to the empty database four products in two categories of one name. A, B and C are in
// category 2 and D is in category 1, so D shows whether a change spills over into the category
// with the same name.
class Precios : public Herramientas
{
protected:
    void SetUp() override
    {
        // The base part prepares the database that the inserts below write into.
        Herramientas::SetUp();
        // Two categories of one name: the second (id 2) holds the three products that change.
        for (int i = 0; i < 2; ++i)
            mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Almacén"_s}});
        // Code, retail price, wholesale price and category id. The prices 0.1 and 0.3 have no
        // exact binary form, so they are in the set to exercise rounding.
        const QList<QVariantList> productos{
            {u"A"_s, 100.0, 80.0, 2}, {u"B"_s, 250.5, 200.0, 2}, {u"C"_s, 0.1, 0.3, 2}, {u"D"_s, 50.0, 40.0, 1}};
        for (const QVariantList& p : productos)
            mw::insertar(u"productos"_s, {{u"codigo"_s, p[0]},
                                          {u"producto"_s, u"P"_s + p[0].toString()},
                                          {u"precio_venta"_s, p[1]},
                                          {u"precio_may"_s, p[2]},
                                          {u"categoria_id"_s, p[3]}});
    }

    // Both prices of each product in insertion order, so row 0 is A and row 3 is D.
    static Rows precios() { return prod::filas(u"SELECT precio_venta, precio_may FROM productos ORDER BY id"_s); }

    /// Opens the dialog from the products page for the product of row @p row.
    static changePrice& abrir(BrantelApp& app, int row = 0)
    {
        // Loads the stored products into the table first, so that the row chosen next exists. Rows
        // follow insertion order: row 4 is the fifth product.
        app.refresh(u"producto"_s);
        app.ui.tableProd->setCurrentCell(row, 1);
        app.ui.cambiarPrecio->click();
        // The dialog belongs to the app, so the reference is good for as long as the app is.
        return *app.changePrice;
    }
};

// One of the four kinds of category change: which price, which kind of change, and the SQL that
// gives the expected result.
struct CambioCategoria
{
    QString precio;
    QString cambio;
    QString formula; // the change over the stored column, as SQL
    QString columna;
};

TEST_F(Precios, TheFourCategoryChangesMatchTheSqlFormula)
{
    // The database is not reset between cases, so each one starts from the prices the last one
    // left. A's retail price goes from 100 to 112.5 with the fixed 12.5, and then with 12.5
    // percent to 112.5 + 14.0625 = 126.5625.
    const QList<CambioCategoria> casos{
        {u"Minorista"_s, u"Fijo"_s, u"precio_venta + 12.5"_s, u"precio_venta"_s},
        {u"Minorista"_s, u"Porcentaje"_s, u"precio_venta + (precio_venta * 12.5 / 100)"_s, u"precio_venta"_s},
        {u"Mayorista"_s, u"Fijo"_s, u"precio_may + 12.5"_s, u"precio_may"_s},
        {u"Mayorista"_s, u"Porcentaje"_s, u"precio_may + (precio_may * 12.5 / 100)"_s, u"precio_may"_s},
    };
    for (const CambioCategoria& caso : casos) {
        SCOPED_TRACE((caso.precio + u" "_s + caso.cambio).toStdString());
        // The price column that this case must leave alone; it is compared as well.
        const QString otra = caso.columna == u"precio_venta"_s ? u"precio_may"_s : u"precio_venta"_s;
        // Taken before the dialog acts, from the prices as they stand. The CASE applies the
        // formula to category 2 and keeps the old price for the rest, so D is part of the check.
        const Rows esperado = prod::filas(u"SELECT CASE WHEN categoria_id = 2 THEN "_s + caso.formula + u" ELSE "_s
                                          + caso.columna + u" END, "_s + otra + u" FROM productos ORDER BY id"_s);
        BrantelApp app;
        changePrice& d = abrir(app);
        d.radioCategoria()->setChecked(true);
        EXPECT_EQ(d.stackedWidget()->currentIndex(), 1);
        // One entry to choose from plus the two "Almacén", so index 2 is the category with id 2.
        EXPECT_EQ(d.comboCategoria()->count(), 3);
        d.comboCategoria()->setCurrentIndex(2);
        d.tipoPrecioCat()->setCurrentText(caso.precio);
        d.comboTipoCambioCat()->setCurrentText(caso.cambio);
        d.doubleSpinCategoria()->setValue(12.5);
        testkit::prompter().answerChoice(0); // "Sí"
        // The dialog asks before it changes a category, and the "Sí" queued above is what lets
        // this click store the prices.
        d.botonguardar()->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(d.isVisible());
        const Rows despues =
            prod::filas(u"SELECT "_s + caso.columna + u", "_s + otra + u" FROM productos ORDER BY id"_s);
        EXPECT_EQ(despues, esperado);
        // Closing put the dialog back on one product, page 0 and a value of 0.
        EXPECT_TRUE(d.radioProducto()->isChecked());
        EXPECT_EQ(d.doubleSpinCategoria()->value(), 0.0);
    }
}

TEST_F(Precios, ACategoryChangesWithoutAProductAfterAQuestionThatCountsItsProducts)
{
    BrantelApp app;
    app.refresh(u"producto"_s);
    // Leaves no cell current, so the dialog opens without a product.
    app.ui.tableProd->setCurrentCell(-1, -1);
    app.ui.cambiarPrecio->click();
    changePrice& d = *app.changePrice;
    ASSERT_TRUE(d.isVisible());
    // With no product to work on, the dialog starts on the category page and its product choice is
    // disabled.
    EXPECT_TRUE(d.radioCategoria()->isChecked());
    EXPECT_FALSE(d.radioProducto()->isEnabled());
    EXPECT_EQ(d.stackedWidget()->currentIndex(), 1);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty()) << "no product is asked for";

    d.comboCategoria()->setCurrentIndex(2);
    d.tipoPrecioCat()->setCurrentText(u"Minorista"_s);
    d.comboTipoCambioCat()->setCurrentText(u"Fijo"_s);
    d.doubleSpinCategoria()->setValue(10);
    // The prices before the question, to prove that "No" changes nothing.
    const Rows antes = precios();
    // The count is 3 and not 4: D belongs to the other "Almacén", and the text must not count by
    // name.
    const QString pregunta =
        u"Se va a cambiar el precio minorista de 3 producto(s) de la categoría Almacén. ¿Continuar?"_s;
    testkit::prompter().answerChoice(1); // "No"
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(testkit::prompter().last().text, pregunta);
    EXPECT_EQ(precios(), antes);
    // "No" keeps the dialog and its entries, so the second click can go ahead without filling it
    // in again.
    EXPECT_TRUE(d.isVisible());

    testkit::prompter().answerChoice(0); // "Sí"
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    // messages() joins the title and the text with a bar, so both are checked at once.
    EXPECT_EQ(testkit::prompter().messages().last(),
              u"Precios actualizados|Se cambió el precio de 3 producto(s) de la categoría Almacén."_s);
    // Retail prices go up by 10 in category 2 (250.5 to 260.5, 0.1 to 10.1). The wholesale prices
    // and D stay as they were.
    EXPECT_EQ(precios(), (Rows{{110.0, 80.0}, {260.5, 200.0}, {10.1, 0.3}, {50.0, 40.0}}));
    EXPECT_FALSE(d.isVisible());

    // A category without products has nothing to change.
    app.ui.cambiarPrecio->click();
    d.radioCategoria()->setChecked(true);
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Vacía"_s}});
    // The category was inserted behind the dialog's back, so its list must be read again before
    // "Vacía" can be chosen.
    d.recargar_categorias();
    d.comboCategoria()->setCurrentText(u"Vacía"_s);
    d.tipoPrecioCat()->setCurrentText(u"Mayorista"_s);
    d.comboTipoCambioCat()->setCurrentText(u"Porcentaje"_s);
    d.doubleSpinCategoria()->setValue(5);
    // No answer is queued: with no products in the category the dialog says so and asks nothing.
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(testkit::prompter().last().text,
              u"La categoría Vacía no tiene productos: no hay precios para cambiar."_s);
}

TEST_F(Precios, OneProductTakesThePreviewById)
{
    // A second product with the first one's code: only the product of the chosen row changes.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A"_s}, {u"precio_venta"_s, 100.0}, {u"precio_may"_s, 200.0}});
    BrantelApp app;
    // Row 4 is the product just inserted, which has A's code and its own id.
    changePrice& d = abrir(app, 4);
    // That product was inserted without a name, so the label is empty; it also confirms that the
    // dialog did not open on A, named "PA".
    EXPECT_EQ(d.nombrePro()->text(), u""_s);
    EXPECT_EQ(d.tipoPrecio()->currentText(), u"--Seleccionar--"_s);
    d.tipoPrecio()->setCurrentText(u"Minorista"_s);
    // Choosing the price type brings in the stored price that the preview starts from.
    EXPECT_EQ(d.precioElegido()->value(), 100.0);
    d.tipoAumento()->setCurrentText(u"Fijo"_s);
    d.porcentaje()->setValue(15);
    // Fixed change: 100 + 15 = 115. The preview follows the value without a button.
    EXPECT_EQ(d.vistaPrevia()->value(), 115.0);
    d.tipoPrecio()->setCurrentText(u"Mayorista"_s);
    d.tipoAumento()->setCurrentText(u"Porcentaje"_s);
    d.porcentaje()->setValue(10);
    // Percentage change on the wholesale price: 200 + 200 * 10 / 100 = 220. It starts from the
    // stored 200, not from the earlier preview of 115.
    EXPECT_EQ(d.vistaPrevia()->value(), 220.0);
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    // A single product is changed without a question, unlike a category.
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
    EXPECT_EQ(precios().value(0), (Row{100.0, 80.0}));
    // Only the price type chosen last is stored. The retail price was previewed at 115 but stays
    // at 100.
    EXPECT_EQ(precios().value(4), (Row{100.0, 220.0}));
}

// One incomplete form: preparar fills the dialog up to the missing choice, and texto is the
// warning that names it.
struct RechazoPrecio
{
    const char* caso;
    std::function<void(changePrice&)> preparar;
    QString texto;
};

TEST_F(Precios, IncompleteChoicesAreRefusedAndNothingIsStored)
{
    // The category cases fill in one more choice each time, so together they fix the order of the
    // checks: category, price type, kind of change, value.
    const QList<RechazoPrecio> casos{
        {"sin tipo de precio", [](changePrice&) {}, u"Elegí un tipo de precio"_s},
        {"sin tipo de aumento (vista previa 0)",
         [](changePrice& d) {
             d.tipoPrecio()->setCurrentText(u"Minorista"_s);
             // With no kind of change chosen the preview stays at 0. The save must stop at the
             // missing choice and not store that 0 as the price.
             d.porcentaje()->setValue(5);
         },
         u"Elegí un tipo de aumento"_s},
        {"categoría sin elegir", [](changePrice& d) { d.radioCategoria()->setChecked(true); },
         u"Elegí una categoría"_s},
        {"categoría sin tipo de precio",
         [](changePrice& d) {
             d.radioCategoria()->setChecked(true);
             d.comboCategoria()->setCurrentIndex(1);
         },
         u"Elegí un tipo de precio"_s},
        {"categoría sin tipo de aumento",
         [](changePrice& d) {
             d.radioCategoria()->setChecked(true);
             d.comboCategoria()->setCurrentIndex(1);
             d.tipoPrecioCat()->setCurrentText(u"Minorista"_s);
             d.doubleSpinCategoria()->setValue(3);
         },
         u"Elegí un tipo de aumento"_s},
        {"categoría con valor 0",
         [](changePrice& d) {
             d.radioCategoria()->setChecked(true);
             d.comboCategoria()->setCurrentIndex(1);
             d.tipoPrecioCat()->setCurrentText(u"Minorista"_s);
             d.comboTipoCambioCat()->setCurrentText(u"Fijo"_s);
         },
         u"El valor no puede ser 0"_s},
    };
    const Rows antes = precios();
    for (const RechazoPrecio& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // A new window for each case, so no choice is carried over from the one before.
        BrantelApp app;
        changePrice& d = abrir(app);
        caso.preparar(d);
        // Cleared after the preparation, so the count of one below covers the click on Ok alone.
        testkit::prompter().reset();
        d.botonguardar()->button(QDialogButtonBox::Ok)->click();
        // One message even where several choices are missing: checking stops at the first.
        ASSERT_EQ(testkit::prompter().shown().size(), 1);
        EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
        EXPECT_EQ(testkit::prompter().last().text, caso.texto);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(precios(), antes);
    }

    // The data store refuses: "Error" over the main window, the dialog stays.
    SQLite::Database con = mw::conexion();
    // Blocks the write and not the reads, so the dialog opens and fills as usual and fails at the
    // moment of saving.
    con.exec("CREATE TRIGGER sin_cambios BEFORE UPDATE ON productos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    BrantelApp app;
    changePrice& d = abrir(app);
    d.tipoPrecio()->setCurrentText(u"Minorista"_s);
    d.tipoAumento()->setCurrentText(u"Fijo"_s);
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    // A failed write is titled "Error", while an incomplete form gets "¡Atención!".
    EXPECT_EQ(testkit::prompter().last().title, u"Error"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"No se pudo guardar el nuevo precio"_s);
    EXPECT_TRUE(d.isVisible());
}

TEST_F(Precios, AnUnexpectedFailureNamesThePriceChange)
{
    BrantelApp app;
    changePrice& d = abrir(app);
    d.tipoPrecio()->setCurrentText(u"Minorista"_s);
    d.tipoAumento()->setCurrentText(u"Fijo"_s);
    // The form is complete before the database is taken away, so the failure can come from nothing
    // but the save.
    d.porcentaje()->setValue(5);
    // The database cannot even be opened: the program's folder changed under it, and where the
    // file should be stands a folder.
    const QString carpeta = QDir::currentPath();
    // mkpath creates folders all the way down, so data.db itself becomes a folder, which SQLite
    // cannot open as a database.
    ASSERT_TRUE(QDir().mkpath(u"otra/data/db/data.db"_s));
    // The program finds its database by a path relative to the current folder, so changing the
    // folder is enough to lead it to the false one.
    ASSERT_TRUE(QDir::setCurrent(u"otra"_s));
    testkit::prompter().reset();
    d.botonguardar()->button(QDialogButtonBox::Ok)->click();
    // Put back before the other checks: an ASSERT that failed earlier would leave the test, and
    // the tests after it, in the wrong folder.
    ASSERT_TRUE(QDir::setCurrent(carpeta));
    ASSERT_EQ(testkit::prompter().shown().size(), 1);
    EXPECT_EQ(testkit::prompter().last().title, u"¡Atención!"_s);
    // Just the beginning is compared, because the rest is the text of the failure itself.
    EXPECT_TRUE(testkit::prompter().last().text.startsWith(u"Error al actualizar precios: "_s))
        << testkit::prompter().last().text.toStdString();
    EXPECT_TRUE(d.isVisible());
    // The choices are still there, so the change can be tried again once the database can be
    // reached.
    EXPECT_EQ(d.tipoPrecio()->currentText(), u"Minorista"_s);
}

TEST_F(Herramientas, TheLookupShowsThePickedProduct)
{
    // Two products of one name, told apart by code, and one with no stock or wholesale price, to
    // cover whole numbers, decimals and missing values.
    const QList<QVariantMap> productos{
        {{u"codigo"_s, u"Y-001"_s},
         {u"producto"_s, u"YERBA"_s},
         {u"stock"_s, 7.0},
         {u"precio_venta"_s, 250.0},
         {u"precio_may"_s, 12.5}},
        {{u"codigo"_s, u"Y-002"_s},
         {u"producto"_s, u"YERBA"_s},
         {u"stock"_s, 7.25},
         {u"precio_venta"_s, 300.0},
         {u"precio_may"_s, 280.0}},
        {{u"codigo"_s, u"P-9"_s},
         {u"producto"_s, u"PIÑA"_s},
         {u"stock"_s, QVariant()},
         {u"precio_venta"_s, 99.99},
         {u"precio_may"_s, QVariant()}},
    };
    for (const QVariantMap& p : productos)
        mw::insertar(u"productos"_s, p);
    // The currency is stored before the window is built, and the price labels must show it in
    // place of the "$" seen in the scanning test.
    mw::moneda(u"US$"_s);
    BrantelApp app;
    app.ui.busquedaRapida->click();
    SearchProductPrice& d = *app.consultarPrecioProducto;
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(textos(d.product_name_list()), (QStringList{u"YERBA"_s, u"YERBA"_s, u"PIÑA"_s}));

    d.input_product_name()->setText(u"y-00"_s);
    // "y-00" is part of both codes and of no name, so the search covers codes and ignores case.
    EXPECT_EQ(textos(d.product_name_list()), (QStringList{u"YERBA"_s, u"YERBA"_s}));
    // Both rows read "YERBA"; the row picked, not its text, must lead to Y-002.
    elegir(d.product_name_list(), 1);
    d.selected_product();
    EXPECT_EQ(d.codigo()->text(), u"Y-002"_s);
    // Quantities show as many decimals as they need (7,25 here, plain 7 below), while prices have
    // two.
    EXPECT_EQ(d.stock()->text(), u"7,25"_s);
    EXPECT_EQ(d.precio_minorista()->text(), u"US$ 300,00"_s);
    elegir(d.product_name_list(), 0);
    d.selected_product();
    EXPECT_EQ(d.stock()->text(), u"7"_s);
    EXPECT_EQ(d.precio_minorista()->text(), u"US$ 250,00"_s);
    EXPECT_EQ(d.precio_mayorista()->text(), u"US$ 12,50"_s);

    d.input_product_name()->setText(u"piñ"_s);
    // SQLite's own LIKE ignores case for ASCII letters alone, so "piñ" finding "PIÑA" takes more
    // than a plain LIKE.
    EXPECT_EQ(textos(d.product_name_list()), QStringList{u"PIÑA"_s});
    // As LIKE wildcards this text would match Y-002: "_" for the hyphen, then 0, "%" for the next
    // 0, then 2. Taken literally, no product has it.
    d.input_product_name()->setText(u"Y_0%2"_s); // "_" and "%" are no wildcards
    EXPECT_EQ(textos(d.product_name_list()), QStringList{});
    d.input_product_name()->setText(u"PIÑA"_s);
    elegir(d.product_name_list(), 0);
    d.selected_product();
    // A missing stock shows as "0", but a missing wholesale price shows as nothing, so it cannot
    // be read as a price of 0.
    EXPECT_EQ(d.stock()->text(), u"0"_s);
    EXPECT_EQ(d.precio_minorista()->text(), u"US$ 99,99"_s);
    EXPECT_EQ(d.precio_mayorista()->text(), u""_s);

    // Nothing picked, or a product deleted after the list was filled: a warning, labels kept.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'P-9'"_s));
    // The list was filled before the delete and still holds the row, so the product has to be
    // looked up again when it is picked.
    d.selected_product();
    EXPECT_EQ(testkit::prompter().last().text, u"El producto ya no existe: puede que se haya eliminado."_s);
    EXPECT_EQ(d.codigo()->text(), u"P-9"_s);

    d.close();
    EXPECT_EQ(d.input_product_name()->text(), u""_s);
    // Closing clears the search and reads the products again, so the deleted "PIÑA" is no longer
    // listed.
    EXPECT_EQ(textos(d.product_name_list()), (QStringList{u"YERBA"_s, u"YERBA"_s}));
    EXPECT_EQ(d.codigo()->text(), u""_s);
    // After closing, the price and the stock go back to "0" while the code goes back to empty.
    EXPECT_EQ(d.precio_minorista()->text(), u"0"_s);
    EXPECT_EQ(d.stock()->text(), u"0"_s);
}

TEST_F(Herramientas, TheQuickLookupShowsAScannedCodeAtEnter)
{
    // The first code is the beginning of the second, so a search for it lists both products.
    for (const auto& [codigo, producto, precio] :
         {std::tuple{u"7790001"_s, u"YERBA"_s, 250.0}, std::tuple{u"77900012"_s, u"YERBA SUAVE"_s, 300.0},
          std::tuple{u"A-1"_s, u"PIÑA"_s, 99.5}})
        mw::insertar(
            u"productos"_s,
            {{u"codigo"_s, codigo}, {u"producto"_s, producto}, {u"stock"_s, 4.0}, {u"precio_venta"_s, precio}});
    BrantelApp app;
    app.ui.busquedaRapida->click();
    SearchProductPrice& d = *app.consultarPrecioProducto;
    ASSERT_TRUE(d.isVisible());

    // The scanner types the code and Enter: the exact code wins over the longer one it is part of.
    QTest::keyClicks(d.input_product_name(), u"7790001"_s);
    ASSERT_EQ(textos(d.product_name_list()), (QStringList{u"YERBA"_s, u"YERBA SUAVE"_s}));
    // Two products are listed, so Enter has to find the one whose whole code equals the text,
    // "7790001".
    QTest::keyClick(d.input_product_name(), Qt::Key_Return);
    EXPECT_EQ(d.codigo()->text(), u"7790001"_s);
    EXPECT_EQ(d.precio_minorista()->text(), u"$ 250,00"_s);
    EXPECT_EQ(d.stock()->text(), u"4"_s);
    // An ASSERT, because the next line uses the item and a null one would crash the test. The list
    // must mark the product that the panel shows.
    ASSERT_NE(d.product_name_list()->currentItem(), nullptr);
    EXPECT_EQ(d.product_name_list()->currentItem()->text(), u"YERBA"_s);

    // A code typed in lower case, and a text that lists one product only.
    d.input_product_name()->clear();
    QTest::keyClicks(d.input_product_name(), u"a-1"_s);
    // An exact code is recognised whatever its case: "a-1" finds "A-1".
    QTest::keyClick(d.input_product_name(), Qt::Key_Return);
    EXPECT_EQ(d.codigo()->text(), u"A-1"_s);
    d.input_product_name()->setText(u"suave"_s);
    // "suave" is no code, but it leaves one product in the list, and Enter takes that one.
    QTest::keyClick(d.input_product_name(), Qt::Key_Return);
    EXPECT_EQ(d.codigo()->text(), u"77900012"_s);

    // Several listed and no exact code: nothing is picked for the user, and no stale price shows.
    d.input_product_name()->setText(u"YERBA"_s);
    QTest::keyClick(d.input_product_name(), Qt::Key_Return);
    // The panel still held 77900012 from the step before. It is emptied, so that product's price
    // cannot be taken for the answer to this search.
    EXPECT_EQ(d.codigo()->text(), u""_s);
    EXPECT_EQ(d.precio_minorista()->text(), u""_s);
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

TEST_F(Herramientas, EachScanInTheQuickLookupReplacesTheOneBefore)
{
    for (const auto& [codigo, producto, precio] :
         {std::tuple{u"7791234000017"_s, u"YERBA"_s, 250.0}, std::tuple{u"7790000000022"_s, u"AZÚCAR"_s, 99.5}})
        mw::insertar(
            u"productos"_s,
            {{u"codigo"_s, codigo}, {u"producto"_s, producto}, {u"stock"_s, 4.0}, {u"precio_venta"_s, precio}});
    BrantelApp app;
    app.ui.busquedaRapida->click();
    SearchProductPrice& d = *app.consultarPrecioProducto;
    // The same field throughout: the test never clears or selects its text between scans, as a
    // scanner would not.
    QLineEdit* campo = d.input_product_name();

    // The scanner types each code and Enter, with nothing in between.
    QTest::keyClicks(campo, u"7791234000017"_s);
    QTest::keyClick(campo, Qt::Key_Return);
    ASSERT_EQ(d.precio_minorista()->text(), u"$ 250,00"_s);
    // The first key after an Enter must replace the old text. If the digits were added on, the
    // field would hold 26 of them and match no product.
    QTest::keyClicks(campo, u"7790000000022"_s);
    QTest::keyClick(campo, Qt::Key_Return);
    // The field holds the second code alone, which also shows that its first digit was not lost in
    // the replacing.
    EXPECT_EQ(campo->text(), u"7790000000022"_s);
    EXPECT_EQ(d.codigo()->text(), u"7790000000022"_s);
    EXPECT_EQ(d.precio_minorista()->text(), u"$ 99,50"_s);

    // A code that is not stored: the field holds it alone and the panel is emptied.
    QTest::keyClicks(campo, u"1111111111116"_s);
    QTest::keyClick(campo, Qt::Key_Return);
    EXPECT_EQ(campo->text(), u"1111111111116"_s);
    // All four labels go empty, the stock too. A "0" there would look like a product that has run
    // out.
    for (const QLabel* etiqueta : {d.codigo(), d.precio_minorista(), d.precio_mayorista(), d.stock()})
        EXPECT_EQ(etiqueta->text(), u""_s);
    // An unknown code opens no message, which would otherwise take the keys of the next scan.
    EXPECT_TRUE(testkit::prompter().shown().isEmpty());
}

} // namespace
