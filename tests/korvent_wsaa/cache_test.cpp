// The access-ticket cache file: its name, when it counts as fresh and usable, and how it is written.
#include "apoyo.h"

#include "korvent/utils/errores.h"
#include "korvent/wsaa/cache.h"
#include "korvent/wsaa/wsaa.h"
#include "testkit/workdir.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
namespace cache = korvent::wsaa::cache;

namespace {

using namespace std::chrono;

// A complete ticket: an expiration with an explicit offset and a non-empty token and sign. The
// unusable texts in later tests lack one or more of these.
const std::string TICKET = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginTicketResponse version=\"1.0\"><header>"
                           "<expirationTime>2025-12-16T13:20:00.000-03:00</expirationTime></header><credentials>"
                           "<token>VE9LRU4=</token><sign>U0lHTg==</sign></credentials></loginTicketResponse>";

// Works out the digest apart from the cache code, so the file name is checked against an
// independent result. Each byte takes two lowercase digits, zero-padded (10 becomes "0a"), so the
// 16 bytes give 32 characters.
std::string md5(const std::string& texto)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(texto.data(), texto.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        out += buf;
    }
    return out;
}

// The name hashes the service, certificate path and key path joined without separators, after both
// paths are made absolute and normalised. The cache folder stays as given, here relative. The
// expected text assumes that the test starts in the work directory.
TEST(CacheTa, NombreSegunServicioYRutasAbsolutas)
{
    const std::string wd = testkit::workDir().string();
    const std::string esperado = "cache/TA-" + md5("wsfe" + wd + "/cert/a.crt" + wd + "/cert/a.key") + ".xml";
    // Neither the files nor the folder "x" are created here, so the name must come from the path
    // text alone, with "cert/./x/../a.key" reduced to "cert/a.key".
    EXPECT_EQ(cache::archivo("wsfe", "cert/a.crt", "cert/./x/../a.key", "cache"), esperado);
    EXPECT_EQ(cache::archivo("wsfe", wd + "/cert/a.crt", wd + "//cert/a.key", "cache"), esperado);
    EXPECT_NE(cache::archivo("ws_sr_padron_a5", "cert/a.crt", "cert/a.key", "cache"), esperado);

    fs::create_directories(testkit::workDir() / "otra");
    // Moved last, because the relative paths above resolve against the earlier directory. The same
    // relative names now mean other files and must give another cache name.
    fs::current_path(testkit::workDir() / "otra");
    EXPECT_NE(cache::archivo("wsfe", "cert/a.crt", "cert/a.key", "cache"), esperado);
}

TEST(CacheTa, VigenteHastaSuVencimientoAunqueElArchivoSeaViejo)
{
    // Read in UTC, the machine's zone would misplace a ticket that ignored its offset.
    const apoyo::ZonaHoraria utc("UTC0");
    const auto archivo = testkit::workDir() / "TA-x.xml";
    testkit::writeFile(archivo, TICKET);
    const auto t0 = apoyo::instanteEjemplo(); // 01:20 UTC; the ticket expires at 13:20-03:00, 16:20 UTC
    // 01:20 UTC plus 15 hours is 16:20 UTC, the ticket's expiration instant.
    const auto vence = t0 + hours{15};
    // Each case pairs a clock reading with a file time so that age and expiration disagree where
    // it matters. At t0 + 13 h it is 14:20 UTC: a reader that dropped the -03:00 would see 13:20
    // as past and refuse a valid ticket. The limit itself still counts as valid; one millisecond
    // later does not, even for a file just modified.
    struct Caso
    {
        const char* nombre;
        system_clock::time_point ahora;
        system_clock::time_point modificado;
        bool vigente;
    } casos[] = {
        {"young file", t0 + minutes{1}, t0, true},
        {"file older than the TTL, ticket valid", t0 + seconds{korvent::wsaa::DEFAULT_TTL + 1}, t0, true},
        {"after 13:20 UTC, before 13:20-03:00", t0 + hours{13}, t0, true},
        {"at its expiration", vence, t0, true},
        {"past its expiration, young file", vence + 1ms, vence, false},
        {"past its expiration, old file", vence + hours{1}, t0, false},
    };
    for (const auto& c : casos) {
        apoyo::fijarModificacion(archivo, c.modificado);
        // The fixed clock ends with each pass, before the next one is installed.
        const apoyo::RelojFijo reloj(c.ahora);
        EXPECT_EQ(cache::vigente(archivo.string()), c.vigente ? std::optional(TICKET) : std::nullopt) << c.nombre;
    }
}

// When the expiration cannot be parsed, the file's age against DEFAULT_TTL decides instead. Token
// and sign are present, so nothing else can cause the refusal at the end.
TEST(CacheTa, SinVencimientoLegibleDecideLaEdadDelArchivo)
{
    const auto archivo = testkit::workDir() / "TA-x.xml";
    const std::string sinVencimiento =
        "<loginTicketResponse><header><expirationTime>mañana</expirationTime></header>"
        "<credentials><token>T</token><sign>S</sign></credentials></loginTicketResponse>";
    testkit::writeFile(archivo, sinVencimiento);
    const auto modificado = apoyo::instanteEjemplo();
    apoyo::fijarModificacion(archivo, modificado);
    // An age of exactly the TTL is still accepted, and one nanosecond more is not. This needs
    // fijarModificacion to set the file time exactly.
    apoyo::RelojFijo reloj(modificado + seconds{korvent::wsaa::DEFAULT_TTL});
    EXPECT_EQ(cache::vigente(archivo.string()), sinVencimiento);
    reloj.fijar(modificado + seconds{korvent::wsaa::DEFAULT_TTL} + 1ns);
    EXPECT_EQ(cache::vigente(archivo.string()), std::nullopt);
}

// Unusable content is reported as a missing ticket, without an exception, so that a caller can
// simply log in again. The texts are an empty file, a truncated one, one without a sign and one
// with an empty sign; a file that does not exist gives the same answer.
TEST(CacheTa, ContenidoInutilEsFalta)
{
    const auto archivo = testkit::workDir() / "TA-x.xml";
    for (const std::string& malo : {std::string(), std::string("<loginTicketResponse><credentials>"),
                                    std::string("<credentials><token>T</token></credentials>"),
                                    std::string("<credentials><token>T</token><sign></sign></credentials>")}) {
        testkit::writeFile(archivo, malo);
        EXPECT_EQ(cache::vigente(archivo.string()), std::nullopt) << malo;
    }
    EXPECT_EQ(cache::vigente((testkit::workDir() / "no-existe.xml").string()), std::nullopt);
}

TEST(CacheTa, GrabaCompletoConModo0600SoloEnCarpetaPropia)
{
    const auto carpeta = testkit::workDir() / "cache";
    fs::create_directories(carpeta);
    const auto archivo = (carpeta / "TA-x.xml").string();
    // Starts from an existing file with other content and a wider mode, so the checks below show
    // that grabar replaces both.
    testkit::writeFile(archivo, "viejo");
    ::chmod(archivo.c_str(), 0644);
    cache::grabar(archivo, TICKET);
    EXPECT_EQ(testkit::readFile(archivo), TICKET);
    struct stat st
    {};
    ASSERT_EQ(::stat(archivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The ticket must be the folder's single entry, so a temporary file left behind by the write
    // would fail here.
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator()), 1) << "sin temporales";

    // A folder other users can write in is not used, neither to read nor to write.
    ::chmod(carpeta.c_str(), 0777);
    EXPECT_EQ(cache::vigente(archivo), std::nullopt);
    EXPECT_THROW(cache::grabar(archivo, TICKET), korvent::OSError);
    // A missing folder is an error too: grabar does not create it.
    EXPECT_THROW(cache::grabar((testkit::workDir() / "falta" / "TA-x.xml").string(), TICKET), korvent::OSError);
}

} // namespace
