// The value formats: one table of cases, run as the program starts and again under a process
// locale that writes decimal commas, which the formats must not follow.
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/proceso.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using korvent::Valor;
using korvent::quillmar::FEPDF;

// One input with the text it must give under each of two Locale settings. The input is a Valor, so
// texts, numbers, decimals, booleans and null share one table.
struct Caso
{
    Valor valor;
    std::string espanol;   ///< with Locale "Spanish_Argentina.1252"
    std::string sinLocale; ///< with Locale ""
};

// Runs all the format cases on a renderer of its own, so the second run starts from the same
// settings as the first. It uses EXPECT throughout, so one wrong format does not hide the others.
void comprobarTabla()
{
    // Null, booleans and the empty text print nothing, while a real 0 prints "0,00". An empty
    // Locale drops the thousands points but keeps the decimal comma. Rounding comes before
    // grouping: 999.999 becomes 1000.00 and only then gets its point, "1.000,00".
    const Caso casos[] = {
        {Valor(), "", ""},
        {Valor(true), "", ""},
        {Valor(false), "", ""},
        {Valor(""), "", ""},
        {Valor(0), "0,00", "0,00"},
        {Valor(1234567.891), "1.234.567,89", "1234567,89"},
        {Valor(-12.1), "-12,10", "-12,10"},
        {Valor("1234,5"), "1.234,50", "1234,50"},
        {Valor(1234.5), "1.234,50", "1234,50"},
        {Valor(2.675), "2,67", "2,67"}, // the double lies below 2.675
        {Valor(0.125), "0,12", "0,12"}, // an exact tie goes to the even neighbour
        {Valor(korvent::Decimal("999.999")), "1.000,00", "1000,00"},
        {Valor("-1234567"), "-1.234.567,00", "-1234567,00"},
    };
    FEPDF f;
    for (const Caso& c : casos) {
        f.Locale = "Spanish_Argentina.1252";
        EXPECT_EQ(f.fmt_num(c.valor), c.espanol) << c.valor.repr();
        // Amounts must match the plain number format with two decimals; they are compared under
        // the Spanish setting.
        EXPECT_EQ(f.fmt_imp(c.valor), c.espanol) << c.valor.repr();
        f.Locale = "";
        EXPECT_EQ(f.fmt_num(c.valor), c.sinLocale) << c.valor.repr();
    }
    f.Locale = "Spanish_Argentina.1252";
    // A format passed by the caller replaces the default of two decimals, and the comma still
    // applies to its result.
    EXPECT_EQ(f.fmt_num(10.5, "%.1f"), "10,5");
    // With %d the decimals are cut, not rounded: 1234.9 gives 1234, then the thousands point.
    EXPECT_EQ(f.fmt_num(1234.9, "%d"), "1.234");
    // The width counts the whole text: four blanks and the four characters of "3,50" make eight.
    // When a thousands point is added, as in the next case, the text must still keep its width so
    // that columns stay aligned.
    EXPECT_EQ(f.fmt_num(3.5, "%8.2f"), "    3,50");
    EXPECT_EQ(f.fmt_num(1234.5, "%10.2f"), "  1.234,50"); // the separator takes a padding blank
    // No format is passed here, so this depends on FmtPrecio still having its initial value "0.2".
    EXPECT_EQ(f.fmt_pre(2.675), "2,67");
    // The digits after the point give the number of decimals, so "0.3" turns 3 into "3,000".
    f.FmtCantidad = "0.3";
    EXPECT_EQ(f.fmt_qty(3), "3,000");
    f.FmtCantidad = "0.0";
    // An exact tie again goes to the even neighbour, so 2.5 gives 2 and not 3.
    EXPECT_EQ(f.fmt_qty(2.5), "2");
    // A quantity as it was sold: its own decimals, up to the format's.
    f.CantidadSinCeros = true;
    f.FmtCantidad = "0.3";
    // The quantity is first rounded to three decimals and then loses its trailing zeros: 0.9996
    // becomes 1,000 and then "1". Only zeros after the decimal comma may go, since 1500.0 has to
    // stay "1.500". A text such as "2,50" is trimmed in the same way.
    const std::pair<Valor, std::string> vendidas[] = {{1, "1"},          {2.5, "2,5"},      {0.735, "0,735"},
                                                      {1500.0, "1.500"}, {0.7354, "0,735"}, {0.9996, "1"},
                                                      {"2,50", "2,5"},   {-1.25, "-1,25"},  {Valor(), ""}};
    for (const auto& [cantidad, texto] : vendidas)
        EXPECT_EQ(f.fmt_qty(cantidad), texto) << cantidad.repr();
    f.Locale = "";
    // Without a locale the trimming still works on the decimals alone, and the zeros of 1500
    // survive although no separator is left in the text.
    EXPECT_EQ(f.fmt_qty(1500.0), "1500");
    EXPECT_EQ(f.fmt_qty(12.3), "12,3");
    f.Locale = "Spanish_Argentina.1252";

    // Takes the tax code, not the rate. Code 3 is a real rate of zero and prints "0%", whereas 7
    // is not in ivas_ds and prints nothing. Decimals appear only where the rate has them.
    const std::pair<int, std::string> ivas[] = {{3, "0%"}, {4, "10,5%"}, {5, "21%"}, {6, "27%"},
                                                {7, ""},   {8, "5%"},    {9, "2,5%"}};
    for (const auto& [codigo, texto] : ivas)
        EXPECT_EQ(f.fmt_iva(codigo), texto) << codigo;
    EXPECT_EQ(f.fmt_iva("5"), "21%");
    // The code is cut to a whole number: 5.9 reads as 5, which is 21%. Rounding it would give 6,
    // which is 27%.
    EXPECT_EQ(f.fmt_iva(5.9), "21%");
}

// Runs the same table twice, once in the "C" locale a program starts with and once under decimal
// commas. A format that leaned on printf without undoing the locale's effect would pass the first
// run and fail the second.
TEST(Formatos, NumbersFollowTheRendererNotTheProcessLocale)
{
    comprobarTabla();
    // Calling setlocale with a null pointer asks for the current locale without changing it.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C"); // never set by the formats

    // A Spanish locale of our own making, so the check does not depend on what the machine has.
    const std::string carpeta = (testkit::testRoot() / "locales").string();
    std::filesystem::create_directories(carpeta);
    // Compiles the locale into the test's own folder. LOCPATH then tells the C library to look
    // there, so it has to be set before setlocale is called with the new name.
    const auto r =
        korvent::proceso::ejecutar("/usr/bin/localedef", {"-i", "es_AR", "-f", "UTF-8", carpeta + "/es_AR.UTF-8"});
    ASSERT_EQ(r.estado, 0) << r.errores;
    ::setenv("LOCPATH", carpeta.c_str(), 1);
    // A failure must stop the test: if the locale was not loaded, the second run would merely
    // repeat the first and prove nothing.
    ASSERT_NE(std::setlocale(LC_ALL, "es_AR.UTF-8"), nullptr);
    char buf[16];
    // snprintf follows the process locale, so it shows directly whether the change took effect.
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    ASSERT_STREQ(buf, "1,5"); // the locale really writes decimal commas
    comprobarTabla();
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

TEST(Formatos, BadNumbersAndUnknownLocalesFail)
{
    FEPDF f;
    // A text may use a comma for its decimals but no thousands separators, so "1.234,5" fails
    // where "1234,5" passed. A single blank fails too, although an empty text prints as nothing.
    // Infinity and hexadecimal are refused even though the C library's own number parsing accepts
    // them.
    for (const char* malo : {"1.234,5", "12a", " ", "inf", "0x10"})
        EXPECT_THROW(static_cast<void>(f.fmt_num(malo)), korvent::ValueError) << malo;
    // The format must be one for numbers; a %s must be refused before it is applied to one.
    EXPECT_THROW(static_cast<void>(f.fmt_num(1, "%s")), korvent::ValueError);
    EXPECT_THROW(static_cast<void>(f.fmt_iva("cinco")), korvent::ValueError);
    f.Locale = "Klingon_Qonos.1252";
    // Written as try and catch because both the kind and the message are checked. The locale name
    // is refused when a number is formatted, not when Locale is assigned.
    try {
        static_cast<void>(f.fmt_num(1));
        // Without this line the test would pass silently if nothing were thrown.
        ADD_FAILURE() << "an unknown locale must fail";
    } catch (const korvent::Error& e) {
        EXPECT_EQ(e.kind(), "Error");
        EXPECT_EQ(e.message(), "unsupported locale setting");
    }
    f.Locale = "C"; // a platform locale: no grouping, decimal point
    EXPECT_EQ(f.fmt_num(1234.5), "1234.50");
}

TEST(Formatos, DatesTaxNumbersVouchersAndCheckDigits)
{
    // The renderer is const here: these formats read it but cannot change it.
    const FEPDF f;
    // Eight digits in a text are turned round to day, month and year. Any other text, such as one
    // with dashes, comes back as it was.
    EXPECT_EQ(f.fmt_date("20210805"), "05/08/2021");
    EXPECT_EQ(f.fmt_date("2021-08-05"), "2021-08-05");
    EXPECT_EQ(f.fmt_date(Valor()), "");
    EXPECT_EQ(f.fmt_date(""), "");
    // A number is refused even when its digits look like a date; the value has to be a text.
    EXPECT_THROW(static_cast<void>(f.fmt_date(20210805)), korvent::TypeError);

    // Eleven digits are split 2-8-1, from a number as well as a text. This one is too large for 32
    // bits.
    EXPECT_EQ(f.fmt_cuit(12345678901LL), "12-34567890-1");
    EXPECT_EQ(f.fmt_cuit("20123456786"), "20-12345678-6");
    // Ten digits do not make a tax number, so the text is returned without dashes and without an
    // error.
    EXPECT_EQ(f.fmt_cuit("2012345678"), "2012345678");
    EXPECT_EQ(f.fmt_cuit(Valor()), "");

    // nombre is a Valor and not a text because an unknown voucher type gives back its own code in
    // place of a name.
    struct Fact
    {
        Valor tipo, pto, nro;
        Valor nombre;
        std::string letra, numero;
    };
    // The point of sale is filled with zeros to five digits and the number to eight. These are
    // minimum widths: 123456 is longer than five and is printed whole. Type 99 is in neither
    // table, so it yields the number 99 and an empty letter. A type given as a text, "3", is
    // looked up like a number.
    const Fact facts[] = {
        {11, 1, 25, "Factura", "C", "00001-00000025"},
        {99, 1, 1, 99, "", "00001-00000001"},
        {19, 2, 7, "Factura", "E", "00002-00000007"},
        {"3", 4000, 123, "Nota de Crédito", "A", "04000-00000123"},
        {206, 123456, 1, "Factura de Crédito electrónica MiPyMEs (FCE)", "B", "123456-00000001"},
    };
    for (const Fact& c : facts) {
        const auto r = f.fmt_fact(c.tipo, c.pto, c.nro);
        EXPECT_EQ(r.tipo, c.nombre) << c.tipo.repr();
        EXPECT_EQ(r.letra, c.letra) << c.tipo.repr();
        EXPECT_EQ(r.numero, c.numero) << c.tipo.repr();
    }
    EXPECT_THROW(static_cast<void>(f.fmt_fact(1, "uno", 1)), korvent::ValueError);

    // The digits in odd places, counted from the left, weigh three: for 123 that is (1 + 3) x 3 +
    // 2 = 14, and 6 more reach 20. The case 19 fixes the direction: 1 x 3 + 9 = 12 gives 8, while
    // counting from the right would give 2. A sum already on a multiple of ten gives 0, not 10.
    // Blanks around the code are ignored, and anything that is not all digits gives an empty text.
    const std::pair<const char*, const char*> digitos[] = {
        {"123", "6"}, {" 123 ", "6"}, {"01234567890", "5"}, {"19", "8"}, {"0", "0"}, {"12a", ""}, {"", ""}, {"  ", ""}};
    for (const auto& [codigo, digito] : digitos)
        EXPECT_EQ(f.digito_verificador_modulo10(codigo), digito) << codigo;
}

// The eight code tables, as the invoice model lists them: every row of the short ones, and the row
// count plus the rows that matter (ends, duplicates, empty names) of the long ones.
TEST(Tablas, HoldTheCodesOfTheInvoiceModel)
{
    // Exact comparison of doubles works here because 10.5 and 2.5 have exact binary forms. Code 7
    // is absent, which is why fmt_iva prints nothing for it.
    EXPECT_EQ(FEPDF::ivas_ds, (std::map<int, double>{{3, 0}, {4, 10.5}, {5, 21}, {6, 27}, {8, 5}, {9, 2.5}}));
    EXPECT_EQ(FEPDF::tributos_ds, (std::map<int, std::string>{{1, "Impuestos nacionales"},
                                                              {2, "Impuestos provinciales"},
                                                              {3, "Impuestos municipales"},
                                                              {4, "Impuestos Internos"},
                                                              {99, "Otro"}}));

    using Grupos = std::vector<std::pair<std::vector<int>, std::string>>;
    // Turns the groups into plain pairs, which can be compared with == in one step. The order of
    // the groups, and of the codes inside each, becomes part of the check.
    const auto grupos = [](const std::vector<korvent::quillmar::GrupoComprobantes>& tabla) {
        Grupos g;
        for (const auto& grupo : tabla)
            g.emplace_back(grupo.codigos, grupo.valor);
        return g;
    };
    // A voucher's name and its letter come from two separate tables. Type 206 takes its name from
    // the fourth group here and its letter B from the table below.
    EXPECT_EQ(grupos(FEPDF::tipos_fact), (Grupos{{{1, 6, 11, 19, 51}, "Factura"},
                                                 {{2, 7, 12, 20, 52}, "Nota de Débito"},
                                                 {{3, 8, 13, 21, 53}, "Nota de Crédito"},
                                                 {{201, 206, 211}, "Factura de Crédito electrónica MiPyMEs (FCE)"},
                                                 {{202, 207, 212}, "Nota de Débito electrónica MiPyMEs (FCE)"},
                                                 {{203, 208, 213}, "Nota de Crédito electrónica MiPyMEs (FCE)"},
                                                 {{4, 9, 15, 54}, "Recibo"},
                                                 {{10, 5}, "Nota de Venta al contado"},
                                                 {{60, 61}, "Cuenta de Venta y Líquido producto"},
                                                 {{63, 64}, "Liquidación"},
                                                 {{91}, "Remito"},
                                                 {{39, 40}, "???? (R.G. N° 3419)"}}));
    // Holds the same 37 codes as tipos_fact, so every named voucher type has a letter. A code
    // added to one table needs its place in the other.
    EXPECT_EQ(grupos(FEPDF::letras_fact), (Grupos{{{1, 2, 3, 4, 5, 39, 60, 63, 201, 202, 203}, "A"},
                                                  {{6, 7, 8, 9, 10, 40, 61, 64, 206, 207, 208}, "B"},
                                                  {{11, 12, 13, 15, 211, 212, 213}, "C"},
                                                  {{51, 52, 53, 54}, "M"},
                                                  {{19, 20, 21}, "E"},
                                                  {{91}, "R"}}));

    // The codes have gaps, such as 12 and 13, so the map must be read by key and not by position.
    // Names are not unique either: 15 and 47 are both "mm", so a name cannot be turned back into
    // its code. Code 0 is a valid row with an empty name.
    EXPECT_EQ(FEPDF::umeds_ds, (std::map<int, std::string>{{0, ""},
                                                           {1, "kg"},
                                                           {2, "m"},
                                                           {3, "m2"},
                                                           {4, "m3"},
                                                           {5, "l"},
                                                           {6, "1000 kWh"},
                                                           {7, "u"},
                                                           {8, "pares"},
                                                           {9, "docenas"},
                                                           {10, "quilates"},
                                                           {11, "millares"},
                                                           {14, "g"},
                                                           {15, "mm"},
                                                           {16, "mm3"},
                                                           {17, "km"},
                                                           {18, "hl"},
                                                           {20, "cm"},
                                                           {25, "jgo. pqt. mazo naipes"},
                                                           {27, "cm3"},
                                                           {29, "tn"},
                                                           {30, "dam3"},
                                                           {31, "hm3"},
                                                           {32, "km3"},
                                                           {33, "ug"},
                                                           {34, "ng"},
                                                           {35, "pg"},
                                                           {41, "mg"},
                                                           {47, "mm"},
                                                           {48, "curie"},
                                                           {49, "milicurie"},
                                                           {50, "microcurie"},
                                                           {51, "uiacthor"},
                                                           {52, "muiacthor"},
                                                           {53, "kg base"},
                                                           {54, "gruesa"},
                                                           {61, "kg bruto"},
                                                           {62, "uiactant"},
                                                           {63, "muiactant"},
                                                           {64, "uiactig"},
                                                           {65, "muiactig"},
                                                           {66, "kg activo"},
                                                           {67, "gramo activo"},
                                                           {68, "gramo base"},
                                                           {96, "packs"},
                                                           {97, "seña/anticipo"},
                                                           {98, "otras unidades"},
                                                           {99, "bonificación"}}));

    // A sample row from one of the long tables. The code is a text in all of them because currency
    // codes are texts, with leading zeros that matter.
    struct Entrada
    {
        const char* tabla;
        std::string codigo;
        std::string valor;
    };
    // Finds one row and returns its name, or no value when the code is missing. That keeps a
    // missing row apart from one whose name is empty, such as document type 99.
    const auto buscar = [](const char* tabla, const std::string& codigo) -> std::optional<std::string> {
        // Copied into a string so that the comparisons below look at the characters and not at the
        // pointers.
        const std::string t = tabla;
        // Currencies are looked up by the text itself; as a number, "002" would become 2 and lose
        // its zeros.
        if (t == "monedas_ds") {
            const auto it = FEPDF::monedas_ds.find(codigo);
            return it == FEPDF::monedas_ds.end() ? std::nullopt : std::optional(it->second);
        }
        // Any name other than "tipos_doc" falls through to the countries, so a row for a further
        // table needs a branch of its own.
        const auto& mapa = t == "tipos_doc" ? FEPDF::tipos_doc : FEPDF::paises;
        const auto it = mapa.find(std::stoi(codigo));
        return it == mapa.end() ? std::nullopt : std::optional(it->second);
    };
    // Spread over the codes so that a shifted or badly encoded row is likely to hit one of them;
    // several of the names carry accents or an Ñ.
    const Entrada entradas[] = {
        {"tipos_doc", "0", "CI Policía Federal"},
        {"tipos_doc", "14", "CI Tucumán"},
        {"tipos_doc", "24", "CI Tierra del Fuego"},
        {"tipos_doc", "80", "CUIT"},
        {"tipos_doc", "86", "CUIL"},
        {"tipos_doc", "92", "en trámite"},
        {"tipos_doc", "95", "CI Bs. As. RNP"},
        {"tipos_doc", "96", "DNI"},
        {"tipos_doc", "99", ""},
        {"monedas_ds", "002", "USD: Dólar Libre EEUU"},
        {"monedas_ds", "029", "Güaraní"},
        {"monedas_ds", "060", "EUR: Euro"},
        {"monedas_ds", "064", "Yuan (Rep. Pop. China)"},
        {"monedas_ds", "DOL", "USD: Dólar"},
        {"monedas_ds", "PES", "ARS: Pesos"},
        {"paises", "101", "BURKINA FASO"},
        {"paises", "107", "REP. CENTROAFRICANA."},
        {"paises", "200", "ARGENTINA"},
        {"paises", "254", "Islas Malvinas - ARGENTINA"},
        {"paises", "271", "ZF Winner (Sta. C. de la Sierra) - BOLIVIA"},
        {"paises", "410", "ESPAÑA"},
        {"paises", "438", "ALEMANIA,REP.FED."},
        {"paises", "998", "INDET.(CONTINENTE)"},
    };
    // The expected text is wrapped in an optional too, so a missing code fails as a mismatch
    // instead of being read as an empty name.
    for (const Entrada& e : entradas)
        EXPECT_EQ(buscar(e.tabla, e.codigo), std::optional(e.valor)) << e.tabla << " " << e.codigo;
    // The sizes catch a row lost or added between the sampled ones. When a code is added on
    // purpose, the count here has to change with it.
    EXPECT_EQ(FEPDF::tipos_doc.size(), 36U);
    EXPECT_EQ(FEPDF::monedas_ds.size(), 48U);
    EXPECT_EQ(FEPDF::paises.size(), 255U);
    // Two gaps in the numbering that must stay gaps. Filling one while another row was lost would
    // leave the size unchanged.
    EXPECT_FALSE(FEPDF::tipos_doc.contains(15));
    EXPECT_FALSE(FEPDF::paises.contains(106));

    // No name carries a quotation mark: a sentence pasted into a name shows on every invoice.
    const auto sinComillas = [](const std::string& nombre) { return nombre.find('"') == std::string::npos; };
    // These tables share one type, a map from int to text, so a single loop over pointers covers
    // them without copying.
    for (const auto* mapa : {&FEPDF::tipos_doc, &FEPDF::umeds_ds, &FEPDF::paises, &FEPDF::tributos_ds})
        for (const auto& [codigo, nombre] : *mapa)
            EXPECT_TRUE(sinComillas(nombre)) << codigo << " " << nombre;
    // Currencies need their own loop because their keys are texts, which makes the map a different
    // type.
    for (const auto& [codigo, nombre] : FEPDF::monedas_ds)
        EXPECT_TRUE(sinComillas(nombre)) << codigo << " " << nombre;
}

} // namespace
