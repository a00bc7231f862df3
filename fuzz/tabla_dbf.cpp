// The dBase table reader: the input is the .dbf and, so that memo block numbers find text, also
// its .dbt. Every record of a table that opens must read or fail with the reader's own error.
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// The table's two files, removed when the run ends.
struct Archivos
{
    std::string base = (std::filesystem::temp_directory_path() / ("fuzz-tabla-" + std::to_string(::getpid()))).string();
    ~Archivos()
    {
        std::error_code ec;
        std::filesystem::remove(base + ".dbf", ec);
        std::filesystem::remove(base + ".dbt", ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Archivos archivos;
    const std::string& base = archivos.base;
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
