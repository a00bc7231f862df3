// Calls through the SOAP client: requests written from the schema, answers read into records,
// faults, lost connections retried by the wrapper, replayed answers and the trace.
#include "fakes/fakeafip.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/paquete.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using korvent::Registro;
using korvent::Valor;

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

// A connected client of the fake, as the login and invoice clients are after Conectar.
struct Cliente : korvent::BaseWS
{
    // WSDL and InstallDir are set before Conectar runs. A Conectar that returns false becomes an
    // exception, so no test goes on with an unconnected client. LanzarExcepciones is turned off
    // only after that, and from then on failed calls are recorded in the object's attributes.
    Cliente(const fakes::FakeAfip& afip, bool login = false)
    {
        WSDL = login ? afip.wsaaWsdl() : afip.wsfeWsdl();
        InstallDir = (testkit::workDir() / "korvent").string();
        if (!Conectar("", "", "", "", afip.caFile()))
            throw std::runtime_error(Excepcion);
        LanzarExcepciones = false;
    }

    // Runs the call through the wrapper that records errors and retries. A failure gives an empty
    // optional with the reason in Excepcion. The lambda may run more than once for one Llamar, so
    // it passes args without moving from it: a moved record would be gone on the second attempt.
    std::optional<Valor> Llamar(const std::string& operacion, Registro args = {})
    {
        return korvent::inicializar_y_capturar_excepciones(*this, [&] { return client->call(operacion, args); });
    }
};

// The fake is told how many connections to drop. With one dropped, the first attempt fails and the
// second succeeds, and the fake has counted 2 requests.
TEST(Llamadas, ALostConnectionIsRetriedOnceByTheWrapper)
{
    fakes::FakeAfip afip;
    Cliente ws(afip);
    afip.reiniciar("FEDummy", 1);
    const auto r = ws.Llamar("FEDummy");
    ASSERT_TRUE(r) << ws.Excepcion;
    EXPECT_EQ(r->at("FEDummyResult").at("AppServer"), Valor("OK"));
    // The lost first attempt leaves no trace in Excepcion once the retry succeeds; it can be seen
    // only in the debug log.
    EXPECT_EQ(ws.Excepcion, "");
    EXPECT_EQ(afip.pedidos("FEDummy").size(), 2u);
    // DebugLog hands its text out once and empties it, so it is kept in a variable for the two
    // checks.
    const auto log = ws.DebugLog();
    EXPECT_TRUE(log.starts_with("Proxy Dict: {}\n\r")) << log;
    EXPECT_TRUE(contiene(log, "HttpError")) << log;

    // Lost on both attempts: a recorded failure, not an empty success.
    afip.reiniciar("FEDummy", 2);
    EXPECT_FALSE(ws.Llamar("FEDummy"));
    EXPECT_TRUE(contiene(ws.Excepcion, "HttpError")) << ws.Excepcion;
    EXPECT_EQ(ws.ErrMsg, ws.Excepcion);
    // The count goes on from the first part: 2 requests before, plus the 2 lost attempts of this
    // call. A further retry would make it 5.
    EXPECT_EQ(afip.pedidos("FEDummy").size(), 4u);
}

// A fault is an answer from the service, not a lost connection: its code and text are split into
// ErrCode and ErrMsg, and Excepcion joins them as "code: text".
TEST(Llamadas, ASoapFaultFillsTheErrorAttributes)
{
    fakes::FakeAfip afip;
    afip.falla("loginCms", "ns1:coe.alreadyAuthenticated",
               "El CEE ya posee un TA valido para el acceso al WSN solicitado");
    Cliente ws(afip, true);
    EXPECT_FALSE(ws.Llamar("loginCms", {{"in0", "cms"}}));
    EXPECT_EQ(ws.ErrCode, "ns1:coe.alreadyAuthenticated");
    EXPECT_EQ(ws.ErrMsg, "El CEE ya posee un TA valido para el acceso al WSN solicitado");
    EXPECT_EQ(ws.Excepcion,
              "ns1:coe.alreadyAuthenticated: El CEE ya posee un TA valido para el acceso al WSN solicitado");
    // Unlike other exceptions caught by the wrapper, a fault leaves no traceback.
    EXPECT_EQ(ws.Traceback, "");
    // The raw answer is stored even though the call failed, so the fault can still be examined.
    EXPECT_TRUE(contiene(ws.XmlResponse, "<faultcode"));
    EXPECT_EQ(afip.pedidos("loginCms").size(), 1u) << "a fault is never retried";

    // With LanzarExcepciones on, the wrapper lets the exception out with its own type, so a caller
    // can catch SoapFault in particular.
    ws.LanzarExcepciones = true;
    EXPECT_THROW(ws.Llamar("loginCms", {{"in0", "cms"}}), korvent::SoapFault);
}

// The content of a result element, to be wrapped by the fake. It holds two Obs items so that a
// repeated element has to be read as a list, and a CAE made of digits that must stay text.
const char* const kAutorizada =
    "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>4000</PtoVta><CbteTipo>1</CbteTipo><FchProceso>20261217100000"
    "</FchProceso><CantReg>1</CantReg><Resultado>A</Resultado><Reproceso>N</Reproceso></FeCabResp>"
    "<FeDetResp><FECAEDetResponse><Concepto>1</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro>"
    "<CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta><CbteFch>20261217</CbteFch><Resultado>A</Resultado>"
    "<Observaciones><Obs><Code>10217</Code><Msg>Primera</Msg></Obs><Obs><Code>10218</Code><Msg>Segunda</Msg></Obs>"
    "</Observaciones><CAE>76123456789012</CAE><CAEFchVto>20261227</CAEFchVto></FECAEDetResponse></FeDetResp>";

// A request record that is out of the schema's order on purpose: CantReg comes first in both, but
// CondicionIVAReceptorId is last here and must be written before Iva.
Registro factura()
{
    // The two items cover both accepted shapes of a list: the first is wrapped in its element
    // name, the second is the bare record, and both come out as AlicIva. Numbers keep the form of
    // the value given: BaseImp is a double in the schema, yet 100.0 is written "100.0" and the
    // integer 100 is written "100".
    const auto iva = Valor::lista(
        {Valor::registro({{"AlicIva", Valor::registro({{"Importe", 21.0}, {"BaseImp", 100.0}, {"Id", 5}})}}),
         Valor::registro({{"Id", 4}, {"BaseImp", 100}, {"Importe", 10.5}})});
    // DocNro, 30500010912, is above 2147483647 and does not fit in 32 bits, hence the LL suffix.
    // FchServDesde and Tributos are null while CbteFch is an empty text, which the request must
    // tell apart.
    const auto det = Valor::registro({{"Concepto", 1},
                                      {"DocTipo", 80},
                                      {"DocNro", 30500010912LL},
                                      {"CbteDesde", 42},
                                      {"CbteHasta", 42},
                                      {"CbteFch", ""},
                                      {"ImpTotal", 231.5},
                                      {"ImpTotConc", 0},
                                      {"ImpNeto", 200},
                                      {"ImpOpEx", 0},
                                      {"ImpTrib", 0},
                                      {"ImpIVA", 31.5},
                                      {"FchServDesde", nullptr},
                                      {"MonId", "PES"},
                                      {"MonCotiz", 1},
                                      {"Iva", iva},
                                      {"Tributos", nullptr},
                                      {"CondicionIVAReceptorId", 1}});
    return Registro{
        {"Auth", Valor::registro({{"Token", "t"}, {"Sign", "s"}, {"Cuit", 20267565393LL}})},
        {"FeCAEReq",
         Valor::registro({{"FeCabReq", Valor::registro({{"CantReg", 1}, {"PtoVta", 4000}, {"CbteTipo", 1}})},
                          {"FeDetReq", Valor::lista({Valor::registro({{"FECAEDetRequest", det}})})}})}};
}

// Covers one full exchange: factura() is written out by the schema, and kAutorizada is read back
// with each member typed by its declaration.
TEST(Llamadas, RequestsFollowTheSchemaAndAnswersKeepTheirTypes)
{
    fakes::FakeAfip afip;
    afip.responder("FECAESolicitar", kAutorizada);
    Cliente ws(afip);
    const auto r = ws.Llamar("FECAESolicitar", factura());
    ASSERT_TRUE(r) << ws.Excepcion;

    const std::string& req = ws.XmlRequest;
    EXPECT_TRUE(contiene(req, "<FeCabReq><CantReg>1</CantReg><PtoVta>4000</PtoVta><CbteTipo>1</CbteTipo></FeCabReq>"))
        << req;
    // Members in the schema's order whatever the record's order; a value with no value is left
    // out; an empty text is an empty element; a list under ArrayOfX is repeated items.
    EXPECT_TRUE(contiene(req, "<FeDetReq><FECAEDetRequest><Concepto>1</Concepto><DocTipo>80</DocTipo>"
                              "<DocNro>30500010912</DocNro><CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta>"
                              "<CbteFch/><ImpTotal>231.5</ImpTotal><ImpTotConc>0</ImpTotConc><ImpNeto>200</ImpNeto>"
                              "<ImpOpEx>0</ImpOpEx><ImpTrib>0</ImpTrib><ImpIVA>31.5</ImpIVA><MonId>PES</MonId>"
                              "<MonCotiz>1</MonCotiz><CondicionIVAReceptorId>1</CondicionIVAReceptorId><Iva>"
                              "<AlicIva><Id>5</Id><BaseImp>100.0</BaseImp><Importe>21.0"
                              "</Importe></AlicIva><AlicIva><Id>4</Id><BaseImp>100</BaseImp><Importe>10.5</Importe>"
                              "</AlicIva></Iva></FECAEDetRequest></FeDetReq>"))
        << req;
    // The names are searched for in the whole request, so even an empty <FchServDesde/> or
    // <Tributos/> would fail.
    EXPECT_FALSE(contiene(req, "FchServDesde"));
    EXPECT_FALSE(contiene(req, "Tributos"));

    const Valor& res = r->at("FECAESolicitarResult");
    EXPECT_EQ(res.at("FeCabResp").at("Cuit"), Valor(20267565393LL));
    // FeDetResp is an array in the schema, so it reads as a list even with one item, and each item
    // is a record keyed by its element name; hence at(0) followed by at("FECAEDetResponse").
    const Valor& det = res.at("FeDetResp").at(0).at("FECAEDetResponse");
    // The declared type decides, not the look of the text: CAE stays a string while CbteDesde,
    // also only digits, becomes a number.
    EXPECT_EQ(det.at("CAE"), Valor("76123456789012"));
    EXPECT_EQ(det.at("CbteDesde"), Valor(42));
    EXPECT_EQ(det.at("Observaciones").repr(), "[{'Obs': {'Code': 10217, 'Msg': 'Primera'}}, "
                                              "{'Obs': {'Code': 10218, 'Msg': 'Segunda'}}]");
    EXPECT_FALSE(res.contains("Errors")) << "a missing element is absent";
}

// Callers rely on the difference: an element sent empty is present with an empty text, and an
// element not sent has no key at all.
TEST(Llamadas, AnEmptyElementIsNotAMissingOne)
{
    fakes::FakeAfip afip;
    afip.responder("FECompConsultar",
                   "<ResultGet><Concepto>1</Concepto><DocTipo>99</DocTipo><DocNro>0</DocNro><CbteDesde>1</CbteDesde>"
                   "<CbteHasta>1</CbteHasta><CbteFch>20261217</CbteFch><ImpTotal>122</ImpTotal><ImpTotConc>0"
                   "</ImpTotConc><ImpNeto>101.2</ImpNeto><ImpOpEx>0</ImpOpEx><ImpTrib>0</ImpTrib><ImpIVA>20.8"
                   "</ImpIVA><FchServDesde /><MonId>PES</MonId><MonCotiz>1</MonCotiz><Resultado>A</Resultado>"
                   "<CodAutorizacion>76123456789012</CodAutorizacion><EmisionTipo>CAE</EmisionTipo><PtoVta>1"
                   "</PtoVta><CbteTipo>6</CbteTipo></ResultGet>"
                   "<Errors><Err><Code>600</Code><Msg>ValidacionDeToken: No validaron las credenciales</Msg></Err>"
                   "</Errors>");
    Cliente ws(afip);
    const auto r = ws.Llamar("FECompConsultar",
                             {{"FeCompConsReq", Valor::registro({{"CbteTipo", 6}, {"CbteNro", 1}, {"PtoVta", 1}})}});
    ASSERT_TRUE(r) << ws.Excepcion;
    const Valor& get = r->at("FECompConsultarResult").at("ResultGet");
    // The answer holds <FchServDesde /> but no FchServHasta.
    EXPECT_EQ(get.at("FchServDesde"), Valor(""));
    EXPECT_FALSE(get.contains("FchServHasta"));
    // The answer says "122" without decimals, and the value is still a double because ImpTotal is
    // declared as one.
    EXPECT_EQ(get.at("ImpTotal"), Valor(122.0));
    EXPECT_EQ(get.at("ImpNeto"), Valor(101.2));
    // Errors reported by the service inside a result are plain data. The call counts as
    // successful, and whoever calls has to look at Errors.
    EXPECT_EQ(r->at("FECompConsultarResult").at("Errors").repr(),
              "[{'Err': {'Code': 600, 'Msg': 'ValidacionDeToken: No validaron las credenciales'}}]");
}

// Both mistakes are found against the description before anything is sent, so the fake has
// received no request at the end. The misspelt argument is PtoVenta, where the operation takes
// PtoVta; it is reported and not silently dropped.
TEST(Llamadas, UnknownOperationsAndArgumentsAreErrors)
{
    fakes::FakeAfip afip;
    Cliente ws(afip);
    EXPECT_FALSE(ws.Llamar("FENoExiste"));
    EXPECT_TRUE(contiene(ws.Excepcion, "KeyError")) << ws.Excepcion;
    EXPECT_FALSE(ws.Llamar("FECompUltimoAutorizado", {{"PtoVenta", 1}}));
    EXPECT_TRUE(contiene(ws.Excepcion, "ValueError: argumento desconocido 'PtoVenta'")) << ws.Excepcion;
    EXPECT_TRUE(afip.pedidos().empty());
}

// The HTTP status goes into the message because the body gives no fault to report, and the raw
// body is kept in XmlResponse for diagnosis.
TEST(Llamadas, AnAnswerThatIsNoEnvelopeIsAnError)
{
    fakes::FakeAfip afip;
    afip.responderCrudo("FEDummy", "<html>Service Unavailable</html>", 503);
    Cliente ws(afip);
    EXPECT_FALSE(ws.Llamar("FEDummy"));
    EXPECT_TRUE(contiene(ws.Excepcion, "ValueError: respuesta que no es SOAP (HTTP 503)")) << ws.Excepcion;
    EXPECT_EQ(ws.XmlResponse, "<html>Service Unavailable</html>");
}

// LoadTestXML takes either the answer itself or the name of a file that holds it. From then on
// calls are answered from that text, which is why the fake, although connected, sees no request.
TEST(LoadTestXML, AnswersEveryRequestFromTextOrFile)
{
    fakes::FakeAfip afip;
    Cliente ws(afip);
    const std::string sobre = fakes::FakeAfip::sobreWsfe(
        "FECompUltimoAutorizado", "<PtoVta>2</PtoVta><CbteTipo>11</CbteTipo><CbteNro>7</CbteNro>");
    ws.LoadTestXML(sobre);
    const auto r = ws.Llamar("FECompUltimoAutorizado", {{"PtoVta", 2}, {"CbteTipo", 11}});
    ASSERT_TRUE(r) << ws.Excepcion;
    EXPECT_EQ(r->at("FECompUltimoAutorizadoResult").at("CbteNro"), Valor(7));
    // The text is stored exactly as loaded, just as a real answer would be.
    EXPECT_EQ(ws.XmlResponse, sobre);
    EXPECT_TRUE(afip.pedidos().empty());

    // The name is relative for both the writer and LoadTestXML, so the two must resolve it against
    // the same directory. The file holds a fault, which shows that loaded answers take the same
    // error path as real ones.
    testkit::writeFile("respuesta.xml", fakes::FakeAfip::sobreFalla("soap:Server", "Error interno"));
    ws.LoadTestXML("respuesta.xml");
    EXPECT_FALSE(ws.Llamar("FEDummy"));
    EXPECT_EQ(ws.Excepcion, "soap:Server: Error interno");
    EXPECT_TRUE(afip.pedidos().empty());

    // An object that was not connected has no client yet, so loading an answer into it is refused
    // with an exception.
    korvent::BaseWS sinConexion;
    EXPECT_THROW(sinConexion.LoadTestXML(sobre), korvent::RuntimeError);
}

// Three secrets go through two clients: the CMS in the login request, the token and sign in the
// login answer, and the same pair again in the Auth of an invoice request.
TEST(Trace, ShowsExchangesWithCredentialsMasked)
{
    fakes::FakeAfip afip;
    afip.responderTicket(fakes::FakeAfip::ticket("TOKEN-SECRETO", "SIGN-SECRETA"));
    // The arguments are global state shared with the other tests, so the old ones are saved here.
    // "--trace" has to be set before the clients are built and make their calls.
    const auto anterior = korvent::sys_argv();
    korvent::sys_argv() = {"prog", "--trace"};
    testing::internal::CaptureStdout();
    Cliente login(afip, true);
    const auto r = login.Llamar("loginCms", {{"in0", "CMS-SECRETO"}});
    Cliente wsfe(afip);
    wsfe.Llamar("FEDummy", {});
    wsfe.Llamar("FECompUltimoAutorizado",
                {{"Auth", Valor::registro({{"Token", "TOKEN-SECRETO"}, {"Sign", "SIGN-SECRETA"}, {"Cuit", 1}})},
                 {"PtoVta", 1},
                 {"CbteTipo", 1}});
    const std::string salida = testing::internal::GetCapturedStdout();
    // The arguments are put back before the first ASSERT: a failed ASSERT leaves the test at once
    // and would otherwise keep tracing on for the tests that follow.
    korvent::sys_argv() = anterior;
    ASSERT_TRUE(r) << login.Excepcion;
    // The caller must receive the real ticket; masking the value itself would make the login
    // useless.
    EXPECT_TRUE(contiene(r->at("loginCmsReturn").as_text(), "TOKEN-SECRETO")) << "only the trace is masked";
    EXPECT_TRUE(contiene(salida, "<ser:in0>***</ser:in0>")) << salida;
    // The ticket travels as escaped XML inside loginCmsReturn, so its tags appear as &lt;token&gt;
    // and must be recognised in that form too.
    EXPECT_TRUE(contiene(salida, "&lt;token&gt;***&lt;/token&gt;")) << salida;
    EXPECT_TRUE(contiene(salida, "<Token>***</Token><Sign>***</Sign>")) << salida;
    // Content that is not secret still has to be shown, or a trace that printed nothing would
    // satisfy the checks below.
    EXPECT_TRUE(contiene(salida, "<AppServer>OK</AppServer>")) << salida;
    for (const char* secreto : {"TOKEN-SECRETO", "SIGN-SECRETA", "CMS-SECRETO"})
        EXPECT_FALSE(contiene(salida, secreto)) << secreto;
}

TEST(Trace, TheMaskerHidesEachSecretElementOnce)
{
    // Each pair is a text and its masked form. Names are compared whole, ignoring case and any
    // prefix: TOKEN and ns1:Sign are hidden, tokens is not. The tags themselves, attributes
    // included, are kept as written. Hiding ends at the first closing tag of the same name, so in
    // "<token>a<token>b</token></token>" the second closing tag is left over, and a </sign> does
    // not end a token. An empty <token/> opens nothing, and "<sign a=" is unchanged because its
    // tag is not complete.
    const std::pair<std::string, std::string> casos[] = {
        {"<token>abc</token>", "<token>***</token>"},
        {"<ns1:Sign a=\"1\">x\ny</ns1:Sign >", "<ns1:Sign a=\"1\">***</ns1:Sign >"},
        {"<in0>a</in0> <in0>b</in0>", "<in0>***</in0> <in0>***</in0>"},
        {"<TOKEN>a</token><sign>b</SIGN>", "<TOKEN>***</token><sign>***</SIGN>"},
        {"<token>a<token>b</token></token>", "<token>***</token></token>"},
        {"<token/><sign>s</sign>", "<token/><sign>***</sign>"},
        {"&lt;token&gt;t&lt;/token&gt;&lt;sign&gt;s&lt;/sign&gt;",
         "&lt;token&gt;***&lt;/token&gt;&lt;sign&gt;***&lt;/sign&gt;"},
        // A secret whose closing tag is missing (an answer cut short) is hidden to the end.
        {"<tokens>x</tokens><token>a</sign><token>sin cierre", "<tokens>x</tokens><token>***"},
        {"<r>&lt;token&gt;t&lt;/token&gt;&lt;sign&gt;SIGNSECRET", "<r>&lt;token&gt;***&lt;/token&gt;&lt;sign&gt;***"},
        {"<in0 a=\"1\">CMS", "<in0 a=\"1\">***"},
        {"<sign a=", "<sign a="},
        // Escaped again, as often as the text was: each level closes at its own closing tag.
        {"&amp;lt;sign&amp;gt;s&amp;lt;/sign&amp;gt;x", "&amp;lt;sign&amp;gt;***&amp;lt;/sign&amp;gt;x"},
        {"&amp;amp;lt;token&amp;amp;gt;t&lt;/token&gt;&amp;amp;lt;/token&amp;amp;gt;",
         "&amp;amp;lt;token&amp;amp;gt;***&amp;amp;lt;/token&amp;amp;gt;"},
        {"&amp;lt;token&amp;gt;SECRETO cortado", "&amp;lt;token&amp;gt;***"},
        {"&amp;lt;tokens&amp;gt;x &amp;lt;token&amp;gt", "&amp;lt;tokens&amp;gt;x &amp;lt;token&amp;gt"},
        // An escaped tag with a prefix, and "<" and ">" written as character references (decimal,
        // hexadecimal in either case, leading zeros), at any level; each level closes at its own tag.
        {"&lt;ns1:token&gt;t&lt;/ns1:token&gt;", "&lt;ns1:token&gt;***&lt;/ns1:token&gt;"},
        {"&#60;token&#62;t&#60;/token&#62;", "&#60;token&#62;***&#60;/token&#62;"},
        {"&#x3c;ns1:Sign&#X3E;s&#x3C;/ns1:Sign&#0062;", "&#x3c;ns1:Sign&#X3E;***&#x3C;/ns1:Sign&#0062;"},
        {"&lt;in0&#62;c&#60;/in0&gt;", "&lt;in0&#62;***&#60;/in0&gt;"},
        {"&amp;#60;token&#38;gt;t&lt;/token&gt;&#38;#x3c;/token&amp;#62;",
         "&amp;#60;token&#38;gt;***&#38;#x3c;/token&amp;#62;"},
        {"&#61;token&#62;x &#60;tokens&#62;y &#60;token&#62", "&#61;token&#62;x &#60;tokens&#62;y &#60;token&#62"},
        {"<Cuit>1</Cuit>", "<Cuit>1</Cuit>"},
        {"", ""},
    };
    for (const auto& [texto, oculto] : casos)
        EXPECT_EQ(korvent::soap::ocultarCredenciales(texto), oculto) << texto;

    // Ten megabytes: a token and an escaped one, tags that never close or never end, and a deep
    // escaping, all read in one pass.
    const std::string grande(10'000'000, 'A');
    EXPECT_EQ(korvent::soap::ocultarCredenciales("<r>&lt;token&gt;" + grande + "&lt;/token&gt;<token>" + grande
                                                 + "</token></r>"),
              "<r>&lt;token&gt;***&lt;/token&gt;<token>***</token></r>");
    // The repeated tag has 7 characters, so this is 9.8 million of them. The first opening tag
    // hides all that follows, and the later ones are only hidden content. Searching anew for a
    // closing tag from every opening one would take quadratic time.
    std::string abiertas;
    for (int i = 0; i < 1'400'000; ++i)
        abiertas += "<token>";
    EXPECT_EQ(korvent::soap::ocultarCredenciales(abiertas), "<token>***");
    // A single closing tag at the far end closes the first opening one, however many others lie
    // between.
    EXPECT_EQ(korvent::soap::ocultarCredenciales(abiertas + "</token>"), "<token>***</token>");
    // No ">" appears anywhere, so no tag is completed and the text must come back unchanged,
    // without a search to the end from each "<token ".
    std::string sinFin;
    for (int i = 0; i < 1'400'000; ++i)
        sinFin += "<token ";
    EXPECT_EQ(korvent::soap::ocultarCredenciales(sinFin), sinFin);
    // An ampersand escaped two million times, about 8 MB, used once before "lt;" and once before
    // "gt;". Both are at the same level, so together they make one opening tag, and the "x" after
    // it is hidden to the end.
    std::string escapadas = "&";
    for (int i = 0; i < 2'000'000; ++i)
        escapadas += "amp;";
    EXPECT_EQ(korvent::soap::ocultarCredenciales(escapadas + "lt;sign" + escapadas + "gt;x"),
              escapadas + "lt;sign" + escapadas + "gt;***");
}

// The help text is generated from the description: "?" marks what may be left out, braces hold the
// members of a record, and "[AlicIva: {...}, ...]" stands for a repeated item.
TEST(Help, DescribesAnOperation)
{
    fakes::FakeAfip afip;
    Cliente ws(afip);
    const auto texto = ws.client->help("FECompUltimoAutorizado");
    // Only the beginning is compared, up to the first members of the result; the rest of the text
    // is left free.
    EXPECT_TRUE(texto.starts_with("FECompUltimoAutorizado(Auth: {Token: string?, Sign: string?, Cuit: long}?, "
                                  "PtoVta: int, CbteTipo: int) -> FECompUltimoAutorizadoResponse: "
                                  "{FECompUltimoAutorizadoResult: {PtoVta: int, CbteTipo: int, CbteNro: int, "))
        << texto;
    EXPECT_TRUE(contiene(texto, "Retorna el ultimo comprobante autorizado")) << texto;
    EXPECT_TRUE(contiene(ws.client->help("FECAESolicitar"),
                         "Iva: [AlicIva: {Id: int, BaseImp: double, Importe: double}, ...]?"));
    // Called on the client directly and not through Llamar, so the KeyError reaches the test
    // instead of being recorded. The cast discards a result that is of no interest here.
    EXPECT_THROW(static_cast<void>(ws.client->help("Nada")), korvent::KeyError);
    EXPECT_FALSE(korvent::soap::SoapClient::version().empty());
    // Every operation of the published invoice service is described.
    EXPECT_EQ(ws.client->wsdl().operaciones.size(), 22u);
}

} // namespace
