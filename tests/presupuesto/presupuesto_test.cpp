// The quote window driven as a user does (search, add, merge, delete, quantity within the stock,
// new product, reset on close) on a real database file, and its document on the recording back end
// and as a real PDF.
#include "core/formato.h"
#include "mainwindow/mainwindow.h"
#include "products/productos.h"
#include "sales/presupuesto.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/quanty.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using korvent::pdf::Grabadora;
using korvent::pdf::Operacion;
using ::testing::HasSubstr;

namespace {

// Lists the messages recorded by the scripted prompter, each as "title|text". The list grows
// during a test, so a test compares the whole list when one message is expected and uses last()
// after several.
QStringList cajas()
{
    return testkit::prompter().messages();
}

// Reads a row as one string per column. A cell with no item gives "<sin celda>", so a gap shows up
// as a mismatch in the comparison and not as a null dereference.
QStringList filaDe(const QTableWidget* tabla, int fila)
{
    QStringList textos;
    for (int c = 0; c < tabla->columnCount(); ++c)
        textos << (tabla->item(fila, c) ? tabla->item(fila, c)->text() : u"<sin celda>"_s);
    return textos;
}

class Quote : public ::testing::Test
{
protected:
    // Runs after the constructor of w, so the window already exists when the database is prepared
    // and these rows are inserted. The stocks 10, 0 and 5 matter: AZU2 can be quoted but never has
    // enough for a quantity change, and TE3 gives an exact limit.
    void SetUp() override
    {
        mw::baseDeDatos();
        // ejecutar_cons gives a true value on failure, which is why success is written as
        // ASSERT_FALSE throughout.
        ASSERT_FALSE(Database().ejecutar_cons(
            u"UPDATE configuracion SET empresa = 'Almacén Peña', direccion = 'Av. de Mayo 1', cuit = '30-1-2'"_s));
        ASSERT_FALSE(Database().ejecutar_cons(
            u"INSERT INTO productos (codigo, producto, precio_venta, precio_may, stock) VALUES "
            u"('YER1', 'YERBA MATE', 1500, 1400, 10), ('AZU2', 'AZÚCAR', 1234.5, 1200, 0), "
            u"('TE3', 'TÉ EN SAQUITOS', 33.3, 30, 5)"_s));
    }

    /// Types @p texto into the search field as a user does.
    void buscar(const QString& texto)
    {
        // keyClicks adds to the text already in the field, so without the clear a second search
        // would look for both texts joined.
        w.buscador()->clear();
        QTest::keyClicks(w.buscador(), texto);
    }

    /// Searches @p codigo, clicks its row and adds it with quantity @p q.
    void agregar(const QString& codigo, double q = 1)
    {
        buscar(codigo);
        // An ASSERT inside a helper leaves only the helper: the calling test goes on. The click
        // takes the first match, so the text passed should put the wanted product in row 0.
        ASSERT_GE(w.tableSearch()->rowCount(), 1);
        clicEnFila(0);
        w.cantidad()->setValue(q);
        w.btnAgregar()->click();
    }

    // Emits the table's signal directly in place of a mouse event, so the window need not be
    // visible. The row must exist in the current search results.
    void clicEnFila(int fila) { emit w.tableSearch()->cellClicked(fila, 1); }

    // Lives for one test, as the fixture is built anew for each. Tests that generate or close
    // several times reuse this same object, so they depend on it emptying itself.
    Presupuesto w;
};

TEST_F(Quote, BuscarAgregarYFusionar)
{
    // Lower-case text finds the upper-case code. The row shows code, name, price of the current
    // type and stock.
    buscar(u"yer"_s);
    ASSERT_EQ(w.tableSearch()->rowCount(), 1);
    EXPECT_EQ(filaDe(w.tableSearch(), 0), (QStringList{u"YER1"_s, u"YERBA MATE"_s, u"$ 1.500,00"_s, u"10"_s}));
    EXPECT_EQ(w.tableSearch()->columnWidth(1), 220);

    clicEnFila(0);
    w.btnAgregar()->click();
    // Same code and same price type as the line added just before with quantity 1, so the two
    // merge: 1 + 2 = 3, and 3 x 1500 = 4500.
    agregar(u"YER1"_s, 2);
    ASSERT_EQ(w.tableSubtotal()->rowCount(), 1);
    EXPECT_EQ(filaDe(w.tableSubtotal(), 0),
              (QStringList{u"YER1"_s, u"YERBA MATE"_s, u"$ 1.500,00"_s, u"3"_s, u"$ 4.500,00"_s}));
    // After an add: quantity 1, empty search, no selection.
    EXPECT_EQ(w.cantidad()->value(), 1);
    EXPECT_EQ(w.buscador()->text(), u""_s);
    EXPECT_EQ(w.tableSearch()->rowCount(), 0);
    EXPECT_TRUE(w.product_data().isEmpty());

    // Another price type gives a line of its own, so each line is its price times its quantity.
    w.tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    // The search has to be made again, because a change of price type empties the results. The
    // wholesale price is 1400, so the new line is 2 x 1400 = 2800, and the retail line keeps its
    // 4500.
    agregar(u"YER1"_s, 2);
    ASSERT_EQ(w.tableSubtotal()->rowCount(), 2);
    EXPECT_EQ(filaDe(w.tableSubtotal(), 1),
              (QStringList{u"YER1"_s, u"YERBA MATE"_s, u"$ 1.400,00"_s, u"2"_s, u"$ 2.800,00"_s}));
    EXPECT_EQ(filaDe(w.tableSubtotal(), 0)[4], u"$ 4.500,00"_s);

    // Adding never looks at the stock; a search that finds nothing leaves the table empty.
    agregar(u"AZU2"_s, 5);
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 3);
    buscar(u"no existe"_s);
    EXPECT_EQ(w.tableSearch()->rowCount(), 0);
    EXPECT_EQ(w.tableSearch()->columnWidth(0), 140);
}

TEST_F(Quote, SinSeleccionYCambioDeTipo)
{
    w.btnAgregar()->click();
    EXPECT_EQ(cajas(), QStringList{u"Error|Elegí un producto primero"_s});
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 0);

    // A product clicked before a change of price type stays selected, at the price shown then.
    buscar(u"TE3"_s);
    clicEnFila(0);
    w.tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    EXPECT_EQ(w.tableSearch()->rowCount(), 0);
    EXPECT_FALSE(w.product_data().isEmpty());
    w.btnAgregar()->click();
    // The wholesale price of TE3 is 30, so 33,30 shows that the line uses the price held since the
    // click and does not look it up again.
    EXPECT_EQ(filaDe(w.tableSubtotal(), 0)[2], u"$ 33,30"_s);
}

TEST_F(Quote, EliminarLineasElegidas)
{
    // Four adds make three lines, as the second YER1 merges into the first. The wholesale YER1
    // then becomes row 3, after YER1, AZU2 and TE3 in rows 0 to 2.
    for (const char* codigo : {"YER1", "AZU2", "TE3", "YER1"})
        agregar(QString::fromUtf8(codigo), 1);
    w.tipoPrecio()->setCurrentText(u"Precio Mayorista"_s);
    agregar(u"YER1"_s, 1);
    ASSERT_EQ(w.tableSubtotal()->rowCount(), 4);
    w.btnEliminar()->click();
    EXPECT_EQ(cajas(), QStringList{u"¡Atención!|Elegí primero los ítems a eliminar"_s});
    w.tableSubtotal()->selectRow(1);
    // With multiple selection the next selectRow adds row 3 to row 1 instead of replacing it.
    w.tableSubtotal()->setSelectionMode(QAbstractItemView::MultiSelection);
    w.tableSubtotal()->selectRow(3);
    w.btnEliminar()->click();
    // The chosen rows are not adjacent: once row 1 is gone, the old row 3 is row 2. Deletion has
    // to allow for that shift, or it would take the wrong line. YER1 at retail price and TE3 must
    // remain.
    ASSERT_EQ(w.tableSubtotal()->rowCount(), 2);
    EXPECT_EQ(filaDe(w.tableSubtotal(), 0)[0], u"YER1"_s);
    EXPECT_EQ(filaDe(w.tableSubtotal(), 1)[0], u"TE3"_s);
}

TEST_F(Quote, CantidadDentroDelStock)
{
    agregar(u"AZU2"_s, 3); // stock 0: adding is allowed
    agregar(u"TE3"_s, 1);  // stock 5
    w.btnCantidad()->click();
    EXPECT_EQ(cajas(), QStringList{u"¡Atención!|Elegí un ítem a modificar"_s});

    w.tableSubtotal()->setCurrentCell(0, 0);
    w.btnCantidad()->click();
    EXPECT_TRUE(w.quanty().isVisible());
    // The new quantity is compared with the stock, not with the quantity in the line: 1 is more
    // than a stock of 0, so it is refused although the line already holds 3.
    w.quanty().cantidadDialog()->setValue(1);
    w.quanty().btnAplicar()->click();
    EXPECT_EQ(cajas().last(), u"¡Atención!|No tenés ese stock disponible"_s);
    EXPECT_EQ(filaDe(w.tableSubtotal(), 0)[3], u"3"_s);
    // A refusal also closes the quantity dialog and puts its value back to 0, while the line keeps
    // its old quantity.
    EXPECT_FALSE(w.quanty().isVisible());
    EXPECT_EQ(w.quanty().cantidadDialog()->value(), 0);

    // Exactly the stock is accepted.
    w.tableSubtotal()->setCurrentCell(1, 0);
    // The dialog is not opened again here: applying acts on the current row of the quote table,
    // which is why setCurrentCell comes first.
    w.quanty().cantidadDialog()->setValue(5);
    w.quanty().btnAplicar()->click();
    EXPECT_EQ(filaDe(w.tableSubtotal(), 1)[3], u"5"_s);
    // The subtotal is worked out again from the line's price: 5 x 33,30 = 166,50.
    EXPECT_EQ(filaDe(w.tableSubtotal(), 1)[4], u"$ 166,50"_s);

    // A product gone from the store: "Error: …" and the line stays.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM productos WHERE codigo = 'TE3'"_s));
    // A quantity of 1 would have fitted the old stock of 5, so the failure shows that the product
    // is looked up when the quantity is applied, not when it was added.
    w.quanty().cantidadDialog()->setValue(1);
    w.quanty().btnAplicar()->click();
    EXPECT_TRUE(cajas().last().startsWith(u"¡Atención!|Error: "_s)) << cajas().last().toStdString();
    EXPECT_EQ(filaDe(w.tableSubtotal(), 1)[3], u"5"_s);
}

TEST_F(Quote, NuevoProductoYCierre)
{
    w.btnNuevoProducto()->click();
    EXPECT_TRUE(w.add_new_prod().isVisible());
    w.add_new_prod().boton_guardar()->click();
    EXPECT_EQ(cajas(), QStringList{u"¡Atención!|Código y Producto son necesarios"_s});
    EXPECT_TRUE(w.add_new_prod().isVisible());
    // The fields are found by object name: lineEdit_2 takes the code and lineEdit the product
    // name. findChild returns null for an unknown name, so renaming either field in the form
    // breaks this test.
    w.add_new_prod().findChild<QLineEdit*>(u"lineEdit_2"_s)->setText(u"NUEVO1"_s);
    w.add_new_prod().findChild<QLineEdit*>(u"lineEdit"_s)->setText(u"fideos"_s);
    w.add_new_prod().boton_guardar()->click();
    EXPECT_FALSE(w.add_new_prod().isVisible());
    buscar(u"nuevo"_s);
    EXPECT_EQ(w.tableSearch()->rowCount(), 1);

    agregar(u"YER1"_s, 2);
    w.show();
    w.close();
    // Closing drops the lines, the quantity and the selected product, so the same object starts
    // empty when it is shown again.
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 0);
    EXPECT_EQ(w.cantidad()->value(), 1);
    EXPECT_TRUE(w.product_data().isEmpty());
}

/// The document on the recording back end: the folder chooser answers with the working folder.
class Documento : public Quote
{
protected:
    Grabadora& generar(int lineas)
    {
        // Fills the quote table directly, without search or database. The five columns are code,
        // name, price, quantity and subtotal, and each line is worth 2 x 10 = 20, so n lines must
        // total 20n.
        for (int i = 0; i < lineas; ++i) {
            const int fila = w.tableSubtotal()->rowCount();
            w.tableSubtotal()->insertRow(fila);
            const QString celdas[] = {u"C%1"_s.arg(i), u"Artículo %1"_s.arg(i + 1), u"$ 10,00"_s, u"2"_s, u"$ 20,00"_s};
            for (int c = 0; c < 5; ++c)
                w.tableSubtotal()->setItem(fila, c, new QTableWidgetItem(celdas[c]));
        }
        auto& grabaciones = testkit::recordPdfs();
        // Drops the recordings of earlier calls, so the count below speaks of this click alone. It
        // also ends the use of any reference returned before: a caller must finish with one
        // document before generating the next.
        grabaciones.clear();
        // The answer must be set before the click, because the folder is asked for while the click
        // is being handled.
        testkit::prompter().answerPath(QString::fromStdString(testkit::workDir().string()));
        w.btnGenerar()->click();
        EXPECT_EQ(grabaciones.size(), 1u);
        return *grabaciones.back();
    }
};

TEST_F(Documento, FilasYHojas)
{
    struct Caso
    {
        int lineas;
        int paginas;
        double yTotal;
    };
    for (const Caso caso : {Caso{0, 1, 82}, Caso{1, 1, 88}, Caso{32, 2, 10}, Caso{33, 2, 16}, Caso{77, 3, 16}}) {
        testkit::prompter().reset();
        Grabadora& g = generar(caso.lineas);
        EXPECT_EQ(g.paginas(), caso.paginas) << caso.lineas;
        const Operacion* total = g.buscar("Total:");
        ASSERT_TRUE(total);
        EXPECT_EQ(total->pagina, caso.paginas) << caso.lineas;
        EXPECT_EQ(total->y, caso.yTotal) << caso.lineas;
        EXPECT_EQ(g.todas("DOCUMENTO NO VÁLIDO COMO FACTURA").size(), static_cast<std::size_t>(caso.paginas))
            << "every page says it is no invoice";
        // The amount goes through the same formatter as the window, so 77 lines must show 1540 in
        // money format. With no lines the total is still printed, as zero.
        EXPECT_TRUE(g.buscar(formato::dinero(20 * caso.lineas, u"$"_s).toStdString()));
        if (caso.lineas >= 32) {
            EXPECT_EQ(g.buscar("Artículo 32")->y, 268);
            EXPECT_EQ(g.buscar("Artículo 32")->pagina, 1);
        }
        if (caso.lineas >= 33) {
            EXPECT_EQ(g.buscar("Artículo 33")->pagina, 2);
            EXPECT_EQ(g.buscar("Artículo 33")->y, 10);
        }
        if (caso.lineas == 77) {
            EXPECT_EQ(g.buscar("Artículo 76")->y, 268);
            EXPECT_EQ(g.buscar("Artículo 77")->pagina, 3);
        }
        // Written: the window is emptied and closed.
        EXPECT_EQ(w.tableSubtotal()->rowCount(), 0);
        EXPECT_EQ(cajas().last(), u"Presupuesto generado|El presupuesto se generó correctamente"_s);
    }
}

TEST_F(Documento, Cabecera)
{
    Grabadora& g = generar(1);
    EXPECT_EQ(describir(*g.buscar("Presupuesto")), "p1 celda (10, 10) 190x10 Helvetica-Bold 14 C 'Presupuesto'");
    EXPECT_EQ(g.buscar("Almacén Peña")->x, 12);
    EXPECT_EQ(g.buscar("CUIT: 30-1-2")->y, 35);
    // SetUp gives no value for this field, and an empty one is printed as a dash.
    EXPECT_EQ(g.buscar("IIBB: -")->y, 56);
    EXPECT_EQ(g.buscar("Días de validez: 15")->x, 102);
    EXPECT_EQ(describir(*g.buscar("2")), "p1 celda (10, 82) 20x6 Helvetica 8 L borde=LTRB '2'");
    // With one line of 2 x 10, the same amount appears twice: as the line's subtotal and as the
    // total.
    EXPECT_TRUE(g.buscar("$ 10,00") && g.todas("$ 20,00").size() == 2);
}

TEST_F(Documento, SinEmpresaCanceladoOFalloConservanLasLineas)
{
    for (int i = 0; i < 2; ++i) {
        const int fila = w.tableSubtotal()->rowCount();
        w.tableSubtotal()->insertRow(fila);
        for (int c = 0; c < 5; ++c)
            w.tableSubtotal()->setItem(fila, c, new QTableWidgetItem(c == 2 || c == 3 ? u"1.0"_s : u"X"_s));
    }
    // Cancelled folder choice.
    w.show();
    // No folder answer has been set, which the prompter treats as a cancelled choice. The lines
    // and the open window must survive, so the user can try again.
    w.btnGenerar()->click();
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_THAT(cajas().last().toStdString(), HasSubstr("no se guardó"));

    // A folder that cannot be made.
    testkit::writeFile(testkit::workDir() / "archivo", "x");
    // "archivo" is a regular file, so no folder can be created below it.
    testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / "archivo" / "sub").string()));
    w.btnGenerar()->click();
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 2);
    EXPECT_TRUE(cajas().last().startsWith(u"¡Atención!|Error inesperado: "_s)) << cajas().last().toStdString();

    // No business name.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET empresa = ''"_s));
    w.btnGenerar()->click();
    // The message is about the missing name although no new folder answer was given, so the name
    // is checked before the folder can cause a failure.
    EXPECT_EQ(cajas().last(), u"¡Atención!|No hay nombre de la empresa configurado, por favor configurá el nombre de "
                              u"la empresa en ajustes, pestaña 'Facturación'"_s);
    EXPECT_EQ(w.tableSubtotal()->rowCount(), 2);
    EXPECT_TRUE(w.isVisible());
}

TEST_F(Quote, PdfReal)
{
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET inicio_actividades = '2015-03-01'"_s));
    agregar(u"AZU2"_s, 2);
    agregar(u"TE3"_s, 1);
    // Neither level of this folder is made by the test: generating has to create both.
    const auto carpeta = testkit::workDir() / "presupuestos" / "nueva";
    for (int vez = 0; vez < 2; ++vez) {
        // The first document emptied the window, so the second needs a line of its own.
        if (vez == 1)
            agregar(u"YER1"_s, 1);
        testkit::prompter().answerPath(QString::fromStdString(carpeta.string()));
        w.btnGenerar()->click();
    }
    std::vector<std::filesystem::path> archivos;
    for (const auto& e : std::filesystem::directory_iterator(carpeta))
        archivos.push_back(e.path());
    // directory_iterator gives no fixed order. After sorting, the first name must belong to the
    // first document, whose total is 2 x 1234,50 + 33,30 = 2502,30.
    std::sort(archivos.begin(), archivos.end());
    ASSERT_EQ(archivos.size(), 2u); // made in the same second, both kept
    const std::string texto = testkit::pdfText(archivos[0]);
    for (const char* esperado :
         {"Presupuesto", "Almacén Peña", "Dirección: Av. de Mayo 1", "AZÚCAR", "$ 1.234,50", "$ 2.469,00",
          "TÉ EN SAQUITOS", "$ 33,30", "Total:", "$ 2.502,30", "Este comprobante no tiene validez fiscal.",
          "DOCUMENTO NO VÁLIDO COMO FACTURA", "Inicio de actividades: 01/03/2015"})
        EXPECT_THAT(texto, HasSubstr(esperado));
    // The start date is stored as year-month-day and must be printed only as day/month/year.
    EXPECT_THAT(texto, ::testing::Not(HasSubstr("2015-03-01")));
}

} // namespace
