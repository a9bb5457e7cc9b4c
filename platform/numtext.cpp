#include "numtext.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>

namespace stelk {

namespace {
std::atomic<char> overrideSep{'\0'};
}

char localeDecimalSeparator() {
    char o = overrideSep.load();
    if (o) return o;
    // Asked for every cell that is read as a number: the system locale is
    // looked up once, not made again for each cell.
    static const char system = QLocale::system().decimalPoint() == QStringLiteral(",") ? ',' : '.';
    return system;
}

void setLocaleDecimalSeparator(char sep) { overrideSep.store(sep); }

bool parseNumber(std::string_view text, char decimalMark, double& value) {
    // One pass checks the form and finds where the digits stand; the
    // conversion then reads the text itself where it is already in the
    // form the converter takes ('.' as mark, no leading '+'), else a copy.
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false, plus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        plus = !negative;
        ++i;
    }
    // Decimal exponent of the first significant digit, counted from the
    // mantissa (before the written exponent): digits before the mark raise
    // it, zeros after the mark lower it.
    std::int64_t lead = 0;
    bool significant = false, marked = false;
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        if (significant) ++lead;
        else if (text[i] != '0') significant = true;
        ++i;
        ++digits;
    }
    if (i < n && text[i] == decimalMark) {
        marked = true;
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            if (!significant) {
                --lead;
                if (text[i] != '0') significant = true;
            }
            ++i;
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
        ++i;
        bool negexp = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negexp = text[i++] == '-';
        std::size_t expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            exp10 = std::min(kExpCap, exp10 * 10 + (text[i] - '0'));
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
        if (negexp) exp10 = -exp10;
    }
    if (i != n) return false;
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
    std::string_view digitsText = text.substr(plus ? 1 : 0);
    std::string copy;
    if (marked && decimalMark != '.') {
        copy.assign(digitsText);
        std::replace(copy.begin(), copy.end(), decimalMark, '.');
        digitsText = copy;
    }
    double v = 0;
    const char* const last = digitsText.data() + digitsText.size();
    auto res = std::from_chars(digitsText.data(), last, v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused.
        if (magnitude >= 0) return false;
        v = zero;
    } else if (res.ec != std::errc() || res.ptr != last) {
        return false;
    }
    value = v;
    return true;
}

std::string formatShortest(double x) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, res.ptr);
}

}  // namespace stelk
