#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

/// One request as the fake server received it.
struct RecordedRequest
{
    std::string method;
    std::string path;   ///< without the query
    std::string target; ///< path and query as sent
    std::multimap<std::string, std::string> params;
    std::multimap<std::string, std::string> headers; ///< names as sent
    std::string body;

    [[nodiscard]] std::string header(const std::string& name) const; ///< "" when absent (case-insensitive)
};

/// What the fake server answers.
struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    /// Drop the connection with a TCP reset after reading the request, answering nothing.
    bool reset = false;
    /// Close the connection in order after reading the request, answering nothing (plain HTTP).
    bool hangUp = false;
    /// Wait this long before answering.
    std::chrono::milliseconds delay{0};
    /// Announce this Content-Length but send only the body, then close: a short body.
    std::optional<std::size_t> declaredLength;
    /// Send the body in chunks, announcing no length.
    bool chunked = false;
    /// Send the body (64 KiB of "x" when empty) over and over, in chunks, until the client hangs up.
    bool endless = false;
    /// Send the body (one "x" when empty) one byte at a time with this pause before each, over and
    /// over, in chunks, until the client hangs up: never silent long, never done.
    std::chrono::milliseconds trickle{0};
};

using Handler = std::function<Reply(const RecordedRequest&)>;

/// A loopback HTTP or HTTPS server for tests (127.0.0.1 only, a free port), with scripted answers
/// and a record of what it received. HTTPS uses the test CA's server certificate (testCa()), or a
/// self-signed one nobody trusts. Unrouted requests get 404.
class FakeServer
{
public:
    /// HttpRaw: plain HTTP through a minimal server of our own that records every body byte for
    /// byte, multipart bodies included (the others hand multipart bodies to the library's parser,
    /// which keeps no raw copy). It answers one connection at a time and closes each.
    enum class Scheme { Http, Https, HttpsUntrusted, HttpRaw };

    explicit FakeServer(Scheme scheme = Scheme::Http);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    /// Answers every @p method request for @p path (exact path, no query) with @p handler.
    void on(const std::string& method, const std::string& path, Handler handler);
    /// Answers with the same reply every time.
    void reply(const std::string& method, const std::string& path, Reply reply);
    /// Answers with the queued replies one after the other; the last one repeats.
    void replySequence(const std::string& method, const std::string& path, std::vector<Reply> replies);

    [[nodiscard]] int port() const noexcept;
    /// "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    [[nodiscard]] std::string baseUrl() const;
    /// The CA file a client must trust to reach this server over HTTPS.
    [[nodiscard]] std::string caFile() const;

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t count(const std::string& path) const;
    void clearRequests();
    /// Body bytes written so far by endless and trickling replies.
    [[nodiscard]] std::uint64_t streamedBytes() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace testkit
