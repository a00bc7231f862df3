// CAESolicitar against the loopback invoice service: the request the server receives, the
// attributes read from each kind of answer, and the re-query of a voucher already registered.
#include "apoyo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace {

using apoyo::contiene;
using korvent::Registro;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// Drives CAESolicitar against a fake service and checks what was sent, what the client's
// attributes hold after each kind of answer, and when a refused voucher is looked up again. The
// usual path is to load an answer, connect, build the pending record, add its lines, call, and
// then read the attributes and the requests the fake stored. The fake also applies checks of its
// own, so a loaded approval can still come back as a refusal. After a refusal with code 10016 the
// client queries FECompConsultar and takes the registered code if the voucher matches. The helper
// returns the body of an operation's single request, or a text such as "(2 pedidos)", so a failed
// match shows the wrong count.
std::string cuerpoUnico(const fakes::FakeAfip& afip, const std::string& operacion)
{
    const auto pedidos = afip.pedidos(operacion);
    return pedidos.size() == 1 ? pedidos[0].cuerpo : "(" + std::to_string(pedidos.size()) + " pedidos)";
}

// The expected detail is one unbroken fragment, so it fixes the order of the fields, the text of
// the amounts and the absence of anything in between.
TEST(CAESolicitar, SendsTheRecordInTheServiceOrderWithoutNullsOrEmptyLists)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // CrearFactura fills in what this header leaves out: concept 1, document type 80, currency PES
    // at 1.0000 and zero for the other amounts. The missing document number and date go out as
    // empty elements, while the null payment date is not sent at all.
    ws.CrearFactura(Registro{{"tipo_cbte", 6},
                             {"punto_vta", 4002},
                             {"cbt_desde", 42},
                             {"cbt_hasta", 42},
                             {"imp_total", 121.0},
                             {"imp_neto", 100.0},
                             {"imp_iva", 21.0},
                             {"fecha_venc_pago", nullptr}});
    // The record's own key order differs from the service's: the service's wins.
    ASSERT_TRUE(ws.EstablecerCampoFactura("condicion_iva_receptor_id", 5));
    ws.AgregarIva(5, 100.0, 21.0);
    ws.AgregarCmpAsoc(6, 4002, 41);
    // Only the start of the period is given, so PeriodoAsoc must go out without FchHasta.
    ws.AgregarPeriodoComprobantesAsociados("20261201");
    ws.AgregarComprador(80, 30500010912LL, 100.0);
    ASSERT_EQ(ws.CAESolicitar(), "76503461238743");

    const std::string cuerpo = cuerpoUnico(afip, "FECAESolicitar");
    EXPECT_TRUE(contiene(cuerpo, "<Auth><Token>TOKEN-DE-PRUEBA</Token><Sign>SIGN-DE-PRUEBA</Sign><Cuit>20267565393"
                                 "</Cuit></Auth>"))
        << cuerpo;
    EXPECT_TRUE(contiene(cuerpo,
                         "<FeCAEReq><FeCabReq><CantReg>1</CantReg><PtoVta>4002</PtoVta><CbteTipo>6</CbteTipo>"
                         "</FeCabReq><FeDetReq><FECAEDetRequest><Concepto>1</Concepto><DocTipo>80</DocTipo><DocNro/>"
                         "<CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta><CbteFch/><ImpTotal>121.0</ImpTotal>"
                         "<ImpTotConc>0.0</ImpTotConc><ImpNeto>100.0</ImpNeto><ImpOpEx>0.0</ImpOpEx><ImpTrib>0.0"
                         "</ImpTrib><ImpIVA>21.0</ImpIVA><MonId>PES</MonId><MonCotiz>1.0000</MonCotiz>"
                         "<CondicionIVAReceptorId>5</CondicionIVAReceptorId><CbtesAsoc>"
                         "<CbteAsoc><Tipo>6</Tipo><PtoVta>4002</PtoVta><Nro>41</Nro></CbteAsoc></CbtesAsoc><Iva>"
                         "<AlicIva><Id>5</Id><BaseImp>100.0</BaseImp><Importe>21.0</Importe></AlicIva></Iva>"
                         "<Compradores><Comprador><DocTipo>80</DocTipo><DocNro>30500010912</DocNro><Porcentaje>100.0"
                         "</Porcentaje></Comprador></Compradores><PeriodoAsoc><FchDesde>20261201</FchDesde>"
                         "</PeriodoAsoc></FECAEDetRequest></FeDetReq></FeCAEReq>"))
        << cuerpo;
    // The names are searched as plain text, so a name that is part of a sent tag cannot be listed.
    // FchDesde, for one, is sent inside PeriodoAsoc.
    for (const char* ausente : {"FchServDesde", "FchServHasta", "FchVtoPago", "Tributos", "Opcionales", "Actividades",
                                "FchHasta", "CAEA", "CbteFchHsGen"})
        EXPECT_FALSE(contiene(cuerpo, ausente)) << ausente;
    // XmlRequest holds exactly the body the server received.
    EXPECT_EQ(ws.XmlRequest, cuerpo);
    EXPECT_EQ(ws.factura->at("iva").size(), 1u) << "sending leaves the record as it was";
}

// An approval is loaded in each case, so the refusals come from the fake's own check of the
// receiver condition.
TEST(CAESolicitar, TheServiceRefusesAnInvoiceWithoutAReceiverConditionValidForItsClass)
{
    struct Caso
    {
        // A null value means that the field is removed from the record and never set.
        Valor condicion;
        std::string enviado; ///< what the detail carries after MonCotiz
        std::string rechazo; ///< the observation's code, "" when authorised
    };
    // In the first case Iva follows MonCotiz directly, which proves that no condition element was
    // sent between them.
    const std::vector<Caso> casos = {
        {Valor(), "<MonCotiz>1.0000</MonCotiz><Iva>", "10242"},
        {5, "<CondicionIVAReceptorId>5</CondicionIVAReceptorId>", "10243"}, // Consumidor Final: not class A
        {6, "<CondicionIVAReceptorId>6</CondicionIVAReceptorId>", ""},      // Monotributo: class A too
    };
    for (const auto& c : casos) {
        fakes::FakeAfip afip;
        afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
        WSFEv1 ws;
        apoyo::conectar(ws, afip);
        apoyo::crearFactura(ws);
        // Erased first so that the null case really lacks the field, whatever crearFactura put
        // there.
        ws.factura->erase("condicion_iva_receptor_id");
        if (!c.condicion.is_null())
            ws.EstablecerCampoFactura("condicion_iva_receptor_id", c.condicion);
        const auto cae = ws.CAESolicitar();
        EXPECT_TRUE(contiene(cuerpoUnico(afip, "FECAESolicitar"), c.enviado)) << c.condicion.repr();
        if (c.rechazo.empty()) {
            EXPECT_EQ(cae, "76503461238743");
            continue;
        }
        EXPECT_EQ(cae, "") << c.condicion.repr();
        EXPECT_EQ(ws.Resultado, Valor("R"));
        // Stops the test before the first observation is read from an empty list.
        ASSERT_EQ(ws.Observaciones.size(), 1u);
        // Seven characters are the five digits of the code plus the colon and the space, as in
        // "10242: ".
        EXPECT_EQ(ws.Observaciones[0].substr(0, 7), c.rechazo + ": ");
        EXPECT_TRUE(contiene(ws.Obs, "CondicionIVAReceptorId")) << "the refusal names the field: " << ws.Obs;
    }
}

/// The day @p dias from today, "yyyymmdd".
std::string diaDesdeHoy(int dias)
{
    // Moves the current instant by whole days and then reads it as a local calendar date, so the
    // result follows the time zone of the machine.
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::days{dias});
    std::tm local{};
    localtime_r(&t, &local);
    // The date takes eight digits and a terminator, nine of the sixteen bytes.
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &local);
    return texto;
}

/// An invoice of @p tipo, concept @p concepto, dated @p fecha, of @p total with VAT at 21 %, to the
/// buyer @p docTipo (99: nobody in particular) of condition @p condicion.
void pedirFactura(WSFEv1& ws, int tipo, int concepto, const std::string& fecha, double total, int docTipo,
                  int condicion)
{
    // The VAT is fixed at 21.0 and the net amount is the rest, so the parts add up for any total:
    // 121.0 gives a net of 100.0, and 10000000.0 gives 9999979.0. The document number follows the
    // type: 0 for 99, eight digits for 96 and eleven digits otherwise.
    Registro r{{"concepto", concepto},
               {"tipo_cbte", tipo},
               {"punto_vta", 4002},
               {"cbt_desde", 42},
               {"cbt_hasta", 42},
               {"tipo_doc", docTipo},
               {"nro_doc", docTipo == 99   ? 0LL
                           : docTipo == 96 ? 12345678LL
                                           : 30500010912LL},
               {"fecha_cbte", fecha},
               {"imp_total", total},
               {"imp_neto", total - 21.0},
               {"imp_iva", 21.0},
               {"condicion_iva_receptor_id", condicion}};
    // Any concept other than 1 also carries a service period and a payment date, all set to the
    // invoice date.
    if (concepto != 1) {
        r.set("fecha_serv_desde", fecha);
        r.set("fecha_serv_hasta", fecha);
        r.set("fecha_venc_pago", fecha);
    }
    ws.CrearFactura(r);
    ws.AgregarIva(5, total - 21.0, 21.0);
}

// The checks of the service beyond the schema, as the loopback one makes them: the date and the buyer.
TEST(CAESolicitar, TheServiceRefusesADateOutOfRangeAndAnUnnamedBuyerFromTheLimit)
{
    struct Caso
    {
        const char* nombre;
        int tipo;
        int concepto;
        std::string fecha;
        double total;
        int docTipo;
        std::string rechazo; ///< the observation's code, "" when authorised
    };
    // The cases sit on both sides of each limit: 5 and 6 days either way for goods, 10 and 11 days
    // back for services, and one cent below 10000000 against that exact amount. Dates are computed
    // from today, so the table does not go stale.
    const std::vector<Caso> casos = {
        {"goods 5 days back", 1, 1, diaDesdeHoy(-5), 121.0, 80, ""},
        {"goods 6 days back", 1, 1, diaDesdeHoy(-6), 121.0, 80, "10016"},
        {"goods 5 days ahead", 1, 1, diaDesdeHoy(5), 121.0, 80, ""},
        {"goods 6 days ahead", 1, 1, diaDesdeHoy(6), 121.0, 80, "10016"},
        {"services 10 days back", 1, 2, diaDesdeHoy(-10), 121.0, 80, ""},
        {"services 11 days back", 1, 2, diaDesdeHoy(-11), 121.0, 80, "10016"},
        {"no date: the day of the request", 1, 1, "", 121.0, 80, ""},
        {"B below the limit to nobody", 6, 1, diaDesdeHoy(0), 9999999.99, 99, ""},
        {"B of the limit to nobody", 6, 1, diaDesdeHoy(0), 10000000.0, 99, "10015"},
        {"C of the limit to nobody", 11, 1, diaDesdeHoy(0), 10000000.0, 99, "10015"},
        {"B of the limit to a DNI", 6, 1, diaDesdeHoy(0), 10000000.0, 96, ""},
        {"A of the limit to a CUIT", 1, 1, diaDesdeHoy(0), 10000000.0, 80, ""},
    };
    for (const auto& c : casos) {
        // Adds the name of the case to the failures reported inside the loop.
        SCOPED_TRACE(c.nombre);
        // A new fake for each case, because it remembers the date of the last voucher it
        // authorised for a type. With a shared one, the approval dated 5 days ahead would make the
        // later case dated 10 days back fail.
        fakes::FakeAfip afip;
        afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
        WSFEv1 ws;
        apoyo::conectar(ws, afip);
        // Type 1 gets condition 1 and the others get 5, so the receiver condition is never what
        // causes a refusal here.
        pedirFactura(ws, c.tipo, c.concepto, c.fecha, c.total, c.docTipo, c.tipo == 1 ? 1 : 5);
        const auto cae = ws.CAESolicitar();
        if (c.rechazo.empty()) {
            EXPECT_EQ(cae, "76503461238743") << ws.Obs;
            continue;
        }
        EXPECT_EQ(cae, "");
        EXPECT_EQ(ws.Resultado, Valor("R"));
        ASSERT_EQ(ws.Observaciones.size(), 1u);
        EXPECT_EQ(ws.Observaciones[0].substr(0, 7), c.rechazo + ": ");
    }

    // Never before the last voucher authorised of the same point of sale and type.
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // Type 1 is approved for two days ahead, so one day ahead is refused. Type 6 has no earlier
    // voucher, so the same day is approved. Type 1 is then approved again for two days ahead: an
    // equal date is accepted.
    const std::vector<std::pair<int, std::string>> seguidos = {
        {1, diaDesdeHoy(2)}, {1, diaDesdeHoy(1)}, {6, diaDesdeHoy(1)}, {1, diaDesdeHoy(2)}};
    std::vector<std::string> resultados;
    for (const auto& [tipo, fecha] : seguidos) {
        pedirFactura(ws, tipo, 1, fecha, 121.0, 80, tipo == 1 ? 1 : 5);
        ws.CAESolicitar();
        // Joins the result with the five digits of the first observation, as in "R 10016". The
        // plain "A" after it shows that observations do not carry over to the next call.
        resultados.push_back(ws.Resultado.str()
                             + (ws.Observaciones.empty() ? "" : " " + ws.Observaciones[0].substr(0, 5)));
    }
    EXPECT_EQ(resultados, (std::vector<std::string>{"A", "R 10016", "A", "A"})) << "another type keeps its own dates";
}

// The code is both returned and stored. Codes and dates are kept as text, while the voucher
// numbers and the point of sale are numbers.
TEST(CAESolicitar, AnApprovedAnswerFillsTheAttributes)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), "76503461238743");
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
    EXPECT_EQ(ws.Vencimiento, Valor("20261227"));
    EXPECT_EQ(ws.EmisionTipo, Valor("CAE"));
    EXPECT_EQ(ws.FechaCbte, Valor(apoyo::hoy()));
    EXPECT_EQ(ws.CbteNro, Valor(42));
    EXPECT_EQ(ws.CbtDesde, Valor(42));
    EXPECT_EQ(ws.CbtHasta, Valor(42));
    EXPECT_EQ(ws.PuntoVenta, Valor(4002));
    // Empty means that no re-query took place; the tests below expect "S" when the registered
    // voucher is taken and "N" when it is not.
    EXPECT_EQ(ws.Reproceso, Valor(""));
    EXPECT_TRUE(ws.Observaciones.empty());
    EXPECT_EQ(ws.Obs, "");
    EXPECT_EQ(ws.ErrMsg, "");
    EXPECT_TRUE(contiene(ws.XmlResponse, "<CAE>76503461238743</CAE>"));
}

// A refusal is a completed answer, so the call returns an empty string and leaves Excepcion empty.
// Observations and errors stay in separate lists; Obs and ErrMsg join their texts with line
// breaks, and ErrCode joins the codes with spaces.
TEST(CAESolicitar, ARejectionKeepsItsObservationsAndErrors)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar",
                   apoyo::respuestaCae("R",
                                       apoyo::obs(10048, "Msg 1") + apoyo::obs(10015, "El campo DocNro es invalido."),
                                       "<CAE />", apoyo::err(10017, "Primer error") + apoyo::err(10018, "Segundo")));
    WSFEv1 ws;
    ws.LanzarExcepciones = false;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), "");
    EXPECT_EQ(ws.Resultado, Valor("R"));
    EXPECT_EQ(ws.CAE, Valor(""));
    EXPECT_EQ(ws.Vencimiento, Valor(""));
    EXPECT_EQ(ws.EmisionTipo, Valor("CAE"));
    EXPECT_EQ(ws.Observaciones, (std::vector<std::string>{"10048: Msg 1", "10015: El campo DocNro es invalido."}));
    EXPECT_EQ(ws.Obs, "10048: Msg 1\n10015: El campo DocNro es invalido.");
    EXPECT_EQ(ws.Errores, (std::vector<std::string>{"10017: Primer error", "10018: Segundo"}));
    EXPECT_EQ(ws.ErrCode, "10017 10018");
    EXPECT_EQ(ws.ErrMsg, "10017: Primer error\n10018: Segundo");
    EXPECT_EQ(ws.Excepcion, "");
    // None of the four codes is 10016, so the voucher is not queried.
    EXPECT_TRUE(afip.pedidos("FECompConsultar").empty());
}

// Without a header or a detail there is nothing to read into the voucher attributes, so they keep
// their starting values while errors and events are still collected.
TEST(CAESolicitar, AnAnswerWithErrorsOnlySetsOnlyTheErrors)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", "<Errors>" + apoyo::err(600, "ValidacionDeToken: No validaron las credenciales")
                                         + "</Errors><Events><Evt><Code>1</Code><Msg>Aviso</Msg></Evt></Events>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), "");
    EXPECT_EQ(ws.ErrMsg, "600: ValidacionDeToken: No validaron las credenciales");
    EXPECT_EQ(ws.ErrCode, "600");
    EXPECT_EQ(ws.Eventos, std::vector<std::string>{"1: Aviso"});
    EXPECT_EQ(ws.Resultado, Valor(""));
    EXPECT_EQ(ws.EmisionTipo, Valor(""));
    // The point of sale is taken from the answer and not from the pending record, so it stays null
    // here.
    EXPECT_TRUE(ws.PuntoVenta.is_null());
}

// Errors decide how an empty detail is read: with them the call returns an empty code, without
// them it fails.
TEST(CAESolicitar, AHeaderWithoutDetailIsARefusalWithItsErrorsOrABrokenAnswer)
{
    fakes::FakeAfip afip;
    const std::string cabecera = "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo>"
                                 "<CantReg>1</CantReg><Resultado>R</Resultado></FeCabResp><FeDetResp />";
    afip.responder("FECAESolicitar", cabecera + "<Errors>" + apoyo::err(10001, "Rechazado") + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), "");
    EXPECT_EQ(ws.ErrMsg, "10001: Rechazado");
    EXPECT_EQ(ws.ErrCode, "10001");
    EXPECT_EQ(ws.Excepcion, "");

    // No detail and no reason: the answer is broken, and never an empty success.
    afip.responder("FECAESolicitar", cabecera);
    // The pending record survives a call, so the same invoice is sent again here without being
    // rebuilt.
    EXPECT_THROW(ws.CAESolicitar(), korvent::IndexError);
    ws.LanzarExcepciones = false;
    // The same broken answer with exceptions off gives nullopt, which callers can tell apart from
    // the empty string of a refusal.
    EXPECT_EQ(ws.CAESolicitar(), std::nullopt);
    EXPECT_TRUE(contiene(ws.ErrMsg, "IndexError")) << ws.ErrMsg;
}

// Supplies what is needed one piece at a time, so each call gets past the previous obstacle and
// fails at the next: no record, no connection, a missing key and a null Cuit.
TEST(CAESolicitar, FailsBeforeSendingWithoutRecordRequiredKeyCuitOrConnection)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    ws.LanzarExcepciones = false;
    ws.Cuit = apoyo::CUIT;
    EXPECT_EQ(ws.CAESolicitar(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "No hay una factura pendiente")) << ws.Excepcion;

    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "Conectar")) << ws.Excepcion;

    apoyo::conectar(ws, afip);
    ws.factura->erase("imp_neto");
    EXPECT_EQ(ws.CAESolicitar(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "KeyError: 'imp_neto'")) << ws.Excepcion;

    // Builds the record afresh, because the missing imp_neto would otherwise still be there to
    // fail the call.
    apoyo::crearFactura(ws);
    ws.Cuit = Valor();
    EXPECT_EQ(ws.CAESolicitar(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "Cuit")) << ws.Excepcion;
    // Counts over the whole test: none of the four failed calls reached the server.
    EXPECT_TRUE(afip.pedidos("FECAESolicitar").empty());
}

// Shared by the tests of the re-query, with the code given as an observation and not as an error.
const std::string kRechazo10016 = apoyo::respuestaCae(
    "R", apoyo::obs(10016, "El numero o fecha del comprobante no se corresponde con el proximo a autorizar."),
    "<CAE />");

// Follows the successful path of the re-query: the refusal arrives, the voucher is queried, its
// fields match the pending record, and the query's results replace those of the refusal.
TEST(CAESolicitar, ARegisteredIdenticalVoucherIsTakenWithItsCode)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", kRechazo10016);
    // Registered with its VAT line as a whole number: equal to the record's 21.0.
    afip.responder("FECompConsultar", apoyo::respuestaConsulta("76503461238743"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    // Captured to prove that a matching voucher prints nothing; a mismatch prints the list of
    // differences.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ws.CAESolicitar(), "76503461238743");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ws.Reproceso, Valor("S"));
    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
    EXPECT_EQ(ws.Resultado, Valor("A")) << "the query's attributes";
    EXPECT_EQ(ws.Vencimiento, Valor("20261227"));
    EXPECT_TRUE(ws.Observaciones.empty());
    // When the voucher is taken, the query stays as the last exchange. When it is not taken, the
    // authorisation exchange is restored.
    EXPECT_TRUE(contiene(ws.XmlRequest, "<FECompConsultar ")) << ws.XmlRequest;
    EXPECT_TRUE(contiene(ws.XmlRequest, "<FeCompConsReq><CbteTipo>1</CbteTipo><CbteNro>42</CbteNro><PtoVta>4002"
                                        "</PtoVta></FeCompConsReq>"))
        << ws.XmlRequest;
    EXPECT_TRUE(contiene(ws.XmlResponse, "<CodAutorizacion>76503461238743</CodAutorizacion>"));
    // Pins the number of keys in the record, so adding a key to the record means changing this
    // figure.
    EXPECT_EQ(ws.factura->size(), 25u) << "the pending record is not replaced by the check";
}

TEST(CAESolicitar, ARegisteredVoucherThatDiffersIsNotTaken)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", kRechazo10016);
    // The registered total is 100 against 121.0 in the record, and that single difference is
    // enough to reject the match.
    afip.responder("FECompConsultar", apoyo::respuestaConsulta("76503461238743", "100"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ws.CAESolicitar(), "");
    // The record's value comes first and the registered one second.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Diferencias: ['ImpTotal: 121.0!=100.0']\n");
    EXPECT_EQ(ws.Reproceso, Valor("N"));
    EXPECT_EQ(ws.Resultado, Valor("R"));
    EXPECT_EQ(ws.CAE, Valor(""));
    EXPECT_EQ(ws.Vencimiento, Valor(""));
    EXPECT_EQ(ws.Obs, "10016: El numero o fecha del comprobante no se corresponde con el proximo a autorizar.");
    // The authorisation exchange is put back over the query's.
    EXPECT_TRUE(contiene(ws.XmlRequest, "<FECAESolicitar ")) << ws.XmlRequest;
    EXPECT_TRUE(contiene(ws.XmlResponse, "<FECAESolicitarResult>")) << ws.XmlResponse;
    // The restored request must equal the body sent, byte for byte, and not merely name the
    // operation.
    EXPECT_EQ(ws.XmlRequest, afip.pedidos("FECAESolicitar").at(0).cuerpo);
}

// The query brings errors, an event or another kind of code, none of which may remain in the
// attributes. What stays is the refusal as it first arrived, plus "N" in Reproceso.
TEST(CAESolicitar, AnUnsettledReQueryLeavesTheRejectionsOwnResults)
{
    const std::string observacion =
        "10016: El numero o fecha del comprobante no se corresponde con el proximo a autorizar.";
    struct Caso
    {
        const char* nombre;
        std::string consulta; ///< the query's answer
        // An empty text is found in any log, so it stands for a case that expects nothing
        // particular there.
        const char* enElLog;
    } casos[] = {
        {"not registered (602)",
         fakes::FakeAfip::soloErrores(
             {{602, "No existen datos en nuestros registros para los parametros ingresados."}}),
         "602: No existen datos"},
        {"registered under another kind, with an observation",
         apoyo::respuestaConsulta("31234567890123", "100", "", "CAEA") + "<Events><Evt><Code>9</Code><Msg>Aviso</Msg>"
             + "</Evt></Events>",
         ""},
    };
    for (const auto& c : casos) {
        fakes::FakeAfip afip;
        afip.responder("FECAESolicitar", kRechazo10016);
        afip.responder("FECompConsultar", c.consulta);
        WSFEv1 ws;
        apoyo::conectar(ws, afip);
        apoyo::crearFactura(ws);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ws.CAESolicitar(), "") << c.nombre;
        testing::internal::GetCapturedStdout();
        // Makes sure that the query did happen; otherwise the untouched attributes below would
        // prove nothing.
        EXPECT_EQ(afip.pedidos("FECompConsultar").size(), 1u) << c.nombre;
        EXPECT_EQ(ws.Reproceso, Valor("N")) << c.nombre;
        EXPECT_EQ(ws.Resultado, Valor("R")) << c.nombre;
        EXPECT_EQ(ws.Observaciones, std::vector<std::string>{observacion}) << c.nombre;
        EXPECT_EQ(ws.Obs, observacion) << c.nombre;
        EXPECT_EQ(ws.ErrCode, "") << c.nombre;
        EXPECT_EQ(ws.ErrMsg, "") << c.nombre;
        EXPECT_TRUE(ws.Errores.empty()) << c.nombre;
        EXPECT_TRUE(ws.Eventos.empty()) << c.nombre;
        EXPECT_EQ(ws.EmisionTipo, Valor("CAE")) << c.nombre << ": the authorisation's own";
        EXPECT_EQ(ws.CAEA, Valor("")) << c.nombre;
        EXPECT_TRUE(ws.ImpTotal.is_null()) << c.nombre;
        EXPECT_EQ(ws.Excepcion, "") << c.nombre;
        // The reason for the failed lookup is cleared from ErrMsg but can still be read in the
        // log.
        EXPECT_TRUE(contiene(ws.DebugLog(), c.enElLog)) << c.nombre;
    }
}

// Code 10016 counts when it comes as an error as well as an observation, but only in a rejected
// answer: the approved case carries it too and is not queried.
TEST(CAESolicitar, OnlyARejectionWithCode10016AndReprocesarOnReQueries)
{
    struct Caso
    {
        const char* nombre;
        std::string respuesta;
        bool reprocesar;
        // Whether a query is expected.
        bool consulta;
    };
    const std::vector<Caso> casos = {
        {"error 10016", apoyo::respuestaCae("R", "", "<CAE />", apoyo::err(10016, "Ya autorizado")), true, true},
        {"approved", apoyo::respuestaCae("A", apoyo::obs(10016, "x"), "<CAE>76503461238743</CAE>"), true, false},
        {"other code", apoyo::respuestaCae("R", apoyo::obs(10015, "x"), "<CAE />"), true, false},
        {"switch off", kRechazo10016, false, false},
    };
    for (const auto& c : casos) {
        fakes::FakeAfip afip;
        afip.responder("FECAESolicitar", c.respuesta);
        // The matching answer is ready in each case, so a missing query is the client's decision
        // and not the fake's.
        afip.responder("FECompConsultar", apoyo::respuestaConsulta("76503461238743"));
        WSFEv1 ws;
        ws.Reprocesar = c.reprocesar;
        apoyo::conectar(ws, afip);
        apoyo::crearFactura(ws);
        ws.CAESolicitar();
        EXPECT_EQ(afip.pedidos("FECompConsultar").size(), c.consulta ? 1u : 0u) << c.nombre;
        // The prepared voucher matches the record, so a query made here ends in "S".
        EXPECT_EQ(ws.Reproceso, Valor(c.consulta ? "S" : "")) << c.nombre;
    }
}

// The same fault in the query has two outcomes. With exceptions off the voucher counts as not
// found and the refusal stands; with them on the fault reaches the caller.
TEST(CAESolicitar, AFailedReQueryGoesOnAsNotFoundOrEndsTheOperation)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", kRechazo10016);
    afip.falla("FECompConsultar", "soap:Server", "Error interno");
    WSFEv1 ws;
    ws.LanzarExcepciones = false;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    EXPECT_EQ(ws.CAESolicitar(), "");
    EXPECT_EQ(ws.Reproceso, Valor("N"));
    EXPECT_EQ(ws.Resultado, Valor("R"));

    ws.LanzarExcepciones = true;
    EXPECT_THROW(ws.CAESolicitar(), korvent::SoapFault);
    // The text is kept in Excepcion even when the exception is thrown, as the fault's code
    // followed by its message.
    EXPECT_EQ(ws.Excepcion, "soap:Server: Error interno");
}

} // namespace
