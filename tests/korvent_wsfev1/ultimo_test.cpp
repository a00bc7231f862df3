// The small operations (last number, records per request, server status) and the error analysis
// and reset that every service operation shares.
#include "apoyo.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using apoyo::contiene;
using korvent::Valor;
using korvent::wsfev1::WSFEv1;

// The method takes the type first and the point of sale second, while the request writes them the
// other way round. With 6 and 4002 a swap would show at once.
TEST(CompUltimoAutorizado, SendsThePointOfSaleAndTypeUnswapped)
{
    fakes::FakeAfip afip;
    afip.responder("FECompUltimoAutorizado", "<PtoVta>4002</PtoVta><CbteTipo>6</CbteTipo><CbteNro>41</CbteNro>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The same number is given in two forms: the return value is the text "41", and CbteNro keeps
    // the number 41.
    EXPECT_EQ(ws.CompUltimoAutorizado(6, 4002), "41");
    EXPECT_EQ(ws.CbteNro, Valor(41));
    const auto cuerpo = afip.pedidos("FECompUltimoAutorizado").at(0).cuerpo;
    // The expected text is one unbroken run, so it fixes the order of the elements as well as
    // their values: Auth comes first, then PtoVta, then CbteTipo.
    EXPECT_TRUE(contiene(cuerpo, "<Auth><Token>TOKEN-DE-PRUEBA</Token><Sign>SIGN-DE-PRUEBA</Sign><Cuit>20267565393"
                                 "</Cuit></Auth><PtoVta>4002</PtoVta><CbteTipo>6</CbteTipo>"))
        << cuerpo;

    // Without errors, zero is a real answer and comes back as "0". The next test sends the same
    // zero beside errors and expects an empty text instead.
    afip.responder("FECompUltimoAutorizado", "<PtoVta>4002</PtoVta><CbteTipo>6</CbteTipo><CbteNro>0</CbteNro>");
    EXPECT_EQ(ws.CompUltimoAutorizado(6, 4002), "0");
}

TEST(CompUltimoAutorizado, AnAnswerWithErrorsGivesNoNumber)
{
    fakes::FakeAfip afip;
    // The service still writes a number beside its errors: 0, which is no last number.
    afip.responder("FECompUltimoAutorizado", "<PtoVta>0</PtoVta><CbteTipo>0</CbteTipo><CbteNro>0</CbteNro><Errors>"
                                                 + apoyo::err(600, "ValidacionDeToken: No validaron las credenciales")
                                                 + apoyo::err(601, "CUIT representada no incluida en Token")
                                                 + "</Errors>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The empty text means that the service refused. It differs from std::nullopt, which stands
    // for a failure of the operation itself, as further down in this test.
    EXPECT_EQ(ws.CompUltimoAutorizado(1, 4002), "");
    EXPECT_TRUE(ws.CbteNro.is_null());
    // The two summaries join differently: ErrCode puts a space between codes, ErrMsg a line break
    // between messages.
    EXPECT_EQ(ws.ErrCode, "600 601");
    EXPECT_EQ(ws.ErrMsg,
              "600: ValidacionDeToken: No validaron las credenciales\n601: CUIT representada no incluida en Token");
    EXPECT_EQ(ws.Errores.size(), 2u);
    EXPECT_EQ(ws.Excepcion, "");

    // The next operation starts clean, even when it fails before reaching the service.
    ws.LanzarExcepciones = false;
    // A null Cuit makes the operation fail on the client's side. With LanzarExcepciones off, the
    // failure comes back as std::nullopt with its reason in ErrMsg, and ErrCode stays empty
    // because no service code exists.
    ws.Cuit = Valor();
    EXPECT_EQ(ws.CompUltimoAutorizado(1, 4002), std::nullopt);
    EXPECT_TRUE(ws.Errores.empty());
    EXPECT_EQ(ws.ErrCode, "");
    EXPECT_TRUE(contiene(ws.ErrMsg, "Cuit")) << ws.ErrMsg;
}

TEST(CompUltimoAutorizado, AMissingNumberIsAFailure)
{
    fakes::FakeAfip afip;
    afip.responder("FECompUltimoAutorizado", "<PtoVta>4002</PtoVta><CbteTipo>6</CbteTipo>"
                                             "<Events><Evt><Code>22</Code><Msg>Mantenimiento</Msg></Evt></Events>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // With neither a number nor errors to explain its absence, the operation throws. The event
    // must still be recorded, so events have to be read before the missing number stops the work.
    EXPECT_THROW(ws.CompUltimoAutorizado(6, 4002), korvent::KeyError);
    EXPECT_EQ(ws.Eventos, std::vector<std::string>{"22: Mantenimiento"});
}

// An empty Errors element counts as no errors, so the number 3 is returned. An item without its
// message makes the operation fail instead, even though a number is present.
TEST(ErrorAnalysis, EmptyErrorsAndBadItems)
{
    fakes::FakeAfip afip;
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    afip.responder("FECompUltimoAutorizado", "<PtoVta>1</PtoVta><CbteTipo>1</CbteTipo><CbteNro>3</CbteNro>"
                                             "<Errors /><Events><Evt><Code>5</Code><Msg>Uno</Msg></Evt></Events>");
    EXPECT_EQ(ws.CompUltimoAutorizado(1, 1), "3");
    EXPECT_EQ(ws.ErrCode, "");
    EXPECT_EQ(ws.ErrMsg, "");
    EXPECT_EQ(ws.Eventos, std::vector<std::string>{"5: Uno"});

    afip.responder("FECompUltimoAutorizado", "<PtoVta>1</PtoVta><CbteTipo>1</CbteTipo><CbteNro>3</CbteNro>"
                                             "<Errors>"
                                                 + apoyo::err(10, "Bien") + "<Err><Code>11</Code></Err></Errors>");
    ws.LanzarExcepciones = false;
    EXPECT_EQ(ws.CompUltimoAutorizado(1, 1), std::nullopt);
    // Items are stored one by one: code 10 is complete and is kept as "10: Bien", then code 11
    // lacks Msg and raises the KeyError. What was read before the failure is not undone.
    EXPECT_EQ(ws.Errores, std::vector<std::string>{"10: Bien"});
    EXPECT_TRUE(contiene(ws.Excepcion, "KeyError: 'Msg'")) << ws.Excepcion;
}

TEST(CompTotXRequest, ReturnsTheNumberAsDecoded)
{
    fakes::FakeAfip afip;
    afip.responder("FECompTotXRequest", "<RegXReq>250</RegXReq>");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    // The result is a number, not text as in CompUltimoAutorizado, and CbteNro is not touched by
    // it.
    EXPECT_EQ(ws.CompTotXRequest(), Valor(250));
    EXPECT_TRUE(ws.CbteNro.is_null());
    EXPECT_EQ(ws.ErrMsg, "");
    EXPECT_TRUE(contiene(afip.pedidos("FECompTotXRequest").at(0).cuerpo, "<Auth><Token>TOKEN-DE-PRUEBA</Token>"));

    // Neither the number nor a reason: the answer is broken.
    afip.responder("FECompTotXRequest", "");
    EXPECT_THROW(ws.CompTotXRequest(), korvent::KeyError);
}

TEST(Dummy, NeedsNoTicketAndToleratesMissingStates)
{
    fakes::FakeAfip afip;
    afip.responder("FEDummy", "<AppServer>OK</AppServer><AuthServer>OK</AuthServer>");
    WSFEv1 ws;
    ws.InstallDir = (testkit::workDir() / "korvent").string();
    // Connects directly instead of through apoyo::conectar, so the client has no token, signature
    // or Cuit when Dummy runs.
    ASSERT_TRUE(ws.Conectar("", afip.wsfeWsdl(), "", "", afip.caFile())) << ws.Excepcion;
    EXPECT_EQ(ws.Dummy(), true);
    EXPECT_EQ(ws.AppServerStatus, Valor("OK"));
    // A state absent from the answer is left null and does not turn the result into a failure.
    EXPECT_TRUE(ws.DbServerStatus.is_null());
    EXPECT_EQ(ws.AuthServerStatus, Valor("OK"));
    const auto cuerpo = afip.pedidos("FEDummy").at(0).cuerpo;
    EXPECT_FALSE(contiene(cuerpo, "Auth")) << cuerpo;
    // Both ways of writing an empty element are accepted, with and without the space before the
    // slash.
    EXPECT_TRUE(contiene(cuerpo, R"(<FEDummy xmlns="http://ar.gov.afip.dif.FEV1/" />)")
                || contiene(cuerpo, R"(<FEDummy xmlns="http://ar.gov.afip.dif.FEV1/"/>)"))
        << cuerpo;
}

TEST(Wrapper, AServiceFaultIsRecordedAndTheResetRunsFirst)
{
    fakes::FakeAfip afip;
    afip.falla("FECompUltimoAutorizado", "soap:Server", "Error interno");
    WSFEv1 ws;
    apoyo::conectar(ws, afip);
    ws.LanzarExcepciones = false;
    // These values play the leftovers of an earlier operation. They must be gone after the call
    // although it ends in a fault, which shows that the reset does not depend on success.
    ws.Resultado = "A";
    ws.CAE = "1";
    ws.errores = {"x"};
    EXPECT_EQ(ws.CompUltimoAutorizado(1, 1), std::nullopt);
    // A fault's code and text are stored as they come, without the "code: message" form used for
    // errors inside a normal answer.
    EXPECT_EQ(ws.ErrCode, "soap:Server");
    EXPECT_EQ(ws.ErrMsg, "Error interno");
    EXPECT_EQ(ws.Resultado, Valor(""));
    EXPECT_EQ(ws.CAE, Valor(""));
    EXPECT_TRUE(ws.errores.empty());
    EXPECT_TRUE(contiene(ws.XmlResponse, "<faultstring>Error interno</faultstring>"));
}

} // namespace
