// The four record tables: layouts, cell texts, option menus, column widths and the sales total.
#include "mainwindow.h"

#include "contacts/clientes.h"
#include "data/search.h"
#include "testkit_qt/scripted.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class Tables : public mw::ConBaseDeDatos
{};

struct CeldaProducto
{
    const char* caso;
    QVariantMap valores; // columns of the product besides its code
    int columna;         // table column
    QString texto;
};

TEST_F(Tables, ProductCellsFollowTheirFormats)
{
    mw::insertar(u"proveedores"_s, {{u"nombre"_s, u"Arcor"_s}, {u"razon_social"_s, u"Arcor SAIC"_s}});
    mw::insertar(u"proveedores"_s, {{u"razon_social"_s, u"Sin nombre SA"_s}});
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Infusiones"_s}});
    mw::moneda(u"US$"_s);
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
        valores.insert(u"codigo"_s, u"C%1"_s.arg(i));
        mw::insertar(u"productos"_s, valores);
    }

    BrantelApp app;
    app.refresh(u"producto"_s);
    QTableWidget* table = app.ui.tableProd;
    ASSERT_EQ(table->rowCount(), casos.size());
    for (int i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].caso);
        EXPECT_EQ(table->item(i, 1)->text(), u"C%1"_s.arg(i));
        EXPECT_EQ(table->item(i, casos[i].columna)->text(), casos[i].texto);
        EXPECT_EQ(table->item(i, casos[i].columna)->textAlignment(), int(Qt::AlignCenter));
        EXPECT_EQ(mw::acciones(table, i), (QStringList{u"Editar"_s, u"Eliminar"_s}));
        EXPECT_EQ(mw::opcion(table, i)->text(), u"Opción"_s);
        EXPECT_EQ(mw::menuDeOpciones(table, i)->title(), u"Opciones"_s);
    }
}

// On a 1366×768 screen the products page shows every column up to the stock without scrolling:
// the columns take what their texts need and the description the rest.
TEST_F(Tables, TheStockShowsWithoutScrollingAt1366By768)
{
    mw::moneda(u"$"_s);
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"7791234567890"_s},
                                  {u"producto"_s, u"YERBA MATE SUAVE CON HIERBAS SERRANAS PAQUETE DE UN KILO"_s},
                                  {u"precio_compra"_s, 123456.78},
                                  {u"precio_venta"_s, 234567.89},
                                  {u"precio_may"_s, 199999.99},
                                  {u"iva"_s, 10.5},
                                  {u"entradas"_s, 1500.0},
                                  {u"salidas"_s, 12.5},
                                  {u"stock"_s, 1487.5},
                                  {u"vencimiento"_s, u"2030-01-31"_s}});
    BrantelApp app;
    app.resize(1366, 768);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    app.productos->click();
    app.refresh(u"producto"_s);
    QCoreApplication::processEvents();
    QTableWidget* table = app.ui.tableProd;
    const QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(2), QHeaderView::Stretch);
    const int stock = 11;
    ASSERT_EQ(table->item(0, stock)->text(), u"1487,5"_s);
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
    EXPECT_LE(header->sectionViewportPosition(stock) + header->sectionSize(stock), table->viewport()->width())
        << "the stock column ends inside the visible table";
    // Every figure fits its column: none is cut.
    for (const int columna : {1, 5, 6, 7, 8, 9, 10, 11, 13}) {
        const QString texto = table->item(0, columna)->text();
        EXPECT_GE(header->sectionSize(columna), table->fontMetrics().horizontalAdvance(texto)) << columna;
    }
}

TEST_F(Tables, AClickOnTheOptionButtonOpensItsMenu)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"C1"_s}, {u"producto"_s, u"YERBA"_s}});
    BrantelApp app;
    app.refresh(u"producto"_s);
    QPushButton* boton = mw::opcion(app.ui.tableProd, 0);
    ASSERT_NE(boton, nullptr);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));

    // Twice: the first press makes the menu, the second finds it made.
    for (int vez = 0; vez < 2; ++vez) {
        QString titulo;
        QStringList textos;
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                titulo = menu->title();
                for (const QAction* action : menu->actions())
                    textos << action->text();
                menu->close();
            }
        });
        QTest::mouseClick(boton, Qt::LeftButton);
        EXPECT_EQ(titulo, u"Opciones"_s) << vez;
        EXPECT_EQ(textos, (QStringList{u"Editar"_s, u"Eliminar"_s})) << vez;
    }
}

TEST_F(Tables, ARowsOptionButtonServesTheRecordOnItsRow)
{
    // The buttons of rows that leave the table serve the next rows: each acts on its new row.
    mw::productos(60);
    BrantelApp app;
    app.refresh(u"producto"_s);
    QTableWidget* table = app.ui.tableProd;
    QSet<QPushButton*> botones;
    for (int r = 0; r < table->rowCount(); ++r)
        botones << mw::opcion(table, r);
    ASSERT_EQ(botones.size(), 50);
    app.ui.searchProd->setText(u"zzzz"_s);
    ASSERT_EQ(table->rowCount(), 0);
    app.ui.searchProd->setText(u"p05"_s);
    ASSERT_EQ(mw::columna(table, 1).size(), 10);
    for (int r = 0; r < table->rowCount(); ++r) {
        EXPECT_TRUE(botones.contains(mw::opcion(table, r))) << r;
        EXPECT_TRUE(mw::opcion(table, r)->isVisibleTo(table)) << r;
        EXPECT_EQ(mw::acciones(table, r), (QStringList{u"Editar"_s, u"Eliminar"_s}));
    }

    testkit::prompter().answerChoice(0); // "Sí"
    mw::elegir(table, 3, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar Producto P053?"_s);
    EXPECT_TRUE(Database().search_all(u"SELECT id FROM productos WHERE codigo = 'P053'"_s).isEmpty());
    EXPECT_EQ(Database().search_all(u"SELECT count(*) FROM productos"_s), (Rows{{59LL}}));
}

TEST_F(Tables, SalesShowTheirTotalsAndTheSumWithTwoDecimals)
{
    SQLite::Database con = mw::conexion();
    con.exec("INSERT INTO ventas (fecha, n_venta, tipo, subtotal, descuento, recargo, total, met_pago) VALUES "
             "('2024-05-01 10:00:00', 1, 'Precio Minorista', 260, 10, 0, 250, 'Efectivo'),"
             "('2024-05-02 11:30:00', 2, 'Precio Mayorista', 1.25, 0, 0.25, 1.5, 'Débito'),"
             "('2024-05-03 09:00:00', 3, 'Precio Minorista', NULL, NULL, NULL, NULL, 'Efectivo')");

    BrantelApp app;
    app.refresh(u"ventas"_s);
    QTableWidget* table = app.ui.tableSells;
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(mw::fila(table, 0), (QStringList{u"01/05/2024 10:00"_s, u"1"_s, u"Precio Minorista"_s, u"$ 260,00"_s,
                                               u"$ 10,00"_s, u"$ 0,00"_s, u"$ 250,00"_s, u"Efectivo"_s, u""_s}))
        << "a sale without an electronic invoice leaves its column empty";
    EXPECT_EQ(mw::fila(table, 1)[6], u"$ 1,50"_s);
    EXPECT_EQ(mw::fila(table, 2)[6], u""_s);
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 251,50"_s);
    EXPECT_EQ(mw::acciones(table, 0), QStringList{u"Eliminar"_s});
    EXPECT_EQ(table->horizontalHeader()->sectionSize(0), 80);
    EXPECT_EQ(table->horizontalHeader()->sectionSize(3), 320);

    // An empty first load empties the table and the label.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM ventas"_s));
    app.refresh(u"ventas"_s);
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(app.ui.totalVentas->text(), u"$ 0,00"_s);
    EXPECT_TRUE(app.no_more_data);
}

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
    EXPECT_EQ(mw::fila(app.ui.tableSupp, 0),
              (QStringList{u"Arcor SAIC"_s, u"Arcor"_s, u"30-1-9"_s, u"Ruta 9"_s, u"Arroyito"_s, u"222"_s, QString(),
                           u"Responsable Inscripto"_s, u"activo"_s}));
    EXPECT_EQ(mw::fila(app.ui.tableCli, 0), (QStringList{u"ANA"_s, u"30111222"_s, u"Consumidor Final"_s, u"Calle 1"_s,
                                                         u"Centro"_s, u"Salta"_s, u"111"_s, u"a@b.c"_s}));
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 170}, {2, 280}, {4, 170}})
        EXPECT_EQ(app.ui.tableSupp->horizontalHeader()->sectionSize(column), width) << column;
    for (const auto& [column, width] : {std::pair{0, 80}, {1, 170}, {2, 200}, {3, 280}, {5, 170}, {6, 250}})
        EXPECT_EQ(app.ui.tableCli->horizontalHeader()->sectionSize(column), width) << column;
}

// "Editar" and "Eliminar" act on the row whose menu was used, and reach the record by the id the
// row keeps, also when another record has the same name.
TEST_F(Tables, RowMenusActOnTheirOwnRecordById)
{
    for (const char* localidad : {"Norte", "Sur", "Este"})
        mw::insertar(u"clientes"_s, {{u"nombre"_s, u"PEREZ"_s}, {u"localidad"_s, QString::fromUtf8(localidad)}});

    BrantelApp app;
    app.refresh(u"cliente"_s);
    QTableWidget* table = app.ui.tableCli;
    table->setCurrentCell(0, 1);
    mw::elegir(table, 1, u"Editar"_s);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_TRUE(app.actualizar_cliente->isVisible());
    EXPECT_EQ(app.actualizar_cliente->nombre(), u"PEREZ"_s);
    EXPECT_EQ(app.actualizar_cliente->record_id(), QVariant(2LL));

    testkit::prompter().answerChoice(0);
    table->setCurrentCell(0, 1);
    mw::elegir(table, 2, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar PEREZ?"_s);
    EXPECT_EQ(mw::columna(table, 5), (QStringList{u"Norte"_s, u"Sur"_s}));

    testkit::prompter().answerChoice(1);
    mw::elegir(table, 0, u"Eliminar"_s);
    EXPECT_EQ(table->rowCount(), 2);
}

TEST_F(Tables, DeletingASaleGivesItsStockBackAndDropsItsAccountMovements)
{
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Yerba"_s}, {u"stock"_s, 10.0}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    MovimientoCuentaCorriente cargo;
    cargo.cliente_id = 1;
    cargo.haber = 30.0;
    cargo.metodo_pago = u"Cta. Corriente"_s;
    const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Cta. Corriente"_s},
                                                       {u"subtotal"_s, 30.0},
                                                       {u"descuento"_s, 0.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, 30.0}},
                                                      {{u"A1"_s, u"Yerba"_s, u"15.0"_s, u"2"_s}}, cargo);
    ASSERT_FALSE(venta.error);

    BrantelApp app;
    app.refresh(u"ventas"_s);
    ASSERT_EQ(app.ui.tableSells->rowCount(), 1);
    testkit::prompter().answerChoice(0);
    mw::elegir(app.ui.tableSells, 0, u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().last().text, u"¿Estás seguro de eliminar esta venta?"_s);
    EXPECT_EQ(app.ui.tableSells->rowCount(), 0);
    Database db;
    EXPECT_EQ(db.search_all(u"SELECT stock, salidas FROM productos"_s), (Rows{{10.0, 0.0}}));
    EXPECT_TRUE(db.search_all(u"SELECT id FROM registros_ventas"_s).isEmpty());
    EXPECT_TRUE(db.search_all(u"SELECT id FROM cuenta_corriente"_s).isEmpty());
}

} // namespace
