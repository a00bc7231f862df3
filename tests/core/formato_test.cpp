/*
 * Checks how amounts, counts, quantities, percentages and dates become text in the shop's
 * notation, and how typed amounts and quantities are turned back into numbers. The tests mostly
 * run tables of input and expected result through one function, and print the input on a mismatch
 * so the failing row can be found. Reading and writing are tied together by round trips: text
 * produced by the writer must parse to the same double. The tests are independent, except that one
 * changes the process-wide default locale and has to put it back.
 */
#include "core/formato.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

TEST(Formato, MoneyHasTheSymbolTwoDecimalsThousandsAndTheSignFirst)
{
    const std::pair<double, QString> cases[] = {
        {1234.5, u"$ 1.234,50"_s},   {-1019.4, u"-$ 1.019,40"_s},
        {0.0, u"$ 0,00"_s},          {-0.004, u"$ 0,00"_s}, // nothing left of a negative below half a cent: no sign
        {1.005, u"$ 1,01"_s},   // half a cent goes up, as written, though 1.005 lies below in binary
        {-2.675, u"-$ 2,68"_s}, // and away from zero
        {0.1 + 0.2, u"$ 0,30"_s},    {1234567.891, u"$ 1.234.567,89"_s},
        {999.995, u"$ 1.000,00"_s}, // the carry reaches the thousands
        {10194.0, u"$ 10.194,00"_s},
    };
    for (const auto& [valor, texto] : cases)
        EXPECT_EQ(formato::dinero(valor, u"$"_s), texto) << valor;
    EXPECT_EQ(formato::dinero(5.0, u"US$"_s), u"US$ 5,00"_s);
    EXPECT_EQ(formato::dinero(-5.0, u""_s), u"-5,00"_s);
    // The comparison is exact, so the result must be the very double that the literal 1.01 gives,
    // not merely one close to it.
    EXPECT_EQ(formato::centavos(1.005), 1.01);
    // -0.125 is exact in binary, so this is a true tie, and it must go away from zero.
    EXPECT_EQ(formato::centavos(-0.125), -0.13);
}

TEST(Formato, CountsGroupTheirThousands)
{
    const std::pair<qint64, QString> cases[] = {
        {0, u"0"_s},          {7, u"7"_s},          {999, u"999"_s},
        {1000, u"1.000"_s},   {65536, u"65.536"_s}, {1234567, u"1.234.567"_s},
        {-1234, u"-1.234"_s},
    };
    for (const auto& [valor, texto] : cases)
        EXPECT_EQ(formato::entero(valor), texto) << valor;
}

TEST(Formato, MoneyTextWithoutTheProcessLocale)
{
    // Another locale in force changes nothing: the shop's money form is written here, not by the locale.
    const QLocale antes;
    // The default locale belongs to the whole process. The loop below uses EXPECT, which carries
    // on after a mismatch, so the restoring call at the end is still reached; an ASSERT there
    // would return early and leave this locale to later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct
    {
        double valor;
        const char16_t* texto;
    } casos[] = {
        {0.0, u"$ 0,00"},        {-0.0, u"$ 0,00"},         {0.001, u"$ 0,00"},
        {999.99, u"$ 999,99"},   {1000.0, u"$ 1.000,00"},   {1500.0, u"$ 1.500,00"},
        {2250.5, u"$ 2.250,50"}, {1e6, u"$ 1.000.000,00"},  {1234567.891, u"$ 1.234.567,89"},
        {-200.0, u"-$ 200,00"},  {-1234.5, u"-$ 1.234,50"}, {123456.0, u"$ 123.456,00"},
    };
    for (const auto& caso : casos)
        EXPECT_EQ(formato::dinero(caso.valor, u"$"_s), QString::fromUtf16(caso.texto)) << caso.valor;
    QLocale::setDefault(antes);
}

TEST(Formato, QuantitiesAndPercentagesWithoutNeedlessDecimals)
{
    // At most three decimals are kept and trailing zeros dropped: 2.0004 rounds to 2,000 and shows
    // as 2. Thousands are not grouped, unlike in money and counts.
    const std::pair<double, QString> cantidades[] = {
        {2.0, u"2"_s},   {2.5, u"2,5"_s},       {0.125, u"0,125"_s}, {1500.0, u"1500"_s},
        {-3.0, u"-3"_s}, {0.1 + 0.2, u"0,3"_s}, {2.0004, u"2"_s},    {1.0005, u"1,001"_s},
    };
    for (const auto& [valor, texto] : cantidades)
        EXPECT_EQ(formato::cantidad(valor), texto) << valor;
    EXPECT_EQ(formato::porcentaje(21.0), u"21 %"_s);
    EXPECT_EQ(formato::porcentaje(10.5), u"10,5 %"_s);
    // Percentages stop at two decimals, with halves going away from zero.
    EXPECT_EQ(formato::porcentaje(-12.345), u"-12,35 %"_s);
}

TEST(Formato, DatesDayFirstAndStoredTextsShownSo)
{
    EXPECT_EQ(formato::fecha(QDate(2026, 12, 17)), u"17/12/2026"_s);
    // Seconds are cut, not rounded: 16:25:59 stays 16:25.
    EXPECT_EQ(formato::fechaHora(QDateTime(QDate(2026, 12, 17), QTime(16, 25, 59))), u"17/12/2026 16:25"_s);
    const std::pair<QString, QString> guardadas[] = {
        {u"2026-12-17"_s, u"17/12/2026"_s},
        {u"2026-12-17 16:25:03"_s, u"17/12/2026 16:25"_s},
        {u"2026-03-05T08:07:00"_s, u"05/03/2026 08:07"_s},
        {u"No aplica"_s, u"No aplica"_s},
        {u""_s, u""_s},
        {u"2026-02-30"_s, u"2026-02-30"_s}, // not a day: shown as stored, never as a wrong day
    };
    for (const auto& [guardada, texto] : guardadas)
        EXPECT_EQ(formato::fechaGuardada(guardada), texto) << guardada.toStdString();
}

TEST(Formato, AmountsAreReadInEveryFormTheShopWritesThem)
{
    // When both marks appear, the last one is the decimal mark. A lone dot before three digits
    // groups thousands, so 1.234 is 1234, but 0.125 stays a fraction. An empty optional means the
    // text was refused, which keeps it distinct from a real zero.
    const std::pair<QString, std::optional<double>> cases[] = {
        {u"1.234,50"_s, 1234.5},
        {u"1234,50"_s, 1234.5},
        {u"1234.50"_s, 1234.5},
        {u"$ 1.234,50"_s, 1234.5},
        {u"-$ 1.019,40"_s, -1019.4},
        {u"1,234.50"_s, 1234.5},
        {u"1.234"_s, 1234.0},
        {u"1.234.567"_s, 1234567.0},
        {u"12"_s, 12.0},
        {u",5"_s, 0.5},
        {u"0.125"_s, 0.125},
        {u" 7 "_s, 7.0},
        {u""_s, {}},
        {u"$"_s, {}},
        {u"doce"_s, {}},
        {u"1,2,3"_s, {}},
        {u"1.23.4"_s, {}},
        {u"1.234,5,6"_s, {}},
        {u"1e3"_s, {}},
        {u"-"_s, {}},
        {u"."_s, {}},
    };
    for (const auto& [texto, valor] : cases)
        EXPECT_EQ(formato::leerImporte(texto, u"$"_s), valor) << texto.toStdString();
    // What dinero() writes reads back as the same amount.
    for (const double valor : {0.0, 0.5, 999.99, 1234.5, -1019.4, 1234567.89})
        EXPECT_EQ(formato::leerImporte(formato::dinero(valor, u"$"_s), u"$"_s), valor) << valor;
}

TEST(Formato, QuantitiesReadWithEitherDecimalMark)
{
    // Here a lone dot is a decimal mark even before three digits: 1.234 stays 1.234, where
    // leerImporte gives 1234. Only a comma after it turns the dot into grouping, as in 1.234,5.
    const std::pair<QString, std::optional<double>> cases[] = {
        {u"2,5"_s, 2.5}, {u"2.5"_s, 2.5},        {u"0,125"_s, 0.125}, {u"1.234"_s, 1.234},
        {u"3"_s, 3.0},   {u"1.234,5"_s, 1234.5}, {u""_s, {}},         {u"2,5 kg"_s, {}},
    };
    for (const auto& [texto, valor] : cases)
        EXPECT_EQ(formato::leerCantidad(texto), valor) << texto.toStdString();
    // The round trip relies on cantidad() not grouping: 1500 written as 1.500 would read back as
    // 1.5.
    for (const double valor : {2.0, 2.5, 0.125, 1500.0})
        EXPECT_EQ(formato::leerCantidad(formato::cantidad(valor)), valor) << valor;
}

} // namespace
