// A folder of the fuzz run's own under the temporary folder: made on first use (private to the
// user, its name unguessable), and removed with everything in it when the run ends, so that the
// suite's many runs leave nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace fuzz {

inline const std::filesystem::path& carpetaPropia(const char* nombre)
{
    struct Carpeta
    {
        std::filesystem::path ruta;
        ~Carpeta()
        {
            std::error_code ec;
            std::filesystem::remove_all(ruta, ec);
        }
    };
    static const Carpeta carpeta{[nombre] {
        std::string patron =
            (std::filesystem::temp_directory_path() / ("brantel-fuzz-" + std::string(nombre) + "-XXXXXX")).string();
        if (::mkdtemp(patron.data()) == nullptr)
            std::abort();
        return std::filesystem::path(patron);
    }()};
    return carpeta.ruta;
}

} // namespace fuzz
