// CompConsultar against the loopback invoice service: the plain query that rebuilds the pending
// record, and the reprocess check that compares it with the service's copy.
#include "apoyo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using apoyo::contiene;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

TEST(CompConsultar, APlainQueryRebuildsThePendingRecord)
{
    fakes::FakeAfip afip;
    // The observations are spliced in right after the opening ResultGet tag, 11 characters into
    // the helper's text, which works only while the helper's answer begins with that tag. Two VAT
    // lines and two observations let the test read entries by index.
    afip.responder("FECompConsultar",
                   apoyo::respuestaConsulta("76503461238743", "121",
                                            "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21</Importe></AlicIva>"
                                            "<AlicIva><Id>4</Id><BaseImp>10</BaseImp><Importe>1.05</Importe></AlicIva>")
                       .insert(std::string("<ResultGet>").size(), "<Observaciones>" + apoyo::obs(10217, "Primera")
                                                                      + apoyo::obs(10218, "Segunda")
                                                                      + "</Observaciones>"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The generation time marks the old record. Its absence after the query shows that the record
    // is replaced as a whole and not merged with the service's copy.
    ws.CrearFactura(korvent::Registro{{"fecha_hs_gen", "20261217103000"}});
    EXPECT_EQ(ws.CompConsultar(1, 4002, 42), "76503461238743");

    const auto pedido = afip.pedidos("FECompConsultar").at(0).cuerpo;
    EXPECT_TRUE(contiene(pedido, "<FeCompConsReq><CbteTipo>1</CbteTipo><CbteNro>42</CbteNro><PtoVta>4002</PtoVta>"))
        << pedido;
    ASSERT_TRUE(ws.factura);
    // The count pins the whole key set, so a key added to or lost from the rebuilt record fails
    // here even when no other line reads it.
    EXPECT_EQ(ws.factura->size(), 30u);
    EXPECT_FALSE(ws.factura->contains("fecha_hs_gen"));
    EXPECT_EQ(ws.ObtenerCampoFactura("condicion_iva_receptor_id"), "1");
    EXPECT_EQ(ws.ObtenerCampoFactura("cae"), "76503461238743");
    // The service writes 121 and 21, but the rebuilt record holds amounts as floating-point
    // numbers, so their text form gains a decimal: "121.0" and "21.0".
    EXPECT_EQ(ws.ObtenerCampoFactura("imp_total"), "121.0");
    EXPECT_EQ(ws.ObtenerCampoFactura("iva", 0, "importe"), "21.0");
    EXPECT_EQ(ws.ObtenerCampoFactura("iva", 1, "importe"), "1.05");
    EXPECT_EQ(ws.ObtenerCampoFactura("obs", 1, "code"), "10218");
    // A missing key would read as "None". The empty text and the empty list show that the rebuilt
    // record keeps these keys even when the voucher has no service period and no tributes.
    EXPECT_EQ(ws.ObtenerCampoFactura("fecha_serv_desde"), "");
    EXPECT_EQ(ws.ObtenerCampoFactura("tributos"), "[]");
    EXPECT_EQ(ws.factura->at("resultado"), Valor("A"));
    EXPECT_EQ(ws.factura->at("fch_venc_cae"), Valor("20261227"));

    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
    EXPECT_EQ(ws.CAEA, Valor(""));
    EXPECT_EQ(ws.EmisionTipo, Valor("CAE"));
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.FechaCbte, Valor(apoyo::hoy()));
    EXPECT_EQ(ws.Vencimiento, Valor("20261227"));
    EXPECT_EQ(ws.CbteNro, Valor(42));
    EXPECT_EQ(ws.PuntoVenta, Valor(4002));
    EXPECT_EQ(ws.ImpTotal, Valor(121.0));
    // The VAT total is the service's own figure and not a sum over the lines, which here would
    // give 21.0 + 1.05 = 22.05. ImptoLiq mirrors it.
    EXPECT_EQ(ws.ImpIVA, Valor(21.0));
    EXPECT_EQ(ws.ImptoLiq, ws.ImpIVA);
    EXPECT_EQ(ws.Obs, "10217: Primera\n10218: Segunda");
}

TEST(CompConsultar, AVoucherTheServiceDoesNotHoldLeavesTheRecord)
{
    fakes::FakeAfip afip;
    afip.responder("FECompConsultar",
                   "<Errors>" + apoyo::err(602, "No existen datos en nuestros registros") + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    // This copies the handle, not the record, so the comparison after the query asks whether the
    // same record is still the pending one.
    const auto pendiente = ws.factura;
    EXPECT_EQ(ws.CompConsultar(1, 4002, 43), "");
    EXPECT_EQ(ws.factura, pendiente);
    // The 24 default keys plus the receiver's condition, which the shared invoice sets.
    EXPECT_EQ(ws.factura->size(), 25u);
    EXPECT_EQ(ws.ErrMsg, "602: No existen datos en nuestros registros");
    EXPECT_EQ(ws.Resultado, Valor(""));
    // Number 43 was asked for, yet CbteNro is null: the attributes are filled from the answer and
    // not from the arguments.
    EXPECT_TRUE(ws.CbteNro.is_null());
}

TEST(CompConsultar, TheReprocessCheckOfAnIdenticalVoucherIsSilent)
{
    fakes::FakeAfip afip;
    // The VAT lines come back in the other order; the service's copy has no optional data.
    afip.responder("FECompConsultar", apoyo::respuestaConsulta(
                                          "76503461238743", "131.5",
                                          "<AlicIva><Id>4</Id><BaseImp>100</BaseImp><Importe>10.5</Importe></AlicIva>"
                                          "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21</Importe></AlicIva>"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The amounts are given in loose forms that the check has to treat as equal to the service's
    // numbers: "131.50" against 131.5, an empty imp_tot_conc and a null imp_trib. The generation
    // time is set to show that the check, unlike a plain query, keeps the pending record.
    ws.CrearFactura(1, 80, "30500010912", 1, 4002, 42, 42, "131.50", "", 100.0, 21.0, nullptr, 0, apoyo::hoy(), {}, {},
                    {}, "PES", "1.0000", {}, "20261217103000");
    ws.AgregarIva(5, 100.0, 21.0);
    ws.AgregarIva(4, "100", "10.5");
    // Optional data that is missing from the service's copy is not reported as a difference,
    // whereas missing associated vouchers are, as the next test shows.
    ws.AgregarOpcional(2, "1234");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ws.CompConsultar(1, 4002, 42, true), "76503461238743");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The log also holds what connecting wrote, so it is searched for the heading of the
    // differences and not expected to be empty.
    EXPECT_EQ(ws.DebugLog().find("Diferencias"), std::string::npos);
    EXPECT_EQ(ws.factura->at("fecha_hs_gen"), Valor("20261217103000")) << "the record keeps its own keys";
    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
}

TEST(CompConsultar, TheReprocessCheckReportsEachDifference)
{
    fakes::FakeAfip afip;
    // The copy's total is 100 against 121.0 in the record. With the associated voucher added
    // below, which the copy lacks, the check meets two kinds of difference: an unequal value and a
    // missing tag.
    afip.responder("FECompConsultar", apoyo::respuestaConsulta("76503461238743", "100"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    ws.AgregarCmpAsoc(1, 4002, 41);
    // Reading the log also empties it, so the later comparison sees only what the check itself
    // writes.
    ws.DebugLog(); // what Conectar logged
    testing::internal::CaptureStdout();
    // The voucher exists and has a code, but a copy that differs is not this invoice, so the check
    // returns an empty text where the plain query would return the code.
    EXPECT_EQ(ws.CompConsultar(1, 4002, 42, true), "");
    const std::string salida = testing::internal::GetCapturedStdout();
    // The list is printed in the form of Python's repr: the second item is in double quotes
    // because it contains single ones. Cuit shows as None because the associated voucher was added
    // without one.
    EXPECT_EQ(salida, "Diferencias: ['ImpTotal: 121.0!=100.0', \"falta tag CbtesAsoc: [{'CbteAsoc': {'Tipo': 1, "
                      "'PtoVta': 4002, 'Nro': 41, 'Cuit': None}}] None\"]\n");
    // The same message goes to both places with different endings, "\n" on standard output and
    // "\n\r" in the log, so the last character is swapped before comparing.
    EXPECT_EQ(ws.DebugLog(), salida.substr(0, salida.size() - 1) + "\n\r");
    // The attributes hold the service's values all the same; the record stays.
    EXPECT_EQ(ws.CAE, Valor("76503461238743"));
    EXPECT_EQ(ws.Resultado, Valor("A"));
    EXPECT_EQ(ws.ImpTotal, Valor(100.0));
    EXPECT_EQ(ws.factura->at("imp_total"), Valor(121.0));
}

TEST(CompConsultar, AnAdvanceCodeVoucherGivesCaea)
{
    fakes::FakeAfip afip;
    afip.responder("FECompConsultar", apoyo::respuestaConsulta("31234567890123", "121",
                                                               "<AlicIva><Id>5</Id><BaseImp>100</BaseImp><Importe>21"
                                                               "</Importe></AlicIva>",
                                                               "CAEA"));
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The emission type in the answer, not the look of the code, decides whether it lands in CAEA
    // or CAE. The return value is the code in both cases.
    EXPECT_EQ(ws.CompConsultar(1, 4002, 42), "31234567890123");
    EXPECT_EQ(ws.CAEA, Valor("31234567890123"));
    EXPECT_EQ(ws.CAE, Valor(""));
}

TEST(CompConsultar, AnUnreadableRecordEndsTheCheckBeforeComparing)
{
    fakes::FakeAfip afip;
    afip.responder("FECompConsultar", apoyo::respuestaConsulta("76503461238743"));
    WSFEv1 ws;
    // With this switch off, a failure is stored as text in Excepcion and the call returns no value
    // instead of throwing.
    ws.LanzarExcepciones = false;
    apoyo::conectar(ws, afip);
    apoyo::crearFactura(ws);
    // An empty exchange rate cannot be read as a number and raises ValueError, while an empty
    // amount such as imp_tot_conc passes the check above.
    ws.EstablecerCampoFactura("moneda_ctz", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ws.CompConsultar(1, 4002, 42, true), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(contiene(ws.Excepcion, "ValueError")) << ws.Excepcion;
    // The prepared answer does hold a code, so an empty CAE shows that the failure came before the
    // attributes were filled.
    EXPECT_EQ(ws.CAE, Valor(""));
}

} // namespace
