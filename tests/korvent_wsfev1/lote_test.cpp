// Batch authorisation against the loopback invoice service: the checks before sending, the request,
// the answers kept per record and read back with LeerFacturaX.
#include "apoyo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using apoyo::contiene;
using korvent::Registro;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// Point of sale and type are passed as Valor so a case can give 1, 1.0 or "1" and see how the
// batch checks compare them. The number serves as both start and end of the range, and the final 1
// is the receiver's condition.
void factura(WSFEv1& ws, int nro, const Valor& puntoVenta = 4002, const Valor& tipo = 1)
{
    ws.CrearFactura(1, 80, "30500010912", tipo, puntoVenta, nro, nro, 121.0, 0.0, 100.0, 21.0, 0.0, 0.0, apoyo::hoy(),
                    {}, {}, {}, "PES", "1.0000", {}, {}, 1);
    ws.AgregarIva(5, 100.0, 21.0);
}

// One FECAEDetResponse of the batch answer.
std::string detalle(int nro, const std::string& resultado, const std::string& cae, const std::string& obs = "")
{
    const std::string n = std::to_string(nro);
    // Without a code, both CAE and its due date are written as empty elements and not left out. An
    // empty obs, by contrast, leaves its element out.
    return "<FECAEDetResponse><Concepto>1</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>" + n
           + "</CbteDesde><CbteHasta>" + n + "</CbteHasta><CbteFch>" + apoyo::hoy() + "</CbteFch><Resultado>"
           + resultado + "</Resultado>" + (obs.empty() ? "" : "<Observaciones>" + obs + "</Observaciones>")
           + (cae.empty() ? "<CAE /><CAEFchVto />" : "<CAE>" + cae + "</CAE><CAEFchVto>20261227</CAEFchVto>")
           + "</FECAEDetResponse>";
}

// The count is a parameter of its own and not the size of detalles, so a test can make the header
// disagree with the details. The header's result is P whatever the details say, so no test can
// rely on it for one invoice.
std::string respuesta(int cantReg, const std::vector<std::string>& detalles, const std::string& errores = "")
{
    std::string out = "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo><FchProceso>"
                      "20261217103000</FchProceso><CantReg>"
                      + std::to_string(cantReg) + "</CantReg><Resultado>P</Resultado><Reproceso>N</Reproceso>"
                      + "</FeCabResp><FeDetResp>";
    for (const auto& d : detalles)
        out += d;
    return out + "</FeDetResp>" + (errores.empty() ? "" : "<Errors>" + errores + "</Errors>");
}

std::size_t ocurrencias(const std::string& texto, const std::string& parte)
{
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches would count too.
    // The tags counted here cannot overlap.
    for (auto pos = texto.find(parte); pos != std::string::npos; pos = texto.find(parte, pos + 1))
        ++n;
    return n;
}

TEST(CAESolicitarX, ChecksTheListBeforeSendingAnything)
{
    // With iniciar false the list is never started, which has to give the same message as a list
    // started and left empty.
    struct Caso
    {
        const char* nombre;
        std::vector<std::pair<Valor, Valor>> facturas; ///< point of sale and type of each
        bool iniciar;
        std::string mensaje;
    };
    // Point of sale is checked before type: (1, 1) and (2, 6) differ in both and report the point
    // of sale. The number 1 and the text "1" count as different, while 1 and 1.0 count as equal,
    // so the last case gets past the first check and fails on the type.
    const std::vector<Caso> casos = {
        {"no list", {}, false, "Llamar a IniciarFacturasX y AgregarFacturaX!"},
        {"empty list", {}, true, "Llamar a IniciarFacturasX y AgregarFacturaX!"},
        {"point of sale first", {{1, 1}, {2, 6}}, true, "Los comprobantes deben ser del mismo pto_vta!"},
        {"a number is no text", {{1, 1}, {"1", 1}}, true, "Los comprobantes deben ser del mismo pto_vta!"},
        {"types", {{1, 1}, {1.0, 6}}, true, "Los comprobantes deben tener el mismo tipo!"},
    };
    // One fake serves all the cases, so a single look at its requests after the loop shows that
    // none of them sent anything.
    fakes::FakeAfip afip;
    for (const auto& c : casos) {
        WSFEv1 ws;
        ws.LanzarExcepciones = false;
        apoyo::conectar(ws, afip);
        if (c.iniciar)
            ws.IniciarFacturasX();
        for (const auto& [pv, tipo] : c.facturas) {
            factura(ws, 1, pv, tipo);
            ws.AgregarFacturaX();
        }
        EXPECT_EQ(ws.CAESolicitarX(), std::nullopt) << c.nombre;
        // With exceptions switched off, the failure is kept as its type name, the message and a
        // line break.
        EXPECT_EQ(ws.Excepcion, "RuntimeError: " + c.mensaje + "\n") << c.nombre;
    }
    EXPECT_TRUE(afip.pedidos("FECAESolicitar").empty());

    WSFEv1 ws;
    // A fresh client has no list, and adding to it throws because exceptions are on by default.
    EXPECT_THROW(ws.AgregarFacturaX(), korvent::RuntimeError);
}

TEST(CAESolicitarX, SendsOneRequestAndKeepsEachAnswerInItsRecord)
{
    fakes::FakeAfip afip;
    // Details are matched to the listed records by position, so they must come in the order 41,
    // 42, 43. The last one is rejected and has no code.
    afip.responder("FECAESolicitar", respuesta(3, {detalle(41, "A", "76000000000041"),
                                                   detalle(42, "A", "76000000000042",
                                                           apoyo::obs(10217, "Uno") + apoyo::obs(10218, "Dos")),
                                                   detalle(43, "R", "", apoyo::obs(10015, "DocNro invalido"))}));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    ws.IniciarFacturasX();
    for (int nro : {41, 42, 43}) {
        factura(ws, nro);
        ws.AgregarFacturaX();
    }
    ws.AgregarComprador(80, 30500010912LL, 100.0); // after listing: changes the listed record itself
    EXPECT_EQ(ws.factura->at("compradores").size(), 1u);

    // The return value is the number of records in the answer, not of approvals: it is 3 although
    // invoice 43 was rejected.
    EXPECT_EQ(ws.CAESolicitarX(), Valor(3));
    const auto cuerpo = afip.pedidos("FECAESolicitar").at(0).cuerpo;
    EXPECT_TRUE(
        contiene(cuerpo, "<FeCabReq><CantReg>3</CantReg><PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo></FeCabReq>"))
        << cuerpo;
    EXPECT_EQ(ocurrencias(cuerpo, "<FECAEDetRequest>"), 3u);
    // The receiver's condition comes directly after the exchange rate, and the count of three
    // shows that no invoice of the batch lacks it.
    EXPECT_EQ(ocurrencias(cuerpo, "<MonCotiz>1.0000</MonCotiz><CondicionIVAReceptorId>1</CondicionIVAReceptorId>"), 3u)
        << "each invoice of the batch carries its receiver's condition";
    EXPECT_FALSE(contiene(cuerpo, "Compradores")) << "a batch sends no buyers";
    EXPECT_EQ(ws.CAE, Valor("")) << "nothing of any invoice until it is read back";
    EXPECT_EQ(ws.Resultado, Valor(""));

    // Index 1 is the second invoice, 42. Reading it makes it the pending record, so the field
    // access below looks into that invoice.
    ASSERT_TRUE(ws.LeerFacturaX(1));
    EXPECT_EQ(ws.CAE, Valor("76000000000042"));
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.Vencimiento, Valor("20261227"));
    EXPECT_EQ(ws.EmisionTipo, Valor("CAE"));
    EXPECT_EQ(ws.CbtDesde, Valor(42));
    // Amounts read back from a batch are text, "121.0", where CompConsultar gives the number
    // 121.0.
    EXPECT_EQ(ws.ImpTotal, Valor("121.0"));
    EXPECT_EQ(ws.ImptoLiq, Valor("21.0"));
    EXPECT_EQ(ws.Observaciones, (std::vector<std::string>{"10217: Uno", "10218: Dos"}));
    EXPECT_EQ(ws.Obs, "10217: Uno\n10218: Dos");
    EXPECT_EQ(ws.ObtenerCampoFactura("obs", 0, "code"), "10217");

    // A negative index counts from the end: -1 is the third invoice, number 43.
    ASSERT_TRUE(ws.LeerFacturaX(-1));
    EXPECT_EQ(ws.CbtDesde, Valor(43));
    EXPECT_EQ(ws.Resultado, Valor("R"));
    EXPECT_EQ(ws.CAE, Valor(""));
    EXPECT_EQ(ws.Obs, "10015: DocNro invalido");

    // Three records allow the indexes -3 to 2. Outside that range the method gives false and
    // changes neither the pending record nor the attributes of the last invoice read.
    const auto antes = ws.factura;
    EXPECT_FALSE(ws.LeerFacturaX(3));
    EXPECT_FALSE(ws.LeerFacturaX(-4));
    EXPECT_EQ(ws.factura, antes);
    EXPECT_EQ(ws.CbtDesde, Valor(43));
    ASSERT_TRUE(ws.LeerFacturaX(0));
    EXPECT_EQ(ws.CAE, Valor("76000000000041"));
    // Invoice 41 has no observations, so those of invoice 43, read before it, must be gone.
    EXPECT_TRUE(ws.Observaciones.empty());
}

TEST(CAESolicitarX, TheSameRecordListedTwiceTakesTheLastAnswer)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar",
                   respuesta(2, {detalle(42, "A", "76000000000001"), detalle(42, "A", "76000000000002")}));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    ws.IniciarFacturasX();
    factura(ws, 42);
    // Both entries refer to one record. It is sent twice and both answers are stored in it, the
    // second over the first, so either index reads back the code ending in 2.
    ws.AgregarFacturaX();
    ws.AgregarFacturaX();
    EXPECT_EQ(ws.CAESolicitarX(), Valor(2));
    EXPECT_EQ(ocurrencias(afip.pedidos("FECAESolicitar").at(0).cuerpo, "<FECAEDetRequest>"), 2u);
    ASSERT_TRUE(ws.LeerFacturaX(0));
    EXPECT_EQ(ws.CAE, Valor("76000000000002"));
    ASSERT_TRUE(ws.LeerFacturaX(1));
    EXPECT_EQ(ws.CAE, Valor("76000000000002"));
}

TEST(LeerFacturaX, AnUnansweredInvoiceBecomesPendingButGivesFalse)
{
    WSFEv1 ws;
    EXPECT_FALSE(ws.LeerFacturaX(0)) << "no list";
    ws.IniciarFacturasX();
    ws.CrearFactura(1, 80, "30500010912", 1, 4002, 7, 7, "121.00", 0.0, nullptr);
    ws.AgregarFacturaX();
    // Another record becomes the pending one, so the comparison below shows that reading index 0
    // brings the listed record back even though the call gives false.
    ws.CrearFactura();
    EXPECT_FALSE(ws.LeerFacturaX(0));
    EXPECT_EQ(ws.factura, ws.facturas->at(0));
    EXPECT_EQ(ws.FechaCbte, Valor(""));
    EXPECT_EQ(ws.PuntoVenta, Valor(4002));
    EXPECT_EQ(ws.Vencimiento, Valor("")) << "stops at the missing answer";
    EXPECT_EQ(ws.Excepcion, "");

    // Sets by hand what an answer would leave in the record, so the second read can run to its end
    // without a service. Three of the keys are written straight into the record.
    ws.EstablecerCampoFactura("fch_venc_cae", "20261227");
    ws.factura->set("resultado", "A");
    ws.factura->set("emision_tipo", "CAEA");
    ws.factura->set("caea", "31234567890123");
    EXPECT_TRUE(ws.LeerFacturaX(0));
    EXPECT_EQ(ws.ImpTotal, Valor("121.00"));
    // The net amount was given as null and is read back in its text form, "None". The total keeps
    // both decimals of the text it was given as.
    EXPECT_EQ(ws.ImpNeto, Valor("None"));
    EXPECT_EQ(ws.CAEA, Valor("31234567890123"));
    // The emission type is CAEA and the record has no cae key, so the code goes to CAEA and CAE
    // stays empty.
    EXPECT_EQ(ws.CAE, Valor(""));
}

TEST(CAESolicitarX, AnAnswerThatDoesNotMatchTheListFails)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    ws.LanzarExcepciones = false;
    apoyo::conectar(ws, afip);
    ws.IniciarFacturasX();
    factura(ws, 41);
    ws.AgregarFacturaX();
    factura(ws, 42);
    // The leading zero makes the record's document number differ from the 30500010912 in the
    // answer: the two are compared as text, not as numbers.
    ws.EstablecerCampoFactura("nro_doc", "030500010912");
    ws.AgregarFacturaX();
    factura(ws, 43);
    ws.AgregarFacturaX();
    afip.responder("FECAESolicitar",
                   respuesta(3, {detalle(41, "A", "76000000000041"), detalle(42, "A", "76000000000042"),
                                 detalle(43, "A", "76000000000043")}));
    EXPECT_EQ(ws.CAESolicitarX(), std::nullopt);
    EXPECT_EQ(ws.Excepcion, "AssertionError\n");
    EXPECT_TRUE(ws.facturas->at(1)->contains("cae")) << "the failing invoice keeps its answer";
    // Processing stops at the first mismatch. The second record already holds its answer, while
    // the third is never reached.
    EXPECT_FALSE(ws.facturas->at(2)->contains("cae"));

    // Written straight into the record in the list, because the pending record is now the third
    // one.
    ws.facturas->at(1)->set("nro_doc", "30500010912");
    // The three details match the three records, but the header counts 2. That check comes after
    // the details are stored, so the third record has its code by the time the call fails.
    afip.responder("FECAESolicitar", respuesta(2,
                                               {detalle(41, "A", "76000000000041"), detalle(42, "A", "76000000000042"),
                                                detalle(43, "A", "76000000000043")},
                                               apoyo::err(10000, "Aviso")));
    EXPECT_EQ(ws.CAESolicitarX(), std::nullopt);
    EXPECT_EQ(ws.Excepcion, "AssertionError\n");
    EXPECT_EQ(ws.Errores, std::vector<std::string>{"10000: Aviso"}) << "analysed before the count is checked";
    EXPECT_EQ(ws.facturas->at(2)->at("cae"), Valor("76000000000043"));

    // Four details for three records: the first three are stored over the earlier codes, then the
    // fourth finds no record and ends in IndexError.
    afip.responder("FECAESolicitar", respuesta(4, {detalle(41, "A", "1"), detalle(42, "A", "2"), detalle(43, "A", "3"),
                                                   detalle(44, "A", "4")}));
    EXPECT_EQ(ws.CAESolicitarX(), std::nullopt);
    EXPECT_TRUE(contiene(ws.Excepcion, "IndexError")) << ws.Excepcion;
    EXPECT_EQ(ws.facturas->at(2)->at("cae"), Valor("3"));
}

TEST(CAESolicitarX, ErrorsOnlyOrUnsendableRecords)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", "<Errors>" + apoyo::err(600, "Token vencido") + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    ws.IniciarFacturasX();
    factura(ws, 42);
    ws.AgregarFacturaX();
    // An answer with errors and no details is not a failure of the call. It returns no value,
    // leaves Excepcion empty and does not touch the record.
    EXPECT_EQ(ws.CAESolicitarX(), std::nullopt);
    EXPECT_EQ(ws.ErrMsg, "600: Token vencido");
    EXPECT_EQ(ws.Excepcion, "");
    EXPECT_FALSE(ws.factura->contains("resultado"));

    // A null list of VAT lines, or a record appended before any CrearFactura, is not sent.
    ws.EstablecerCampoFactura("iva", nullptr);
    // Null is not an empty list: the lines cannot be walked, so building the request throws before
    // anything is sent.
    EXPECT_THROW(ws.CAESolicitarX(), korvent::TypeError);
    WSFEv1 otro;
    apoyo::conectar(otro, afip);
    otro.IniciarFacturasX();
    // Adding without a pending record is accepted at this point, and the failure comes only when
    // the batch is sent.
    otro.AgregarFacturaX();
    EXPECT_THROW(otro.CAESolicitarX(), korvent::RuntimeError);
    // Only the first call reached the service. Both unsendable batches failed while their requests
    // were being built.
    EXPECT_EQ(afip.pedidos("FECAESolicitar").size(), 1u);
}

} // namespace
