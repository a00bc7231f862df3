// The XML helpers of the invoicing clients: AnalizarXml on any text, then ObtenerTagXml walking
// names and positions found in the document itself.
#include "korvent/utils/basews.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string texto(reinterpret_cast<const char*>(data), size);
    korvent::BaseWS ws;
    ws.LanzarExcepciones = false;
    if (texto.empty() || !ws.AnalizarXml(texto))
        return 0;
    // The names of the document's own tags (a failed lookup reads source files for its trace,
    // so only one name is looked up that may be missing).
    std::vector<std::string> nombres = {"credentials"};
    for (std::size_t i = 0; i < texto.size() && nombres.size() < 8;) {
        const auto inicio = texto.find('<', i);
        if (inicio == std::string::npos)
            break;
        const auto fin = texto.find_first_of(" />\t\r\n", inicio + 1);
        nombres.push_back(texto.substr(inicio + 1, fin == std::string::npos ? std::string::npos : fin - inicio - 1));
        i = fin == std::string::npos ? texto.size() : fin;
    }
    for (const auto& nombre : nombres) {
        (void)ws.ObtenerTagXml(nombre);
        (void)ws.ObtenerTagXml(nombre, -1, nombre);
    }
    (void)ws.ObtenerTagXml(std::vector<korvent::PasoXml>{});
    return 0;
}
