// Filling the invoice template: the line list, the sheets and copies, the header and item fields,
// the totals and VAT, the authorisation fields and the error sheet. The filled texts are read
// from the template page by page.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;

std::string dos(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// Holds a renderer whose layout has the fields the tests read and a class B invoice ready to fill.
// A test adds items and data, calls llenar and then reads the texts by page with en. Calling nueva
// starts another invoice on the same layout, so several cases can run in one test.
class Relleno : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TMPDIR", testkit::testRoot().c_str(), 1);
        f.CUIT = "20-12345678-6";
        // The template ignores texts for names it does not know, so a field that a new test wants
        // to read has to be added to the layout here first.
        for (const char* nombre : {"copia",
                                   "hoja",
                                   "hojas",
                                   "pagina",
                                   "continua",
                                   "continua_de",
                                   "Numero",
                                   "Fecha",
                                   "LETRA",
                                   "TipoCBTE",
                                   "Comprobante.L",
                                   "ComprobanteEx.L",
                                   "Periodo.Desde",
                                   "Periodo.Hasta",
                                   "PeriodoFacturadoL",
                                   "Cliente.Nombre",
                                   "Cliente.TipoDoc",
                                   "Cliente.CUIT",
                                   "Cliente.PaisDestino",
                                   "forma_pago",
                                   "moneda_ds",
                                   "moneda_ctz",
                                   "cotizacion",
                                   "leyenda",
                                   "primera",
                                   "ultima",
                                   "subtotal",
                                   "descuento",
                                   "NETO",
                                   "IVALIQ",
                                   "NETO.L",
                                   "Total.L",
                                   "TOTAL",
                                   "imp_total",
                                   "Item.AlicuotaIVA",
                                   "Tributo.Descripcion01",
                                   "Tributo.BaseImp01",
                                   "Tributo.Alicuota01",
                                   "Tributo.Importe01",
                                   "CAE",
                                   "CAE.Vencimiento",
                                   "CodigoBarras",
                                   "CodigoBarrasLegible",
                                   "estado",
                                   "motivos_ds",
                                   "motivos_ds.L",
                                   "homo"})
            campo(nombre, 10, 100);
        for (const char* tasa : {"0", "10.5", "21", "27", "5", "2.5"})
            for (const char* forma : {"IVA%s", "IVA%s.L", "NETO%s", "NETO%s.L"}) {
                std::string nombre = forma;
                nombre.replace(nombre.find("%s"), 2, tasa);
                campo(nombre, 10, 100);
            }
        // Rows reach past the sheet's line count: a 24-line sheet writes its continuation texts in
        // rows 00 and 25, so by the same step a 36-line one needs row 37.
        for (int n = 0; n <= 37; ++n)
            for (const char* c : {"Cantidad", "Codigo", "Descripcion", "Precio", "Importe", "Bonif", "AlicuotaIva",
                                  "IvaId", "ImporteIva", "Umed_ds", "dato_c"})
                campo(std::string("Item.") + c + dos(n), 10, 200);
        nueva();
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    void campo(const std::string& nombre, double x1, double x2)
    {
        ASSERT_TRUE(f.AgregarCampo({nombre, "T", x1, 10, x2, 14}, Registro{{"size", 8}}));
    }

    void nueva(const Registro& extra = {})
    {
        // The amounts agree with each other, 100 net plus 21 of VAT making 121. Type 6 is a class
        // B invoice; extra replaces or adds keys, as tipo_cbte 1 for class A. Items of the earlier
        // invoice do not carry over, so a case counts only its own.
        Registro cabecera{
            {"tipo_cbte", 6},  {"punto_vta", 2},          {"cbte_nro", 124},           {"fecha_cbte", "20240503"},
            {"tipo_doc", 96},  {"nro_doc", "12345678"},   {"imp_total", 121.0},        {"imp_neto", 100.0},
            {"imp_iva", 21.0}, {"cae", "74123456789012"}, {"fch_venc_cae", "20240513"}};
        for (const auto& [k, v] : extra)
            cabecera.set(k, v);
        ASSERT_TRUE(f.CrearFactura(cabecera));
    }

    void item(Valor ds, Valor qty = 2, Valor umed = 7, Valor importe = 121.0, Valor imp_iva = 21.0)
    {
        // Two units at 50 plus 21 of VAT make the default amount of 121; VAT code 5 prints as 21%.
        // Passing 0 for umed gives an item without a unit, which changes how zero amounts are
        // shown.
        f.AgregarDetalleItem(1, "", "P1", std::move(ds), std::move(qty), std::move(umed), 50.0, 0.0, 5,
                             std::move(imp_iva), std::move(importe), "");
    }

    bool llenar(Valor copias = 1, Valor lineas = 24, const std::string& qty_pos = "izq")
    {
        // CrearPlantilla has to run first, and it starts a template without pages, so paginas and
        // en tell only of the latest filling. The value returned is that of ProcesarPlantilla,
        // false when the filling fails.
        EXPECT_TRUE(f.CrearPlantilla());
        return f.ProcesarPlantilla(copias, lineas, qty_pos);
    }

    // The text filled for @p nombre on page @p pagina; "<nada>" when none was set.
    std::string en(int pagina, const std::string& nombre) const
    {
        // The marker keeps a field that was never filled apart from one filled with an empty text,
        // a difference that several checks rest on.
        return f.plantilla()->texto(pagina, nombre).value_or("<nada>");
    }
    int paginas() const { return f.plantilla()->paginas(); }

    FEPDF f;
};

TEST_F(Relleno, ItemLinesCarryCodeUnitAndQuantityFirstAndAmountsLast)
{
    struct Caso
    {
        std::string qty_pos;
        std::vector<std::string> cantidades; // rows 01-04: the 3-line item, then the 1-line item
    };
    // With izq the quantity stands on the item's first line and with der on its last. With an
    // empty position the three-line item shows none, while the one-line item shows its 3,00 in all
    // three cases.
    const Caso casos[] = {
        {"izq", {"2,00", "<nada>", "<nada>", "3,00"}},
        {"der", {"<nada>", "<nada>", "2,00", "3,00"}},
        {"", {"<nada>", "<nada>", "<nada>", "3,00"}},
    };
    for (const Caso& c : casos) {
        nueva();
        // The br tag and the newline both break the description, giving rows 01 to 03, so the next
        // item takes row 04.
        item("uno<br/>dos\ntres");
        // The length 7 is needed: a plain literal would end at its NUL and the text would be just
        // uno.
        item(Valor(std::string("uno\0dos", 7)), 3);
        ASSERT_TRUE(llenar(1, 24, c.qty_pos)) << f.Traceback;
        for (int fila = 1; fila <= 4; ++fila)
            EXPECT_EQ(en(1, "Item.Cantidad" + dos(fila)), c.cantidades[static_cast<std::size_t>(fila - 1)])
                << c.qty_pos << " fila " << fila;
        EXPECT_EQ(en(1, "Item.Descripcion01"), "uno");
        EXPECT_EQ(en(1, "Item.Descripcion02"), "dos");
        EXPECT_EQ(en(1, "Item.Descripcion03"), "tres");
        EXPECT_EQ(en(1, "Item.Descripcion04"), "unodos"); // NUL never reaches a line
        EXPECT_EQ(en(1, "Item.Codigo01"), "P1");
        EXPECT_EQ(en(1, "Item.Codigo02"), "<nada>");
        EXPECT_EQ(en(1, "Item.Precio01"), "<nada>");
        EXPECT_EQ(en(1, "Item.Precio03"), "50,00");
        EXPECT_EQ(en(1, "Item.Importe03"), "121,00");
        EXPECT_EQ(en(1, "Item.Bonif03"), "0,00"); // a zero discount is kept on an item with a unit
        EXPECT_EQ(en(1, "Item.AlicuotaIva03"), "21%");
        EXPECT_EQ(en(1, "Item.IvaId03"), "5");
        EXPECT_EQ(en(1, "Item.ImporteIva03"), "<nada>"); // class B shows no VAT amount per line
    }
}

TEST_F(Relleno, QuantitiesZeroAndEmptyAreNoneButTheTextZeroCounts)
{
    item("a", 0);
    item("b", "");
    item("c", "0");
    item("d", 2, 0, 0.0); // no unit and no amount: no price or amount at all
    item("e", 2, 0, 15);
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "Item.Cantidad01"), "<nada>");
    EXPECT_EQ(en(1, "Item.Cantidad02"), "<nada>");
    EXPECT_EQ(en(1, "Item.Cantidad03"), "0,00");
    EXPECT_EQ(en(1, "Item.Importe04"), "<nada>");
    EXPECT_EQ(en(1, "Item.Precio04"), "50,00"); // a price that is not zero shows
    EXPECT_EQ(en(1, "Item.Importe05"), "15,00");
}

TEST_F(Relleno, SheetsFollowTheLineCount)
{
    // Lines per sheet, items and expected sheets. A sheet takes one item less than its line count,
    // so 36 lines hold 35 items: 70 fill two sheets and the 71st opens a third. No items still
    // give one sheet, and a line count of 0 gives one sheet even for 40 items.
    const std::tuple<int, int, int> casos[] = {{36, 0, 1},  {36, 35, 1}, {36, 36, 2}, {36, 70, 2},
                                               {36, 71, 3}, {24, 23, 1}, {24, 24, 2}, {0, 40, 1}};
    for (const auto& [lineas, items, hojas] : casos) {
        nueva();
        for (int i = 0; i < items; ++i)
            item("x");
        ASSERT_TRUE(llenar(1, lineas)) << f.Traceback;
        EXPECT_EQ(paginas(), hojas) << lineas << " " << items;
    }
}

TEST_F(Relleno, CopiesSheetsAndContinuationTexts)
{
    for (int i = 0; i < 30; ++i)
        item("linea " + std::to_string(i + 1));
    // Counts may come as text. With 24 lines a sheet takes 23 items, so 30 items need two sheets
    // and four copies make 8 pages, with a copy complete before the next begins.
    ASSERT_TRUE(llenar("4", "24")) << f.Traceback;
    ASSERT_EQ(paginas(), 8);
    const char* copias[] = {"Original", "Duplicado", "Triplicado", "Adicional 4"};
    for (int copia = 0; copia < 4; ++copia) {
        EXPECT_EQ(en(2 * copia + 1, "copia"), copias[copia]);
        EXPECT_EQ(en(2 * copia + 2, "copia"), copias[copia]);
    }
    EXPECT_EQ(en(1, "pagina"), "Página 1 de 2");
    EXPECT_EQ(en(1, "hoja"), "1");
    EXPECT_EQ(en(1, "hojas"), "2");
    EXPECT_EQ(en(1, "continua"), "Continúa en hoja 2");
    EXPECT_EQ(en(1, "Item.Descripcion25"), "Continúa en hoja 2");
    // Row 00 on the first sheet and row 25 on the last have no note to carry, yet they are filled
    // with an empty text rather than left unset.
    EXPECT_EQ(en(1, "Item.Descripcion00"), "");
    EXPECT_EQ(en(1, "Item.Descripcion23"), "linea 23");
    EXPECT_EQ(en(2, "continua_de"), "Continúa de hoja 1");
    EXPECT_EQ(en(2, "Item.Descripcion00"), "Continúa de hoja 1");
    EXPECT_EQ(en(2, "Item.Descripcion25"), "");
    EXPECT_EQ(en(2, "Item.Descripcion01"), "linea 24");
    EXPECT_EQ(en(2, "Item.Descripcion07"), "linea 30");
    EXPECT_EQ(en(2, "Item.Descripcion08"), "<nada>");
}

TEST_F(Relleno, PageDataByPageCodeUnderTheRecordsOwnKeys)
{
    for (int i = 0; i < 30; ++i)
        item("x");
    f.AgregarDato("leyenda", "siempre");
    // The code P keeps a text to the first sheet and U to the last, counted within a copy: with
    // two copies of two sheets, pages 1 and 3 are first and pages 2 and 4 are last.
    f.AgregarDato("primera", "solo la primera", "P");
    f.AgregarDato("ultima", "solo la ultima", "U");
    f.AgregarDato("forma_pago", "de la pagina");
    // The field forma_pago is now given twice, and the record's own key wins over the page data,
    // so Contado is printed.
    f.EstablecerParametro("forma_pago", "Contado");
    f.EstablecerParametro("cotizacion", 121.0);
    // Two keys feed one field: nombre is present though empty, and its presence is enough to keep
    // nombre_cliente from being used.
    f.EstablecerParametro("nombre", "");
    f.EstablecerParametro("nombre_cliente", "José");
    ASSERT_TRUE(llenar(2)) << f.Traceback;
    for (const int p : {1, 3}) {
        EXPECT_EQ(en(p, "primera"), "solo la primera");
        EXPECT_EQ(en(p, "ultima"), "<nada>");
    }
    for (const int p : {2, 4}) {
        EXPECT_EQ(en(p, "primera"), "<nada>");
        EXPECT_EQ(en(p, "ultima"), "solo la ultima");
    }
    EXPECT_EQ(en(2, "leyenda"), "siempre");
    EXPECT_EQ(en(1, "forma_pago"), "Contado");
    EXPECT_EQ(en(1, "cotizacion"), "121.0");
    EXPECT_EQ(en(1, "moneda_ctz"), "1,00"); // the record's rate, in the shop's form
    EXPECT_EQ(en(1, "Cliente.Nombre"), ""); // the short key wins, even empty
    EXPECT_EQ(en(1, "Numero"), "00002-00000124");
    EXPECT_EQ(en(1, "Fecha"), "03/05/2024");
    EXPECT_EQ(en(1, "LETRA"), "B");
    EXPECT_EQ(en(1, "TipoCBTE"), "COD.06");
    EXPECT_EQ(en(1, "Cliente.TipoDoc"), "DNI:");
    EXPECT_EQ(en(1, "moneda_ds"), "ARS: Pesos");
    EXPECT_EQ(en(1, "Periodo.Desde"), "");
}

TEST_F(Relleno, TheExchangeRatePrintsWithTheShopsDecimalCommaAndAllItsDecimals)
{
    // At least two decimals are shown and further ones are kept: 14.9 is padded to 14,90,
    // 1234.5678 keeps its four and gains the thousands dot, and the text 1.0000 loses its spare
    // zeros.
    for (const auto& [cotizacion, texto] : {std::pair<Valor, std::string>{"1.0000", "1,00"},
                                            {1.0, "1,00"},
                                            {14.9, "14,90"},
                                            {1234.5678, "1.234,5678"},
                                            {0.123456, "0,123456"}}) {
        nueva(Registro{{"moneda_ctz", cotizacion}});
        item("x");
        ASSERT_TRUE(llenar()) << f.Traceback;
        EXPECT_EQ(en(1, "moneda_ctz"), texto) << cotizacion.repr();
    }
}

TEST_F(Relleno, EarlierSheetsCarryTheRunningSubtotalOfNetAmountsForClassA)
{
    // Sheet 1 holds 23 items and the 24th opens sheet 2. TOTAL there is the record's own
    // imp_total, 121, and not a sum of the lines, which would be far higher.
    for (const auto& [tipo, total] : {std::pair<int, std::string>{1, "2.300,00"}, {6, "2.783,00"}}) {
        nueva(Registro{{"tipo_cbte", tipo}});
        for (int i = 0; i < 24; ++i)
            item("x");
        ASSERT_TRUE(llenar()) << f.Traceback;
        ASSERT_EQ(paginas(), 2);
        EXPECT_EQ(en(1, "Total.L"), "Subtotal:");
        EXPECT_EQ(en(1, "TOTAL"), total) << tipo; // 23 lines of 121 (less 21 of VAT in class A)
        EXPECT_EQ(en(1, "imp_total"), "");
        EXPECT_EQ(en(2, "Total.L"), "Total:");
        EXPECT_EQ(en(2, "TOTAL"), "121,00");
    }
}

TEST_F(Relleno, TheLastSheetShowsTotalsAndVatByLetter)
{
    // Class A lists VAT apart: the subtotal is the net 100, and VAT code 5 fills the fields named
    // after 21. The labels of the unused rates are filled with an empty text, which hides what the
    // layout would print there by default.
    nueva(Registro{{"tipo_cbte", 1}});
    f.AgregarIva(5, 100.0, 21.0);
    item("x");
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "subtotal"), "100,00");
    EXPECT_EQ(en(1, "NETO"), "100,00");
    EXPECT_EQ(en(1, "IVALIQ"), "21,00");
    EXPECT_EQ(en(1, "IVA21"), "21,00");
    EXPECT_EQ(en(1, "NETO21"), "100,00");
    EXPECT_EQ(en(1, "IVA21.L"), "IVA 21%");
    for (const char* vacia : {"IVA0.L", "IVA10.5.L", "IVA27.L", "IVA5.L", "IVA2.5.L"})
        EXPECT_EQ(en(1, vacia), "") << vacia;
    EXPECT_EQ(en(1, "NETO21.L"), "<nada>");
    EXPECT_EQ(en(1, "Item.ImporteIva01"), "21,00");
    EXPECT_EQ(en(1, "TOTAL"), "121,00");

    // Class B keeps VAT inside its amounts, so the subtotal is 121 and the net and VAT labels are
    // blanked, while Item.AlicuotaIVA is left alone. Class C, further down, blanks that one too.
    nueva(); // class B
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "subtotal"), "121,00");
    EXPECT_EQ(en(1, "NETO.L"), "");
    EXPECT_EQ(en(1, "IVA21.L"), "");
    EXPECT_EQ(en(1, "NETO21.L"), "");
    EXPECT_EQ(en(1, "Item.AlicuotaIVA"), "<nada>");

    nueva(Registro{{"tipo_cbte", 11}}); // class C
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "Item.AlicuotaIVA"), "");
}

TEST_F(Relleno, DiscountGivenSubtotalAndOtherTaxes)
{
    nueva(Registro{{"tipo_cbte", 1}, {"descuento", 10}, {"imp_neto", 0.1234567}});
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "descuento"), "10,00");
    EXPECT_EQ(en(1, "subtotal"), "-9,88"); // 0.123457 - 10

    nueva(Registro{{"tipo_cbte", 1}, {"descuento", 0}});
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "descuento"), "0"); // the record's own value, untouched
    EXPECT_EQ(en(1, "subtotal"), "100,00");

    nueva();
    // A subtotal given in the record wins over the computed one, which for this class B invoice
    // would be 121,00.
    f.EstablecerParametro("imp_subtotal", 50);
    // An empty description falls back to a name chosen by tributo_id, a base without a value
    // leaves its field unset, and the rate gets two decimals and a percent sign.
    f.AgregarTributo(Registro{{"tributo_id", 2}, {"desc", ""}, {"base_imp", Valor()}, {"alic", 3.5}, {"importe", 3}});
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(en(1, "subtotal"), "50,00");
    EXPECT_EQ(en(1, "Tributo.Descripcion01"), "Impuestos provinciales");
    EXPECT_EQ(en(1, "Tributo.BaseImp01"), "<nada>");
    EXPECT_EQ(en(1, "Tributo.Alicuota01"), "3,50%");
    EXPECT_EQ(en(1, "Tributo.Importe01"), "3,00");
}

TEST_F(Relleno, BarcodeAndStatus)
{
    f.EstablecerParametro("resultado", "A");
    ASSERT_TRUE(llenar()) << f.Traceback;
    // CUIT (11 digits), voucher type (3), point of sale (5), CAE (14) and its expiry date (8) make
    // 41 digits, to which the check digit is added.
    const std::string base = "20123456786"
                             "006"
                             "00002"
                             "74123456789012"
                             "20240513";
    // Digits in odd places, counted from 1, weigh three. Here both sums are 64, so 64 * 3 + 64 =
    // 256 and the check digit is 10 - 6 = 4. The outer % 10 turns a 10 into 0 when the weighted
    // sum ends in 0.
    int impares = 0;
    int pares = 0;
    for (std::size_t i = 0; i < base.size(); ++i)
        (i % 2 == 0 ? impares : pares) += base[i] - '0';
    const std::string barras = base + std::to_string((10 - (impares * 3 + pares) % 10) % 10);
    EXPECT_EQ(barras.size(), 42U);
    EXPECT_EQ(en(1, "CodigoBarras"), barras);
    EXPECT_EQ(en(1, "CodigoBarrasLegible"), barras);
    EXPECT_EQ(en(1, "estado"), "Comprobante Autorizado");
    EXPECT_EQ(en(1, "CAE"), "74123456789012");
    EXPECT_EQ(en(1, "CAE.Vencimiento"), "13/05/2024");

    korvent::quillmar::HOMO = true;
    // HOMO outweighs the approved result, so the status reads as not authorised. The size is taken
    // before two fillings because a mark left behind in datos would make it grow with each of
    // them.
    const std::size_t datos = f.datos.size();
    ASSERT_TRUE(llenar());
    ASSERT_TRUE(llenar());
    korvent::quillmar::HOMO = false;
    EXPECT_EQ(en(1, "estado"), "Comprobante No Autorizado");
    EXPECT_EQ(en(1, "homo"), "HOMOLOGACIÓN");
    EXPECT_EQ(en(1, "motivos_ds"), "Ejemplo Sin validez fiscal - Homologación - Testing");
    EXPECT_EQ(f.datos.size(), datos); // the test mark belongs to each call, not to the renderer

    f.EstablecerParametro("resultado", "R");
    // The text NULL counts as no CAE, so the barcode field is filled with an empty text.
    f.EstablecerParametro("cae", "NULL");
    ASSERT_TRUE(llenar());
    EXPECT_EQ(en(1, "CodigoBarras"), "");
    EXPECT_EQ(en(1, "estado"), "Comprobante Rechazado");
    EXPECT_EQ(en(1, "motivos_ds.L"), "");
}

TEST_F(Relleno, AFailedFillingAddsAnErrorSheetThatOnlyItsDocumentKeeps)
{
    nueva(Registro{{"tipo_cbte", 1}});
    // Adding the unknown code raises nothing here; it is looked up during the filling, once a
    // sheet has been started, which is why that sheet precedes the error sheet.
    f.AgregarIva(7, 100.0, 21.0); // no such VAT code
    item("x");
    f.LanzarExcepciones = true; // the filling answers false whatever this says
    EXPECT_FALSE(llenar());
    EXPECT_TRUE(f.Excepcion.starts_with("KeyError: ")) << f.Excepcion;
    EXPECT_TRUE(f.Excepcion.ends_with("\n"));
    EXPECT_NE(f.Traceback.find("KeyError"), std::string::npos);
    EXPECT_EQ(paginas(), 2); // the sheet filled so far, then the error sheet
    const fs::path traza = testkit::testRoot() / ("korvent-" + std::to_string(::getuid())) / "traceback.txt";
    ASSERT_TRUE(fs::exists(traza));
    EXPECT_NE(testkit::readFile(traza).find("'name': 'KeyError'"), std::string::npos);
    EXPECT_EQ(fs::status(traza).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const auto& e = f.elements();
    ASSERT_GE(e.size(), 2U);
    // The error sheet is drawn from two elements appended to the renderer's layout, one with the
    // path of the trace file and one with the error. They have to stay until GenerarPDF has run,
    // and the next filling takes them out again.
    EXPECT_EQ(e[e.size() - 2].at("name"), Valor("traceback"));
    EXPECT_EQ(e[e.size() - 2].at("text"), Valor("Traceback " + traza.string()));
    EXPECT_EQ(e.back().at("name"), Valor("excepcion"));
    EXPECT_EQ(e.back().at("foreground"), Valor(0xF00000));
    EXPECT_EQ(e.back().at("priority"), Valor(-1));
    const auto pdf = f.GenerarPDF();
    ASSERT_TRUE(pdf.has_value());
    EXPECT_NE(pdf->find("%PDF-"), std::string::npos);

    const std::size_t conErrores = e.size();
    nueva();
    ASSERT_TRUE(llenar()) << f.Traceback;
    EXPECT_EQ(f.elements().size(), conErrores - 2); // the next invoice prints no red lines
    EXPECT_EQ(f.Excepcion, "");

    // A record without its voucher type fails in the preparation: only the error sheet is added.
    f.factura.erase("tipo_cbte");
    // Called without a new CrearPlantilla, so the page filled just before is still there: 1 + 1 =
    // 2.
    EXPECT_FALSE(f.ProcesarPlantilla(1, 24));
    EXPECT_EQ(paginas(), 2);
}

TEST_F(Relleno, WithoutATemplateTheCaptureTakesOver)
{
    FEPDF g;
    g.CrearFactura();
    // Unlike an error inside the filling, a missing template follows LanzarExcepciones: it throws
    // at first and gives false once that is off.
    EXPECT_THROW(g.ProcesarPlantilla(), korvent::Error);
    EXPECT_EQ(g.Excepcion, "AttributeError");
    g.LanzarExcepciones = false;
    EXPECT_FALSE(g.ProcesarPlantilla());
    EXPECT_EQ(g.Excepcion, "AttributeError");
}

} // namespace
