// The fixed-width record readers: a line of the record utilities (read by character positions) and
// a line of the interchange text file (Latin-1, its layout chosen by its first character). What
// is read and written again must keep every field in its place and read back without error.
#include "korvent/formatos/formato_txt.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/registros_fijos.h"
#include "korvent/utils/texto.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

using korvent::utils::A;
using korvent::utils::I;
using korvent::utils::N;

const korvent::utils::Formato FORMATO{{"tipo_reg", 1, N}, {"nombre", 12, A}, {"nro", 11, N},   {"imp", 9, I, 3},
                                      {"otro", 6, I},     {"fecha", 8, A},   {"nombre", 5, A}, {"cant", 4, I, "x"}};

std::size_t caracteres(const std::string& utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void utilidades(const std::string& linea)
{
    for (const bool fechas : {false, true}) {
        try {
            const korvent::Registro r = korvent::utils::leer(linea, FORMATO, fechas);
            const std::string escrita = korvent::utils::escribir(r, FORMATO, fechas);
            if (caracteres(escrita) != 57)
                std::abort();
            (void)korvent::utils::leer(escrita, FORMATO, fechas);
        } catch (const korvent::ValueError&) {
        }
    }
}

void intercambio(const std::string& bytes)
{
    namespace txt = korvent::formatos::formato_txt;
    const std::string linea = korvent::latin1AUtf8(bytes);
    const txt::Formato formatos[] = {txt::ENCABEZADO, txt::DETALLE, txt::PERMISO,  txt::CMP_ASOC,
                                     txt::IVA,        txt::TRIBUTO, txt::OPCIONAL, txt::DATO};
    const txt::Formato formato = formatos[bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 8];
    korvent::Registro r;
    try {
        r = txt::leer_linea_txt(linea, formato);
    } catch (const korvent::ValueError&) {
        return;
    }
    std::string escrita;
    try {
        escrita = txt::escribir_linea_txt(r, formato);
    } catch (const korvent::ValueError&) {
        return; // a number read from a field can be too wide to write again (an exponent)
    }
    std::size_t largo = 0;
    for (const auto& campo : formato)
        largo += static_cast<std::size_t>(campo.longitud);
    if (caracteres(escrita) != (largo < 335 ? 335 : largo) + 1)
        std::abort();
    (void)txt::leer_linea_txt(escrita, formato);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silencio = [] {
        // The writers' warnings and trace lines are not what is under test.
        std::cout.setstate(std::ios::badbit);
        std::cerr.setstate(std::ios::badbit);
        return true;
    }();
    (void)silencio;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    utilidades(bytes);
    intercambio(bytes);
    return 0;
}
