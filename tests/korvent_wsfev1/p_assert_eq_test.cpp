// The drivers' diagnostic comparison: one line, "==" or "!=", never a failure.
#include "korvent/wsfev1/wsfev1.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using korvent::Valor;

// Feeds pairs of values to p_assert_eq and compares the whole line it writes to the given stream,
// newline included.
TEST(PAssertEq, ComparesByKindAndPrintsBothSides)
{
    // Numbers of different types compare by value, so 21 equals 21.0, while the text "21" differs
    // from the number.
    const struct
    {
        Valor a;
        Valor b;
        const char* linea;
    } casos[] = {
        {"2", "2", "2 == 2\n"},
        {"PES", "DOL", "PES != DOL\n"},
        {Valor(), Valor(), "None == None\n"},
        {21, 21.0, "21 == 21.0\n"},
        {222.0, korvent::Decimal("222.00"), "222.0 == 222.00\n"},
        {"21", 21, "21 != 21\n"},
        {Valor(), "", "None != \n"},
        {0, Valor(), "0 != None\n"},
    };
    for (const auto& c : casos) {
        std::ostringstream out;
        korvent::wsfev1::p_assert_eq(c.a, c.b, out);
        EXPECT_EQ(out.str(), c.linea);
    }
}

} // namespace
