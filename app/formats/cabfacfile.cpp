/*
 * Writes a CABFAC transfer function as text and reads it back. The text holds four counts, a
 * species by factor matrix F, a sample by species matrix A, then the number of coefficients and
 * one coefficient a line. Reading goes strictly in that order through a Reader, which keeps the
 * current line and throws a StelkError naming the line at fault. Counts are checked against the
 * text before the arrays are sized from them, and arrays are used from index 1.
 */
#include "app/formats/cabfacfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

// One element more than n, since index 0 is left unused: 4 species need 5 elements.
std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

// CR, LF and CR LF each end one line, and an end of line at the very end adds no empty line:
// "a\r\n\r\nb\r\n" gives "a", "" and "b". The lines are views into text, which must outlive them.
std::vector<std::string_view> splitlines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A number written with either decimal mark.
bool readnumber(std::string_view text, double& value) {
    std::string t(text);
    std::replace(t.begin(), t.end(), ',', '.');
    return parseNumber(t, '.', value);
}

class Reader {
public:
    explicit Reader(std::string_view text) : lines_(splitlines(text)) {}

    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw StelkError("Transfer function file, line " + std::to_string(line) + ": " + what);
    }
    std::size_t remaining() const { return lines_.size() - next_; }
    // Counted from 1. Callers take it before line(), which moves on, so that a failure names the
    // line just read.
    std::size_t position() const { return next_ + 1; }
    // The next line, or a failure naming the line that is missing.
    std::string_view line() {
        if (next_ >= lines_.size()) fail(next_ + 1, "unexpected end of file");
        return lines_[next_++];
    }
    std::string_view peek() const { return next_ < lines_.size() ? lines_[next_] : std::string_view(); }

    int count(const char* what, int minimum) {
        const std::size_t at = position();
        const std::string_view t = trim(line());
        double v = 0;
        // The range is tested while the value is still a double, because converting one too large
        // for an int is undefined. A NaN fails too, as it is unequal to its own floor.
        if (!parseNumber(t, '.', v) || v != std::floor(v) || v < minimum || v > 2147483647.0)
            fail(at, "\"" + std::string(t) + "\" is not a valid " + what);
        return static_cast<int>(v);
    }
    // n values, each followed by a TAB, into row i of m.
    void values(TarrayDD& m, int i, int n) {
        const std::size_t at = position();
        const std::string_view l = line();
        std::size_t pos = 0;
        for (int k = 1; k <= n; ++k) {
            while (pos < l.size() && l[pos] == ' ') ++pos;
            const std::size_t start = pos;
            while (pos < l.size() && l[pos] != '\t') ++pos;
            const std::string_view text = l.substr(start, pos - start);
            // No TAB ended this value. With n = 3, a line of two values each followed by a TAB
            // reports "found 2", while one whose third value lacks its TAB reports value 3.
            if (pos == l.size()) {
                if (trim(text).empty())
                    fail(at, "expected " + std::to_string(n) + " values, found " + std::to_string(k - 1));
                fail(at, "value " + std::to_string(k) + " is not followed by a TAB");
            }
            double v = 0;
            if (!readnumber(text, v)) fail(at, "\"" + std::string(text) + "\" is not a number");
            m[i][k] = v;
            ++pos;  // past the TAB
        }
    }
    double coefficient() {
        const std::size_t at = position();
        const std::string_view t = trim(line());
        double v = 0;
        if (!readnumber(t, v)) fail(at, "\"" + std::string(t) + "\" is not a number");
        return v;
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

}  // namespace

std::string cabfacmatrixvalue(double x, char decimalsep) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    // Catches negative zero as well, which would otherwise be written with a sign.
    if (x == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    std::string s = buf;
    const std::size_t e = s.find('e');
    // The exponent is read from the rounded text, so a value just under 1 that rounds up to
    // 1.00000000000000e+00 counts as exponent 0, not -1.
    const int exponent = std::atoi(s.c_str() + e + 1);
    auto trimzeros = [](std::string t) {
        // Only zeros after a decimal point may go; 100000000000000, printed without decimals, must
        // keep its own.
        if (t.find('.') != std::string::npos) {
            while (!t.empty() && t.back() == '0') t.pop_back();
            if (!t.empty() && t.back() == '.') t.pop_back();
        }
        return t;
    };
    if (exponent >= -5 && exponent < 15) {
        // 14 - exponent decimals keep 15 significant digits: 1234.5 has exponent 3, is printed
        // with 11 decimals as 1234.50000000000 and trimmed to 1234.5.
        std::snprintf(buf, sizeof buf, "%.*f", std::max(0, 14 - exponent), x);
        s = trimzeros(buf);
    } else {
        // Very large and very small values keep a bare exponent, without plus sign or leading
        // zeros: 1.5e20 becomes 1.5E20.
        s = trimzeros(s.substr(0, e)) + "E" + std::to_string(exponent);
    }
    for (char& c : s)
        if (c == '.') c = decimalsep;
    return s;
}

// Right-aligned in 23 characters, the exact width of a finite value: sign, 16 characters of
// mantissa, E, exponent sign and four digits. So -2.5 gives -2.50000000000000E+0000, and a
// positive number has a space for its sign.
std::string cabfaccoefficient(double x) {
    std::string s;
    if (std::isnan(x)) {
        s = "Nan";
    } else if (std::isinf(x)) {
        s = x > 0 ? "+Inf" : "-Inf";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
        const std::string t = buf;
        const std::size_t e = t.find('e');
        const int exponent = std::atoi(t.c_str() + e + 1);
        std::snprintf(buf, sizeof buf, "%c%sE%c%04d", x < 0 ? '-' : ' ', t.substr(0, e).c_str(),
                      exponent < 0 ? '-' : '+', std::abs(exponent));
        s = buf;
    }
    return std::string(s.size() < 23 ? 23 - s.size() : 0, ' ') + s;
}

std::string cabfactransfertext(const CabfacTransfer& t, char decimalsep) {
    const std::string eol = "\r\n";
    std::string out;
    for (int count : {t.N, t.M, t.E, t.f}) out += std::to_string(count) + eol;
    for (int i = 1; i <= t.N; ++i) {
        // The last value of a row gets its TAB too; Reader::values refuses a row without it.
        for (int p = 1; p <= t.E; ++p) out += cabfacmatrixvalue(t.F[i][p], decimalsep) + "\t";
        out += eol;
    }
    for (int j = 1; j <= t.M; ++j) {
        for (int i = 1; i <= t.N; ++i) out += cabfacmatrixvalue(t.A[j][i], decimalsep) + "\t";
        out += eol;
    }
    const int K = static_cast<int>(t.b.count());
    out += std::to_string(K) + eol;
    for (int p = 1; p <= K; ++p) out += cabfaccoefficient(t.b[p]) + eol;
    return out;
}

CabfacTransfer readcabfactransfer(std::string_view text, int species) {
    Reader r(text);
    CabfacTransfer t;
    t.N = r.count("number of species", 1);
    // A species count of zero or less skips this comparison.
    if (species > 0 && t.N != species) throw StelkError("Unequal number of species in spreadsheet and transfer function");
    t.M = r.count("number of training samples", 1);
    t.E = r.count("number of retained factors", 1);
    const std::size_t fline = r.position();
    t.f = r.count("number of varimax factors", 1);
    if (t.f > t.E) r.fail(fline, "more varimax factors (" + std::to_string(t.f) + ") than retained factors (" +
                                    std::to_string(t.E) + ")");
    // The counts decide the sizes: check them against what the file holds
    // before anything is allocated, so a damaged count cannot ask for an
    // absurd amount of memory.
    if (r.remaining() < static_cast<std::size_t>(t.N) + static_cast<std::size_t>(t.M) + 1)
        r.fail(r.position() + r.remaining(), "unexpected end of file");
    // Each value takes at least its TAB, so a row of E values is at least E characters long. An E
    // of 5000 over a first row of 40 characters is refused here, before F is allocated.
    if (static_cast<std::size_t>(t.E) > r.peek().size())
        r.fail(r.position(), "expected " + std::to_string(t.E) + " values");
    t.F = TarrayDD(sz(t.N), sz(t.E));
    for (int i = 1; i <= t.N; ++i) r.values(t.F, i, t.E);
    t.A = TarrayDD(sz(t.M), sz(t.N));
    for (int j = 1; j <= t.M; ++j) r.values(t.A, j, t.N);
    const std::size_t kline = r.position();
    const int K = r.count("number of coefficients", 0);
    const int needed = cabfaccoefficientcount(t.f);
    // Coefficients beyond the number needed for f factors are accepted, and all K are read and
    // kept.
    if (K < needed)
        r.fail(kline, std::to_string(K) + " coefficients, " + std::to_string(t.f) + " factors need " +
                          std::to_string(needed));
    // As with the matrices, K is held against the lines left before it sizes an array.
    if (r.remaining() < static_cast<std::size_t>(K)) r.fail(r.position() + r.remaining(), "unexpected end of file");
    t.b = TarrayD(sz(K));
    for (int p = 1; p <= K; ++p) t.b[p] = r.coefficient();
    return t;
}

}  // namespace stelk::formats
