// The whole road of an electronic invoice against the loopback tax authority: login, ticket,
// connection, last number, the invoice with its VAT line, and its CAE.
#include "apoyo.h"

#include "korvent/wsaa/wsaa.h"
#include "korvent_wsaa/apoyo.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using apoyo::contiene;
using korvent::Registro;
using korvent::Valor;

// Walks one invoice from login to authorisation, with the output of each step feeding the next.
// The login returns an access ticket, the invoice client takes its token and sign from that
// ticket, and the last authorised number plus one becomes the number of the new voucher. The order
// matters: ticket and Cuit are set first, then the connection, then the queries. The final checks
// read the requests the fake stored, to prove that those values really travelled.
TEST(PuntaAPunta, LoginLastNumberAndCae)
{
    fakes::FakeAfip afip;
    // These values differ from the ones the other tests use, so finding them in the invoice
    // request proves they came from this login.
    afip.responderTicket(fakes::FakeAfip::ticket("TOKEN-DEL-LOGIN", "SIGN-DEL-LOGIN"));
    afip.responder("FECompUltimoAutorizado", "<PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo><CbteNro>41</CbteNro>");
    afip.responder("FECAESolicitar", apoyo::respuestaCae("A", "", "<CAE>76503461238743</CAE>")); // number 42
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "facturacion" / "certificado");

    korvent::wsaa::WSAA wsaa;
    // Keeps whatever Autenticar prints out of the test's output; the captured text is dropped.
    testing::internal::CaptureStdout();
    const std::string ta = wsaa.Autenticar("wsfe", crt, key, afip.wsaaWsdl(), {}, "", afip.caFile(), "data/cache");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(contiene(ta, "<token>TOKEN-DEL-LOGIN</token>")) << wsaa.Excepcion;

    korvent::wsfev1::WSFEv1 ws;
    ws.InstallDir = (testkit::workDir() / "korvent").string();
    ws.Cuit = apoyo::CUIT;
    ASSERT_EQ(ws.SetTicketAcceso(ta), true);
    ASSERT_TRUE(ws.Conectar("data/cache", afip.wsfeWsdl(), "", "", afip.caFile())) << ws.Excepcion;
    const auto ultimo = ws.CompUltimoAutorizado(1, 4002);
    // An empty answer would make stoll throw below, so the test stops here and shows the service's
    // reason.
    ASSERT_TRUE(ultimo && !ultimo->empty()) << ws.ErrMsg;
    // The fake reports 41 as the last number, so this invoice is 42, the number its prepared
    // approval is for.
    const long long numero = std::stoll(*ultimo) + 1;

    // The header as the invoicing front passes it: every key named, some not the client's.
    ws.CrearFactura(Registro{{"tipo_cbte", 1},
                             {"punto_vta", 4002},
                             {"cbte_nro", numero},
                             {"cbt_desde", numero},
                             {"cbt_hasta", numero},
                             {"tipo_doc", 80},
                             {"nro_doc", "30500010912"},
                             {"fecha_cbte", apoyo::hoy()},
                             {"imp_total", 121.0},
                             {"imp_neto", 100.0},
                             {"imp_iva", 21.0},
                             {"condicion_iva_receptor_id", 1},
                             {"nombre_cliente", "Cliente de prueba"}});
    ws.AgregarIva(Registro{{"iva_id", 5}, {"base_imp", 100.0}, {"importe", 21.0}});
    EXPECT_EQ(ws.CAESolicitar(), "76503461238743");

    EXPECT_EQ(ws.ErrMsg, "");
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
    EXPECT_EQ(ws.Vencimiento, Valor("20261227"));
    const auto cuerpo = afip.pedidos("FECAESolicitar").at(0).cuerpo;
    EXPECT_TRUE(contiene(cuerpo, "<Auth><Token>TOKEN-DEL-LOGIN</Token><Sign>SIGN-DEL-LOGIN</Sign><Cuit>20267565393"
                                 "</Cuit></Auth>"))
        << cuerpo;
    EXPECT_TRUE(contiene(cuerpo, "<CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta>")) << cuerpo;
    EXPECT_TRUE(contiene(cuerpo, "<PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo>")) << cuerpo;
    // One login served both the number query and the authorisation.
    EXPECT_EQ(afip.pedidos("loginCms").size(), 1u);
}

} // namespace
