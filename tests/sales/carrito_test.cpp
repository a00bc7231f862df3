// The sale window's search, cart, totals and cart editing on a real database, driven through the
// window's own widgets.
#include "core/formato.h"
#include "ventatest.h"

#include "tools/dialogs/disrecdialog.h"
#include "tools/dialogs/quanty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>

#include <SQLiteCpp/Transaction.h>

using namespace Qt::StringLiterals;
using venta::Cifras;

namespace {

// Five stored products and a shown sale window are set up anew before each test and torn down with
// the fixture. The expected strings below rest on these prices and stocks, so changing one here
// means recalculating them.
class Carrito : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mw::baseDeDatos();
        // The arguments are code, name, retail price, stock and, for A1 alone, a wholesale price.
        // The window test reads them back as $ 150,00, 10 and $ 130,00.
        venta::producto(u"A1"_s, u"YERBA MATE"_s, 150, 10, 130);
        // Price and stock are picked for rounding: 2.96 x 99.9 is 295.704, which the cart must
        // show as $ 295,70, and a stock of 2.96 must not pass for 3.
        venta::producto(u"B2"_s, u"AZÚCAR"_s, 99.9, 2.96);
        venta::producto(u"C3"_s, u"PIÑA EN ALMÍBAR"_s, 12.5, 12);
        venta::producto(u"D4"_s, u"CAFÉ"_s, 250, 5);
        venta::producto(u"7791234567890"_s, u"GALLETITAS"_s, 100, 3);
        w = std::make_unique<sells>();
        w->show();
        w->activateWindow();
        // The tests that type or check the focus need an active window. A fatal failure in SetUp
        // keeps the test body from running, so they fail here and not later on a lost key.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    std::unique_ptr<sells> w;
};

TEST_F(Carrito, TheSearchListsMatchesWithThePriceOfTheChosenType)
{
    struct Caso
    {
        QString texto;
        QStringList codigos;
    };
    // The empty text lists the whole stock in the order it was stored. "piña" has to find "PIÑA":
    // SQLite's built-in LIKE folds case for ASCII letters only, so Ñ is the letter a plain
    // comparison would miss. "779123" is just the start of a code.
    for (const Caso& caso : QList<Caso>{{u""_s, {u"A1"_s, u"B2"_s, u"C3"_s, u"D4"_s, u"7791234567890"_s}},
                                        {u"yerba"_s, {u"A1"_s}},
                                        {u"piña"_s, {u"C3"_s}},
                                        {u"779123"_s, {u"7791234567890"_s}},
                                        {u"zzzz"_s, {}}}) {
        w->buscar_prod(caso.texto);
        EXPECT_EQ(mw::columna(w->tableSearch(), 0), caso.codigos) << caso.texto.toStdString();
    }

    w->buscar_prod(u"yerba"_s);
    // The code in column 0 is not part of what mw::fila gives back; name, price and stock are
    // columns 1 to 3 of the table, which is why the price is read from column 2 below.
    EXPECT_EQ(mw::fila(w->tableSearch(), 0), (QStringList{u"YERBA MATE"_s, u"$ 150,00"_s, u"10"_s}));
    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    // Rows priced under the old type must not stay on offer, so the search has to be run again
    // before the wholesale price can be read.
    EXPECT_EQ(w->tableSearch()->rowCount(), 0) << "a change of price type empties the results";
    w->buscar_prod(u"yerba"_s);
    EXPECT_EQ(w->tableSearch()->item(0, 2)->text(), u"$ 130,00"_s);
    EXPECT_EQ(w->tableSearch()->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
}

TEST_F(Carrito, ALongListShowsItsFirstRowsAndTheNextOnesAsItIsScrolled)
{
    {
        SQLite::Database con = mw::conexion();
        SQLite::Transaction transaction(con);
        // Row i costs 100 + i retail and 90 + i wholesale, with a stock of i % 7 + 0.25. For L150
        // that is 250, 240 and 3.25, since 150 % 7 is 3.
        for (int i = 0; i < 230; ++i)
            con.exec(u"INSERT INTO productos (codigo, producto, precio_venta, precio_may, stock) VALUES "
                     u"('L%1', 'LECHE %1', %2, %3, %4)"_s.arg(i)
                         .arg(100 + i)
                         .arg(90 + i)
                         .arg(i % 7 + 0.25)
                         .toStdString());
        // SQLite::Transaction rolls back when it is destroyed without a commit, so leaving this
        // out would lose all 230 rows at the closing brace.
        transaction.commit();
    }
    QStringList todos;
    // The expected order comes from the search function itself, with the code in column 1 of its
    // rows, so the test compares paging with the unpaged list and assumes no sort order of its
    // own.
    for (const Row& row : Search::get_products_for_sell(w->db, u"leche"_s))
        todos << row.value(1).toString();
    ASSERT_EQ(todos.size(), 230);

    QTableWidget* tabla = w->tableSearch();
    const auto desplazarAlFinal = [tabla] {
        mw::desplazar(tabla, 0);
        mw::desplazar(tabla, 120);
    };
    w->buscar_prod(u"leche"_s);
    EXPECT_EQ(tabla->rowCount(), sells::kFilasPorPagina);
    // The second page brings the table to 200 rows and the third adds the remaining 30. The last
    // round scrolls at the end of the list and must add nothing, neither a repeated page nor an
    // empty row.
    for (const int filas : {200, 230, 230}) {
        desplazarAlFinal();
        EXPECT_EQ(tabla->rowCount(), filas);
    }
    EXPECT_EQ(mw::columna(tabla, 0), todos) << "the rows in the order of the whole list, each once";

    // A row that came with scrolling is chosen and added like any other, within its exact stock
    // (3.25, shown as 3,25).
    ASSERT_EQ(tabla->item(150, 0)->text(), u"L150"_s);
    EXPECT_EQ(tabla->item(150, 3)->text(), u"3,25"_s);
    const auto agregar = [&](int fila, double cantidad) {
        tabla->scrollToItem(tabla->item(fila, 0));
        venta::clic(tabla, fila);
        w->cantidad()->setValue(cantidad);
        w->boton(u"botonAgregar"_s)->click();
    };
    // Two units are now in the cart. Another 1.5 would make 3.5, above the stock of 3.25, and is
    // refused; 1.25 makes exactly 3.25 and is taken, for 250 x 3.25 = 812.50. The search is
    // repeated between adds because an add empties the results, even a refused one.
    agregar(150, 2);
    w->buscar_prod(u"L150"_s);
    agregar(0, 1.5);
    EXPECT_EQ(testkit::prompter().last().title, u"Sin stock"_s);
    w->buscar_prod(u"L150"_s);
    agregar(0, 1.25);
    EXPECT_EQ(venta::carrito(*w),
              (QList<QStringList>{{u"L150"_s, u"LECHE 150"_s, u"$ 250,00"_s, u"3,25"_s, u"$ 812,50"_s}}));

    // A new search starts its list again; the wholesale price reaches the rows that come later too.
    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    w->buscar_prod(u"leche"_s);
    EXPECT_EQ(tabla->rowCount(), sells::kFilasPorPagina);
    desplazarAlFinal();
    // Row 150 lies beyond the first page, so its price was filled in by scrolling. The expected
    // amount is worked out from the number in the code: L150 gives 90 + 150 = 240.
    EXPECT_EQ(tabla->item(150, 2)->text(),
              formato::dinero(90 + tabla->item(150, 0)->text().mid(1).toInt(), w->moneda()));
}

TEST_F(Carrito, StockShowsWithoutNeedlessDecimals)
{
    // 3.05 guards the zero inside the decimals, which trimming must keep, and 0.0 must still show
    // a digit instead of an empty cell.
    for (const auto& [stock, texto] : QList<std::pair<double, QString>>{
             {12.0, u"12"_s}, {2.5, u"2,5"_s}, {2.25, u"2,25"_s}, {3.05, u"3,05"_s}, {0.0, u"0"_s}}) {
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET stock = ? WHERE codigo = 'A1'"_s, {stock}));
        w->buscar_prod(u"A1"_s);
        EXPECT_EQ(w->tableSearch()->item(0, 3)->text(), texto) << stock;
    }
}

// One case of the table in the next test: what is added, and the cart and refusals that must
// result.
struct Agregado
{
    const char* caso;
    QList<std::pair<QString, double>> adds; ///< (code, quantity) pressed in order
    QList<QStringList> carrito;             ///< the cart afterwards
    int sinStock;                           ///< "Sin stock" boxes shown
};

TEST_F(Carrito, AddingMergesWithinTheStoredStock)
{
    venta::producto(u"E5"_s, u"FIDEOS"_s, 40, 5);
    // The limit applies to the merged quantity, not to the single add: with 3 of 5 in the cart, 3
    // more would be 6 and is refused, leaving 3, while 2 more reach 5 and pass. The decimal cases
    // catch binary rounding: 0.1 + 0.2 is slightly above 0.3 in a double, yet must show as 0,3,
    // and 0.1 + 0.2 + 2.66 must still fit into 2.96.
    const QList<Agregado> casos{
        {"stock 5: 3, then 3 refused, then 2 merges",
         {{u"E5"_s, 3}, {u"E5"_s, 3}, {u"E5"_s, 2}},
         {{u"E5"_s, u"FIDEOS"_s, u"$ 40,00"_s, u"5"_s, u"$ 200,00"_s}},
         1},
        {"150 x 2, then 1 more",
         {{u"A1"_s, 2}, {u"A1"_s, 1}},
         {{u"A1"_s, u"YERBA MATE"_s, u"$ 150,00"_s, u"3"_s, u"$ 450,00"_s}},
         0},
        {"99.9 x 3 at once", {{u"B2"_s, 2.5}}, {{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"2,5"_s, u"$ 249,75"_s}}, 0},
        {"99.9 x 1 then 1",
         {{u"B2"_s, 1}, {u"B2"_s, 1}},
         {{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"2"_s, u"$ 199,80"_s}},
         0},
        {"stock 2.96 refuses 3 (shown as 3.0)", {{u"B2"_s, 3}}, {}, 1},
        {"stock 2.96 takes 2.96",
         {{u"B2"_s, 2.96}},
         {{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"2,96"_s, u"$ 295,70"_s}},
         0},
        {"decimal quantities summing to the stock",
         {{u"B2"_s, 0.1}, {u"B2"_s, 0.2}, {u"B2"_s, 2.66}},
         {{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"2,96"_s, u"$ 295,70"_s}},
         0},
        {"0.1 and 0.2 make 0.3",
         {{u"B2"_s, 0.1}, {u"B2"_s, 0.2}},
         {{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"0,3"_s, u"$ 29,97"_s}},
         0},
    };
    for (const Agregado& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // Cart and recorded boxes are cleared so that the cases stay independent. The stored stock
        // needs no reset, because filling the cart does not lower it; B2 offers its 2.96 in one
        // case after another.
        w->limpiar(u"cobro"_s);
        testkit::prompter().reset();
        for (const auto& [codigo, cantidad] : caso.adds)
            venta::agregar(*w, codigo, cantidad);
        EXPECT_EQ(venta::carrito(*w), caso.carrito);
        EXPECT_EQ(venta::avisos().count(u"Sin stock|La cantidad agregada supera tu stock"_s), caso.sinStock);
        // Whether the last add was taken or refused, no product stays chosen, the quantity is back
        // at 1 and the results are empty. A second press of the button therefore cannot repeat the
        // add.
        EXPECT_TRUE(w->product_data().isEmpty());
        EXPECT_EQ(w->cantidad()->value(), 1.0);
        EXPECT_EQ(w->tableSearch()->rowCount(), 0);
    }
}

TEST_F(Carrito, ThreeTimes99Point9IsShownToTheCent)
{
    venta::agregar(*w, u"A1"_s, 1);
    // The stock of 2.96 from SetUp would refuse the 3 units this test needs.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET stock = 10 WHERE codigo = 'B2'"_s));
    venta::agregar(*w, u"B2"_s, 3);
    EXPECT_EQ(venta::carrito(*w).value(1), (QStringList{u"B2"_s, u"AZÚCAR"_s, u"$ 99,90"_s, u"3"_s, u"$ 299,70"_s}));
    w->limpiar(u"cobro"_s);
    venta::agregar(*w, u"B2"_s, 1);
    // Merging 1 and 2 must give the same amount as adding 3 at once. In doubles 99.9 x 3 is not
    // exactly 299.7, so the row total has to be rounded to the cent.
    venta::agregar(*w, u"B2"_s, 2);
    EXPECT_EQ(venta::carrito(*w).value(0).value(4), u"$ 299,70"_s);
    // The four figures are subtotal, discount, surcharge and total, in that order.
    EXPECT_EQ(venta::cifras(*w), (Cifras{299.7, 0, 0, 299.7}));
}

TEST_F(Carrito, AddWithoutAChosenProductSaysSo)
{
    w->boton(u"botonAgregar"_s)->click();
    EXPECT_EQ(venta::avisos(), QStringList{u"Error|Elegí un producto primero"_s});
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 0);
}

TEST_F(Carrito, TheTotalFollowsEveryEdit)
{
    venta::agregar(*w, u"D4"_s, 1); // 250
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 0, 0, 250}));

    // Runs the dialog as a cashier would: open it with the given button, tick percentage or fixed
    // amount, enter the value and apply. A failed ASSERT in here leaves only the lambda, and the
    // test goes on.
    auto aplicar = [this](const char* boton, QCheckBox* tipo, double valor) {
        w->boton(QString::fromUtf8(boton))->click();
        ASSERT_TRUE(w->dialogDis()->isVisible());
        tipo->click();
        w->dialogDis()->valor()->setValue(valor);
        w->dialogDis()->aplicarBtn()->click();
    };
    aplicar("btn_descuento", w->dialogDis()->cP(), 10);
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 25, 0, 225})) << "10 % of 250";
    EXPECT_FALSE(w->dialogDis()->isVisible());
    // The new discount replaces the earlier one and is taken from the subtotal: 250 - 30 = 220,
    // not 225 - 30.
    aplicar("btn_descuento", w->dialogDis()->cPF(), 30);
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 30, 0, 220})) << "a fixed 30";

    // Opening the dialog for the other kind, and closing it either way, changes no figure.
    w->boton(u"btn_recargo"_s)->click();
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 30, 0, 220})) << "opened for a surcharge";
    w->dialogDis()->closeBtn()->click();
    w->boton(u"btn_descuento"_s)->click();
    w->dialogDis()->close();
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 30, 0, 220})) << "closed without applying";
    aplicar("btn_recargo", w->dialogDis()->cPF(), 0);
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 30, 0, 220})) << "applying 0 writes 0 into the surcharge only";
    EXPECT_FALSE(w->dialogDis()->isVisible());
    // The percentage is of the subtotal, not of the discounted total: 10 % of 250 is 25, so the
    // total is 250 - 30 + 25 = 245.
    aplicar("btn_recargo", w->dialogDis()->cP(), 10);
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 30, 25, 245})) << "a surcharge beside the discount";

    venta::agregar(*w, u"A1"_s, 2); // + 300
    // The surcharge was entered as 10 % but is kept as an amount: it stays 25 when the subtotal
    // grows to 550, giving 550 - 30 + 25 = 545.
    EXPECT_EQ(venta::cifras(*w), (Cifras{550, 30, 25, 545})) << "a new row";

    w->tableSubtotal()->setCurrentCell(1, 0);
    w->boton(u"btnCantidad"_s)->click();
    w->quanty()->cantidadDialog()->setValue(1);
    w->quanty()->btnAplicar()->click();
    // A1 goes from 2 units to 1, so the subtotal is 250 + 150 = 400. Unlike removing a row,
    // changing a quantity keeps both adjustments.
    EXPECT_EQ(venta::cifras(*w), (Cifras{400, 30, 25, 395})) << "a changed quantity";

    w->tableSubtotal()->selectRow(0);
    w->boton(u"btnEliminar"_s)->click();
    EXPECT_EQ(venta::cifras(*w), (Cifras{150, 0, 0, 150})) << "a removed row resets discount and surcharge";
    w->tableSubtotal()->selectRow(0);
    w->boton(u"btnEliminar"_s)->click();
    EXPECT_EQ(venta::cifras(*w), (Cifras{0, 0, 0, 0})) << "an emptied cart";
}

TEST_F(Carrito, ADiscountAboveTheSubtotalIsRefused)
{
    venta::agregar(*w, u"C3"_s, 2); // 25
    w->boton(u"btn_descuento"_s)->click();
    w->dialogDis()->cPF()->click();
    w->dialogDis()->valor()->setValue(30);
    w->dialogDis()->aplicarBtn()->click();
    EXPECT_EQ(venta::cifras(*w), (Cifras{25, 0, 0, 25}));
    EXPECT_TRUE(w->dialogDis()->isVisible()) << "left open for a smaller value";
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|El descuento no puede superar el subtotal"_s});

    // The same value as a surcharge is fine.
    w->dialogDis()->close();
    w->boton(u"btn_recargo"_s)->click();
    // No kind is ticked this time: the fixed amount chosen for the refused discount outlasts
    // closing and reopening the dialog. A surcharge has no upper limit at the subtotal, so 25 + 30
    // = 55.
    w->dialogDis()->valor()->setValue(30);
    w->dialogDis()->aplicarBtn()->click();
    EXPECT_EQ(venta::cifras(*w), (Cifras{25, 0, 30, 55}));
}

TEST_F(Carrito, DiscountWithAnEmptyCartOrWithoutAKindDoesNothing)
{
    w->boton(u"btn_descuento"_s)->click();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Advertencia!|Agregá productos para cobrar"_s});
    EXPECT_FALSE(w->dialogDis()->isVisible());

    venta::agregar(*w, u"D4"_s, 1);
    w->boton(u"btn_descuento"_s)->click();
    // A fresh window has no kind ticked, so the value alone must not be applied. The dialog stays
    // open for the choice to be made.
    w->dialogDis()->valor()->setValue(10);
    w->dialogDis()->aplicarBtn()->click();
    EXPECT_EQ(venta::avisos().last(), u"¡Atención!|Elegí un tipo de precio primero"_s);
    EXPECT_EQ(venta::cifras(*w), (Cifras{250, 0, 0, 250}));
    EXPECT_TRUE(w->dialogDis()->isVisible());
}

TEST_F(Carrito, TotalsHoldLargeAmounts)
{
    venta::producto(u"F6"_s, u"CAMIONETA"_s, 1234567.89, 1);
    venta::agregar(*w, u"F6"_s, 1);
    EXPECT_EQ(venta::cifras(*w), (Cifras{1234567.89, 0, 0, 1234567.89}));
    // checkOverflow reports whether a number has too many digits for the display, so this fails if
    // the digit count is ever made too small for nine digits and a point.
    EXPECT_FALSE(w->lcd()->checkOverflow(w->lcd()->value()));
    EXPECT_EQ(w->subtotal()->text(), u"$ 1.234.567,89"_s);
}

TEST_F(Carrito, EachRowKeepsItsOwnPriceType)
{
    venta::agregar(*w, u"A1"_s, 1);
    // tipo_venta is derived from the rows in the cart, not from the combo box: one shared type
    // gives its name, mixed types give "Precios Variados".
    EXPECT_EQ(w->tipo_venta(), u"Precio Minorista"_s);

    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    venta::agregar(*w, u"D4"_s, 9); // refused: stock 5
    EXPECT_EQ(w->tipo_venta(), u"Precio Minorista"_s) << "a refused add changes nothing";
    venta::agregar(*w, u"D4"_s, 1);
    EXPECT_EQ(w->tipo_venta(), u"Precios Variados"_s);

    // A row chosen before the type changed keeps the price and type it was shown with.
    w->tipoPrecio()->setCurrentText(u"Precio Minorista"_s);
    w->tableSubtotal()->selectRow(1);
    w->boton(u"btnEliminar"_s)->click();
    EXPECT_EQ(w->tipo_venta(), u"Precio Minorista"_s) << "a removed row no longer counts";
    w->tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    w->buscar_prod(u"C3"_s);
    venta::clic(w->tableSearch(), 0);
    // This change empties the results, but the product already clicked stays chosen at its
    // wholesale price, and the button below adds it.
    w->tipoPrecio()->setCurrentText(u"Precio Minorista"_s);
    w->boton(u"botonAgregar"_s)->click();
    EXPECT_EQ(venta::carrito(*w).value(1).value(2), u"$ 0,00"_s) << "C3 has no wholesale price";
    // The combo box says retail again, yet the cart holds A1 at retail and C3 at wholesale.
    EXPECT_EQ(w->tipo_venta(), u"Precios Variados"_s);
}

TEST_F(Carrito, AQuantityChangeAppliesToTheRowItWasOpenedFor)
{
    venta::agregar(*w, u"C3"_s, 1);
    venta::agregar(*w, u"A1"_s, 1);
    w->tableSubtotal()->setCurrentCell(0, 1);
    w->boton(u"btnCantidad"_s)->click();
    ASSERT_TRUE(w->quanty()->isVisible());
    EXPECT_EQ(w->quanty()->cantidadDialog()->value(), 1.0);
    w->tableSubtotal()->setCurrentCell(1, 1); // the cashier moves on while the dialog is open
    w->quanty()->cantidadDialog()->setValue(3);
    w->quanty()->btnAplicar()->click();
    EXPECT_EQ(venta::carrito(*w),
              (QList<QStringList>{{u"C3"_s, u"PIÑA EN ALMÍBAR"_s, u"$ 12,50"_s, u"3"_s, u"$ 37,50"_s},
                                  {u"A1"_s, u"YERBA MATE"_s, u"$ 150,00"_s, u"1"_s, u"$ 150,00"_s}}));
    EXPECT_FALSE(w->quanty()->isVisible());
    EXPECT_EQ(w->quanty()->cantidadDialog()->value(), 1.0);

    struct Caso
    {
        double cantidad;
        QString aviso;
        QString texto;
    };
    // The cases run in order on the same row, each starting from what the one before left. C3 has
    // a stock of 12, so 12 is the largest quantity taken; 13 and 0 are refused and leave 12
    // standing. An empty aviso means that no box may appear.
    for (const Caso& caso :
         {Caso{12, {}, u"12"_s}, Caso{13, u"¡Atención!|No tenés ese stock disponible"_s, u"12"_s},
          Caso{0, u"¡Atención!|La cantidad debe ser mayor que 0"_s, u"12"_s}, Caso{0.5, {}, u"0,5"_s}}) {
        testkit::prompter().reset();
        w->tableSubtotal()->setCurrentCell(0, 0);
        w->boton(u"btnCantidad"_s)->click();
        EXPECT_EQ(w->quanty()->cantidadDialog()->value(), venta::carrito(*w)[0][3].replace(u',', u'.').toDouble());
        w->quanty()->cantidadDialog()->setValue(caso.cantidad);
        w->quanty()->btnAplicar()->click();
        EXPECT_EQ(venta::avisos(), caso.aviso.isEmpty() ? QStringList{} : QStringList{caso.aviso}) << caso.cantidad;
        EXPECT_EQ(venta::carrito(*w)[0][3], caso.texto) << caso.cantidad;
        // This dialog closes after a refusal too, whereas the discount dialog stays open.
        EXPECT_FALSE(w->quanty()->isVisible());
    }
}

TEST_F(Carrito, AQuantityChangeForAProductDeletedMeanwhileSaysWhy)
{
    venta::agregar(*w, u"C3"_s, 1);
    w->tableSubtotal()->setCurrentCell(0, 0);
    w->boton(u"btnCantidad"_s)->click();
    // The product disappears between opening the dialog and applying, so the stock check at that
    // moment finds no row. It has to report an error and leave the quantity at 1.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'C3'"_s));
    w->quanty()->btnAplicar()->click();
    ASSERT_EQ(venta::avisos().size(), 1);
    EXPECT_TRUE(venta::avisos().first().startsWith(u"¡Atención!|Error: "_s)) << venta::avisos().first().toStdString();
    EXPECT_EQ(venta::carrito(*w)[0][3], u"1"_s);

    // Without a current row there is nothing to change.
    testkit::prompter().reset();
    w->tableSubtotal()->setCurrentCell(-1, -1);
    w->boton(u"btnCantidad"_s)->click();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|Elegí un ítem a modificar"_s});
}

TEST_F(Carrito, RemoveTakesEveryRowWithASelectedCell)
{
    venta::agregar(*w, u"A1"_s, 1);
    venta::agregar(*w, u"C3"_s, 1);
    venta::agregar(*w, u"D4"_s, 1);
    // Selecting by single cells makes it possible to mark two cells of one row and one cell of
    // another.
    w->tableSubtotal()->setSelectionBehavior(QAbstractItemView::SelectItems);
    auto* seleccion = w->tableSubtotal()->selectionModel();
    // Row 0 is marked twice and must be removed once: removing it per cell would also take C3,
    // which moves up into its place. Row 2 must still mean D4 after row 0 is gone, so indexes that
    // shift during removal would show up here.
    for (const auto& [row, column] : {std::pair{0, 1}, std::pair{0, 3}, std::pair{2, 2}})
        seleccion->select(w->tableSubtotal()->model()->index(row, column), QItemSelectionModel::Select);
    w->boton(u"btnEliminar"_s)->click();
    EXPECT_EQ(mw::columna(w->tableSubtotal(), 0), QStringList{u"C3"_s});
    EXPECT_EQ(venta::cifras(*w), (Cifras{12.5, 0, 0, 12.5}));

    w->tableSubtotal()->clearSelection();
    w->boton(u"btnEliminar"_s)->click();
    EXPECT_EQ(venta::avisos(), QStringList{u"¡Atención!|Elegí primero los ítems a eliminar"_s});
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 1);
}

TEST_F(Carrito, AScannedCodeGoesIntoTheCartAtOnce)
{
    // Enter in a line edit can trigger a dialog's default button, so clicks on the charge button
    // are counted through both scans.
    QSignalSpy cobros(w->cobrar(), &QPushButton::clicked);
    w->buscador()->setFocus();
    QTest::keyClicks(w->buscador(), u"7791234567890"_s);
    QTest::keyClick(w->buscador(), Qt::Key_Return);
    EXPECT_EQ(venta::carrito(*w),
              (QList<QStringList>{{u"7791234567890"_s, u"GALLETITAS"_s, u"$ 100,00"_s, u"1"_s, u"$ 100,00"_s}}));
    // An empty, focused search box lets the next scan be typed straight in; leftover text would be
    // joined to the following code.
    EXPECT_EQ(w->buscador()->text(), QString());
    EXPECT_TRUE(w->buscador()->hasFocus());

    QTest::keyClicks(w->buscador(), u"7791234567890"_s);
    // Key_Enter is the keypad's key and Key_Return the main one; both have to finish a code.
    QTest::keyClick(w->buscador(), Qt::Key_Enter);
    EXPECT_EQ(venta::carrito(*w)[0][3], u"2"_s) << "a second scan merges";
    EXPECT_EQ(venta::cifras(*w), (Cifras{200, 0, 0, 200}));
    EXPECT_EQ(cobros.count(), 0) << "Enter never charges";
    EXPECT_TRUE(venta::avisos().isEmpty()) << "nor presses any other button";

    // A lower-case code typed by hand still finds its product; a text that is no code only searches.
    QTest::keyClicks(w->buscador(), u"a1"_s);
    QTest::keyClick(w->buscador(), Qt::Key_Return);
    EXPECT_EQ(mw::columna(w->tableSubtotal(), 0), (QStringList{u"7791234567890"_s, u"A1"_s}));
    // "yer" is part of A1's name but no code, so Return leaves the cart at two rows and lists the
    // match.
    QTest::keyClicks(w->buscador(), u"yer"_s);
    QTest::keyClick(w->buscador(), Qt::Key_Return);
    EXPECT_EQ(w->tableSubtotal()->rowCount(), 2);
    EXPECT_EQ(mw::columna(w->tableSearch(), 0), QStringList{u"A1"_s});
    EXPECT_TRUE(w->buscador()->hasFocus());
}

TEST_F(Carrito, TypingSearchesOnceTheKeysPause)
{
    QTest::keyClicks(w->buscador(), u"caf"_s);
    // The check comes right after the last key, before the pause that starts the search has
    // passed.
    EXPECT_EQ(w->tableSearch()->rowCount(), 0) << "not while keys keep coming";
    // qWaitFor keeps the event loop running, which the delayed search needs in order to start. The
    // 3000 ms are an upper limit; the wait ends as soon as the row appears.
    EXPECT_TRUE(QTest::qWaitFor([this] { return w->tableSearch()->rowCount() == 1; }, 3000));
    EXPECT_EQ(w->tableSearch()->item(0, 0)->text(), u"D4"_s);
}

} // namespace
