#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace testkit {

/// A file system mounted over a path of the running test for as long as the object lives: a small
/// disk that fills up, or a read-only view of a folder or file. It needs the right to mount (the
/// suite runs as root); without it the factories give nothing and the test skips itself.
class Montaje
{
public:
    /// An empty tmpfs of @p bytes over the folder @p carpeta (created when missing); whatever the
    /// folder held is hidden until the disk goes.
    static std::optional<Montaje> discoChico(const std::filesystem::path& carpeta, std::size_t bytes);
    /// @p ruta (a folder or a file) seen read-only: writes fail as on a write-protected disk.
    static std::optional<Montaje> soloLectura(const std::filesystem::path& ruta);

    Montaje(Montaje&& other) noexcept;
    Montaje& operator=(Montaje&&) = delete;
    Montaje(const Montaje&) = delete;
    Montaje& operator=(const Montaje&) = delete;
    /// Unmounts (lazily, should something still hold a file open there).
    ~Montaje();

    /// Why the last factory call gave nothing.
    static std::string ultimoError();

private:
    explicit Montaje(std::filesystem::path ruta) : mRuta(std::move(ruta)) {}
    std::filesystem::path mRuta;
};

} // namespace testkit
