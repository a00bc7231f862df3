/*
 * Stores texts in fixed-size blocks of a file and finds them again by number: agregar() returns
 * the block a text starts at, and leer() takes that number back. crear() and abrir() hand the open
 * FILE to an ArchivoMemo, whose mProximo mirrors the counter in the header. Each append moves both
 * forward, and cerrar() ends the object's use, since it leaves no open file behind.
 */
#include "korvent/utils/dbase_memo.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/errores.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace korvent::dbase {

namespace {

constexpr std::size_t BLOQUE = 512;
constexpr char FIN_DE_TEXTO = 0x1A;

[[noreturn]] void fallaDeArchivo(const std::string& ruta)
{
    throw archivos::errorDeArchivo(errno, "'" + ruta + "'");
}

void escribirEn(std::FILE* archivo, std::uint64_t posicion, std::string_view bytes, const std::string& ruta)
{
    if (std::fseek(archivo, static_cast<long>(posicion), SEEK_SET) != 0
        || std::fwrite(bytes.data(), 1, bytes.size(), archivo) != bytes.size())
        fallaDeArchivo(ruta);
}

// Shifts pick the bytes from the lowest up, whatever the machine's byte order: 300 (0x12C) becomes
// 2C 01 00 00.
std::string numeroLE(std::uint32_t n)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

ArchivoMemo::ArchivoMemo(std::string ruta, std::FILE* archivo, std::uint32_t proximo)
    : mRuta(std::move(ruta)), mArchivo(archivo), mProximo(proximo)
{}

ArchivoMemo ArchivoMemo::crear(const std::string& ruta)
{
    // A new file of its own, never one a link at its name points to.
    const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::FILE* archivo = fd < 0 ? nullptr : ::fdopen(fd, "w+b");
    if (fd >= 0 && !archivo)
        ::close(fd);
    if (!archivo)
        fallaDeArchivo(ruta);
    // The object owns the file from here on, so a throw while the header is written still closes
    // it.
    ArchivoMemo memo(ruta, archivo, 1);
    std::string encabezado(BLOQUE, '\0');
    encabezado.replace(0, 4, numeroLE(1));
    encabezado[16] = 0x03;
    escribirEn(archivo, 0, encabezado, ruta);
    return memo;
}

ArchivoMemo ArchivoMemo::abrir(const std::string& ruta, bool escritura)
{
    std::FILE* archivo = std::fopen(ruta.c_str(), escritura ? "r+b" : "rb");
    if (!archivo)
        fallaDeArchivo(ruta);
    ArchivoMemo memo(ruta, archivo, 0);
    std::array<unsigned char, 4> cabeza{};
    if (std::fread(cabeza.data(), 1, cabeza.size(), archivo) != cabeza.size())
        throw ValueError("El archivo de memos " + ruta + " no tiene encabezado");
    // The top byte is widened to unsigned before its shift; as an int, a value from 0x80 up would
    // reach the sign bit.
    memo.mProximo = static_cast<std::uint32_t>(cabeza[0] | (cabeza[1] << 8) | (cabeza[2] << 16))
                    | (static_cast<std::uint32_t>(cabeza[3]) << 24);
    return memo;
}

std::string ArchivoMemo::leer(std::uint32_t bloque) const
{
    std::FILE* archivo = mArchivo.get();
    const auto fuera = [&] {
        return ValueError("el bloque " + std::to_string(bloque) + " no está en el archivo de memos " + mRuta);
    };
    if (bloque == 0 || std::fseek(archivo, 0, SEEK_END) != 0)
        throw fuera();
    const long largo = std::ftell(archivo);
    const std::uint64_t inicio = std::uint64_t{bloque} * BLOQUE;
    // A block starting exactly at the end is outside too: in a 1024-byte file, block 1 starts at
    // 512 and is read, block 2 starts at 1024 and is refused.
    if (largo < 0 || inicio >= static_cast<std::uint64_t>(largo)
        || std::fseek(archivo, static_cast<long>(inicio), SEEK_SET) != 0)
        throw fuera();
    std::string texto;
    std::array<char, BLOQUE> buf{};
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), archivo);
        const std::string_view leido(buf.data(), n);
        if (const auto fin = leido.find(FIN_DE_TEXTO); fin != std::string_view::npos)
            return texto.append(leido.substr(0, fin));
        texto.append(leido);
        if (n < buf.size())
            return texto;
    }
}

std::uint32_t ArchivoMemo::agregar(std::string_view bytes)
{
    if (bytes.find(FIN_DE_TEXTO) != std::string_view::npos)
        throw ValueError("un texto de memo no puede llevar el carácter de código 26");
    std::string datos(bytes);
    datos.append(2, FIN_DE_TEXTO);
    // The outer remainder avoids a whole block of padding when the data already fits: 510 bytes
    // plus 2 marks make 512 and gain nothing, while 511 plus 2 make 513 and gain 511 zeros.
    datos.append((BLOQUE - datos.size() % BLOQUE) % BLOQUE, '\0');
    const std::uint32_t bloque = mProximo;
    const std::uint64_t siguiente = bloque + datos.size() / BLOQUE;
    if (siguiente > UINT32_MAX)
        throw ValueError("el archivo de memos " + mRuta + " está lleno");
    // The counter moves only after the text is written; if this write throws, mProximo still names
    // the same block for the next call.
    escribirEn(mArchivo.get(), std::uint64_t{bloque} * BLOQUE, datos, mRuta);
    mProximo = static_cast<std::uint32_t>(siguiente);
    escribirEn(mArchivo.get(), 0, numeroLE(mProximo), mRuta);
    return bloque;
}

void ArchivoMemo::cerrar()
{
    // Released before fclose() because the stream is gone even when closing fails, and the deleter
    // must not close it again. A second call finds null and does nothing.
    std::FILE* archivo = mArchivo.release();
    if (archivo && std::fclose(archivo) != 0)
        fallaDeArchivo(mRuta);
}

std::string rutaMemo(const std::string& rutaTabla)
{
    const auto barra = rutaTabla.find_last_of('/');
    const auto punto = rutaTabla.find_last_of('.');
    // After a slash, a dot counts only inside the last component and not as its first character:
    // "v1.2/tabla" and "datos/.tabla" both just gain ".dbt".
    const bool conExtension = punto != std::string::npos && (barra == std::string::npos || punto > barra + 1);
    if (!conExtension)
        return rutaTabla + ".dbt";
    const std::string ext = rutaTabla.substr(punto);
    return rutaTabla.substr(0, punto) + (ext == ".DBF" ? ".DBT" : ".dbt");
}

} // namespace korvent::dbase
