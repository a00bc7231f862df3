// An output that is no file to replace is written where it stands: a named pipe, a character device
// and the driver's standard output keep their kind, and a pipe's reader gets the whole output. A
// folder given as an output is refused.
#include "corridas.h"

#include "korvent/utils/proceso.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace corridas;

const std::string kSecciones = "[PDF]\nCUIT = 20267565393\nEMPRESA = Kiosco La Esquina\n[DBF]\n";
const std::string kCabeceraCsv = "cuit,denominacion,estado,direccion,localidad,provincia,cod_postal,impuestos,"
                                 "actividades,imp_iva,monotributo,actividad_monotributo,empleador,imp_ganancias,"
                                 "integrante_soc\r\n";
const std::string kConstancia = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n%%EOF\n";
const std::vector<std::string> kFacturaDePrueba = {"--prueba", "--fecha_prueba"};

/// A named pipe at @p ruta and a reader that takes everything written to it. The test holds a write
/// end of its own, so the reading ends when the test says (leido()), also after a run that never
/// opened the pipe or put a file in its place.
class Tuberia
{
public:
    explicit Tuberia(const fs::path& ruta)
    {
        fs::remove(ruta);
        if (::mkfifo(ruta.c_str(), 0600) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        mLectura = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        mEscritura = ::open(ruta.c_str(), O_WRONLY | O_CLOEXEC); // a reader is there: no wait
        if (mLectura < 0 || mEscritura < 0)
            throw std::system_error(errno, std::generic_category(), "open");
        ::fcntl(mLectura, F_SETFL, ::fcntl(mLectura, F_GETFL) & ~O_NONBLOCK);
        mLector = std::thread([this] {
            char bloque[65536];
            for (;;) {
                const auto n = ::read(mLectura, bloque, sizeof bloque);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                mLeido.append(bloque, static_cast<std::size_t>(n));
            }
        });
    }
    ~Tuberia() { static_cast<void>(leido()); }
    Tuberia(const Tuberia&) = delete;
    Tuberia& operator=(const Tuberia&) = delete;

    /// Everything written to the pipe, once every writer (the test's own included) has closed it.
    const std::string& leido()
    {
        if (mLector.joinable()) {
            ::close(mEscritura);
            mLector.join();
            ::close(mLectura);
        }
        return mLeido;
    }

private:
    int mLectura = -1;
    int mEscritura = -1;
    std::thread mLector;
    std::string mLeido;
};

bool terminaCon(const std::string& texto, const std::string& fin)
{
    return texto.size() >= fin.size() && texto.compare(texto.size() - fin.size(), fin.size(), fin) == 0;
}

/// A whole PDF of the sample invoice: it reads back, with its CAE.
bool pdfDeLaFactura(const std::string& bytes)
{
    const fs::path copia = testkit::testRoot() / "leido.pdf";
    testkit::writeFile(copia, bytes);
    return bytes.starts_with("%PDF-") && contiene(testkit::pdfText(copia), "61123022925855");
}

bool png(const std::string& bytes)
{
    return bytes.starts_with("\x89PNG\r\n\x1a\n") && terminaCon(bytes, std::string("IEND\xAE\x42\x60\x82", 8));
}

/// A whole dBase table: its header's record count and sizes add up to its length (end mark included).
bool dbf(const std::string& b)
{
    if (b.size() < 32)
        return false;
    const auto byte = [&b](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(b[i])); };
    const std::size_t registros = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::size_t cabecera = byte(8) | byte(9) << 8;
    const std::size_t largo = byte(10) | byte(11) << 8;
    return registros > 0 && b.size() == cabecera + registros * largo + 1 && b.back() == '\x1A';
}

/// One output of a driver, at a name the test chooses (@p fija: at its fixed name only).
struct Caso
{
    const char* nombre;
    std::string salida; ///< the output's name, relative to the working folder
    bool fija;
    /// Whether a pipe may stand at its name: a file that is added to would be read first by a writer
    /// that took it for a file, and would wait there for the test's own writer; the device node
    /// (which reads empty) catches that writer instead.
    bool enTuberia;
    std::function<Corrida(const std::string& salida)> correr;
    std::function<bool(const std::string&)> entera; ///< whether these bytes are the whole output
};

/// Runs the driver @p programa with /dev seen read-only, in a mount namespace of its own: a driver
/// that put a file in place of /dev/stdout or /dev/null fails there instead of replacing the
/// system's. @p redirigida: a file of the working folder that takes its standard output.
Corrida conDevIntacto(const std::string& programa, const std::vector<std::string>& argumentos,
                      const std::string& redirigida = {})
{
    std::string guion = "mount --bind /dev /dev && mount -o remount,bind,ro /dev && exec \"$0\" \"$@\"";
    if (!redirigida.empty())
        guion += " > " + redirigida;
    std::vector<std::string> orden{
        "--mount", "--propagation", "private", "/bin/sh", "-c", guion, (testkit::programDir() / programa).string()};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    const auto r = korvent::proceso::ejecutar("/usr/bin/unshare", orden);
    return Corrida{r.estado, r.salida, r.errores};
}

/// The drivers' outputs, each written by the driver's own helper: whole (image, PDF, certificate,
/// debug copy), added to (text interchange file), built by a library and put in place (dBase
/// table), and a piece at a time (batch).
class Dispositivos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registro.padron.constancia(
            "20111111112", testkit::Reply{.status = 200, .body = kConstancia, .contentType = "application/pdf"});
        testkit::writeFile(testkit::workDir() / "entrada.csv", "CUIT\n");
    }

    /// The text of the invoice-PDF driver's configuration, its PDF written to @p salida.
    static std::string ini(const std::string& salida) { return "[FACTURA]\nsalida = " + salida + "\n" + kSecciones; }

    /// The invoice-PDF driver on the sample invoice, its PDF written to @p salida.
    static Corrida quillmarCon(const std::string& salida, std::vector<std::string> mas = {})
    {
        testkit::writeFile(testkit::workDir() / "rece.ini", ini(salida));
        mas.insert(mas.begin(), kFacturaDePrueba.begin(), kFacturaDePrueba.end());
        return correr("quillmar", mas);
    }

    const std::vector<Caso> casos{
        {"QR image", "qr.png", false, true,
         [](const std::string& s) {
             return correr("vantrel", {"--archivo", s});
         },
         png},
        {"invoice PDF", "factura.pdf", false, true, [](const std::string& s) { return quillmarCon(s); },
         pdfDeLaFactura},
        {"text interchange file", "entrada.txt", true, false,
         [](const std::string&) { return quillmarCon("factura.pdf", {"--grabar"}); }, nullptr},
        {"dBase table", "Encabeza.dbf", true, true,
         [](const std::string&) {
             return quillmarCon("factura.pdf", {"--grabar", "--dbf"});
         },
         dbf},
        {"registry batch", "salida.csv", true, true, [](const std::string&) { return correr("padron", {"--csv"}); },
         [](const std::string& b) { return b == kCabeceraCsv; }},
        {"registration certificate", "constancia.pdf", false, true,
         [](const std::string& s) {
             return correr("padron", {"20111111112", s, "--constancia"});
         },
         [](const std::string& b) { return b == kConstancia; }},
        {"debug copy of the request", "xmlrequest.xml", true, true,
         [](const std::string&) {
             return correr("wsfev1", {"--prueba", "--debug"});
         },
         [](const std::string& b) { return b.starts_with("<?xml") && terminaCon(b, "</soap:Envelope>"); }},
    };

    Entorno afip;
    EntornoPadron registro;
};

TEST_F(Dispositivos, APipeGivenAsAnOutputStaysAPipeAndItsReaderGetsTheWholeOutput)
{
    for (const Caso& c : casos) {
        if (!c.enTuberia)
            continue;
        SCOPED_TRACE(c.nombre);
        const fs::path ruta = testkit::workDir() / c.salida;
        Tuberia tuberia(ruta);
        const Corrida r = c.correr(c.salida);
        const std::string& leido = tuberia.leido();
        EXPECT_EQ(r.estado, 0) << r.errores;
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(ruta)));
        EXPECT_TRUE(c.entera(leido)) << leido.size() << " bytes, ending: "
                                     << leido.substr(leido.size() - std::min<std::size_t>(leido.size(), 100));
        fs::remove(ruta);
    }
}

// A device node at the output's name, with the null device's numbers (making one takes root).
TEST_F(Dispositivos, ACharacterDeviceGivenAsAnOutputStaysADevice)
{
    if (::mknod((testkit::workDir() / "nodo").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path ruta = testkit::workDir() / c.salida;
        fs::remove(ruta);
        ASSERT_EQ(::mknod(ruta.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
        const Corrida r = c.correr(c.salida);
        EXPECT_EQ(r.estado, 0) << r.errores;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(ruta)));
        fs::remove(ruta);
    }
}

// The system's own names: /dev/stdout, also when the shell sent standard output to a file, and
// /dev/null.
TEST_F(Dispositivos, TheSystemsStandardOutputAndNullDeviceAreWrittenAsThemselves)
{
    const auto prueba =
        korvent::proceso::ejecutar("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                                        "mount --bind /dev /dev && mount -o remount,bind,ro /dev"});
    if (prueba.estado != 0)
        GTEST_SKIP() << "seeing /dev read-only in a mount namespace of its own needs root: " << prueba.errores;
    const auto pdfEn = [](const std::string& salida) {
        const auto inicio = salida.find("%PDF-");
        const auto fin = salida.rfind("%%EOF");
        return inicio == std::string::npos || fin == std::string::npos ? std::string()
                                                                       : salida.substr(inicio, fin + 5 - inicio);
    };
    testkit::writeFile(testkit::workDir() / "rece.ini", ini("/dev/stdout"));
    const Corrida factura = conDevIntacto("quillmar", kFacturaDePrueba);
    EXPECT_EQ(factura.estado, 0) << factura.errores;
    EXPECT_TRUE(pdfDeLaFactura(pdfEn(factura.salida)));

    const Corrida redirigida = conDevIntacto("quillmar", kFacturaDePrueba, "redirigida.pdf");
    EXPECT_EQ(redirigida.estado, 0) << redirigida.errores;
    EXPECT_TRUE(pdfDeLaFactura(pdfEn(testkit::readFile(testkit::workDir() / "redirigida.pdf"))));

    const Corrida constancia = conDevIntacto("padron", {"20111111112", "/dev/stdout", "--constancia"});
    EXPECT_EQ(constancia.estado, 0) << constancia.errores;
    EXPECT_TRUE(contiene(constancia.salida, kConstancia)) << constancia.salida;

    testkit::writeFile(testkit::workDir() / "rece.ini", ini("/dev/null"));
    const Corrida nula = conDevIntacto("quillmar", kFacturaDePrueba);
    EXPECT_EQ(nula.estado, 0) << nula.errores;
    EXPECT_EQ(conDevIntacto("padron", {"20111111112", "/dev/null", "--constancia"}).estado, 0);

    // The image's format is its name's extension: a name without one is refused before anything
    // is written.
    const Corrida qr = conDevIntacto("vantrel", {"--archivo", "/dev/stdout"});
    EXPECT_EQ(qr.estado, 1);
    EXPECT_TRUE(contiene(qr.errores, "Formato de imagen desconocido")) << qr.errores;
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(Dispositivos, AFolderGivenAsAnOutputIsRefusedAndLeftAsItWas)
{
    fs::create_directories(testkit::workDir() / "carpeta.pdf");
    fs::create_directories(testkit::workDir() / "carpeta.png");
    const Corrida pdf = quillmarCon("carpeta.pdf");
    const Corrida qr = correr("vantrel", {"--archivo", "carpeta.png"});
    for (const auto& [r, carpeta] : {std::pair{pdf, "carpeta.pdf"}, std::pair{qr, "carpeta.png"}}) {
        SCOPED_TRACE(carpeta);
        EXPECT_EQ(r.estado, 1);
        EXPECT_TRUE(contiene(r.errores, std::string("No se puede escribir '") + carpeta
                                            + "': es una carpeta; indicá el nombre de un archivo"))
            << r.errores;
        EXPECT_TRUE(fs::is_directory(testkit::workDir() / carpeta));
        EXPECT_TRUE(fs::is_empty(testkit::workDir() / carpeta));
    }
}

} // namespace
