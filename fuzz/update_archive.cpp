// The update archive's checks and unpacking. The first byte chooses how the archive is made: odd,
// the rest of the input is the ZIP file itself; even, a ZIP is packed from members the input
// describes (name length, name, Unix mode in two bytes, content length, content; repeated), so
// names and file types reach the checks. Either way it is unpacked into a fresh folder, and
// nothing may be written outside that folder, nor any link made.
#include "fuzz/carpeta_propia.h"
#include "updater/updatearchive.h"

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void escribirCrudo(const fs::path& zip, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Packs the described members; what does not fit the description is left out.
void empaquetar(const fs::path& zip, const std::uint8_t* data, std::size_t size)
{
    int error = 0;
    zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr)
        std::abort();
    std::size_t i = 0;
    for (int miembros = 0; miembros < 32 && i < size; ++miembros) {
        const std::size_t largoNombre = data[i++];
        if (i + largoNombre + 3 > size)
            break;
        const std::string nombre(reinterpret_cast<const char*>(data + i), largoNombre);
        i += largoNombre;
        const zip_uint32_t modo = (zip_uint32_t{data[i]} << 8) | data[i + 1];
        i += 2;
        const std::size_t declarado = data[i++];
        const std::size_t largo = std::min(declarado, size - i);
        zip_source_t* fuente = zip_source_buffer(z, data + i, largo, 0);
        i += largo;
        if (fuente == nullptr)
            std::abort();
        const zip_int64_t indice = zip_file_add(z, nombre.c_str(), fuente, ZIP_FL_ENC_UTF_8);
        if (indice < 0) {
            zip_source_free(fuente);
            continue;
        }
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(indice), 0, ZIP_OPSYS_UNIX, modo << 16);
    }
    if (zip_close(z) != 0)
        zip_discard(z);
}

// Everything under the root is the archive or lies in the destination folder, and no link exists.
void comprobar(const fs::path& zip, const fs::path& destino)
{
    for (auto it = fs::recursive_directory_iterator(fuzz::carpetaPropia("update"));
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path p = it->path();
        if (fs::is_symlink(fs::symlink_status(p)))
            std::abort();
        if (p == zip || p == destino)
            continue;
        const auto relativo = p.lexically_relative(destino);
        if (relativo.empty() || *relativo.begin() == "..")
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const fs::path zip = fuzz::carpetaPropia("update") / "update.zip";
    const fs::path destino = fuzz::carpetaPropia("update") / "update";
    if ((data[0] & 1) != 0)
        escribirCrudo(zip, data + 1, size - 1);
    else
        empaquetar(zip, data + 1, size - 1);
    try {
        updatearchive::unpack(QString::fromStdString(zip.string()), QString::fromStdString(destino.string()),
                              {.maxTotalBytes = 1 << 20, .maxEntries = 64});
    } catch (const UpdateError&) {
    }
    comprobar(zip, destino);
    fs::remove_all(destino);
    fs::remove(zip);
    return 0;
}
