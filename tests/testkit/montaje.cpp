#include "testkit/montaje.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testkit {

namespace {

std::string& error()
{
    static std::string e;
    return e;
}

bool montar(const char* fuente, const std::filesystem::path& ruta, const char* tipo, unsigned long flags,
            const char* datos)
{
    if (::mount(fuente, ruta.c_str(), tipo, flags, datos) == 0)
        return true;
    error() = std::string("mount ") + ruta.string() + ": " + std::strerror(errno);
    return false;
}

} // namespace

std::optional<Montaje> Montaje::discoChico(const std::filesystem::path& carpeta, std::size_t bytes)
{
    std::filesystem::create_directories(carpeta);
    const std::string opciones = "size=" + std::to_string(bytes) + ",mode=0755";
    if (!montar("tmpfs", carpeta, "tmpfs", 0, opciones.c_str()))
        return std::nullopt;
    return Montaje(carpeta);
}

std::optional<Montaje> Montaje::soloLectura(const std::filesystem::path& ruta)
{
    // A bind mount takes "read-only" only when it is mounted again with it.
    if (!montar(ruta.c_str(), ruta, nullptr, MS_BIND, nullptr))
        return std::nullopt;
    Montaje montaje(ruta);
    if (!montar(nullptr, ruta, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr))
        return std::nullopt; // the destructor unmounts the bind
    return montaje;
}

Montaje::Montaje(Montaje&& other) noexcept : mRuta(std::move(other.mRuta))
{
    other.mRuta.clear();
}

Montaje::~Montaje()
{
    if (!mRuta.empty())
        ::umount2(mRuta.c_str(), MNT_DETACH);
}

std::string Montaje::ultimoError()
{
    return error();
}

} // namespace testkit
