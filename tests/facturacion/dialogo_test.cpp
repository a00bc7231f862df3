// The electronic invoice of a sale from the main window: the sales page's button, the voucher
// dialog in its electronic-invoice mode with the sale's customer, the run against the loopback tax
// authority off the window's thread, what the shopkeeper reads afterwards, and the sales page.
#include "impreso.h"
#include "negocio.h"

#include "core/errorlog.h"
#include "data/datatest.h"
#include "invoice/facturar.h"
#include "invoice/invoicedialog.h"
#include "korvent/utils/http.h"
#include "mainwindow/mainwindow.h"
#include "platform/fallasred.h"
#include "testkit/fakeserver.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

// The expected texts below spell this number out as well, so it cannot change here alone.
const std::string kCae = "76503461238743";

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

/// The boxes with buttons to choose from that were shown (questions and the success box).
QList<testkit::Shown> elecciones()
{
    // Filtering by op leaves out the progress window and the plain messages. That is why a success
    // shows as one entry here while messages() stays empty, and a failure the other way round.
    QList<testkit::Shown> out;
    for (const testkit::Shown& s : testkit::prompter().shown())
        if (s.op == u"choose"_s)
            out << s;
    return out;
}

// Each test gets a loopback service, a database with one sale, and a main window built on both.
// The tests drive the real widgets and then look at three places: what the prompter was shown,
// what the service received and what the database holds.
class FacturaDeVenta : public ::testing::Test
{
protected:
    // The order of these members matters: direcciones is built from afip, so afip comes first.
    // Destruction runs backwards, so the window goes first and the service it may still talk to
    // goes last.
    fakes::FakeAfip afip;
    negocio::Direcciones direcciones{afip};
    qint64 n_venta = 0;
    std::unique_ptr<BrantelApp> mApp;

    // The database and the settings are prepared before the first sale is stored, and the window
    // is created last, once the sale, the product and the service's first answer are in place.
    void SetUp() override
    {
        mw::baseDeDatos();
        negocio::preparar();
        errorlog::configure();
        // Two alfajores at 121 with a discount of 10; the product is stored at 10.5 % VAT.
        n_venta = vender({});
        // The product is inserted after the sale, so the stored line could not take its rate or
        // unit from this row. The first test still expects the invoice at 10.5 %, VAT code 4, so
        // invoicing must find the rate through the product's code.
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Alfajor"_s}, {u"iva"_s, 10.5}});
        // With 123 as the last number, the next invoice is 124, the number most tests below
        // expect.
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(123));
        mApp = std::make_unique<BrantelApp>();
    }

    /// Stores the sale of two alfajores (total 232) to the customer @p cliente_id (none: to nobody).
    static qint64 vender(const QVariant& cliente_id)
    {
        // The figures agree with one another: 2 × 121 = 242, less 10 of discount is 232. A null
        // cliente_id stores a sale to a walk-in customer, as the fixture's own sale is.
        const VentaRegistrada v = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Efectivo"_s},
                                                       {u"subtotal"_s, 242.0},
                                                       {u"descuento"_s, 10.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, 232.0},
                                                       {u"cliente_id"_s, cliente_id}},
                                                      {{u"A1"_s, u"Alfajor"_s, u"121"_s, u"2"_s}});
        EXPECT_FALSE(v.error) << v.mensaje.toStdString();
        return v.n_venta;
    }

    // The window holds one dialog for both of its modes, so whatever a test leaves open or typed
    // is still there at its next step. Many tests close it in between for that reason.
    invoiceDialog& dialogo() { return *mApp->invoiceDialog; }

    /// The service holds its CAE for invoice 124 until the returned promise is kept (20 s at the
    /// most); @p llego turns true once the request has arrived.
    std::promise<void> retenerCae(std::atomic<bool>& llego)
    {
        // The callback takes a copy of the shared_future, which a plain future would not allow. If
        // a test ends early and the promise is destroyed unkept, the wait ends at once, because an
        // abandoned promise also makes its future ready.
        std::promise<void> soltar;
        std::shared_future<void> suelto = soltar.get_future().share();
        // The callback runs away from the window's thread, hence the atomic flag. It holds llego
        // by reference, so the caller's variable must live until the request has been answered.
        afip.alRecibir("FECAESolicitar", [&llego, suelto] {
            llego = true;
            suelto.wait_for(std::chrono::seconds(20));
        });
        afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
        return soltar;
    }

    /// The sales page's row of sale @p venta.
    int filaDe(qint64 venta)
    {
        // Column 2 shows the sale's number. Rows are searched anew on each call because a refresh
        // may move them; −1 means that the sale is not listed, which the test of deletion relies
        // on.
        TablaRegistros* tabla = mApp->ui.tableSells;
        for (int r = 0; r < tabla->rowCount(); ++r)
            if (mw::texto(tabla, r, 2) == QString::number(venta))
                return r;
        return -1;
    }

    /// Selects the row of sale @p venta (the fixture's by default) and clicks @p boton of the sales page.
    void abrir(QPushButton* boton, qint64 venta = 0)
    {
        // The refresh comes first: a sale the test has just stored is not in the table until then,
        // and filaDe would return −1 and select nothing. The button acts on the row selected here.
        // A venta of 0 stands for the fixture's sale.
        mApp->refresh(u"ventas"_s);
        mApp->ui.tableSells->setCurrentCell(filaDe(venta != 0 ? venta : n_venta), 2);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    // Here tipo is the position in the combo box, 0 for A and 1 for B when both are offered, not
    // the service's voucher code. Qt emits activated only for a choice made by the user, so
    // setting the index needs the signal sent by hand for the dialog to react.
    void elegirTipo(int tipo)
    {
        dialogo().factTipo()->setCurrentIndex(tipo);
        emit dialogo().factTipo()->activated(tipo);
    }

    /// Opens the sale in the electronic-invoice mode with type @p tipo and customer @p cuit, and clicks
    /// the dialog's invoice button.
    void facturar(int tipo, const QString& cuit = {})
    {
        // The name and the number are typed after the sale has been opened, over whatever the
        // dialog filled in; an empty cuit clears the field. The click returns once the run is
        // over, since an event loop runs inside it, so the answers of the prompter have to be
        // queued before this call.
        abrir(mApp->ui.facturaElectronica);
        elegirTipo(tipo);
        dialogo().cliNom()->setText(u"Juan Pérez"_s);
        dialogo().cliCuit()->setText(cuit);
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    }

    [[nodiscard]] static std::filesystem::path pdf()
    {
        // The name is made of the voucher code, the point of sale and the number: 6 for a B, 3,
        // and 124. It holds only for the first invoice B of a test.
        return testkit::workDir() / "facturacion/plantillas/homologacion/factura_6_3_124.pdf";
    }

    [[nodiscard]] static std::string errorLog() { return testkit::readFile(testkit::workDir() / "error_log.txt"); }
};

// One long run through the life of an invoice: opening the dialog, invoicing, the sales page,
// asking for the same invoice again, the other mode of the dialog, and the refusal to delete. The
// steps build on one another, as the later ones need the invoice 124 authorised here.
TEST_F(FacturaDeVenta, TheDialogInvoicesTheSaleOnceAndSaysWhatHappened)
{
    ASSERT_FALSE(mApp->ui.facturaElectronica->isHidden()) << "invoicing is on";
    abrir(mApp->ui.facturaElectronica);
    ASSERT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().windowTitle(), u"Factura electrónica"_s);
    EXPECT_EQ(dialogo().groupBox_2()->title(), u"Factura electrónica AFIP"_s);
    EXPECT_TRUE(dialogo().factTipo()->isEnabled());
    // The number cannot be typed: it comes from the service's last number plus one.
    EXPECT_FALSE(dialogo().factNum()->isEnabled());
    EXPECT_TRUE(dialogo().facturar()->isVisibleTo(&dialogo()));
    EXPECT_FALSE(dialogo().aceptar()->isVisibleTo(&dialogo()));
    EXPECT_EQ(dialogo().factTipo()->itemText(0), u"A"_s);
    // The receiver's VAT condition, not the rate: a sale to nobody in particular is a final consumer's.
    EXPECT_FALSE(dialogo().cliIva()->isVisibleTo(&dialogo()));
    ASSERT_TRUE(dialogo().cliCondicion()->isVisibleTo(&dialogo()));
    EXPECT_EQ(dialogo().cliCondicion()->count(), 11);
    EXPECT_EQ(dialogo().cliCondicion()->currentText(), u"Consumidor Final"_s);
    dialogo().close();

    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    // The answer is the position of the button, so 0 presses the first of the two listed further
    // down. It must be queued now because the box appears, and is answered, while facturar is
    // still running.
    testkit::prompter().answerChoice(0); // "Abrir PDF"
    // The output of the run is kept so that it can be searched for the login token further down.
    testing::internal::CaptureStdout();
    facturar(1);
    const std::string salida = testing::internal::GetCapturedStdout();
    ASSERT_EQ(elecciones().size(), 1) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    const testkit::Shown exito = elecciones().first();
    EXPECT_EQ(exito.title, u"Facturación"_s);
    EXPECT_EQ(exito.text, u"Factura electrónica generada correctamente.\n\nFactura B N° 00003-00000124\n"
                          u"CAE: 76503461238743 (vence el 27/12/2026)\nPDF: "_s
                              + QString::fromStdString(pdf().string()));
    EXPECT_EQ(exito.buttons, (QStringList{u"Abrir PDF"_s, u"Cerrar"_s}));
    // Only the answer "Abrir PDF" leads here: the file just written is handed to the system's
    // opener once.
    EXPECT_EQ(testkit::opener().urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(pdf().string()))});
    EXPECT_TRUE(testkit::prompter().messages().isEmpty());
    // A success closes the dialog and clears both its sale and its fields, the opposite of what a
    // failure does in the tests below.
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_TRUE(dialogo().invData().isEmpty());
    EXPECT_EQ(dialogo().cliNom()->text(), u""_s);

    // The stored sale's total (its discount), the product's own rate, the receiver's condition.
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    const std::string pedido = afip.pedidos("FECAESolicitar")[0].cuerpo;
    EXPECT_TRUE(contiene(pedido, "<CbteDesde>124</CbteDesde>")) << pedido;
    // The total is the stored 232, not the 242 that the lines add up to. At 10.5 % it splits into
    // 232 / 1,105 = 209,95 net and 22,05 of VAT.
    EXPECT_TRUE(contiene(pedido, "<ImpTotal>232.0</ImpTotal>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpNeto>209.95</ImpNeto>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpIVA>22.05</ImpIVA>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<CondicionIVAReceptorId>5</CondicionIVAReceptorId>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<AlicIva><Id>4</Id>")) << pedido;
    // The columns are joined in SQL, where one null makes the whole result null, so a field that
    // was never stored fails the comparison too.
    EXPECT_EQ(value(u"SELECT estado || ' ' || cbte_nro || ' ' || cae || ' ' || condicion_iva_receptor_id || ' ' || "
                    u"id_impositivo FROM facturas_electronicas WHERE venta_num = ?"_s,
                    {n_venta}),
              QVariant(u"autorizada 124 76503461238743 5 Consumidor Final"_s));
    EXPECT_TRUE(std::filesystem::exists(pdf()));
    EXPECT_FALSE(contiene(salida, "TOKEN-DE-PRUEBA")) << salida;

    // The sales page shows which sale is invoiced, and with what: at once, and after a reload.
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(n_venta), 9), u"B 00003-00000124"_s);
    // A second sale without an invoice gives the contrast: its cell in column 9 stays empty, so
    // the text belongs to the invoiced row and does not spill over.
    const qint64 otra = vender({});
    mApp->refresh(u"ventas"_s);
    EXPECT_EQ(mApp->ui.tableSells->encabezado(9), u"Factura"_s);
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(n_venta), 9), u"B 00003-00000124"_s);
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(otra), 9), u""_s);

    // The same sale again: nothing is sent; its PDF may be written again.
    std::filesystem::remove(pdf());
    // Every kind of request is counted here, the question for the last number included, so the
    // check at the end shows that the service was not contacted at all.
    const std::size_t enviados = afip.pedidos().size();
    // The refusal goes first, right after the file was deleted, so its absence proves that nothing
    // was written. Had 0 gone first, the file would already be there and the answer 1 would show
    // nothing.
    for (const int respuesta : {1, 0}) {
        testkit::prompter().reset();
        testkit::prompter().answerChoice(respuesta);
        facturar(1);
        ASSERT_FALSE(testkit::prompter().shown().isEmpty());
        EXPECT_EQ(testkit::prompter().shown().first().text,
                  u"La venta %1 ya tiene la factura electrónica 00003-00000124 (CAE 76503461238743). ¿Querés generar "
                  u"su PDF nuevamente?"_s.arg(n_venta));
        EXPECT_EQ(std::filesystem::exists(pdf()), respuesta == 0);
    }
    // The prompter is reset in each round, so this holds only what the last one said, the round
    // that wrote the PDF.
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Facturación|PDF de la factura generado: "_s + QString::fromStdString(pdf().string())});
    EXPECT_EQ(afip.pedidos().size(), enviados);

    // The voucher mode is as it was.
    abrir(mApp->ui.crearFactura);
    // The same dialog object served the electronic mode just before, so each widget that mode
    // switched must be switched back: the type fixed at X, the buttons exchanged, and the rate
    // shown instead of the condition.
    EXPECT_EQ(dialogo().factTipo()->currentText(), u"X"_s);
    EXPECT_FALSE(dialogo().factTipo()->isEnabled());
    EXPECT_TRUE(dialogo().aceptar()->isVisibleTo(&dialogo()));
    EXPECT_FALSE(dialogo().facturar()->isVisibleTo(&dialogo()));
    EXPECT_TRUE(dialogo().cliIva()->isVisibleTo(&dialogo()));
    EXPECT_FALSE(dialogo().cliCondicion()->isVisibleTo(&dialogo()));
    dialogo().close();

    // An invoiced sale is not deleted: the shopkeeper reads why, and nothing is asked or changed.
    testkit::prompter().reset();
    mApp->refresh(u"ventas"_s);
    mw::elegir(mApp->ui.tableSells, filaDe(n_venta), u"Eliminar"_s);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"¡Atención!|Esta venta tiene la factura electrónica B 00003-00000124 (CAE "
                          u"76503461238743). Para anularla hay que emitir una nota de crédito."_s});
    EXPECT_TRUE(elecciones().isEmpty()) << "no question before the refusal";
    // The sale has to survive in both places: its row on the page and its line in
    // registros_ventas.
    EXPECT_GE(filaDe(n_venta), 0);
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM registros_ventas WHERE venta_num = ?"_s, {n_venta}), QVariant(1LL));
}

TEST_F(FacturaDeVenta, TheCentsTheSaleRoundedAwayAreNoDiscountOrSurchargeOnItsInvoice)
{
    // The sale window rounds the sum of its lines once: half kilos of two cheeses (10,005 + 15,005)
    // are charged 25,01, 400 g of three cold cuts (4,004 + 8,004 + 12,004) 24,01; rounded line by
    // line they would be 25,02 and 24,00. The second sale also has a surcharge of its own.
    struct Caso
    {
        const char* nombre;
        QList<QStringList> lineas;
        double subtotal;
        double recargo;
        const char* total;
    };
    // Both cases end at 25,01, the second one as 24,01 plus a surcharge of 1,00, so the sum of the
    // printed lines can be checked against the single figure 2501.
    const Caso casos[] = {
        {"rounded down",
         {{u"Q1"_s, u"Queso"_s, u"20.01"_s, u"0.5"_s}, {u"Q2"_s, u"Roquefort"_s, u"30.01"_s, u"0.5"_s}},
         25.01,
         0,
         "25,01"},
        {"rounded up, and a surcharge",
         {{u"F1"_s, u"Mortadela"_s, u"10.01"_s, u"0.4"_s},
          {u"F2"_s, u"Jamón"_s, u"20.01"_s, u"0.4"_s},
          {u"F3"_s, u"Salame"_s, u"30.01"_s, u"0.4"_s}},
         24.01,
         1,
         "25,01"},
    };
    long long numero = 123;
    // The number grows with each round: the service first reports 123 and grants 124, then reports
    // 124 and grants 125. The increment sits in the second answer, so the PDF's name below already
    // uses the new number.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The products are inserted before the sale, with a rate of 21 % for each of them, which
        // leaves one VAT subtotal per invoice.
        for (const QStringList& l : c.lineas)
            mw::insertar(u"productos"_s, {{u"codigo"_s, l[0]}, {u"producto"_s, l[1]}, {u"iva"_s, 21.0}});
        const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                           {u"metodo_pago"_s, u"Efectivo"_s},
                                                           {u"subtotal"_s, c.subtotal},
                                                           {u"descuento"_s, 0.0},
                                                           {u"recargo"_s, c.recargo},
                                                           {u"total"_s, c.subtotal + c.recargo}},
                                                          c.lineas);
        ASSERT_FALSE(venta.error);
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
        afip.responder("FECAESolicitar", negocio::respuestaCae(++numero, "A", "<CAE>" + kCae + "</CAE>"));
        testkit::prompter().reset();
        testkit::prompter().answerChoice(1); // "Cerrar"
        abrir(mApp->ui.facturaElectronica, venta.n_venta);
        // The B is looked up by its text, as its position depends on which letters are offered.
        elegirTipo(dialogo().factTipo()->findText(u"B"_s));
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
        ASSERT_EQ(elecciones().size(), 1) << testkit::prompter().messages().join(u"\n"_s).toStdString();

        // The lines print no discount, and a surcharge only when the sale had one; they add up to
        // what was charged.
        const auto palabras = testkit::pdfWords(testkit::workDir() / "facturacion/plantillas/homologacion"
                                                / ("factura_6_3_" + std::to_string(numero) + ".pdf"));
        std::int64_t lineas = 0;
        for (const QStringList& l : c.lineas) {
            const impreso::Fila fila = impreso::fila(palabras, l[1].toStdString());
            EXPECT_EQ(fila.bonif, "0,00") << l[1].toStdString();
            // An amount that cannot be read counts as 0, so it is not passed over: the sum misses
            // 2501 and the test fails there.
            lineas += impreso::centavos(fila.importe).value_or(0);
        }
        const impreso::Fila recargo = impreso::fila(palabras, "Recargo");
        // In the first case no row named Recargo may exist, so the amount found is empty and adds
        // 0. A printed row of 0,01 would mean that the cent lost in rounding had been turned into
        // a surcharge.
        EXPECT_EQ(recargo.importe, c.recargo != 0 ? "1,00" : "");
        lineas += impreso::centavos(recargo.importe).value_or(0);
        EXPECT_EQ(impreso::junto(palabras, "Total:"), c.total);
        EXPECT_EQ(lineas, 2501);

        // The request says the same, to the cent.
        const std::string pedido = afip.pedidos("FECAESolicitar").back().cuerpo;
        const std::vector<std::int64_t> total = impreso::enPedido(pedido, "ImpTotal");
        const std::vector<std::int64_t> neto = impreso::enPedido(pedido, "ImpNeto");
        const std::vector<std::int64_t> iva = impreso::enPedido(pedido, "ImpIVA");
        // Comparing with a list of one value also proves that the element occurs once. For 25,01
        // at 21 % the net is 20,67 and the VAT 4,34.
        ASSERT_EQ(total, std::vector<std::int64_t>{2501}) << pedido;
        ASSERT_EQ(neto.size(), 1u);
        ASSERT_EQ(iva.size(), 1u);
        EXPECT_EQ(neto[0] + iva[0], total[0]);
        // The single VAT line must repeat the header's net and VAT to the cent. As there is only
        // one, the surcharge of the second case falls under the same rate as the goods.
        EXPECT_EQ(impreso::enPedido(pedido, "BaseImp"), neto);
        EXPECT_EQ(impreso::enPedido(pedido, "Importe"), iva);
    }
}

// Two failures of different kinds are compared: one found before anything is sent, one reported by
// the service. In both the dialog stays open with what was typed, so the shopkeeper can correct it
// and press again.
TEST_F(FacturaDeVenta, EveryFailureIsShownLoggedAndLosesNothingTyped)
{
    // A record that cannot be built: nothing sent, the dialog keeps the sale and what was typed.
    facturar(0, u"20-12345678-7"_s);
    // The number fails on its check digit. The weighted sum of 2012345678 is 148, which leaves 5
    // when divided by 11, and 11 − 5 = 6; so 20-12345678-6, used elsewhere in these tests, is
    // valid and the 7 typed here is not.
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Error|Error al generar la factura: El CUIT o DNI del cliente no es válido"_s});
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u"Juan Pérez"_s);
    EXPECT_FALSE(dialogo().invData().isEmpty());
    // Not even the last number was asked for: the customer's data is checked before the first
    // contact with the service.
    EXPECT_TRUE(afip.pedidos().empty());
    dialogo().close();

    // A refusal of the service: its codes and text as it gave them, nothing stored, nothing typed lost.
    testkit::prompter().reset();
    afip.responderErrores("FECAESolicitar", {{10048, "El campo ImpTotal no coincide"}});
    // Now the number is valid, typed without hyphens, so the run gets as far as the service and
    // the refusal comes from there.
    facturar(1, u"20123456786"_s);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Error|Error al generar la factura: 10048: El campo ImpTotal no coincide"_s});
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u"Juan Pérez"_s);
    EXPECT_EQ(dialogo().cliCuit()->text(), u"20123456786"_s);
    EXPECT_FALSE(dialogo().invData().isEmpty());
    EXPECT_TRUE(dialogo().facturar()->isEnabled()) << "it may be tried again";
    // A refusal is a definite answer: no invoice exists, so no row is left behind. A lost answer
    // is treated otherwise and stays pending, as a later test shows.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM facturas_electronicas"_s), QVariant(0LL));

    // Both are in the error log, with their time and the sale; never the ticket.
    const std::string log = errorLog();
    const std::string venta = "Factura electrónica de la venta " + std::to_string(n_venta) + ": ";
    EXPECT_TRUE(contiene(log, venta + "El CUIT o DNI del cliente no es válido")) << log;
    EXPECT_TRUE(contiene(log, venta + "10048: El campo ImpTotal no coincide")) << log;
    const QString hoy = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    EXPECT_TRUE(contiene(log, "ERROR:root:" + hoy.toStdString() + " ")) << log;
    // The log receives details of failures, which is where login data could slip in, so the token,
    // the signature and the private key are each looked for.
    for (const char* secreto : {"TOKEN-DE-PRUEBA", "SIGN-DE-PRUEBA", "PRIVATE KEY"})
        EXPECT_FALSE(contiene(log, secreto)) << secreto;
}

// Three failures are provoked for real during the login. The user reads a plain cause, while the
// log carries the number of the transfer error, so each case checks both texts.
TEST_F(FacturaDeVenta, NetworkFailuresReadAsSpanishWithTheDetailInTheLog)
{
    struct Caso
    {
        const char* nombre;
        std::function<void()> preparar;
        QString causa;
        std::string codigo;
    };
    // A server is started only to be given a port and is destroyed at the end of the block. The
    // address is then well formed but nobody listens there, which makes the connection refused at
    // once.
    std::string cerrado;
    {
        testkit::FakeServer efimero(testkit::FakeServer::Scheme::Https);
        cerrado = efimero.baseUrl();
    } // its port is closed now
    // This second service must outlive the loop, because the case that uses it holds it by
    // reference and its address is contacted while the loop runs.
    fakes::FakeAfip desconocido(testkit::FakeServer::Scheme::HttpsUntrusted);
    const Caso casos[] = {
        {"refused",
         [&] { qputenv("BRANTEL_AFIP_WSAA", QByteArray::fromStdString(cerrado + "/ws/services/LoginCms?wsdl")); },
         u"el servidor no acepta conexiones"_s, "código 7"},
        {"certificate nobody trusts",
         [&] { qputenv("BRANTEL_AFIP_WSAA", QByteArray::fromStdString(desconocido.wsaaWsdl())); },
         u"no se pudo establecer una conexión segura con el servidor"_s, "código 60"},
        {"time limit",
         [&] {
             // The limit is one second and the service sleeps for three, so the client gives up
             // first, with a good margin on a slow machine.
             qputenv("BRANTEL_AFIP_PLAZO", "1");
             afip.alRecibir("loginCms", [] { std::this_thread::sleep_for(std::chrono::seconds(3)); });
         },
         u"el servidor no respondió a tiempo"_s, "código 28"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each round starts clean: the addresses go back to the loopback service and the time
        // limit is removed before preparar spoils one thing. In the other order the reset would
        // undo the failure being prepared.
        negocio::Direcciones reponer(afip);
        qunsetenv("BRANTEL_AFIP_PLAZO");
        std::filesystem::remove_all(Facturar().CACHE); // no ticket kept: the login is asked for
        c.preparar();
        testkit::prompter().reset();
        // The login comes before any invoicing, so each of these runs ends there, and no
        // FECAESolicitar has arrived by the end of the test.
        facturar(1);
        EXPECT_EQ(testkit::prompter().messages(),
                  QStringList{u"Error|Error al generar la factura: no se pudo comunicar con AFIP: "_s + c.causa});
        EXPECT_TRUE(dialogo().isVisible());
        EXPECT_EQ(dialogo().cliNom()->text(), u"Juan Pérez"_s);
        // The log keeps growing through the loop, so the code of each case is what ties an entry
        // to its round.
        EXPECT_TRUE(contiene(errorLog(),
                             "de la venta " + std::to_string(n_venta) + ": falla de comunicación (" + c.codigo + ")"))
            << errorLog();
        dialogo().close();
    }
    // Environment variables belong to the whole process: a limit of one second left here would
    // reach the tests that run later.
    qunsetenv("BRANTEL_AFIP_PLAZO");
    EXPECT_TRUE(afip.pedidos("FECAESolicitar").empty());
}

TEST(FallasRed, EveryKindOfTransferFailureReadsAsSpanish)
{
    // The kinds the loopback cannot cause (a name that does not resolve needs a resolver) as libcurl
    // reports them, beside those the dialog test meets for real.
    const std::vector<std::pair<int, QString>> casos = {
        {6, u"no se encontró el servidor (revisá la conexión a internet)"_s},
        {7, u"el servidor no acepta conexiones"_s},
        {28, u"el servidor no respondió a tiempo"_s},
        {35, u"no se pudo establecer una conexión segura con el servidor"_s},
        {60, u"no se pudo establecer una conexión segura con el servidor"_s},
        {18, u"se cortó la conexión con el servidor"_s},
        {52, u"se cortó la conexión con el servidor"_s},
        {55, u"se cortó la conexión con el servidor"_s},
        {56, u"se cortó la conexión con el servidor"_s},
        {99, u"falló la comunicación (código 99)"_s},
    };
    for (const auto& [codigo, causa] : casos) {
        // Every code gets the same English message about a host that does not resolve, so a right
        // answer can only have come from the code. The number 99 stands for the codes without a
        // sentence of their own, which show the number instead.
        const korvent::http::HttpError e(codigo, "Could not resolve host: wsaa.afip.gov.ar");
        EXPECT_EQ(fallasred::causa(e), causa) << codigo;
        EXPECT_TRUE(fallasred::detalle(e).startsWith(u"falla de comunicación (código %1): "_s.arg(codigo)));
    }
    // The limit is given in bytes, 1 << 20 = 1048576, and must be told as 1 MiB.
    const korvent::http::ResponseTooLarge grande("https://wsaa.afip.gov.ar/ws", std::uint64_t{1} << 20);
    EXPECT_EQ(fallasred::causa(grande), u"su respuesta supera el límite de 1 MiB"_s);
}

TEST_F(FacturaDeVenta, TheWindowKeepsRepaintingWhileTheServiceTakesItsTime)
{
    // The service holds its answer until the test has looked at the windows.
    std::atomic<bool> llego{false};
    // The service will not answer until the promise is kept, and only the timer below keeps it.
    // Both variables outlive the run because facturar returns only when it is over.
    std::promise<void> soltar = retenerCae(llego);

    bool visto = false;
    // The timer belongs to the window's thread, so it fires only while that thread processes
    // events. If the request blocked the window, the timer would stay silent, the service would
    // let go after 20 s, and visto would still be false at the end.
    QTimer mirar;
    mirar.setInterval(50);
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        // The label counts the seconds: once it has changed, the window's loop has been running
        // the whole time the request waited.
        if (!llego || testkit::prompter().progressLabels().size() < 2)
            return;
        // Stopping first makes this body run once. A second pass would keep the promise again,
        // which throws.
        mirar.stop();
        const QStringList etiquetas = testkit::prompter().progressLabels();
        EXPECT_TRUE(etiquetas.first().startsWith(u"Autorizando la factura en AFIP…"_s))
            << etiquetas.first().toStdString();
        EXPECT_TRUE(etiquetas.first().contains(u"Tiempo transcurrido: 0 s\nCada consulta espera hasta 30 s"_s))
            << "the time waited in all and the limit of each exchange, told apart: " << etiquetas.first().toStdString();
        EXPECT_NE(etiquetas.last(), etiquetas.first()) << "the seconds waited are counted";
        // The windows paint.
        EXPECT_FALSE(mApp->grab().toImage().isNull());
        EXPECT_FALSE(dialogo().grab().toImage().isNull());
        // A second press, or a close, does nothing while the first one runs.
        EXPECT_FALSE(dialogo().facturar()->isEnabled());
        // The button is disabled, so the click alone proves little. The next line calls the method
        // directly, past the button, and the method itself has to notice that a run is already
        // under way.
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
        dialogo().factura_electronica_afip();
        dialogo().close();
        EXPECT_TRUE(dialogo().isVisible());
        visto = true;
        // The release comes last: once the service answers, the run ends and the dialog closes, so
        // everything about the waiting state has to be checked before.
        soltar.set_value();
    });
    mirar.start();
    testkit::prompter().answerChoice(1); // "Cerrar"
    facturar(1);
    mirar.stop();
    ASSERT_TRUE(visto) << "the window's loop did not run while the service was asked";
    // One request in spite of the second click and the direct call; a second one would have asked
    // for another invoice of the same sale.
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    EXPECT_EQ(testkit::prompter().shown().first().op, u"progress"_s);
    EXPECT_EQ(testkit::prompter().shown().first().title, u"Facturación"_s);
    ASSERT_EQ(elecciones().size(), 1);
    EXPECT_TRUE(elecciones().first().text.startsWith(u"Factura electrónica generada correctamente."_s));
    EXPECT_FALSE(dialogo().isVisible());
}

// A close asked for in the middle of a run is remembered, not obeyed: the request may already have
// been granted, and leaving now would lose its CAE. The order expected is answer, storage,
// message, and only then the close.
TEST_F(FacturaDeVenta, ClosingTheWindowDuringTheAuthorisationWaitsForTheAnswerAndSaysSo)
{
    mw::iniciar(*mApp);
    std::atomic<bool> llego{false};
    std::promise<void> soltar = retenerCae(llego);

    bool visto = false;
    QTimer mirar;
    mirar.setInterval(20);
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        // Nothing is checked until the request has reached the service, so the close below falls
        // in the middle of the authorisation.
        if (!llego)
            return;
        mirar.stop();
        // The other windows are put out of use, not blocked: a close still reaches the main window.
        EXPECT_EQ(testkit::prompter().progressModalities(), QList<Qt::WindowModality>{Qt::WindowModal});
        // Disabling the main window keeps mouse and keyboard out, yet close() still reaches it.
        // That is how the wish to leave can be noted while nothing else can be operated.
        EXPECT_FALSE(mApp->isEnabled());
        mApp->close();
        EXPECT_TRUE(mApp->isVisible()) << "nothing closes while the answer is awaited";
        EXPECT_TRUE(dialogo().isVisible());
        // The notice is added to the progress text once the close has been asked for, so the user
        // knows that the request was heard.
        EXPECT_TRUE(testkit::prompter().progressLabels().last().endsWith(
            u"\n\nBrantel se va a cerrar cuando llegue la respuesta de AFIP o se cumpla el tiempo límite."_s))
            << testkit::prompter().progressLabels().last().toStdString();
        visto = true;
        soltar.set_value();
    });
    mirar.start();
    testkit::prompter().answerChoice(1); // "Cerrar"
    facturar(1);
    mirar.stop();
    ASSERT_TRUE(visto);
    // The answer is stored and told first; then the window closes, as asked.
    ASSERT_EQ(elecciones().size(), 1);
    EXPECT_TRUE(elecciones().first().text.startsWith(u"Factura electrónica generada correctamente."_s));
    EXPECT_EQ(value(u"SELECT estado FROM facturas_electronicas WHERE venta_num = ?"_s, {n_venta}),
              QVariant(u"autorizada"_s));
    // The close happens in a later turn of the event loop, after facturar has returned, so the
    // test has to let events run until the window is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mApp->isVisible(); }, 10000)) << "the window closes once it is over";
    EXPECT_TRUE(mApp->isEnabled());
    EXPECT_FALSE(dialogo().isVisible());
}

// When the answer is lost, nobody on this side knows whether the invoice exists. Asking for a new
// one could invoice the sale twice, so the row is kept as pending and the service is consulted
// before anything else.
TEST_F(FacturaDeVenta, AnInvoiceLeftPendingShowsSoAndOpeningItSettlesItWithTheService)
{
    // The answer is lost: the run fails, and the invoice stays pending at once on the sales page.
    afip.reiniciar("FECAESolicitar", 2); // the client's own retry is lost as well
    facturar(1);
    // The count is taken instead of assumed, because the client may retry by itself. What matters
    // later is that it does not grow.
    const std::size_t solicitudes = afip.pedidos("FECAESolicitar").size();
    ASSERT_GE(solicitudes, 1u);
    EXPECT_EQ(value(u"SELECT estado FROM facturas_electronicas WHERE venta_num = ?"_s, {n_venta}),
              QVariant(u"pendiente"_s));
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(n_venta), 9), u"B pendiente"_s);
    dialogo().close();

    // Opening the sale's invoice asks the service for it, which holds it: nothing is asked twice.
    testkit::prompter().reset();
    // The answer is built from the request that really arrived, so the invoice the service
    // describes agrees with the pending one in its data.
    afip.responder("FECompConsultar", negocio::respuestaConsultaDe(afip.pedidos("FECAESolicitar")[0].cuerpo, kCae));
    testkit::prompter().answerChoice(1); // "Cerrar"
    // Selecting the sale and pressing the page's button is enough: the pending invoice is settled
    // without the dialog being filled in or its own button pressed.
    abrir(mApp->ui.facturaElectronica);
    EXPECT_EQ(afip.pedidos("FECompConsultar").size(), 1u);
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), solicitudes);
    ASSERT_EQ(elecciones().size(), 1) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    EXPECT_TRUE(elecciones().first().text.contains(u"Factura B N° 00003-00000124\nCAE: 76503461238743"_s))
        << elecciones().first().text.toStdString();
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(n_venta), 9), u"B 00003-00000124"_s);

    // A sale without an invoice opens for the user to fill in, as ever: nothing is sent.
    const qint64 otra = vender({});
    // The contrast to the pending sale: with no stored invoice there is nothing to consult, so
    // opening the dialog sends no request of any kind.
    const std::size_t enviados = afip.pedidos().size();
    abrir(mApp->ui.facturaElectronica, otra);
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(afip.pedidos().size(), enviados);
    EXPECT_EQ(mw::texto(mApp->ui.tableSells, filaDe(otra), 9), u""_s);
}

// Two things decide: the issuer's condition limits the letters offered, and the receiver's picks
// which of them comes first. An issuer other than a registered taxpayer is offered only C, whoever
// buys; with no condition set, all three are offered and the receiver alone decides.
TEST_F(FacturaDeVenta, TheTypeOfferedFollowsTheIssuerAndTheReceiver)
{
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ñandú SRL"_s}, {u"iva"_s, u"IVA Responsable Inscripto"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Pedro"_s}, {u"iva"_s, u"Responsable Monotributo"_s}});
    const qint64 inscripto = vender(value(u"SELECT id FROM clientes WHERE nombre = 'Ñandú SRL'"_s));
    const qint64 monotributo = vender(value(u"SELECT id FROM clientes WHERE nombre = 'Pedro'"_s));
    struct Caso
    {
        QString emisor; // the settings' VAT condition
        qint64 venta;
        QStringList ofrecidos;
        QString primero;
    };
    const QStringList ab{u"A"_s, u"B"_s};
    const QStringList abc{u"A"_s, u"B"_s, u"C"_s};
    // Some rows name the same condition with and without the leading words, as in "Monotributo"
    // and "Responsable Monotributo"; both spellings must lead to the same offer.
    const Caso casos[] = {
        {u"Responsable Inscripto"_s, inscripto, ab, u"A"_s},
        {u"IVA Responsable Inscripto"_s, monotributo, ab, u"A"_s},
        {u"Responsable Inscripto"_s, n_venta, ab, u"B"_s}, // a walk-in customer
        {u"Monotributo"_s, inscripto, {u"C"_s}, u"C"_s},
        {u"Responsable Monotributo"_s, n_venta, {u"C"_s}, u"C"_s},
        {u"IVA Sujeto Exento"_s, inscripto, {u"C"_s}, u"C"_s},
        {u""_s, inscripto, abc, u"A"_s}, // not configured: every type, by the receiver
        {u""_s, n_venta, abc, u"B"_s},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.emisor + u" → "_s + QString::number(c.venta)).toStdString());
        // ejecutar_cons returns true on an error, hence the negated assertion. The dialog reads
        // the setting each time it opens, so the window need not be rebuilt between cases.
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET iva = ?"_s, {c.emisor}));
        abrir(mApp->ui.facturaElectronica, c.venta);
        EXPECT_EQ(mw::items(dialogo().factTipo()), c.ofrecidos);
        EXPECT_EQ(dialogo().factTipo()->currentText(), c.primero);
        // The rate follows the letter offered: 0 for a C, which shows no VAT, and 21 for the
        // others.
        EXPECT_EQ(dialogo().cliIva()->text(), c.primero == u"C"_s ? u"0"_s : u"21"_s);
        dialogo().close();
    }

    // The receiver's condition the shopkeeper picks moves the type offered with it.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET iva = 'Responsable Inscripto'"_s));
    abrir(mApp->ui.facturaElectronica);
    ASSERT_EQ(dialogo().factTipo()->currentText(), u"B"_s);
    const int ri = dialogo().cliCondicion()->findText(u"IVA Responsable Inscripto"_s);
    dialogo().cliCondicion()->setCurrentIndex(ri);
    // As with the type, the signal is sent by hand because setCurrentIndex does not emit it, and
    // the dialog moves the letter in reply to the user's choice.
    emit dialogo().cliCondicion()->activated(ri);
    EXPECT_EQ(dialogo().factTipo()->currentText(), u"A"_s);
    dialogo().close();
}

/// @p texto with every run of blanks and line ends as one blank: a sentence the PDF breaks over lines
/// reads whole.
std::string enUnaLinea(const std::string& texto)
{
    return QString::fromStdString(texto).simplified().toStdString();
}

// The whole sentence is compared, so the PDF's text has to go through enUnaLinea first; the
// printed version is broken over several lines.
const std::string kLeyenda27618 =
    "El crédito fiscal discriminado en el presente comprobante, sólo podrá ser computado a efectos del Régimen de "
    "Sostenimiento e Inclusión Fiscal para Pequeños Contribuyentes de la Ley Nº 27.618";

// Each issuer is combined with each receiver, and every letter offered is tried. A pair ends in
// one of three ways: the condition no longer exists, the letter is refused on this side, or the
// service authorises it and the PDF is searched for the legend.
TEST_F(FacturaDeVenta, TheLetterFollowsTheReceiversConditionAndOnlyAToAMonotributistaCarriesTheLegend)
{
    // Every receiver condition of the service's table, and two older ones it no longer has; each
    // customer with a CUIT, so that only the condition decides.
    struct Receptor
    {
        QString condicion;
        QString primeraDeInscripto; // the letter a Responsable Inscripto is offered first
        QString admitidas;          // the letters the service lets it receive, as the refusal lists them
    };
    // These texts serve twice: as the wording of the refusal and as the set of letters that is
    // searched with contains. The search respects case, so the small "o" is no letter of an
    // invoice.
    const QString amc = u"A, M o C"_s;
    const QString bc = u"B o C"_s;
    const Receptor receptores[] = {
        {u"IVA Responsable Inscripto"_s, u"A"_s, amc},
        {u"IVA Sujeto Exento"_s, u"B"_s, bc},
        {u"Consumidor Final"_s, u"B"_s, bc},
        {u"Responsable Monotributo"_s, u"A"_s, amc},
        {u"Sujeto No Categorizado"_s, u"B"_s, bc},
        {u"Proveedor del Exterior"_s, u"B"_s, bc},
        {u"Cliente del Exterior"_s, u"B"_s, bc},
        {u"IVA Liberado – Ley N° 19.640"_s, u"B"_s, bc},
        {u"Monotributista Social"_s, u"A"_s, amc},
        {u"IVA No Alcanzado"_s, u"B"_s, bc},
        {u"Monotributo Trabajador Independiente Promovido"_s, u"A"_s, amc},
        {u"IVA Responsable no Inscripto"_s, u"B"_s, {}},
        {u"IVA no Responsable"_s, u"B"_s, {}},
    };
    // This array runs parallel to receptores by position and covers its first eleven entries. The
    // last two have no value here and need none, because a receiver without admitted letters
    // leaves the loop before the array is read.
    const bool monotributista[] = {false, false, false, true, false, false, false, false, true, false, true};
    // Each customer is named after its condition, so the sale further down can find the right one
    // by name. They share one valid CUIT.
    for (const Receptor& r : receptores)
        mw::insertar(u"clientes"_s,
                     {{u"nombre"_s, r.condicion}, {u"dni"_s, u"20-12345678-6"_s}, {u"iva"_s, r.condicion}});

    long long numero = 500;
    for (const QString& emisor : {u"Responsable Inscripto"_s, u"Monotributo"_s, u"IVA Sujeto Exento"_s}) {
        ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE configuracion SET iva = ?"_s, {emisor}));
        const bool inscripto = emisor == u"Responsable Inscripto"_s;
        for (std::size_t i = 0; i < std::size(receptores); ++i) {
            const Receptor& r = receptores[i];
            SCOPED_TRACE((emisor + u" → "_s + r.condicion).toStdString());
            // Each pair gets a sale of its own, since a sale that has been invoiced would only
            // offer to print its PDF again.
            const qint64 venta = vender(value(u"SELECT id FROM clientes WHERE nombre = ?"_s, {r.condicion}));
            abrir(mApp->ui.facturaElectronica, venta);
            const QStringList ofrecidas = mw::items(dialogo().factTipo());
            EXPECT_EQ(ofrecidas, inscripto ? (QStringList{u"A"_s, u"B"_s}) : QStringList{u"C"_s});
            EXPECT_EQ(dialogo().factTipo()->currentText(), inscripto ? r.primeraDeInscripto : u"C"_s);
            dialogo().close();
            // An exempt issuer issues C as a monotributista does: what is offered is its whole difference.
            if (emisor == u"IVA Sujeto Exento"_s)
                continue;

            // The letters refused first: an authorised one leaves the sale invoiced.
            QStringList letras;
            // A refused letter is put at the front and an admitted one at the end. For a
            // registered buyer, A is admitted and B is not, so the order becomes B, A; for a final
            // consumer it stays A, B.
            for (const QString& letra : ofrecidas)
                letras.insert(r.admitidas.contains(letra) ? letras.size() : 0, letra);
            for (const QString& letra : letras) {
                SCOPED_TRACE(letra.toStdString());
                testkit::prompter().reset();
                testkit::prompter().answerChoice(1); // "Cerrar"
                const std::size_t enviados = afip.pedidos().size();
                // Both answers are prepared for every letter, but numero advances only after an
                // authorisation. A refused letter sends nothing and so uses no number.
                afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
                afip.responder("FECAESolicitar", negocio::respuestaCae(numero + 1, "A", "<CAE>" + kCae + "</CAE>"));
                abrir(mApp->ui.facturaElectronica, venta);
                // The position is looked up in the list as offered, not in letras, whose order was
                // changed above.
                elegirTipo(static_cast<int>(ofrecidas.indexOf(letra)));
                QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
                if (r.admitidas.isEmpty()) {
                    // A condition the service no longer has: said before anything is sent.
                    ASSERT_EQ(testkit::prompter().messages().size(), 1);
                    EXPECT_TRUE(testkit::prompter().messages().first().startsWith(
                        u"Error|Error al generar la factura: La condición frente al IVA del cliente, «"_s + r.condicion
                        + u"», ya no existe en AFIP: elegí en «Condición frente al IVA»"_s))
                        << testkit::prompter().messages().first().toStdString();
                    EXPECT_EQ(afip.pedidos().size(), enviados) << "nothing sent";
                    dialogo().close();
                    continue;
                }
                if (!r.admitidas.contains(letra)) {
                    EXPECT_EQ(testkit::prompter().messages(),
                              QStringList{u"Error|Error al generar la factura: Un cliente «%1» no puede recibir una "
                                          u"factura %2: solo puede recibir facturas %3"_s.arg(r.condicion, letra,
                                                                                              r.admitidas)});
                    EXPECT_EQ(afip.pedidos().size(), enviados) << "nothing sent";
                    EXPECT_TRUE(dialogo().isVisible());
                    dialogo().close();
                    continue;
                }
                // Allowed: the service authorises it, and only an A to a monotributista carries the legend.
                ++numero;
                ASSERT_EQ(elecciones().size(), 1) << testkit::prompter().messages().join(u"\n"_s).toStdString();
                // The service's codes for the three letters, 1, 6 and 11, are the first number in
                // the file's name.
                const int tipo = letra == u"A"_s ? 1 : letra == u"B"_s ? 6 : 11;
                const std::filesystem::path pdf =
                    testkit::workDir() / "facturacion/plantillas/homologacion"
                    / ("factura_" + std::to_string(tipo) + "_3_" + std::to_string(numero) + ".pdf");
                const std::string texto = enUnaLinea(testkit::pdfText(pdf));
                // The legend needs both conditions: a C to the same monotributista, or an A to a
                // registered taxpayer, must not carry it. The number of the law is then searched
                // for alone, so a part of the sentence printed by mistake is found as well.
                EXPECT_EQ(contiene(texto, kLeyenda27618), letra == u"A"_s && monotributista[i]) << texto;
                EXPECT_EQ(contiene(texto, "27.618"), letra == u"A"_s && monotributista[i]) << texto;
            }
        }
    }
}

TEST_F(FacturaDeVenta, AnInvoiceIsDatedTheDayItIsAskedForAndNeverBeforeTheLastOne)
{
    // Two sales of eight and nine days ago, invoiced today in the order they are listed.
    const QDate hoy = QDate::currentDate();
    const qint64 segunda = vender({});
    const QString venta8 = hoy.addDays(-8).toString(u"yyyy-MM-dd"_s) + u" 10:15:00"_s;
    const QString venta9 = hoy.addDays(-9).toString(u"yyyy-MM-dd"_s) + u" 18:40:00"_s;
    // The dates are written straight into the table because new_sell is not given one. The sale
    // invoiced first is the newer of the two: dated by their sales, the second invoice would fall
    // a day before the first.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE ventas SET fecha = ? WHERE n_venta = ?"_s, {venta8, n_venta}));
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE ventas SET fecha = ? WHERE n_venta = ?"_s, {venta9, segunda}));

    std::vector<std::string> fechas;
    long long numero = 123;
    for (const qint64 venta : {n_venta, segunda}) {
        SCOPED_TRACE(venta);
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
        afip.responder("FECAESolicitar", negocio::respuestaCae(++numero, "A", "<CAE>" + kCae + "</CAE>"));
        testkit::prompter().reset();
        testkit::prompter().answerChoice(1); // "Cerrar"
        abrir(mApp->ui.facturaElectronica, venta);
        // The dialog keeps the date of the sale, eight or nine days back, and yet the request
        // carries today's. The two must not be confused when either is changed.
        ASSERT_EQ(dialogo().fecha(), hoy.addDays(venta == n_venta ? -8 : -9).toString(u"yyyyMMdd"_s))
            << "the dialog holds the sale's own date";
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
        ASSERT_EQ(elecciones().size(), 1) << testkit::prompter().messages().join(u"\n"_s).toStdString();

        const std::string pedido = afip.pedidos("FECAESolicitar").back().cuerpo;
        const auto desde = pedido.find("<CbteFch>");
        ASSERT_NE(desde, std::string::npos) << pedido;
        // The tag <CbteFch> is nine characters long and the date that follows it has eight digits,
        // yyyymmdd.
        fechas.push_back(pedido.substr(desde + 9, 8));
        EXPECT_EQ(value(u"SELECT fecha_cbte FROM facturas_electronicas WHERE venta_num = ?"_s, {venta}),
                  QVariant(QString::fromStdString(fechas.back())));
        const std::string texto = testkit::pdfText(testkit::workDir() / "facturacion/plantillas/homologacion"
                                                   / ("factura_6_3_" + std::to_string(numero) + ".pdf"));
        // The paper has to agree with the request: today's date is printed, and the day of the
        // sale appears nowhere on it.
        EXPECT_TRUE(contiene(texto, hoy.toString(u"dd/MM/yyyy"_s).toStdString())) << texto;
        EXPECT_FALSE(contiene(texto, hoy.addDays(venta == n_venta ? -8 : -9).toString(u"dd/MM/yyyy"_s).toStdString()))
            << texto;
    }
    EXPECT_EQ(fechas, (std::vector<std::string>{negocio::hoy(), negocio::hoy()})) << "today, never the sale's day";
    // The sales keep their own dates.
    EXPECT_EQ(value(u"SELECT group_concat(fecha, ' | ') FROM (SELECT fecha FROM ventas WHERE n_venta IN (?, ?) "
                    u"ORDER BY n_venta)"_s,
                    {n_venta, segunda}),
              QVariant(venta8 + u" | "_s + venta9));
}

TEST_F(FacturaDeVenta, FromTenMillionPesosTheBuyerIsNamedBeforeAnythingIsSent)
{
    // The price goes in as text, as a line stores it, and its number serves as subtotal and total.
    // With one unit and no discount, the sale's total is exactly the price given.
    const auto venderPor = [](const QString& precio) {
        const double total = precio.toDouble();
        const VentaRegistrada v = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Transferencia"_s},
                                                       {u"subtotal"_s, total},
                                                       {u"descuento"_s, 0.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, total}},
                                                      {{u"A1"_s, u"Alfajor"_s, precio, u"1"_s}});
        EXPECT_FALSE(v.error) << v.mensaje.toStdString();
        return v.n_venta;
    };
    // The two sales lie one cent apart, on either side of the limit, which shows that the limit
    // itself already requires the buyer to be named.
    const qint64 debajo = venderPor(u"9999999.99"_s);
    const qint64 tope = venderPor(u"10000000.00"_s);

    // Just below the limit, to nobody in particular: authorised.
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    testkit::prompter().answerChoice(1); // "Cerrar"
    abrir(mApp->ui.facturaElectronica, debajo);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    // DocTipo 99 with number 0 is how the request says that the buyer is not identified.
    EXPECT_TRUE(contiene(afip.pedidos("FECAESolicitar")[0].cuerpo, "<DocTipo>99</DocTipo><DocNro>0</DocNro>"));
    EXPECT_EQ(value(u"SELECT estado FROM facturas_electronicas WHERE venta_num = ?"_s, {debajo}),
              QVariant(u"autorizada"_s));

    // At the limit: refused before anything is sent, with what to do; nothing typed is lost.
    testkit::prompter().reset();
    const std::size_t enviados = afip.pedidos().size();
    abrir(mApp->ui.facturaElectronica, tope);
    dialogo().cliNom()->setText(u"Juan Pérez"_s);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Error|Error al generar la factura: Una factura B de $ 10.000.000,00 o más debe identificar "
                          u"al comprador (RG 5700/2025): elegí un cliente con DNI, CUIT o CUIL, o cargá su número en "
                          u"«CUIT/DNI»"_s});
    EXPECT_EQ(afip.pedidos().size(), enviados) << "nothing sent";
    // The dialog stays open with the name, and the last part of the test goes on from this very
    // state: only the number is added, and the sale is not opened again.
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u"Juan Pérez"_s);

    // With the buyer's DNI it goes out naming the buyer, and is authorised.
    testkit::prompter().reset();
    testkit::prompter().answerChoice(1); // "Cerrar"
    // The sale below the limit took 124, so the service now reports that number and grants 125.
    afip.responder("FECompUltimoAutorizado", negocio::ultimo(124));
    afip.responder("FECAESolicitar", negocio::respuestaCae(125, "A", "<CAE>" + kCae + "</CAE>"));
    dialogo().cliCuit()->setText(u"12.345.678"_s);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 2u) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    const std::string pedido = afip.pedidos("FECAESolicitar")[1].cuerpo;
    // Eight digits are taken as a DNI, type 96, and the dots typed between them are removed before
    // the number is sent and stored.
    EXPECT_TRUE(contiene(pedido, "<DocTipo>96</DocTipo><DocNro>12345678</DocNro>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpTotal>10000000.0</ImpTotal>")) << pedido;
    EXPECT_EQ(value(u"SELECT estado || ' ' || nro_doc FROM facturas_electronicas WHERE venta_num = ?"_s, {tope}),
              QVariant(u"autorizada 12345678"_s));
}

TEST_F(FacturaDeVenta, AWalkInCustomersInvoiceNamesNoProvince)
{
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    testkit::prompter().answerChoice(1); // "Cerrar"
    abrir(mApp->ui.facturaElectronica);
    // An index of −1 means that nothing is selected. Any other would choose one of the provinces
    // listed, and that one would be printed as the customer's.
    EXPECT_EQ(dialogo().cliPro()->currentIndex(), -1);
    EXPECT_EQ(dialogo().cliPro()->currentText(), u""_s);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(pdf())) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    const std::string texto = testkit::pdfText(pdf());
    EXPECT_FALSE(contiene(texto, "Buenos Aires")) << texto;
    EXPECT_TRUE(contiene(texto, "Consumidor final")) << texto;
}

TEST_F(FacturaDeVenta, TheSalesCustomerIsFilledInWithItsVatCondition)
{
    // The province and the condition are stored in a different case from the dialog's lists,
    // "CÓRDOBA" against "Córdoba". The lookup must ignore case, accents included, or the boxes
    // would stay without a selection.
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Ñandú SRL"_s},
                                 {u"direccion"_s, u"Belgrano 45"_s},
                                 {u"localidad"_s, u"Villa María"_s},
                                 {u"provincia"_s, u"CÓRDOBA"_s},
                                 {u"dni"_s, u"20-12345678-6"_s},
                                 {u"iva"_s, u"iva responsable inscripto"_s}});
    mw::insertar(u"clientes"_s, {{u"nombre"_s, u"Pedro Gómez"_s}, {u"iva"_s, u"IVA no Responsable"_s}});
    const QVariant nandu = value(u"SELECT id FROM clientes WHERE nombre = 'Ñandú SRL'"_s);
    const qint64 venta = vender(nandu);
    const qint64 sinCondicion = vender(value(u"SELECT id FROM clientes WHERE nombre = 'Pedro Gómez'"_s));

    // A sale on account of an earlier version names its customer only through its charge.
    MovimientoCuentaCorriente cargo;
    // The sale itself is stored without a cliente_id; only the charge passed along with it names
    // the customer. The charge equals the sale's total, 232.
    cargo.cliente_id = nandu.toLongLong();
    cargo.haber = 232.0;
    cargo.metodo_pago = u"Cta. Corriente"_s;
    const VentaRegistrada aCuenta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                         {u"metodo_pago"_s, u"Cta. Corriente"_s},
                                                         {u"subtotal"_s, 232.0},
                                                         {u"descuento"_s, 0.0},
                                                         {u"recargo"_s, 0.0},
                                                         {u"total"_s, 232.0}},
                                                        {{u"A1"_s, u"Alfajor"_s, u"116"_s, u"2"_s}}, cargo);
    ASSERT_FALSE(aCuenta.error);

    // Both ways of reaching the customer, through the sale's own field and through its charge,
    // must fill in the dialog alike.
    for (const qint64 conCliente : {venta, aCuenta.n_venta}) {
        abrir(mApp->ui.facturaElectronica, conCliente);
        EXPECT_EQ(dialogo().cliNom()->text(), u"Ñandú SRL"_s);
        EXPECT_EQ(dialogo().cliDomi()->text(), u"Belgrano 45"_s);
        EXPECT_EQ(dialogo().cliLoc()->text(), u"Villa María"_s);
        EXPECT_EQ(dialogo().cliPro()->currentText(), u"Córdoba"_s);
        EXPECT_EQ(dialogo().cliCuit()->text(), u"20-12345678-6"_s);
        EXPECT_EQ(dialogo().cliCondicion()->currentText(), u"IVA Responsable Inscripto"_s);
        dialogo().close();
    }

    // The voucher mode fills the customer in as well.
    abrir(mApp->ui.crearFactura, venta);
    EXPECT_EQ(dialogo().cliNom()->text(), u"Ñandú SRL"_s);
    dialogo().close();

    // An invoice A to that customer carries the condition the customer's field names.
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    testkit::prompter().answerChoice(1);
    abrir(mApp->ui.facturaElectronica, venta);
    // The type is chosen and nothing else is touched, so the document and the condition in the
    // request come from the customer's record.
    elegirTipo(0);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    const std::string pedido = afip.pedidos("FECAESolicitar")[0].cuerpo;
    // A number of eleven digits is sent as a CUIT, type 80, without its hyphens.
    EXPECT_TRUE(contiene(pedido, "<DocTipo>80</DocTipo><DocNro>20123456786</DocNro>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<CondicionIVAReceptorId>1</CondicionIVAReceptorId>")) << pedido;
    EXPECT_EQ(value(u"SELECT condicion_iva_receptor_id || ' ' || id_impositivo || ' ' || nombre_cliente FROM "
                    u"facturas_electronicas WHERE venta_num = ?"_s,
                    {venta}),
              QVariant(u"1 IVA Responsable Inscripto Ñandú SRL"_s));

    // A customer whose field names no condition of the service's: the shopkeeper picks one first.
    testkit::prompter().reset();
    abrir(mApp->ui.facturaElectronica, sinCondicion);
    EXPECT_EQ(dialogo().cliNom()->text(), u"Pedro Gómez"_s);
    // The text in the customer's record matches no entry, so none is selected. Falling back on a
    // final consumer would send a condition that the record does not state.
    EXPECT_EQ(dialogo().cliCondicion()->currentIndex(), -1);
    elegirTipo(1);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    EXPECT_EQ(
        testkit::prompter().messages(),
        QStringList{u"Error|Error al generar la factura: La condición frente al IVA del cliente, «IVA no "
                    u"Responsable», ya no existe en AFIP: elegí en «Condición frente al IVA» la que figura en su "
                    u"constancia de inscripción (por ejemplo Responsable Monotributo, IVA Responsable Inscripto o "
                    u"IVA Sujeto Exento) y corregila en la ficha del cliente"_s});
    // The single request is the invoice A from before, so this attempt ended on this side.
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u) << "nothing more was sent";
    EXPECT_TRUE(dialogo().isVisible());
}

// An authorised invoice must not change with the product. The sale's line keeps its own copy of
// rate and unit, and the reprints have to come from stored data even when the product has gone.
TEST_F(FacturaDeVenta, AReprintShowsWhatWasAuthorisedWhateverHappenedToTheProduct)
{
    // The alfajor is sold by the metre at 10.5 % to a registered company, invoiced A.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE productos SET unidad = 'Metros' WHERE codigo = 'A1'"_s));
    mw::insertar(
        u"clientes"_s,
        {{u"nombre"_s, u"Ñandú SRL"_s}, {u"dni"_s, u"20-12345678-6"_s}, {u"iva"_s, u"IVA Responsable Inscripto"_s}});
    // The sale is made after the product was set to metres, so the copy on its line holds 10.5 and
    // Metros, unlike the fixture's sale, which was stored before the product.
    const qint64 venta = vender(value(u"SELECT id FROM clientes WHERE nombre = 'Ñandú SRL'"_s));
    EXPECT_EQ(value(u"SELECT iva || ' ' || unidad FROM registros_ventas WHERE venta_num = ?"_s, {venta}),
              QVariant(u"10.5 Metros"_s))
        << "the line keeps the product's rate and unit of the moment of the sale";
    // A last number of 0 means that no invoice of this type exists yet, so this one gets number 1
    // and its file ends in 1_3_1.
    afip.responder("FECompUltimoAutorizado", negocio::ultimo(0));
    afip.responder("FECAESolicitar", negocio::respuestaCae(1, "A", "<CAE>" + kCae + "</CAE>"));
    testkit::prompter().answerChoice(1); // "Cerrar"
    abrir(mApp->ui.facturaElectronica, venta);
    elegirTipo(0);
    QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    EXPECT_TRUE(contiene(afip.pedidos("FECAESolicitar")[0].cuerpo, "<AlicIva><Id>4</Id><BaseImp>209.95</BaseImp>"
                                                                   "<Importe>22.05</Importe>"));
    const std::filesystem::path pdf = testkit::workDir() / "facturacion/plantillas/homologacion/factura_1_3_1.pdf";

    // The product's rate changes, then the product is deleted: each reprint under the same CAE prints
    // the 10.5 % that was authorised, and the unit it was sold by.
    const std::vector<std::pair<const char*, QString>> cambios = {
        {"rate changed", u"UPDATE productos SET iva = 21, unidad = 'Unidad' WHERE codigo = 'A1'"_s},
        {"product deleted", u"DELETE FROM productos WHERE codigo = 'A1'"_s}};
    // The changes add up: the product is first given another rate and unit, and then deleted.
    for (const auto& [que, sql] : cambios) {
        SCOPED_TRACE(que);
        ASSERT_FALSE(Database().ejecutar_cons(sql));
        // Without removing the file, the one from the round before would pass for a new reprint.
        std::filesystem::remove(pdf);
        testkit::prompter().reset();
        testkit::prompter().answerChoice(0); // "Sí": its PDF again
        abrir(mApp->ui.facturaElectronica, venta);
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
        ASSERT_TRUE(std::filesystem::exists(pdf)) << testkit::prompter().messages().join(u"\n"_s).toStdString();
        const std::string texto = testkit::pdfText(pdf);
        for (const char* parte : {"209,95", "22,05", "232,00", "76503461238743"})
            EXPECT_TRUE(contiene(texto, parte)) << parte << "\n" << texto;
        // At 21 % the same 232 would hold 232 − 191,74 = 40,26 of VAT, so this figure would betray
        // a reprint that took the product's new rate.
        EXPECT_FALSE(contiene(texto, "40,26")) << "the 21 % amount\n" << texto;
        // The units are compared as whole words, because the letters "m" and "u" occur inside many
        // others on the page.
        std::vector<std::string> palabras;
        for (const testkit::PalabraPdf& p : testkit::pdfWords(pdf))
            palabras.push_back(p.texto);
        EXPECT_NE(std::find(palabras.begin(), palabras.end(), "m"), palabras.end()) << texto;
        EXPECT_EQ(std::find(palabras.begin(), palabras.end(), "u"), palabras.end()) << texto;
    }
    // Both reprints used the stored invoice: the service still has just the first request.
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
}

TEST_F(FacturaDeVenta, ARestoreKeepsTheInvoiceAndSaysSo)
{
    // Sale, backup, invoice B for the sale, restore of that backup.
    testkit::prompter().reset();
    // The backup is taken before the invoice exists, so a plain restore of it would bring back a
    // database that knows nothing of the invoice. The authority would still hold it, and the sale
    // could be invoiced a second time.
    Database().realizar_backup(nullptr);
    const QString respaldo = datatest::backups().value(datatest::backups().size() - 1);
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    testkit::prompter().answerChoice(1); // "Cerrar"
    facturar(1);
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);

    testkit::prompter().reset();
    // The path and the consent are queued before the restore starts, as it asks for both while it
    // runs.
    testkit::prompter().answerPath(QFileInfo(respaldo).absoluteFilePath());
    testkit::prompter().answerChoice(0);
    ASSERT_TRUE(Database().restaurar_backup()) << testkit::prompter().messages().join(u"\n"_s).toStdString();
    ASSERT_FALSE(elecciones().isEmpty());
    EXPECT_TRUE(
        elecciones().first().text.endsWith(u"\n\nSe conserva 1 factura electrónica emitida después del respaldo."_s))
        << elecciones().first().text.toStdString();

    // The sales page still shows it, and invoicing the sale again sends nothing.
    mApp->refresh(u"ventas"_s);
    // The invoice was issued after the backup and yet is shown again once the page has reloaded
    // from the restored database.
    EXPECT_EQ(mApp->ui.tableSells->texto(filaDe(n_venta), 9), u"B 00003-00000124"_s);
    testkit::prompter().reset();
    // The question about its PDF appears only for a sale that is already invoiced, so being asked
    // at all proves that the invoice was found; refusing keeps the run short.
    testkit::prompter().answerChoice(1); // "No": no PDF again
    facturar(1);
    ASSERT_FALSE(testkit::prompter().shown().isEmpty());
    EXPECT_TRUE(testkit::prompter().shown().first().text.startsWith(
        u"La venta %1 ya tiene la factura electrónica 00003-00000124"_s.arg(n_venta)));
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u) << "the service holds one invoice of the sale";
}

} // namespace
