// A whole invoice with the shipped layout, as the shop's invoice run makes it: two sheets, read
// back from the real PDF with its QR code and barcode.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "testkit/factura_muestra.h"
#include "testkit/pdftools.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using korvent::Registro;
using korvent::quillmar::FEPDF;

// Builds an invoice up to the point of rendering: layout loaded first, then the page data, then
// the header and the sample items. Nothing is drawn here, so the caller can still add a closing
// line before it calls CrearPlantilla.
FEPDF facturaDeDosHojas()
{
    FEPDF f;
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(f.CargarFormato((testkit::programDir() / "facturacion/plantillas/factura.csv").string()));
    f.CUIT = "20123456786";
    f.FmtCantidad = "0.2";
    f.FmtPrecio = "0.2";
    // MEMBRETE2 goes in as a null Valor instead of an empty text, so the run also covers page data
    // without a value. The std::string in the comparison makes it compare characters; two plain
    // const char* would compare addresses.
    for (const auto& [clave, valor] : {std::pair<const char*, const char*>{"EMPRESA", "Almacén Don Tito"},
                                       {"MEMBRETE1", "Av. Siempreviva 742, Rosario"},
                                       {"MEMBRETE2", ""},
                                       {"CUIT", "20-12345678-6"},
                                       {"IIBB", "901-123456-7"},
                                       {"IVA", "Responsable Inscripto"},
                                       {"INICIO", "01/03/2015"}})
        f.AgregarDato(clave, clave == std::string("MEMBRETE2") ? korvent::Valor() : korvent::Valor(valor));
    Registro cabecera = testkit::cabeceraMuestra();
    cabecera.set("id_impositivo", "Consumidor Final");
    testkit::cargarFacturaMuestra(f, cabecera);
    return f;
}

TEST(FacturaReal, TwoSheetsWithTotalsCodesAndQr)
{
    ::setenv("TMPDIR", testkit::testRoot().c_str(), 1);
    FEPDF f = facturaDeDosHojas();
    // The price includes tax at 21% (code 5): 1234.5 - 1234.5 / 1.21 = 214.25. This line brings
    // the "Descripción de cierre" and "1.234,50" that are searched for in the text below.
    f.AgregarDetalleItem(1, "", "P24", "Descripción de cierre", 1, 7, 1234.5, 0, 5, 214.25, 1234.5, "");
    ASSERT_TRUE(f.CrearPlantilla("A4", "portrait"));
    ASSERT_TRUE(f.ProcesarPlantilla(1, 24, "izq")) << f.Excepcion << f.Traceback;
    ASSERT_EQ(f.plantilla()->paginas(), 2);
    const std::string ruta = (testkit::workDir() / "factura.pdf").string();
    ASSERT_TRUE(f.GenerarPDF(ruta));
    ::unsetenv("TMPDIR");

    EXPECT_EQ(testkit::pdfInfo(ruta, "Pages"), "2");
    EXPECT_EQ(testkit::pdfInfo(ruta, "Title"), "Factura B 00002-00000124");
    const std::string texto = testkit::pdfText(ruta);
    for (const char* esperado : {"Página 1 de 2", "Página 2 de 2", "Continúa en hoja 2", "Continúa de hoja 1",
                                 "María Ñandú", "Almacén Don Tito", "1.234,50", "28.393,50", "Comprobante Autorizado",
                                 "00002-00000124", "DNI:", "Descripción de cierre", "Subtotal:", "Total:"})
        EXPECT_NE(texto.find(esperado), std::string::npos) << esperado << "\n" << texto;

    // Only the start of the link is compared, since the invoice data follows it.
    const std::string link = "https://www.afip.gob.ar/fe/qr/?p=";
    for (int pagina : {1, 2}) {
        // Each sheet is scanned separately, so a code drawn on just one of them fails the test.
        const std::string codigos = testkit::pdfBarcodes(ruta, pagina);
        EXPECT_NE(codigos.find("QR-Code:" + link), std::string::npos) << codigos;
        // The digits open with the CUIT, then 006 for a type-B invoice and 00002 for the point of
        // sale. These 41 digits are searched for, not compared whole, because Interleaved 2 of 5
        // holds digits in pairs and the printed code must therefore be longer.
        EXPECT_NE(codigos.find("I2/5:20123456786006000027412345678901220240513"), std::string::npos) << codigos;
    }
}

// A type-B invoice to a buyer without a document, with a barcode as the product code: the code
// keeps to its column and the buyer reads as a final consumer.
TEST(FacturaReal, ABarcodeFitsItsColumnAndABuyerWithoutDocumentIsAFinalConsumer)
{
    FEPDF f;
    ASSERT_TRUE(f.CargarFormato((testkit::programDir() / "facturacion/plantillas/factura.csv").string()));
    f.CUIT = "20123456786";
    Registro cabecera = testkit::cabeceraMuestra();
    // Code 99 has an empty name in tipos_doc, and the number is zero, so neither may reach the
    // sheet as a document.
    cabecera.set("tipo_doc", 99);
    cabecera.set("nro_doc", 0);
    f.CrearFactura(cabecera);
    // Comes after CrearFactura, which starts a new record and would drop a parameter set earlier.
    f.EstablecerParametro("resultado", "A");
    f.AgregarDetalleItem(1, "", "77912345678901", "Galletitas", 1, 7, 100, 0, 5, 17.36, 100, "");
    ASSERT_TRUE(f.CrearPlantilla("A4", "portrait"));
    ASSERT_TRUE(f.ProcesarPlantilla(1, 24, "izq")) << f.Excepcion << f.Traceback;
    const std::string ruta = (testkit::workDir() / "consumidor.pdf").string();
    ASSERT_TRUE(f.GenerarPDF(ruta));

    const std::string texto = testkit::pdfText(ruta);
    EXPECT_NE(texto.find("Consumidor final"), std::string::npos) << texto;
    // With the empty name of type 99, a document line that was printed anyway would read ": 0".
    EXPECT_EQ(texto.find(": 0"), std::string::npos) << texto;
    const auto palabras = testkit::pdfWords(ruta);
    // Matches whole words only. If the code touched the description, the two would come back as
    // one word and neither search would find its text.
    const auto buscar = [&](const std::string& t) {
        return std::find_if(palabras.begin(), palabras.end(), [&](const auto& p) { return p.texto == t; });
    };
    const auto codigo = buscar("77912345678901");
    const auto descripcion = buscar("Galletitas");
    // These two checks must stop the test on failure, because the end iterator cannot be
    // dereferenced in the comparison below.
    ASSERT_NE(codigo, palabras.end()) << "the fourteen-digit code is one word, not run into the description";
    ASSERT_NE(descripcion, palabras.end());
    EXPECT_LT(codigo->xMax, descripcion->xMin) << "the code ends before the description starts";
}

} // namespace
