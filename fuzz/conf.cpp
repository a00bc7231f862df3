// The settings-file reader: the input as a Latin-1 INI file, then every entry of every section read
// with its references expanded.
#include "korvent/utils/conf.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/texto.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    korvent::SafeConfigParser config;
    try {
        config.read_string(korvent::latin1AUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const korvent::Error&) {
        return 0;
    }
    for (const auto& seccion : config.sections()) {
        try {
            for (const auto& [clave, valor] : config.items(seccion))
                (void)config.get(seccion, clave);
        } catch (const korvent::Error&) {
        }
    }
    return 0;
}
