// Reading numbers: exponents far outside the range of a double.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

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

namespace {

// The previous reader, which copied every text before converting it; the
// present one converts the text in place where it can.
bool previousParseNumber(std::string_view text, char decimalMark, double& value) {
    std::string s;
    s.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') s += '-';
        ++i;
    }
    // Decimal exponent of the first significant digit, counted from the
    // mantissa (before the written exponent): digits before the mark raise
    // it, zeros after the mark lower it.
    std::int64_t lead = 0;
    bool significant = false;
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (significant) ++lead;
        else if (text[i] != '0') significant = true;
        s += text[i++];
        ++digits;
    }
    if (i < n && text[i] == decimalMark) {
        s += '.';
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (!significant) {
                --lead;
                if (text[i] != '0') significant = true;
            }
            s += text[i++];
            ++digits;
        }
    }
    if (digits == 0) return false;
    // The written exponent, saturated: beyond a few hundred every value
    // overflows or underflows alike, and summing a 64-bit exponent with the
    // digit count must not wrap around.
    constexpr std::int64_t kExpCap = 1000000000000;
    std::int64_t exp10 = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        s += 'e';
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            s += text[i++];
        }
        std::size_t expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            exp10 = std::min(kExpCap, exp10 * 10 + (text[i] - '0'));
            s += text[i++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
        if (negative) exp10 = -exp10;
    }
    if (i != n) return false;
    const bool negative = !s.empty() && s[0] == '-';
    const double zero = negative ? -0.0 : 0.0;
    if (!significant) {  // all digits zero, whatever the exponent
        value = zero;
        return true;
    }
    // Largest double about 1.8e308, smallest subnormal about 4.9e-324.
    const std::int64_t magnitude = exp10 + lead;
    if (magnitude > 400) return false;
    if (magnitude < -400) {
        value = zero;
        return true;
    }
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused.
        if (magnitude >= 0) return false;
        v = zero;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

TEST(NumberText, ReadsEveryTextAsTheCopyingReaderDid) {
    std::mt19937 gen(7);
    const char alphabet[] = "0123456789012345.,eE+- x";
    for (int k = 0; k < 200000; ++k) {
        std::string t(std::uniform_int_distribution<int>(0, 12)(gen), ' ');
        for (char& c : t) c = alphabet[std::uniform_int_distribution<int>(0, sizeof alphabet - 2)(gen)];
        for (char mark : {'.', ','}) {
            double a = 12345, b = 12345;
            const bool ra = parseNumber(t, mark, a), rb = previousParseNumber(t, mark, b);
            ASSERT_EQ(ra, rb) << t << " mark " << mark;
            if (ra) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << t << " mark " << mark;
            }
        }
    }
}
