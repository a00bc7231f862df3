// The service-description reader: the input as a WSDL file from which a SOAP client is built; each
// operation is described and called once with a minimal answer of its own answer element.
#include "fuzz/carpeta_propia.h"
#include "korvent/soap/soapclient.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string archivo = (fuzz::carpetaPropia("wsdl") / "servicio.wsdl").string();
    {
        std::ofstream out(archivo, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    try {
        korvent::soap::SoapClient c(korvent::soap::OpcionesCliente{.wsdl = archivo});
        int llamadas = 0;
        for (const auto& op : c.wsdl().operaciones) {
            if (++llamadas > 8)
                break;
            (void)c.help(op.nombre);
            c.http = std::make_shared<korvent::soap::DummyHTTP>(
                "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><" + op.salida
                + "><a>1</a><b>x</b></" + op.salida + "></s:Body></s:Envelope>");
            try {
                (void)c.call(op.nombre, {{"a", korvent::Valor(1)}});
            } catch (const korvent::Error&) {
            }
        }
    } catch (const korvent::Error&) {
    }
    return 0;
}
