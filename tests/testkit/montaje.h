#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace testkit {

/// A file system mounted over a path of the running test for as long as the object lives: a small
/// disk that fills up, a read-only view of a folder or file, or a disk that fails later on. It needs
/// the right to mount, which only root has: a test that mounts first asks puedeMontar() and skips
/// itself with sinPermiso() when it may not.
class Montaje
{
public:
    /// Whether this process may mount (it runs as root).
    static bool puedeMontar();
    /// Why a test that mounts skips itself.
    static std::string sinPermiso();

    /// An empty tmpfs of @p bytes over the folder @p carpeta (created when missing); whatever the
    /// folder held is hidden until the disk goes. With @p inodos, the disk holds at most that many
    /// files and folders (its root folder among them), however many bytes are free.
    static std::optional<Montaje> discoChico(const std::filesystem::path& carpeta, std::size_t bytes,
                                             std::size_t inodos = 0);
    /// @p ruta (a folder or a file) seen read-only: writes fail as on a write-protected disk.
    static std::optional<Montaje> soloLectura(const std::filesystem::path& ruta);
    /// An empty ext4 disk of @p bytes (on a loop device over an image file beside @p carpeta) over
    /// the folder @p carpeta, which can later turn read-only or fail (volverSoloLectura, fallar)
    /// while files on it are open.
    static std::optional<Montaje> discoQueFalla(const std::filesystem::path& carpeta, std::size_t bytes);

    Montaje(Montaje&& other) noexcept;
    Montaje& operator=(Montaje&&) = delete;
    Montaje(const Montaje&) = delete;
    Montaje& operator=(const Montaje&) = delete;
    /// Unmounts (lazily, should something still hold a file open there).
    ~Montaje();

    /// A disk of discoQueFalla turns read-only, as the kernel turns one after an error of the file
    /// system: files open for writing stay open, and every write fails with EROFS.
    /// @return false (with ultimoError) when it could not be done.
    bool volverSoloLectura();
    /// A disk of discoQueFalla stops answering, as a failing or pulled-out one: every read and write
    /// fails with EIO. @return false (with ultimoError) when it could not be done.
    bool fallar();

    /// Why the last factory call gave nothing.
    static std::string ultimoError();

private:
    explicit Montaje(std::filesystem::path ruta) : mRuta(std::move(ruta)) {}
    std::filesystem::path mRuta;
    std::filesystem::path mImagen; ///< the image file of discoQueFalla
    std::string mDispositivo;      ///< its loop device ("loop3")
};

} // namespace testkit
