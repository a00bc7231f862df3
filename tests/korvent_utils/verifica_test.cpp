// The record comparison used by the invoice client's reprocess check.
#include "korvent/utils/errores.h"
#include "korvent/utils/valor.h"
#include "korvent/utils/verifica.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvent::Registro;
using korvent::Valor;

// Wraps one tax line in an outer AlicIva record, so the list items in these tests are records
// inside records. The arguments are Valor, so an integer 5 and a real 4.0 keep their kind, which
// the repr texts below depend on.
Valor alicIva(Valor id, Valor base, Valor importe)
{
    return Valor::registro({{"AlicIva", Valor::registro({{"Id", id}, {"BaseImp", base}, {"Importe", importe}})}});
}

struct Caso
{
    // Also becomes the end of the generated test name, so it has to be unique in the table and
    // made of letters, digits or underscores.
    const char* nombre;
    Registro esperado;
    Registro resultado;
    // The whole expected list, in order; an empty one means the two records count as equal.
    std::vector<std::string> difs;
};

// GoogleTest finds this through the namespace of Caso and prints the short name in a failure
// instead of a dump of the struct.
void PrintTo(const Caso& c, std::ostream* os)
{
    *os << c.nombre;
}

class Verifica : public testing::TestWithParam<Caso>
{};

TEST_P(Verifica, AppendsOneTextPerDifference)
{
    // A copy, because GetParam() gives a const reference and verifica writes into the second
    // record it is passed.
    auto caso = GetParam();
    std::vector<std::string> difs;
    korvent::verifica(caso.esperado, caso.resultado, difs);
    EXPECT_EQ(difs, caso.difs);
}

// Numbers are compared as reals whatever their kind: 121 equals " 121.00 ", and 1 against 2 is
// reported as "1.0!=2.0". In the last case DocNro and MonCotiz "1.000" match their integers, so
// just Concepto is listed. An empty text or list equals an absent key, while "PES" against nothing
// is a difference. Keys found only in the result, such as Extra, are not reported. Two lists with
// the same items in another order are equal, but a difference in length is reported with both
// lists in full.
INSTANTIATE_TEST_SUITE_P(
    Casos, Verifica,
    testing::Values(Caso{"EnteroContraReal", {{"ImpTotal", 121}}, {{"ImpTotal", 121.0}}, {}},
                    Caso{"EnteroContraTextoNumerico", {{"ImpTotal", 121}}, {{"ImpTotal", " 121.00 "}}, {}},
                    Caso{"DecimalContraReal", {{"ImpTotal", korvent::Decimal("121.00")}}, {{"ImpTotal", 121.0}}, {}},
                    Caso{"LogicoContraEntero", {{"Flag", true}}, {{"Flag", 1}}, {}},
                    Caso{"TextosDistintos", {{"MonId", "PES"}}, {{"MonId", "DOL"}}, {"MonId: 'PES'!='DOL'"}},
                    Caso{"MayusculasCuentan", {{"MonId", "PES"}}, {{"MonId", "pes"}}, {"MonId: 'PES'!='pes'"}},
                    Caso{"VacioContraAusente", {{"FchVtoPago", ""}}, {}, {}},
                    Caso{"TextoContraAusente", {{"MonId", "PES"}}, {}, {"MonId: nil 'PES'!=None"}},
                    Caso{"NuloContraTexto", {{"MonId", nullptr}}, {{"MonId", "abc"}}, {"MonId: nil None!='abc'"}},
                    Caso{"VacioContraTexto", {{"MonId", ""}}, {{"MonId", "abc"}}, {"MonId: ''!='abc'"}},
                    Caso{"TextoContraLista", {{"X", "a"}}, {{"X", Valor::lista({1})}}, {"X: str 'a'!=[1]"}},
                    Caso{"ListaAusente",
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 21.0)})}},
                         {},
                         {"falta tag Iva: [{'AlicIva': {'Id': 5, 'BaseImp': 100.0, 'Importe': 21.0}}] None"}},
                    Caso{"ListaVaciaAusente", {{"Iva", Valor::lista()}}, {}, {}},
                    Caso{"LargosDistintos",
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 21.0), alicIva(4, 100.0, 10.5)})}},
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 21.0)})}},
                         {"tag Iva len !=: [{'AlicIva': {'Id': 5, 'BaseImp': 100.0, 'Importe': 21.0}}, "
                          "{'AlicIva': {'Id': 4, 'BaseImp': 100.0, 'Importe': 10.5}}] "
                          "[{'AlicIva': {'Id': 5, 'BaseImp': 100.0, 'Importe': 21.0}}]"}},
                    Caso{"MismoContenidoOtroOrden",
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 21.0), alicIva(4, 100, 10.5)})}},
                         {{"Iva", Valor::lista({alicIva(4.0, 100.0, 10.5), alicIva(5, 100.0, 21.0)})}},
                         {}},
                    Caso{"DiferenciaAnidadaConClaveInterior",
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 21.0)})}, {"MonId", "PES"}},
                         {{"Iva", Valor::lista({alicIva(5, 100.0, 20.0)})}, {"MonId", "PES"}, {"Extra", 1}},
                         {"Importe: 21.0!=20.0"}},
                    Caso{"RegistroAusenteSeComparaConVacio",
                         {{"PeriodoAsoc", Valor::registro({{"FchDesde", "20240101"}})}},
                         {},
                         {"FchDesde: nil '20240101'!=None"}},
                    Caso{"VariasDiferenciasEnOrden",
                         {{"Concepto", 1}, {"DocNro", 20267565393LL}, {"MonCotiz", 1}},
                         {{"Concepto", 2}, {"DocNro", 20267565393.0}, {"MonCotiz", "1.000"}},
                         {"Concepto: 1.0!=2.0"}}),
    [](const auto& p) { return std::string(p.param.nombre); });

TEST(Verifica, WritesNumbersBackAsRealsAtEveryLevelReached)
{
    const Registro esperado{{"Iva", Valor::lista({alicIva(5, 100.0, 21.0)})}, {"CantReg", 1}};
    // Integers where the expected record holds 100.0 and 21.0, so the change of kind shows
    // afterwards. Otro has no expected counterpart.
    Registro resultado{{"Iva", Valor::lista({alicIva(5, 100, 21)})}, {"CantReg", 1}, {"Otro", 3}};
    std::vector<std::string> difs;
    korvent::verifica(esperado, resultado, difs);
    EXPECT_TRUE(difs.empty());
    // 5, 100 and 21 inside the nested record and CantReg at the top have become reals. Otro stays
    // 3 because the comparison goes by the expected keys and never reaches it.
    EXPECT_EQ(Valor(resultado).repr(),
              "{'Iva': [{'AlicIva': {'Id': 5.0, 'BaseImp': 100.0, 'Importe': 21.0}}], 'CantReg': 1.0, 'Otro': 3}");
    EXPECT_EQ(Valor(esperado).repr(),
              "{'Iva': [{'AlicIva': {'Id': 5, 'BaseImp': 100.0, 'Importe': 21.0}}], 'CantReg': 1}")
        << "the expected record is only read";
}

TEST(Verifica, AnErrorEndsTheComparisonAndKeepsWhatWasAppended)
{
    // The order of the keys matters: MonId differs and is appended first, ImpTotal then fails
    // because "abc" cannot be read as a real, and Despues would add a second text if the
    // comparison went on.
    const Registro esperado{{"MonId", "PES"}, {"ImpTotal", 1.0}, {"Despues", "x"}};
    Registro resultado{{"MonId", "DOL"}, {"ImpTotal", "abc"}, {"Despues", "y"}};
    std::vector<std::string> difs;
    EXPECT_THROW(korvent::verifica(esperado, resultado, difs), korvent::ValueError);
    EXPECT_EQ(difs, std::vector<std::string>{"MonId: 'PES'!='DOL'"});
}

TEST(Verifica, ShapesThatCannotBeComparedAreErrors)
{
    // Shared by all the calls below. The ones that throw must leave it empty, or the exact
    // comparison at the end fails.
    std::vector<std::string> difs;
    // The list has one item, like the expected one, so it gets past the length check and fails on
    // the item, which is a number and not a record.
    Registro noRegistro{{"Iva", Valor::lista({1})}};
    EXPECT_THROW(korvent::verifica({{"Iva", Valor::lista({alicIva(5, 1.0, 1.0)})}}, noRegistro, difs),
                 korvent::TypeError);
    // A key that is present but null is not treated like a missing key: a missing record is
    // compared as an empty one, a null one is an error as soon as a field has to be looked up in
    // it.
    Registro nulo{{"PeriodoAsoc", nullptr}};
    EXPECT_THROW(korvent::verifica({{"PeriodoAsoc", Valor::registro({{"FchDesde", "x"}})}}, nulo, difs),
                 korvent::TypeError);
    // With no expected fields there is nothing to look up, so the same null passes.
    EXPECT_NO_THROW(korvent::verifica({{"PeriodoAsoc", Valor::registro()}}, nulo, difs));
    // A text has a length too: 2 for "ab" against 1 for the list. That gives a length difference
    // rather than an error.
    Registro texto{{"Iva", "ab"}};
    korvent::verifica({{"Iva", Valor::lista({alicIva(5, 1.0, 1.0)})}}, texto, difs);
    EXPECT_EQ(difs, std::vector<std::string>{
                        "tag Iva len !=: [{'AlicIva': {'Id': 5, 'BaseImp': 1.0, 'Importe': 1.0}}] 'ab'"});
}

TEST(Valor, PrintsAsThePackagePrintsIt)
{
    const Valor v = Valor::registro({{"a", true},
                                     {"b", nullptr},
                                     {"c", 222.0},
                                     {"d", korvent::Decimal("12.50")},
                                     {"e", Valor::lista({"x", 1, 1e-05})},
                                     {"f", "it's"},
                                     {"g", "tab\there\\"}});
    // A text holding a single quote is put in double quotes, tab and backslash are escaped, and a
    // real keeps its decimal part, so 222.0 can be told from 222.
    EXPECT_EQ(v.repr(), "{'a': True, 'b': None, 'c': 222.0, 'd': Decimal('12.50'), 'e': ['x', 1, 1e-05], "
                        "'f': \"it's\", 'g': 'tab\\there\\\\'}");
    // str() gives a text as it is, without the quotes that repr() adds.
    EXPECT_EQ(Valor("texto").str(), "texto");
    EXPECT_EQ(Valor(5).str(), "5");
    // With both kinds of quote in the text, single quotes stay outside and the inner single quote
    // is escaped.
    EXPECT_EQ(korvent::reprTexto("a'b\"c"), "'a\\'b\"c'");
    EXPECT_EQ(korvent::reprTexto(std::string("\x01\n", 2)), "'\\x01\\n'");
    // The decimal separator is the point; a comma is refused, not converted.
    EXPECT_THROW(korvent::Decimal("12,50"), korvent::ValueError);
}

TEST(Valor, ReadsARealTheOneWayTheComparisonAndTheVoucherQueryDo)
{
    // Blanks of every kind used here are dropped around the number, and a sign or an exponent is
    // accepted. These reals have an exact binary form, so the loop can compare with plain
    // equality.
    const std::pair<Valor, double> leidos[] = {
        {Valor(121), 121.0},       {Valor(korvent::Decimal("12.50")), 12.5},
        {Valor("121.00"), 121.0},  {Valor(" \t5\n"), 5.0},
        {Valor("\f\v7.5\r"), 7.5}, {Valor("+1e3"), 1000.0},
        {Valor("-0.25"), -0.25},
    };
    for (const auto& [valor, real] : leidos)
        EXPECT_EQ(korvent::comoReal(valor), real) << valor.repr();
    // Empty and blank texts are errors, not zero. Blanks are accepted around the number but not
    // inside it, as "12 3" shows.
    for (const Valor& texto : {Valor(""), Valor("  "), Valor("abc"), Valor("1,5"), Valor("12 3"), Valor("++1")})
        EXPECT_THROW(korvent::comoReal(texto), korvent::ValueError) << texto.repr();
    // A value of the wrong kind gives TypeError, whereas a text that does not read as a number
    // gives ValueError.
    EXPECT_THROW(korvent::comoReal(Valor()), korvent::TypeError);
    EXPECT_THROW(korvent::comoReal(Valor::lista({1})), korvent::TypeError);
}

} // namespace
