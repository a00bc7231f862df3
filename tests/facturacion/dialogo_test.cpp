// The electronic invoice of a sale from the main window: the sales page's button, the voucher
// dialog in its electronic-invoice mode, and the run against the loopback tax authority.
#include "negocio.h"

#include "data/datatest.h"
#include "mainwindow/mainwindow.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/invoice/invoicedialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Qt::StringLiterals;
using datatest::value;

namespace {

const std::string kCae = "76503461238743";

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

class FacturaDeVenta : public ::testing::Test
{
protected:
    fakes::FakeAfip afip;
    negocio::Direcciones direcciones{afip};
    qint64 n_venta = 0;
    std::unique_ptr<BrantelApp> mApp;

    void SetUp() override
    {
        mw::baseDeDatos();
        negocio::preparar();
        // Two alfajores at 121 with a discount of 10; the product is stored at 10.5 % VAT.
        const VentaRegistrada v = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                       {u"metodo_pago"_s, u"Efectivo"_s},
                                                       {u"subtotal"_s, 242.0},
                                                       {u"descuento"_s, 10.0},
                                                       {u"recargo"_s, 0.0},
                                                       {u"total"_s, 232.0}},
                                                      {{u"A1"_s, u"Alfajor"_s, u"121"_s, u"2"_s}});
        ASSERT_FALSE(v.error) << v.mensaje.toStdString();
        n_venta = v.n_venta;
        mw::insertar(u"productos"_s, {{u"codigo"_s, u"A1"_s}, {u"producto"_s, u"Alfajor"_s}, {u"iva"_s, 10.5}});
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(123));
        mApp = std::make_unique<BrantelApp>();
    }

    invoiceDialog& dialogo() { return *mApp->invoiceDialog; }

    /// Selects the sale's row and clicks @p boton of the sales page.
    void abrir(QPushButton* boton)
    {
        mApp->refresh(u"ventas"_s);
        QTableWidget* tabla = mApp->ui.tableSells;
        for (int r = 0; r < tabla->rowCount(); ++r)
            if (tabla->item(r, 2)->text() == QString::number(n_venta))
                tabla->setCurrentCell(r, 2);
        QTest::mouseClick(boton, Qt::LeftButton);
    }

    /// Opens the sale in the electronic-invoice mode with type @p tipo and customer @p cuit, and clicks
    /// the dialog's invoice button.
    void facturar(int tipo, const QString& cuit = {})
    {
        abrir(mApp->ui.facturaElectronica);
        dialogo().factTipo()->setCurrentIndex(tipo);
        emit dialogo().factTipo()->activated(tipo);
        dialogo().cliNom()->setText(u"Juan Pérez"_s);
        dialogo().cliCuit()->setText(cuit);
        QTest::mouseClick(dialogo().facturar(), Qt::LeftButton);
    }

    [[nodiscard]] static std::filesystem::path pdf()
    {
        return testkit::workDir() / "facturacion/plantillas/homologacion/factura_6_3_124.pdf";
    }
};

TEST_F(FacturaDeVenta, TheDialogInvoicesTheSaleOnceAndOffersItsPdfAfterwards)
{
    ASSERT_FALSE(mApp->ui.facturaElectronica->isHidden()) << "invoicing is on";
    abrir(mApp->ui.facturaElectronica);
    ASSERT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().windowTitle(), u"Factura electrónica"_s);
    EXPECT_EQ(dialogo().groupBox_2()->title(), u"Factura electrónica AFIP"_s);
    EXPECT_TRUE(dialogo().factTipo()->isEnabled());
    EXPECT_FALSE(dialogo().cliIva()->isEnabled() || dialogo().factNum()->isEnabled());
    EXPECT_TRUE(dialogo().facturar()->isVisibleTo(&dialogo()));
    EXPECT_FALSE(dialogo().aceptar()->isVisibleTo(&dialogo()));
    EXPECT_EQ(dialogo().factTipo()->itemText(0), u"A"_s);
    EXPECT_EQ(dialogo().cliIva()->text(), u"21"_s);
    dialogo().factTipo()->setCurrentIndex(2);
    emit dialogo().factTipo()->activated(2);
    EXPECT_EQ(dialogo().cliIva()->text(), u"0"_s);
    dialogo().close();

    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    testing::internal::CaptureStdout();
    facturar(1);
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testkit::prompter().messages(), QStringList{u"Facturación|Factura electrónica generada correctamente"_s});
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_TRUE(dialogo().invData().isEmpty());
    EXPECT_EQ(dialogo().cliNom()->text(), u""_s);

    // The stored sale's total (its discount), and the product's own rate.
    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    const std::string pedido = afip.pedidos("FECAESolicitar")[0].cuerpo;
    EXPECT_TRUE(contiene(pedido, "<CbteDesde>124</CbteDesde>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpTotal>232.0</ImpTotal>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpNeto>209.95</ImpNeto>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ImpIVA>22.05</ImpIVA>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<AlicIva><Id>4</Id>")) << pedido;
    EXPECT_EQ(value(u"SELECT estado || ' ' || cbte_nro || ' ' || cae FROM facturas_electronicas WHERE venta_num = ?"_s,
                    {n_venta}),
              QVariant(u"autorizada 124 76503461238743"_s));
    EXPECT_TRUE(std::filesystem::exists(pdf()));
    EXPECT_FALSE(contiene(salida, "TOKEN-DE-PRUEBA")) << salida;

    // The same sale again: nothing is sent; its PDF may be written again.
    std::filesystem::remove(pdf());
    const std::size_t enviados = afip.pedidos().size();
    for (const int respuesta : {1, 0}) {
        testkit::prompter().reset();
        testkit::prompter().answerChoice(respuesta);
        facturar(2);
        ASSERT_FALSE(testkit::prompter().shown().isEmpty());
        EXPECT_EQ(testkit::prompter().shown().first().text,
                  u"La venta %1 ya tiene la factura electrónica 00003-00000124 (CAE 76503461238743). ¿Desea generar "
                  u"su PDF nuevamente?"_s.arg(n_venta));
        EXPECT_EQ(std::filesystem::exists(pdf()), respuesta == 0);
    }
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Facturación|PDF de la factura generado: "_s + QString::fromStdString(pdf().string())});
    EXPECT_EQ(afip.pedidos().size(), enviados);

    // The voucher mode is as it was.
    abrir(mApp->ui.crearFactura);
    EXPECT_EQ(dialogo().factTipo()->currentText(), u"X"_s);
    EXPECT_FALSE(dialogo().factTipo()->isEnabled());
    EXPECT_TRUE(dialogo().aceptar()->isVisibleTo(&dialogo()));
    EXPECT_FALSE(dialogo().facturar()->isVisibleTo(&dialogo()));
}

TEST_F(FacturaDeVenta, EveryFailureIsShownAndOnlyABadRecordKeepsTheDialog)
{
    // A record that cannot be built: nothing sent, the dialog keeps the sale and what was typed.
    facturar(0, u"20-12345678-7"_s);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Error|Error al generar la factura: El CUIT o DNI del cliente no es válido"_s});
    EXPECT_TRUE(dialogo().isVisible());
    EXPECT_EQ(dialogo().cliNom()->text(), u"Juan Pérez"_s);
    EXPECT_FALSE(dialogo().invData().isEmpty());
    EXPECT_TRUE(afip.pedidos().empty());
    dialogo().close();

    // A refusal of the service: its text, nothing stored, the dialog emptied.
    testkit::prompter().reset();
    afip.responderErrores("FECAESolicitar", {{10048, "El campo ImpTotal no coincide"}});
    facturar(1);
    EXPECT_EQ(testkit::prompter().messages(),
              QStringList{u"Error|Error al generar la factura: 10048: El campo ImpTotal no coincide"_s});
    EXPECT_FALSE(dialogo().isVisible());
    EXPECT_TRUE(dialogo().invData().isEmpty());
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM facturas_electronicas"_s), QVariant(0LL));
}

} // namespace
