// The form client against the loopback server: what the server receives, cookies, trace, proxy.
#include "korvent/utils/webclient.h"

#include "korvent/utils/errores.h"
#include "testkit/fakeserver.h"
#include "testkit/workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using korvent::ArchivoCampo;
using korvent::Campos;
using korvent::WebClient;
using ::testing::MatchesRegex;
using testkit::FakeServer;
using testkit::Reply;

// Builds a client with no body encoding, which is enough for GET. The method has to be set
// afterwards, since a new client sends POST.
WebClient clienteGet(const std::string& location)
{
    WebClient c(location, std::nullopt);
    c.method = "GET";
    return c;
}

TEST(WebClient, GetJoinsThePartsAndEndsWithTheQuery)
{
    FakeServer server;
    // The slash at the end matters: the parts are joined with slashes between them, but the result
    // is appended to the location as it stands. With "/base" and "p" the server gets "/basep?", as
    // the last call shows.
    auto c = clienteGet(server.baseUrl() + "/");
    c({"sr-padron", "v2", "persona", "123"});
    c({"x"}, {{"a", "1"}, {"b", "x y"}});
    // Slash, question mark and hash inside a part are escaped as %2F, %3F and %23, so a value
    // cannot add a path level or start the query.
    c({"../x?y#z"});
    auto sinBarra = clienteGet(server.baseUrl() + "/base");
    sinBarra({"p"});

    const auto r = server.requests();
    // Stops the test here if a request is missing, because the lines below index the vector.
    ASSERT_EQ(r.size(), 4U);
    EXPECT_EQ(r[0].method, "GET");
    // The question mark is sent even when there are no fields.
    EXPECT_EQ(r[0].target, "/sr-padron/v2/persona/123?");
    for (const char* cabecera : {"Content-type", "Content-length", "Referer", "Cookie"})
        EXPECT_EQ(r[0].header(cabecera), "") << cabecera;
    EXPECT_EQ(r[0].body, "");
    // The query uses form encoding, in which a space becomes a plus sign.
    EXPECT_EQ(r[1].target, "/x?a=1&b=x+y");
    EXPECT_EQ(r[2].target, "/..%2Fx%3Fy%23z?") << "the part stays one segment";
    EXPECT_EQ(r[3].target, "/basep?");
}

TEST(WebClient, PostBodiesCarryTheirLengthAndType)
{
    FakeServer server(FakeServer::Scheme::HttpRaw);
    server.reply("POST", "/f", Reply{200, "ok"});
    // Without a second argument the client encodes the body as multipart.
    WebClient multipart(server.baseUrl() + "/");
    EXPECT_EQ(multipart({"f"}), "ok");
    WebClient urlencoded(server.baseUrl() + "/", "application/x-www-form-urlencoded");
    urlencoded({"f"}, {{"a", "1"}, {"b", "x y"}});

    const auto r = server.requests();
    ASSERT_EQ(r.size(), 2U);
    const std::string tipo = r[0].header("Content-type");
    ASSERT_THAT(tipo, MatchesRegex("multipart/form-data; boundary================[0-9]{19}=="));
    // The first equals sign ends the parameter name. The boundary starts with 15 more of them, so
    // the cut has to be made at the first one and not at the last.
    const std::string limite = tipo.substr(tipo.find('=') + 1);
    EXPECT_EQ(r[0].body, "--" + limite + "--\r\n\r\n");
    // With no fields just the closing line is sent. The boundary has 15 + 19 + 2 = 36 characters,
    // with two dashes on each side that makes 40, and the two line ends add 4.
    EXPECT_EQ(r[0].body.size(), 44U);
    EXPECT_EQ(r[0].header("Content-length"), "44");

    EXPECT_EQ(r[1].body, "a=1&b=x+y");
    EXPECT_EQ(r[1].header("Content-type"), "application/x-www-form-urlencoded");
    // "a=1&b=x+y" is 9 bytes long; the length is that of the encoded text.
    EXPECT_EQ(r[1].header("Content-length"), "9");
}

TEST(WebClient, MultipartSendsFilesAsTheirBytesAndTextAsLatin1)
{
    // Holds each byte value once, including zero, CR and LF, so a body handled as a C string or
    // with converted line ends would not match.
    std::string todos;
    for (int i = 0; i < 256; ++i)
        todos += static_cast<char>(i);
    // Placed in a subfolder to show that only the last part of the path is sent as the file name.
    testkit::writeFile(testkit::workDir() / "sub" / "factura.pdf", "%PDF-1.4\n" + todos);
    testkit::writeFile(testkit::workDir() / "datos.xyzzy", todos);
    // The quote would end the quoted file name in the part header, so it has to go out as %22. The
    // field name c"x below gets the same treatment.
    testkit::writeFile(testkit::workDir() / "co\"mi.txt", "t");

    // Encoding needs no server, so the exact bytes can be checked here first; the request further
    // down then checks that they survive the trip.
    const auto [limite, cuerpo] =
        WebClient::multipart_encode({{"nombre", std::string("Peña")},
                                     {"pdf", ArchivoCampo{testkit::workDir() / "sub" / "factura.pdf"}},
                                     {"otro", ArchivoCampo{testkit::workDir() / "datos.xyzzy"}},
                                     {"c\"x", ArchivoCampo{testkit::workDir() / "co\"mi.txt"}}});
    const std::string l = "--" + limite + "\r\n";
    // The UTF-8 ñ becomes the single byte F1. The literal is split after it because a hex escape
    // would otherwise take in the following "a". A text field has no Content-Type, a file gets one
    // from its extension, and an unknown extension falls back to application/octet-stream.
    EXPECT_EQ(cuerpo, l
                          + "Content-Disposition: form-data; name=\"nombre\"\r\n\r\nPe\xF1"
                            "a\r\n"
                          + l
                          + "Content-Disposition: form-data; name=\"pdf\"; filename=\"factura.pdf\"\r\n"
                            "Content-Type: application/pdf\r\n\r\n%PDF-1.4\n"
                          + todos + "\r\n" + l
                          + "Content-Disposition: form-data; name=\"otro\"; filename=\"datos.xyzzy\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n"
                          + todos + "\r\n" + l
                          + "Content-Disposition: form-data; name=\"c%22x\"; filename=\"co%22mi.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nt\r\n--"
                          + limite + "--\r\n\r\n");

    FakeServer server(FakeServer::Scheme::HttpRaw);
    server.reply("POST", "/subir", Reply{200, "ok"});
    WebClient c(server.baseUrl() + "/");
    c({"subir"}, {{"pdf", ArchivoCampo{testkit::workDir() / "sub" / "factura.pdf"}}});
    const auto r = server.requests().at(0);
    EXPECT_NE(r.body.find("%PDF-1.4\n" + todos + "\r\n"), std::string::npos) << "every byte value arrives";
    // The length has to count bytes of the encoded body, including the zero bytes of the file.
    EXPECT_EQ(r.header("Content-length"), std::to_string(r.body.size()));
}

TEST(WebClient, ABoundaryFoundInAValueIsDrawnAgain)
{
    // A value made of many boundary-shaped lines cannot hold every possible boundary, so whatever
    // boundary comes out must be absent from the value.
    for (int i = 0; i < 20; ++i) {
        const auto [primero, cuerpo] = WebClient::multipart_encode({});
        // The value carries a whole boundary taken from an earlier body. The letters around it let
        // the search below tell it from the real boundary lines, which have dashes in front.
        const auto [limite, conValor] = WebClient::multipart_encode({{"v", "x" + primero + "y"}});
        // A hit would mean that the second body uses as its boundary the very text its value
        // contains, and a receiver would cut the value there.
        EXPECT_EQ(conValor.find("x" + limite + "y"), std::string::npos);
    }
}

TEST(WebClient, RefusesWhatCannotBeSentBeforeSendingAnything)
{
    FakeServer server;
    WebClient c(server.baseUrl() + "/");
    // A line break in a name would start a new header line in the part, and the euro sign has no
    // Latin-1 code. The table mixes several causes, so the loop checks for the common base class.
    const std::vector<std::pair<std::string, Campos>> casos = {
        {"CR LF in a name", {{"a\r\nX-Otro: 1", "v"}}},
        {"LF in a file name", {{"f", ArchivoCampo{testkit::workDir() / "a\nb.txt"}}}},
        {"text outside Latin-1", {{"a", std::string("€")}}},
        {"missing file", {{"f", ArchivoCampo{testkit::workDir() / "no-existe.pdf"}}}},
    };
    for (const auto& [que, campos] : casos)
        EXPECT_THROW(c({"x"}, campos), korvent::Error) << que;

    WebClient sinCodificacion(server.baseUrl() + "/", std::nullopt);
    EXPECT_THROW(sinCodificacion({"x"}), korvent::ValueError) << "a POST needs a body encoding";
    WebClient urlencoded(server.baseUrl() + "/", "application/x-www-form-urlencoded");
    // The form encoding has no way to carry a file, so the kind of the field is refused.
    EXPECT_THROW(urlencoded({"x"}, {{"f", ArchivoCampo{"a.pdf"}}}), korvent::TypeError);
    // Covers the three clients above: the errors have to come while the body is built, before a
    // request goes out.
    EXPECT_TRUE(server.requests().empty());
}

TEST(WebClient, KeepsCookiesAndSendsThemBackByName)
{
    FakeServer server;
    // The first answer sets b before a and gives b an Expires date with a comma in it, so cookies
    // cannot be separated by cutting at commas. The second answer sets none.
    server.replySequence(
        "GET", "/s",
        {Reply{200,
               "1",
               "text/plain",
               {{"Set-Cookie", "b=2; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT"}, {"Set-Cookie", "a=1; HttpOnly"}}},
         Reply{200, "2"}});
    auto c = clienteGet(server.baseUrl() + "/");
    // Unset until an answer brings a cookie, which differs from an empty jar.
    EXPECT_FALSE(c.cookies.has_value());
    c({"s"});
    ASSERT_TRUE(c.cookies.has_value());
    // The cookies come out sorted by name, not in the order received, and without Path, Expires or
    // HttpOnly. The leading space is gone from the value the server reads.
    EXPECT_EQ(c.cookies->header(), " a=1; b=2");
    ASSERT_TRUE(c.response.has_value());
    c({"s"});
    EXPECT_EQ(c.cookies->size(), 2U) << "an answer without cookies changes nothing";
    EXPECT_EQ(c.content, "2");

    const auto r = server.requests();
    EXPECT_EQ(r.at(0).header("Cookie"), "");
    EXPECT_EQ(r.at(1).header("Cookie"), "a=1; b=2");
}

TEST(WebClient, SendsTheRefererOnlyWhenSet)
{
    FakeServer server;
    auto c = clienteGet(server.baseUrl() + "/");
    // An empty text counts as not set: no header is sent, rather than an empty one.
    c.referer = "";
    c({"a"});
    c.referer = "https://origen/";
    c({"b"});
    const auto r = server.requests();
    // Counting the entries tells a missing header from one with an empty value.
    EXPECT_EQ(r.at(0).headers.count("Referer"), 0U);
    EXPECT_EQ(r.at(1).header("Referer"), "https://origen/");
}

TEST(WebClient, TracesEachExchangeWithSecretsHidden)
{
    FakeServer server;
    server.reply("GET", "/t", Reply{200, "hola", "text/plain", {{"Set-Cookie", "sesion=SECRETO1"}}});
    // The third argument turns the trace on.
    WebClient c(server.baseUrl() + "/", std::nullopt, true);
    c.method = "GET";

    // The capture wraps just the call. Each capture has to be closed before the next begins, as
    // GoogleTest allows one at a time.
    testing::internal::CaptureStdout();
    c({"t"});
    const std::string primera = testing::internal::GetCapturedStdout();
    const std::string guiones(80, '-');
    // The request part of the trace: a rule of 80 dashes, the method and URL, the headers, then
    // the body. The first request has no headers, hence the blank lines, and None stands for the
    // absent body.
    EXPECT_EQ(primera.substr(0, primera.find("None\n") + 5), guiones + "\nGET " + server.baseUrl() + "/t?\n\n\nNone\n");
    // The whole cookie header value is masked, name of the cookie included, and header names of
    // the answer appear in lower case.
    EXPECT_NE(primera.find("\nset-cookie: ***\n"), std::string::npos) << primera;
    EXPECT_NE(primera.find("\nhola\n" + std::string(80, '=') + "\n"), std::string::npos) << primera;
    EXPECT_EQ(primera.find("SECRETO1"), std::string::npos);

    testing::internal::CaptureStdout();
    c({"t"});
    const std::string segunda = testing::internal::GetCapturedStdout();
    // The cookie from the first answer now goes out with the request, so the request side needs
    // masking too.
    EXPECT_NE(segunda.find("\nCookie: ***\n\nNone\n"), std::string::npos) << segunda;
    EXPECT_EQ(segunda.find("SECRETO1"), std::string::npos);
}

TEST(WebClient, ProxyTextIsParsedAndItsPasswordNeverShown)
{
    testing::internal::CaptureStdout();
    // The text form is user:password@host:port, and the part before the at sign may be left out.
    // The line about the proxy is printed even with the trace off.
    WebClient conUsuario("http://h/", std::nullopt, false, std::nullopt, 30, std::string("ana:s3cr3t@proxy.lan:3128"));
    WebClient sinUsuario("http://h/", std::nullopt, false, std::nullopt, 30, std::string("proxy.lan:8080"));
    WebClient vacio("http://h/", std::nullopt, false, std::nullopt, 30, std::string(""));
    // The proxy may also be given as a record; its numeric port is stored as text, like the one
    // parsed from a string.
    WebClient mapa("http://h/", std::nullopt, false, std::nullopt, 30,
                   korvent::Registro{{"proxy_host", "p"}, {"proxy_port", 8080}});
    // One capture for the four constructors: the two text forms print a line, without the
    // password, while the empty text and the record print nothing.
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_EQ(salida, "using proxy {'proxy_host': 'proxy.lan', 'proxy_port': '3128', 'proxy_user': 'ana'}\n"
                      "using proxy {'proxy_host': 'proxy.lan', 'proxy_port': '8080'}\n");

    const auto& p = *conUsuario.http.opciones().proxy;
    EXPECT_EQ(p.host, "proxy.lan");
    EXPECT_EQ(p.port, "3128");
    EXPECT_EQ(p.user, "ana");
    EXPECT_EQ(p.password, "s3cr3t");
    // An empty proxy text means no proxy, not a malformed one.
    EXPECT_FALSE(vacio.http.opciones().proxy.has_value());
    EXPECT_EQ(mapa.http.opciones().proxy->port, "8080");

    // No port, two at signs, a user without a password, and one colon too many on either side.
    for (const std::string malo : {"proxy.lan", "a@b@proxy:1", "ana@proxy:1", "a:b:c@proxy:1", "proxy:1:2"}) {
        try {
            WebClient c("http://h/", std::nullopt, false, std::nullopt, 30, malo);
            // Reached only when the constructor accepts the text, which is the failure here.
            ADD_FAILURE() << malo;
        } catch (const korvent::ValueError& e) {
            // The malformed text may contain a password, so the message must not repeat it.
            EXPECT_EQ(std::string(e.what()).find(malo), std::string::npos) << "the text is not shown";
        }
    }
}

TEST(WebClient, GoesThroughTheProxyWithItsCredentials)
{
    // The fake server plays the proxy. The client connects to it and not to the host in the URL,
    // so that host name does not have to exist.
    FakeServer proxy;
    proxy.reply("GET", "http://servicio.test/consulta", Reply{200, "por el proxy"});
    // Keeps the line about the proxy out of the test output.
    testing::internal::CaptureStdout();
    auto c = WebClient("http://servicio.test/", std::nullopt, false, std::nullopt, 10,
                       std::string("ana:s3cr3t@127.0.0.1:" + std::to_string(proxy.port())));
    testing::internal::GetCapturedStdout();
    c.method = "GET";
    EXPECT_EQ(c({"consulta"}), "por el proxy");
    const auto r = proxy.requests().at(0);
    // Through an HTTP proxy the request line carries the full URL, not just the path, which is why
    // the reply is registered under the full URL.
    EXPECT_EQ(r.path, "http://servicio.test/consulta");
    // Basic credentials are the base64 form of user:password.
    EXPECT_EQ(r.header("Proxy-Authorization"), "Basic YW5hOnMzY3IzdA==");
}

TEST(WebClient, VerifiesTheServerAndReturnsErrorPages)
{
    FakeServer server(FakeServer::Scheme::Https);
    // The repeated header checks how duplicates are kept: joined as "1, 2" under one lower-case
    // name.
    server.reply("GET", "/falla", Reply{500, "error interno", "text/html", {{"X-Uno", "1"}, {"X-Uno", "2"}}});
    auto c = WebClient(server.baseUrl() + "/", std::nullopt, false, server.caFile());
    c.method = "GET";
    // An HTTP error status is not an exception: the page is returned like any other, and the
    // caller has to look at it.
    EXPECT_EQ(c({"falla"}), "error interno");
    ASSERT_TRUE(c.response.has_value());
    const auto& cabeceras = *c.response;
    const auto uno = std::find_if(cabeceras.begin(), cabeceras.end(), [](const auto& h) { return h.first == "x-uno"; });
    ASSERT_NE(uno, cabeceras.end());
    EXPECT_EQ(uno->second, "1, 2");

    FakeServer autofirmado(FakeServer::Scheme::HttpsUntrusted);
    // This client is given the CA file of the other server, which does not vouch for this one.
    auto otro = WebClient(autofirmado.baseUrl() + "/", std::nullopt, false, server.caFile());
    otro.method = "GET";
    auto sinCa = WebClient(autofirmado.baseUrl() + "/", std::nullopt);
    sinCa.method = "GET";
    EXPECT_THROW(otro({"x"}), korvent::http::HttpError);
    EXPECT_THROW(sinCa({"x"}), korvent::http::HttpError) << "the system store does not trust it either";
    // Both attempts failed while connecting, so no request data reached the server.
    EXPECT_TRUE(autofirmado.requests().empty());

    // A failed exchange leaves the last answer in place.
    auto ida = WebClient(server.baseUrl() + "/", std::nullopt, false, server.caFile());
    ida.method = "GET";
    ida({"falla"});
    // The location is read at each call, so the same client, still holding the previous answer,
    // can be sent to the server it does not trust.
    ida.location = autofirmado.baseUrl() + "/";
    EXPECT_THROW(ida({"x"}), korvent::http::HttpError);
    EXPECT_EQ(ida.content, "error interno");
}

TEST(WebClient, GivesUpOnASilentServer)
{
    FakeServer server;
    Reply lento{200, "tarde"};
    lento.delay = std::chrono::milliseconds(2500);
    server.reply("GET", "/lento", lento);
    // The last argument is the time limit in seconds: 1 is less than the 2.5 seconds the server
    // waits.
    auto c = WebClient(server.baseUrl() + "/", std::nullopt, false, std::nullopt, 1);
    c.method = "GET";
    EXPECT_THROW(c({"lento"}), korvent::http::HttpError);
    // No answer was ever received by this client, so the content stays unset instead of becoming
    // an empty text.
    EXPECT_FALSE(c.content.has_value());
}

} // namespace
