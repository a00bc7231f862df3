// The fixed-width record reader: each line of the input read with a layout of every field kind
// (whole numbers, amounts with implied decimals, texts, dates), then written back.
#include "korvent/utils/errores.h"
#include "korvent/utils/registros_fijos.h"

#include <cstdint>
#include <string_view>

namespace {

const korvent::utils::Formato& formato()
{
    static const korvent::utils::Formato f = {
        {"tipo_reg", 1, "N"},      {"fecha_cbte", 8, "A"},     {"tipo_cbte", 3, "N"}, {"imp_total", 15, "I", 2},
        {"nombre", 20, "A"},       {"cotizacion", 10, "I", 6}, {"cantidad", 5, "N"},  {"obs", 0, "A"},
        {"imp_total", 15, "I", 3}, {"fecha_vto", 8, "A"}};
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view texto(reinterpret_cast<const char*>(data), size);
    while (!texto.empty()) {
        const std::size_t fin = std::min(texto.find('\n'), texto.size());
        try {
            const korvent::Registro r = korvent::utils::leer(texto.substr(0, fin), formato(), true);
            (void)korvent::utils::escribir(r, formato(), true);
        } catch (const korvent::Error&) {
        }
        texto.remove_prefix(std::min(fin + 1, texto.size()));
    }
    return 0;
}
