/*
 * Checks the fake server from outside, through a plain libcurl client, and then the per-test
 * folders. Each server test sets up its replies, calls fetch() and compares what the client got,
 * and in some cases what the server recorded. The cases cover certificate checks, reply sequences,
 * dropped connections and bodies shorter than announced. The two Workdir tests belong together:
 * the first leaves a file behind that the second must not find.
 */
#include "testkit/fakeserver.h"
#include "testkit/testca.h"
#include "testkit/workdir.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using testkit::FakeServer;
using testkit::Reply;

// What one request gave the client. The status stays 0 when no HTTP response arrived, so read code
// first.
struct Fetched
{
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// A bare libcurl GET or POST, as a client of the fake server would send it.
Fetched fetch(const std::string& url, const std::string& caFile, const std::string* postBody = nullptr)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    Fetched out;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    if (!caFile.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caFile.c_str());
    if (postBody != nullptr) {
        // libcurl keeps the pointer without copying, so the body must outlive the transfer. It
        // measures the length with strlen, which means that a NUL byte would cut the body short.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->c_str());
    }
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning fewer bytes than received would make libcurl abort the
    // transfer.
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) {
            static_cast<std::string*>(user)->append(data, size * n);
            return size * n;
        });
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &out.body);
    out.code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &out.status);
    return out;
}

TEST(FakeServer, AnswersOverHttpsTrustedThroughTheGeneratedCa)
{
    FakeServer server(FakeServer::Scheme::Https);
    server.reply("GET", "/hola", Reply{200, "buen día", "text/plain; charset=utf-8"});
    ASSERT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

    const auto ok = fetch(server.baseUrl() + "/hola?x=1", server.caFile());
    EXPECT_EQ(ok.code, CURLE_OK) << curl_easy_strerror(ok.code);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "buen día");

    // The CA file does not exist, so the client gives up before sending a request. That is why the
    // server has recorded one request below, not two.
    const auto untrusted = fetch(server.baseUrl() + "/hola", "/nonexistent-ca.pem");
    EXPECT_NE(untrusted.code, CURLE_OK);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // Routes match on the path without the query; target keeps both.
    EXPECT_EQ(requests[0].path, "/hola");
    EXPECT_EQ(requests[0].target, "/hola?x=1");
    EXPECT_EQ(requests[0].params.find("x")->second, "1");
}

TEST(FakeServer, SelfSignedServerIsRefusedByTheTestCa)
{
    FakeServer server(FakeServer::Scheme::HttpsUntrusted);
    server.reply("GET", "/", Reply{});
    // The client trusts the test CA alone, which did not sign this server's certificate.
    const auto refused = fetch(server.baseUrl() + "/", testkit::testCa().caCertFile.string());
    EXPECT_EQ(refused.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(refused.code);
}

TEST(FakeServer, RecordsPostsAndPlaysSequences)
{
    FakeServer server;
    // Two replies for three requests: the last one repeats once the sequence is used up.
    server.replySequence("POST", "/soap", {Reply{500, "falla"}, Reply{200, "<ok/>", "text/xml"}});
    const std::string body = "<pedido/>";
    EXPECT_EQ(fetch(server.baseUrl() + "/soap", "", &body).status, 500);
    EXPECT_EQ(fetch(server.baseUrl() + "/soap", "", &body).status, 200);
    EXPECT_EQ(fetch(server.baseUrl() + "/soap", "", &body).body, "<ok/>");
    // A path without a reply gives 404 and does not add to the count of "/soap".
    EXPECT_EQ(fetch(server.baseUrl() + "/otro", "").status, 404);
    EXPECT_EQ(server.count("/soap"), 3u);
    EXPECT_EQ(server.requests()[0].body, "<pedido/>");
    // libcurl's default type for POSTFIELDS. It sends the name as "Content-Type", so this also
    // shows that header() ignores case.
    EXPECT_EQ(server.requests()[0].header("content-type"), "application/x-www-form-urlencoded");
}

TEST(FakeServer, ResetsAConnectionOnRequest)
{
    for (const auto scheme : {FakeServer::Scheme::Http, FakeServer::Scheme::Https}) {
        FakeServer server(scheme);
        server.replySequence("GET", "/r", {Reply{.reset = true}, Reply{200, "ya"}});
        const auto lost = fetch(server.baseUrl() + "/r", server.caFile());
        // Which of these codes libcurl reports depends on the moment it notices the loss, so all
        // three count. The next request must still succeed, as the reset ends the connection and
        // not the server.
        EXPECT_TRUE(lost.code == CURLE_RECV_ERROR || lost.code == CURLE_GOT_NOTHING || lost.code == CURLE_SEND_ERROR)
            << curl_easy_strerror(lost.code);
        const auto again = fetch(server.baseUrl() + "/r", server.caFile());
        EXPECT_EQ(again.code, CURLE_OK);
        EXPECT_EQ(again.body, "ya");
    }
}

TEST(FakeServer, ShortBodyIsAnErrorForTheClient)
{
    FakeServer server;
    // The client is promised 2048 bytes and gets 1000, so it must report a partial file even
    // though the status is fine.
    server.reply("GET", "/archivo", Reply{.body = std::string(1000, 'x'), .declaredLength = 2048});
    const auto got = fetch(server.baseUrl() + "/archivo", "");
    EXPECT_EQ(got.code, CURLE_PARTIAL_FILE) << curl_easy_strerror(got.code);
}

TEST(Workdir, EachTestHasItsOwnFolders)
{
    const auto cwd = std::filesystem::current_path();
    EXPECT_EQ(cwd, testkit::workDir());
    EXPECT_EQ(std::string(std::getenv("HOME")), testkit::homeDir().string());
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), testkit::dataHome().string());
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), testkit::configHome().string());
    EXPECT_EQ(std::getenv("LOCALAPPDATA"), nullptr);
    testkit::writeFile("leftover.txt", "x"); // must not be seen by the next test
}

TEST(Workdir, StartsEmpty)
{
    // The relative name resolves in this test's own folder. The check means something only when
    // EachTestHasItsOwnFolders ran before it, which is googletest's default order within a suite.
    EXPECT_FALSE(std::filesystem::exists("leftover.txt"));
}

} // namespace
