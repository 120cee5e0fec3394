/*
 * Checks the text of numbers against JavaScript's format, and the companion that first rounds to a
 * given number of decimals.
 */
#include "timing-core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velvane {
namespace {

TEST(Numbers, WrittenAsJavaScriptWritesThem) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits are used from 1e-6 up to just below 1e21, and exponents take over outside that
    // range. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {4, "4"},
        {120, "120"},
        {-3, "-3"},
        {0.1, "0.1"},
        {88.5, "88.5"},
        {1.0 / 3, "0.3333333333333333"},
        {60.06, "60.06"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-10, "1.5e-10"},
        {2.5e300, "2.5e+300"},
        {-1.25e-8, "-1.25e-8"},
        {158.95031232, "158.95031232"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatJsNumber(c.value), c.text) << c.text;
    EXPECT_EQ(formatJsNumber(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(formatJsNumber(std::nan("")), "NaN");
    EXPECT_EQ(formatRounded(88.54, 1), "88.5");
    EXPECT_EQ(formatRounded(88.55, 1), "88.6");
    // Rounding gives 120.0, and the trailing zero is dropped.
    EXPECT_EQ(formatRounded(119.96, 1), "120");
}

} // namespace
} // namespace velvane
