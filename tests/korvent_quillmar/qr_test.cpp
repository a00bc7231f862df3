// The invoice QR code: its payload and link, its image read back, its files.
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"
#include "korvent/vantrel/vantrel.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;

// Expected payload of the invoice that SetUp makes. Comparisons run on its base64 form, so key
// order, blanks and number forms such as 121.0 count as much as the values.
const std::string kJson = R"({"ver": 1, "fecha": "2024-05-03", "cuit": 20123456786, "ptoVta": 2, "tipoCmp": 6, )"
                          R"("nroCmp": 124, "importe": 121.0, "moneda": "PES", "ctz": 1.0, "tipoDocRec": 96, )"
                          R"("nroDocRec": 12345678, "tipoCodAut": "E", "codAut": 74123456789012})";

class Qr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own private temporary folder, so files can be counted.
        ::setenv("TMPDIR", testkit::testRoot().c_str(), 1);
        // The input forms differ from the payload's: the CUIT loses its dashes, 20240503 becomes
        // 2024-05-03, 121 becomes 121.0, and the texts of the rate and the CAE become numbers.
        // Currency and authorisation type are left out, so PES and E in kJson are defaults.
        f.CUIT = "20-12345678-6";
        f.CrearFactura(Registro{{"fecha_cbte", "20240503"},
                                {"punto_vta", 2},
                                {"tipo_cbte", 6},
                                {"cbte_nro", 124},
                                {"imp_total", 121},
                                {"moneda_ctz", "1.0000"},
                                {"tipo_doc", 96},
                                {"nro_doc", "12345678"},
                                {"cae", "74123456789012"}});
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    // Lists the QR images now on disk. The folder, named after the user id, may not exist yet,
    // which counts as no images.
    static std::vector<fs::path> imagenes()
    {
        std::vector<fs::path> out;
        const fs::path carpeta = testkit::testRoot() / ("korvent-" + std::to_string(::getuid()));
        if (fs::exists(carpeta))
            for (const auto& e : fs::directory_iterator(carpeta))
                if (e.path().filename().string().starts_with("qr_afip_"))
                    out.push_back(e.path());
        return out;
    }

    FEPDF f;
};

// Encodes with the system's program, so the expected link does not rest on the project's own
// encoder. The option -w0 turns off line wrapping, which would put newlines into longer results.
std::string base64(const std::string& texto)
{
    const auto r = korvent::proceso::ejecutar("/usr/bin/base64", {"-w0"}, texto);
    EXPECT_EQ(r.estado, 0) << r.errores;
    return r.salida;
}

// Width and height of a PNG file, from its header.
std::pair<int, int> tamano(const fs::path& png)
{
    // A PNG opens with an 8-byte signature, then the header chunk's length and type, 4 bytes each,
    // so the width sits at byte 16 and the height at byte 20.
    const std::string b = testkit::readFile(png);
    EXPECT_TRUE(b.size() > 24 && b.compare(1, 3, "PNG") == 0);
    // Big-endian: bytes 0, 0, 1, 194 give 256 + 194 = 450. The casts keep bytes above 127 from
    // turning negative before the shift.
    const auto entero = [&b](std::size_t p) {
        return (static_cast<unsigned char>(b[p]) << 24) | (static_cast<unsigned char>(b[p + 1]) << 16)
               | (static_cast<unsigned char>(b[p + 2]) << 8) | static_cast<unsigned char>(b[p + 3]);
    };
    return {entero(16), entero(20)};
}

TEST_F(Qr, TheLinkCarriesThePayloadAndTheImageReadsBackToIt)
{
    const auto link = f.GenerarQR();
    ASSERT_TRUE(link.has_value()) << f.Traceback;
    EXPECT_EQ(*link, "https://www.afip.gob.ar/fe/qr/?p=" + base64(kJson));
    ASSERT_TRUE(f.archivo_qr);
    const fs::path png = *f.archivo_qr;
    EXPECT_EQ(png.parent_path(), testkit::testRoot() / ("korvent-" + std::to_string(::getuid())));
    EXPECT_TRUE(png.filename().string().starts_with("qr_afip_"));
    EXPECT_EQ(png.extension(), ".png");
    EXPECT_EQ(fs::status(png).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(png.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    const auto [ancho, alto] = tamano(png);
    EXPECT_EQ(ancho, alto);
    ASSERT_EQ(ancho % 10, 0);
    // A module is 10 pixels wide, and a code of version v has 17 + 4v modules plus 4 blank ones on
    // either side. Version 10 gives 65 modules and 650 pixels. The division rounds down, so the
    // width is built again from version to refuse sizes that lie between two versions.
    const int version = (ancho / 10 - 17 - 8) / 4;
    EXPECT_GE(version, 1);
    EXPECT_EQ(ancho, (17 + 4 * version + 8) * 10);
    const auto leido = korvent::proceso::ejecutar("/usr/bin/zbarimg", {"--quiet", "--raw", png.string()});
    EXPECT_EQ(leido.salida, *link + "\n");
}

TEST_F(Qr, PayloadValuesFollowTheirConversions)
{
    // The text amount must turn into a number, the missing rate into 1.0, and the CUIT given as a
    // number into the same digits as the dashed text.
    f.factura.set("imp_total", "1234.5");
    f.factura.erase("moneda_ctz");
    f.factura.set("moneda_id", "DOL");
    f.factura.set("tipo_cod_aut", "A");
    f.CUIT = 20123456786LL;
    const auto link = f.GenerarQR();
    ASSERT_TRUE(link.has_value());
    std::string esperado = kJson;
    for (const auto& [viejo, nuevo] :
         {std::pair<std::string, std::string>{"121.0", "1234.5"}, {"\"PES\"", "\"DOL\""}, {"\"E\"", "\"A\""}})
        esperado.replace(esperado.find(viejo), viejo.size(), nuevo);
    EXPECT_EQ(*link, "https://www.afip.gob.ar/fe/qr/?p=" + base64(esperado));

    korvent::vantrel::Vantrel v;
    v.URL = "http://127.0.0.1/qr?p=%s";
    v.Archivo = (testkit::workDir() / "qr.png").string();
    // Each argument is converted by its place: the padded " 10 " becomes 10, 1.9 is cut to 1,
    // 12100 becomes 12100.0 and the ñ is escaped to plain ASCII. The encoded result replaces %s in
    // URL.
    const std::string propio = v.GenerarImagen(1, "2020-10-13", "30000000007", " 10 ", 1.9, 94, 12100, "Año", "65.5",
                                               80, 20000000001LL, "E", "70417054367476");
    EXPECT_EQ(propio, "http://127.0.0.1/qr?p="
                          + base64(R"({"ver": 1, "fecha": "2020-10-13", "cuit": 30000000007, "ptoVta": 10, )"
                                   R"("tipoCmp": 1, "nroCmp": 94, "importe": 12100.0, "moneda": "A\u00f1o", )"
                                   R"("ctz": 65.5, "tipoDocRec": 80, "nroDocRec": 20000000001, "tipoCodAut": "E", )"
                                   R"("codAut": 70417054367476})"));
    EXPECT_TRUE(fs::exists(v.Archivo));
    EXPECT_THROW(v.GenerarImagen(1, "x", 1, 1, 1, 1, "12,5"), korvent::ValueError); // decimal comma
}

TEST_F(Qr, TheFillingDrawsTheCodeStraightOntoThePage)
{
    // No image file on the way: the code's modules go onto every page and copy from memory.
    ASSERT_TRUE(f.CargarFormato((testkit::programDir() / "facturacion/plantillas/factura.csv").string()));
    ASSERT_TRUE(f.CrearPlantilla());
    ASSERT_TRUE(f.ProcesarPlantilla(2, 24)) << f.Excepcion << f.Traceback;
    const auto ruta = testkit::workDir() / "factura.pdf";
    ASSERT_TRUE(f.GenerarPDF(ruta.string()));
    EXPECT_TRUE(imagenes().empty());
    EXPECT_FALSE(f.archivo_qr);
    // Without items a copy takes one sheet, so pages 1 and 2 are the two copies.
    for (const int pagina : {1, 2})
        EXPECT_EQ(testkit::pdfBarcodes(ruta, pagina),
                  "QR-Code:https://www.afip.gob.ar/fe/qr/?p=" + base64(kJson) + "\n")
            << pagina;
}

TEST_F(Qr, AnInvoiceWithoutCaeGetsNoImageAndLeavesNoFile)
{
    f.factura.set("cae", "");
    f.LanzarExcepciones = false;
    EXPECT_FALSE(f.GenerarQR().has_value());
    EXPECT_EQ(f.Excepcion, "ValueError");
    EXPECT_FALSE(f.archivo_qr);
    EXPECT_TRUE(imagenes().empty());
    // The CAE is put back so that the second failure can only come from the CUIT.
    f.factura.set("cae", "74123456789012");
    f.CUIT = "sin digitos";
    EXPECT_FALSE(f.GenerarQR().has_value());
    EXPECT_TRUE(imagenes().empty());
}

// Equal invoices give equal links, yet the file names differ, so the second image does not
// overwrite the first. Both stay on disk until CrearFactura starts the next record and removes
// them.
TEST_F(Qr, EachCallMakesItsOwnFileAndTheyGoWithTheInvoice)
{
    const auto primero = f.GenerarQR();
    const std::string archivo1 = *f.archivo_qr;
    const auto segundo = f.GenerarQR();
    EXPECT_EQ(primero, segundo);
    EXPECT_NE(*f.archivo_qr, archivo1);
    EXPECT_EQ(imagenes().size(), 2U);
    f.CrearFactura();
    EXPECT_TRUE(imagenes().empty());
    {
        // The block ends the life of otro before the last check. Its image is counted alone
        // because CrearFactura has already removed the two of f.
        FEPDF otro;
        otro.CUIT = f.CUIT;
        otro.factura = Registro{{"fecha_cbte", "20240503"}, {"punto_vta", 2}, {"tipo_cbte", 6}, {"cbte_nro", 1},
                                {"imp_total", 1},           {"tipo_doc", 80}, {"nro_doc", 1},   {"cae", "1"}};
        ASSERT_TRUE(otro.GenerarQR().has_value());
        EXPECT_EQ(imagenes().size(), 1U);
    }
    EXPECT_TRUE(imagenes().empty()); // the renderer took its image with it
}

} // namespace
