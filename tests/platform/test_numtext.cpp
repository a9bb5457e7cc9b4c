// Reading numbers: exponents far outside the range of a double.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/numtext.h"

using namespace stelk;

TEST(NumberText, OutOfRangeExponentsOverflowOrUnderflowAlike) {
    // Regression: the exponent was read into a long and added to the digit
    // count, so 1e9223372036854775807 wrapped round and read as 0 while
    // 1e400 was refused; 0.0001e400 read as 0 too.
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Every overflow is refused like 1e400, every underflow reads as 0 like
    // 1e-400; the limits are DBL_MAX and the smallest subnormal.
    const Case cases[] = {
        {"1e9223372036854775807", false, 0},
        {"1e9223372036854775808", false, 0},
        {"-1e99999999999999999999999", false, 0},
        {"0.0001e400", false, 0},
        {"1.8e308", false, 0},
        {"1e-9223372036854775808", true, 0},
        {"-123e-9223372036854775807", true, -0.0},
        {"0e9223372036854775807", true, 0},
        {"1000e-400", true, 0},
        {"0.001e311", true, 1e308},
        {"123456e-313", true, 1.23456e-308},
        {"1.7976931348623157e308", true, DBL_MAX},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(parseNumber(c.text, '.', v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
}
