// The fixed-width interchange file: layouts, help, line reader and writer, file reader and writer.
#include "korvent/formatos/formato_txt.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/texto.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace txt = korvent::formatos::formato_txt;
using korvent::Registro;
using korvent::Valor;

// Adds up the field widths, which gives the length of a line without its newline. The start value
// is a size_t so that the sum is not kept in an int.
std::size_t largo(txt::Formato formato)
{
    return std::accumulate(formato.begin(), formato.end(), std::size_t{0}, [](std::size_t n, const txt::CampoTxt& c) {
        return n + static_cast<std::size_t>(c.longitud);
    });
}

TEST(Layouts, LengthsOfEveryKind)
{
    // Kinds shorter than 335, such as PERMISO with 1 + 16 + 3 = 20, still take 335 characters in
    // the file, because the writer fills them up with blanks.
    EXPECT_EQ(largo(txt::ENCABEZADO), 5496u);
    EXPECT_EQ(largo(txt::DETALLE), 4271u);
    EXPECT_EQ(largo(txt::PERMISO), 20u);
    EXPECT_EQ(largo(txt::CMP_ASOC), 35u);
    EXPECT_EQ(largo(txt::IVA), 36u);
    EXPECT_EQ(largo(txt::TRIBUTO), 151u);
    EXPECT_EQ(largo(txt::OPCIONAL), 255u);
    EXPECT_EQ(largo(txt::DATO), 1034u);
}

TEST(Layouts, HelpListsSevenKinds)
{
    testing::internal::CaptureStdout();
    txt::ayuda();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              testkit::readFile(testkit::sourceDir() / "tests/korvent_formatos/ayuda_txt.txt"));
}

// A line built field by field: each piece is exactly its field's width.
std::string blancos(std::size_t n)
{
    return std::string(n, ' ');
}
// A text field: the text and blanks up to the width, counted in characters.
std::string texto(const std::string& t, std::size_t ancho)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "Peña S.A." has
    // 10 bytes but 9 characters, so a width of 200 gets 191 blanks.
    const auto caracteres = static_cast<std::size_t>(
        std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // The text must not be wider than ancho: the subtraction is unsigned and would wrap to a huge
    // count.
    return t + blancos(ancho - caracteres);
}
// Pads to the writer's minimum of 335 and leaves longer lines alone. It counts bytes, which equals
// characters for the plain ASCII lines it is used on.
std::string hastaMinimo(std::string linea)
{
    return linea.size() < 335 ? linea + blancos(335 - linea.size()) : linea;
}

// One invoice with a child of each kind. Amounts come as a real, an integer and a text (121.0, 21,
// "100") and must all print alike. No tipo_reg is given, since the writer sets it.
Registro encabezado()
{
    return Registro{
        {"webservice", "wsfe"},
        {"fecha_cbte", "20240131"},
        {"tipo_cbte", 6},
        {"punto_vta", 4},
        {"cbte_nro", 123},
        {"presta_serv", 0},
        {"nombre_cliente", "Peña S.A."},
        {"tipo_doc", 80},
        {"nro_doc", 20123456789LL},
        {"domicilio_cliente", "Calle 1\r\nPiso 2"},
        {"imp_total", 121.0},
        {"imp_neto", "100"},
        {"impto_liq", 21},
        {"moneda_id", "PES"},
        {"moneda_ctz", 1},
        {"obs_generales", nullptr},
        {"id", 7},
        {"Dato_adicional1", "x"},
        {"descuento", -0.25},
        {"cbt_desde", 0},
        {"concepto", 1},
        {"cat_iva", 5},
        {"tipo_cod_aut", "E"},
        {"detalles", Valor::lista({Registro{{"codigo", "P1"},
                                            {"qty", 2},
                                            {"umed", 7},
                                            {"precio", 50.5},
                                            {"importe", 101},
                                            {"iva_id", 5},
                                            {"ds", "Café\nRico"},
                                            {"bonif", -0.25},
                                            {"imp_iva", 21.21},
                                            {"cod_mtx", 7790001001234LL}}})},
        {"permisos", Valor::lista({Registro{{"id_permiso", "99"}, {"dst_merc", 203}}})},
        {"cbtes_asoc", Valor::lista({Registro{{"cbte_tipo", 1},
                                              {"cbte_punto_vta", 4},
                                              {"cbte_nro", 100},
                                              {"cbte_fecha", 20240101},
                                              {"cbte_cuit", 20123456789LL}}})},
        {"ivas", Valor::lista({Registro{{"iva_id", 5}, {"base_imp", 100}, {"importe", 21}}})},
        {"tributos", Valor::lista({Registro{
                         {"tributo_id", 99}, {"desc", "IIBB"}, {"base_imp", 100}, {"alic", 3}, {"importe", 3}}})},
        {"opcionales", Valor::lista({Registro{{"opcional_id", "2101"}, {"valor", "x"}}})},
        {"datos", Valor::lista({Registro{{"campo", "leyenda"}, {"valor", "Gracias ñ"}, {"pagina", "1"}}})}};
}

std::string archivoEsperado()
{
    // Amounts have no point; they are scaled by their field's decimals and filled with zeros. With
    // three decimals 121.0 is 000000000121000 and -0.25 is -00000000000250, the sign in the first
    // place; moneda_ctz has six, so 1 is 0001000000. A zero prints as digits, an absent value as
    // blanks. CR and LF each become \v, which keeps the record on one line. Near the end tipo_cbte
    // and punto_vta come again, wider, as 006 and 00004.
    std::string cabeza = "0" + texto("wsfe", 6) + "20240131" + "06" + "0004" + "00000123" + blancos(1) + blancos(1)
                         + blancos(3) + texto("Peña S.A.", 200) + "80" + "20123456789" + texto("Calle 1\v\vPiso 2", 300)
                         + blancos(50) + "000000000121000" + blancos(15) + "000000000100000" + "000000000021000"
                         + blancos(15 * 3) + blancos(15 * 4) + "PES" + "0001000000" + blancos(1000) + blancos(1000)
                         + blancos(50 + 3 + 20 + 1 + 5 + 8) + "0" + blancos(8 + 8 + 14 + 8 + 1 + 1 + 1000)
                         + "000000000000007" + blancos(50 * 3 + 10 + 100 + 100) + blancos(6 + 1000) + texto("x", 30)
                         + blancos(30 * 3) + "-00000000000250" + "00000000" + blancos(8) + "1"
                         + blancos(15 + 15 + 4 + 15) + "05" + "006" + "00004" + "E";
    // qty and bonif have two decimals, precio and importe three, so 2 gives 200 and 50.5 gives
    // 50500. cod_mtx is filled to 30 places: 17 zeros and its 13 digits.
    std::string detalle = "1" + texto("P1", 30) + "000000000200" + "07" + "000000050500" + "00000000101000" + "00005"
                          + texto("Café\vRico", 4000) + blancos(30) + "-00000000000025" + "000000000002121"
                          + blancos(30) + std::string(17, '0') + "7790001001234" + blancos(75);
    std::string permiso = hastaMinimo("2" + texto("99", 16) + "203");
    std::string asociado = hastaMinimo("3001000400000100202401012012345678"
                                       "9");
    std::string iva = hastaMinimo("400005000000000100000000000000021000");
    std::string tributo =
        hastaMinimo("500099" + texto("IIBB", 100) + "000000000100000" + "000000000000300" + "000000000003000");
    std::string opcional = hastaMinimo("62101" + texto("x", 250));
    std::string dato = "9" + texto("leyenda", 30) + texto("Gracias ñ", 1000) + texto("1", 3);
    const std::string utf8 = cabeza + "\n" + detalle + "\n" + permiso + "\n" + asociado + "\n" + iva + "\n" + tributo
                             + "\n" + opcional + "\n" + dato + "\n";
    // The widths were counted in characters, so the change to one byte per character comes last,
    // on the whole text.
    return korvent::utf8ALatin1(utf8).value();
}

TEST(Escribir, EveryKindOfRecordByteForByte)
{
    std::vector<Registro> regs{encabezado()};
    testing::internal::CaptureStdout();
    txt::escribir(regs, "factura.txt");
    const std::string trazas = testing::internal::GetCapturedStdout();
    const std::string escrito = testkit::readFile("factura.txt");
    EXPECT_EQ(escrito, archivoEsperado());
    EXPECT_NE(escrito.find("Gracias \xf1"), std::string::npos);
    EXPECT_NE(trazas.find("valor 000000000121000\n"), std::string::npos);
    // The records given carry their kinds' digits.
    EXPECT_EQ(regs[0].at("tipo_reg"), Valor(0));
    EXPECT_EQ(regs[0].at("datos").at(0).at("tipo_reg"), Valor(9));

    testing::internal::CaptureStdout();
    auto leidos = txt::leer("factura.txt");
    ASSERT_EQ(leidos.size(), 1u);
    const Registro& f = leidos[0];
    EXPECT_EQ(f.at("nombre_cliente"), Valor("Peña S.A."));
    // Each \v reads back as \n, so the CR LF of the original address returns as two line breaks.
    EXPECT_EQ(f.at("domicilio_cliente"), Valor("Calle 1\n\nPiso 2"));
    EXPECT_EQ(f.at("tipo_cbte"), Valor(6));
    EXPECT_EQ(f.at("descuento"), Valor(-0.25));
    EXPECT_EQ(f.at("imp_neto"), Valor(100.0));
    EXPECT_EQ(f.at("moneda_ctz"), Valor(1.0));
    EXPECT_EQ(f.at("presta_serv"), Valor(0));
    EXPECT_EQ(f.at("cbt_desde"), Valor(0));
    EXPECT_EQ(f.at("obs_generales"), Valor(""));
    // Blank fields differ by type: a text reads as an empty string, an amount or number as null. A
    // written 0, as in cbt_desde, stays 0.
    EXPECT_EQ(f.at("imp_tot_conc"), Valor());
    // The record written had no cbt_numero; the reader gives the voucher number under this key as
    // well as under cbte_nro.
    EXPECT_EQ(f.at("cbt_numero"), Valor(123));
    const Valor& item = f.at("detalles").at(0);
    EXPECT_EQ(item.at("ds"), Valor("Café\nRico"));
    EXPECT_EQ(item.at("bonif"), Valor(-0.25));
    EXPECT_EQ(item.at("imp_iva"), Valor(21.21));
    EXPECT_EQ(item.at("cod_mtx"), Valor(7790001001234LL));
    EXPECT_EQ(item.at("id"), Valor(7));
    EXPECT_EQ(f.at("cbtes_asoc").at(0).at("cbte_cuit"), Valor(20123456789LL));
    EXPECT_EQ(f.at("datos").at(0).at("valor"), Valor("Gracias ñ"));
    for (const char* lista : {"permisos", "ivas", "tributos", "opcionales"})
        EXPECT_EQ(f.at(lista).size(), 1u) << lista;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("'leyenda'"), std::string::npos);

    testing::internal::CaptureStdout();
    txt::escribir(leidos, "otra.txt");
    (void)testing::internal::GetCapturedStdout();
    // The bytes agree although types changed on the way, such as "100" to 100.0 and null to an
    // empty text.
    EXPECT_EQ(testkit::readFile("otra.txt"), escrito);
}

TEST(Escribir, AWiderRepeatedKeyTakesTheNumberThatOverflowsTheFirst)
{
    std::vector<Registro> regs{
        {{"tipo_cbte", 201}, {"punto_vta", 5488}, {"cbte_nro", 1}, {"detalles", Valor::lista()}}};
    testing::internal::CaptureStdout();
    txt::escribir(regs, "f.txt");
    (void)testing::internal::GetCapturedStdout();
    const std::string linea = testkit::readFile("f.txt");
    ASSERT_EQ(linea.size(), 5497u);
    // tipo_cbte has two places from index 15 and punto_vta four from 17, so only the 20 of 201
    // shows, followed by 5488. The repeated fields from 5487 have three and five places and hold
    // 201 and 05488 in full.
    EXPECT_EQ(linea.substr(15, 6), "205488");
    EXPECT_EQ(linea.substr(5487, 8), "20105488");
    testing::internal::CaptureStdout();
    const auto leidos = txt::leer("f.txt");
    (void)testing::internal::GetCapturedStdout();
    // Both places are read under one key and the later, wider one wins; the first alone would give
    // 20.
    EXPECT_EQ(leidos.at(0).at("tipo_cbte"), Valor(201));
    EXPECT_EQ(leidos.at(0).at("punto_vta"), Valor(5488));
}

TEST(Escribir, RefusesWhatDoesNotFitAndLeavesTheFileAsItWas)
{
    testkit::writeFile("f.txt", "antes\n");
    const Valor sinDetalles;
    // Each record breaks one rule, in this order: 31 characters for 30 places, three digits for
    // two, a character with no Latin-1 byte, a word in an amount, a real in a whole-number field,
    // no detalles list, and no voucher number under either key.
    const struct
    {
        Registro registro;
        const char* mensaje;
    } casos[] = {
        {{{"cbte_nro", 1}, {"detalles", Valor::lista({Registro{{"codigo", std::string(31, 'x')}}})}},
         "Error al escribir campo codigo val 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx': "},
        {{{"cbte_nro", 1}, {"detalles", Valor::lista({Registro{{"umed", 123}}})}},
         "Error al escribir campo umed val '123': "},
        {{{"cbte_nro", 1}, {"nombre_cliente", "5 €"}, {"detalles", Valor::lista()}},
         "Error al escribir campo nombre_cliente val '5 €': "},
        {{{"cbte_nro", 1}, {"imp_total", "NULL"}, {"detalles", Valor::lista()}},
         "Error al escribir campo imp_total val 'NULL': "},
        {{{"cbte_nro", 1}, {"tipo_doc", 12.0}, {"detalles", Valor::lista()}},
         "Error al escribir campo tipo_doc val '12.0': "},
        {{{"cbte_nro", 1}}, "falta la lista 'detalles'"},
        {{{"cbte_nro", 0}, {"cbt_numero", ""}, {"detalles", Valor::lista()}}, "falta el número de comprobante"},
    };
    for (const auto& caso : casos) {
        // A good invoice first: nothing of it may be written either.
        std::vector<Registro> regs{{{"cbte_nro", 9}, {"detalles", Valor::lista()}}, caso.registro};
        testing::internal::CaptureStdout();
        try {
            // escribir appends, so writing invoice by invoice would leave the good one in the
            // file. The whole batch has to be formatted before the file is touched.
            txt::escribir(regs, "f.txt");
            ADD_FAILURE() << caso.mensaje;
        } catch (const korvent::Error& e) {
            EXPECT_NE(e.message().find(caso.mensaje), std::string::npos) << e.message();
        }
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(testkit::readFile("f.txt"), "antes\n");
    }
}

TEST(Escribir, AppendsAndTakesTheVoucherNumberFromCbtNumero)
{
    // A cbte_nro of 0 counts as absent, so cbt_numero supplies 55, which is also stored in the
    // record. Keys match a field whatever their case, and of the two names the later, "Ana", is
    // written.
    std::vector<Registro> regs{{{"cbte_nro", 0},
                                {"cbt_numero", 55},
                                {"NOMBRE_CLIENTE", "x"},
                                {"Nombre_cliente", "Ana"},
                                {"detalles", Valor::lista({Registro{{"codigo", "P"}}})}}};
    testing::internal::CaptureStdout();
    txt::escribir(regs, "f.txt");
    txt::escribir(regs, "f.txt");
    std::vector<Registro> ninguno;
    txt::escribir(ninguno, "f.txt");
    // An empty batch adds nothing to an existing file, but it does create a missing one.
    txt::escribir(ninguno, "nuevo.txt");
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(regs[0].at("cbte_nro"), Valor(55));
    EXPECT_EQ(testkit::readFile("nuevo.txt"), "");
    const auto leidos = txt::leer("f.txt");
    ASSERT_EQ(leidos.size(), 2u);
    EXPECT_EQ(leidos[1].at("cbte_nro"), Valor(55));
    EXPECT_EQ(leidos[1].at("cbt_numero"), Valor(55));
    EXPECT_EQ(leidos[1].at("nombre_cliente"), Valor("Ana"));
    EXPECT_EQ(leidos[1].at("detalles").size(), 1u);
}

TEST(Leer, ShortAndEmptyLinesAndChildrenBeforeAnyHeader)
{
    // The header stops after the date, the lines for kinds 2 and 5 are shorter than their layouts,
    // and the last one has no newline. All three must still be read.
    testkit::writeFile("f.txt", "0wsfe  20240131\n\n7x\n2ABC\n500010");
    testing::internal::CaptureStdout();
    const auto leidos = txt::leer("f.txt");
    // The message shows the line's first character, or nothing for an empty line. Such lines are
    // skipped, and the children after them still go to the header before.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Tipo de registro incorrecto: \n\nTipo de registro incorrecto: 7\n");
    ASSERT_EQ(leidos.size(), 1u);
    EXPECT_EQ(leidos[0].at("fecha_cbte"), Valor("20240131"));
    EXPECT_EQ(leidos[0].at("cbte_nro"), Valor());
    // Fields past the end of the line are present as null. The id is null because the header has
    // none to pass on.
    EXPECT_EQ(leidos[0].at("permisos").at(0),
              Valor(Registro{{"tipo_reg", 2}, {"id_permiso", "ABC"}, {"dst_merc", nullptr}, {"id", nullptr}}));
    EXPECT_EQ(leidos[0].at("tributos").at(0).at("tributo_id"), Valor(10));

    testkit::writeFile("vacio.txt", "");
    EXPECT_TRUE(txt::leer("vacio.txt").empty());
    testkit::writeFile("hijo.txt", "1P1\n0\n");
    // The item line comes before any header, so there is no invoice to put it in.
    EXPECT_THROW(txt::leer("hijo.txt"), korvent::ValueError);
    EXPECT_THROW(txt::leer("falta.txt"), korvent::OSError);
}

TEST(LeerLinea, AmountsNumbersAndTexts)
{
    const std::vector<txt::CampoTxt> formato{
        {"n", 8, txt::N}, {"a", {6, 3}, txt::I}, {"b", 5, txt::I}, {"t", 6, txt::A}, {"c", {4, 2}, txt::I}};
    // Cut by width, the amounts are " 12.5 ", " 345 " and "-025". A point in the text is taken as
    // it stands, so a is 12.5 despite its three decimals. Without one the last places are
    // decimals: b has two by default, so 345 is 3.45, and -025 is -0.25.
    EXPECT_EQ(txt::leer_linea_txt("00000000 12.5  345 a\vb   -025", formato),
              (Registro{{"n", 0}, {"a", 12.5}, {"b", 3.45}, {"t", "a\nb"}, {"c", -0.25}}));
    EXPECT_EQ(txt::leer_linea_txt("", formato),
              (Registro{{"n", nullptr}, {"a", nullptr}, {"b", nullptr}, {"t", ""}, {"c", nullptr}}));
    try {
        (void)txt::leer_linea_txt("00000000 12a4", formato);
        FAIL();
    } catch (const korvent::ValueError& e) {
        // The position counts from one: a follows the eight places of n, so it starts at 9. The
        // value is shown without its blanks.
        EXPECT_EQ(e.message(), "Error al leer campo a pos 9 val '12a4': Campo invalido: a = '12a4'");
    }
    // The writer lets the text NULL through in a whole-number field, as the next call shows, but
    // the reader refuses it instead of giving null.
    EXPECT_THROW((void)txt::leer_linea_txt("NULL", formato), korvent::ValueError);
    testing::internal::CaptureStdout();
    // NULL stands at the left of its eight places, the missing a, b and t are blanks, and the
    // layout's 29 places are filled up to 335. Only c, the one amount with a value, leaves a trace
    // line.
    EXPECT_EQ(txt::escribir_linea_txt({{"n", "NULL"}, {"c", -0.25}}, formato),
              "NULL    " + blancos(6 + 5 + 6) + "-025" + blancos(335 - 29) + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "valor -025\n");
}

} // namespace
