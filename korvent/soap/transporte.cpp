/*
 * Answers SOAP requests in one of two ways: over HTTP through http::perform with the options given
 * at construction, or by replaying a stored text without looking at the request. The process-wide
 * transport name lives apart from both, in a function-local static.
 */
#include "korvent/soap/transporte.h"

#include "korvent/utils/errores.h"

namespace korvent::soap {

namespace {

std::string& seleccionado()
{
    static std::string nombre = "curl";
    return nombre;
}

} // namespace

RespuestaHttp CurlTransporte::request(const std::string& location, const std::string& method, const std::string& body,
                                      const http::Headers& headers)
{
    auto r = http::perform(http::Request{method, location, headers, body}, mOptions);
    return RespuestaHttp{std::move(r.headers), std::move(r.body), r.status};
}

RespuestaHttp DummyHTTP::request(const std::string&, const std::string&, const std::string&, const http::Headers&)
{
    return RespuestaHttp{{}, xml_response, 200};
}

std::string seleccionar_transporte(const std::string& nombre)
{
    // The name is checked before it is stored, so a rejected one leaves the earlier selection in
    // place.
    if (nombre != "curl")
        throw LookupError("transporte HTTP desconocido: " + nombre);
    seleccionado() = nombre;
    return http::version();
}

std::string transporte_seleccionado()
{
    return seleccionado();
}

} // namespace korvent::soap
