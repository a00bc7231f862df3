#include "testkit/montaje.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

extern char** environ;

namespace testkit {

namespace {

std::string& error()
{
    static std::string e;
    return e;
}

bool fallo(const std::string& que)
{
    error() = que + ": " + std::strerror(errno);
    return false;
}

bool montar(const char* fuente, const std::filesystem::path& ruta, const char* tipo, unsigned long flags,
            const char* datos)
{
    if (::mount(fuente, ruta.c_str(), tipo, flags, datos) == 0)
        return true;
    return fallo(std::string("mount ") + ruta.string());
}

/// A file descriptor closed when it goes.
class Fd
{
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    Fd(Fd&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    Fd& operator=(Fd&&) = delete;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return mFd; }

private:
    int mFd;
};

/// Makes an empty ext4 file system in the image file @p imagen.
bool formatear(const std::filesystem::path& imagen)
{
    for (const char* programa : {"mkfs.ext4", "/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"}) {
        std::vector<std::string> args{programa, "-q", "-F", imagen.string()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t hijo = 0;
        if (::posix_spawnp(&hijo, programa, nullptr, nullptr, argv.data(), environ) != 0)
            continue;
        int estado = 0;
        if (::waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0)
            return true;
        if (!(WIFEXITED(estado) && WEXITSTATUS(estado) == 127))
            break;
    }
    error() = "mkfs.ext4 " + imagen.string() + " failed";
    return false;
}

/// A loop device attached to an image, held open: it lets go of the image once nothing uses it, so
/// the mount must be made before it is closed.
struct Enlace
{
    std::string nombre; ///< "loop3"
    Fd dispositivo;
};

/// Attaches @p imagen to a free loop device; nothing when that fails.
std::optional<Enlace> enlazar(const std::filesystem::path& imagen)
{
    const Fd control(::open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    const Fd archivo(::open(imagen.c_str(), O_RDWR | O_CLOEXEC));
    if (control.get() < 0 || archivo.get() < 0) {
        fallo("open /dev/loop-control or " + imagen.string());
        return std::nullopt;
    }
    // Tests running beside this one may take the same free device first.
    for (int intento = 0; intento < 20; ++intento) {
        const int n = ::ioctl(control.get(), LOOP_CTL_GET_FREE);
        if (n < 0) {
            fallo("LOOP_CTL_GET_FREE");
            return std::nullopt;
        }
        const std::string nombre = "loop" + std::to_string(n);
        Fd dispositivo(::open(("/dev/" + nombre).c_str(), O_RDWR | O_CLOEXEC));
        if (dispositivo.get() < 0) {
            fallo("open /dev/" + nombre);
            return std::nullopt;
        }
        if (::ioctl(dispositivo.get(), LOOP_SET_FD, archivo.get()) != 0) {
            if (errno == EBUSY)
                continue;
            fallo("LOOP_SET_FD");
            return std::nullopt;
        }
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(dispositivo.get(), LOOP_SET_STATUS64, &info) != 0) {
            fallo("LOOP_SET_STATUS64");
            ::ioctl(dispositivo.get(), LOOP_CLR_FD, 0);
            return std::nullopt;
        }
        return Enlace{nombre, std::move(dispositivo)};
    }
    error() = "no free loop device";
    return std::nullopt;
}

} // namespace

bool Montaje::puedeMontar()
{
    return ::geteuid() == 0;
}

std::string Montaje::sinPermiso()
{
    return "la prueba monta discos y eso sólo lo puede hacer root";
}

std::optional<Montaje> Montaje::discoChico(const std::filesystem::path& carpeta, std::size_t bytes, std::size_t inodos)
{
    std::filesystem::create_directories(carpeta);
    std::string opciones = "size=" + std::to_string(bytes) + ",mode=0755";
    if (inodos > 0)
        opciones += ",nr_inodes=" + std::to_string(inodos);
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

std::optional<Montaje> Montaje::discoQueFalla(const std::filesystem::path& carpeta, std::size_t bytes)
{
    std::filesystem::create_directories(carpeta);
    const std::filesystem::path imagen = carpeta.parent_path() / ("." + carpeta.filename().string() + ".img");
    std::error_code ec;
    std::filesystem::remove(imagen, ec);
    {
        std::ofstream crear(imagen, std::ios::binary);
    }
    std::filesystem::resize_file(imagen, bytes, ec);
    if (ec) {
        error() = "resize " + imagen.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (!formatear(imagen))
        return std::nullopt;
    const std::optional<Enlace> enlace = enlazar(imagen);
    if (!enlace)
        return std::nullopt;
    // "errors=remount-ro": an error of the file system turns it read-only instead of stopping it.
    if (!montar(("/dev/" + enlace->nombre).c_str(), carpeta, "ext4", 0, "errors=remount-ro"))
        return std::nullopt; // the loop device lets go of the image once closed
    Montaje montaje(carpeta);
    montaje.mImagen = imagen;
    montaje.mDispositivo = enlace->nombre;
    return montaje;
}

Montaje::Montaje(Montaje&& other) noexcept
    : mRuta(std::move(other.mRuta)), mImagen(std::move(other.mImagen)), mDispositivo(std::move(other.mDispositivo))
{
    other.mRuta.clear();
    other.mImagen.clear();
}

Montaje::~Montaje()
{
    if (!mRuta.empty())
        ::umount2(mRuta.c_str(), MNT_DETACH);
    if (!mImagen.empty()) {
        std::error_code ec;
        std::filesystem::remove(mImagen, ec);
    }
}

bool Montaje::volverSoloLectura()
{
    // ext4 reports a made-up error of its own through this file, and reacts as to a real one.
    std::ofstream disparo("/sys/fs/ext4/" + mDispositivo + "/trigger_fs_error");
    disparo << "prueba";
    disparo.flush();
    if (!disparo)
        return fallo("trigger_fs_error of " + mDispositivo);
    return true;
}

bool Montaje::fallar()
{
    // EXT4_IOC_SHUTDOWN (_IOR('X', 125, __u32)) without flushing the journal: the file system stops
    // at once, as a disk that no longer answers.
    constexpr unsigned long kApagar = _IOR('X', 125, std::uint32_t);
    std::uint32_t sinAsentarElDiario = 2;
    const Fd raiz(::open(mRuta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (raiz.get() < 0 || ::ioctl(raiz.get(), kApagar, &sinAsentarElDiario) != 0)
        return fallo("EXT4_IOC_SHUTDOWN " + mRuta.string());
    return true;
}

std::string Montaje::ultimoError()
{
    return error();
}

} // namespace testkit
