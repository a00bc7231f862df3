// The JSON interchange file: the writer's exact text and the reader's encodings.
#include "korvent/formatos/formato_json.h"
#include "korvent/utils/errores.h"

#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

namespace json = korvent::formatos::formato_json;
using korvent::Registro;
using korvent::Valor;

TEST(Escribir, AnEmptyListIsTwoCharacters)
{
    // The braces make an empty list of records. No newline follows the closing bracket.
    json::escribir({}, "vacio.json");
    EXPECT_EQ(testkit::readFile("vacio.json"), "[]");
}

TEST(Escribir, SortedKeysIndentedByFour)
{
    // Keys come out in byte order, so "B" (0x42) goes before "a" (0x61). The Decimal keeps its
    // trailing zero and is written as a bare number, and empty lists and records stay on one line.
    const Registro registro{{"b", 1},
                            {"a", "x"},
                            {"B", true},
                            {"lista", Valor::lista({Registro{{"z", nullptr}, {"y", false}}, 2})},
                            {"vacia", Valor::lista()},
                            {"obj", Registro{}},
                            {"cbte_tipo", 1},
                            {"cbte_nro", korvent::Decimal("12.50")}};
    json::escribir({registro}, "f.json");
    EXPECT_EQ(testkit::readFile("f.json"), "[\n"
                                           "    {\n"
                                           "        \"B\": true,\n"
                                           "        \"a\": \"x\",\n"
                                           "        \"b\": 1,\n"
                                           "        \"cbte_nro\": 12.50,\n"
                                           "        \"cbte_tipo\": 1,\n"
                                           "        \"lista\": [\n"
                                           "            {\n"
                                           "                \"y\": false,\n"
                                           "                \"z\": null\n"
                                           "            },\n"
                                           "            2\n"
                                           "        ],\n"
                                           "        \"obj\": {},\n"
                                           "        \"vacia\": []\n"
                                           "    }\n"
                                           "]");
}

TEST(Escribir, RealsAndTextsInTheirExactForm)
{
    // A whole real keeps its ".0", which marks it as a real for the reader. The exponent form
    // begins at 1e16 and below 0.0001, as in Python's repr.
    EXPECT_EQ(json::texto(Valor::lista({127.0, 1e15, 1e16, 0.0001, 1e-05, 0.1, -0.0})),
              "[\n    127.0,\n    1000000000000000.0,\n    1e+16,\n    0.0001,\n    1e-05,\n    0.1,\n    -0.0\n]");
    EXPECT_EQ(json::texto("año 😀 \"q\" \\ \n\t\x01\x7f/"), R"("a\u00f1o \ud83d\ude00 \"q\" \\ \n\t\u0001)"
                                                           "\x7f"
                                                           R"(/")");
    EXPECT_THROW(json::texto(Valor::lista({std::numeric_limits<double>::infinity()})), korvent::ValueError);
}

TEST(Leer, GivesBackWhatWasWritten)
{
    // Keys in sorted order: the file keeps them so, and records compare in order.
    const std::vector<Registro> filas{
        Registro{{"cbte_nro", 12},
                 {"datos", Valor::lista({Registro{{"campo", "x"}, {"pagina", true}, {"valor", nullptr}}})},
                 {"imp_total", 127.0},
                 {"nombre", "Peña 😀"}},
        Registro{}};
    json::escribir(filas, "f.json");
    const auto leidas = json::leer("f.json");
    EXPECT_EQ(leidas, filas);
    ASSERT_FALSE(leidas.empty());
    // The type is checked apart from the value: 127.0 must not come back as the integer 127.
    EXPECT_TRUE(leidas[0].at("imp_total").is_real());
    json::escribir(leidas, "otra.json");
    EXPECT_EQ(testkit::readFile("otra.json"), testkit::readFile("f.json"));
}

TEST(Leer, Utf8BomUtf16AndUtf32)
{
    const std::string texto = R"([{"n": "ñ", "v": 1.5}])";
    const Registro esperado{{"n", "ñ"}, {"v", 1.5}};
    // UTF-16 and UTF-32 of the ASCII text with "ñ" (U+00F1), byte by byte.
    const auto ancho = [&](int bytes, bool bigEndian, bool bom) {
        std::string out;
        // Appends one code unit in the chosen byte order. For 0xF1 in two bytes the big endian
        // shifts are 8 and 0, giving 00 F1; the others are 0 and 8, giving F1 00.
        const auto unidad = [&](unsigned v) {
            for (int i = 0; i < bytes; ++i) {
                const int corrimiento = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
                out += static_cast<char>((v >> corrimiento) & 0xFF);
            }
        };
        if (bom)
            unidad(0xFEFF);
        for (std::size_t i = 0; i < texto.size(); ++i) {
            const auto c = static_cast<unsigned char>(texto[i]);
            // 0xC3 is the first of the two UTF-8 bytes of ñ. The second, 0xB1, leaves 0x31 under
            // the mask, and 0xC0 | 0x31 is 0xF1. This holds only for characters led by 0xC3, so
            // texto must have no others outside ASCII.
            if (c == 0xC3) {
                unidad(0xC0 | (static_cast<unsigned char>(texto[++i]) & 0x3F));
                continue;
            }
            unidad(c);
        }
        return out;
    };
    // Without a byte order mark the reader has to go by the zero bytes: in UTF-16 the opening
    // bracket is 5B 00 in one order and 00 5B in the other.
    const std::vector<std::pair<const char*, std::string>> casos{
        {"utf8", texto},
        {"utf8-bom", "\xEF\xBB\xBF" + texto},
        {"utf16le-bom", ancho(2, false, true)},
        {"utf16be", ancho(2, true, false)},
        {"utf16le", ancho(2, false, false)},
        {"utf32le-bom", ancho(4, false, true)},
        {"utf32be", ancho(4, true, false)},
    };
    for (const auto& [nombre, bytes] : casos) {
        testkit::writeFile("f.json", bytes);
        const auto leidas = json::leer("f.json");
        ASSERT_EQ(leidas.size(), 1u) << nombre;
        EXPECT_EQ(leidas[0], esperado) << nombre;
    }
}

TEST(Leer, RefusesWhatIsNoListOfRecords)
{
    // In turn: a record at the top, an item that is no record, a text cut short, an empty file, a
    // NaN, and a byte that cannot occur in UTF-8.
    for (const char* contenido : {R"({"a": 1})", R"([{"a": 1}, 2])", "[{\"a\": ", "", "[NaN]", "[\"\xff\"]"}) {
        testkit::writeFile("f.json", contenido);
        EXPECT_THROW(json::leer("f.json"), korvent::ValueError) << contenido;
    }
    // Nesting this deep must end in a ValueError too, not in an exhausted stack.
    testkit::writeFile("f.json", std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_THROW(json::leer("f.json"), korvent::ValueError);
    testkit::writeFile("f.json", " [ ] ");
    EXPECT_TRUE(json::leer("f.json").empty());
    EXPECT_THROW(json::leer("falta.json"), korvent::OSError);
}

TEST(Escribir, AFailureKeepsTheOldFile)
{
    testkit::writeFile("f.json", "antes");
    // NaN has no JSON form. The error has to come before the file is opened for writing, or the
    // old content would be lost.
    EXPECT_THROW(json::escribir({Registro{{"x", std::numeric_limits<double>::quiet_NaN()}}}, "f.json"),
                 korvent::ValueError);
    EXPECT_EQ(testkit::readFile("f.json"), "antes");
}

} // namespace
