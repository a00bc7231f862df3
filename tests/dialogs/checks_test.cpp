#include "data/datatest.h"
#include "tools/checks/cuit.h"
#include "tools/checks/inputchecks.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct CheckCase
{
    QString entrie;
    QString type;
    std::optional<bool> expected;
};

class CheckInputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Database db = datatest::freshDatabase();
        for (const auto& codigo : {u"ABC123"_s, u"lower1"_s, u"SS"_s})
            ASSERT_FALSE(db.add_new(u"productos"_s, {{u"codigo"_s, codigo}, {u"producto"_s, u"Yerba"_s}}));
    }
};

TEST_F(CheckInputs, Table)
{
    const CheckCase cases[] = {
        // codes are looked up in upper case and compared exactly
        {u"ABC123"_s, u"codigo"_s, false},
        {u"abc123"_s, u"codigo"_s, false},
        {u"lower1"_s, u"codigo"_s, true}, // stored in lower case: "LOWER1" is not found
        {u"ß"_s, u"codigo"_s, false},     // full upper-casing: "SS"
        {u"NUEVO"_s, u"codigo"_s, true},
        {u""_s, u"codigo"_s, true},
        {u"ABC123 "_s, u"codigo"_s, true}, // nothing is trimmed
        // digits only
        {u"12"_s, u"numero"_s, true},
        {u"007"_s, u"numero"_s, true},
        {u"²"_s, u"numero"_s, true},
        {u"١٢"_s, u"numero"_s, true},
        {u""_s, u"numero"_s, false},
        {u" 12"_s, u"numero"_s, false},
        {u"12 "_s, u"numero"_s, false},
        {u"-1"_s, u"numero"_s, false},
        {u"1.0"_s, u"numero"_s, false},
        {u"1,0"_s, u"numero"_s, false},
        {u"11-5555"_s, u"numero"_s, false},
        // "@" and "." anywhere
        {u"ana@correo.com"_s, u"email"_s, true},
        {u"ana.perez@"_s, u"email"_s, true},
        {u"@."_s, u"email"_s, true},
        {u"ana@correo"_s, u"email"_s, false},
        {u"ana.correo.com"_s, u"email"_s, false},
        {u""_s, u"email"_s, false},
        // unknown checks give no value
        {u"ABC123"_s, u"Codigo"_s, std::nullopt},
        {u"12"_s, u""_s, std::nullopt},
    };
    Tools tools;
    for (const auto& c : cases)
        EXPECT_EQ(tools.check_inputs(c.entrie, c.type), c.expected)
            << c.type.toStdString() << " '" << c.entrie.toStdString() << "'";
    EXPECT_EQ(tools.check_inputs(u"12"_s), std::nullopt);
}

TEST_F(CheckInputs, CodeLookupLeavesNothingOpenAndFailsWithoutAnAnswer)
{
    Tools tools;
    EXPECT_EQ(tools.check_inputs(u"abc123"_s, u"codigo"_s), false);
    // The lookup keeps nothing open: another connection writes at once, and the next lookup sees it.
    SQLite::Database other = datatest::rawConnection();
    other.exec("BEGIN EXCLUSIVE");
    other.exec("DELETE FROM productos WHERE codigo = 'ABC123'");
    other.exec("COMMIT");
    EXPECT_EQ(tools.check_inputs(u"abc123"_s, u"codigo"_s), true);

    // A database without the products table cannot answer: the code is not known to be free.
    other.exec("DROP TABLE productos");
    const QString out = datatest::stdoutOf([&] { EXPECT_EQ(tools.check_inputs(u"X"_s, u"codigo"_s), std::nullopt); });
    EXPECT_TRUE(out.startsWith(u"Error al ejecutar la consulta: "_s)) << out.toStdString();
}

} // namespace

namespace {

TEST(NumeroDecimal, PointOrCommaAndNothingElse)
{
    const std::pair<QString, std::optional<double>> cases[] = {
        {u"12"_s, 12.0},  {u"2,5"_s, 2.5},     {u"0.75"_s, 0.75},  {u" 3 "_s, 3.0}, {u",5"_s, 0.5},
        {u"12."_s, 12.0}, {u"-4,25"_s, -4.25}, {u"-.5"_s, -0.5},   {u""_s, {}},     {u" "_s, {}},
        {u"doce"_s, {}},  {u"1.234,5"_s, {}},  {u"1,234.5"_s, {}}, {u"1e3"_s, {}},  {u"inf"_s, {}},
        {u"nan"_s, {}},   {u"1..2"_s, {}},     {u"+3"_s, {}},      {u"١٢"_s, {}},   {u"-"_s, {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(checks::numero_decimal(text), expected) << text.toStdString();
}

} // namespace

namespace {

TEST(Cuit, ElevenDigitsWithTheirCheckDigit)
{
    // The one check of settings, suppliers, customers and invoices: the digits decide, written
    // together or with the separators people use between them.
    const std::pair<QString, bool> cases[] = {
        {u"20123456786"_s, true},    {u"20-12345678-6"_s, true},
        {u"30712345671"_s, true},    {u"27000000006"_s, true},
        {u"20123456700"_s, true},  // the sum leaves no remainder: the check digit is 0
        {u"20123456701"_s, false}, // ... and nothing else
        {u"20123456760"_s, false}, // a remainder of 1 asks for a digit 10, which no CUIT has
        {u"20123456761"_s, false},   {u"20 12345678 6"_s, true},
        {u"20.12345678.6"_s, true},  {u"20123456785"_s, false},
        {u"20-12345678-5"_s, false}, {u"2012345678"_s, false},
        {u"201234567860"_s, false},  {u""_s, false},
        {u"ABCDEFGHIJK"_s, false},   {u"20-12345678-6A"_s, false},
        {u"20_12345678_6"_s, false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(checks::cuit_valido(text), expected) << text.toStdString();
}

TEST(Telefono, SevenToFifteenDigitsAsPeopleWriteThem)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"011 4555-1234"_s, u"01145551234"_s},
        {u"+54 9 341 555-1234"_s, u"5493415551234"_s},
        {u"(0341) 455-1234"_s, u"03414551234"_s},
        {u"341.555.1234"_s, u"3415551234"_s},
        {u"4555123"_s, u"4555123"_s},                 // 7 digits
        {u"123456789012345"_s, u"123456789012345"_s}, // 15 digits
        {u" +54 341 5551234 "_s, u"543415551234"_s},  // blanks around
        {u"455512"_s, std::nullopt},                  // 6 digits
        {u"1234567890123456"_s, std::nullopt},        // 16 digits
        {u"011 CASA 1234"_s, std::nullopt},           // letters
        {u"54+341 5551234"_s, std::nullopt},          // "+" inside
        {u"++54 341 5551234"_s, std::nullopt},        // two "+"
        {u"341/555-1234"_s, std::nullopt},            // another sign
        {u"٣٤١٥٥٥١٢٣٤"_s, std::nullopt},              // digits a link cannot carry
        {u""_s, std::nullopt},
    };
    for (const auto& [text, digits] : cases) {
        EXPECT_EQ(checks::digitos_telefono(text), digits) << text.toStdString();
        EXPECT_EQ(checks::telefono_valido(text), digits.has_value()) << text.toStdString();
    }
}

} // namespace
