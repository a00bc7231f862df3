#include "korvent/wsaa/cache.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/xml.h"
#include "korvent/wsaa/ossl.h"
#include "korvent/wsaa/wsaa.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace korvent::wsaa::cache {

namespace {

std::string absoluta(const std::string& ruta)
{
    return archivos::textoUtf8(fs::absolute(archivos::rutaUtf8(ruta)).lexically_normal());
}

std::string md5Hex(const std::string& texto)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    ossl::check(EVP_Digest(texto.data(), texto.size(), digest, &n, EVP_md5(), nullptr) == 1, "EVP_Digest");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

// 0 when the folder of @p archivo belongs to the current user and other users cannot write in it
// (nobody else can plant a ticket there or swap the file); else the errno to report.
int carpetaPropia(const std::string& archivo)
{
    const fs::path carpeta = archivos::rutaUtf8(archivo).parent_path();
    struct stat st
    {};
    if (::stat(carpeta.empty() ? "." : carpeta.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0)
        return EACCES;
    return 0;
}

bool fresco(const std::string& archivo)
{
    struct stat st
    {};
    if (::stat(archivos::rutaUtf8(archivo).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    using namespace std::chrono;
    const system_clock::time_point modificado = system_clock::time_point{
        duration_cast<system_clock::duration>(seconds{st.st_mtim.tv_sec} + nanoseconds{st.st_mtim.tv_nsec})};
    return modificado + seconds{DEFAULT_TTL} >= ahora();
}

// Whether a ticket read from @p archivo can be used now (see vigente()).
bool usable(const std::string& archivo, const std::string& ticket)
{
    std::shared_ptr<XmlDocumento> doc;
    try {
        doc = XmlDocumento::parse(ticket);
        if (doc->texto({"token"}).empty() || doc->texto({"sign"}).empty())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    std::chrono::system_clock::time_point vence;
    try {
        vence = momento(doc->texto({"expirationTime"}));
    } catch (const std::exception&) {
        return fresco(archivo); // no readable expiration: the file's age decides
    }
    return ahora() <= vence;
}

} // namespace

std::string archivo(const std::string& service, const std::string& crt, const std::string& key,
                    const std::string& carpeta)
{
    const std::string nombre = "TA-" + md5Hex(service + absoluta(crt) + absoluta(key)) + ".xml";
    return archivos::textoUtf8(archivos::rutaUtf8(carpeta) / archivos::rutaUtf8(nombre));
}

std::optional<std::string> vigente(const std::string& archivo)
{
    try {
        if (carpetaPropia(archivo) != 0)
            return std::nullopt;
        std::string ticket = archivos::leer(archivo);
        if (!usable(archivo, ticket))
            return std::nullopt;
        return ticket;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void grabar(const std::string& archivo, const std::string& ticket)
{
    if (const int e = carpetaPropia(archivo); e != 0)
        throw archivos::errorDeArchivo(e, "'" + archivo + "'");
    archivos::escribir(archivo, ticket, {.modo = 0600});
}

} // namespace korvent::wsaa::cache
