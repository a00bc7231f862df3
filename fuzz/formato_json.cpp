// The JSON interchange reader: bytes in any of the encodings it tells apart. Records it gives back
// must write as JSON that reads back to the same text.
#include "korvent/formatos/formato_json.h"
#include "fuzz/carpeta_propia.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace json = korvent::formatos::formato_json;
    static const std::string ruta = (fuzz::carpetaPropia("json") / "registros.json").string();
    std::ofstream(ruta, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        const auto registros = json::leer(ruta);
        json::escribir(registros, ruta);
        const std::string escrito =
            json::texto(korvent::Valor(korvent::Valor::Lista(registros.begin(), registros.end())));
        const auto otra = json::leer(ruta);
        if (json::texto(korvent::Valor(korvent::Valor::Lista(otra.begin(), otra.end()))) != escrito)
            std::abort();
    } catch (const korvent::ValueError&) {
    }
    return 0;
}
