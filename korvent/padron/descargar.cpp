// Download of the registry archive and its unpacking.
#include "korvent/padron/padron.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/http.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;

namespace korvent::padron {

namespace {

constexpr std::size_t kBloque = 102400;

/// @p t as the fixed HTTP date of RFC 7231 ("Wed, 21 Oct 2015 07:28:00 GMT"), whatever the locale.
std::string fechaHttp(std::time_t t)
{
    // The names are spelled out because strftime would follow the locale. tm counts weekdays from
    // Sunday and months from January, both from 0, and years from 1900: 3, 9 and 115 give "Wed",
    // "Oct" and 2015.
    static constexpr std::array<const char*, 7> dias = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> meses = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm utc{};
    gmtime_r(&t, &utc);
    char texto[64];
    std::snprintf(texto, sizeof texto, "%s, %02d %s %04d %02d:%02d:%02d GMT", dias.at(utc.tm_wday), utc.tm_mday,
                  meses.at(utc.tm_mon), utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return texto;
}

std::time_t modificado(const std::string& archivo)
{
    // The file clock may have another epoch than the system clock, hence the conversion. Fractions
    // of a second are dropped, as an HTTP date has no place for them.
    const auto cuando = std::chrono::file_clock::to_sys(fs::last_write_time(archivos::rutaUtf8(archivo)));
    return std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(cuando));
}

Error errorHttp(long estado)
{
    return Error("HTTPError", "HTTP Error " + std::to_string(estado));
}

// Never returns: callers rely on the exception to stop the unpacking.
void limiteSuperado(const std::string& que)
{
    throw ValueError(que + " supera el límite de " + std::to_string(LIMITE_BYTES) + " bytes");
}

/// @brief A file being written under a temporary name beside its final one: renamed over it by
/// guardar(), removed if it never gets there. So a failure leaves the final file as it was.
class ArchivoNuevo
{
public:
    explicit ArchivoNuevo(std::string destino)
        : mDestino(std::move(destino)), mTemporal(archivos::reservarTemporal(mDestino)),
          mSalida(archivos::rutaUtf8(mTemporal), std::ios::binary | std::ios::trunc)
    {
        if (!mSalida)
            throw archivos::errorDeArchivo(errno, mTemporal);
    }
    // An empty mTemporal means guardar() finished and there is nothing to clean up. Otherwise the
    // stream is closed before its file is removed.
    ~ArchivoNuevo()
    {
        if (mTemporal.empty())
            return;
        mSalida.close();
        std::error_code ec;
        fs::remove(archivos::rutaUtf8(mTemporal), ec); // nothing more can be done about a leftover
    }
    // A copy would hold the same temporary name, and the first of the two destroyed would remove
    // the other's file.
    ArchivoNuevo(const ArchivoNuevo&) = delete;
    ArchivoNuevo& operator=(const ArchivoNuevo&) = delete;

    void escribir(const char* datos, std::size_t largo)
    {
        if (!mSalida.write(datos, static_cast<std::streamsize>(largo)))
            throw archivos::errorDeArchivo(errno, mTemporal);
    }
    void guardar()
    {
        // Closing flushes the stream's buffer, so a full disk may show up only here and not in
        // escribir(). The check must come before the file takes its final name.
        mSalida.close();
        if (mSalida.fail())
            throw archivos::errorDeArchivo(errno, mTemporal);
        archivos::asentar(mTemporal); // on disk before it takes its name
        archivos::colocar(mTemporal, mDestino);
        // Cleared last: if a step above throws, the name is still set and the destructor removes
        // the temporary file.
        mTemporal.clear();
    }

private:
    // The declaration order matters: members are initialised in it, mTemporal is made from
    // mDestino, and mSalida opens mTemporal.
    std::string mDestino;
    std::string mTemporal;
    std::ofstream mSalida;
};

/// The archive as it arrives: written in blocks of 102400 bytes, with a progress line whenever
/// the percentage grows (only when the length was announced). The transfer itself stops at
/// LIMITE_BYTES.
class Descarga
{
public:
    Descarga(const std::string& archivo, const std::string& largo) : mArchivo(archivo)
    {
        try {
            mTotal = largo.empty() ? 0 : std::stoull(largo);
        } catch (const std::exception&) {
            mTotal = 0; // an unreadable length only costs the percentages
        }
        std::cout << "Guardando" << std::endl;
        // Prints the 0 % line when the length is known, since mUltimo starts at -1.
        avance();
    }

    void agregar(const char* datos, std::size_t largo)
    {
        // Pieces come in any size and are regrouped: 250000 bytes at once make two blocks of
        // 102400 and leave 45200 waiting for the next call.
        mBloque.append(datos, largo);
        while (mBloque.size() >= kBloque) {
            mArchivo.escribir(mBloque.data(), kBloque);
            mBloque.erase(0, kBloque);
            mRecibidos += kBloque;
            avance();
        }
    }

    // Must be called once the transfer is complete: it writes the last partial block and gives the
    // archive its final name. If the object is destroyed without it, the temporary file is
    // discarded.
    void terminar()
    {
        if (!mBloque.empty()) {
            mArchivo.escribir(mBloque.data(), mBloque.size());
            mRecibidos += mBloque.size();
            mBloque.clear();
            avance();
        }
        std::cout << "Descarga Terminada!" << std::endl;
        std::cout << "Abriendo ZIP..." << std::endl;
        mArchivo.guardar();
    }

private:
    void avance()
    {
        if (mTotal == 0)
            return;
        // Cut down to a whole percentage, and printed only when that grows. With 204800 bytes
        // announced, the lines are 0 % at the start, 50 % after the first block and 100 % after
        // the second.
        const auto porcentaje =
            static_cast<long long>(static_cast<double>(mRecibidos) / static_cast<double>(mTotal) * 100);
        if (porcentaje > mUltimo) {
            std::cout << "Leyendo ... " << porcentaje << " %" << std::endl;
            mUltimo = porcentaje;
        }
    }

    ArchivoNuevo mArchivo;
    std::uint64_t mTotal = 0;
    std::uint64_t mRecibidos = 0;
    long long mUltimo = -1;
    std::string mBloque;
};

// Closes the archive without writing anything back, which suits one opened read-only.
struct ZipDeleter
{
    void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
struct ZipFileDeleter
{
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};

ValueError errorZip(const std::string& que, zip_error_t* error)
{
    return ValueError(que + ": " + zip_error_strerror(error));
}

/// Unpacks the archive's one file member into @p destino (through a temporary file).
void descomprimir(const std::string& archivo, const std::string& destino)
{
    int codigo = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's internal records, so an inconsistent file
    // is refused here and not halfway through unpacking.
    std::unique_ptr<zip_t, ZipDeleter> zip(zip_open(archivo.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo));
    if (!zip) {
        // With no archive to ask, the error is rebuilt from the code. Its text belongs to this
        // zip_error_t, so the exception must be built before zip_error_fini() releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, codigo);
        const ValueError e = errorZip("El padrón descargado no es un archivo ZIP válido", &error);
        zip_error_fini(&error);
        throw e;
    }
    const zip_int64_t miembros = zip_get_num_entries(zip.get(), 0);
    zip_stat_t datos;
    zip_stat_init(&datos);
    // The count is tested first, so entry 0 is looked up only when it is the sole one. A name
    // ending in '/' is a folder and has nothing to unpack.
    if (miembros != 1 || zip_stat_index(zip.get(), 0, 0, &datos) != 0 || (datos.valid & ZIP_STAT_NAME) == 0
        || std::string_view(datos.name).ends_with('/'))
        throw ValueError("El padrón descargado debe traer un único archivo y trae " + std::to_string(miembros)
                         + " miembros");
    std::cout << "descomprimiendo " << datos.name << std::endl;
    // Refuses by the announced size before any output file is made. The loop below counts again,
    // because that size may be absent or differ from what really comes out.
    if ((datos.valid & ZIP_STAT_SIZE) != 0 && datos.size > LIMITE_BYTES)
        limiteSuperado("El padrón descomprimido");

    // Declared after zip, so it is destroyed first: the member is closed while its archive is
    // still open.
    std::unique_ptr<zip_file_t, ZipFileDeleter> miembro(zip_fopen_index(zip.get(), 0, 0));
    if (!miembro)
        throw errorZip("No se pudo abrir " + std::string(datos.name), zip_get_error(zip.get()));
    // Any exception from here on skips guardar(), so the temporary file is removed and destino
    // keeps its old content and date.
    ArchivoNuevo salida(destino);
    std::string bloque(1 << 20, '\0');
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t leidos = zip_fread(miembro.get(), bloque.data(), bloque.size());
        if (leidos < 0)
            throw errorZip("No se pudo descomprimir " + std::string(datos.name), zip_file_get_error(miembro.get()));
        if (leidos == 0)
            break;
        total += static_cast<std::uint64_t>(leidos);
        if (total > LIMITE_BYTES)
            limiteSuperado("El padrón descomprimido");
        salida.escribir(bloque.data(), static_cast<std::size_t>(leidos));
    }
    salida.guardar();
}

} // namespace

// Asks for the archive, stores it as it arrives and unpacks it once complete. The .zip takes its
// name before the unpacking, so if that fails the new archive stays beside the old registry file,
// whose unchanged date makes the next call ask for the same archive again.
std::optional<int> PadronAFIP::Descargar(const std::string& url, const std::string& filename, const std::string& proxy)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        http::Options opciones;
        opciones.timeoutSeconds = PLAZO_DESCARGA; // a large archive, but not without end
        opciones.maxBodyBytes = LIMITE_BYTES;
        opciones.connectTimeoutSeconds = TIMEOUT_DESCARGA;
        opciones.stallSeconds = TIMEOUT_DESCARGA;
        opciones.caFile = CACERT;
        opciones.followRedirects = true;
        opciones.redirectProtocols = "https";
        if (!proxy.empty())
            opciones.proxy = http::Proxy{proxy, "", "", ""}; // libcurl reads "[scheme://][user:pass@]host[:port]"

        std::cout << "Abriendo URL " << url << " ..." << std::endl;
        http::Request pedido{"GET", url, {}, {}};
        std::string fecha;
        std::error_code ec;
        // The date sent is that of the unpacked file, not of the .zip. With the error_code form, a
        // path that can't be examined counts as missing and the request goes out without a
        // condition.
        if (fs::exists(archivos::rutaUtf8(filename), ec)) {
            fecha = fechaHttp(modificado(filename));
            pedido.headers.emplace_back("If-Modified-Since", fecha);
        }

        // Stays empty until an answer with status 200 begins, so a 304 or an error creates no
        // temporary file. The data callback below dereferences it and relies on empezar having
        // run.
        std::optional<Descarga> descarga;
        const std::string archivo = filename + ".zip";
        const auto empezar = [&](const http::Response& cabeza) {
            if (cabeza.status != 200)
                throw errorHttp(cabeza.status);
            descarga.emplace(archivo, cabeza.header("Content-Length"));
        };
        const auto respuesta = http::stream(
            pedido, empezar, [&](const char* datos, std::size_t largo) { descarga->agregar(datos, largo); }, {},
            opciones);
        // Must be tested before the general status check, which would turn "not modified" into an
        // HTTPError.
        if (respuesta.status == 304) {
            std::cout << "No modificado desde " << fecha << std::endl;
            return 304;
        }
        if (respuesta.status != 200)
            throw errorHttp(respuesta.status);
        // Creates the archive here so that terminar() has an object to work on; the empty file is
        // then refused by descomprimir().
        if (!descarga) // an answer without a body
            empezar(respuesta);
        // Unpacking reads the archive under its final name, which it has only after terminar().
        descarga->terminar();
        descomprimir(archivo, filename);
        return 200;
    });
}

} // namespace korvent::padron
