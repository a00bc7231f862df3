// The renderer's real PDF: document information, Spanish text, the barcode read back, the file
// written whole, and opening or printing it through the desktop's programs.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/abridor.h"
#include "korvent/utils/errores.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;

// A renderer with a small layout and the record of invoice A 00001-00000023.
FEPDF renderer()
{
    // An invoice record must exist before CrearPlantilla is called, which throws a KeyError
    // without one. Leyenda carries its own default text and prints without being set, while
    // Cliente.Nombre has none until a test sets it on a page.
    FEPDF f;
    f.CUIT = "20123456786";
    f.AgregarCampo({"Comprobante.L", "T", 20, 20, 120, 28}, Registro{{"size", 16}, {"bold", 1}});
    f.AgregarCampo({"Cliente.Nombre", "T", 20, 40, 190, 46});
    f.AgregarCampo({"Leyenda", "T", 20, 50, 190, 56}, Registro{{"text", "Dirección: Peña 1234, Ñuñoa, N° 5"}});
    f.AgregarCampo({"CodigoBarras", "BC", 20, 100, 0, 115}, Registro{{"font", "interleaved 2of5 nt"}, {"size", 1}});
    f.AgregarCampo({"caja", "B", 10, 10, 200, 125}, Registro{{"size", 0.3}});
    f.CrearFactura(Registro{{"tipo_cbte", 1}, {"punto_vta", 1}, {"cbte_nro", 23}, {"cae", "74123456789012"}});
    return f;
}

TEST(Pdf, CarriesItsDocumentInformationAndSpanishText)
{
    FEPDF f = renderer();
    ASSERT_TRUE(f.CrearPlantilla());
    auto* t = f.plantilla();
    t->add_page();
    t->set("Comprobante.L", "Factura");
    t->set("Cliente.Nombre", "José Muñoz");
    // 41 digits: 11 of CUIT, 3 of voucher type, 5 of point of sale, 14 of CAE and 8 of date.
    // Interleaved 2 of 5 encodes digits in pairs, so the renderer has to make the count even.
    t->set("CodigoBarras", "20123456786001000017412345678901220240503");
    ASSERT_TRUE(f.GenerarPDF("factura.pdf").has_value());
    // With a file name the result is an empty string rather than the bytes. This second call also
    // shows that an existing file of that name does not stop the writing.
    EXPECT_EQ(*f.GenerarPDF("factura.pdf"), "");
    const std::string pdf = testkit::readFile("factura.pdf");
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    // A default-built directory iterator is the end iterator, so equality would mean an empty
    // folder. Without this check the loop below could pass by never running.
    EXPECT_EQ(fs::directory_iterator(testkit::workDir()) == fs::directory_iterator(), false);
    for (const auto& entrada : fs::directory_iterator(testkit::workDir()))
        EXPECT_EQ(entrada.path().filename(), "factura.pdf"); // no temporary file left behind

    // The title joins type 1, point of sale 1 padded to five digits and number 23 padded to eight.
    EXPECT_EQ(testkit::pdfInfo("factura.pdf", "Title"), "Factura A 00001-00000023");
    EXPECT_EQ(testkit::pdfInfo("factura.pdf", "Author"), "CUIT 20123456786");
    EXPECT_EQ(testkit::pdfInfo("factura.pdf", "Subject"), "CAE 74123456789012");
    EXPECT_EQ(testkit::pdfInfo("factura.pdf", "Keywords"), "AFIP Factura Electrónica");
    EXPECT_TRUE(testkit::pdfInfo("factura.pdf", "Creator").starts_with("Quillmar 3.10c ("));
    const std::string texto = testkit::pdfText("factura.pdf");
    EXPECT_NE(texto.find("José Muñoz"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Dirección: Peña 1234, Ñuñoa, N° 5"), std::string::npos) << texto;
    // An odd count of digits gets a leading 0.
    EXPECT_EQ(testkit::pdfBarcodes(testkit::workDir() / "factura.pdf"),
              "I2/5:020123456786001000017412345678901220240503\n");
}

TEST(Pdf, BytesWithoutAFileAndNothingBeforeATemplate)
{
    // A record alone is not enough: GenerarPDF needs the template that CrearPlantilla makes. The
    // same failure is thrown while LanzarExcepciones holds its starting value and comes back as an
    // empty optional once it is false; Excepcion names the kind of error.
    FEPDF f = renderer();
    EXPECT_THROW(f.GenerarPDF(), korvent::Error);
    EXPECT_EQ(f.Excepcion, "AttributeError");
    f.LanzarExcepciones = false;
    EXPECT_FALSE(f.GenerarPDF().has_value());
    ASSERT_TRUE(f.CrearPlantilla("A4", "landscape"));
    f.plantilla()->add_page();
    const auto bytes = f.GenerarPDF();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(bytes->starts_with("%PDF-"));
    EXPECT_EQ(fs::directory_iterator(testkit::workDir()), fs::directory_iterator()); // nothing written
    // A folder that does not exist is not created, and the failure is told.
    EXPECT_FALSE(f.GenerarPDF("no/existe/factura.pdf").has_value());
    EXPECT_EQ(f.Excepcion, "OSError");
    EXPECT_FALSE(fs::exists("no"));
}

TEST(Pdf, CrearPlantillaResolvesImagesAndMarksTestDocuments)
{
    // Four image fields cover the lookup: a path found as given, one found only under InstallDir,
    // one found nowhere and one with no text. The last two end with an empty text. Files holding a
    // single x are enough, since the image data is not needed at this stage.
    FEPDF f;
    f.InstallDir = (testkit::testRoot() / "instalacion").string();
    fs::create_directories(fs::path(f.InstallDir) / "img");
    testkit::writeFile(fs::path(f.InstallDir) / "img" / "logo.png", "x");
    testkit::writeFile("local.png", "x");
    f.AgregarCampo({"local", "I", 1, 1, 2, 2}, Registro{{"text", "local.png"}});
    f.AgregarCampo({"instalado", "I", 1, 1, 2, 2}, Registro{{"text", "img/logo.png"}});
    f.AgregarCampo({"perdido", "I", 1, 1, 2, 2}, Registro{{"text", "img/nada.png"}});
    f.AgregarCampo({"vacio", "I", 1, 1, 2, 2});
    EXPECT_THROW(f.CrearPlantilla(), korvent::KeyError); // no record yet
    f.CrearFactura();
    // HOMO is a global shared by the renderers of the program, so it is set back right after the
    // two calls; left on, it would mark the documents of later tests.
    korvent::quillmar::HOMO = true;
    EXPECT_TRUE(f.CrearPlantilla());
    EXPECT_TRUE(f.CrearPlantilla());
    korvent::quillmar::HOMO = false;
    const auto& e = f.elements();
    EXPECT_EQ(e[0].at("text"), Valor("local.png"));
    EXPECT_EQ(e[1].at("text"), Valor((fs::path(f.InstallDir) / "img/logo.png").string()));
    EXPECT_EQ(e[2].at("text"), Valor(""));
    EXPECT_EQ(e[3].at("text"), Valor(""));
    ASSERT_EQ(e.size(), 6U); // one mark per call
    EXPECT_EQ(e[4].at("name"), Valor("homo"));
    EXPECT_EQ(e[4].at("rotate"), Valor(45));
    EXPECT_EQ(e[4].at("priority"), Valor(-1));
    EXPECT_EQ(f.plantilla()->info().titulo, "Factura A 00000-00000000");
}

TEST(Pdf, MostrarPdfOpensOrPrintsByAbsolutePathWithoutAShell)
{
    struct Llamada
    {
        std::string programa;
        std::vector<std::string> argumentos;
    };
    std::vector<Llamada> llamadas;
    int estado = 0;
    // This runner starts no program: it records the call and answers with estado, so the test
    // chooses success or failure. It captures locals by reference and therefore has to be removed
    // with set_ejecutor(nullptr) before they go out of scope.
    korvent::abridor::set_ejecutor([&](const std::string& programa, const std::vector<std::string>& argumentos) {
        llamadas.push_back({programa, argumentos});
        return korvent::abridor::Salida{estado, estado == 0 ? "" : "no hay programa para pdf\n"};
    });
    // The name starts with a dash and holds a blank and a semicolon: passed on as it stands, a
    // program could take it for an option and a shell would split it.
    testkit::writeFile("-factura; rm x.pdf", "%PDF-");
    FEPDF f;
    EXPECT_TRUE(f.MostrarPDF("-factura; rm x.pdf"));
    EXPECT_TRUE(f.MostrarPDF("-factura; rm x.pdf", true));
    estado = 3;
    f.LanzarExcepciones = false;
    EXPECT_FALSE(f.MostrarPDF("-factura; rm x.pdf"));
    EXPECT_EQ(f.Excepcion, "RuntimeError");
    EXPECT_NE(f.Traceback.find("no hay programa para pdf"), std::string::npos) << f.Traceback;
    EXPECT_FALSE(f.MostrarPDF("no-existe.pdf"));
    EXPECT_EQ(f.Excepcion, "OSError");
    korvent::abridor::set_ejecutor(nullptr);

    const std::string ruta = (testkit::workDir() / "-factura; rm x.pdf").string();
    // Three runs from four calls: the missing file is refused before a program starts.
    ASSERT_EQ(llamadas.size(), 3U);
    EXPECT_TRUE(fs::path(llamadas[0].programa).is_absolute());
    EXPECT_EQ(fs::path(llamadas[0].programa).filename(), "xdg-open");
    EXPECT_EQ(llamadas[0].argumentos, std::vector<std::string>{ruta});
    EXPECT_EQ(fs::path(llamadas[1].programa).filename(), "lp");
    EXPECT_EQ(llamadas[1].argumentos, (std::vector<std::string>{"--", ruta}));
}

} // namespace
