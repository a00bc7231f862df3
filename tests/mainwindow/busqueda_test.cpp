// What the search bars show to a shopkeeper: the no-match line on every page, accents and case
// ignored both ways, and a search that replaces the filter box in force.
#include "mainwindow.h"

#include "products/searchproductprice.h"
#include "products/updatestock.h"
#include "sales/presupuesto.h"
#include "sales/sells.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The database is prepared before each test body, and so before any row is inserted and before
// BrantelApp is built.
class Busqueda : public ::testing::Test
{
protected:
    void SetUp() override { mw::baseDeDatos(); }
};

/// The no-match line over @p table, or nullptr.
const QLabel* aviso(const TablaRegistros* table)
{
    // isVisibleTo is asked instead of isVisible because these tests never show the window:
    // isVisible would be false for every label, while isVisibleTo tells whether it would appear if
    // the table did.
    const auto* label = table->viewport()->findChild<QLabel*>(BrantelApp::kSinResultados, Qt::FindDirectChildrenOnly);
    return label != nullptr && label->isVisibleTo(table) ? label : nullptr;
}

TEST_F(Busqueda, NoMatchEmptiesEveryPageWithAnItalicLineUntilTheNextRows)
{
    // Each table gets one record containing an "a" (YERBA, SERENISIMA, ANA), so the same first
    // search gives exactly one row on every page.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"P1"_s}, {u"producto"_s, u"YERBA"_s}});
    mw::insertar(u"proveedores"_s, {{u"razon_social"_s, u"LA SERENISIMA"_s}, {u"nombre"_s, u"SERENISIMA"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}});
    BrantelApp app;
    struct Pagina
    {
        QLineEdit* campo;
        TablaRegistros* tabla;
    };
    for (const Pagina& p : {Pagina{app.ui.searchProd, app.ui.tableProd}, Pagina{app.ui.searchProv, app.ui.tableSupp},
                            Pagina{app.ui.searchCli, app.ui.tableCli}}) {
        SCOPED_TRACE(p.tabla->objectName().toStdString());
        p.campo->setText(u"a"_s); // rows first: the no-match line must replace them
        ASSERT_EQ(p.tabla->rowCount(), 1);
        EXPECT_EQ(aviso(p.tabla), nullptr);

        // The same table goes from one row to none, and the line quotes the text as typed. The
        // label is looked up again in each check, since it may come and go between searches.
        p.campo->setText(u"zzzz"_s);
        EXPECT_EQ(p.tabla->rowCount(), 0);
        ASSERT_NE(aviso(p.tabla), nullptr);
        EXPECT_EQ(aviso(p.tabla)->text(), u"Sin resultados para «zzzz»"_s);
        EXPECT_TRUE(aviso(p.tabla)->font().italic());

        // Clearing the field brings the row back and must also take the line away, or it would lie
        // over the records.
        p.campo->clear();
        EXPECT_EQ(p.tabla->rowCount(), 1);
        EXPECT_EQ(aviso(p.tabla), nullptr);
    }
}

TEST_F(Busqueda, AccentsAndCaseAreIgnoredBothWaysOnEveryPage)
{
    struct Par
    {
        QString tecleado;
        QString guardado;
        bool encuentra;
    };
    // Accents appear on the typed side, on the stored side or on both. The last two pairs must not
    // match: "mario" and "María" differ in a letter, as do "nuñes" and "Núñez", so only accents
    // and case may be ignored.
    const QList<Par> pares{
        {u"maria"_s, u"María"_s, true},  {u"MARÍA"_s, u"maria"_s, true},       {u"nunez"_s, u"Núñez"_s, true},
        {u"nuñez"_s, u"Núñez"_s, true},  {u"NÚÑEZ"_s, u"nunez"_s, true},       {u"cafe"_s, u"Café"_s, true},
        {u"café"_s, u"CAFE"_s, true},    {u"pinguino"_s, u"Pingüino"_s, true}, {u"jose"_s, u"JOSÉ LUIS"_s, true},
        {u"mario"_s, u"María"_s, false}, {u"nuñes"_s, u"Núñez"_s, false},
    };
    // One window serves all the pairs while the records are replaced beneath it, so each search
    // has to read the database again.
    BrantelApp app;
    for (const Par& par : pares) {
        SCOPED_TRACE((par.tecleado + u" / "_s + par.guardado).toStdString());
        // A false result is taken as success. The tables must be emptied for each pair, because a
        // record left from the previous one could match and change the count.
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos"_s));
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM proveedores"_s));
        ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM clientes"_s));
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"X1"_s}, {u"producto"_s, par.guardado}});
        mw::insertar(u"proveedores"_s, {{u"razon_social"_s, par.guardado}});
        mw::insertar(u"clientes"_s, {{u"nombre"_s, par.guardado}});
        const int esperadas = par.encuentra ? 1 : 0;
        app.search_bar_prod(par.tecleado);
        EXPECT_EQ(app.ui.tableProd->rowCount(), esperadas);
        app.search_bar_prov(par.tecleado);
        EXPECT_EQ(app.ui.tableSupp->rowCount(), esperadas);
        app.search_bar_cli(par.tecleado);
        EXPECT_EQ(app.ui.tableCli->rowCount(), esperadas);
    }
}

TEST_F(Busqueda, ASearchReplacesTheFilterAndClearsItsBox)
{
    mw::insertar(u"categorias"_s, {{u"nombre"_s, u"Bebidas"_s}});
    // The product is tied to id 1, the category inserted just above. AGUJAS has category 0, so the
    // filter on Bebidas leaves B1 alone.
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"B1"_s}, {u"producto"_s, u"AGUA"_s}, {u"categoria_id"_s, 1}});
    mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"AGUJAS"_s}, {u"categoria_id"_s, 0}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANA"_s}, {u"localidad"_s, u"Tandil"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"ANALIA"_s}, {u"localidad"_s, u"Azul"_s}});
    BrantelApp app;
    app.productos->click();
    app.filtroproductos->setCurrentText(u"Categorías"_s);
    // Choosing the filter type comes first, as it prepares the category box; picking Bebidas there
    // and calling combo_filtro_categoria then applies it.
    app.filter_producto();
    app.filtrocatcombo->setCurrentText(u"Bebidas"_s);
    app.combo_filtro_categoria();
    ASSERT_EQ(mw::columna(app.ui.tableProd, 1), QStringList{u"B1"_s});

    // "agu" is in both AGUA and AGUJAS. Had the search worked within the filter, only B1 would be
    // listed, so A1 coming back proves that the category no longer counts.
    app.ui.searchProd->setText(u"agu"_s);
    EXPECT_EQ(mw::columna(app.ui.tableProd, 1), (QStringList{u"A1"_s, u"B1"_s}));
    // The two pages clear their boxes differently: this one ends with nothing selected (-1), while
    // the locality box below returns to its "--Seleccionar--" entry.
    EXPECT_EQ(app.filtroproductos->currentIndex(), -1);
    EXPECT_FALSE(app.filtrocatcombo->isVisibleTo(&app));
    EXPECT_FALSE(app.current_filter.active);

    app.clientes->click();
    app.ui.comboLocalidad->setCurrentText(u"Tandil"_s);
    app.filter_localidad();
    ASSERT_EQ(mw::columna(app.ui.tableCli, 1), QStringList{u"ANA"_s});
    // ANALIA is from Azul, so its presence shows that the Tandil filter was dropped.
    app.ui.searchCli->setText(u"ana"_s);
    EXPECT_EQ(mw::columna(app.ui.tableCli, 1), (QStringList{u"ANA"_s, u"ANALIA"_s}));
    EXPECT_EQ(app.ui.comboLocalidad->currentText(), u"--Seleccionar--"_s);
    EXPECT_FALSE(app.current_filter.active);
}

/// The names of @p nombres that the rows of @p table show, in row order.
template <typename Tabla>
QStringList nombresEn(const Tabla* table, const QStringList& nombres)
{
    // Cells are compared whole and in any column, so the caller needn't know where a page puts the
    // name. A row with the name in two columns gives it twice.
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        for (const QString& celda : mw::fila(table, r))
            if (nombres.contains(celda))
                out << celda;
    return out;
}

// For plain lists every item is returned, not just the known names, so an unexpected entry makes
// the comparison fail.
QStringList nombresEn(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

TEST_F(Busqueda, PercentAndUnderscoreAreMatchedAsTypedInEverySearch)
{
    const QStringList nombres{u"DESCUENTO 50% OFF"_s, u"CABLE 500 MTS"_s, u"LATA_1"_s, u"LATA 1"_s};
    for (int i = 0; i < nombres.size(); ++i) {
        // The codes run from A1 to A4 and hold no percent sign, underscore or backslash, so a
        // match can come only from the names.
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"A"_s + QString::number(i + 1)}, {u"producto"_s, nombres[i]}});
        mw::insertar(u"proveedores"_s, {{u"razon_social"_s, nombres[i]}, {u"nombre"_s, nombres[i]}});
        mw::insertar(u"clientes"_s, {{u"nombre"_s, nombres[i]}});
    }
    BrantelApp app;
    // Every place where a typed text looks records up, and the names it lists for it.
    const QList<std::pair<const char*, std::function<QStringList(const QString&)>>> busquedas{
        {"products page",
         [&](const QString& t) {
             app.search_bar_prod(t);
             return nombresEn(app.ui.tableProd, nombres);
         }},
        {"suppliers page",
         [&](const QString& t) {
             app.search_bar_prov(t);
             // The suppliers were stored with the same text in both name fields, so one matching
             // row yields it twice and the comparison would fail without this.
             QStringList unicos = nombresEn(app.ui.tableSupp, nombres);
             unicos.removeDuplicates(); // trade name and legal name
             return unicos;
         }},
        {"customers page",
         [&](const QString& t) {
             app.search_bar_cli(t);
             return nombresEn(app.ui.tableCli, nombres);
         }},
        {"sale window",
         [&](const QString& t) {
             // The sale and quote windows list their matches in a table of their own, read here in
             // the same way as the pages.
             app.nueva_venta->buscar_prod(t);
             return nombresEn(app.nueva_venta->tableSearch(), nombres);
         }},
        {"quote window",
         [&](const QString& t) {
             app.presupuesto->buscar_prod(t);
             return nombresEn(app.presupuesto->tableSearch(), nombres);
         }},
        {"price lookup",
         [&](const QString& t) {
             // This dialog and the stock one fill a list widget, which is why the other overload
             // of nombresEn reads them.
             app.consultarPrecioProducto->update_product_name_list(t);
             return nombresEn(app.consultarPrecioProducto->product_name_list());
         }},
        {"stock dialog",
         [&](const QString& t) {
             app.stockUpdate->update_product_name_list(t);
             return nombresEn(app.stockUpdate->product_name_list());
         }},
    };
    // As wildcards, "%" and "_" would list every record, "50%" the cable too and "a_1" both cans.
    const QList<std::pair<QString, QStringList>> casos{
        {u"50%"_s, {u"DESCUENTO 50% OFF"_s}},
        {u"%"_s, {u"DESCUENTO 50% OFF"_s}},
        {u"a_1"_s, {u"LATA_1"_s}},
        {u"_"_s, {u"LATA_1"_s}},
        {u"%_"_s, {}},
        {u"\\"_s, {}},
    };
    // Seven searches times six texts make 42 checks, all on the same window. "%_" and the
    // backslash must find nothing: no name contains them, although "%_" read as a pattern would
    // fit every name.
    for (const auto& [donde, buscar] : busquedas)
        for (const auto& [texto, esperados] : casos)
            EXPECT_EQ(buscar(texto), esperados) << donde << ": " << texto.toStdString();
}

} // namespace
