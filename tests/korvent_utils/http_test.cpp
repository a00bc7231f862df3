// The shared HTTP client against the loopback server: verification, headers, streaming, cancel.
#include "korvent/utils/http.h"

#include "testkit/fakeserver.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace http = korvent::http;
using testkit::FakeServer;
using testkit::Reply;

// Trusts the authority file of the given server. The ten-second limit keeps a fault from holding
// up the whole run.
http::Options confiando(const FakeServer& server)
{
    http::Options o;
    o.caFile = server.caFile();
    o.timeoutSeconds = 10;
    return o;
}

TEST(Http, PostsWithHeadersAndReadsTheAnswer)
{
    FakeServer server(FakeServer::Scheme::Https);
    server.reply("POST", "/checkout/preferences",
                 Reply{201, R"({"id":"123"})", "application/json", {{"X-Request-Id", "abc"}}});
    const auto r =
        http::post(server.baseUrl() + "/checkout/preferences", R"({"items":[]})",
                   {{"Authorization", "Bearer TEST-1"}, {"Content-Type", "application/json"}}, confiando(server));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"({"id":"123"})");
    // Asked for in lower case although the server sent "X-Request-Id": header names ignore case.
    EXPECT_EQ(r.header("x-request-id"), "abc");
    // at() throws if no request arrived, where an index would read past the end.
    const auto recibido = server.requests().at(0);
    EXPECT_EQ(recibido.header("Authorization"), "Bearer TEST-1");
    EXPECT_EQ(recibido.body, R"({"items":[]})");
}

TEST(Http, TheServerIsAlwaysVerified)
{
    FakeServer server(FakeServer::Scheme::Https);
    server.reply("GET", "/v", Reply{200, "ok"});
    // No authority is given, so the server's certificate cannot be traced to a trusted one and the
    // request fails before any answer.
    http::Options sinCa;
    sinCa.timeoutSeconds = 10;
    EXPECT_THROW(http::get(server.baseUrl() + "/v", {}, sinCa), http::HttpError);

    // The same authority passed as text in memory instead of as a file path; either one is enough.
    http::Options pem = sinCa;
    pem.caPem = testkit::readFile(server.caFile());
    EXPECT_EQ(http::get(server.baseUrl() + "/v", {}, pem).body, "ok");

    // The first server's authority does not vouch for this certificate, so naming some authority
    // must not be enough to connect.
    FakeServer autofirmado(FakeServer::Scheme::HttpsUntrusted);
    autofirmado.reply("GET", "/v", Reply{200, "ok"});
    EXPECT_THROW(http::get(autofirmado.baseUrl() + "/v", {}, confiando(server)), http::HttpError);
}

TEST(Http, TheCipherListIsApplied)
{
    FakeServer server(FakeServer::Scheme::Https);
    server.reply("GET", "/v", Reply{200, "ok"});
    auto o = confiando(server);
    o.cipherList = "AES128-SHA";
    EXPECT_EQ(http::get(server.baseUrl() + "/v", {}, o).body, "ok") << "TLS 1.3 suites stay available";
    // A list without a single known cipher fails the request; it does not fall back to the default
    // list.
    o.cipherList = "NINGUNO-VALIDO";
    EXPECT_THROW(http::get(server.baseUrl() + "/v", {}, o), http::HttpError);
}

TEST(Http, StreamsWithProgressAndCanBeCancelled)
{
    FakeServer server;
    // Large enough to reach the sink in several pieces, so the test also covers putting them
    // together in order.
    const std::string grande(300000, 'x');
    server.reply("GET", "/update.zip", Reply{200, grande, "application/zip"});
    std::string recibido;
    std::uint64_t ultimo = 0;
    const auto r = http::stream(
        http::Request{"GET", server.baseUrl() + "/update.zip"},
        [&](const char* d, std::size_t n) { recibido.append(d, n); },
        [&](std::uint64_t now, std::uint64_t) {
            ultimo = now;
            // True lets the transfer go on; false cancels it.
            return true;
        });
    EXPECT_EQ(r.status, 200);
    // The bytes went to the sink and are not kept in the response too.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(recibido, grande);
    // The last progress call reports the full size.
    EXPECT_EQ(ultimo, grande.size());

    try {
        // True while nothing has arrived, so the transfer starts, then false at the first bytes
        // counted.
        http::stream(
            http::Request{"GET", server.baseUrl() + "/update.zip"}, [](const char*, std::size_t) {},
            [](std::uint64_t now, std::uint64_t) { return now == 0; });
        FAIL() << "the download should stop";
    } catch (const http::HttpError& e) {
        // A cancelled transfer is an HttpError like the others; this flag is what tells it apart.
        EXPECT_TRUE(e.cancelado());
    }
}

TEST(Http, ADroppedConnectionIsALostConnection)
{
    FakeServer server;
    // The server resets the connection instead of answering.
    Reply reset;
    reset.reset = true;
    server.reply("POST", "/s", reset);
    try {
        http::post(server.baseUrl() + "/s", "x");
        FAIL() << "no answer was given";
    } catch (const http::HttpError& e) {
        EXPECT_TRUE(e.conexionPerdida()) << e.what();
        // The free function must agree with the error's own method.
        EXPECT_TRUE(korvent::conexionPerdida(e));
    }

    // A server that closes in order without answering: libcurl receives nothing at all (code 52).
    Reply cuelga;
    cuelga.hangUp = true;
    server.reply("POST", "/nada", cuelga);
    try {
        http::post(server.baseUrl() + "/nada", "x");
        FAIL() << "no answer was given";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.curlCode(), 52) << e.what(); // CURLE_GOT_NOTHING
        EXPECT_TRUE(e.conexionPerdida()) << e.what();
    }
}

// A loopback port whose accept queue is full: the kernel drops further connection attempts, so
// a client's connect() hangs there as it would towards an unreachable host.
class PuertoSaturado
{
public:
    PuertoSaturado()
    {
        mEscucha = abrir();
        // Zero-filled, so the port is 0 and the kernel picks a free one. getsockname() then writes
        // the real port back into the same structure, which the connections below use.
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        if (::bind(mEscucha, reinterpret_cast<sockaddr*>(&dir), largo) != 0 || ::listen(mEscucha, 0) != 0
            || ::getsockname(mEscucha, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            throw std::runtime_error("no se pudo abrir el puerto de prueba");
        mPuerto = ntohs(dir.sin_port);
        for (int i = 0; i < 2; ++i) { // fills the queue (backlog 0 holds one)
            // These sockets do not block, so the attempt that finds no room returns at once
            // instead of hanging the constructor. The result of connect() is not looked at,
            // because an attempt still in progress is expected here.
            const int c = abrir();
            ::connect(c, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
            mLlenos.push_back(c);
        }
    }
    // The clients and the listener stay open for the whole life of the object, which is what keeps
    // the port saturated.
    ~PuertoSaturado()
    {
        for (const int c : mLlenos)
            ::close(c);
        ::close(mEscucha);
    }
    // The object owns its descriptors, and a copy would close them a second time.
    PuertoSaturado(const PuertoSaturado&) = delete;
    PuertoSaturado& operator=(const PuertoSaturado&) = delete;
    [[nodiscard]] int puerto() const { return mPuerto; }

private:
    static int abrir()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("socket");
        return fd;
    }
    int mEscucha = -1;
    int mPuerto = 0;
    std::vector<int> mLlenos;
};

TEST(Http, ConnectAndStallLimitsEndAWaitBeforeTheWholeRequestLimit)
{
    // Code 28 stands for any of the time limits, so the code alone does not tell which one ended a
    // wait. The whole limit of 60 seconds is set far away from the two short ones.
    http::Options o;
    o.timeoutSeconds = 60;
    o.connectTimeoutSeconds = 1;
    o.stallSeconds = 1;

    // Only the connection phase can run here: nothing is accepted, so the one-second connection
    // limit ends it.
    PuertoSaturado saturado;
    try {
        http::get("http://127.0.0.1:" + std::to_string(saturado.puerto()) + "/", {}, o);
        FAIL() << "the connection cannot be made";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.curlCode(), 28) << e.what(); // CURLE_OPERATION_TIMEDOUT
    }

    FakeServer server;
    Reply lento{200, "tarde"};
    // Three seconds is over the one-second stall limit and well under the whole limit. The answer
    // would arrive if only the latter applied.
    lento.delay = std::chrono::milliseconds(3000);
    server.reply("GET", "/lento", lento);
    try {
        http::get(server.baseUrl() + "/lento", {}, o);
        FAIL() << "a server silent for longer than the stall limit is given up";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.curlCode(), 28) << e.what();
    }

    // The same options let a prompt answer through.
    server.reply("GET", "/rapido", Reply{200, "ya"});
    EXPECT_EQ(http::get(server.baseUrl() + "/rapido", {}, o).body, "ya");
}

} // namespace

namespace {

// The operand is 64 bits wide before the shift, so products such as 64 * kMiB are computed in 64
// bits.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

/// What the server wrote beyond what the client took: the loopback socket's buffers.
constexpr std::uint64_t kHolgura = 16 * kMiB;

TEST(Http, AnEndlessBodyStopsAtTheLimitWithoutHoldingMore)
{
    FakeServer server;
    Reply sinFin;
    // The body has no end, so only the size limit can stop the transfer normally.
    sinFin.endless = true;
    server.reply("GET", "/sin-fin", sinFin);
    const std::string url = server.baseUrl() + "/sin-fin";

    // The default limit, 64 MiB: what any request of the package or the shop gets.
    try {
        http::get(url);
        FAIL() << "an endless answer cannot end";
    } catch (const http::ResponseTooLarge& e) {
        // 64 MiB is 67108864 bytes, and it applies although no options were passed.
        EXPECT_EQ(e.limit(), 64 * kMiB);
        // libcurl's code for a file over the allowed size, CURLE_FILESIZE_EXCEEDED.
        EXPECT_EQ(e.curlCode(), 63);
        // The client ends this transfer itself, so it must not be taken for a connection the
        // server dropped.
        EXPECT_FALSE(e.conexionPerdida());
        EXPECT_NE(std::string(e.what()).find("supera el límite de 64 MiB"), std::string::npos) << e.what();
    }
    // The bound is 64 + 16 = 80 MiB. A client that went on reading after the limit would let the
    // server write past it.
    EXPECT_LT(server.streamedBytes(), 64 * kMiB + kHolgura);

    // A stream counts as well: the sink never gets more than the limit.
    http::Options o;
    o.maxBodyBytes = 300000;
    std::uint64_t guardado = 0;
    EXPECT_THROW(http::stream(
                     http::Request{"GET", url}, [&](const char*, std::size_t n) { guardado += n; }, {}, o),
                 http::ResponseTooLarge);
    // More than zero shows that pieces were delivered before the cut, so the failure came from
    // counting and not from a refusal at the start.
    EXPECT_GT(guardado, 0U);
    EXPECT_LE(guardado, o.maxBodyBytes);
}

TEST(Http, AnAnnouncedLengthOverTheLimitIsRefusedBeforeTheBody)
{
    FakeServer server;
    server.reply("GET", "/grande", Reply{200, std::string(5000, 'z')});
    http::Options o;
    // One byte less than the body, so the announced length of 5000 is over by the smallest
    // possible amount.
    o.maxBodyBytes = 4999;
    // Set by the callback that receives the response's head, which this form of stream() takes
    // before the sink.
    bool cabeza = false;
    EXPECT_THROW(http::stream(
                     http::Request{"GET", server.baseUrl() + "/grande"}, [&](const http::Response&) { cabeza = true; },
                     [](const char*, std::size_t) {}, {}, o),
                 http::ResponseTooLarge);
    EXPECT_FALSE(cabeza) << "nothing of the answer reaches the caller";

    // The length alone refuses it: a first piece of the body, well under the limit, is never read
    // (the rest never comes).
    Reply anunciada{200, std::string(100, 'z')};
    // The limit is still 4999. The header announces 5000 and only 100 bytes are sent, so a client
    // that counted received bytes would wait instead of refusing.
    anunciada.declaredLength = 5000;
    server.reply("GET", "/anunciada", anunciada);
    std::size_t leidos = 0;
    // The flag is shared by both requests and has to be cleared, or it would repeat the first
    // result.
    cabeza = false;
    EXPECT_THROW(http::stream(
                     http::Request{"GET", server.baseUrl() + "/anunciada"},
                     [&](const http::Response&) { cabeza = true; }, [&](const char*, std::size_t n) { leidos += n; },
                     {}, o),
                 http::ResponseTooLarge);
    EXPECT_FALSE(cabeza);
    EXPECT_EQ(leidos, 0U);

    // Only a length above the limit is refused: 5000 against 5000 passes whole.
    o.maxBodyBytes = 5000;
    EXPECT_EQ(http::get(server.baseUrl() + "/grande", {}, o).body.size(), 5000U) << "the limit itself is allowed";
}

TEST(Http, ATricklingAnswerIsStoppedByTheWholeRequestLimit)
{
    FakeServer server;
    Reply goteo;
    goteo.trickle = std::chrono::milliseconds(100);
    server.reply("GET", "/goteo", goteo);
    http::Options o;
    // Reached after about twenty bytes, with data still arriving.
    o.timeoutSeconds = 2;
    o.stallSeconds = 1; // a byte every tenth of a second never stalls
    try {
        http::get(server.baseUrl() + "/goteo", {}, o);
        FAIL() << "a trickle never ends";
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.curlCode(), 28) << e.what(); // CURLE_OPERATION_TIMEDOUT
        EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
    }
    // Shows that the body had begun, so what ended the request was its total time and not a silent
    // server.
    EXPECT_GT(server.streamedBytes(), 0U);
}

// Every request has a whole time limit: 0 or a negative value is the default, never "no limit".
TEST(Http, ATimeLimitOfZeroOrLessIsTheDefault)
{
    using namespace std::chrono;
    struct Fin
    {
        // Whole seconds the request lasted; the error text stays empty if it ended without an
        // HttpError.
        long segundos = 0;
        std::string error;
    };
    // Declared before the server: a request that never ends is cut when the server stops below.
    std::future<Fin> cero;
    // The destructor of a future from std::async waits for its task. Locals are destroyed in
    // reverse order, so the server goes first and cuts the transfers, and these waits can then
    // end.
    std::future<Fin> negativo;
    FakeServer server;
    Reply goteo;
    goteo.trickle = milliseconds(100);
    server.reply("GET", "/goteo", goteo);
    const std::string url = server.baseUrl() + "/goteo";
    // The address and the limit are captured by copy, so the task does not depend on the locals of
    // the call that started it.
    const auto medir = [url](long plazo) {
        // The async policy starts a thread at once. A deferred task would not run until get(), and
        // wait_for() would never report it ready.
        return std::async(std::launch::async, [url, plazo] {
            http::Options o;
            o.timeoutSeconds = plazo;
            o.stallSeconds = 5; // a byte every tenth of a second never stalls
            // The steady clock does not jump when the system time is changed.
            const auto inicio = steady_clock::now();
            Fin fin;
            try {
                http::get(url, {}, o);
            } catch (const http::HttpError& e) {
                fin.error = e.what();
            }
            // The cast drops the fraction: 9.9 seconds counts as 9.
            fin.segundos = static_cast<long>(duration_cast<seconds>(steady_clock::now() - inicio).count());
            return fin;
        });
    };
    // Both requests run side by side, so the test lasts about one default limit and not two.
    cero = medir(0);
    negativo = medir(-5);
    for (std::future<Fin>* f : {&cero, &negativo}) {
        // Four times the default leaves room for a slow machine. Past that the test is left,
        // because get() would block for as long as the request does.
        ASSERT_EQ(f->wait_for(seconds(4 * http::kPlazoPorDefecto)), std::future_status::ready)
            << "a request without a time limit";
        const Fin fin = f->get();
        EXPECT_NE(fin.error.find("timed out"), std::string::npos) << fin.error;
        // One second less, to allow for the dropped fraction. The lower bound shows that the
        // default applied, and not some immediate timeout taken from the 0 or the -5.
        EXPECT_GE(fin.segundos, http::kPlazoPorDefecto - 1);
    }
}

} // namespace
