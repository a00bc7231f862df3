#pragma once

#include "korvent/utils/http.h"

#include <string>

namespace korvent::soap {

/// What a transport answers: the response headers and body (and the HTTP status, 200 for replays).
struct RespuestaHttp
{
    http::Headers headers;
    std::string body;
    long status = 200;
};

/// @brief How a SOAP client sends its requests. Replaceable per client (LoadTestXML installs a replay).
class Transporte
{
public:
    virtual ~Transporte() = default;
    /// Sends one request. @throw http::HttpError (or another korvent::Error) when no answer arrives.
    virtual RespuestaHttp request(const std::string& location, const std::string& method, const std::string& body,
                                  const http::Headers& headers) = 0;
};

/// @brief The HTTP(S) transport over libcurl: server verification always on, the package's cipher
/// list for TLS 1.2 and earlier, the client's time-out, proxy and CA.
class CurlTransporte : public Transporte
{
public:
    explicit CurlTransporte(http::Options options) : mOptions(std::move(options)) {}
    RespuestaHttp request(const std::string& location, const std::string& method, const std::string& body,
                          const http::Headers& headers) override;
    [[nodiscard]] const http::Options& options() const noexcept { return mOptions; }

private:
    http::Options mOptions;
};

/// @brief The replay transport: every request gets the stored answer, whatever it sends.
class DummyHTTP : public Transporte
{
public:
    explicit DummyHTTP(std::string respuesta) : xml_response(std::move(respuesta)) {}
    RespuestaHttp request(const std::string& location, const std::string& method, const std::string& body,
                          const http::Headers& headers) override;

    std::string xml_response;
};

/// @brief The transport selector: makes the named transport the one of every SOAP client created
/// afterwards in the process and returns its version text. Known name: "curl".
/// @throw LookupError for any other name.
std::string seleccionar_transporte(const std::string& nombre);
/// The name of the transport selected for new clients ("curl").
std::string transporte_seleccionado();

} // namespace korvent::soap
