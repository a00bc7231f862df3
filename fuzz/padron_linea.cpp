// One line of the taxpayer registry file, as the load reads it: Windows-1252 bytes (here taken
// as Latin-1) read by the registry's fixed-width layout.
#include "korvent/padron/padron.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/registros_fijos.h"
#include "korvent/utils/texto.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string linea = korvent::latin1AUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const korvent::Registro fila = korvent::utils::leer(linea, korvent::padron::FORMATO);
        // One key per field, numbers as whole numbers or none, the rest text or none.
        if (fila.size() != korvent::padron::FORMATO.size())
            std::abort();
        for (const auto& campo : korvent::padron::FORMATO) {
            const korvent::Valor& v = fila.at(campo.nombre);
            const bool numerico = campo.tipo == korvent::utils::N;
            if (!(v.is_null() || (numerico ? v.is_int() : v.is_text())))
                std::abort();
        }
    } catch (const korvent::ValueError&) { // a field that cannot be read
    }
    return 0;
}
