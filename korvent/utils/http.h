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
    /// Whole request time limit in seconds; 0 means no limit.
    long timeoutSeconds = 30;
    /// Time limit in seconds for making the connection (TLS handshake included); 0 keeps libcurl's own.
    long connectTimeoutSeconds = 0;
    /// Stall limit: the request fails when no byte moves for this many seconds, however long the
    /// whole transfer takes (0: no stall limit). Waiting for the answer's first byte counts as a stall.
    long stallSeconds = 0;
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

/// Progress of a download: bytes received so far and the announced total (0 when unknown).
/// Return false to cancel; the download then fails with an HttpError whose cancelado() is true.
using Progress = std::function<bool(std::uint64_t received, std::uint64_t total)>;
/// Receives each chunk of a streamed body.
using Sink = std::function<void(const char* data, std::size_t size)>;
/// Receives a streamed answer's status and headers (body still empty) before its first body chunk,
/// so a caller can refuse the answer before it writes anything. What it throws stops the transfer.
using Head = std::function<void(const Response& head)>;

/// Sends @p request and returns the whole answer. @throw HttpError when no answer arrives.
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
