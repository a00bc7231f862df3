#pragma once

#include "korvent/utils/errores.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A small blocking HTTP(S) client over libcurl, shared by the invoicing package and the shop
/// program. HTTPS servers are always verified (peer and host name); only the trust anchors change.
namespace korvent::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// The whole-request time limit a request gets when its options give none (seconds).
inline constexpr long kPlazoPorDefecto = 30;

/// @brief The largest answer body a request accepts unless its options say otherwise (bytes):
/// 64 MiB, or the environment value KORVENT_LIMITE_RESPUESTA when it holds a positive whole
/// number, or what set_limite_respuesta() gave.
std::uint64_t limite_respuesta();
/// Changes the default body limit for the rest of the process (0 goes back to the default).
void set_limite_respuesta(std::uint64_t bytes);

/// Proxy server; user and password are optional.
struct Proxy
{
    std::string host;
    std::string port;
    std::string user;
    std::string password;
};

/// Connection options of one request.
struct Options
{
    /// Whole request time limit in seconds. Every request has one: 0 or less takes kPlazoPorDefecto.
    long timeoutSeconds = kPlazoPorDefecto;
    /// Time limit in seconds for making the connection (TLS handshake included); 0 keeps libcurl's own.
    long connectTimeoutSeconds = 0;
    /// Stall limit: the request fails when no byte moves for this many seconds, however long the
    /// whole transfer takes (0: only the whole-request limit). Waiting for the first byte counts as a stall.
    long stallSeconds = 0;
    /// Largest answer body accepted, streamed or not: past it the transfer stops with
    /// ResponseTooLarge, and an announced Content-Length over it is refused before the body comes.
    /// A whole answer is held in memory, so this bounds what a request can take.
    std::uint64_t maxBodyBytes = limite_respuesta();
    /// CA certificates (PEM file) that verify the server; with caPem empty as well, the system's trust store.
    std::string caFile;
    /// CA certificates as PEM text; takes the place of caFile.
    std::string caPem;
    std::optional<Proxy> proxy;
    /// OpenSSL cipher list for TLS 1.2 and earlier ("" keeps the library's default).
    std::string cipherList;
    bool followRedirects = false;
    /// Schemes a followed redirect may lead to, comma-separated ("https"); "" keeps libcurl's default.
    std::string redirectProtocols;
};

struct Request
{
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
};

struct Response
{
    long status = 0;
    Headers headers; ///< as received, names as sent by the server
    std::string body;

    /// The first header of that name (case-insensitive), "" when absent.
    [[nodiscard]] std::string header(const std::string& name) const;
};

/// @brief A failed exchange: libcurl's code and its text (no HTTP status is a failure here).
class HttpError : public Error
{
public:
    HttpError(int curlCode, std::string message, std::source_location where = std::source_location::current());
    [[nodiscard]] std::string module() const override { return "korvent.utils.http"; }
    [[nodiscard]] int curlCode() const noexcept { return mCode; }
    /// A failed send, a failed receive or an empty reply: the peer dropped the connection.
    [[nodiscard]] bool conexionPerdida() const override;
    /// The request was stopped by the progress callback.
    [[nodiscard]] bool cancelado() const noexcept;

private:
    int mCode;
};

/// @brief The answer's body passed the request's maxBodyBytes: the transfer was stopped there.
/// Its curlCode() is libcurl's "maximum file size exceeded" (63).
class ResponseTooLarge : public HttpError
{
public:
    ResponseTooLarge(const std::string& url, std::uint64_t limit,
                     std::source_location where = std::source_location::current());
    [[nodiscard]] std::uint64_t limit() const noexcept { return mLimit; }

private:
    std::uint64_t mLimit;
};

/// Progress of a download: bytes received so far and the announced total (0 when unknown).
/// Return false to cancel; the download then fails with an HttpError whose cancelado() is true.
using Progress = std::function<bool(std::uint64_t received, std::uint64_t total)>;
/// Receives each chunk of a streamed body.
using Sink = std::function<void(const char* data, std::size_t size)>;
/// Receives a streamed answer's status and headers (body still empty) before its first body chunk,
/// so a caller can refuse the answer before it writes anything. What it throws stops the transfer.
using Head = std::function<void(const Response& head)>;

/// Sends @p request and returns the whole answer. @throw HttpError when no answer arrives;
/// ResponseTooLarge when its body passes the limit.
Response perform(const Request& request, const Options& options = {});
/// Sends @p request and streams the answer body into @p sink (response.body stays empty).
/// @throw HttpError when no answer arrives or @p progress cancels; what @p sink throws passes through.
Response stream(const Request& request, const Sink& sink, const Progress& progress = {}, const Options& options = {});
/// The same, calling @p head once the final answer's status and headers are in, before the first
/// body chunk. An answer without a body never reaches @p head: its caller reads the returned Response.
Response stream(const Request& request, const Head& head, const Sink& sink, const Progress& progress,
                const Options& options = {});

Response get(const std::string& url, const Headers& headers = {}, const Options& options = {});
Response post(const std::string& url, std::string body, const Headers& headers = {}, const Options& options = {});

/// libcurl's version text ("libcurl/7.88.1 OpenSSL/3.0.x ...").
std::string version();

/// The system's CA bundle file, or "" when libcurl was built without one.
std::string systemCaBundle();

} // namespace korvent::http
