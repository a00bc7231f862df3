// CSV text: the reader's rows (quotes, line ends, blank lines, what spreadsheets leave) and the
// writer's rows read back.
#include "korvent/utils/csv.h"
#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Filas = std::vector<std::vector<std::string>>;

// Drains the reader until siguiente() gives an empty optional. A blank line must therefore come as
// a row without fields, not as an empty optional, or the loop would stop at it.
Filas leer(const std::string& texto)
{
    std::istringstream in(texto);
    korvent::csv::Lector lector(in);
    Filas filas;
    while (auto f = lector.siguiente())
        filas.push_back(*f);
    return filas;
}

TEST(CsvLector, FilasDeTexto)
{
    // Inside quotes a separator is text, a doubled quote is one quote, and CR LF or a lone CR
    // becomes LF, so "l1\r\nl2\rl3" is read as three lines joined by LF.
    const struct
    {
        const char* nombre;
        std::string texto;
        Filas filas;
    } casos[] = {
        {"empty input", "", {}},
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF and lone CR, no final break", "a\nb\rc", {{"a"}, {"b"}, {"c"}}},
        {"blank lines are rows without fields", "a\r\n\r\n\nb\n", {{"a"}, {}, {}, {"b"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"quoted separators, quotes and breaks",
         "\"20-1,x\",\"di\"\"jo\",\"l1\r\nl2\rl3\"\n",
         {{"20-1,x", "di\"jo", "l1\nl2\nl3"}}},
        {"quoted empty field", "\"\",x\n", {{"", "x"}}},
        {"quote inside a bare field is literal", "a\"b,c\n", {{"a\"b", "c"}}},
        {"text after a closing quote stays", "\"a\"b,c\n", {{"ab", "c"}}},
        {"bytes pass through", "Peña,\xF1\n", {{"Peña", "\xF1"}}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(leer(c.texto), c.filas) << c.nombre;
}

TEST(CsvLector, UnaComillaSinCerrarEsUnError)
{
    std::istringstream in("a\n\"abierto,\nsigue");
    korvent::csv::Lector lector(in);
    ASSERT_TRUE(lector.siguiente());
    EXPECT_EQ(lector.linea(), 2);
    try {
        static_cast<void>(lector.siguiente());
        ADD_FAILURE() << "an unterminated quote must fail";
    } catch (const korvent::ValueError& e) {
        EXPECT_NE(e.message().find("línea 2"), std::string::npos) << e.message();
    }
}

TEST(CsvFila, LoEscritoSeLeeIgual)
{
    // A comma, a quote or a line break makes the writer quote a field; a space or an empty field
    // among others does not.
    const std::vector<std::string> campos = {"20123456789", "[30, 32]", "di\"jo", "a\r\nb", "", "x y"};
    const std::string texto = korvent::csv::fila(campos);
    EXPECT_EQ(texto, "20123456789,\"[30, 32]\",\"di\"\"jo\",\"a\r\nb\",,x y\r\n");
    // Line breaks do not survive unchanged: "a\r\nb" is written as it is and read back as "a\nb".
    // The added row of one empty field must not be written as a bare line break, which would be
    // read as a row without fields.
    EXPECT_EQ(leer(texto + korvent::csv::fila({""})),
              (Filas{{"20123456789", "[30, 32]", "di\"jo", "a\nb", "", "x y"}, {""}}));
}

} // namespace
