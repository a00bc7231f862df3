/*
 * Makes the keys, certificates, clock, time zone and openssl runs that the login-client tests
 * share. Two RSA keys are generated in memory on first use, turned into PEM text and kept for the
 * rest of the process; tests then write that text to disk or check signatures against it.
 * RelojFijo and ZonaHoraria change process-wide state for their lifetime, so their scope decides
 * what the code under test sees. verificarCms ties the parts together: it decodes a signature,
 * writes it beside the shared certificate and lets the openssl program judge it.
 */
#include "apoyo.h"

#include "korvent/wsaa/wsaa.h"
#include "testkit/workdir.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace apoyo {

namespace {

void check(bool ok, const char* que)
{
    if (!ok)
        throw std::runtime_error(std::string("apoyo: falló ") + que);
}

using Clave = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The pointer obtained here leads into the BIO's own buffer, so the bytes are copied before the
// caller's Bio frees it.
std::string contenido(BIO* bio)
{
    char* datos = nullptr;
    const long n = BIO_get_mem_data(bio, &datos);
    return std::string(datos, static_cast<std::size_t>(n));
}

Clave nuevaClave()
{
    Clave clave(EVP_RSA_gen(2048), EVP_PKEY_free);
    check(clave != nullptr, "EVP_RSA_gen");
    return clave;
}

std::string certificado(EVP_PKEY* clave, const char* cn)
{
    Cert cert(X509_new(), X509_free);
    check(cert != nullptr, "X509_new");
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4242);
    // Validity runs from an hour ago to 30 days ahead by the system's real clock, not by
    // RelojFijo, because the openssl program checks it against real time.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), clave);
    // This pointer belongs to the certificate, so the entries added through it edit the subject in
    // place.
    X509_NAME* nombre = X509_get_subject_name(cert.get());
    const auto agregar = [&](const char* campo, const char* valor) {
        X509_NAME_add_entry_by_txt(nombre, campo, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(valor), -1, -1,
                                   0);
    };
    agregar("C", "AR");
    agregar("O", "Almacén Prueba");
    agregar("CN", cn);
    agregar("serialNumber", "CUIT 20123456786");
    // The subject is copied as issuer once its entries are complete. Equal names plus a signature
    // by its own key make the certificate self-signed, which lets verificarCms use it as the
    // trusted CA.
    X509_set_issuer_name(cert.get(), nombre);
    // Signing comes last because the signature covers the fields set above. Success returns the
    // signature's length, hence the test for more than zero.
    check(X509_sign(cert.get(), clave, EVP_sha256()) > 0, "X509_sign");
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    check(PEM_write_bio_X509(bio.get(), cert.get()) == 1, "PEM_write_bio_X509");
    return contenido(bio.get());
}

std::string pemClave(EVP_PKEY* clave, bool tradicional, const std::string& frase)
{
    Bio bio(BIO_new(BIO_s_mem()), BIO_free);
    // An empty phrase selects no cipher, and the key is then written unencrypted.
    const EVP_CIPHER* cifrado = frase.empty() ? nullptr : EVP_aes_256_cbc();
    auto* k = reinterpret_cast<unsigned char*>(const_cast<char*>(frase.data()));
    // The length is in bytes, not characters: in UTF-8 the 19 characters of FRASE take 21.
    const int n = static_cast<int>(frase.size());
    const int ok = tradicional ? PEM_write_bio_PrivateKey_traditional(bio.get(), clave, cifrado, k, n, nullptr, nullptr)
                               : PEM_write_bio_PrivateKey(bio.get(), clave, cifrado, k, n, nullptr, nullptr);
    check(ok == 1, "PEM de la clave");
    return contenido(bio.get());
}

Credenciales crear()
{
    // The three key texts and the main certificate come from one key; the second key lends just
    // its certificate, which therefore matches none of them.
    const Clave clave = nuevaClave();
    const Clave otra = nuevaClave();
    Credenciales c;
    c.certificado = certificado(clave.get(), "prueba");
    c.claveRsa = pemClave(clave.get(), true, "");
    c.clavePkcs8 = pemClave(clave.get(), false, "");
    c.claveCifrada = pemClave(clave.get(), true, FRASE);
    c.otroCertificado = certificado(otra.get(), "otra");
    return c;
}

} // namespace

const Credenciales& credenciales()
{
    // Built on the first call, so the cost of two RSA keys is paid once; the reference stays good
    // until the process ends.
    static const Credenciales c = crear();
    return c;
}

std::pair<std::string, std::string> escribirCredenciales(const fs::path& carpeta)
{
    fs::create_directories(carpeta);
    const auto crt = carpeta / "negocio.crt";
    const auto key = carpeta / "negocio.key";
    testkit::writeFile(crt, credenciales().certificado);
    testkit::writeFile(key, credenciales().claveRsa);
    return {crt.string(), key.string()};
}

RelojFijo::RelojFijo(std::chrono::system_clock::time_point instante)
    : mInstante(std::make_shared<std::chrono::system_clock::time_point>(instante))
{
    // The clock function shares ownership of the instant, so fijar changes what the next reading
    // returns without installing a new function.
    korvent::wsaa::set_reloj([estado = mInstante] { return *estado; });
}

RelojFijo::~RelojFijo()
{
    // Clears the clock instead of restoring an earlier one, so objects of this class must not be
    // nested.
    korvent::wsaa::set_reloj({});
}

void RelojFijo::fijar(std::chrono::system_clock::time_point instante)
{
    *mInstante = instante;
}

std::chrono::system_clock::time_point instanteEjemplo()
{
    using namespace std::chrono;
    return sys_days{2025y / 12 / 16} + 1h + 20min;
}

ZonaHoraria::ZonaHoraria(const std::string& tz)
{
    // The old value is copied because setenv may invalidate the pointer. mHabia tells an unset TZ
    // from an empty one, which the C library treats differently.
    if (const char* antes = std::getenv("TZ")) {
        mHabia = true;
        mAnterior = antes;
    }
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
}

ZonaHoraria::~ZonaHoraria()
{
    if (mHabia)
        ::setenv("TZ", mAnterior.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

std::string openssl()
{
    // The search runs once and later changes to PATH are not noticed. The result is made absolute
    // so that it survives a test changing the working directory.
    static const std::string ruta = [] {
        const char* path = std::getenv("PATH");
        std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            const fs::path candidato = fs::path(dir) / "openssl";
            // Empty PATH entries, which a shell would take as the current directory, are skipped.
            if (!dir.empty() && ::access(candidato.c_str(), X_OK) == 0)
                return fs::absolute(candidato).string();
        }
        throw std::runtime_error("apoyo: no se encontró openssl");
    }();
    return ruta;
}

korvent::proceso::Resultado correrOpenssl(const std::vector<std::string>& argumentos, const std::string& entrada)
{
    return korvent::proceso::ejecutar(openssl(), argumentos, entrada);
}

Verificacion verificarCms(const std::string& cmsBase64)
{
    const auto der = testkit::workDir() / "firma.der";
    const auto salida = testkit::workDir() / "contenido.bin";
    const auto crt = testkit::workDir() / "confianza.crt";
    testkit::writeFile(der, desdeBase64(cmsBase64));
    testkit::writeFile(crt, credenciales().certificado);
    // The purpose "any" lifts the S/MIME signing purpose check that this command applies by
    // default.
    const auto r = correrOpenssl({"cms", "-verify", "-inform", "DER", "-in", der.string(), "-CAfile", crt.string(),
                                  "-purpose", "any", "-out", salida.string()});
    // The output file is read only on success, since after a failure it may be absent or left from
    // an earlier call.
    return {r.estado, r.estado == 0 ? testkit::readFile(salida) : "", r.errores};
}

void fijarModificacion(const fs::path& archivo, std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    // Split into whole seconds and remainder: 1.5 s is 1500000000 ns, giving {1, 500000000}. The
    // remainder must not be negative, so use instants from 1970 on.
    const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    // The first entry is the access time and the second the modification time; both get the same
    // instant.
    const timespec tiempos[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    check(::utimensat(AT_FDCWD, archivo.c_str(), tiempos, 0) == 0, "utimensat");
}

std::string desdeBase64(const std::string& texto)
{
    std::string limpio;
    for (const char c : texto) {
        if (c != '\n' && c != '\r')
            limpio += c;
    }
    // Four characters decode to three bytes; the extra three leave slack.
    std::string out(limpio.size() / 4 * 3 + 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(limpio.data()), static_cast<int>(limpio.size()));
    check(n >= 0, "EVP_DecodeBlock");
    // EVP_DecodeBlock counts padding as decoded zero bytes, so these are cut off: "QQ==" returns
    // 3, two signs are counted, and the single byte "A" remains.
    std::size_t pad = 0;
    while (pad < limpio.size() && limpio[limpio.size() - 1 - pad] == '=')
        ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

} // namespace apoyo
