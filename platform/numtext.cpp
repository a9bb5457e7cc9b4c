#include "numtext.h"

#include <QLocale>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace stelk {

namespace {
std::atomic<char> overrideSep{'\0'};
}

char localeDecimalSeparator() {
    char o = overrideSep.load();
    if (o) return o;
    return QLocale::system().decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

void setLocaleDecimalSeparator(char sep) { overrideSep.store(sep); }

bool parseNumber(std::string_view text, char decimalMark, double& value) {
    std::string s;
    s.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') s += '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        s += text[i++];
        ++digits;
    }
    if (i < n && text[i] == decimalMark) {
        s += '.';
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            s += text[i++];
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        s += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) s += text[i++];
        std::size_t expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            s += text[i++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is refused. Tell them apart by
        // the decimal exponent of the first significant digit.
        long exp10 = 0;
        std::size_t e = s.find('e');
        if (e != std::string::npos) exp10 = std::strtol(s.c_str() + e + 1, nullptr, 10);
        std::string mant = s.substr(0, e);
        std::size_t dot = mant.find('.');
        std::string intPart = mant.substr(mant[0] == '-' ? 1 : 0, dot == std::string::npos ? std::string::npos
                                                                                             : dot - (mant[0] == '-'));
        std::size_t firstSig = intPart.find_first_not_of('0');
        long lead = firstSig == std::string::npos ? -1 : static_cast<long>(intPart.size() - firstSig);
        if (lead > 0 && exp10 + lead > 0) return false;
        v = s[0] == '-' ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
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
