// The QR driver: the sample invoice's image and its check, the image file and format, the size of
// the image, the data given on the command line, and how it fails.
#include "corridas.h"

#include "korvent/utils/proceso.h"
#include "korvent/vantrel/vantrel.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace corridas;

const std::string kPrefijo = "https://www.afip.gob.ar/fe/qr/?p=";
// The sample's thirteen values as command-line text, in the order in which the datos line prints
// them. Position matters: ArgumentosMalos overwrites index 6, the amount 12100, to build differing
// data.
const std::vector<std::string> kMuestraComoTexto = {"1",           "2020-10-13", "30000000007",   "10", "1",
                                                    "94",          "12100",      "DOL",           "65", "80",
                                                    "20000000001", "E",          "70417054367476"};

/// Each test's QR files go to its own private temporary folder.
class DriverVantrel : public ::testing::Test
{
protected:
    void SetUp() override { ::setenv("TMPDIR", testkit::testRoot().c_str(), 1); }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    // The folder name carries the numeric user id, so user 1000 gets korvent-1000. Calling this
    // creates nothing, which lets tests ask whether the driver made the folder.
    static fs::path carpetaPrivada() { return testkit::testRoot() / ("korvent-" + std::to_string(::getuid())); }
};

// With --raw zbarimg prints the bare payload without the symbol type in front, and ends it with a
// newline, which callers add to the expected text.
std::string leerQr(const fs::path& imagen)
{
    return korvent::proceso::ejecutar("/usr/bin/zbarimg", {"--quiet", "--raw", imagen.string()}).salida;
}

std::string decodificar(const std::string& base64)
{
    return korvent::proceso::ejecutar("/usr/bin/base64", {"-d"}, base64).salida;
}

// Width of a PNG file, from its header.
int ancho(const fs::path& png)
{
    const std::string b = testkit::readFile(png);
    EXPECT_EQ(b.substr(1, 3), "PNG");
    // The width is a big-endian 32-bit number at offset 16, after the 8 signature bytes, the
    // 4-byte chunk length and the IHDR tag: bytes 00 00 01 45 give 256 + 69 = 325. Going through
    // unsigned char keeps a byte of 0x80 or more from becoming negative where char is signed and
    // setting the upper bits.
    return (static_cast<unsigned char>(b[16]) << 24) | (static_cast<unsigned char>(b[17]) << 16)
           | (static_cast<unsigned char>(b[18]) << 8) | static_cast<unsigned char>(b[19]);
}

TEST_F(DriverVantrel, LaMuestraSeDibujaYSeVerifica)
{
    const auto r = correr("vantrel");
    ASSERT_EQ(r.estado, 0) << r.errores;
    const auto l = lineas(r.salida);
    ASSERT_EQ(l.size(), 4u) << r.salida;
    EXPECT_EQ(l[0], "datos: (1, '2020-10-13', 30000000007, 10, 1, 94, 12100, 'DOL', 65.0, 80, 20000000001, 'E', "
                    "70417054367476)");
    const fs::path imagen = l[1].substr(std::string("archivo ").size());
    EXPECT_EQ(imagen.parent_path(), carpetaPrivada());
    EXPECT_TRUE(imagen.filename().string().starts_with("qr_afip_")) << imagen;
    EXPECT_EQ(imagen.extension(), ".png");
    EXPECT_EQ(l[2], "extension PNG");
    ASSERT_TRUE(l[3].starts_with("url generada: " + kPrefijo)) << l[3];
    const std::string url = l[3].substr(std::string("url generada: ").size());
    EXPECT_EQ(leerQr(imagen), url + "\n");

    const auto prueba = correr("vantrel", {"--prueba"});
    ASSERT_EQ(prueba.estado, 0) << prueba.errores;
    EXPECT_EQ(lineas(prueba.salida).back(),
              "QR data ok: {'ver': 1, 'fecha': '2020-10-13', 'cuit': 30000000007, 'ptoVta': 10, 'tipoCmp': 1, "
              "'nroCmp': 94, 'importe': 12100.0, 'moneda': 'DOL', 'ctz': 65.0, 'tipoDocRec': 80, "
              "'nroDocRec': 20000000001, 'tipoCodAut': 'E', 'codAut': 70417054367476}");

    // The module's sample payload: compact JSON of the same data, amounts as whole numbers.
    EXPECT_EQ(korvent::vantrel::TEST_QR_DATA.size(), 276u);
    EXPECT_EQ(decodificar(std::string(korvent::vantrel::TEST_QR_DATA)),
              R"({"ver":1,"fecha":"2020-10-13","cuit":30000000007,"ptoVta":10,"tipoCmp":1,"nroCmp":94,)"
              R"("importe":12100,"moneda":"DOL","ctz":65,"tipoDocRec":80,"nroDocRec":20000000001,)"
              R"("tipoCodAut":"E","codAut":70417054367476})");
}

TEST_F(DriverVantrel, LosDatosDeLaLineaSeConviertenAntesDeVerificar)
{
    std::vector<std::string> argumentos = {"--prueba", "--archivo", "dados.png", "--datos"};
    argumentos.insert(argumentos.end(), kMuestraComoTexto.begin(), kMuestraComoTexto.end());
    const auto r = correr("vantrel", argumentos);
    ASSERT_EQ(r.estado, 0) << r.errores;
    // The quotes around the numbers show that this line is printed from the raw text; the
    // successful check at the end then shows that '12100' was compared as a number.
    EXPECT_EQ(lineas(r.salida).at(0), "datos: ('1', '2020-10-13', '30000000007', '10', '1', '94', '12100', 'DOL', "
                                      "'65', '80', '20000000001', 'E', '70417054367476')");
    EXPECT_TRUE(lineas(r.salida).back().starts_with("QR data ok: ")) << r.salida;
}

TEST_F(DriverVantrel, ElFormatoSaleDeLaExtension)
{
    struct Caso
    {
        std::string archivo;
        std::string extension;
        std::string firma; ///< the first bytes of such a file
    };
    // The extension is matched without regard to case, the text after the last dot counts, and a
    // dot in a folder name or at the start of the name is no obstacle. The TIFF signature stops
    // before its zero byte, at which a string built from a literal would end.
    const Caso casos[] = {
        {"x.JpG", "JPEG", "\xFF\xD8\xFF"},
        {"carpeta.v2/q.gif", "GIF", "GIF8"},
        {"q.tiff", "TIFF", "II*"},
        {".oculto.png", "PNG", "\x89PNG"},
    };
    fs::create_directories(testkit::workDir() / "carpeta.v2");
    for (const auto& c : casos) {
        const auto r = correr("vantrel", {"--archivo", c.archivo});
        ASSERT_EQ(r.estado, 0) << c.archivo << "\n" << r.errores;
        EXPECT_EQ(lineas(r.salida).at(2), "extension " + c.extension);
        const std::string bytes = testkit::readFile(testkit::workDir() / c.archivo);
        EXPECT_EQ(bytes.substr(0, c.firma.size()), c.firma) << c.archivo;
        if (c.extension != "TIFF") { // zbarimg reads no TIFF
            EXPECT_EQ(leerQr(testkit::workDir() / c.archivo), entre(r.salida, "url generada: ", "\n") + "\n");
        }
    }
    // is_empty throws on a missing path, so exists is asked first; a folder that was never made
    // passes as well as an empty one.
    EXPECT_FALSE(fs::exists(carpetaPrivada()) && !fs::is_empty(carpetaPrivada())) << "no temporary file is left";
}

TEST_F(DriverVantrel, ElLadoEsModulosMasBordePorTamano)
{
    ASSERT_EQ(correr("vantrel", {"--archivo", "a.png", "--size", "3", "--border", " +1 "}).estado, 0);
    ASSERT_EQ(correr("vantrel", {"--border", "0", "--size", "5", "--archivo", "b.png"}).estado, 0);
    // The side is (modules + 2 * border) * size. For a 21-module code, a.png would be (21 + 2) * 3
    // = 69 wide and b.png 21 * 5 = 105. The padded ' +1 ' must therefore have been read as 1.
    const int a = ancho(testkit::workDir() / "a.png");
    const int b = ancho(testkit::workDir() / "b.png");
    ASSERT_EQ(a % 3, 0);
    ASSERT_EQ(b % 5, 0);
    const int modulos = b / 5;
    EXPECT_EQ(a / 3, modulos + 2);
    // A QR code of version v has 17 + 4v modules to a side: 21, 25, 29 and so on.
    EXPECT_EQ((modulos - 17) % 4, 0) << modulos << " is no QR version's size";
}

TEST_F(DriverVantrel, MostrarAbreLaImagen)
{
    Abridor abridor;
    ASSERT_EQ(correr("vantrel", {"--mostrar", "--archivo", "m.png"}).estado, 0);
    EXPECT_EQ(abridor.llamadas(), (std::vector<std::string>{"xdg-open " + (testkit::workDir() / "m.png").string()}));
    // A failed check ends the run before the image is shown.
    const auto r = correr("vantrel", {"--mostrar", "--prueba", "--url", "http://127.0.0.1/qr?p=%s"});
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(abridor.llamadas().size(), 1u);
}

TEST_F(DriverVantrel, ArgumentosMalos)
{
    struct Caso
    {
        const char* nombre;
        std::vector<std::string> argumentos;
        int estado;
        std::string errores;
        // How far the run got: 0 before the datos line, 3 once data, file and extension are
        // printed, 4 when the address is out as well.
        std::size_t lineasImpresas;
    };
    // --datos takes what follows it up to the end, so the trailing --prueba counts as the
    // fourteenth value; options meant as such go before --datos.
    std::vector<std::string> catorce = {"--datos"};
    catorce.insert(catorce.end(), kMuestraComoTexto.begin(), kMuestraComoTexto.end());
    catorce.push_back("--prueba");
    std::vector<std::string> otros = {"--prueba", "--archivo", "otros.png", "--datos"};
    otros.insert(otros.end(), kMuestraComoTexto.begin(), kMuestraComoTexto.end());
    // Four leading arguments plus index 6 of the sample: the amount 12100 becomes 999.5.
    otros[4 + 6] = "999.5";
    const Caso casos[] = {
        {"fourteen values", catorce, 1, "--datos lleva 13 valores", 0},
        {"no extension", {"--archivo", "qr"}, 1, "Formato de imagen desconocido: ''", 3},
        {"other data", otros, 1, "Diff: {'ver': 1, ", 4},
        {"another address", {"--prueba", "--url", "http://127.0.0.1/qr?p=%s"}, 1, "ValueError", 4},
        {"size no number", {"--size", "3.5"}, 1, "valor inválido para --size: '3.5'", 0},
        {"size without value", {"--size"}, 1, "falta el valor de --size", 0},
        {"negative border", {"--archivo", "b.png", "--border", "-1"}, 1, "Tamaño de imagen QR inválido", 3},
        {"two placeholders", {"--archivo", "u.png", "--url", "%s%s"}, 1, "exactamente un '%s'", 3},
        {"register",
         {"--archivo", "r.png", "--register"},
         3,
         "COM no disponible (sólo Windows): Vantrel {EF71EF6F-F8F1-406E-99C6-55CBF99EBB51}",
         0},
        {"local server", {"/Automate"}, 3, "COM no disponible (sólo Windows): Vantrel", 0},
    };
    // This runs ahead of the loop because the case of another address gives no --archivo and so
    // uses the private folder, which would upset the emptiness check.
    correr("vantrel", catorce);
    EXPECT_FALSE(fs::exists(carpetaPrivada()) && !fs::is_empty(carpetaPrivada()))
        << "wrong data end the run before any file is made";
    for (const auto& c : casos) {
        const auto r = correr("vantrel", c.argumentos);
        EXPECT_EQ(r.estado, c.estado) << c.nombre << "\n" << r.errores;
        EXPECT_TRUE(contiene(r.errores, c.errores)) << c.nombre << "\n" << r.errores;
        EXPECT_EQ(lineas(r.salida).size(), c.lineasImpresas) << c.nombre << "\n" << r.salida;
    }
    EXPECT_TRUE(contiene(correr("vantrel", otros).errores, " != {'ver': 1, ")) << "expected, then generated";
    EXPECT_FALSE(fs::exists(testkit::workDir() / "r.png"));
}

} // namespace
