/*
 * Judges a PNG held in memory by having libpng decode all of it and discarding the pixels.
 * problemaPng() gives libpng one Lectura as both I/O and error pointer: leer() moves through the
 * bytes, fallar() stores the message. An error leaves by longjmp to the single setjmp, which frees
 * libpng's structures and returns the text.
 */
#include "korvent/pdf/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace korvent::pdf {

namespace {

/// The reading state libpng's callbacks share; plain data, since libpng leaves by longjmp.
struct Lectura
{
    const std::string* datos = nullptr;
    std::size_t posicion = 0;
    char error[200] = {};
};

void leer(png_structp png, png_bytep destino, png_size_t cantidad)
{
    auto* lectura = static_cast<Lectura*>(png_get_io_ptr(png));
    if (lectura->posicion + cantidad > lectura->datos->size())
        png_error(png, "el archivo termina antes de tiempo");
    std::memcpy(destino, lectura->datos->data() + lectura->posicion, cantidad);
    lectura->posicion += cantidad;
}

[[noreturn]] void fallar(png_structp png, png_const_charp mensaje)
{
    auto* lectura = static_cast<Lectura*>(png_get_error_ptr(png));
    // Copies at most 199 characters; the zeroed buffer keeps its final 0, so a long message is cut
    // but still terminated.
    std::strncpy(lectura->error, mensaje, sizeof lectura->error - 1);
    png_longjmp(png, 1);
}

void avisar(png_structp, png_const_charp) {}

} // namespace

std::string problemaPng(const std::string& datos)
{
    Lectura lectura;
    lectura.datos = &datos;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &lectura, fallar, avisar);
    if (!png)
        return "libpng no pudo empezar la lectura";
    png_infop info = png_create_info_struct(png);
    // Declared before setjmp, so the jump back skips no destructor.
    std::vector<png_byte> fila;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return lectura.error[0] != 0 ? lectura.error : "libpng no pudo leer la imagen";
    }
    png_set_read_fn(png, &lectura, leer);
    png_read_info(png, info);
    // Seven passes for an interlaced image, one otherwise.
    const int pasadas = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    fila.resize(png_get_rowbytes(png, info));
    const png_uint_32 alto = png_get_image_height(png, info);
    for (int p = 0; p < pasadas; ++p)
        for (png_uint_32 y = 0; y < alto; ++y)
            png_read_row(png, fila.data(), nullptr);
    // Reads the chunks after the pixels too, so damage there is also reported.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
}

} // namespace korvent::pdf
