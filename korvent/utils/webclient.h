#pragma once

#include "korvent/utils/cookies.h"
#include "korvent/utils/http.h"
#include "korvent/utils/valor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace korvent {

/// A file field of a multipart body: the file's bytes, read whole when the body is made, sent as
/// they are under the last component of its path.
struct ArchivoCampo
{
    std::filesystem::path ruta;
};

/// A form field's value: a text (UTF-8), or a file for a multipart body.
using ValorCampo = std::variant<std::string, ArchivoCampo>;
/// The fields of a call, in the caller's order.
using Campos = std::vector<std::pair<std::string, ValorCampo>>;

/// Proxy of a WebClient: none; a mapping with proxy_host, proxy_port and optionally proxy_user and
/// proxy_pass; or the text "[user:password@]host:port". An empty mapping or text means none.
using ProxyWeb = std::variant<std::monostate, Registro, std::string>;

/// The HTTP client a WebClient sends through: its connection options (time-outs, answer size,
/// trusted authorities, proxy) and the request itself. Servers are always verified; redirects are not followed.
class ClienteHttp
{
public:
    explicit ClienteHttp(korvent::http::Options opciones) : mOpciones(std::move(opciones)) {}

    /// Sends one request. @throw http::HttpError when no answer arrives.
    [[nodiscard]] korvent::http::Response request(const std::string& url, const std::string& method,
                                                  const std::string& body, const korvent::http::Headers& headers) const;
    [[nodiscard]] const korvent::http::Options& opciones() const noexcept { return mOpciones; }

private:
    korvent::http::Options mOpciones;
};

/// @brief A small client for form-style exchanges with one web service.
///
/// Each call appends its path parts to `location` (each part percent-encoded as one path segment,
/// so "/", "?", "#" or ".." in a part cannot change the request), sends the fields (in the query
/// for a GET; as a body by `enctype`) with the stored cookies and the referer, stores the answer's
/// headers in `response` and its body in `content`, keeps the cookies it sets, and returns the body
/// whatever the status. With `trace` on every exchange is printed to the standard output, with the
/// values of Cookie, Set-Cookie, Authorization and Proxy-Authorization shown as "***".
class WebClient
{
public:
    /// @param timeout seconds allowed for connecting, for each wait on the server and for a whole
    /// exchange. An answer's body may be as large as http::limite_respuesta().
    /// @param cacert file of trusted authorities; with none, the system's trusted store.
    /// @param proxy a text proxy prints "using proxy" and its settings, never the password.
    /// @throw ValueError for a proxy text that is not "[user:password@]host:port";
    /// KeyError for a proxy mapping without proxy_host or proxy_port.
    explicit WebClient(std::string location, std::optional<std::string> enctype = std::string("multipart/form-data"),
                       bool trace = false, std::optional<std::string> cacert = std::nullopt, long timeout = 30,
                       const ProxyWeb& proxy = {});

    /// @brief One exchange (see the class comment); returns the answer's body.
    /// @throw ValueError or TypeError before anything is sent: a POST whose enctype is neither
    /// encoding, a file field outside a multipart body, a text outside ISO-8859-1 in a multipart
    /// body, a CR or LF in a multipart field name or file name, an unreadable file.
    /// @throw http::HttpError when the exchange fails; response, content and cookies then stay.
    std::string operator()(const std::vector<std::string>& partes = {}, const Campos& campos = {});

    /// @brief The multipart/form-data body of @p campos and its boundary: fifteen "=", 19 random
    /// digits, "==", drawn again while it occurs in the fields. Text goes as ISO-8859-1, files as
    /// their bytes; a '"' in a name or file name is written %22. The body holds bytes.
    /// @throw ValueError, TypeError as for the call.
    static std::pair<std::string, std::string> multipart_encode(const Campos& campos);

    ClienteHttp http;
    std::string location;
    std::optional<std::string> enctype;
    bool trace;
    std::string method = "POST";
    /// Cookies received so far; made when the first answer sets one.
    std::optional<CookieStore> cookies;
    std::optional<std::string> referer;
    /// The last answer's headers, names in lower case, repeated headers joined by ", ".
    std::optional<korvent::http::Headers> response;
    /// The last answer's body.
    std::optional<std::string> content;
    /// The last answer's status code (the client itself never tests it).
    std::optional<long> status;
};

} // namespace korvent
