// The voucher of a sale: the main window's voucher slots on a real database file, the voucher
// dialog, and its PDF on the recording back end and as a real file.
#include "invoice/invoicedialog.h"
#include "mainwindow/mainwindow.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace Qt::StringLiterals;
using korvent::pdf::Grabadora;
using korvent::pdf::Operacion;
using ::testing::HasSubstr;

namespace {

// Expected boxes are written as "title|text", the form in which the scripted prompter hands them
// back.
const QString kElegir = u"¡Atención!|Elegí una venta para generar el comprobante"_s;
const QString kEmpresa = u"¡Atención!|Faltan datos de la empresa por configurar, por favor configurá los datos de "
                         u"la empresa en ajustes, pestaña 'Facturación'"_s;

// Holds the boxes recorded since the prompter's last reset, so a test that provokes several in
// turn resets it in between to check each alone.
QStringList cajas()
{
    return testkit::prompter().messages();
}

// Gives each test its own main window over a prepared database, with a configured business. Tests
// store sales with venta and open the voucher with abrir, then look at the dialog, the boxes or
// the PDF.
class Comprobante : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mw::baseDeDatos();
        // A business name is stored by default because without one the voucher slot only warns and
        // the dialog stays shut.
        empresa(u"Almacén Peña"_s);
        // Built once its per-user files and database are in place.
        mApp = std::make_unique<BrantelApp>();
    }

    // Takes a QVariant so that a test can store NULL as well as an empty text. Address and CUIT
    // are always filled, which leaves the name as the only thing that varies.
    static void empresa(const QVariant& nombre)
    {
        // ejecutar_cons gives a true value on failure, hence ASSERT_FALSE. A failed ASSERT inside
        // a helper leaves only the helper, and the test goes on.
        ASSERT_FALSE(Database().ejecutar_cons(
            u"UPDATE configuracion SET empresa = ?, direccion = 'Av. de Mayo 1', cuit = '20-12345678-9'"_s, {nombre}));
    }

    /// A stored sale with @p lineas lines "Artículo n" of quantity 2 at 10.5 each.
    static void venta(int numero, const QString& fecha, double descuento, int lineas, double recargo = 0)
    {
        // Each line is worth 2 x 10.5 = 21, so two lines with discount 47 and surcharge 3.5 store
        // 42 - 47 + 3.5 = -1.5. No customer is set, which makes it a walk-in sale.
        mw::insertar(u"ventas"_s, {{u"fecha"_s, fecha},
                                   {u"n_venta"_s, numero},
                                   {u"descuento"_s, descuento},
                                   {u"recargo"_s, recargo},
                                   {u"total"_s, 21.0 * lineas - descuento + recargo}});
        // With zero lines the loop stores nothing and the sale is left as a header alone, the case
        // of VentaSinLineasNoAbreNada.
        for (int i = 1; i <= lineas; ++i)
            mw::insertar(u"registros_ventas"_s, {{u"fecha"_s, fecha},
                                                 {u"venta_num"_s, numero},
                                                 {u"codigo_producto"_s, u"C%1"_s.arg(i)},
                                                 {u"producto"_s, u"Artículo %1"_s.arg(i)},
                                                 {u"precio_venta"_s, 10.5},
                                                 {u"cantidad"_s, 2.0}});
    }

    /// Selects the sales table's row of sale @p numero and runs the voucher slot.
    void abrir(int numero)
    {
        // Sales are inserted straight into the database, so the table must be reloaded before the
        // row can be found.
        app().refresh(u"ventas"_s);
        TablaRegistros* tabla = app().ui.tableSells;
        // If no row carries the number, the selection is left as the reload left it and the slot
        // runs all the same.
        for (int r = 0; r < tabla->rowCount(); ++r)
            if (mw::texto(tabla, r, 2) == QString::number(numero))
                tabla->setCurrentCell(r, 2);
        app().invoice();
    }

    // The window's own dialog, the same object from one sale to the next, which is why tests can
    // check what survives a second opening or a close.
    invoiceDialog& dialogo() { return *app().invoiceDialog; }
    BrantelApp& app() { return *mApp; }

    std::unique_ptr<BrantelApp> mApp;
};

// Every label of the dialog, as it opens, shows its whole text.
TEST_F(Comprobante, NingunaEtiquetaSeCorta)
{
    venta(1, u"2024-05-03 14:20:11"_s, 0, 1);
    abrir(1);
    ASSERT_TRUE(dialogo().isVisible());
    // Sizes are measured only after the window is really on screen, when the layout has given the
    // labels their final widths.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo()));
    for (const QLabel* etiqueta : dialogo().findChildren<QLabel*>()) {
        // A hidden or empty label cuts nothing, and a wrapped one may use several lines, so its
        // width says nothing about lost text.
        if (!etiqueta->isVisible() || etiqueta->wordWrap() || etiqueta->text().isEmpty())
            continue;
        // Compares the room inside the label's margins with the width of its text in its own font.
        EXPECT_GE(etiqueta->contentsRect().width(), etiqueta->fontMetrics().horizontalAdvance(etiqueta->text()))
            << etiqueta->objectName().toStdString();
    }
}

TEST_F(Comprobante, SinVentaElegidaSoloAvisa)
{
    // No sale is stored, so the reloaded table has no row that could be selected.
    app().refresh(u"ventas"_s);
    app().invoice();
    EXPECT_EQ(cajas(), QStringList{kElegir});
    EXPECT_FALSE(dialogo().isVisible());
}

// A sale without lines is ignored in silence: neither a warning nor a window.
TEST_F(Comprobante, VentaSinLineasNoAbreNada)
{
    venta(7, u"2024-05-03 14:20:11"_s, 0, 0);
    abrir(7);
    EXPECT_TRUE(cajas().isEmpty());
    EXPECT_FALSE(dialogo().isVisible());
}

TEST_F(Comprobante, SinDatosDeLaEmpresaAvisa)
{
    venta(1, u"2024-05-03 14:20:11"_s, 0, 1);
    // An empty name and a NULL one must both count as not configured, even though address and CUIT
    // are present.
    for (const QVariant& nombre : {QVariant(u""_s), QVariant()}) {
        // Clears the box of the previous round, so the comparison below sees exactly one.
        testkit::prompter().reset();
        empresa(nombre);
        abrir(1);
        EXPECT_EQ(cajas(), QStringList{kEmpresa});
        EXPECT_FALSE(dialogo().isVisible());
    }
    // No settings row at all: the same warning, no crash.
    ASSERT_FALSE(Database().ejecutar_cons(u"DELETE FROM configuracion"_s));
    testkit::prompter().reset();
    abrir(1);
    EXPECT_EQ(cajas(), QStringList{kEmpresa});
}

TEST_F(Comprobante, LaVentaLlegaAlDialogo)
{
    venta(1, u"2024-05-03 14:20:11"_s, 150.5, 2);
    abrir(1);
    ASSERT_TRUE(dialogo().isVisible());
    // The stored "2024-05-03 14:20:11" reaches the dialog as yyyymmdd, without its time.
    EXPECT_EQ(dialogo().fecha(), u"20240503"_s);
    EXPECT_EQ(dialogo().descuento(), 150.5);
    ASSERT_EQ(dialogo().invData().size(), 2);
    // A line is held in the order code, name, price, quantity.
    EXPECT_EQ(dialogo().invData()[0], (Row{u"C1"_s, u"Artículo 1"_s, 10.5, 2.0}));
    EXPECT_EQ(dialogo().windowTitle(), u"Comprobante"_s);
    EXPECT_EQ(dialogo().groupBox_2()->title(), u"Comprobante de venta"_s);
    EXPECT_EQ(dialogo().factTipo()->currentText(), u"X"_s);
    // The negated OR demands that all three fields be disabled: one enabled field is enough to
    // fail.
    EXPECT_FALSE(dialogo().factTipo()->isEnabled() || dialogo().cliIva()->isEnabled()
                 || dialogo().factNum()->isEnabled());
    EXPECT_EQ(dialogo().cliIva()->text(), u"Consumidor final"_s);
    // The 24 jurisdictions, and none chosen for a sale without a customer.
    EXPECT_EQ(dialogo().cliPro()->count(), 24);
    // Two neighbouring positions pin the order of the list, accents included, besides its size.
    EXPECT_EQ(dialogo().cliPro()->itemText(4), u"Ciudad Autónoma de Buenos Aires"_s);
    EXPECT_EQ(dialogo().cliPro()->itemText(5), u"Córdoba"_s);
    EXPECT_EQ(dialogo().cliPro()->currentIndex(), -1);

    // A second sale while it is shown: the same window with the new sale; typed fields stay.
    dialogo().cliNom()->setText(u"José"_s);
    dialogo().cliPro()->setCurrentIndex(2);
    // Changing the currency before the second sale checks that the discount is still read as a
    // number behind a prefix longer than "$".
    mw::moneda(u"US$"_s);
    venta(2, u"2023-12-31 23:59:59"_s, 0, 1);
    abrir(2);
    EXPECT_EQ(dialogo().fecha(), u"20231231"_s);
    EXPECT_EQ(dialogo().descuento(), 0.0); // "US$0.0"
    // One line and not three: the new sale's lines replace the earlier ones.
    EXPECT_EQ(dialogo().invData().size(), 1);
    EXPECT_EQ(dialogo().cliNom()->text(), u"José"_s);
    EXPECT_EQ(dialogo().cliPro()->currentText(), u"Chaco"_s);

    // Closing clears it; the voucher mode stays.
    dialogo().close();
    EXPECT_TRUE(dialogo().invData().isEmpty());
    EXPECT_EQ(dialogo().cliNom()->text(), u""_s);
    EXPECT_EQ(dialogo().cliPro()->currentIndex(), -1);
    EXPECT_EQ(dialogo().factTipo()->currentText(), u"X"_s);
    EXPECT_FALSE(dialogo().factTipo()->isEnabled());
    // Closing empties this field but leaves it disabled. The voucher's default text returns only
    // with the next opening, checked below.
    EXPECT_EQ(dialogo().cliIva()->text(), u""_s);
    EXPECT_FALSE(dialogo().cliIva()->isEnabled());
    abrir(2);
    EXPECT_EQ(dialogo().cliIva()->text(), u"Consumidor final"_s);
}

// The slot reads date and amounts from the text shown in the selected row, so cells are spoiled
// one at a time to see which warning each gives.
TEST_F(Comprobante, ValoresIlegiblesDeLaFila)
{
    venta(1, u"2024-05-03 14:20:11"_s, 0, 1);
    app().refresh(u"ventas"_s);
    TablaRegistros* tabla = app().ui.tableSells;
    tabla->setCurrentCell(0, 2);
    struct Caso
    {
        // A table column. The list of texts that escribir rewrites starts at column 1, hence its
        // index columna - 1.
        int columna;
        QString texto;
        QString caja;
    };
    // A day that does not exist and an amount that is no number share one warning; a blank date
    // gets the general one. The boxes are compared by their beginning, so the detail after the
    // colon stays free.
    const Caso casos[] = {
        {1, u"31/02/2024 14:20"_s, u"¡Atención!|Error al procesar la fecha: "_s},
        {5, u"$diez"_s, u"¡Atención!|Error al procesar la fecha: "_s},
        {1, u"   "_s, u"¡Atención!|Error inesperado: "_s},
    };
    // What the row shows is changed in place, as no stored sale would show it.
    const auto escribir = [tabla](int columna, const QString& texto) {
        QStringList textos = mw::fila(tabla, 0);
        textos[columna - 1] = texto;
        tabla->modelo()->reescribir(0, textos);
    };
    for (const Caso& caso : casos) {
        // The good text is kept and put back at the end of the round, so each case has a single
        // bad cell.
        const QString antes = mw::texto(tabla, 0, caso.columna);
        escribir(caso.columna, caso.texto);
        testkit::prompter().reset();
        app().invoice();
        // ASSERT and not EXPECT, since the next line reads the first box.
        ASSERT_EQ(cajas().size(), 1);
        EXPECT_TRUE(cajas()[0].startsWith(caso.caja)) << cajas()[0].toStdString();
        EXPECT_FALSE(dialogo().isVisible());
        escribir(caso.columna, antes);
    }
}

TEST_F(Comprobante, TipoEscribeLaAlicuota)
{
    // A dialog on its own, without the main window or a stored sale.
    invoiceDialog d;
    for (const auto& [tipo, iva] : {std::pair{"A", "21"}, {"B", "21"}, {"C", "0"}}) {
        d.factTipo()->setCurrentText(QString::fromUtf8(tipo));
        // Called by hand after the choice, so the check covers the slot itself whatever signal
        // leads to it.
        d.comboTipo();
        EXPECT_EQ(d.cliIva()->text(), QString::fromUtf8(iva)) << tipo;
    }
    // The second number of the pair is the rate that comboTipo writes: 21 for "B".
    EXPECT_EQ(d.tipos_facturas().value(u"B"_s), qMakePair(6, 21));
    // In voucher mode "X" has no rate: cliIva keeps its text.
    d.clearData();
    d.init_dialog(u"20240503"_s, {}, 0, u"comprobante"_s);
    d.comboTipo();
    EXPECT_EQ(d.cliIva()->text(), u"Consumidor final"_s);
    // A tag of no mode only keeps the values ("factura" is the electronic-invoice mode).
    invoiceDialog otro;
    otro.init_dialog(u"20240101"_s, {}, 3, u"venta"_s);
    // The type list still stands on "A" and the field stays enabled, where the voucher mode would
    // have put "X" and disabled it.
    EXPECT_EQ(otro.factTipo()->currentText(), u"A"_s);
    EXPECT_TRUE(otro.cliIva()->isEnabled());
    EXPECT_EQ(otro.descuento(), 3.0);
}

/// The voucher of the dialog on the recording back end, the folder chooser answered with the
/// working folder.
class Dibujo : public Comprobante
{
protected:
    // Needs an open dialog, so abrir comes first. Returns the recording of the PDF that the click
    // has just drawn.
    Grabadora& generar()
    {
        // Recorder and folder answer must both be in place before the click, because the click
        // asks for the folder and draws the PDF in one go.
        auto& grabaciones = testkit::recordPdfs();
        testkit::prompter().answerPath(QString::fromStdString(testkit::workDir().string()));
        dialogo().aceptar()->click();
        EXPECT_EQ(grabaciones.size(), 1u);
        return *grabaciones.back();
    }
};

TEST_F(Dibujo, CajasYFilas)
{
    venta(1, u"2024-05-03 14:20:11"_s, 0, 1);
    abrir(1);
    Grabadora& g = generar();
    // Without a logo the business text starts at 12.
    EXPECT_EQ(describir(*g.buscar("Almacén Peña")), "p1 celda (12, 22) 188x5 Helvetica-Bold 10 L 'Almacén Peña'");
    EXPECT_EQ(g.buscar("CUIT: 20-12345678-9")->x, 12);
    // Business data that are not configured are printed as "-", and so are the customer fields
    // left empty below.
    EXPECT_TRUE(g.buscar("IIBB: -") && g.buscar("Inicio de actividades: -"));
    for (const char* texto :
         {"Nombre: - ", "Domicilio: - ", "Provincia: - ", "CUIT/DNI: - ", "Condición IVA: Consumidor final "})
        EXPECT_TRUE(g.buscar(texto)) << texto;
    // The sale's number and date, between the boxes and the lines.
    EXPECT_EQ(describir(*g.buscar("Venta N° 1")), "p1 celda (10, 70.5) 95x4.5 Helvetica-Bold 9 L 'Venta N° 1'");
    // The stored date is printed day first, on the same height as the sale number.
    EXPECT_EQ(g.buscar("Fecha: 03/05/2024")->y, 70.5);
    // The quantity 2.0 is printed as "2". The row starts at 82 and is 6 high, so it ends at 88,
    // where the discount is expected.
    EXPECT_EQ(describir(*g.buscar("2")), "p1 celda (10, 82) 20x6 Helvetica 8 L borde=LTRB '2'");
    EXPECT_TRUE(g.buscar("$ 10,50") && g.buscar("$ 21,00"));
    EXPECT_EQ(g.buscar("$ 0,00")->y, 88);
    // The line amount and the total read the same in a sale of one line, so the last match is
    // taken.
    EXPECT_EQ(g.todas("$ 21,00").back().y, 96); // the total
    // A surcharge of zero gets no line, whereas a discount of zero is still printed as "$ 0,00".
    EXPECT_FALSE(g.buscar("Recargo:"));
    EXPECT_TRUE(g.de(korvent::pdf::TipoOperacion::Imagen).empty());
    EXPECT_EQ(cajas(), QStringList{u"Comprobante generado|El comprobante se generó correctamente"_s});
    // Success closes the dialog and clears it; compare UnFalloDejaElDialogoAbiertoConSusDatos.
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_TRUE(dialogo().invData().isEmpty());
}

TEST_F(Dibujo, LogoDescuentoYRecargo)
{
    // The logo is looked for under the working folder when the PDF is made, so it can be added
    // after the window was built.
    std::filesystem::create_directories(testkit::workDir() / "assets/img");
    std::filesystem::copy_file(testkit::sourceDir() / "tests/korvent_pdf/data/logo.png",
                               testkit::workDir() / "assets/img/logo_empresa.png");
    venta(1, u"2024-05-03 14:20:11"_s, 47, 2, 3.5);
    abrir(1);
    Grabadora& g = generar();
    // The text moves right of the picture: 12 + 20 of logo + 0.5 of gap = 32.5.
    EXPECT_EQ(g.buscar("Almacén Peña")->x, 32.5);
    const auto imagenes = g.de(korvent::pdf::TipoOperacion::Imagen);
    ASSERT_EQ(imagenes.size(), 1u);
    // The first 26 characters end at the slash that opens the file's path; the rest depends on the
    // working folder of the run.
    EXPECT_EQ(describir(imagenes[0]).substr(0, 26), "p1 imagen (12, 22) 20x20 /");
    EXPECT_TRUE(g.buscar("-$ 47,00"));
    // The total is what the customer paid: 42 - 47 + 3.5.
    const Operacion* recargo = g.buscar("Recargo:");
    ASSERT_TRUE(recargo);
    EXPECT_TRUE(g.buscar("$ 3,50"));
    EXPECT_TRUE(g.buscar("-$ 1,50"));
    // Heights grow downwards, so these two checks demand the order discount, surcharge, total.
    EXPECT_LT(g.buscar("-$ 47,00")->y, recargo->y);
    EXPECT_LT(recargo->y, g.buscar("Total:")->y);
}

TEST_F(Dibujo, SesentaLineasEnVariasHojas)
{
    // Sixty lines of 21 make the 1.260,00 checked below, which also shows the thousands separator.
    venta(1, u"2024-05-03 14:20:11"_s, 0, 60);
    abrir(1);
    Grabadora& g = generar();
    EXPECT_EQ(g.paginas(), 2);
    // 32 rows on the first page (82 to 274), the 33rd at the top of the second.
    EXPECT_EQ(g.buscar("Artículo 32")->pagina, 1);
    const Operacion* fila33 = g.buscar("Artículo 33");
    // On the second page the 28 remaining rows run from 10 to 10 + 28 x 6 = 178, which leaves room
    // for the total and the legend.
    EXPECT_EQ(fila33->pagina, 2);
    EXPECT_EQ(fila33->y, 10);
    const Operacion* total = g.buscar("Total:");
    const Operacion* leyenda = g.buscar("Este comprobante no tiene validez fiscal. Es solo para fines internos.");
    EXPECT_EQ(total->pagina, 2);
    EXPECT_GT(total->y, g.buscar("Artículo 60")->y);
    EXPECT_GT(leyenda->y, total->y);
    EXPECT_TRUE(g.buscar("$ 1.260,00"));
    // Every page says it is no invoice, above the rows it does not move.
    const auto noFactura = g.todas("DOCUMENTO NO VÁLIDO COMO FACTURA");
    ASSERT_EQ(noFactura.size(), 2u);
    EXPECT_EQ(noFactura[1].pagina, 2);
    // The notice takes 5 to 10, just the strip above row 33, which starts at 10.
    EXPECT_EQ(describir(noFactura[1]), "p2 celda (10, 5) 190x5 Helvetica-Bold 9 C 'DOCUMENTO NO VÁLIDO COMO FACTURA'");
}

TEST_F(Comprobante, PdfRealYCancelacion)
{
    // Stored in ISO form; the end of the test checks that it is printed as 01/03/2015 and that the
    // stored form does not appear.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET inicio_actividades = '2015-03-01'"_s));
    venta(1, u"2024-05-03 14:20:11"_s, 5, 1);
    abrir(1);
    dialogo().cliNom()->setText(u"José Pérez"_s);

    // A cancelled folder choice writes nothing, shows nothing and clears the dialog.
    testkit::prompter().answerPath(u""_s);
    dialogo().aceptar()->click();
    EXPECT_TRUE(cajas().isEmpty());
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u""_s);

    // The cancelled attempt cleared the dialog, so the sale is opened and the name typed again.
    abrir(1);
    dialogo().cliNom()->setText(u"José Pérez"_s);
    const auto carpeta = testkit::workDir() / "vales";
    std::filesystem::create_directory(carpeta);
    for (int vez = 0; vez < 2; ++vez) {
        // The first round uses the dialog opened above, with the name typed. A finished voucher
        // closes it, so the second round opens it again and has no name.
        if (vez == 1)
            abrir(1);
        testkit::prompter().answerPath(QString::fromStdString(carpeta.string()));
        dialogo().aceptar()->click();
    }
    // Two vouchers in one second keep both files.
    std::vector<std::filesystem::path> archivos;
    for (const auto& e : std::filesystem::directory_iterator(carpeta))
        archivos.push_back(e.path());
    // Puts the first voucher in front, the one that has the name: an earlier time sorts first, and
    // within one second ".pdf" sorts before "_2.pdf".
    std::sort(archivos.begin(), archivos.end());
    ASSERT_EQ(archivos.size(), 2u);
    // Named after the sale and the moment, never "factura".
    EXPECT_THAT(archivos[0].filename().string(), ::testing::MatchesRegex("comprobante_1_[0-9]{8}-[0-9]{6}(_2)?\\.pdf"));
    const std::string texto = testkit::pdfText(archivos[0]);
    // Without its first letter the search catches "Factura" and "factura" alike, while the
    // upper-case "FACTURA" of the notice is still allowed.
    EXPECT_THAT(texto, ::testing::Not(HasSubstr("actura")));
    // The amounts follow the sale: one line of 21 less the discount of 5 leaves 16.
    for (const char* esperado :
         {"Comprobante de venta", "Venta N° 1", "Fecha: 03/05/2024", "Almacén Peña", "Dirección: Av. de Mayo 1",
          "Nombre: José Pérez", "Condición IVA: Consumidor final", "Artículo 1", "$ 21,00", "-$ 5,00",
          "Total:", "$ 16,00", "Este comprobante no tiene validez fiscal. Es solo para fines internos.",
          "DOCUMENTO NO VÁLIDO COMO FACTURA", "Inicio de actividades: 01/03/2015"})
        EXPECT_THAT(texto, HasSubstr(esperado));
    EXPECT_THAT(texto, ::testing::Not(HasSubstr("2015-03-01")));
}

TEST_F(Comprobante, SinFacturacionYConLaCondicionDelCliente)
{
    // Invoicing is off in this shop: the voucher is there all the same.
    ASSERT_FALSE(app().ui.crearFactura->isHidden());
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ferretería Sur SA"_s},
                                 {u"provincia"_s, u"Santa Fe"_s},
                                 {u"iva"_s, u"IVA Responsable Inscripto"_s}});
    // Neither province nor VAT condition is stored for this customer, so both fields must fall
    // back to their defaults.
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ana"_s}});
    struct Caso
    {
        // A null value stands for a sale without a customer, and an empty provincia means that no
        // province is chosen.
        QVariant cliente;
        QString condicion;
        QString provincia;
    };
    const Caso casos[] = {
        {u"Ferretería Sur SA"_s, u"IVA Responsable Inscripto"_s, u"Santa Fe"_s},
        {u"Ana"_s, u"Consumidor final"_s, u""_s},   // a customer without a condition
        {QVariant(), u"Consumidor final"_s, u""_s}, // a walk-in customer
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.condicion.toStdString());
        // A new number each round keeps the earlier sales in the table and makes the row to select
        // unique.
        venta(++numero, u"2024-05-03 14:20:11"_s, 0, 1);
        if (!c.cliente.isNull()) {
            // venta stores no customer, so the link is added afterwards, and the table is reloaded
            // only once it is there.
            ASSERT_FALSE(Database().ejecutar_cons(
                u"UPDATE ventas SET cliente_id = (SELECT id FROM clientes WHERE nombre = ?) WHERE n_venta = ?"_s,
                {c.cliente, numero}));
        }
        app().refresh(u"ventas"_s);
        for (int r = 0; r < app().ui.tableSells->rowCount(); ++r)
            if (app().ui.tableSells->texto(r, 2) == QString::number(numero))
                app().ui.tableSells->setCurrentCell(r, 2);
        // Clicks the real button instead of calling the slot as abrir does, which also checks that
        // the button leads to it.
        app().ui.crearFactura->click();
        ASSERT_TRUE(dialogo().isVisible());
        EXPECT_EQ(dialogo().cliIva()->text(), c.condicion);
        EXPECT_EQ(dialogo().cliPro()->currentText(), c.provincia);
        auto& grabaciones = testkit::recordPdfs();
        testkit::prompter().answerPath(QString::fromStdString(testkit::workDir().string()));
        dialogo().aceptar()->click();
        ASSERT_FALSE(grabaciones.empty());
        // The space at the end belongs to the printed text, as in the other customer fields.
        EXPECT_TRUE(grabaciones.back()->buscar((u"Condición IVA: "_s + c.condicion + u" "_s).toStdString()));
        EXPECT_TRUE(grabaciones.back()->buscar(u"Venta N° %1"_s.arg(numero).toStdString()));
    }
}

TEST_F(Comprobante, UnFalloDejaElDialogoAbiertoConSusDatos)
{
    // A logo that cannot be read.
    std::filesystem::create_directories(testkit::workDir() / "assets/img");
    // The file exists under the logo's name but holds plain text, so the failure comes while the
    // PDF is being made and not when the dialog opens.
    testkit::writeFile(testkit::workDir() / "assets/img/logo_empresa.png", "no es una imagen");
    venta(1, u"2024-05-03 14:20:11"_s, 0, 1);
    abrir(1);
    dialogo().cliNom()->setText(u"José"_s);
    testkit::prompter().answerPath(QString::fromStdString(testkit::workDir().string()));
    dialogo().aceptar()->click();
    // A single box, so the failure is not followed by the success message.
    ASSERT_EQ(cajas().size(), 1);
    EXPECT_TRUE(cajas()[0].startsWith(u"¡Atención!|Error inesperado: "_s)) << cajas()[0].toStdString();
    // Unlike a cancelled choice or a finished voucher, a failure keeps window, typed name and
    // lines, so the user can try again.
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u"José"_s);
    EXPECT_EQ(dialogo().invData().size(), 1);

    // A folder that cannot be written.
    std::filesystem::remove(testkit::workDir() / "assets/img/logo_empresa.png");
    // The first failure left its box and used up the round, so the second starts from a clean
    // prompter and needs its own answer.
    testkit::prompter().reset();
    // This folder is never created. The bad logo was removed first, so the folder is the only
    // cause left for a failure.
    testkit::prompter().answerPath(QString::fromStdString((testkit::workDir() / "no-existe").string()));
    // Pressed on the same dialog without opening the sale again, which works only because the
    // first failure kept its lines.
    dialogo().aceptar()->click();
    ASSERT_EQ(cajas().size(), 1);
    EXPECT_TRUE(cajas()[0].startsWith(u"¡Atención!|Error inesperado: "_s)) << cajas()[0].toStdString();
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().invData().size(), 1);
}

} // namespace
