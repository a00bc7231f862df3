// The dBase table reader: the input is a table file and its memo file (the first two bytes give the
// table's length), opened and read record by record.
#include "korvent/utils/dbase.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path& carpeta()
{
    static const fs::path path = [] {
        const auto p = fs::temp_directory_path() / ("brantel-fuzz-dbase-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

void escribir(const fs::path& archivo, const std::uint8_t* data, std::size_t size)
{
    std::ofstream(archivo, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t largo = std::min<std::size_t>((std::size_t{data[0]} << 8) | data[1], size - 2);
    escribir(carpeta() / "tabla.dbf", data + 2, largo);
    escribir(carpeta() / "tabla.dbt", data + 2 + largo, size - 2 - largo);
    try {
        const auto tabla = korvent::dbase::Tabla::abrir((carpeta() / "tabla.dbf").string());
        for (std::size_t i = 0; i < tabla.registros() && i < 256; ++i) {
            try {
                (void)tabla.borrado(i);
                (void)tabla.leer(i);
            } catch (const korvent::Error&) {
            }
        }
    } catch (const korvent::Error&) {
    }
    return 0;
}
