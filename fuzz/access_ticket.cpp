// The access ticket: taken by the invoice clients (SetTicketAcceso), read back from the ticket
// cache, and its expiration time tested (from the ticket, and the input's first line as one).
#include "fuzz/carpeta_propia.h"
#include "korvent/wsaa/cache.h"
#include "korvent/wsaa/wsaa.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string texto(reinterpret_cast<const char*>(data), size);
    korvent::wsaa::WSAA ws;
    ws.LanzarExcepciones = false;
    (void)ws.SetTicketAcceso(texto);
    if (ws.AnalizarXml(texto))
        (void)ws.Expirado();
    const std::string linea = texto.substr(0, texto.find('\n'));
    if (!linea.empty())
        (void)ws.Expirado(linea);

    // Written plainly: the cache's own writer syncs to disk, which would be most of the time spent.
    static const std::string archivo = (fuzz::carpetaPropia("ta") / "TA-fuzz.xml").string();
    std::ofstream(archivo, std::ios::binary | std::ios::trunc) << texto;
    if (const auto guardado = korvent::wsaa::cache::vigente(archivo); guardado && *guardado != texto)
        std::abort();
    return 0;
}
