/*
 * Pins down the text that reprFloat() and fixed() give for doubles: the first by a table of exact
 * results, the second by rounding cases and a run under a Spanish locale. The comparisons are on
 * text, so -0.0 and NaN can be checked like other values.
 */
#include "korvent/utils/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace {

struct ReprCase
{
    double value;
    const char* text;
};

TEST(NumText, ReprFloatIsTheShortestRoundTripText)
{
    // The table brackets both switches to exponent form: 0.0001 stays positional and 1e-05 does
    // not, 1e15 is written out and 1e+16 is not. Whole numbers in positional form keep a ".0".
    const ReprCase cases[] = {
        {10.0, "10.0"},
        {1500.0, "1500.0"},
        {222.0, "222.0"},
        {100000.0, "100000.0"},
        {99.89999999999999, "99.89999999999999"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1.5e-07, "1.5e-07"},
        {1e+16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {2.5e+100, "2.5e+100"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-12.5, "-12.5"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvent::reprFloat(c.value), c.text) << "value " << c.text;
}

TEST(NumText, FixedRoundsLikePrintfWithoutTheLocale)
{
    EXPECT_EQ(korvent::fixed(2.25, 1), "2.2"); // exact tie, to even
    EXPECT_EQ(korvent::fixed(2.35, 1), "2.4"); // 2.35 is a hair above the tie in binary
    EXPECT_EQ(korvent::fixed(1234.5, 2), "1234.50");
    EXPECT_EQ(korvent::fixed(0.005, 2), "0.01"); // 0.005 is slightly above in binary
    EXPECT_EQ(korvent::fixed(-0.001, 2), "-0.00");
    EXPECT_EQ(korvent::fixed(1e16, 2), "10000000000000000.00");
    EXPECT_EQ(korvent::fixed(7.0, 0), "7");

    // A Spanish numeric locale, where available, must not turn "." into ",".
    if (std::setlocale(LC_NUMERIC, "es_AR.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "es_ES.UTF-8") != nullptr) {
        EXPECT_EQ(korvent::fixed(1.5, 2), "1.50");
        EXPECT_EQ(korvent::reprFloat(1.5), "1.5");
        // The locale belongs to the whole process, so it is put back for later tests. The checks
        // above are EXPECT, not ASSERT, so a failure still reaches this line.
        std::setlocale(LC_NUMERIC, "C");
    }
}

} // namespace
