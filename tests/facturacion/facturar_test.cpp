// The invoice run against the loopback tax authority, on a real database: login, last number,
// request, stored number and CAE, PDF with its QR; and what keeps an invoice from being asked twice.
#include "impreso.h"
#include "negocio.h"

#include "data/conexion.h"
#include "data/datatest.h"
#include "invoice/credenciales.h"
#include "invoice/facturar.h"
#include "korvent/quillmar/quillmar.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "ui/formloader.h"

#include <QByteArray>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>

using namespace Qt::StringLiterals;
using datatest::value;
using korvent::Registro;

namespace {

// Scripted approvals return this CAE, but several expectations spell the same digits out again, in
// the stored row, in the PDF text and in the QR. A new value here must be copied to those literals
// too.
const std::string kCae = "76503461238743";

// An empty part counts as found, because find gives position 0 for it, so a blank expectation
// would pass without checking anything.
bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

/// What a run printed on both outputs, and the error it ended with ("" when it ended well).
struct Salida
{
    // Standard output comes first and standard error after it, so the order between lines of the
    // two streams is lost.
    std::string texto;
    std::string error;
};

// Turning the exception into text lets control reach the two Get calls that end the captures.
// GoogleTest aborts if a capture is started while one on the same stream is still open, so a run
// that threw straight through would break the next one.
template <class Accion>
Salida capturar(Accion&& accion)
{
    Salida s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        accion();
    } catch (const std::exception& e) {
        s.error = e.what();
    }
    s.texto = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    return s;
}

// The Facturar object is built inside the capture, so what its constructor prints or throws lands
// in the Salida as well. A new object per call also makes each run read the settings as they stand
// at that moment, which the tests that edit configuracion between runs depend on.
Salida facturar(const Registro& registro)
{
    return capturar([&] { Facturar().facturar({registro}); });
}

// Fits invoices of type 6 at point of sale 3 only: pdfDe(124) ends in
// homologacion/factura_6_3_124.pdf, with the number unpadded, unlike the printed 00003-00000124.
// Production invoices go one folder up, so those callers pass the folder themselves.
std::filesystem::path pdfDe(long long numero, const std::string& carpeta = "facturacion/plantillas/homologacion")
{
    return testkit::workDir() / carpeta / ("factura_6_3_" + std::to_string(numero) + ".pdf");
}

// Each test starts with a prepared database, one sale not yet invoiced and a service that reports
// 123 as its last number. A test then scripts the answers it needs, calls facturar and compares
// the requests received, the stored row and the PDF.
struct Corrida : testing::Test
{
    fakes::FakeAfip afip;
    // Declared after afip because it is built from it: members are constructed in this order and
    // destroyed in reverse, so the service outlives the addresses that point to it.
    negocio::Direcciones direcciones{afip};
    qint64 n_venta = 0;

    void SetUp() override
    {
        negocio::preparar();
        n_venta = negocio::venta();
        // With 123 as the last number the next invoice is 124, which is why 124 runs through the
        // requests, rows and file names below. Tests that need another number script this answer
        // again.
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(123));
    }
    // Reads the row of the fixture's sale as one string, such as "autorizada 124 76503461238743"
    // or "pendiente 124 -". IFNULL is needed because joining text with NULL gives NULL in SQL,
    // which would hide the state and number of a row that has no CAE yet.
    [[nodiscard]] QVariant estado() const
    {
        return value(u"SELECT estado || ' ' || cbte_nro || ' ' || IFNULL(cae, '-') FROM facturas_electronicas "
                     u"WHERE venta_num = ?"_s,
                     {n_venta});
    }
};

TEST_F(Corrida, LoginLastNumberRequestStoredCaeAndPdfWithItsQr)
{
    // Strings that could not turn up by chance, so finding one in the output further down can only
    // mean that the login leaked.
    afip.fijarCredenciales("TOKEN-MUY-SECRETO-123", "SIGN-MUY-SECRETO-456");
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;

    ASSERT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
    const std::string pedido = afip.pedidos("FECAESolicitar")[0].cuerpo;
    EXPECT_TRUE(contiene(pedido, "<Cuit>20267565393</Cuit>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<CantReg>1</CantReg><PtoVta>3</PtoVta><CbteTipo>6</CbteTipo>")) << pedido;
    // The sale's 242.0 is split at 21 % into 200.0 net and 42.0 VAT, and CbteDesde equals
    // CbteHasta because one invoice is asked for, numbered 123 + 1. The text is matched as one
    // run, so the order of the elements and the "242.0" number format are checked along with the
    // values.
    EXPECT_TRUE(contiene(pedido, "<Concepto>1</Concepto><DocTipo>99</DocTipo><DocNro>0</DocNro><CbteDesde>124"
                                 "</CbteDesde><CbteHasta>124</CbteHasta><CbteFch>"
                                     + negocio::hoy()
                                     + "</CbteFch><ImpTotal>242.0"
                                       "</ImpTotal><ImpTotConc>0.0</ImpTotConc><ImpNeto>200.0</ImpNeto><ImpOpEx>0.0"
                                       "</ImpOpEx><ImpTrib>0.0</ImpTrib><ImpIVA>42.0</ImpIVA><MonId>PES</MonId>"))
        << pedido;
    EXPECT_TRUE(contiene(pedido, "<Iva><AlicIva><Id>5</Id><BaseImp>200.0</BaseImp><Importe>42.0</Importe>")) << pedido;
    EXPECT_EQ(estado(), QVariant(u"autorizada 124 76503461238743"_s));
    EXPECT_EQ(value(u"SELECT fch_venc_cae || ' ' || imp_total || ' ' || entorno FROM facturas_electronicas"_s),
              QVariant(u"20261227 242.0 homologacion"_s));

    const std::filesystem::path pdf = pdfDe(124);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << s.texto;
    const std::string texto = testkit::pdfText(pdf);
    // The printed number pads the point of sale to five digits and the invoice number to eight,
    // and amounts use a decimal comma, while the request carries 3, 124 and 242.0.
    for (const char* parte : {"00003-00000124", "76503461238743", "Juan Pérez", "Almacén Ñandú", "Efectivo", "242,00",
                              "Ejemplo Sin validez fiscal"})
        EXPECT_TRUE(contiene(texto, parte)) << parte << "\n" << texto;

    // The QR reads as the tax authority's link to this invoice.
    const std::string codigos = testkit::pdfBarcodes(pdf);
    const std::string prefijo = "QR-Code:https://www.afip.gob.ar/fe/qr/?p=";
    const auto inicio = codigos.find(prefijo);
    ASSERT_NE(inicio, std::string::npos) << codigos;
    const auto fin = codigos.find('\n', inicio);
    // The payload runs from the end of the prefix to the end of that line, or to the end of the
    // text when no newline follows. It is Base64 holding a JSON object with the invoice's data.
    const QByteArray base64 = QByteArray::fromStdString(codigos.substr(
        inicio + prefijo.size(), fin == std::string::npos ? std::string::npos : fin - inicio - prefijo.size()));
    const QJsonObject datos = QJsonDocument::fromJson(QByteArray::fromBase64(base64)).object();
    EXPECT_EQ(datos.value(u"nroCmp"_s).toInteger(), 124);
    EXPECT_EQ(datos.value(u"ptoVta"_s).toInteger(), 3);
    EXPECT_EQ(datos.value(u"tipoCmp"_s).toInteger(), 6);
    // The CUIT and the CAE do not fit in 32 bits, hence toInteger and the LL literals. A missing
    // key would read as 0 and fail the comparison, so no separate check for presence is needed.
    EXPECT_EQ(datos.value(u"cuit"_s).toInteger(), 20267565393LL);
    EXPECT_EQ(datos.value(u"importe"_s).toDouble(), 242.0);
    EXPECT_EQ(datos.value(u"codAut"_s).toInteger(), 76503461238743LL);

    // No secret of the login reaches any output.
    for (const char* secreto : {"TOKEN-MUY-SECRETO-123", "SIGN-MUY-SECRETO-456", "PRIVATE KEY", "<soap"})
        EXPECT_FALSE(contiene(s.texto, secreto)) << secreto << "\n" << s.texto;

    // A second attempt for the same sale is refused before anything is sent.
    const std::size_t enviados = afip.pedidos().size();
    // Downloads of the service descriptions are counted apart from pedidos(), so both counts are
    // compared to show that the refused attempt contacted neither service.
    const std::size_t descripciones = afip.pedidosDescripcion("wsaa") + afip.pedidosDescripcion("wsfe");
    const Salida otra = facturar(negocio::registro(n_venta));
    EXPECT_EQ(otra.error, "La venta " + std::to_string(n_venta)
                              + " ya tiene la factura electrónica 00003-00000124 "
                                "(CAE 76503461238743)");
    EXPECT_EQ(afip.pedidos().size(), enviados);
    EXPECT_EQ(afip.pedidosDescripcion("wsaa") + afip.pedidosDescripcion("wsfe"), descripciones);
}

// Two runs share one ticket cache. In the first, a refusal with code 600 leads to a new login and
// a second, successful question; in the second, the refusal repeats and must end the run instead
// of starting a loop of logins.
TEST_F(Corrida, ARefusedTicketIsDroppedAndTheInvoiceAskedOnceMoreWithANewLogin)
{
    // The service refuses the cached ticket as expired while the cache still holds it as valid (the
    // login service's clock has already passed its expiry): the run logs in once more.
    const auto masTarde = [this] {
        afip.fijarReloj([] { return std::chrono::system_clock::now() + std::chrono::hours(13); });
        afip.fijarCredenciales("TOKEN-NUEVO", "SIGN-NUEVO");
    };
    // The first question is answered with the refusal and the second with the number 123, so the
    // run gets through only if it asks again after logging in.
    afip.responderSecuencia(
        "FECompUltimoAutorizado",
        {fakes::FakeAfip::soloErrores({{600, "ValidacionDeToken: Expiró el Token"}}), negocio::ultimo(123)});
    // The clock and credentials change when the question arrives, not before, so the run still
    // begins with the ticket of the first login. Running the callback again for the second
    // question does no harm, since it sets the same credentials and the same offset.
    afip.alRecibir("FECompUltimoAutorizado", masTarde);
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;
    EXPECT_EQ(afip.pedidos("loginCms").size(), 2u);
    const auto ultimos = afip.pedidos("FECompUltimoAutorizado");
    ASSERT_EQ(ultimos.size(), 2u);
    // The first question must carry the old token and the second the new one. Together with the
    // two logins counted above, this shows that the refused ticket was really replaced and not
    // just sent again.
    EXPECT_TRUE(contiene(ultimos[0].cuerpo, "<Token>TOKEN-DE-PRUEBA</Token>"));
    EXPECT_TRUE(contiene(ultimos[1].cuerpo, "<Token>TOKEN-NUEVO</Token><Sign>SIGN-NUEVO</Sign>"));
    EXPECT_TRUE(contiene(afip.pedidos("FECAESolicitar").at(0).cuerpo, "<Token>TOKEN-NUEVO</Token>"));
    EXPECT_EQ(estado(), QVariant(u"autorizada 124 76503461238743"_s));
    for (const char* secreto : {"TOKEN-NUEVO", "SIGN-NUEVO", "TOKEN-DE-PRUEBA"})
        EXPECT_FALSE(contiene(s.texto, secreto)) << secreto;

    // Refused again after the new login: that refusal is the run's failure, as the service gave it.
    const qint64 otra = negocio::venta();
    // The shifted clock is dropped before the next run starts. The callback below then moves it 26
    // hours ahead, further than the 13 at which the ticket now in the cache was issued, so that
    // this ticket can be past its expiry too.
    afip.fijarReloj({});
    afip.responderErrores("FECompUltimoAutorizado", {{600, "ValidacionDeToken: No validaron las firmas digitales"}});
    afip.alRecibir("FECompUltimoAutorizado", [this] {
        afip.fijarReloj([] { return std::chrono::system_clock::now() + std::chrono::hours(26); });
    });
    // Counted after the first run, whose ticket is still cached. The second run therefore starts
    // without a login, and the single one it adds is the one that follows the refusal.
    const std::size_t logins = afip.pedidos("loginCms").size();
    const Salida rechazo = facturar(negocio::registro(otra));
    EXPECT_EQ(rechazo.error, "600: ValidacionDeToken: No validaron las firmas digitales");
    EXPECT_EQ(afip.pedidos("loginCms").size(), logins + 1) << "one login more, not two";
    // Two questions from the first run and two from this one: the original and one repeat after
    // the new login.
    EXPECT_EQ(afip.pedidos("FECompUltimoAutorizado").size(), 4u);
    // The run failed while asking for the last number, before an invoice number was known, so the
    // sale keeps no pending row.
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM facturas_electronicas WHERE venta_num = ?"_s, {otra}), QVariant(0LL));
}

TEST_F(Corrida, ProductionInvoicesCarryNoTestMarks)
{
    // Changed after SetUp and before facturar, whose new Facturar reads it. The requests still go
    // to the loopback service, because the test addresses stay in force in both environments.
    Database().ejecutar_cons(u"UPDATE configuracion SET afip_entorno = 'produccion'"_s);
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;
    EXPECT_EQ(value(u"SELECT entorno FROM facturas_electronicas"_s), QVariant(u"produccion"_s));
    const std::filesystem::path pdf = pdfDe(124, "facturacion/plantillas");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string texto = testkit::pdfText(pdf);
    EXPECT_TRUE(contiene(texto, "76503461238743")) << texto;
    EXPECT_FALSE(contiene(texto, "Ejemplo Sin validez fiscal")) << texto;
    // Text taken from a turned word comes out in pieces, and "AC" is one piece of DEMOSTRACION.
    // The check covers the whole page, so capital letters AC in the shop's or the product's data
    // would fail it as well.
    EXPECT_FALSE(contiene(texto, "AC")) << "no turned DEMOSTRACION";
}

// The row is stored as pending before the request is sent, so a lost answer still leaves the
// number it was asked under. The retry looks that number up with FECompConsultar and takes over
// the CAE found there. Asking for a new number instead could give one sale two invoices.
TEST_F(Corrida, ALostAnswerLeavesAPendingRowThatTheRetryAdoptsFromTheService)
{
    afip.reiniciar("FECAESolicitar", 2); // the client's own retry is lost as well
    const Salida perdida = facturar(negocio::registro(n_venta));
    EXPECT_NE(perdida.error, "");
    EXPECT_EQ(estado(), QVariant(u"pendiente 124 -"_s));
    EXPECT_FALSE(std::filesystem::exists(pdfDe(124)));

    // Taken after the lost run, so the client's own resend is already in the count and the retry
    // has to add nothing to it.
    const std::size_t solicitudes = afip.pedidos("FECAESolicitar").size();
    afip.responder("FECompConsultar", negocio::respuestaConsulta(124, kCae));
    const Salida reintento = facturar(negocio::registro(n_venta));
    ASSERT_EQ(reintento.error, "") << reintento.texto;
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), solicitudes) << "nothing asked again";
    ASSERT_EQ(afip.pedidos("FECompConsultar").size(), 1u);
    EXPECT_TRUE(contiene(afip.pedidos("FECompConsultar")[0].cuerpo, "<CbteNro>124</CbteNro>"));
    EXPECT_EQ(estado(), QVariant(u"autorizada 124 76503461238743"_s));
    EXPECT_TRUE(std::filesystem::exists(pdfDe(124)));
}

// When the service does not know the pending number, its last number decides. With 123, number 124
// is still free and is asked for again; with 121, the row moves to 122; with 124, the number has
// gone to something else, so the run stops and leaves the row pending for the shopkeeper to look
// into.
TEST_F(Corrida, APendingInvoiceNotAtTheServiceIsAskedAgainOnlyWhileItsNumberIsFree)
{
    struct Caso
    {
        long long ultimo;   // what FECompUltimoAutorizado says on the retry
        std::string estado; // the row afterwards
        bool pedidoNuevo;   // a new FECAESolicitar
        // Empty means the run must end well.
        std::string error;
    };
    for (const Caso& c : {
             Caso{123, "autorizada 124 76503461238743", true, ""},
             Caso{121, "autorizada 122 76503461238743", true, ""},
             Caso{124, "pendiente 124 -", false,
                  "La factura pendiente 00003-00000124 de la venta 1 no figura autorizada en AFIP con estos datos, y "
                  "su número ya fue usado. Revisá los comprobantes emitidos en AFIP antes de volver a facturar la "
                  "venta"},
         }) {
        SCOPED_TRACE(c.ultimo);
        // The message expected in the last case names sale 1 literally, so a fixture that numbered
        // its sale otherwise would fail there for a misleading reason.
        ASSERT_EQ(n_venta, 1);
        // The earlier rounds leave the sale authorised, and it would be refused as already
        // invoiced. Emptying the table makes it new again.
        Database().ejecutar_cons(u"DELETE FROM facturas_electronicas"_s);
        // Set back to 123 because the round before left its own last number scripted, and every
        // round must first reach a pending 124.
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(123));
        afip.reiniciar("FECAESolicitar", 2);
        facturar(negocio::registro(n_venta));
        ASSERT_EQ(estado(), QVariant(u"pendiente 124 -"_s));

        afip.responderErrores("FECompConsultar", {{602, "No existen datos en nuestros registros para los parametros "
                                                        "ingresados."}});
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(c.ultimo));
        // Scripted in all three cases, also for 124, where no request may be sent. An unwanted
        // request would then be approved and show up in the row and in the count.
        afip.responder("FECAESolicitar", negocio::respuestaCae(c.ultimo + 1, "A", "<CAE>" + kCae + "</CAE>"));
        const std::size_t solicitudes = afip.pedidos("FECAESolicitar").size();
        const Salida s = facturar(negocio::registro(n_venta));
        EXPECT_EQ(s.error, c.error) << s.texto;
        EXPECT_EQ(estado(), QVariant(QString::fromStdString(c.estado)));
        EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), solicitudes + (c.pedidoNuevo ? 1u : 0u));
    }
}

/// The date @p dias from today as an invoice carries it, "yyyymmdd".
QString diaDesdeHoy(int dias)
{
    return QDate::currentDate().addDays(dias).toString(u"yyyyMMdd"_s);
}

/// The CbteFch of the last FECAESolicitar @p afip received.
std::string fechaPedida(const fakes::FakeAfip& afip)
{
    // back() needs at least one FECAESolicitar to have arrived, so call this after a run that got
    // that far.
    const std::string pedido = afip.pedidos("FECAESolicitar").back().cuerpo;
    const auto desde = pedido.find("<CbteFch>");
    // 9 is the length of "<CbteFch>" and 8 that of a yyyymmdd date. A request without the tag
    // gives an empty string, which fails the callers' comparisons.
    return desde == std::string::npos ? std::string() : pedido.substr(desde + 9, 8);
}

// Which date counts depends on what the service knows. An invoice it never received is asked for
// with today's date, replacing the stored one; an invoice it did authorise keeps the date the
// service reports, in the row and on the PDF alike.
TEST_F(Corrida, ARequestTheServiceNeverGotIsAskedAgainWithTheRetrysDate)
{
    // Asked eight days ago; the answer was lost and the service never got it.
    afip.reiniciar("FECAESolicitar", 2);
    ASSERT_NE(facturar(negocio::registro(n_venta)).error, "");
    // The row is aged by hand to stand for a request made eight days ago. No WHERE is needed, as
    // it is the only row so far. A true result from ejecutar_cons is taken as a failed statement,
    // hence ASSERT_FALSE.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE facturas_electronicas SET fecha_cbte = ?"_s, {diaDesdeHoy(-8)}));

    afip.responderErrores("FECompConsultar", {{602, "No existen datos en nuestros registros"}});
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;
    EXPECT_EQ(fechaPedida(afip), negocio::hoy());
    // The new date must reach the row as well as the request, since the PDF can later be written
    // again from what is stored.
    EXPECT_EQ(value(u"SELECT estado || ' ' || fecha_cbte FROM facturas_electronicas WHERE venta_num = ?"_s, {n_venta}),
              QVariant(u"autorizada "_s + diaDesdeHoy(0)));
    EXPECT_TRUE(contiene(testkit::pdfText(pdfDe(124)), QDate::currentDate().toString(u"dd/MM/yyyy"_s).toStdString()));

    // One the service did authorise two days ago keeps the date the service holds.
    const qint64 otra = negocio::venta();
    // The first invoice took 124, so the second sale's request goes out as 125.
    afip.responder("FECompUltimoAutorizado", negocio::ultimo(124));
    afip.reiniciar("FECAESolicitar", 2);
    ASSERT_NE(facturar(negocio::registro(otra)).error, "");
    // Two rows exist by now, and the WHERE keeps the first invoice's date as it is.
    ASSERT_FALSE(Database().ejecutar_cons(u"UPDATE facturas_electronicas SET fecha_cbte = ? WHERE venta_num = ?"_s,
                                          {diaDesdeHoy(-2), otra}));
    const std::size_t solicitudes = afip.pedidos("FECAESolicitar").size();
    afip.responder("FECompConsultar", negocio::respuestaConsulta(125, kCae, diaDesdeHoy(-2).toStdString()));
    ASSERT_EQ(facturar(negocio::registro(otra)).error, "");
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), solicitudes) << "adopted, not asked again";
    EXPECT_EQ(value(u"SELECT estado || ' ' || fecha_cbte FROM facturas_electronicas WHERE venta_num = ?"_s, {otra}),
              QVariant(u"autorizada "_s + diaDesdeHoy(-2)));
    EXPECT_TRUE(contiene(testkit::pdfText(pdfDe(125)),
                         QDate::currentDate().addDays(-2).toString(u"dd/MM/yyyy"_s).toStdString()));
}

TEST_F(Corrida, AnInvoiceIsNeverDatedBeforeTheLastOneOfItsTypeAndPointOfSale)
{
    // An invoice B of another sale already carries tomorrow's date (the clock has gone back since).
    FacturaElectronica previa;
    // Belongs to another sale, so the fixture's own sale still counts as not invoiced.
    previa.venta_num = negocio::venta();
    // Environment, type and point of sale are those the fixture's sale is invoiced under, which
    // makes this row the last one of the same series.
    previa.entorno = u"homologacion"_s;
    previa.tipo_cbte = 6;
    previa.punto_vta = 3;
    previa.cbte_nro = 123;
    previa.fecha_cbte = diaDesdeHoy(1);
    previa.tipo_doc = 99;
    // A row is stored as pending first, and what that call returns is handed to the confirmation,
    // which makes it an authorised invoice 123.
    Database().confirmar_factura_electronica(Database().registrar_factura_pendiente(previa), 123, u"1"_s,
                                             u"20991231"_s);

    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;
    // The request carries tomorrow's date, taken from the row above, instead of today's.
    EXPECT_EQ(fechaPedida(afip), diaDesdeHoy(1).toStdString());
}

// A refusal is a definite answer, unlike a lost one: the service issued nothing, so no pending row
// stays behind and the sale can be invoiced afresh once the cause is gone.
TEST_F(Corrida, ARefusalShowsTheServiceTextAndStoresNothing)
{
    afip.responderErrores("FECAESolicitar", {{10016, "El numero o fecha del comprobante no se corresponde con el "
                                                     "proximo a autorizar."}});
    const Salida s = facturar(negocio::registro(n_venta));
    EXPECT_EQ(s.error, "10016: El numero o fecha del comprobante no se corresponde con el proximo a autorizar.");
    EXPECT_EQ(value(u"SELECT COUNT(*) FROM facturas_electronicas"_s), QVariant(0LL));
    EXPECT_FALSE(std::filesystem::exists(pdfDe(124)));
}

TEST_F(Corrida, ThePdfOfAnInvoicedSaleCanBeWrittenAgainWithoutTheService)
{
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    ASSERT_EQ(facturar(negocio::registro(n_venta)).error, "");
    // Removed so that the text read below can only come from the rewritten file.
    std::filesystem::remove(pdfDe(124));
    const std::size_t enviados = afip.pedidos().size();

    std::string ruta;
    // The lambda fills ruta by reference. If rehacer_pdf threw, ruta would stay empty and the
    // error would be in s.
    const Salida s = capturar([&] { ruta = Facturar().rehacer_pdf(negocio::registro(n_venta)); });
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(ruta, pdfDe(124).string());
    EXPECT_TRUE(contiene(testkit::pdfText(pdfDe(124)), "76503461238743"));
    EXPECT_EQ(afip.pedidos().size(), enviados);
}

/// An amount as the invoice prints it ("120.077,28", "-5,00") in cents; none for another word.
std::optional<std::int64_t> centavosDe(const std::string& texto)
{
    // Thousands must be grouped with dots and exactly two decimals must follow the comma. That
    // keeps out codes, dates and quantities such as "0,735", so a box on the page can be searched
    // for amounts alone.
    static const QRegularExpression importe(u"^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$"_s);
    QString t = QString::fromStdString(texto);
    if (!importe.match(t).hasMatch())
        return std::nullopt;
    // The dots go before the comma becomes one, or the decimal point would be removed with them:
    // "120.077,28" turns into "120077.28" and then 12007728 cents.
    t.remove(u'.').replace(u',', u'.');
    // Rounding, not truncating, because a product such as 120077.28 * 100 may fall just below the
    // whole number in binary.
    return std::llround(t.toDouble() * 100);
}

/// Cents as the invoice prints them: "120.077,28".
std::string importeImpreso(std::int64_t cents)
{
    QString entero = QString::number(std::llabs(cents) / 100);
    // Dots go in from the right: 1234567 gets one at position 4 and then one at 1, giving
    // "1.234.567". With three digits or fewer, i starts at zero or below and the loop does not
    // run.
    for (auto i = entero.size() - 3; i > 0; i -= 3)
        entero.insert(i, u'.');
    // The sign is written apart from the whole part, so -50 cents gives "-0,50"; the whole part
    // alone would be 0 and lose it. The cents are padded to two digits.
    return ((cents < 0 ? u"-"_s : u""_s) + entero + u","_s + u"%1"_s.arg(std::llabs(cents) % 100, 2, 10, QChar(u'0')))
        .toStdString();
}

/// The amounts printed inside the box (@p x1, @p y1)–(@p x2, @p y2) of the first page, in mm.
std::vector<std::int64_t> importesEn(const std::vector<testkit::PalabraPdf>& palabras, double x1, double y1, double x2,
                                     double y2)
{
    // Points per millimetre, about 2.83: word positions come in points, while the callers give the
    // box in millimetres.
    const double pt = 72.0 / 25.4;
    std::vector<std::int64_t> out;
    for (const testkit::PalabraPdf& p : palabras) {
        const auto c = centavosDe(p.texto);
        // The whole word has to lie inside the box, edges included. Matches keep the order of
        // palabras, which callers rely on when they take front() as the first line's value.
        if (c && p.xMin >= x1 * pt && p.xMax <= x2 * pt && p.yMin >= y1 * pt && p.yMax <= y2 * pt)
            out.push_back(*c);
    }
    return out;
}

std::int64_t suma(const std::vector<std::int64_t>& v)
{
    // The initial value is a 64-bit zero because accumulate adds in the type of that argument; a
    // plain 0 would add in int.
    return std::accumulate(v.begin(), v.end(), std::int64_t{0});
}

/// The hardware store's cart: a drill (a generated 15-character code) whose net price is 16.539,57,
/// screws whose VAT does not split evenly line by line, and flour at 10,5 % (gross 120.077,28 +
/// 3,00 + 1.866,66).
VentaAFacturar carrito(int tipo_cbte)
{
    VentaAFacturar v;
    // A new sale for each call, because a sale that already has an invoice is refused.
    v.n_venta = negocio::venta();
    v.fecha = u"20261217"_s;
    v.tipo_cbte = tipo_cbte;
    v.tasa_tipo = 21.0;
    v.nombre_cliente = tipo_cbte == 1 ? u"Constructora Sur SA"_s : u""_s;
    v.documento = tipo_cbte == 1 ? u"20-12345678-6"_s : u""_s;
    v.condicion_iva_receptor_id = tipo_cbte == 1 ? 1 : 5;
    // Each line is code, description, unit price with VAT and quantity. The drill's 20.012,88
    // divided by 1,21 is 16.539,57, the net price invoice A must print.
    v.lineas = {{u"WMQ8KX2T0ZRD7HN"_s, u"Taladro percutor 800 W"_s, 20012.88, 6.0},
                {u"T1"_s, u"Tornillo"_s, 1.0, 3.0},
                {u"H1"_s, u"Harina"_s, 933.33, 2.0}};
    v.tasas = {{u"WMQ8KX2T0ZRD7HN"_s, 21.0}, {u"T1"_s, 21.0}, {u"H1"_s, 10.5}}; // stored with each sale line
    return v;
}

// Every adjustment is invoiced as type 1 and as type 6, and the amounts are then read back from
// the page by position. The printed lines must add up to the printed subtotal exactly, in cents,
// whatever rounding happened on the way.
TEST_F(Corrida, EveryPrintedLineAddsUpToTheSubtotalOnInvoicesAAndB)
{
    struct Caso
    {
        const char* nombre;
        double descuento;
        double recargo;
    };
    const Caso casos[] = {{"plain", 0, 0}, {"discount", 100, 0}, {"surcharge", 0, 50}, {"both", 37.5, 12.34}};
    // The cart's gross amounts in cents, 12194694 in all, so the expected totals are worked out
    // without adding decimal fractions.
    const std::int64_t lineas = 12007728 + 300 + 186666;
    long long numero = 200;
    for (const int tipo : {1, 6}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(tipo == 1 ? "A " : "B ") + c.nombre);
            VentaAFacturar v = carrito(tipo);
            v.descuento = c.descuento;
            // The surcharge is handed over only through the total; no field of v names it. In the
            // case "both" the total is 12194694 - 3750 + 1234 = 12192178 cents, that is
            // 121.921,78.
            v.total = (lineas - std::llround(c.descuento * 100) + std::llround(c.recargo * 100)) / 100.0;
            afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
            // The increment comes after the last number was scripted, so from here on numero is
            // this invoice's own number and also names its PDF.
            afip.responder("FECAESolicitar", negocio::respuestaCae(++numero, "A", "<CAE>" + kCae + "</CAE>"));
            const Salida s = facturar(registro_factura(v));
            ASSERT_EQ(s.error, "") << s.texto;
            const std::filesystem::path pdf =
                testkit::workDir() / "facturacion/plantillas/homologacion"
                / ("factura_" + std::to_string(tipo) + "_3_" + std::to_string(numero) + ".pdf");
            const auto palabras = testkit::pdfWords(pdf);
            // These boxes are tied to the layout of the invoice: the column of line amounts here,
            // then the subtotal and the total. Moving those fields on the page means changing the
            // millimetres here as well.
            const std::vector<std::int64_t> importes = importesEn(palabras, 177, 97, 200, 225);
            const std::vector<std::int64_t> subtotal = importesEn(palabras, 159, 235, 200, 240.5);
            const std::vector<std::int64_t> total = importesEn(palabras, 159, 268, 200, 276);
            ASSERT_EQ(subtotal.size(), 1u);
            ASSERT_EQ(total.size(), 1u);
            // The cart has lines at 21 % and at 10,5 %, so a surcharge is printed as two extra
            // lines, 3 + 2 = 5.
            EXPECT_EQ(importes.size(), 3u + (c.recargo != 0 ? 2u : 0u)) << "a surcharge line per rate";
            EXPECT_EQ(suma(importes), subtotal[0]);
            const std::string texto = testkit::pdfText(pdf);
            if (tipo == 1) {
                // Net prices and amounts; the VAT per rate takes the subtotal to the total.
                const std::vector<std::int64_t> iva = importesEn(palabras, 159, 244, 200, 264);
                ASSERT_EQ(iva.size(), 2u) << "21 % and 10,5 %";
                EXPECT_EQ(subtotal[0] + suma(iva), total[0]);
                // The unit price column, where the first amount is the drill's: net on invoice A,
                // and the full 20.012,88 on B further down.
                EXPECT_EQ(importesEn(palabras, 136, 97, 155.5, 103).front(), 1653957) << "6 × 16.539,57";
                if (c.descuento == 0 && c.recargo == 0) {
                    // 6 × 16.539,57 = 99.237,42. Checked only in the plain case, where there is no
                    // discount or surcharge to take into account.
                    EXPECT_EQ(importes.front(), 9923742) << "the drill's line without VAT, not 120.077,28";
                }
                EXPECT_FALSE(contiene(texto, "Transparencia")) << texto;
            } else {
                // Prices on B already include VAT, so nothing is added between the subtotal and
                // the total.
                EXPECT_EQ(subtotal[0], total[0]);
                EXPECT_EQ(importesEn(palabras, 136, 97, 155.5, 103).front(), 2001288);
            }
            EXPECT_EQ(total[0], std::llround(*v.total * 100));
            // Neither a negative discount nor a code that runs into the description.
            for (const std::int64_t bonif : importesEn(palabras, 155, 97, 168.5, 225))
                EXPECT_GE(bonif, 0);
            // The code has to be found as a single word, so one that was cut, wrapped or run
            // together with the description fails here.
            const auto codigo = std::find_if(palabras.begin(), palabras.end(),
                                             [](const auto& p) { return p.texto == "WMQ8KX2T0ZRD7HN"; });
            ASSERT_NE(codigo, palabras.end()) << texto;
            // The right edge must stay left of 37 mm, about 104.9 points.
            EXPECT_LT(codigo->xMax, 37 * 72.0 / 25.4);
            if (c.recargo != 0) {
                EXPECT_TRUE(contiene(texto, "Recargo")) << texto;
            }
        }
    }
}

/// The units the product form offers the shopkeeper, in its order.
QStringList unidadesDelFormulario()
{
    // The units come from the real form and not from a copied list, so a unit added there reaches
    // the test below, which fails until it has a line for it.
    QDialog formulario;
    forms::loadInto(&formulario, u"new_product.ui"_s);
    const auto* combo = forms::find<QComboBox>(&formulario, u"comboUnidad"_s);
    QStringList unidades;
    for (int i = 0; i < combo->count(); ++i)
        unidades << combo->itemText(i);
    return unidades;
}

// Each unit offered gets one line with its own price and quantity, invoiced as types 6 and 11.
// Quantity, unit, price and amount are then read from the same printed row and multiplied again,
// so a quantity rounded on paper would no longer give its amount.
TEST_F(Corrida, QuantitiesPrintAsSoldWithTheirWholeUnitAndMakeTheirAmountOnBAndC)
{
    // A line for every unit the shop offers: by weight, length and volume with decimals, and whole ones.
    struct Linea
    {
        const char* descripcion;
        double precio;
        double cantidad;
        // As the shop writes it: a decimal comma and no trailing zeros.
        const char* cantidadImpresa;
    };
    const QHash<QString, Linea> porUnidad = {
        {u"Unidad"_s, {"Yerba", 1500.0, 2, "2"}},       {u"Kg"_s, {"Queso", 12345.67, 0.735, "0,735"}},
        {u"Gramos"_s, {"Pimienta", 3.2, 250, "250"}},   {u"Litros"_s, {"Aceite", 2000.0, 1.5, "1,5"}},
        {u"Metros"_s, {"Cable", 1234.5, 2.5, "2,5"}},   {u"Caja"_s, {"Clavos", 4500.0, 1, "1"}},
        {u"Paquete"_s, {"Galletitas", 1200.0, 3, "3"}}, {u"Docena"_s, {"Huevos", 2500.0, 1, "1"}},
    };
    const QStringList unidades = unidadesDelFormulario();
    // Without units the loops below would check nothing and still pass.
    ASSERT_FALSE(unidades.isEmpty());
    long long numero = 300;
    for (const int tipo : {6, 11}) {
        SCOPED_TRACE(tipo);
        // Letter C is a monotributista's.
        if (tipo == 11)
            Database().ejecutar_cons(u"UPDATE configuracion SET iva = 'Responsable Monotributo'"_s);
        VentaAFacturar v;
        v.n_venta = negocio::venta();
        v.fecha = QDate::currentDate().toString(u"yyyyMMdd"_s);
        v.tipo_cbte = tipo;
        v.tasa_tipo = tipo == 11 ? 0.0 : 21.0;
        v.condicion_iva_receptor_id = 5;
        double suma = 0;
        for (const QString& unidad : unidades) {
            ASSERT_TRUE(porUnidad.contains(unidad)) << "a unit with no line here: " << unidad.toStdString();
            const Linea& l = porUnidad.value(unidad);
            // The first three letters, in capitals, serve as the product code ("Paquete" gives
            // "PAQ"). They must differ between units, because the rates and units below are looked
            // up by this code.
            const QString codigo = unidad.left(3).toUpper();
            v.lineas.append({codigo, QString::fromUtf8(l.descripcion), l.precio, l.cantidad});
            v.tasas.insert(codigo, 21.0);
            v.unidades.insert(codigo, unidad);
            suma += l.precio * l.cantidad;
        }
        // Rounded once, after adding: the cheese alone is 12345.67 × 0.735 = 9074.06745, and the
        // whole cart comes to 29560.32.
        v.subtotal = std::round(suma * 100) / 100;
        v.total = v.subtotal;
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
        afip.responder("FECAESolicitar", negocio::respuestaCae(++numero, "A", "<CAE>" + kCae + "</CAE>"));
        const Salida s = facturar(registro_factura(v));
        ASSERT_EQ(s.error, "") << s.texto;

        const std::filesystem::path pdf =
            testkit::workDir() / "facturacion/plantillas/homologacion"
            / ("factura_" + std::to_string(tipo) + "_3_" + std::to_string(numero) + ".pdf");
        const auto palabras = testkit::pdfWords(pdf);
        for (const QString& unidad : unidades) {
            const Linea& l = porUnidad.value(unidad);
            SCOPED_TRACE(l.descripcion);
            const impreso::Fila fila = impreso::fila(palabras, l.descripcion);
            EXPECT_EQ(fila.cantidad, l.cantidadImpresa);
            // The full name from the library's table is expected, so a unit cut short by a narrow
            // column would fail.
            EXPECT_EQ(fila.unidad, korvent::quillmar::FEPDF::umeds_ds.at(unidad_de_medida(unidad))) << "whole";
            EXPECT_EQ(fila.bonif, "0,00");
            // Quantity × unit price, to the cent, is the amount printed.
            const auto precio = impreso::centavos(fila.precio);
            const auto importe = impreso::centavos(fila.importe);
            ASSERT_TRUE(precio && importe) << fila.precio << " / " << fila.importe;
            // The quantity becomes whole thousandths ("0,735" gives 735), so the check below is
            // done in integers.
            const auto milesimas =
                std::llround(QString::fromStdString(fila.cantidad).replace(u',', u'.').toDouble() * 1000);
            // Adding 500 before dividing rounds halves up. For the cheese, 735 × 1234567 + 500 =
            // 907407245, which divided by 1000 gives 907407 cents, or 9.074,07.
            EXPECT_EQ(*importe, (milesimas * *precio + 500) / 1000);
        }
        // Types 6 and 11 end in the same total, although only the first is given a 21 % rate: the
        // prices are what the customer pays either way.
        EXPECT_EQ(impreso::junto(palabras, "Total:"), "29.560,32");
    }
}

TEST_F(Corrida, TheIssuerAndTheConsumersInvoiceBReadAsTheLawAsks)
{
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    const Salida s = facturar(negocio::registro(n_venta));
    ASSERT_EQ(s.error, "") << s.texto;
    const std::string pedido = afip.pedidos("FECAESolicitar").at(0).cuerpo;
    const std::string texto = testkit::pdfText(pdfDe(124));
    // The VAT shown to the consumer, 42,00, must be the figure sent as ImpIVA, which is checked
    // right after the loop. The start date must read as day/month/year, and its stored form
    // 2019-03-01 must not reach the page.
    for (const std::string& parte :
         {std::string("Almacén Ñandú"), std::string("Razón social: Ñandú SRL"), std::string("01/03/2019"),
          std::string("Régimen de Transparencia Fiscal al Consumidor (Ley 27.743)"),
          "IVA Contenido: $ " + importeImpreso(4200), std::string("Otros Impuestos Nacionales Indirectos: $ 0,00")})
        EXPECT_TRUE(contiene(texto, parte)) << parte << "\n" << texto;
    EXPECT_TRUE(contiene(pedido, "<ImpIVA>42.0</ImpIVA>")) << pedido;
    EXPECT_FALSE(contiene(texto, "2019-03-01")) << texto;
    // The exchange rate of pesos reads as the shop writes numbers.
    const auto palabras = testkit::pdfWords(pdfDe(124));
    // The box must hold exactly one amount, 1,00, and the next line makes sure that the raw "1.0"
    // is not what got printed.
    EXPECT_EQ(importesEn(palabras, 139, 75.5, 199, 80.5), std::vector<std::int64_t>{100});
    EXPECT_FALSE(contiene(texto, "1.0\n")) << texto;
}

TEST_F(Corrida, ARestoreKeepsEveryInvoiceSoNoSaleIsInvoicedTwice)
{
    // The backup holds sale 1, not yet invoiced. Then sale 1 is invoiced, and sale 2, made after the
    // backup, loses the answer to its request.
    testkit::prompter().reset();
    Database().realizar_backup(nullptr);
    // The last entry is taken as the backup just made. If none was written the index is -1,
    // value() gives an empty string, and the assertion below prints what the program told the
    // user.
    const QString respaldo = datatest::backups().value(datatest::backups().size() - 1);
    ASSERT_FALSE(respaldo.isEmpty()) << testkit::prompter().messages().join(u'\n').toStdString();
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    ASSERT_EQ(facturar(negocio::registro(n_venta)).error, "");
    const qint64 segunda = negocio::venta();
    // Sale 1 holds 124, so the lost request of sale 2 leaves a pending 125.
    afip.responder("FECompUltimoAutorizado", negocio::ultimo(124));
    afip.reiniciar("FECAESolicitar", 2);
    ASSERT_NE(facturar(negocio::registro(segunda)).error, "");

    const std::unique_ptr<Restauracion> preparada = Database().preparar_restauracion(respaldo);
    // The notice counts the pending invoice along with the authorised one: its request may have
    // reached the service, so losing the row could lead to a second invoice.
    EXPECT_EQ(preparada->avisoConservadas(), u"Se conservan 2 facturas electrónicas emitidas después del respaldo."_s);
    Database().restaurar(*preparada);

    // Both invoices, and sale 2 with its line, are in the restored data.
    EXPECT_EQ(value(u"SELECT group_concat(venta_num || ' ' || estado || ' ' || cbte_nro, ', ') FROM "
                    u"(SELECT * FROM facturas_electronicas ORDER BY venta_num)"_s),
              QVariant(u"%1 autorizada 124, %2 pendiente 125"_s.arg(n_venta).arg(segunda)));
    // Sale 2 is not in the backup, so its total and its one line must have been brought over with
    // its invoice.
    EXPECT_EQ(value(u"SELECT total || ' ' || (SELECT COUNT(*) FROM registros_ventas WHERE venta_num = ?1) FROM ventas "
                    u"WHERE n_venta = ?1"_s,
                    {segunda}),
              QVariant(u"242.0 1"_s));

    // Invoicing either sale again asks the service for nothing new: sale 1 is refused, the pending
    // invoice of sale 2 is settled with what the service holds.
    const std::size_t solicitudes = afip.pedidos("FECAESolicitar").size();
    const Salida otraVez = facturar(negocio::registro(n_venta));
    EXPECT_TRUE(contiene(otraVez.error, "ya tiene la factura electrónica 00003-00000124")) << otraVez.error;
    afip.responder("FECompConsultar", negocio::respuestaConsulta(125, kCae));
    const Salida pendiente = facturar(negocio::registro(segunda));
    EXPECT_EQ(pendiente.error, "") << pendiente.texto;
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), solicitudes);
    EXPECT_EQ(value(u"SELECT estado || ' ' || cbte_nro FROM facturas_electronicas WHERE venta_num = ?"_s, {segunda}),
              QVariant(u"autorizada 125"_s));

    // Preparing the same backup again finds both in it; later sales are numbered after them.
    EXPECT_EQ(Database().preparar_restauracion(respaldo)->conservadas(), 2) << "the backup itself is untouched";
    // The next number follows the sale that was kept. Going on from the backup's own last sale
    // would give number 2 out again and tie a new sale to an old invoice.
    EXPECT_EQ(negocio::venta(), segunda + 1);
}

TEST_F(Corrida, ASaleTheDamagedFileCannotGiveIsMadeAgainFromItsInvoiceAsItWasSold)
{
    // The backup holds the products and sale 1. Then the hardware store's cart is sold twice, with a
    // discount and a surcharge, and invoiced: as A (its lines stored net) and as B.
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO productos (codigo, producto, stock, iva, unidad) VALUES ('WMQ8KX2T0ZRD7HN', 'Taladro', 40, 21, "
        u"'Unidad'), ('T1', 'Tornillo', 500, 21, 'Unidad'), ('H1', 'Harina', 80, 10.5, 'Kg')"_s));
    testkit::prompter().reset();
    Database().realizar_backup(nullptr);
    const QString respaldo = datatest::backups().value(datatest::backups().size() - 1);
    ASSERT_FALSE(respaldo.isEmpty()) << testkit::prompter().messages().join(u'\n').toStdString();
    // The customer is added after the backup, so the restored data can only have the name if it
    // was carried over too. The comparison below includes it.
    ASSERT_FALSE(Database().ejecutar_cons(
        u"INSERT INTO clientes (nombre, dni, iva) VALUES ('Constructora Sur SA', '20-12345678-6', 'Responsable Inscripto')"_s));
    const QList<QStringList> carro = {{u"WMQ8KX2T0ZRD7HN"_s, u"Taladro percutor 800 W"_s, u"20012.88"_s, u"6"_s},
                                      {u"T1"_s, u"Tornillo"_s, u"1"_s, u"3"_s},
                                      {u"H1"_s, u"Harina"_s, u"933.33"_s, u"2"_s}};
    // As the sale window's fields hold them: to the cent.
    const double subtotal = std::round((120077.28 + 3 + 1866.66) * 100) / 100;
    const double total = std::round((subtotal - 37.5 + 12.34) * 100) / 100;
    long long numero = 300;
    for (const int tipo : {1, 6}) {
        // Type 1 is sold to the stored customer, while type 6 gets a null id, so sales with and
        // without a customer both have to come back.
        const QVariant cliente = tipo == 1 ? value(u"SELECT id FROM clientes"_s) : QVariant();
        const VentaRegistrada venta = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                           {u"metodo_pago"_s, u"Transferencia"_s},
                                                           {u"subtotal"_s, subtotal},
                                                           {u"descuento"_s, 37.5},
                                                           {u"recargo"_s, 12.34},
                                                           {u"total"_s, total},
                                                           {u"cliente_id"_s, cliente}},
                                                          carro);
        ASSERT_FALSE(venta.error) << venta.mensaje.toStdString();
        VentaAFacturar v;
        v.n_venta = venta.n_venta;
        // The first ten characters of the sale's date with the dashes removed: "2026-12-17"
        // becomes "20261217".
        v.fecha = venta.fecha.left(10).remove(u'-');
        v.tipo_cbte = tipo;
        v.tasa_tipo = 21.0;
        v.nombre_cliente = tipo == 1 ? u"Constructora Sur SA"_s : QString();
        v.documento = tipo == 1 ? u"20-12345678-6"_s : QString();
        v.condicion_iva_receptor_id = tipo == 1 ? 1 : 5;
        for (const QStringList& l : carro)
            v.lineas.append(Row{l.at(0), l.at(1), l.at(2).toDouble(), l.at(3).toDouble()});
        v.tasas = {{u"WMQ8KX2T0ZRD7HN"_s, 21.0}, {u"T1"_s, 21.0}, {u"H1"_s, 10.5}};
        v.unidades = {{u"H1"_s, u"Kg"_s}};
        v.descuento = 37.5;
        v.total = total;
        v.forma_pago = u"Transferencia"_s;
        afip.responder("FECompUltimoAutorizado", negocio::ultimo(numero));
        afip.responder("FECAESolicitar", negocio::respuestaCae(++numero, "A", "<CAE>" + kCae + "</CAE>"));
        const Salida s = facturar(registro_factura(v));
        ASSERT_EQ(s.error, "") << s.texto;
    }
    // A snapshot of what must survive: the sales, their lines and the stock. Sale 1 is left out
    // because the backup holds it. Only the day of a sale is taken, not its time, and the customer
    // by name and not by id. The ORDER BY clauses make two snapshots comparable.
    const auto vendidas = [] {
        Database db;
        return std::tuple{
            db.search_all(u"SELECT v.n_venta, substr(v.fecha, 1, 10), v.subtotal, v.descuento, v.recargo, v.total, "
                          u"v.met_pago, c.nombre FROM ventas v LEFT JOIN clientes c ON c.id = v.cliente_id WHERE "
                          u"v.n_venta > 1 ORDER BY v.n_venta"_s),
            db.search_all(u"SELECT venta_num, codigo_producto, producto, precio_venta, cantidad, iva, unidad FROM "
                          u"registros_ventas WHERE venta_num > 1 ORDER BY venta_num, id"_s),
            db.search_all(u"SELECT codigo, stock FROM productos ORDER BY codigo"_s)};
    };
    const auto antes = vendidas();
    // Both sales must be there before the damage, or two empty snapshots would compare as equal
    // later.
    ASSERT_EQ(std::get<0>(antes).size(), 2);

    // The page of the sales fails; the backup is restored, and each sale comes back from its invoice.
    testkit::danarTabla(Database::ruta_archivo(), "ventas");
    {
        // Kept in its own block so that the prepared restore is destroyed before the snapshot is
        // read again.
        const std::unique_ptr<Restauracion> preparada = Database().preparar_restauracion(respaldo);
        EXPECT_EQ(preparada->conservadas(), 2);
        Database().restaurar(*preparada);
    }
    // One comparison covers the sales, each line with its rate and unit, and the stock as it stood
    // after the two sales.
    EXPECT_EQ(vendidas(), antes);
    // The join shows that each invoice still points to its own sale, 301 and 302, and that both
    // totals are the original 121921.78.
    EXPECT_EQ(value(u"SELECT group_concat(f.cbte_nro || ' ' || v.total, ', ') FROM (SELECT * FROM "
                    u"facturas_electronicas ORDER BY venta_num) f JOIN ventas v ON v.n_venta = f.venta_num"_s),
              QVariant(u"301 %1, 302 %1"_s.arg(QString::number(total, 'f', 2))));
}

// The record passed to a retry may differ from the one first sent, for instance after a product's
// rate was edited. What was stored with the pending row has to win.
TEST_F(Corrida, APendingInvoiceIsAskedAgainAndReprintedAsItWasStored)
{
    // Sale 1 is asked for at 10.5 % and the answer is lost.
    const Registro original = negocio::registro(n_venta);
    Registro registro = original;
    Registro item = registro.at("items").as_list().at(0).as_record();
    item.set("tasa_iva", 10.5);
    // The changed item goes into a new list, and original keeps its 21 % for the retry, where it
    // must be ignored.
    registro.set("items", korvent::Valor::lista());
    registro.at("items").push_back(item);
    afip.reiniciar("FECAESolicitar", 2);
    ASSERT_NE(facturar(registro).error, "");

    // The retry is built from the stored request alone: the record given now says 21 %.
    afip.responderErrores("FECompConsultar", {{602, "No existen datos"}});
    afip.responder("FECAESolicitar", negocio::respuestaCae(124, "A", "<CAE>" + kCae + "</CAE>"));
    ASSERT_EQ(facturar(original).error, "");
    // The last request is the retry's; the lost attempts come before it.
    const std::string pedido = afip.pedidos("FECAESolicitar").back().cuerpo;
    // At 10.5 % the net is 242 / 1.105 = 219.00 and the VAT 23.00. Had the retry used the 21 % of
    // the record it was given, these would be 200.0 and 42.0.
    EXPECT_TRUE(contiene(pedido, "<ImpNeto>219.0</ImpNeto>")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<AlicIva><Id>4</Id><BaseImp>219.0</BaseImp><Importe>23.0</Importe>")) << pedido;

    // A reprint needs nothing but the sale's number: the rest is stored.
    std::filesystem::remove(pdfDe(124));
    // The record holds nothing but n_venta, so a reprint that looked for amounts or lines in it
    // would fail.
    ASSERT_EQ(capturar([&] { Facturar().rehacer_pdf(Registro{{"n_venta", n_venta}}); }).error, "");
    EXPECT_TRUE(contiene(testkit::pdfText(pdfDe(124)), "242,00"));
}

TEST(CorridaAjustes, EachMissingSettingStopsTheRunBeforeAnythingIsSent)
{
    struct Caso
    {
        const char* nombre;
        // Runs after negocio::preparar has left the settings complete, and spoils just one of
        // them, so the message can be traced to it.
        std::function<void()> romper;
        std::string error;
    };
    // The CUIT case changes only the final digit of the shop's valid number, 3 to 4, so the check
    // digit has to be verified and not just the length.
    for (const Caso& c : {
             Caso{"punto de venta",
                  [] { Database().ejecutar_cons(u"UPDATE configuracion SET afip_punto_venta = NULL"_s); },
                  "Falta el punto de venta de AFIP; configuralo en Ajustes, pestaña 'Facturación'"},
             Caso{"CUIT", [] { Database().ejecutar_cons(u"UPDATE configuracion SET cuit = '20-26756539-4'"_s); },
                  "El CUIT de la empresa no es válido; revisalo en Ajustes, pestaña 'Facturación'"},
             Caso{"certificado", [] { std::filesystem::remove(credenciales::ruta_certificado().toStdString()); },
                  "Falta el certificado de AFIP; cargalo en Ajustes, pestaña 'Facturación'"},
             Caso{"clave ajena",
                  [] {
                      // Read permission for the group is enough to stop the run: the key file must
                      // be readable by its owner alone.
                      std::filesystem::permissions(credenciales::ruta_clave().toStdString(),
                                                   std::filesystem::perms::group_read,
                                                   std::filesystem::perm_options::add);
                  },
                  "La clave privada de AFIP puede ser leída por otros usuarios; cargala de nuevo en Ajustes, "
                  "pestaña 'Facturación'"},
         }) {
        SCOPED_TRACE(c.nombre);
        fakes::FakeAfip afip;
        negocio::Direcciones direcciones{afip};
        // Each round starts from a new database and its own service, so a setting spoiled by the
        // round before cannot cause this one's error.
        datatest::removeDatabase();
        negocio::preparar();
        c.romper();
        EXPECT_EQ(facturar(negocio::registro(negocio::venta())).error, c.error);
        // Neither a request nor the download of the login service's description may have happened.
        EXPECT_TRUE(afip.pedidos().empty());
        EXPECT_EQ(afip.pedidosDescripcion("wsaa"), 0u);
    }
}

TEST(CorridaAjustes, TestOverridesTakeOnlyHttpsAndAreSaid)
{
    fakes::FakeAfip afip;
    negocio::Direcciones direcciones{afip};
    negocio::preparar();
    // Building the object is enough for the notices to be printed; no invoice is needed.
    const Salida s = capturar([] { Facturar f; });
    ASSERT_EQ(s.error, "");
    for (const char* variable : {"BRANTEL_AFIP_WSAA", "BRANTEL_AFIP_WSFEV1", "BRANTEL_AFIP_CACERT"})
        EXPECT_TRUE(contiene(s.texto, std::string("Facturación: ") + variable + " en uso (solo para pruebas): "))
            << variable << "\n"
            << s.texto;

    // A plain http:// address (or no address at all) stops the run before anything is sent.
    for (const auto& [variable, valor] : {std::pair<const char*, std::string>{"BRANTEL_AFIP_WSAA", afip.wsaaWsdl()},
                                          {"BRANTEL_AFIP_WSFEV1", afip.wsfeWsdl()}}) {
        // Dropping the five characters of "https" and putting "http" in front gives the same
        // address without encryption. The second value has no scheme at all.
        for (const std::string& mala : {"http" + valor.substr(5), std::string("wsaa.afip.gov.ar")}) {
            qputenv(variable, QByteArray::fromStdString(mala));
            const Salida r = facturar(negocio::registro(negocio::venta()));
            EXPECT_EQ(r.error, std::string(variable) + " debe ser una dirección https:// y es \"" + mala + "\"");
        }
        // The good address is put back before the other variable is tried, since the error must
        // name the variable under test.
        qputenv(variable, QByteArray::fromStdString(valor));
    }
    EXPECT_TRUE(afip.pedidos().empty());
    EXPECT_EQ(afip.pedidosDescripcion("wsaa") + afip.pedidosDescripcion("wsfe"), 0u);
}

// No loopback service or test address is set up here, so the real addresses show. Nothing is sent:
// the objects are only built and read.
TEST(CorridaAjustes, TheEnvironmentPicksBothAddressesAndThePdfFolder)
{
    negocio::preparar();
    Facturar homologacion;
    EXPECT_EQ(homologacion.ENTORNO, "homologacion");
    EXPECT_EQ(homologacion.URL_WSAA, "https://wsaahomo.afip.gov.ar/ws/services/LoginCms?wsdl");
    EXPECT_EQ(homologacion.URL_WSFEv1, "https://wswhomo.afip.gov.ar/wsfev1/service.asmx?WSDL");
    // Without the test certificate variable there is no CA file of its own to use, and the field
    // stays null.
    EXPECT_TRUE(homologacion.CACERT.is_null());
    EXPECT_EQ(homologacion.ruta_pdf(6, 3, 124), pdfDe(124).string());

    Database().ejecutar_cons(u"UPDATE configuracion SET afip_entorno = 'produccion'"_s);
    // The first object was built before the change and keeps its values, so the two cache
    // locations can be compared at the end.
    Facturar produccion;
    EXPECT_EQ(produccion.URL_WSAA, "https://wsaa.afip.gov.ar/ws/services/LoginCms?wsdl");
    EXPECT_EQ(produccion.URL_WSFEv1, "https://servicios1.afip.gov.ar/wsfev1/service.asmx?WSDL");
    EXPECT_EQ(produccion.ruta_pdf(6, 3, 124), pdfDe(124, "facturacion/plantillas").string());
    EXPECT_NE(produccion.CACHE, homologacion.CACHE) << "tickets of one environment are never used in the other";
}

} // namespace
