// The QR image in the format asked for: zint writes its own raster formats, libjpeg the JPEG.
#include "korvent/vantrel/imagen.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/temporal.h"
#include "korvent/utils/valor.h"

#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include <jpeglib.h>

namespace korvent::vantrel {

namespace {

/// A raster format zint writes, and the file suffix by which zint tells it.
struct FormatoZint
{
    std::string_view nombre;
    std::string_view sufijo;
};
constexpr FormatoZint kFormatosZint[] = {
    {"PNG", ".png"}, {"GIF", ".gif"}, {"BMP", ".bmp"}, {"PCX", ".pcx"}, {"TIFF", ".tif"}};

std::string mayusculas(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

/// A file removed when it goes.
struct Borrar
{
    std::string ruta;
    ~Borrar() { std::remove(ruta.c_str()); }
};

// The image file is written whole and renamed into place, never through a link at its name. A
// file already there (such as the private one CrearArchivo made) keeps its permissions.
void escribirArchivo(const std::string& archivo, const std::string& bytes)
{
    std::error_code ec;
    const auto estado = std::filesystem::symlink_status(archivos::rutaUtf8(archivo), ec);
    const unsigned modo = !ec && std::filesystem::is_regular_file(estado)
                              ? static_cast<unsigned>(estado.permissions() & std::filesystem::perms::all)
                              : 0666U;
    archivos::escribir(archivo, bytes, {.modo = modo});
}

void imprimirConZint(zint_symbol& s, const std::string& ruta)
{
    if (ruta.size() >= sizeof(s.outfile))
        throw RuntimeError("Ruta demasiado larga para la imagen QR: " + ruta);
    std::strncpy(s.outfile, ruta.c_str(), sizeof(s.outfile) - 1);
    if (ZBarcode_Print(&s, 0) >= ZINT_ERROR)
        throw RuntimeError("No se pudo escribir la imagen QR " + ruta + ": " + s.errtxt);
}

/// libjpeg reports its errors by calling error_exit, which must not return: it jumps back to the
/// compressor's set-up. The state lives on the heap, so the jump leaves nothing indeterminate.
struct EstadoJpeg
{
    jpeg_compress_struct compresor{};
    jpeg_error_mgr errores{};
    std::jmp_buf salto{};
    char mensaje[JMSG_LENGTH_MAX] = {};
    unsigned char* memoria = nullptr;
    unsigned long largo = 0;

    ~EstadoJpeg()
    {
        jpeg_destroy_compress(&compresor);
        std::free(memoria);
    }
};

[[noreturn]] void salirJpeg(j_common_ptr c)
{
    auto* estado = static_cast<EstadoJpeg*>(c->client_data);
    (*c->err->format_message)(c, estado->mensaje);
    std::longjmp(estado->salto, 1);
}

// The symbol's raster as JPEG bytes (quality 75).
std::string jpeg(zint_symbol& s)
{
    if (ZBarcode_Buffer(&s, 0) >= ZINT_ERROR)
        throw RuntimeError(std::string("No se pudo dibujar la imagen QR: ") + s.errtxt);
    const auto estado = std::make_unique<EstadoJpeg>();
    jpeg_compress_struct& c = estado->compresor;
    c.err = jpeg_std_error(&estado->errores);
    estado->errores.error_exit = salirJpeg;
    if (setjmp(estado->salto) != 0)
        throw RuntimeError(std::string("No se pudo escribir la imagen JPEG: ") + estado->mensaje);
    jpeg_create_compress(&c);
    c.client_data = estado.get();
    jpeg_mem_dest(&c, &estado->memoria, &estado->largo);
    c.image_width = static_cast<JDIMENSION>(s.bitmap_width);
    c.image_height = static_cast<JDIMENSION>(s.bitmap_height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_start_compress(&c, TRUE);
    const std::size_t fila = static_cast<std::size_t>(s.bitmap_width) * 3;
    while (c.next_scanline < c.image_height) {
        JSAMPROW linea = s.bitmap + static_cast<std::size_t>(c.next_scanline) * fila;
        jpeg_write_scanlines(&c, &linea, 1);
    }
    jpeg_finish_compress(&c);
    return std::string(reinterpret_cast<const char*>(estado->memoria), estado->largo);
}

} // namespace

void escribirImagen(zint_symbol& s, const std::string& archivo, const std::string& formato)
{
    const std::string nombre = mayusculas(formato);
    if (nombre == "JPEG") {
        escribirArchivo(archivo, jpeg(s));
        return;
    }
    const auto* zint = std::find_if(std::begin(kFormatosZint), std::end(kFormatosZint),
                                    [&nombre](const FormatoZint& f) { return f.nombre == nombre; });
    if (zint == std::end(kFormatosZint))
        throw ValueError("Formato de imagen desconocido: " + reprTexto(formato)
                         + " (se admiten PNG, JPEG, GIF, BMP, PCX y TIFF)");
    // zint writes the file it is given in place (through a link too) and tells the format by the
    // suffix: it draws in a private temporary file, which is then written whole at its place.
    const Borrar intermedio{temporal::crear("qr_", zint->sufijo)};
    imprimirConZint(s, intermedio.ruta);
    escribirArchivo(archivo, archivos::leer(intermedio.ruta));
}

} // namespace korvent::vantrel
