// MercadoPago's answer to a payment order, as it comes from the network: the first byte picks the
// HTTP status, the rest is the body. It is read into a payment link, nothing, or a refusal.
#include "sales/mercadopagoapi.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr long kEstados[] = {200, 201, 400, 401, 404, 500};
    const long status = kEstados[data[0] % (sizeof kEstados / sizeof kEstados[0])];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        // A link comes only from a created preference (201).
        if (MercadoPagoAPI::leer_respuesta(status, body) && status != 201)
            std::abort();
    } catch (const ErrorMercadoPago& e) {
        // A refusal always says why.
        if (std::string(e.what()).empty())
            std::abort();
    }
    return 0;
}
