// A service's answer read into records by the SOAP client, SOAP faults included. The client is
// built once from the electronic-invoice service's description; the input is the answer body of
// the operation whose answer element it names (the first one otherwise).
#include "korvent/soap/soapclient.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

korvent::soap::SoapClient& cliente()
{
    static korvent::soap::SoapClient c(
        korvent::soap::OpcionesCliente{.wsdl = BRANTEL_SOURCE_DIR "/tests/fakes/wsdl/service.asmx.wsdl"});
    return c;
}

const korvent::soap::Operacion& operacion(const std::string& respuesta)
{
    const auto& operaciones = cliente().wsdl().operaciones;
    for (const auto& op : operaciones) {
        if (respuesta.find("<" + op.salida) != std::string::npos
            || respuesta.find(":" + op.salida) != std::string::npos)
            return op;
    }
    return operaciones.front();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string respuesta(reinterpret_cast<const char*>(data), size);
    auto& c = cliente();
    const auto& op = operacion(respuesta);
    c.http = std::make_shared<korvent::soap::DummyHTTP>(std::move(respuesta));
    try {
        const korvent::Valor v = c.call(op.nombre);
        (void)v.repr();
    } catch (const korvent::Error&) {
    }
    return 0;
}
