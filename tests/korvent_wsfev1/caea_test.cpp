// Advance authorisation codes against the loopback invoice service: request and query of a code,
// the report of an invoice issued under it (with the re-query on 703) and of an idle point of sale.
#include "apoyo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using apoyo::contiene;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// Both the request and the query tests serve this one answer. It carries two observations so the
// request test can see them split into a list and joined by a line break in Obs, and so the query
// test can show that observations present in the answer are left unread.
const std::string kConcedido =
    "<ResultGet><CAEA>31234567890123</CAEA><Periodo>202612</Periodo><Orden>2</Orden><FchVigDesde>20261216"
    "</FchVigDesde><FchVigHasta>20261231</FchVigHasta><FchTopeInf>20270108</FchTopeInf><FchProceso>20261210"
    "</FchProceso><Observaciones>"
    + apoyo::obs(1, "Primera") + apoyo::obs(2, "Segunda") + "</Observaciones></ResultGet>";

TEST(CAEASolicitar, AGrantedCodeWithItsDatesAndObservations)
{
    fakes::FakeAfip afip;
    afip.responder("FECAEASolicitar", kConcedido);
    afip.responder("FECAEAConsultar", kConcedido);
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.CAEASolicitar(202612, 2), "31234567890123");
    // The fragment starts at the closing Auth tag, so it pins the order Periodo then Orden and
    // also that nothing stands between the credentials and them.
    EXPECT_TRUE(contiene(afip.pedidos("FECAEASolicitar").at(0).cuerpo, "</Auth><Periodo>202612</Periodo><Orden>2"
                                                                       "</Orden>"));
    EXPECT_EQ(ws.CAEA, Valor("31234567890123"));
    // Period and order come back as numbers, while the code and the dates stay text. The kind
    // matters because a number does not match its text form in these comparisons: Valor(202612) is
    // expected here, not Valor("202612").
    EXPECT_EQ(ws.Periodo, Valor(202612));
    EXPECT_EQ(ws.Orden, Valor(2));
    EXPECT_EQ(ws.FchVigDesde, Valor("20261216"));
    EXPECT_EQ(ws.FchVigHasta, Valor("20261231"));
    EXPECT_EQ(ws.FchTopeInf, Valor("20270108"));
    EXPECT_EQ(ws.FchProceso, Valor("20261210"));
    EXPECT_EQ(ws.Observaciones, (std::vector<std::string>{"1: Primera", "2: Segunda"}));
    EXPECT_EQ(ws.Obs, "1: Primera\n2: Segunda");

    // The same client is reused on purpose. Obs still holds "1: Primera\n2: Segunda" from the
    // request, so the empty value expected below proves that the query also clears what an earlier
    // call left.
    EXPECT_EQ(ws.CAEAConsultar(202612, 2), "31234567890123");
    EXPECT_EQ(ws.FchTopeInf, Valor("20270108"));
    EXPECT_TRUE(ws.Observaciones.empty()) << "the query reads no observations";
    EXPECT_EQ(ws.Obs, "");
}

TEST(CAEASolicitar, ErrorsOnlyGrantNothing)
{
    fakes::FakeAfip afip;
    // The service writes the value-typed fields even without a code.
    afip.responder("FECAEASolicitar", "<ResultGet><Periodo>0</Periodo><Orden>0</Orden></ResultGet><Errors>"
                                          + apoyo::err(15008, "Ya existe un CAEA para el periodo") + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.CAEASolicitar(202612, 2), "");
    EXPECT_EQ(ws.ErrMsg, "15008: Ya existe un CAEA para el periodo");
    EXPECT_EQ(ws.CAEA, Valor(""));
    // The answer does carry Periodo as 0, yet the attribute must read as empty text. A ResultGet
    // without a CAEA is therefore not copied into the attributes, and a caller never sees period 0
    // as if it had been granted.
    EXPECT_EQ(ws.Periodo, Valor(""));
    EXPECT_EQ(ws.FchVigDesde, Valor(""));
}

TEST(CAEASinMovimientoInformar, ReportsAnIdlePointOfSale)
{
    fakes::FakeAfip afip;
    // This answer has its fields at the top level, with no ResultGet around them. The method
    // returns Resultado ("A" here), not the code as the two calls above do.
    afip.responder("FECAEASinMovimientoInformar", "<CAEA>31234567890123</CAEA><FchProceso>20270105</FchProceso>"
                                                  "<PtoVta>4002</PtoVta><Resultado>A</Resultado>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    EXPECT_EQ(ws.CAEASinMovimientoInformar(4002, "31234567890123"), "A");
    EXPECT_TRUE(contiene(afip.pedidos("FECAEASinMovimientoInformar").at(0).cuerpo,
                         "</Auth><PtoVta>4002</PtoVta><CAEA>31234567890123</CAEA>"));
    EXPECT_EQ(ws.PuntoVenta, Valor(4002));
    EXPECT_EQ(ws.FchProceso, Valor("20270105"));

    // Registering a second answer for the same method replaces the first, so the next call on the
    // same client gets the error. It has no Resultado, which is why the call then returns an empty
    // text.
    afip.responder("FECAEASinMovimientoInformar", "<FchProceso>20270105</FchProceso><PtoVta>4002</PtoVta><Errors>"
                                                      + apoyo::err(1, "No") + "</Errors>");
    EXPECT_EQ(ws.CAEASinMovimientoInformar(4002, "31234567890123"), "");
    EXPECT_EQ(ws.FchProceso, Valor("20270105"));
    // PuntoVenta was 4002 after the first call and the failing answer also names 4002, yet null is
    // expected: the attribute is reset for each call and not filled from an answer with errors.
    // FchProceso, just above, is still read from such an answer.
    EXPECT_TRUE(ws.PuntoVenta.is_null());
    EXPECT_EQ(ws.ErrMsg, "1: No");
}

// A reported invoice: the pending one of apoyo under an advance code.
void facturaCaea(WSFEv1& ws, const Valor& fechaHsGen = "20261217103000")
{
    ws.CrearFactura(1, 80, "30500010912", 1, 4002, 42, 42, 121.0, 0.0, 100.0, 21.0, 0.0, 0.0, apoyo::hoy(), {}, {}, {},
                    "PES", "1.0000", "31234567890123", fechaHsGen);
    ws.AgregarIva(5, 100.0, 21.0);
}

// Builds the service's answer to facturaCaea, so number, buyer and code repeat that invoice's
// values and must change with it. The result is written twice, in the header and in the detail. An
// empty errores or obs leaves its element out altogether instead of writing an empty one, and
// Errors comes last, after the details.
std::string informe(const std::string& resultado, const std::string& errores = "", const std::string& obs = "")
{
    return "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo><FchProceso>20261218"
           "</FchProceso><CantReg>1</CantReg><Resultado>"
           + resultado
           + "</Resultado><Reproceso>N</Reproceso></FeCabResp><FeDetResp><FECAEADetResponse><Concepto>1</Concepto>"
             "<DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta>"
             "<CbteFch>"
           + apoyo::hoy() + "</CbteFch><Resultado>" + resultado + "</Resultado>"
           + (obs.empty() ? "" : "<Observaciones>" + obs + "</Observaciones>")
           + "<CAEA>31234567890123</CAEA></FECAEADetResponse></FeDetResp>"
           + (errores.empty() ? "" : "<Errors>" + errores + "</Errors>");
}

TEST(CAEARegInformativo, SendsTheAdvanceCodeDetailAndReadsTheAnswer)
{
    fakes::FakeAfip afip;
    afip.responder("FECAEARegInformativo", informe("A", "", apoyo::obs(5, "Aviso")));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    facturaCaea(ws);
    // The buyer is in the record only so that the test can show further down that the report
    // leaves buyers out of the request.
    ws.AgregarComprador(80, 30500010912LL, 100.0);
    EXPECT_EQ(ws.CAEARegInformativo(), "31234567890123");
    const auto cuerpo = afip.pedidos("FECAEARegInformativo").at(0).cuerpo;
    EXPECT_TRUE(contiene(cuerpo, "<FeCAEARegInfReq><FeCabReq><CantReg>1</CantReg><PtoVta>4002</PtoVta><CbteTipo>1"
                                 "</CbteTipo></FeCabReq><FeDetReq><FECAEADetRequest><Concepto>1</Concepto>"))
        << cuerpo;
    // Running from the end of Iva to the end of the detail, this fragment pins the code and the
    // generation time as the last two elements, in that order.
    EXPECT_TRUE(contiene(cuerpo, "</Iva><CAEA>31234567890123</CAEA><CbteFchHsGen>20261217103000</CbteFchHsGen>"
                                 "</FECAEADetRequest></FeDetReq>"))
        << cuerpo;
    EXPECT_FALSE(contiene(cuerpo, "Compradores"));
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.CAEA, Valor("31234567890123"));
    EXPECT_EQ(ws.EmisionTipo, Valor("CAEA"));
    EXPECT_EQ(ws.FechaCbte, Valor(apoyo::hoy()));
    EXPECT_EQ(ws.CbteNro, Valor(42));
    EXPECT_EQ(ws.PuntoVenta, Valor(4002));
    EXPECT_EQ(ws.Obs, "5: Aviso");
    // A code issued in advance goes to CAEA, so CAE and its due date stay empty. Reproceso stays
    // empty too, although the answer's header says N: the attribute is set by the query that
    // follows a 703, not by the header.
    EXPECT_EQ(ws.CAE, Valor(""));
    EXPECT_EQ(ws.Vencimiento, Valor(""));
    EXPECT_EQ(ws.Reproceso, Valor(""));

    // A null generation time must drop the element, not send it empty. The fake keeps requests in
    // order of arrival, so this second report is read at index 1.
    facturaCaea(ws, nullptr);
    ws.CAEARegInformativo();
    EXPECT_FALSE(contiene(afip.pedidos("FECAEARegInformativo").at(1).cuerpo, "CbteFchHsGen"));

    // Without its advance code the record is not sent.
    ws.CrearFactura();
    // A record made with defaults has no caea key at all, hence KeyError. The count of two below
    // covers the reports with and without the time and shows that this third call failed before
    // sending.
    EXPECT_THROW(ws.CAEARegInformativo(), korvent::KeyError);
    EXPECT_EQ(afip.pedidos("FECAEARegInformativo").size(), 2u);
}

TEST(CAEARegInformativo, ARejection703ReQueriesTheVoucher)
{
    const std::string ya = apoyo::err(703, "El comprobante ya fue informado");
    // One run of the report: informe and consulta are the service's two answers, consultas the
    // number of voucher queries expected, reproceso the attribute afterwards and resultado the
    // return value.
    struct Caso
    {
        const char* nombre;
        std::string informe;
        std::string consulta; ///< "" for a voucher the service does not hold
        bool reprocesar;
        std::size_t consultas;
        std::string reproceso;
        std::string resultado;
    };
    // The query runs only when the switch is on, the report was rejected and a 703 is among the
    // errors, once per 703: two of them give two queries. A copy registered with a CAE or under
    // the same CAEA counts as this invoice, giving "S" and the copy's code, so the first case
    // returns 76503461238743 instead of the advance code. A copy under 39999999999999, or no copy,
    // gives "N" and the report's own code. Without a query Reproceso stays empty.
    const std::vector<Caso> casos = {
        {"registered with a CAE", informe("R", ya), apoyo::respuestaConsulta("76503461238743"), true, 1, "S",
         "76503461238743"},
        {"registered under this CAEA", informe("R", ya),
         apoyo::respuestaConsulta("31234567890123", "121",
                                  "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21</Importe></AlicIva>", "CAEA"),
         true, 1, "S", "31234567890123"},
        {"registered under another CAEA", informe("R", ya),
         apoyo::respuestaConsulta("39999999999999", "121",
                                  "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21</Importe></AlicIva>", "CAEA"),
         true, 1, "N", "31234567890123"},
        {"not registered, two errors", informe("R", ya + ya), "", true, 2, "N", "31234567890123"},
        {"switch off", informe("R", ya), apoyo::respuestaConsulta("76503461238743"), false, 0, "", "31234567890123"},
        {"not rejected", informe("A", ya), apoyo::respuestaConsulta("76503461238743"), true, 0, "", "31234567890123"},
    };
    for (const auto& c : casos) {
        // Each case gets its own fake and client, so the query count starts from zero and no
        // attribute carries over.
        fakes::FakeAfip afip;
        afip.responder("FECAEARegInformativo", c.informe);
        afip.responder("FECompConsultar", c.consulta.empty()
                                              ? "<Errors>" + apoyo::err(602, "No existen datos") + "</Errors>"
                                              : c.consulta);
        WSFEv1 ws;
        ws.Reprocesar = c.reprocesar;
        apoyo::conectar(ws, afip);
        facturaCaea(ws);
        EXPECT_EQ(ws.CAEARegInformativo(), c.resultado) << c.nombre;
        EXPECT_EQ(afip.pedidos("FECompConsultar").size(), c.consultas) << c.nombre;
        EXPECT_EQ(ws.Reproceso, Valor(c.reproceso)) << c.nombre;
        // The query itself fills the attributes from the service's copy or its 602 error. After an
        // "N" they must show the rejected report again, so the report's answer has to be applied
        // after the query. ErrMsg is searched, not compared, because one case holds the 703 twice.
        if (c.reproceso == "N") {
            EXPECT_EQ(ws.EmisionTipo, Valor("CAEA")) << c.nombre << ": the report's answer is applied";
            EXPECT_EQ(ws.Resultado, Valor("R")) << c.nombre;
            EXPECT_TRUE(contiene(ws.ErrMsg, "703: El comprobante ya fue informado")) << c.nombre;
        }
    }
}

TEST(CAEARegInformativo, AnAnswerWithoutHeaderStillReportsItsErrors)
{
    fakes::FakeAfip afip;
    // Neither FeCabResp nor FeDetResp is present. The call must cope with that and return an empty
    // text without throwing, while the error still reaches ErrMsg and ErrCode.
    afip.responder("FECAEARegInformativo", "<Errors>" + apoyo::err(1006, "CAEA inexistente") + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    facturaCaea(ws);
    EXPECT_EQ(ws.CAEARegInformativo(), "");
    EXPECT_EQ(ws.ErrMsg, "1006: CAEA inexistente");
    EXPECT_EQ(ws.ErrCode, "1006");
    // The pending record has an advance code, but the emission type is taken over only along with
    // an answered detail, so it stays empty here.
    EXPECT_EQ(ws.EmisionTipo, Valor(""));
}

} // namespace
