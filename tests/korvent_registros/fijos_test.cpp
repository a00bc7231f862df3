// Fixed-width records: the line reader, the line writer and the layout printout.
#include "korvent/utils/errores.h"
#include "korvent/utils/registros_fijos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvent::Registro;
using korvent::Valor;
using korvent::utils::A;
using korvent::utils::CampoFijo;
using korvent::utils::Formato;
using korvent::utils::I;
using korvent::utils::N;

// One reading case: linea is cut up under formato and the whole record must equal esperado, so a
// surplus or missing key fails as well as a wrong value.
struct Lectura
{
    const char* nombre;
    Formato formato;
    std::string linea;
    Registro esperado;
    // Cases that leave this out read a date column as its plain eight characters; with true,
    // "20240131" in a date field comes back as "2024-01-31".
    bool expandir = false;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of Lectura. Without it a
// failure would show the parameter as raw bytes instead of the case name.
void PrintTo(const Lectura& c, std::ostream* os)
{
    *os << c.nombre;
}

class Leer : public testing::TestWithParam<Lectura>
{};

TEST_P(Leer, GivesTheFieldValues)
{
    const Lectura& caso = GetParam();
    const Registro leido = korvent::utils::leer(caso.linea, caso.formato, caso.expandir);
    EXPECT_EQ(leido, caso.esperado) << Valor(leido).repr();
}

// Neither layout gives a fourth element. For an amount that means two implied decimals, so
// IMPORTE2 reads "123" as 1.23.
const Formato NUMERO{{"n", 3, N}};
const Formato IMPORTE2{{"imp", 3, I}};

INSTANTIATE_TEST_SUITE_P(
    Casos, Leer,
    testing::Values(
        Lectura{"CerosALaIzquierda", NUMERO, "007", {{"n", 7}}}, Lectura{"Negativo", NUMERO, "-07", {{"n", -7}}},
        Lectura{"NullEnNumero", {{"n", 4, N}, {"i", 4, I}}, "NULLNULL", {{"n", nullptr}, {"i", nullptr}}},
        Lectura{"BlancosEnNumero", NUMERO, "   ", {{"n", nullptr}}},
        Lectura{"NullEnTexto", {{"t", 4, A}}, "NULL", {{"t", "NULL"}}},
        Lectura{"ImporteConPunto", {{"imp", 6, I, 3}}, "  12.5", {{"imp", 12.5}}},
        Lectura{"ImporteImplicito", IMPORTE2, "123", {{"imp", 1.23}}},
        Lectura{"ImporteImplicitoNegativo", {{"imp", 4, I}}, "-123", {{"imp", -1.23}}},
        Lectura{"ImporteCorto", IMPORTE2, "5  ", {{"imp", 0.05}}}, Lectura{"GuionSolo", IMPORTE2, "-", {{"imp", 0.0}}},
        Lectura{"BlancosEnImporte", IMPORTE2, "   ", {{"imp", nullptr}}},
        Lectura{"CuartoElementoCeroODescripcion",
                {{"a", 3, I, 0}, {"b", 3, I, "una descripcion"}, {"c", 3, I, 1}},
                "150150150",
                {{"a", 1.5}, {"b", 1.5}, {"c", 15.0}}},
        Lectura{"TildesSoloAusente", {{"t", 3, A}}, "~~~", {{"t", nullptr}}},
        Lectura{"DelEnCualquierCampo",
                {{"t", 3, A}, {"n", 3, N}, {"x", 2, A}},
                "a\x7f"
                "b1\x08"
                "2\xc3\xbf.",
                {{"t", nullptr}, {"n", nullptr}, {"x", nullptr}}},
        Lectura{"FechaExpandida",
                {{"fecha", 8, A}, {"FEC_VTO", 8, A}, {"fec_larga", 10, A}, {"fec_n", 8, N}},
                "20240131        20240229  2024030120240401",
                {{"fecha", "2024-01-31"}, {"FEC_VTO", nullptr}, {"fec_larga", "20240229"}, {"fec_n", 20240301}},
                true},
        Lectura{"FechaSinExpandir", {{"fecha", 8, A}}, "20240131", {{"fecha", "20240131"}}},
        Lectura{"LineaCorta",
                {{"t", 2, A}, {"u", 3, A}, {"n", 3, N}, {"fec", 8, A}},
                "ab",
                {{"t", "ab"}, {"u", ""}, {"n", nullptr}, {"fec", nullptr}},
                true},
        Lectura{
            "RepetidoQueLaLineaNoAlcanza", {{"a", 2, A}, {"b", 2, A}, {"a", 2, A}}, "xxyy", {{"a", "xx"}, {"b", "yy"}}},
        Lectura{"RepetidoQueLaLineaAlcanza",
                {{"a", 2, A}, {"b", 2, A}, {"a", 2, A}},
                "xxyy   \n",
                {{"a", ""}, {"b", "yy"}}},
        Lectura{"CaracteresNoBytes", {{"t", 5, A}, {"n", 2, N}}, "Peña 12", {{"t", "Peña"}, {"n", 12}}},
        Lectura{"EspaciosUnicode", {{"t", 8, A}}, "\u00a0\u3000ab c\u2003\x1c", {{"t", "ab c"}}}));

// Positions count from 1: tipo fills columns 1 to 6, so importe starts at 7. The message must
// carry both the outer context and the inner cause.
TEST(Leer, AmountThatIsNoNumberNamesFieldPositionAndText)
{
    const Formato formato{{"tipo", 6, A}, {"importe", 4, I}};
    try {
        (void)korvent::utils::leer("xxxxxx12a4", formato);
        // Reached when leer returns normally. An exception of another type passes the catch below
        // and fails the test through the framework.
        FAIL() << "sin error";
    } catch (const korvent::ValueError& e) {
        EXPECT_EQ(e.message(), "Error al leer campo importe pos 7 val '12a4': Campo invalido: importe = '12a4'");
    }
    EXPECT_THROW((void)korvent::utils::leer("1x2", NUMERO), korvent::ValueError);
    // Twenty nines exceed the largest signed 64-bit integer, which has nineteen digits; the reader
    // has to raise an error instead of wrapping or clipping the number.
    EXPECT_THROW((void)korvent::utils::leer("99999999999999999999", {{"n", 20, N}}), korvent::ValueError);
}

// One writing case: registro laid out under formato must give linea exactly, with its closing
// newline.
struct Escritura
{
    const char* nombre;
    Formato formato;
    Registro registro;
    std::string linea;
    // Whether something must appear on stderr. It is checked both ways, so an unexpected warning
    // fails a case that leaves it false.
    bool aviso = false;
    bool contraer = false;
};

void PrintTo(const Escritura& c, std::ostream* os)
{
    *os << c.nombre;
}

class Escribir : public testing::TestWithParam<Escritura>
{};

TEST_P(Escribir, FormsTheLine)
{
    const Escritura& caso = GetParam();
    // The capture encloses just the call under test and is collected before the checks, so avisos
    // holds what escribir printed and nothing else.
    testing::internal::CaptureStderr();
    const std::string linea = korvent::utils::escribir(caso.registro, caso.formato, caso.contraer);
    const std::string avisos = testing::internal::GetCapturedStderr();
    EXPECT_EQ(linea, caso.linea);
    EXPECT_EQ(!avisos.empty(), caso.aviso) << avisos;
}

// Nine columns in all, 3 + 4 + 2, which is why a record with none of these keys is written as nine
// blanks and a newline.
const Formato TRES{{"a", 3, A}, {"n", 4, N}, {"b", 2, A}};

// The sign comes before the zeros: -12 in four columns is "-012". Importes joins "150", "005",
// "-150", "012" and "01250"; note that 0.125 at two decimals gives 012, not 013. A value that is
// refused or too long leaves its own columns blank and warns, so "zz" still lands in column 8.
// Null is written as DEL plus padding. "\r\n" becomes two vertical tabs but "\n\r" one, which lets
// "a\n\rb" fit in three columns.
INSTANTIATE_TEST_SUITE_P(
    Casos, Escribir,
    testing::Values(
        Escritura{"NegativoConCeros", {{"n", 4, N}}, {{"n", -12}}, "-012\n"},
        Escritura{"TextoNumerico", {{"n", 4, N}}, {{"n", " 7 "}}, "0007\n"},
        Escritura{"NullEnNumero", {{"n", 6, N}}, {{"n", "NULL"}}, "NULL  \n"},
        Escritura{"Importes",
                  {{"a", 3, I}, {"b", 3, I}, {"c", 4, I}, {"d", 3, I}, {"e", 5, I, 3}},
                  {{"a", 1.5}, {"b", 0.05}, {"c", -1.5}, {"d", 0.125}, {"e", korvent::Decimal("1.25")}},
                  "150005-15001201250\n"},
        Escritura{"SinValorEsDel",
                  {{"n", 3, N}, {"i", 3, I}, {"t", 2, A}},
                  {{"n", nullptr}, {"i", nullptr}, {"t", nullptr}},
                  "\x7f  \x7f  \x7f \n"},
        Escritura{"RealEnNumeroAvisa", TRES, {{"a", "x"}, {"n", 12.0}, {"b", "zz"}}, "x      zz\n", true},
        Escritura{"DemasiadoLargoAvisa", TRES, {{"a", "abcdef"}, {"n", 12345}, {"b", "zz"}}, "       zz\n", true},
        Escritura{"SaltosDeLinea", {{"t", 5, A}, {"u", 3, A}}, {{"t", "a\r\nb"}, {"u", "a\n\rb"}}, "a\v\vb a\vb\n"},
        Escritura{"ClaveCapitalizadaGana", {{"nombre", 4, A}}, {{"nombre", "no"}, {"Nombre", "si"}}, "si  \n"},
        Escritura{"FormatoVacio", {}, {{"x", 1}}, "\n"}, Escritura{"ClavesAusentes", TRES, {}, "         \n"},
        Escritura{"CaracteresNoBytes", {{"t", 5, A}, {"n", 2, N}}, {{"t", "Peña"}, {"n", 3}}, "Peña 03\n"},
        Escritura{"FechaContraida",
                  {{"fec_vto", 8, A}, {"x", 1, A}},
                  {{"fec_vto", "2024-01-31"}, {"x", "z"}},
                  "20240131z\n",
                  false,
                  true},
        Escritura{"FechaContraidaCortaNoCorre",
                  {{"fecha", 8, A}, {"x", 1, A}},
                  {{"fecha", nullptr}, {"x", "z"}},
                  "\x7f       z\n",
                  false,
                  true}));

TEST(Escribir, WarningNamesFieldPositionAndText)
{
    testing::internal::CaptureStderr();
    (void)korvent::utils::escribir({{"a", "x"}, {"n", 12.0}}, TRES);
    const std::string avisos = testing::internal::GetCapturedStderr();
    // Compares up to the first colon, leaving the cause after it free to change. Field n is at 4
    // because a fills columns 1 to 3.
    EXPECT_EQ(avisos.substr(0, avisos.find(':')), "Error al escribir campo n pos 4 val '12.0'");
}

// Each value here could be lost on the way: 0 must not turn into null, nro needs more than 32
// bits, -0.25 passes through three implied decimals, null travels as DEL, and a tilde inside text
// is kept although a field full of tildes reads as null. "José Peña" has nine characters but
// eleven bytes, so counting bytes would overrun its ten columns.
TEST(Escribir, WhatIsWrittenReadsBack)
{
    const Formato formato{{"tipo_reg", 1, N}, {"nombre", 10, A}, {"nro", 11, N},
                          {"imp", 9, I, 3},   {"otro", 6, I},    {"obs", 8, A}};
    const Registro registro{{"tipo_reg", 0}, {"nombre", "José Peña"}, {"nro", 20123456789LL},
                            {"imp", -0.25},  {"otro", nullptr},       {"obs", "a~b"}};
    const std::string linea = korvent::utils::escribir(registro, formato);
    EXPECT_EQ(korvent::utils::leer(linea, formato), registro);
}

TEST(FormatoTxt, PrintsEachLayoutInOrderOfRecordCode)
{
    const korvent::utils::Formatos formatos{
        {"encabezado", {{"tipo_reg", 1, N}, {"nombre", 30, A}, {"importe", 15, I}}},
        {"detalle", {{"tipo_reg", 1, N}, {"precio", 12, I, 3}, {"desc", 1000, A, "Descripción"}}}};
    testing::internal::CaptureStdout();
    // The codes are passed as 1, 0 and must print as 0, 1. The code also supplies Valor on the
    // tipo_reg row. Positions are running sums: importe is at 1 + 1 + 30 = 32 and desc at 2 + 12 =
    // 14. A text fourth element is printed under Decimales as it stands.
    korvent::utils::formato_txt(formatos, {{"1", "detalle"}, {"0", "encabezado"}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Formato:\n"
              "=== encabezado ===\n"
              " * Campo: tipo_reg             Posición:   1 Longitud:    1 Tipo: Numerico Valor: 0\n"
              " * Campo: nombre               Posición:   2 Longitud:   30 Tipo: Alfanumerico\n"
              " * Campo: importe              Posición:  32 Longitud:   15 Tipo: Importe Decimales: 2\n"
              "=== detalle ===\n"
              " * Campo: tipo_reg             Posición:   1 Longitud:    1 Tipo: Numerico Valor: 1\n"
              " * Campo: precio               Posición:   2 Longitud:   12 Tipo: Importe Decimales: 3\n"
              " * Campo: desc                 Posición:  14 Longitud: 1000 Tipo: Alfanumerico Decimales: "
              "Descripción\n");
    testing::internal::CaptureStdout();
    // Code 9 points to a layout that formatos lacks. Since 0 sorts first, encabezado is already
    // printed when the KeyError leaves, and the last check pins that partial output.
    EXPECT_THROW(korvent::utils::formato_txt(formatos, {{"0", "encabezado"}, {"9", "falta"}}), korvent::KeyError);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("=== encabezado ==="), std::string::npos);
}

} // namespace
