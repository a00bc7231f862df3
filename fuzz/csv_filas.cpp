// CSV text read row by row as the command-line drivers read their input files: every row read
// must come back unchanged when it is written and read again.
#include "korvent/utils/csv.h"
#include "korvent/utils/errores.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separador = (data[0] & 1) != 0 ? ';' : ',';
    std::istringstream entrada(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    korvent::csv::Lector lector(entrada, separador);
    try {
        while (const auto fila = lector.siguiente()) {
            std::istringstream escrita(korvent::csv::fila(*fila, separador));
            korvent::csv::Lector relector(escrita, separador);
            const auto leida = relector.siguiente();
            if (!leida || *leida != *fila || relector.siguiente())
                std::abort();
        }
    } catch (const korvent::ValueError&) { // a quoted field left open at the end
    }
    return 0;
}
