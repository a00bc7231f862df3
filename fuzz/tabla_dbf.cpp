// The dBase table reader: the input is the .dbf and, so that memo block numbers find text, also
// its .dbt. Every record of a table that opens must read or fail with the reader's own error.
#include "fuzz/carpeta_propia.h"
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string base = (fuzz::carpetaPropia("tabla") / "tabla").string();
    for (const char* ext : {".dbf", ".dbt"})
        std::ofstream(base + ext, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        const auto tabla = korvent::dbase::Tabla::abrir(base + ".dbf");
        for (std::size_t n = 0; n < tabla.registros() && n < 1000; ++n) {
            try {
                (void)tabla.borrado(n);
                (void)tabla.leer(n);
            } catch (const korvent::ValueError&) {
            }
        }
    } catch (const korvent::Error&) {
    }
    return 0;
}
