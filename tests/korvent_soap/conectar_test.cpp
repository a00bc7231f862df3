// Conectar against the loopback tax authority: description address, cache, CA, proxy, endpoint
// rewrite and the failures it records.
#include "fakes/fakeafip.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/basews.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/http.h"
#include "korvent/utils/paquete.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using korvent::Valor;

// Clients as the login and invoice clients declare themselves, pointed at the fake.
struct Cliente : korvent::BaseWS
{
    explicit Cliente(const std::string& direccion)
    {
        WSDL = direccion;
        // The trailing blank matters to the transport test, which expects the appended version
        // after two spaces.
        Version = "1.0 ";
        // Keeps the default cache and conf folders inside the test's work folder instead of beside
        // the executable, where BaseWS puts them by default.
        InstallDir = (testkit::workDir() / "korvent").string();
        // Failures then come back as a false result with the text in Excepcion, which most tests
        // here read. CaOptions switches it on to see the exception itself.
        LanzarExcepciones = false;
    }

    // Runs the call inside the library's capturing wrapper, so the tests treat an empty result as
    // failure and print Excepcion. The lambda dereferences client, so Conectar must have succeeded
    // first.
    std::optional<Valor> Llamar(const std::string& operacion, korvent::Registro args = {})
    {
        return korvent::inicializar_y_capturar_excepciones(*this, [&] { return client->call(operacion, args); });
    }
};

// A plain substring search that respects case; an empty parte is found in every text.
bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

TEST(Conectar, ByHttpsAddressAndCallsTheInvoiceService)
{
    fakes::FakeAfip afip;
    afip.responder("FECompUltimoAutorizado", "<PtoVta>1</PtoVta><CbteTipo>6</CbteTipo><CbteNro>41</CbteNro>");
    Cliente ws(afip.wsfeWsdl());
    // The fake's certificate comes from its own test CA, so a client has to be given caFile for
    // the connection to be accepted.
    ASSERT_TRUE(ws.Conectar("data/cache", afip.wsfeUrl(), "", "", afip.caFile())) << ws.Excepcion;
    EXPECT_EQ(ws.wsdl, afip.wsfeWsdl());
    EXPECT_EQ(ws.cache, "data/cache");

    ws.SetParametros(20267565393LL, "T0K3N", "S1GN");
    // The arguments go in as CbteTipo, PtoVta, Auth, and Auth as Cuit, Sign, Token. The body
    // checked below has them in another order, so the client must arrange them by the description
    // and not by the record.
    const auto r = ws.Llamar("FECompUltimoAutorizado",
                             {{"CbteTipo", 6},
                              {"PtoVta", 1},
                              {"Auth", Valor::registro({{"Cuit", ws.Cuit}, {"Sign", ws.Sign}, {"Token", ws.Token}})}});
    ASSERT_TRUE(r) << ws.Excepcion;
    // The numbers appear without quotes: the reply's text has been converted to the types in the
    // description.
    EXPECT_EQ(r->repr(), "{'FECompUltimoAutorizadoResult': {'PtoVta': 1, 'CbteTipo': 6, 'CbteNro': 41}}");

    const auto pedidos = afip.pedidos("FECompUltimoAutorizado");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].soapAction, "http://ar.gov.afip.dif.FEV1/FECompUltimoAutorizado");
    // Elements in the description's order, in the service's namespace, without a prefix.
    EXPECT_TRUE(contiene(pedidos[0].cuerpo, R"(<FECompUltimoAutorizado xmlns="http://ar.gov.afip.dif.FEV1/">)"
                                            "<Auth><Token>T0K3N</Token><Sign>S1GN</Sign><Cuit>20267565393</Cuit></Auth>"
                                            "<PtoVta>1</PtoVta><CbteTipo>6</CbteTipo></FECompUltimoAutorizado>"))
        << pedidos[0].cuerpo;
    // XmlRequest must be the very body the server received, not a second rendering of it.
    EXPECT_EQ(ws.XmlRequest, pedidos[0].cuerpo);
    EXPECT_TRUE(contiene(ws.XmlResponse, "<CbteNro>41</CbteNro>"));
}

TEST(Conectar, TheLoginServiceGetsTheSerPrefixBoundToItsSchemasNamespace)
{
    fakes::FakeAfip afip;
    // The description's definitions are in the endpoint's namespace; its elements are not.
    EXPECT_TRUE(contiene(afip.descripcion("wsaa"), R"(targetNamespace=")" + afip.wsaaUrl() + "\""));
    afip.responderTicket(fakes::FakeAfip::ticket());
    Cliente ws(afip.wsaaWsdl());
    ASSERT_TRUE(ws.Conectar("", "", "", "", afip.caFile())) << ws.Excepcion;
    const auto r = ws.Llamar("loginCms", {{"in0", "MIIG...cms"}});
    ASSERT_TRUE(r) << ws.Excepcion;
    // The reply's string is itself an XML document; it must arrive unescaped, with real angle
    // brackets.
    EXPECT_TRUE(contiene(r->at("loginCmsReturn").as_text(), "<token>TOKEN-DE-PRUEBA</token>"));
    const std::string pedido = afip.pedidos("loginCms").at(0).cuerpo;
    EXPECT_EQ(ws.XmlRequest, pedido);
    EXPECT_TRUE(contiene(pedido, R"(xmlns:ser="http://wsaa.view.sua.dvadac.desein.afip.gov")")) << pedido;
    EXPECT_TRUE(contiene(pedido, "<ser:loginCms><ser:in0>MIIG...cms</ser:in0></ser:loginCms>")) << pedido;
    // The endpoint address doubles as the namespace of the definitions. If the client took the
    // prefix's namespace from there, the address would show up somewhere in the body.
    EXPECT_FALSE(contiene(pedido, afip.wsaaUrl())) << pedido;
    // This service's action is empty, unlike the invoice service, whose action is its namespace
    // plus the operation name.
    EXPECT_EQ(afip.pedidos("loginCms").at(0).soapAction, "");
    // No cache folder given: the one under the installation folder.
    EXPECT_EQ(ws.cache, (testkit::workDir() / "korvent" / "cache").string());
}

TEST(Conectar, TheFakeLoginServiceTakesItsElementsOnlyInTheSchemasNamespace)
{
    fakes::FakeAfip afip;
    afip.responderTicket(fakes::FakeAfip::ticket());
    korvent::http::Options tls;
    tls.caFile = afip.caFile();
    // Builds the envelope by hand and posts it without the SOAP client, so the root element and
    // in0 can be given different namespaces. This tests the fake itself: were it lenient, the
    // prefix test above would prove little.
    const auto enviar = [&](const std::string& raiz, const std::string& in0) {
        const std::string sobre = R"(<?xml version="1.0" encoding="UTF-8"?><soap:Envelope )"
                                  R"(xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body><loginCms )"
                                  R"(xmlns=")"
                                  + raiz + R"("><in0 xmlns=")" + in0
                                  + R"(">MIIG</in0></loginCms></soap:Body></soap:Envelope>)";
        return korvent::http::post(afip.wsaaUrl(), sobre, {{"SOAPAction", "\"\""}}, tls);
    };
    const std::string propio = fakes::FakeAfip::kEspacioWsaa;
    const auto bien = enviar(propio, propio);
    EXPECT_EQ(bien.status, 200);
    EXPECT_TRUE(contiene(bien.body, "loginCmsReturn")) << bien.body;
    // With the namespace of the definitions, the root element is not recognised as an operation at
    // all.
    const auto definiciones = enviar(afip.wsaaUrl(), afip.wsaaUrl());
    EXPECT_EQ(definiciones.status, 500);
    EXPECT_TRUE(contiene(definiciones.body, "No such operation")) << definiciones.body;
    // An empty xmlns cancels the inherited default namespace, so in0 belongs to none. The
    // operation is found this time, but its argument is not, hence a different fault.
    const auto sinCalificar = enviar(propio, "");
    EXPECT_EQ(sinCalificar.status, 500);
    EXPECT_TRUE(contiene(sinCalificar.body, "ns1:cms.bad")) << sinCalificar.body;
}

TEST(Conectar, ByLocalFile)
{
    fakes::FakeAfip afip;
    testkit::writeFile("wsfev1.wsdl", afip.descripcion("wsfe"));
    // The .invalid domain is reserved and does not resolve, so connecting at all shows that the
    // client's own address gave way to the file.
    Cliente ws("https://no.usado.invalid/wsfev1/service.asmx?WSDL");
    ASSERT_TRUE(ws.Conectar("", "wsfev1.wsdl", "", "", afip.caFile())) << ws.Excepcion;
    EXPECT_EQ(ws.wsdl, "wsfev1.wsdl") << "a file path gets no suffix";
    // No description was requested over the network. The call below still reaches the fake,
    // because the endpoint is taken from the description in the file.
    EXPECT_EQ(afip.pedidosDescripcion("wsfe"), 0u);
    const auto r = ws.Llamar("FEDummy");
    ASSERT_TRUE(r) << ws.Excepcion;
    EXPECT_EQ(r->repr(), "{'FEDummyResult': {'AppServer': 'OK', 'DbServer': 'OK', 'AuthServer': 'OK'}}");
}

TEST(Conectar, ACachedDescriptionIsPlainXmlUnderAHashedNameAndIsNotFetchedAgain)
{
    fakes::FakeAfip afip;
    Cliente primero(afip.wsfeWsdl());
    ASSERT_TRUE(primero.Conectar("cache", "", "", "", afip.caFile())) << primero.Excepcion;
    // A second client with the same address and folder has to find the first one's copy, leaving
    // the request count at 1.
    Cliente segundo(afip.wsfeWsdl());
    ASSERT_TRUE(segundo.Conectar("cache", "", "", "", afip.caFile())) << segundo.Excepcion;
    EXPECT_EQ(afip.pedidosDescripcion("wsfe"), 1u);

    const std::string copia = korvent::soap::archivoCache("cache", afip.wsfeWsdl());
    // The name is 64 hex digits, the length of a SHA-256, followed by the extension.
    EXPECT_EQ(fs::path(copia).filename().string().size(), 64u + std::string(".wsdl.xml").size());
    EXPECT_EQ(testkit::readFile(copia), afip.descripcion("wsfe"));
    // One entry means that no temporary or index file is left beside the copy. The count relies on
    // the folder being absent or empty when the test starts.
    EXPECT_EQ(std::distance(fs::directory_iterator("cache"), fs::directory_iterator()), 1);

    // A damaged copy is fetched again rather than read.
    testkit::writeFile(copia, "<roto");
    Cliente tercero(afip.wsfeWsdl());
    ASSERT_TRUE(tercero.Conectar("cache", "", "", "", afip.caFile())) << tercero.Excepcion;
    // The count going from 1 to 2 shows the damaged copy led to a new request and not to a failed
    // connection.
    EXPECT_EQ(afip.pedidosDescripcion("wsfe"), 2u);
}

/// The SHA-256 of @p text in lower-case hex, computed here rather than by the code under test.
std::string sha256(const std::string& text)
{
    // Room for the longest digest the library offers; size receives the length really written, 32
    // bytes for SHA-256, and bounds the loop.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        // Two hex digits and the terminating null. The zero padding in the format matters: byte
        // 0x0a must give "0a", or the name would come out shorter than the cached file's.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

TEST(Conectar, TwoDescriptionAddressesAreCachedInTwoFiles)
{
    fakes::FakeAfip afip;
    Cliente wsfe(afip.wsfeWsdl());
    ASSERT_TRUE(wsfe.Conectar("cache", "", "", "", afip.caFile())) << wsfe.Excepcion;
    Cliente wsaa(afip.wsaaWsdl());
    ASSERT_TRUE(wsaa.Conectar("cache", "", "", "", afip.caFile())) << wsaa.Excepcion;

    // If both addresses were equal, the two clients would rightly share one file and the checks
    // below would say nothing.
    ASSERT_NE(afip.wsfeWsdl(), afip.wsaaWsdl());
    // The expected path is built from the full address, query included, so this pins the naming
    // scheme as well as the separation of the two copies.
    const fs::path wsfeFile = fs::path("cache") / (sha256(afip.wsfeWsdl()) + ".wsdl.xml");
    const fs::path wsaaFile = fs::path("cache") / (sha256(afip.wsaaWsdl()) + ".wsdl.xml");
    EXPECT_EQ(testkit::readFile(wsfeFile), afip.descripcion("wsfe"));
    EXPECT_EQ(testkit::readFile(wsaaFile), afip.descripcion("wsaa"));
    EXPECT_EQ(std::distance(fs::directory_iterator("cache"), fs::directory_iterator()), 2);
}

TEST(Conectar, TheDescriptionSuffixRule)
{
    fakes::FakeAfip afip;
    struct Caso
    {
        std::string clienteWsdl;
        std::string dado;
        std::string usado;
    };
    // The suffix comes from the client's own address: "?WSDL" for the invoice service, "?wsdl" for
    // the login one. It is added unless the given address already ends with it, letter case
    // included, so "?wsdl" on the invoice service becomes "?wsdl?WSDL". An empty address selects
    // the client's own.
    const std::vector<Caso> casos = {
        {afip.wsfeWsdl(), afip.wsfeUrl(), afip.wsfeUrl() + "?WSDL"},
        {afip.wsfeWsdl(), afip.wsfeUrl() + "?WSDL", afip.wsfeUrl() + "?WSDL"},
        {afip.wsfeWsdl(), afip.wsfeUrl() + "?wsdl", afip.wsfeUrl() + "?wsdl?WSDL"},
        {afip.wsfeWsdl(), "", afip.wsfeWsdl()},
        {afip.wsaaWsdl(), afip.wsaaUrl(), afip.wsaaUrl() + "?wsdl"},
    };
    for (const auto& caso : casos) {
        Cliente ws(caso.clienteWsdl);
        // The address is settled before the description is fetched (a doubled query may not be served).
        ws.Conectar("c", caso.dado, "", "", afip.caFile());
        EXPECT_TRUE(contiene(ws.DebugLog(), "Conectando a wsdl=" + caso.usado + " cache=c proxy={} cacert="))
            << caso.dado;
    }
}

TEST(Conectar, HomologationModeUsesTheClientsOwnAddressAndCache)
{
    fakes::FakeAfip afip;
    Cliente ws(afip.wsfeWsdl());
    ws.HOMO = true;
    // Both arguments are decoys. Nothing is expected to answer on port 1, so success means the
    // client's own address was used, and the folder "otra" must not even be created.
    ASSERT_TRUE(ws.Conectar("otra", "https://127.0.0.1:1/otro?WSDL", "", "", afip.caFile())) << ws.Excepcion;
    EXPECT_EQ(ws.wsdl, afip.wsfeWsdl());
    EXPECT_EQ(ws.cache, ws.InstallDir + "/cache");
    EXPECT_FALSE(fs::exists("otra"));
}

TEST(Conectar, CaOptions)
{
    fakes::FakeAfip afip;
    const std::string pem = testkit::readFile(afip.caFile());
    fs::copy_file(afip.caFile(), "ca.pem");
    // This is the conf folder under the client's InstallDir, the second place where a CA file is
    // looked for.
    fs::create_directories("korvent/conf");
    fs::copy_file(afip.caFile(), "korvent/conf/afip.pem");

    {
        // The certificate text itself is given instead of a path. It is used as it is, without any
        // file lookup; the search respects case, so the "cacert=" entry does not count as a CACERT
        // message.
        Cliente ws(afip.wsfeWsdl());
        ASSERT_TRUE(ws.Conectar("c", "", "", "", pem)) << ws.Excepcion;
        const auto log = ws.DebugLog();
        EXPECT_TRUE(contiene(log, "cacert=" + pem));
        EXPECT_FALSE(contiene(log, "CACERT"));
    }
    {
        // A relative path that exists is turned into an absolute one, and the log records both
        // forms.
        Cliente ws(afip.wsfeWsdl());
        ASSERT_TRUE(ws.Conectar("c", "", "", "", "ca.pem")) << ws.Excepcion;
        const std::string absoluto = (testkit::workDir() / "ca.pem").string();
        EXPECT_TRUE(contiene(ws.DebugLog(), "Fixing CACERT: ca.pem\n\rFixed CACERT: " + absoluto + "\n\r"));
    }
    {
        // The given path does not exist, so its folders are dropped and the bare name is tried in
        // conf: "otra/carpeta/afip.pem" ends as conf/afip.pem, which is logged without the
        // path-fixing lines.
        Cliente ws(afip.wsfeWsdl());
        ASSERT_TRUE(ws.Conectar("c", "", "", "", "otra/carpeta/afip.pem")) << ws.Excepcion;
        const auto log = ws.DebugLog();
        EXPECT_TRUE(contiene(log, "Buscando CACERT en conf...\n\r"));
        EXPECT_TRUE(contiene(log, "cacert=" + ws.InstallDir + "/conf/afip.pem"));
        EXPECT_FALSE(contiene(log, "Fixing"));
    }
    {
        // Found in neither place. Connecting stops there: the exact log comparison has no
        // "Conectando" entry, client stays empty, and the notice goes to stderr as well as to the
        // log.
        Cliente ws(afip.wsfeWsdl());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ws.Conectar("c", "", "", "", "falta.pem"));
        EXPECT_TRUE(contiene(testing::internal::GetCapturedStderr(),
                             "No se encuentra CACERT: " + ws.InstallDir + "/conf/falta.pem"));
        EXPECT_EQ(ws.Excepcion, "RuntimeError: Error de configuracion CACERT ver DebugLog\n");
        EXPECT_TRUE(contiene(ws.Traceback, "in Conectar"));
        EXPECT_EQ(ws.ErrMsg, "");
        EXPECT_EQ(ws.DebugLog(), "Proxy Dict: {}\n\rBuscando CACERT en conf...\n\rNo se encuentra CACERT: "
                                     + ws.InstallDir + "/conf/falta.pem\n\r");
        EXPECT_FALSE(ws.client);
        // The same failure now leaves as an exception. Its stderr notice is captured again just to
        // keep it out of the test output.
        ws.LanzarExcepciones = true;
        testing::internal::CaptureStderr();
        EXPECT_THROW(ws.Conectar("c", "", "", "", "falta.pem"), korvent::RuntimeError);
        testing::internal::GetCapturedStderr();
    }
}

TEST(Conectar, WithoutACaTheServerIsVerifiedAgainstTheSystemStore)
{
    // The fake's test CA is in no system store: the connection is refused, never let through.
    fakes::FakeAfip afip;
    // Null, empty text, both booleans and "DEFAULT" must all end in verification. They share the
    // cache folder "c", so a description stored by one attempt could let a later one succeed and
    // would fail the test.
    for (const Valor& ca : {Valor(), Valor(""), Valor(false), Valor("DEFAULT"), Valor(true)}) {
        Cliente ws(afip.wsfeWsdl());
        EXPECT_FALSE(ws.Conectar("c", "", "", "", ca)) << ca.repr();
        EXPECT_TRUE(contiene(ws.Excepcion, "HttpError")) << ws.Excepcion;
        const auto log = ws.DebugLog();
        // is_text goes first so that as_text is not asked of the null and boolean values. For
        // "DEFAULT" the log must name the system bundle.
        if (ca.is_text() && ca.as_text() == "DEFAULT") {
            EXPECT_TRUE(contiene(log, "cacert=" + korvent::http::systemCaBundle())) << log;
        }
    }
    // The handshake fails before any HTTP request is served, so the fake has counted none.
    EXPECT_EQ(afip.pedidosDescripcion("wsfe"), 0u);
}

TEST(Conectar, ASelfSignedServerIsRefusedEvenWithTheTestCa)
{
    fakes::FakeAfip afip(testkit::FakeServer::Scheme::HttpsUntrusted);
    // This second fake just supplies the CA file. That CA did not sign the first server's
    // certificate, so giving it must not make the connection acceptable.
    fakes::FakeAfip confiable;
    Cliente ws(afip.wsfeWsdl());
    EXPECT_FALSE(ws.Conectar("c", "", "", "", confiable.caFile()));
    EXPECT_TRUE(contiene(ws.Excepcion, "HttpError")) << ws.Excepcion;
}

// servida is the endpoint address in the description, esperada the one the client must hold after
// connecting, and aviso whether a correction notice is due on stderr.
struct Reescritura
{
    std::string servida;
    std::string esperada;
    bool aviso;
};

TEST(Conectar, EndpointRewriteParsesTheAddress)
{
    fakes::FakeAfip afip;
    const std::string puerto = std::to_string(afip.server().port());
    // Plain http becomes https, and port 80 becomes 443. The address is parsed, not searched for
    // ":80": ports 8080 and 8000 stay, and so does ":80" in a query. With port 9051, localhost
    // turns into the description's own host on 443; with 8443 the host changes but the port stays.
    // localhost without a port keeps its name. An https address is left alone even on port 80, and
    // an empty one stays empty.
    const std::vector<Reescritura> casos = {
        {"http://127.0.0.1:" + puerto + "/wsfev1/service.asmx", "https://127.0.0.1:" + puerto + "/wsfev1/service.asmx",
         true},
        {"http://servicios1.afip.gov.ar/wsfev1/service.asmx", "https://servicios1.afip.gov.ar/wsfev1/service.asmx",
         true},
        {"http://h.example:80/p?x=:80", "https://h.example:443/p?x=:80", true},
        {"http://h.example:8080/p", "https://h.example:8080/p", true},
        {"http://h.example:8000/p", "https://h.example:8000/p", true},
        {"http://localhost:9051/wsfev1/service.asmx", "https://127.0.0.1:443/wsfev1/service.asmx", true},
        {"http://LocalHost:8443/p", "https://127.0.0.1:8443/p", true},
        {"http://localhost/p", "https://localhost/p", true},
        {"https://h.example:80/p", "https://h.example:80/p", false},
        {"", "", false},
    };
    // caso must stay a reference: its address minus the start of the vector gives the index that
    // names the case's cache folder. With a copy the subtraction would be meaningless.
    for (const auto& caso : casos) {
        // Set before connecting, since the endpoint is read from the description during Conectar.
        afip.fijarLocation("wsfe", caso.servida);
        Cliente ws(afip.wsfeWsdl());
        testing::internal::CaptureStderr();
        // No cache, so each case reads the description as served now.
        ASSERT_TRUE(ws.Conectar("sin-cache-" + std::to_string(&caso - casos.data()), "", "", "", afip.caFile()))
            << ws.Excepcion;
        const std::string avisos = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ws.client->services.at(0).ports.at(0).location, caso.esperada) << caso.servida;
        EXPECT_EQ(contiene(avisos, "Corrigiendo WSDL ... " + caso.servida), caso.aviso) << avisos;
    }
    // The rewritten address is the one called.
    afip.fijarLocation("wsfe", "http://127.0.0.1:" + puerto + "/wsfev1/service.asmx");
    // The served address is http on the fake's HTTPS port. A successful call therefore needs the
    // corrected address to be the one in use, not just the one stored.
    Cliente ws(afip.wsfeWsdl());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ws.Conectar("otra-cache", "", "", "", afip.caFile()));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ws.Llamar("FEDummy")) << ws.Excepcion;
}

TEST(Conectar, LocalhostInALocalDescriptionHasNoHostToTakeItsPlace)
{
    fakes::FakeAfip afip;
    afip.fijarLocation("wsfe", "http://localhost:9051/wsfev1/service.asmx");
    testkit::writeFile("local.wsdl", afip.descripcion("wsfe"));
    Cliente ws(afip.wsfeWsdl());
    testing::internal::CaptureStderr();
    // Replacing localhost takes the host from the description's address. A file path has none, so
    // this ends in a ValueError instead of keeping localhost.
    EXPECT_FALSE(ws.Conectar("", "local.wsdl"));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contiene(ws.Excepcion, "ValueError: ")) << ws.Excepcion;
}

TEST(Conectar, TheProxyPasswordNeverReachesTheLog)
{
    fakes::FakeAfip afip;
    Cliente ws(afip.wsfeWsdl());
    // Nothing listens on port 1: the connection fails after the log lines are written.
    EXPECT_FALSE(ws.Conectar("c", "", "usuario:s3cr3t0@127.0.0.1:1", "", afip.caFile()));
    const auto log = ws.DebugLog();
    // User, host and port are logged, while the password's key is left out altogether and not
    // masked.
    EXPECT_TRUE(contiene(log, "Proxy Dict: {'proxy_user': 'usuario', 'proxy_host': '127.0.0.1', 'proxy_port': '1'}"))
        << log;
    EXPECT_FALSE(contiene(log, "s3cr3t0"));
    // The failed connection leaves text in these two members as well, so the password has to be
    // absent from both.
    EXPECT_FALSE(contiene(ws.Excepcion + ws.Traceback, "s3cr3t0"));

    Cliente conDict(afip.wsfeWsdl());
    // The same secret given as a ready record skips the splitting of the text form, so leaving it
    // out of the log must not depend on that step.
    const auto dict = Valor::registro({{"proxy_host", "127.0.0.1"}, {"proxy_port", "1"}, {"proxy_pass", "s3cr3t0"}});
    EXPECT_FALSE(conDict.Conectar("c", "", dict, "", afip.caFile()));
    EXPECT_FALSE(contiene(conDict.DebugLog(), "s3cr3t0"));
}

TEST(Conectar, ParseProxy)
{
    // The credentials stand before the at sign and the host after it. The port stays text, and
    // without credentials their two keys are absent instead of null. Empty input gives an empty
    // record.
    EXPECT_EQ(Valor(korvent::parse_proxy("usr:clave@proxy.local:3128")).repr(),
              "{'proxy_user': 'usr', 'proxy_pass': 'clave', 'proxy_host': 'proxy.local', 'proxy_port': '3128'}");
    EXPECT_EQ(Valor(korvent::parse_proxy("proxy.local:3128")).repr(),
              "{'proxy_host': 'proxy.local', 'proxy_port': '3128'}");
    EXPECT_EQ(Valor(korvent::parse_proxy("")).repr(), "{}");
}

TEST(Conectar, ChoosingATransportAppendsItsVersion)
{
    fakes::FakeAfip afip;
    Cliente ws(afip.wsfeWsdl());
    ASSERT_TRUE(ws.Conectar("c", "", "", "curl", afip.caFile())) << ws.Excepcion;
    // Connecting twice on one object shows that the version is appended each time and not
    // replaced, so the expected text below holds it twice.
    ASSERT_TRUE(ws.Conectar("c", "", "", "curl", afip.caFile())) << ws.Excepcion;
    EXPECT_EQ(ws.Version, "1.0  " + korvent::http::version() + " " + korvent::http::version());
    EXPECT_FALSE(ws.Conectar("c", "", "", "httplib2", afip.caFile()));
    // An unknown transport name is an error of its own; the client does not fall back to another
    // transport.
    EXPECT_EQ(ws.Excepcion, "LookupError: transporte HTTP desconocido: httplib2\n");
}

TEST(Conectar, InstallDirIsBesideTheExecutable)
{
    // On Linux this link points to the running program, so the expected folder does not depend on
    // the working directory.
    const auto exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(korvent::get_install_dir(), (exe.parent_path() / "korvent").string());
    // A plain BaseWS is used because Cliente overwrites InstallDir in its constructor.
    EXPECT_EQ(korvent::BaseWS().InstallDir, korvent::get_install_dir());
}

} // namespace
