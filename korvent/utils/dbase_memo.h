#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

/// The memo file of a dBase III table (.dbt), a layer of our own: shapelib handles the .dbf only.
namespace korvent::dbase {

/// @brief A .dbt file: 512-byte blocks; block 0 holds the number of the next free block (32 bits,
/// little-endian) and the version byte 3 at offset 16; each text starts a block of its own and
/// ends with 0x1A 0x1A, the rest of its last block filled with zeros.
class ArchivoMemo
{
public:
    /// A new file holding only its header (an existing one is replaced).
    /// @throw OSError when it cannot be created.
    static ArchivoMemo crear(const std::string& ruta);
    /// @throw OSError when it cannot be opened; ValueError when its header is cut short.
    static ArchivoMemo abrir(const std::string& ruta, bool escritura);

    /// @brief The stored bytes of the text starting at @p bloque, up to its first 0x1A (or the end
    /// of the file). @throw ValueError when the block is 0 or past the end of the file.
    [[nodiscard]] std::string leer(std::uint32_t bloque) const;
    /// @brief Stores @p bytes in new blocks at the end; returns the first one.
    /// @throw ValueError when @p bytes holds 0x1A (it would end the text); OSError on a failed write.
    std::uint32_t agregar(std::string_view bytes);
    /// Flushes and closes the file. @throw OSError when a delayed write fails.
    void cerrar();

    [[nodiscard]] const std::string& ruta() const noexcept { return mRuta; }

private:
    struct CerrarArchivo
    {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    ArchivoMemo(std::string ruta, std::FILE* archivo, std::uint32_t proximo);

    std::string mRuta;
    std::unique_ptr<std::FILE, CerrarArchivo> mArchivo;
    std::uint32_t mProximo;
};

/// The memo file of the table @p rutaTabla: its name with the extension .dbt (.DBT when the
/// table's extension is upper-case .DBF); a name without an extension gains ".dbt".
std::string rutaMemo(const std::string& rutaTabla);

} // namespace korvent::dbase
