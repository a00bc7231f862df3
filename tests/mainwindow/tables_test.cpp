// The four record tables: layouts, cell texts, option menus, column widths and the sales total.
#include "mainwindow.h"

#include "contacts/clientes.h"
#include "data/search.h"
#include "testkit_qt/pantallas.h"
#include "testkit_qt/scripted.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Takes its database setup from the shared base class, so the tests below begin with their own
// inserts. They fill tables from known records and read back the cell texts, menus and widths; ids
// count from 1 in the order of insertion.
class Tables : public mw::ConBaseDeDatos
{};

// One product value as stored and the text its cell must show. Every case becomes a product of its
// own, so the cases cannot affect each other.
struct CeldaProducto
{
    const char* caso;
    QVariantMap valores; // columns of the product besides its code
    int columna;         // table column
    QString texto;
};

// Checks how stored values turn into cell text: ids become names, numbers take a decimal comma and
// their unit, dates become day first, and what cannot be resolved gets a fixed text.
TEST_F(Tables, ProductCellsFollowTheirFormats)
{
    mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, u"Arcor SAIC"_s}});
    // Supplier 2 exists but has no short name. Its cell must say so with the fixed text and not
    // fall back on the company name.
    mw::insertar(u"proveedores"_s, {{u"razon_social"_s, u"Sin nombre SA"_s}});
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Infusiones"_s}});
    // A currency other than the usual sign, so that the price texts prove they read the setting.
    mw::moneda(u"US$"_s);
    // SQLite lets a numeric column hold text, hence the n/d cases: a quantity is shown as it
    // stands, while a category id counts as unknown. An id of 1.5 must not be cut to 1 and find
    // Arcor. 0.125 is exact in binary, a true half, and goes up to 0,13; 10.546 becomes 10,55. A
    // null stock reads 0.
    const QList<CeldaProducto> casos{
        {"nombre", {{u"producto"_s, u"Yerba"_s}}, 2, u"Yerba"_s},
        {"categoría por id", {{u"categoria_id"_s, 1}}, 3, u"Infusiones"_s},
        {"categoría 0", {{u"categoria_id"_s, 0}}, 3, u"Sin especificar"_s},
        {"categoría borrada", {{u"categoria_id"_s, 9}}, 3, u"Sin especificar"_s},
        {"categoría nula", {{u"categoria_id"_s, QVariant()}}, 3, u"Sin especificar"_s},
        {"categoría en texto", {{u"categoria_id"_s, u"n/d"_s}}, 3, u"Sin especificar"_s},
        {"unidad", {{u"unidad"_s, u"Kg"_s}}, 4, u"Kg"_s},
        {"IVA entero", {{u"iva"_s, 21.0}}, 5, u"21 %"_s},
        {"IVA con decimales", {{u"iva"_s, 10.5}}, 5, u"10,5 %"_s},
        {"IVA redondeado", {{u"iva"_s, 10.546}}, 5, u"10,55 %"_s},
        {"precio entero", {{u"precio_compra"_s, 100}}, 6, u"US$ 100,00"_s},
        {"precio con centavos", {{u"precio_venta"_s, 99.99}}, 7, u"US$ 99,99"_s},
        {"precio redondeado al centavo", {{u"precio_may"_s, 0.125}}, 8, u"US$ 0,13"_s},
        {"entradas enteras", {{u"entradas"_s, 12.0}}, 9, u"12"_s},
        {"salidas cero", {{u"salidas"_s, 0.0}}, 10, u"0"_s},
        {"stock nulo", {{u"stock"_s, QVariant()}}, 11, u"0"_s},
        {"stock con medio", {{u"stock"_s, 2.5}}, 11, u"2,5"_s},
        {"stock con decimales", {{u"stock"_s, 3.14}}, 11, u"3,14"_s},
        {"stock negativo", {{u"stock"_s, -4.0}}, 11, u"-4"_s},
        {"stock en texto", {{u"stock"_s, u"n/d"_s}}, 11, u"n/d"_s},
        {"proveedor por id", {{u"proveedor_id"_s, 1}}, 12, u"Arcor"_s},
        {"proveedor 0", {{u"proveedor_id"_s, 0}}, 12, u"Sin especificar"_s},
        {"proveedor sin nombre", {{u"proveedor_id"_s, 2}}, 12, u"Sin especificar"_s},
        {"proveedor inexistente", {{u"proveedor_id"_s, 77}}, 12, u"Sin especificar"_s},
        {"proveedor por id con decimales", {{u"proveedor_id"_s, 1.5}}, 12, u"Sin especificar"_s},
        {"vencimiento", {{u"vencimiento"_s, u"2030-01-31"_s}}, 13, u"31/01/2030"_s},
        {"no aplica", {{u"vencimiento"_s, u"No aplica"_s}}, 13, u"No aplica"_s},
    };
    for (int i = 0; i < casos.size(); ++i) {
        QVariantMap valores = casos[i].valores;
        // The code ties each product to its case: case 5 is stored as C5 and is looked for in row
        // 5.
        valores.insert(u"codigo"_s, u"C%1"_s.arg(i));
        mw::insertar(u"productos"_s, valores);
    }

    BrantelApp app;
    app.refresh(u"producto"_s);
    TablaRegistros* table = app.ui.tableProd;
    // The cases must stay within the first page of 50 rows, since nothing scrolls here.
    ASSERT_EQ(table->rowCount(), casos.size());
    for (int i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].caso);
        // Checked before the cell itself, so a changed row order shows up here and not as a
        // puzzling wrong text.
        EXPECT_EQ(mw::texto(table, i, 1), u"C%1"_s.arg(i));
        EXPECT_EQ(mw::texto(table, i, casos[i].columna), casos[i].texto);
        EXPECT_EQ(table->model()->index(i, casos[i].columna).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignCenter);
        EXPECT_EQ(mw::acciones(table, i), (QStringList{u"Editar"_s, u"Eliminar"_s}));
        EXPECT_EQ(mw::texto(table, i, 0), u"Opción"_s);
        EXPECT_EQ(mw::menuDeOpciones(table, i)->title(), u"Opciones"_s);
    }
}

// A record page, with the button that opens it and the table whose column widths are measured.
struct AnchosDePagina
{
    const char* caso;
    QPushButton* BrantelApp::*boton;
    TablaRegistros* BrantelApp::Ui::*tabla;
};

// On a 1366×768 screen nothing of a record page is cut: every column is at least as wide as its
// header and its texts, any column can be dragged wider, and the products' name column has its 350
// pixels and the room the other columns leave.
TEST_F(Tables, NoColumnIsCutAt1366By768)
{
    // The records below carry long but realistic values, because a column can only prove itself
    // against texts wide enough to need the room.
    mw::moneda(u"$"_s);
    mw::insertar(u"proveedores"_s, {{u"razon_social"_s, u"DISTRIBUIDORA DEL LITORAL SOCIEDAD ANONIMA"_s},
                                    {u"nombre"_s, u"DISTRIBUIDORA LITORAL"_s},
                                    {u"cuit"_s, u"30-71234567-9"_s},
                                    {u"email"_s, u"ventas.mayoristas@distribuidoralitoral.com.ar"_s},
                                    {u"iva"_s, u"Responsable Inscripto"_s},
                                    {u"estado"_s, u"activo"_s}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"7791234567890"_s},
                                  {u"producto"_s, u"YERBA MATE SUAVE CON HIERBAS SERRANAS PAQUETE DE UN KILO"_s},
                                  {u"precio_compra"_s, 123456.78},
                                  {u"precio_venta"_s, 234567.89},
                                  {u"precio_may"_s, 199999.99},
                                  {u"iva"_s, 10.5},
                                  {u"entradas"_s, 1500.0},
                                  {u"salidas"_s, 12.5},
                                  {u"stock"_s, 1487.5},
                                  {u"proveedor_id"_s, 1},
                                  {u"vencimiento"_s, u"2030-01-31"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"MARIA DE LOS ANGELES FERNANDEZ"_s},
                                 {u"direccion"_s, u"Avenida Presidente Roque Saenz Peña 1234"_s},
                                 {u"localidad"_s, u"San Miguel de Tucumán"_s},
                                 {u"email"_s, u"maria.fernandez@correo.com.ar"_s},
                                 {u"iva"_s, u"Consumidor Final"_s},
                                 {u"provincia"_s, u"Tucumán"_s},
                                 {u"dni"_s, u"27-30111222-4"_s}});
    SQLite::Database con = mw::conexion();
    con.exec("INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) VALUES "
             "('2024-05-01 10:00:00', 1, 'Precio Minorista', 123456.5, 1234.5, 0, 122222, 'Efectivo'),"
             "('2024-05-02 11:30:00', 2, 'Precio Mayorista', 1.25, 0, 0.25, 1.5, 'Transferencia')");
    BrantelApp app;
    // Sized before it is shown, so the first layout already works with the width under test.
    app.resize(1366, 768);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    const AnchosDePagina paginas[] = {
        {"productos", &BrantelApp::productos, &BrantelApp::Ui::tableProd},
        {"ventas", &BrantelApp::ventas, &BrantelApp::Ui::tableSells},
        {"proveedores", &BrantelApp::proveedores, &BrantelApp::Ui::tableSupp},
        {"clientes", &BrantelApp::clientes, &BrantelApp::Ui::tableCli},
    };
    for (const AnchosDePagina& pagina : paginas) {
        SCOPED_TRACE(pagina.caso);
        (app.*pagina.boton)->click();
        // Lets pending layout and resize events run, so the widths read next are the settled ones.
        QCoreApplication::processEvents();
        TablaRegistros* table = app.ui.*pagina.tabla;
        const QHeaderView* header = table->horizontalHeader();
        ASSERT_EQ(table->rowCount() > 0, true);
        for (int c = 0; c < table->columnCount(); ++c) {
            // Interactive is the mode in which the user can drag a column edge; a stretched or
            // fixed column would refuse.
            EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
            const QFontMetrics letra(header->font());
            // Header and cells can use different fonts, so each text is measured with the font
            // that draws it.
            EXPECT_GE(header->sectionSize(c), letra.horizontalAdvance(table->encabezado(c))) << c;
            for (int r = 0; r < table->rowCount(); ++r) {
                const QString texto = mw::texto(table, r, c);
                EXPECT_GE(header->sectionSize(c), table->fontMetrics().horizontalAdvance(texto))
                    << c << " " << texto.toStdString();
            }
        }
    }
    TablaRegistros* productos = app.ui.tableProd;
    app.productos->click();
    QCoreApplication::processEvents();
    // The products page is opened again because the loop ended on the customers page. The name
    // column keeps its minimum even if the columns together no longer fit the view.
    EXPECT_GE(productos->horizontalHeader()->sectionSize(2), 350);
    // At least as long as the view: the columns either fill it or go beyond it, and no empty strip
    // stays at the right.
    EXPECT_GE(productos->horizontalHeader()->length(), productos->viewport()->width()) << "no room left unused";
    // The page's subtitle is whole too: on one line, or wrapped with the height its lines need.
    const auto* subtitulo = app.findChild<QLabel*>(u"tituloProductos_sub"_s);
    ASSERT_NE(subtitulo, nullptr);
    // A wrapped label may be narrower than its text as long as it is tall enough for all its
    // lines; one on a single line needs the full width.
    if (subtitulo->wordWrap())
        EXPECT_GE(subtitulo->height(), subtitulo->heightForWidth(subtitulo->width()));
    else
        EXPECT_GE(subtitulo->contentsRect().width(), subtitulo->fontMetrics().horizontalAdvance(subtitulo->text()));
}

// On a 1366×768 screen the sales page shows every column whole without scrolling sideways, its
// invoice column included, as the window opens there.
TEST_F(Tables, TheSalesColumnsFitThePageAt1366By768)
{
    mw::moneda(u"$"_s);
    SQLite::Database con = mw::conexion();
    con.exec("INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) VALUES "
             "('2024-05-01 10:00:00', 1, 'Precio Minorista', 1234567.5, 123456.5, 0, 1111111, 'Cta. Corriente'),"
             "('2024-05-02 11:30:00', 22222, 'Precio Mayorista', 1.25, 0, 123456.75, 123458, 'Transferencia')");
    // The invoice refers to the sale by its number, 22222, which is the second sale above.
    con.exec("INSERT INTO facturas_electronicas (venta_num, entorno, tipo_cbte, punto_vta, cbte_nro, fecha_cbte, "
             "tipo_doc, nro_doc, imp_total, imp_neto, imp_iva, cae, estado) VALUES "
             "(22222, 'homologacion', 11, 1, 12345678, '20240502', 99, 0, 123458, 123458, 0, '74123456789012', "
             "'autorizada')");
    BrantelApp app;
    // The screen is looked up by name among those the test platform offers; without it there is
    // nothing to measure, so the test stops.
    QScreen* pantalla = testkit::pantalla(u"1366x768"_s);
    ASSERT_NE(pantalla, nullptr);
    // Moved before it is fitted and shown, so that the size is worked out for this screen and not
    // for the one where the window was made.
    testkit::llevarA(&app, pantalla);
    app.ajustar_a_pantalla();
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    app.ventas->click();
    QCoreApplication::processEvents();
    TablaRegistros* table = app.ui.tableSells;
    ASSERT_EQ(table->rowCount(), 2);
    // Row 1 is sale 22222. If its invoice cell were empty, the width checks would pass without
    // testing that column.
    ASSERT_FALSE(mw::texto(table, 1, 9).isEmpty()) << "the invoiced sale shows its invoice";
    const QHeaderView* header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(table->encabezado(c))) << c;
        for (int r = 0; r < table->rowCount(); ++r)
            EXPECT_GE(header->sectionSize(c), table->fontMetrics().horizontalAdvance(mw::texto(table, r, c))) << c;
    }
    // Both limits together are the point: columns no narrower than their texts, and a total no
    // wider than the view.
    EXPECT_LE(header->length(), table->viewport()->width());
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "no sideways scrolling";
}

// Uses a real mouse click, since the option button is painted in the cell and is no widget that
// could be clicked by itself.
TEST_F(Tables, AClickOnTheOptionButtonOpensItsMenu)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"C1"_s}, {u"producto"_s, u"YERBA"_s}});
    BrantelApp app;
    app.refresh(u"producto"_s);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    app.productos->click();
    QCoreApplication::processEvents();
    TablaRegistros* table = app.ui.tableProd;
    // visualRect gives viewport coordinates, so the click below has to go to the viewport and not
    // to the table.
    const QPoint boton = table->visualRect(table->model()->index(0, 0)).center();

    // Twice: a closed menu opens again.
    for (int vez = 0; vez < 2; ++vez) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, boton);
        // The click has to return while the menu is open. A menu run in its own event loop would
        // hold the test inside the click.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << vez;
        QStringList textos;
        for (const QAction* action : menu->actions())
            textos << action->text();
        EXPECT_EQ(menu->title(), u"Opciones"_s) << vez;
        EXPECT_EQ(textos, (QStringList{u"Editar"_s, u"Eliminar"_s})) << vez;
        // Opening the menu also selects its row, which the row actions can then rely on.
        EXPECT_EQ(table->currentRow(), 0);
        menu->close();
        // Lets the closing finish before the next round, so the second click meets a table without
        // an open popup.
        QCoreApplication::processEvents();
    }
}

// Covers the way from paging to searching to deleting: the menus must follow whatever record a row
// holds at the moment, and the number of widgets must not grow with the rows.
TEST_F(Tables, RowsHoldNoWidgetAndTheirMenuServesTheRecordOnItsRow)
{
    mw::productos(60);
    BrantelApp app;
    app.refresh(u"producto"_s);
    TablaRegistros* table = app.ui.tableProd;
    mw::desplazar(table, 120);
    ASSERT_EQ(table->rowCount(), 60);
    // Counted with all 60 rows loaded, as the measure for the count after the searches.
    const int widgets = static_cast<int>(table->findChildren<QWidget*>().size());
    for (int r = 0; r < table->rowCount(); ++r)
        EXPECT_EQ(table->indexWidget(table->model()->index(r, 0)), nullptr) << r;
    // A search without matches empties the table first, so the rows that follow are built anew.
    app.ui.searchProd->setText(u"zzzz"_s);
    ASSERT_EQ(table->rowCount(), 0);
    app.ui.searchProd->setText(u"p05"_s);
    // The text matches P050 to P059, ten products, whose row numbers no longer equal their
    // position in the full list.
    ASSERT_EQ(mw::columna(table, 1).size(), 10);
    for (int r = 0; r < table->rowCount(); ++r)
        EXPECT_EQ(mw::acciones(table, r), (QStringList{u"Editar"_s, u"Eliminar"_s}));
    EXPECT_LE(table->findChildren<QWidget*>().size(), widgets + 1) << "at most the no-match line was added";

    testkit::prompter().answerChoice(0); // "Sí"
    // Row 3 of the search result is P053. In the unfiltered list row 3 was P003, so a choice tied
    // to the old rows would delete the wrong product.
    mw::elegir(table, 3, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar Producto P053?"_s);
    EXPECT_TRUE(Database().search_all(u"SELECT id FROM productos WHERE codigo = 'P053'"_s).isEmpty());
    // 59 of the 60 are left: one product went, and no other with it.
    EXPECT_EQ(Database().search_all(u"SELECT count(*) FROM productos"_s), (Rows{{59LL}}));
}

// Follows three sales into the table and into the sum: one with whole amounts, one with cents, and
// one whose amounts are null.
TEST_F(Tables, SalesShowTheirTotalsAndTheSumWithTwoDecimals)
{
    SQLite::Database con = mw::conexion();
    con.exec("INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) VALUES "
             "('2024-05-01 10:00:00', 1, 'Precio Minorista', 260, 10, 0, 250, 'Efectivo'),"
             "('2024-05-02 11:30:00', 2, 'Precio Mayorista', 1.25, 0, 0.25, 1.5, 'Débito'),"
             "('2024-05-03 09:00:00', 3, 'Precio Minorista', NULL, NULL, NULL, NULL, 'Efectivo')");

    BrantelApp app;
    app.refresh(u"ventas"_s);
    TablaRegistros* table = app.ui.tableSells;
    ASSERT_EQ(table->rowCount(), 3);
    // The row is read without the option column, so position 6 of this list is table column 7, the
    // total.
    EXPECT_EQ(mw::fila(table, 0), (QStringList{u"01/05/2024 10:00"_s, u"1"_s, u"Precio Minorista"_s, u"$ 260,00"_s,
                                               u"$ 10,00"_s, u"$ 0,00"_s, u"$ 250,00"_s, u"Efectivo"_s, u""_s}))
        << "a sale without an electronic invoice leaves its column empty";
    EXPECT_EQ(mw::fila(table, 1)[6], u"$ 1,50"_s);
    // A null total leaves its cell empty, which sets it apart from a sale of $ 0,00.
    EXPECT_EQ(mw::fila(table, 2)[6], u""_s);
    // 250 plus 1.5, with the null total adding nothing.
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 251,50"_s);
    EXPECT_EQ(mw::acciones(table, 0), QStringList{u"Eliminar"_s});
    EXPECT_EQ(table->horizontalHeader()->sectionSize(0), 80);
    // The price type takes the room the other columns leave, never less than its texts.
    EXPECT_GE(table->horizontalHeader()->sectionSize(3), table->fontMetrics().horizontalAdvance(u"Precio Mayorista"_s));

    // An empty first load empties the table and the label.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM ventas"_s));
    app.refresh(u"ventas"_s);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 0,00"_s);
    // A first load that finds no rows ends the paging at once, so scrolling asks for nothing more.
    EXPECT_TRUE(app.no_more_data);
}

// The inserts name the fields in another order than the tables show them, so a column that takes
// the wrong field is noticed.
TEST_F(Tables, SupplierAndCustomerColumnsInTheTablesOrder)
{
    mw::insertar(u"proveedores"_s, {{u"razon_social"_s, u"Arcor SAIC"_s},
                                    {u"nombre"_s, u"Arcor"_s},
                                    {u"cuit"_s, u"30-1-9"_s},
                                    {u"direccion"_s, u"Ruta 9"_s},
                                    {u"localidad"_s, u"Arroyito"_s},
                                    {u"telefono"_s, u"222"_s},
                                    {u"iva"_s, u"Responsable Inscripto"_s},
                                    {u"estado"_s, u"activo"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s},
                                 {u"direccion"_s, u"Calle 1"_s},
                                 {u"localidad"_s, u"Centro"_s},
                                 {u"telefono"_s, u"111"_s},
                                 {u"email"_s, u"a@b.c"_s},
                                 {u"iva"_s, u"Consumidor Final"_s},
                                 {u"provincia"_s, u"Salta"_s},
                                 {u"dni"_s, u"30111222"_s}});

    BrantelApp app;
    app.refresh(u"proveedor"_s);
    app.refresh(u"cliente"_s);
    // The supplier was inserted without an email, so that cell is expected to be empty.
    EXPECT_EQ(mw::fila(app.ui.tableSupp, 0),
              (QStringList{u"Arcor SAIC"_s, u"Arcor"_s, u"30-1-9"_s, u"Ruta 9"_s, u"Arroyito"_s, u"222"_s, QString(),
                           u"Responsable Inscripto"_s, u"activo"_s}));
    EXPECT_EQ(mw::fila(app.ui.tableCli, 0), (QStringList{u"ANA"_s, u"30111222"_s, u"Consumidor Final"_s, u"Calle 1"_s,
                                                         u"Centro"_s, u"Salta"_s, u"111"_s, u"a@b.c"_s}));
    // Column 0 holds the options, so these numbers are one higher than the positions in the row
    // texts above. Columns left out here are not held to a width by this test.
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 170}, {2, 280}, {4, 170}})
        EXPECT_EQ(app.ui.tableSupp->horizontalHeader()->sectionSize(column), width) << column;
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 170}, {2, 200}, {3, 280}, {5, 170}, {6, 250}})
        EXPECT_EQ(app.ui.tableCli->horizontalHeader()->sectionSize(column), width) << column;
}

// "Editar" and "Eliminar" act on the row whose menu was used, and reach the record by the id the
// row keeps, also when another record has the same name.
TEST_F(Tables, RowMenusActOnTheirOwnRecordById)
{
    // Three customers with one name and different localities: the locality tells which of them a
    // step has touched.
    for (const char* localidad : {"Norte", "Sur", "Este"})
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"PEREZ"_s}, {u"localidad"_s, QString::fromUtf8(localidad)}});

    BrantelApp app;
    app.refresh(u"cliente"_s);
    TablaRegistros* table = app.ui.tableCli;
    // The current row is put on another record first. An action that used the selection instead of
    // the row of its menu would open customer 1.
    table->setCurrentCell(0, 1);
    mw::elegir(table, 1, u"Editar"_s);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_TRUE(app.actualizar_cliente->isVisible());
    EXPECT_EQ(app.actualizar_cliente->nombre(), u"PEREZ"_s);
    // Row 1 holds the second customer, id 2; the name alone would fit all three.
    EXPECT_EQ(app.actualizar_cliente->record_id(), QVariant(2LL));

    testkit::prompter().answerChoice(0);
    table->setCurrentCell(0, 1);
    mw::elegir(table, 2, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar PEREZ?"_s);
    // Este was in row 2 and is gone, while the selected row 0 with Norte is still there.
    EXPECT_EQ(mw::columna(table, 5), (QStringList{u"Norte"_s, u"Sur"_s}));

    // The second answer declines, so the customer in row 0 stays and the count remains 2.
    testkit::prompter().answerChoice(1);
    mw::elegir(table, 0, u"Eliminar"_s);
    EXPECT_EQ(table->rowCount(), 2);
}

// A sale on account writes to several tables. Deleting it from its row has to undo all of them:
// the stock, the sale lines and the customer's movement.
TEST_F(Tables, DeletingASaleGivesItsStockBackAndDropsItsAccountMovements)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Yerba"_s}, {u"stock"_s, 10.0}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    // The charge goes to customer 1 for the full total, 30.0, and is passed along with the sale so
    // that both are recorded by one call.
    MovimientoCuentaCorriente cargo;
    cargo.cliente_id = 1;
    cargo.haber = 30.0;
    cargo.metodo_pago = u"Cta. Corriente"_s;
    // The one line sells 2 units of A1 at 15.0, which makes the total of 30.0.
    const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Cta. Corriente"_s},
                                                       {u"subtotal"_s, 30.0},
                                                       {u"descuento"_s, 0.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, 30.0}},
                                                      {{u"A1"_s, u"Yerba"_s, u"15.0"_s, u"2"_s}}, cargo);
    // Without a recorded sale the final checks would pass on tables that never held anything.
    ASSERT_FALSE(venta.error);

    BrantelApp app;
    app.refresh(u"ventas"_s);
    ASSERT_EQ(app.ui.tableSells->rowCount(), 1);
    testkit::prompter().answerChoice(0);
    mw::elegir(app.ui.tableSells, 0, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar esta venta?"_s);
    EXPECT_EQ(app.ui.tableSells->rowCount(), 0);
    Database db;
    // Stock is at the inserted 10 again and salidas at 0, as if the 2 units had not been sold.
    EXPECT_EQ(db.search_all(u"SELECT stock, salidas FROM productos"_s), (Rows{{10.0, 0.0}}));
    EXPECT_TRUE(db.search_all(u"SELECT id FROM registros_ventas"_s).isEmpty());
    EXPECT_TRUE(db.search_all(u"SELECT id FROM cuenta_corriente"_s).isEmpty());
}

} // namespace
