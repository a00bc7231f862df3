/*
 * Performs blocking HTTP exchanges over libcurl, with one new handle per request. The public calls
 * all end in run(), which sets the options, performs the transfer and turns its outcome into a
 * Response or an exception. During the transfer libcurl calls onHeader(), onBody() and
 * onProgress(), which share one Transfer on run()'s stack. A callback cannot throw through
 * libcurl's C code, so it stores the exception or a flag there and makes libcurl stop; run() looks
 * at these before libcurl's own code. The default body limit is process-wide state, read when an
 * Options is built.
 */
#include "korvent/utils/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

namespace korvent::http {

namespace {

struct CurlDeleter
{
    void operator()(CURL* c) const noexcept { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr std::uint64_t kLimitePorDefecto = std::uint64_t{64} << 20;

// Holds the limit given to set_limite_respuesta(), where 0 means none was given. It is atomic so
// that one thread can change it while another builds its options.
std::atomic<std::uint64_t>& limiteElegido()
{
    static std::atomic<std::uint64_t> bytes{0};
    return bytes;
}

// "64 MiB (67108864 bytes)", or "5000 bytes" for a size that is no whole number of MiB.
std::string tamano(std::uint64_t bytes)
{
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    const std::string exacto = std::to_string(bytes) + " bytes";
    // Zero is tested apart because it also divides evenly and would otherwise read as "0 MiB".
    if (bytes == 0 || bytes % mib != 0)
        return exacto;
    return std::to_string(bytes / mib) + " MiB (" + exacto + ")";
}

void initOnce()
{
    // The global setup must come before any handle is created and run a single time, even when the
    // first requests start on several threads.
    static std::once_flag flag;
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    // The four-iterator form also compares lengths, so a prefix does not match. The casts matter
    // because tolower() is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// State shared with libcurl's callbacks for one transfer.
struct Transfer
{
    Response response;
    CURL* curl = nullptr;
    const Head* head = nullptr;
    bool headSeen = false;
    const Sink* sink = nullptr;
    const Progress* progress = nullptr;
    std::exception_ptr sinkError;
    bool cancelled = false;
    // onBody() keeps received at or below limit, so limit - received cannot wrap around.
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    // Comparing with the room left avoids the overflow that received + len could have. With a
    // limit of 10 and 8 received, a chunk of 2 passes and a chunk of 3 stops the transfer, none of
    // it delivered.
    if (len > t->limit - t->received) {
        t->tooLarge = true;
        return 0; // libcurl stops with a write error; ResponseTooLarge is thrown afterwards
    }
    t->received += len;
    if (t->sink == nullptr) {
        t->response.body.append(data, len);
        return len;
    }
    try {
        // Marked before the call, so the head callback runs at most once. The status has to be
        // fetched here because run() fills it in only after the transfer ends.
        if (!t->headSeen) {
            t->headSeen = true;
            if (t->head != nullptr && *t->head) {
                curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->response.status);
                (*t->head)(t->response);
            }
        }
        (*t->sink)(data, len);
    } catch (...) {
        t->sinkError = std::current_exception();
        return 0; // makes libcurl stop with a write error; the sink's own error is thrown afterwards
    }
    return len;
}

size_t onHeader(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::string line(data, size * n);
    // libcurl passes one header line per call, status lines included. The rest are split at the
    // first colon, so "X-Hora: 10:15" keeps "10:15" whole, and the blank line that ends the
    // headers is skipped for having none.
    if (line.rfind("HTTP/", 0) == 0) {
        t->response.headers.clear(); // a new answer (after a redirect or "100 Continue")
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        t->response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return size * n;
}

int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    bool goOn = true;
    try {
        goOn = (*t->progress)(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total));
    } catch (...) {
        // Shares the slot used by the sink, so run() throws this exception itself and not the
        // cancellation error that a plain false leads to.
        t->sinkError = std::current_exception();
        goOn = false;
    }
    t->cancelled = !goOn;
    return goOn ? 0 : 1;
}

void check(CURLcode code)
{
    if (code != CURLE_OK)
        throw HttpError(code, curl_easy_strerror(code));
}

void applyTls(CURL* c, const Options& options)
{
    // Verification is never turned off: only the trust anchors change.
    check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    // The value 2 makes libcurl require that the certificate match the host name; the peer check
    // alone would accept a valid certificate issued for another host.
    check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!options.caPem.empty()) {
        // The copy flag makes libcurl keep its own bytes. The const_cast is there only because the
        // blob's field is not const.
        curl_blob blob{const_cast<char*>(options.caPem.data()), options.caPem.size(), CURL_BLOB_COPY};
        check(curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob));
    } else if (!options.caFile.empty()) {
        check(curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str()));
    }
    if (!options.cipherList.empty())
        check(curl_easy_setopt(c, CURLOPT_SSL_CIPHER_LIST, options.cipherList.c_str()));
}

void applyProxy(CURL* c, const Options& options)
{
    // Returning without touching the option leaves libcurl free to use its proxy environment
    // variables; setting an empty string would turn proxies off instead.
    if (!options.proxy || options.proxy->host.empty())
        return;
    const auto& p = *options.proxy;
    const std::string address = p.port.empty() ? p.host : p.host + ":" + p.port;
    check(curl_easy_setopt(c, CURLOPT_PROXY, address.c_str()));
    if (!p.user.empty())
        check(curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, p.user.c_str()));
    if (!p.password.empty())
        check(curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, p.password.c_str()));
}

Response run(const Request& request, const Head* onHead, const Sink* sink, const Progress* progress,
             const Options& options)
{
    initOnce();
    CurlPtr curl(curl_easy_init());
    if (!curl)
        throw HttpError(CURLE_FAILED_INIT, "no se pudo iniciar libcurl");
    CURL* c = curl.get();
    Transfer t;
    t.curl = c;
    t.head = onHead;
    t.sink = sink;
    t.progress = progress;
    t.limit = options.maxBodyBytes;

    check(curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()));
    // Without this libcurl may use signals for name-lookup time-outs, which is unsuitable in a
    // program with several threads.
    check(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    // For libcurl 0 means no limit at all, so a value of 0 or less is replaced before it gets
    // there.
    check(curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeoutSeconds > 0 ? options.timeoutSeconds : kPlazoPorDefecto));
    // Refuses an announced length over the limit before the body arrives, while onBody() counts
    // the bytes of answers that announce none. The clamp keeps a huge limit from turning negative
    // in the signed type. A limit of 0 disables this option, yet onBody() still refuses the first
    // byte.
    check(curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(
                               std::min<std::uint64_t>(options.maxBodyBytes, std::numeric_limits<curl_off_t>::max()))));
    check(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds));
    // A rate under 1 byte per second for that long counts as a stall.
    if (options.stallSeconds > 0) {
        check(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
        check(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stallSeconds));
    }
    check(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L));
    check(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
    if (!options.redirectProtocols.empty())
        check(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, options.redirectProtocols.c_str()));
    // The size is set explicitly so that a body with zero bytes in it is sent whole. libcurl keeps
    // only the pointer, so request.body must stay unchanged until the transfer ends.
    if (request.method == "POST" || !request.body.empty()) {
        check(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        check(curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data()));
    }
    // HEAD needs its own option, or libcurl would wait for a body. A custom verb only replaces the
    // word sent: PUT with a body travels as a post named PUT, and GET with a body needs it because
    // the post fields above switched the method to POST.
    if (request.method == "HEAD")
        check(curl_easy_setopt(c, CURLOPT_NOBODY, 1L));
    else if (request.method != "POST" && (request.method != "GET" || !request.body.empty()))
        check(curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str()));

    SlistPtr headers;
    // curl_slist_append() copies the line and returns the list's head, or null on failure with the
    // old list intact, which headers then still frees.
    const auto appendHeader = [&headers](const std::string& line) {
        curl_slist* head = curl_slist_append(headers.get(), line.c_str());
        if (head == nullptr)
            throw HttpError(CURLE_OUT_OF_MEMORY, "sin memoria para las cabeceras");
        if (!headers)
            headers.reset(head); // later appends keep the same head
    };
    // libcurl reads "Name:" as an order to drop that header; the form "Name;" is what sends it
    // with an empty value.
    for (const auto& [name, value] : request.headers)
        appendHeader(value.empty() ? name + ";" : name + ": " + value);
    // libcurl adds "Expect: 100-continue" to large posts; some servers never answer it.
    appendHeader("Expect:");
    check(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));

    applyTls(c, options);
    applyProxy(c, options);

    check(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody));
    check(curl_easy_setopt(c, CURLOPT_WRITEDATA, &t));
    check(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader));
    check(curl_easy_setopt(c, CURLOPT_HEADERDATA, &t));
    // An empty std::function is skipped because calling it would throw. The callback also needs
    // NOPROGRESS set to 0, since libcurl leaves progress reports off by default.
    if (progress != nullptr && *progress) {
        check(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress));
        check(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t));
        check(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    }

    // libcurl's own account of a time-out says which limit ran out (whole request, stall, connect).
    char detalle[CURL_ERROR_SIZE] = "";
    check(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detalle));

    const CURLcode code = curl_easy_perform(c);
    // The order matters: a stop requested by a callback also surfaces as a generic libcurl error,
    // so the stored exception and the size flag are tested before the code. The file-size code
    // covers an answer refused for its announced length.
    if (t.sinkError)
        std::rethrow_exception(t.sinkError);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw ResponseTooLarge(request.url, options.maxBodyBytes);
    if (code != CURLE_OK)
        throw HttpError(
            code,
            std::string(code == CURLE_OPERATION_TIMEDOUT && detalle[0] != '\0' ? detalle : curl_easy_strerror(code))
                + " (" + request.url + ")");
    // Reached for any HTTP status, so a 404 is returned as a normal Response and the caller has to
    // look at status.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
    return std::move(t.response);
}

} // namespace

std::string Response::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsNoCase(key, name))
            return value;
    }
    return {};
}

HttpError::HttpError(int curlCode, std::string message, std::source_location where)
    : Error("HttpError", std::move(message), where), mCode(curlCode)
{}

bool HttpError::conexionPerdida() const
{
    return mCode == CURLE_SEND_ERROR || mCode == CURLE_RECV_ERROR || mCode == CURLE_GOT_NOTHING;
}

bool HttpError::cancelado() const noexcept
{
    return mCode == CURLE_ABORTED_BY_CALLBACK;
}

ResponseTooLarge::ResponseTooLarge(const std::string& url, std::uint64_t limit, std::source_location where)
    : HttpError(CURLE_FILESIZE_EXCEEDED,
                "la respuesta de " + url + " supera el límite de " + tamano(limit) + ": se cortó la transferencia",
                where),
      mLimit(limit)
{}

std::uint64_t limite_respuesta()
{
    if (const auto elegido = limiteElegido().load(); elegido > 0)
        return elegido;
    // The whole text must be a positive number: "5000" is taken, while "5000k", "0" and a number
    // too big for 64 bits fall through to the default.
    if (const char* env = std::getenv("KORVENT_LIMITE_RESPUESTA"); env != nullptr) {
        const std::string_view texto(env);
        std::uint64_t bytes = 0;
        const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), bytes);
        if (error == std::errc() && fin == texto.data() + texto.size() && bytes > 0)
            return bytes;
    }
    return kLimitePorDefecto;
}

void set_limite_respuesta(std::uint64_t bytes)
{
    // Affects options built from now on; an existing Options keeps the limit it was built with.
    limiteElegido() = bytes;
}

Response perform(const Request& request, const Options& options)
{
    // With no sink, onBody() gathers the body in memory.
    return run(request, nullptr, nullptr, nullptr, options);
}

Response stream(const Request& request, const Sink& sink, const Progress& progress, const Options& options)
{
    return run(request, nullptr, &sink, &progress, options);
}

Response stream(const Request& request, const Head& head, const Sink& sink, const Progress& progress,
                const Options& options)
{
    return run(request, &head, &sink, &progress, options);
}

Response get(const std::string& url, const Headers& headers, const Options& options)
{
    return perform(Request{"GET", url, headers, {}}, options);
}

Response post(const std::string& url, std::string body, const Headers& headers, const Options& options)
{
    return perform(Request{"POST", url, headers, std::move(body)}, options);
}

std::string version()
{
    return curl_version();
}

std::string systemCaBundle()
{
    initOnce();
    const auto* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->cainfo != nullptr ? std::string(info->cainfo) : std::string();
}

} // namespace korvent::http
