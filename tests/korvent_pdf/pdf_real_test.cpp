// Real PDFs made through libharu, read back with poppler (text, pages, information) and zbar.
#include "korvent/pdf/documento.h"
#include "korvent/utils/errores.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace korvent::pdf;
using ::testing::HasSubstr;
using ::testing::Not;

std::string fixture(const char* nombre)
{
    return (testkit::sourceDir() / "tests/korvent_pdf/data" / nombre).string();
}

TEST(PdfReal, AcentosPaginasEInformacion)
{
    Documento doc;
    doc.set_title("Factura A 00001-00000023");
    doc.set_keywords("AFIP Factura Electrónica");
    doc.set_font("Arial", "B", 12);
    doc.cell(0, 10, "Señor: José Peña", 0, 1);
    doc.set_font("Arial", "", 10);
    doc.multi_cell(60, 5, "Dirección: Avenida de Mayo 1234, piso 3, oficina \"B\" — Ciudad Autónoma");
    doc.set_font("Times", "BIU", 10);
    doc.cell(0, 8, "N° 15 · 25 € · emoji 😀 fin", 0, 1, 'R');
    doc.rotate(45, 100, 250);
    doc.set_text_color(128, 128, 128);
    doc.text(100, 250, "HOMOLOGACIÓN");
    doc.rotate(0);
    doc.image(fixture("logo.png"), 12, 22, 20, 0);
    doc.image(fixture("logo.jpg"), 40, 22, 0, 10);
    doc.add_page();
    doc.write(5, "Segunda página");
    const auto ruta = testkit::workDir() / "prueba.pdf";
    doc.output(ruta.string());

    const std::string texto = testkit::pdfText(ruta);
    EXPECT_THAT(texto, HasSubstr("Señor: José Peña"));
    EXPECT_THAT(texto, HasSubstr("Dirección:"));
    EXPECT_THAT(texto, HasSubstr("Autónoma"));
    EXPECT_THAT(texto, HasSubstr("N° 15 · 25 € · emoji ? fin"));
    EXPECT_THAT(texto, HasSubstr("Segunda página"));
    EXPECT_EQ(testkit::pdfInfo(ruta, "Pages"), "2");
    EXPECT_EQ(testkit::pdfInfo(ruta, "Title"), "Factura A 00001-00000023");
    EXPECT_EQ(testkit::pdfInfo(ruta, "Keywords"), "AFIP Factura Electrónica");
    EXPECT_EQ(testkit::pdfInfo(ruta, "Page size"), "595.276 x 841.89 pts (A4)");
}

TEST(PdfReal, BytesYHorizontal)
{
    Documento doc(nullptr, orientacion("landscape"), formato("a4"));
    doc.cell(0, 10, "Hola");
    const std::string bytes = doc.output();
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 6, 5), "%%EOF");
    const auto ruta = testkit::workDir() / "bytes.pdf";
    testkit::writeFile(ruta, bytes);
    EXPECT_EQ(testkit::pdfInfo(ruta, "Page size"), "841.89 x 595.276 pts (A4)");
    EXPECT_THROW(formato("A7"), korvent::ValueError);
    EXPECT_THROW(orientacion("x"), korvent::ValueError);
}

TEST(PdfReal, CodigoI2de5SeLee)
{
    Documento doc;
    doc.interleaved2of5("012345678905", 20, 243.5, 0.75, 10);
    const auto ruta = testkit::workDir() / "barras.pdf";
    doc.output(ruta.string());
    EXPECT_THAT(testkit::pdfBarcodes(ruta), HasSubstr("I2/5:012345678905"));
}

// Runs @p accion as a user without rights over the test's files: as root (the suite's usual user)
// in a child process that becomes "nobody"; otherwise in this process. Gives what @p accion gave.
int sinPrivilegios(const std::function<int()>& accion)
{
    if (::geteuid() != 0)
        return accion();
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(accion());
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(PdfReal, EscrituraEnteraONada)
{
    const auto ruta = testkit::workDir() / "doc.pdf";
    testkit::writeFile(ruta, "anterior");
    {
        Documento doc;
        doc.cell(0, 10, "nuevo");
        doc.output(ruta.string());
    }
    EXPECT_THAT(testkit::pdfText(ruta), HasSubstr("nuevo"));

    // A folder that does not exist: nothing is written, no temporary file is left.
    Documento otro;
    const auto falta = testkit::workDir() / "no" / "doc.pdf";
    try {
        otro.output(falta.string());
        FAIL() << "debía fallar";
    } catch (const korvent::OSError& e) {
        EXPECT_EQ(e.errnum(), ENOENT);
    }
    // A folder that cannot be replaced by a file keeps what it holds.
    std::filesystem::create_directory(testkit::workDir() / "carpeta.pdf");
    testkit::writeFile(testkit::workDir() / "carpeta.pdf" / "dentro", "x");
    EXPECT_THROW(otro.output((testkit::workDir() / "carpeta.pdf").string()), korvent::OSError);
    EXPECT_TRUE(std::filesystem::exists(testkit::workDir() / "carpeta.pdf" / "dentro"));
    for (const auto& entrada : std::filesystem::directory_iterator(testkit::workDir()))
        EXPECT_THAT(entrada.path().filename().string(), Not(HasSubstr(".tmp"))) << entrada.path();
}

TEST(PdfReal, UnEnlacePlantadoNoSeSigue)
{
    // A link planted where the document goes is replaced by the document; what it pointed to stays.
    const auto victima = testkit::workDir() / "victima.txt";
    testkit::writeFile(victima, "no tocar");
    const auto ruta = testkit::workDir() / "factura.pdf";
    std::filesystem::create_symlink(victima, ruta);
    Documento doc;
    doc.cell(0, 10, "nuevo");
    doc.output(ruta.string());
    EXPECT_FALSE(std::filesystem::is_symlink(ruta));
    EXPECT_THAT(testkit::pdfText(ruta), HasSubstr("nuevo"));
    EXPECT_EQ(testkit::readFile(victima), "no tocar");
}

TEST(PdfReal, UnaCarpetaSinPermisoQuedaComoEstaba)
{
    // A folder the user may read but not write: the document fails with EACCES and the folder keeps
    // exactly what it had.
    const auto carpeta = testkit::testRoot() / "ajena";
    std::filesystem::create_directory(carpeta);
    testkit::writeFile(carpeta / "factura.pdf", "anterior");
    ::chmod(testkit::testRoot().c_str(), 0711);
    ::chmod(carpeta.c_str(), 0555);
    Documento doc;
    doc.cell(0, 10, "nuevo");
    const int resultado = sinPrivilegios([&] {
        try {
            doc.output((carpeta / "factura.pdf").string());
            return 2;
        } catch (const korvent::OSError& e) {
            return e.errnum() == EACCES ? 0 : 3;
        } catch (...) {
            return 4;
        }
    });
    ::chmod(carpeta.c_str(), 0755);
    EXPECT_EQ(resultado, 0);
    EXPECT_EQ(testkit::readFile(carpeta / "factura.pdf"), "anterior");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(carpeta), std::filesystem::directory_iterator()), 1);
}

TEST(PdfReal, ImagenDanadaSeRechaza)
{
    // A PNG whose header reads but whose body is cut or damaged is refused before libharu sees it
    // (its PNG reader would end the process); the document stays usable.
    const std::string png = testkit::readFile(fixture("logo.png"));
    std::string invertida = png;
    invertida[invertida.size() / 2] = static_cast<char>(~invertida[invertida.size() / 2]);
    Documento doc;
    int k = 0;
    for (const std::string& danada : {png.substr(0, 33) + "roto", png.substr(0, png.size() - 20), invertida}) {
        const auto ruta = testkit::workDir() / ("rota" + std::to_string(++k) + ".png");
        testkit::writeFile(ruta, danada);
        EXPECT_THROW(doc.image(ruta.string(), 0, 0, 10, 10), korvent::ValueError) << k;
    }
    doc.cell(0, 10, "sigue");
    const auto ruta = testkit::workDir() / "sigue.pdf";
    doc.output(ruta.string());
    EXPECT_THAT(testkit::pdfText(ruta), HasSubstr("sigue"));
}

} // namespace
