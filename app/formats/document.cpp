#include "app/formats/document.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {
constexpr long long kMinCells = 4'000'000;
constexpr long long kMaxCells = 40'000'000;
constexpr long long kCellsPerByte = 64;
constexpr long long kMaxTreeSlots = 64'000'000;
}  // namespace

TReadLimits::TReadLimits(std::size_t inputBytes)
    : maxCells_(std::clamp(static_cast<long long>(inputBytes) * kCellsPerByte, kMinCells, kMaxCells)) {}

void TReadLimits::grow(TSheet& sheet, long long cols, long long rows) const {
    cols = std::max<long long>(cols, sheet.colCount());
    rows = std::max<long long>(rows, sheet.rowCount());
    if (cols == sheet.colCount() && rows == sheet.rowCount()) return;
    if (cols > kMaxCells || rows > kMaxCells || cols * rows > maxCells_)
        throw StelkError("The file is too large for the data sheet.");
    if (cols > sheet.colCount()) sheet.setColCount(static_cast<int>(cols));
    if (rows > sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
}

void TReadLimits::addTreeNode(long long nchar) {
    treeSlots_ += std::max<long long>(nchar, 0) + 1;
    if (treeSlots_ > kMaxTreeSlots) throw StelkError("The trees of the file are too large.");
}

int toInteger(std::string_view text) {
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        throw StelkError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

double toReal(std::string_view text) {
    double v = 0;
    if (!parseNumber(text, v)) throw StelkError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

double toRealAnyMark(std::string_view text) {
    std::string t(text);
    std::size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ') --e;
    t = t.substr(b, e - b);
    for (char& c : t)
        if (c == ',') c = '.';
    double v = 0;
    if (!parseNumber(t, '.', v)) throw StelkError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

namespace {

std::string generalWithPrecision(double x, int p, char mark) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, p - 1);
    std::string sci(buf, r.ptr);
    const std::size_t epos = sci.find('e');
    const int exp10 = std::stoi(sci.substr(epos + 1));
    std::string out;
    if (exp10 + 1 <= p && std::fabs(x) >= 1e-5) {
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, std::max(p - (exp10 + 1), 0));
        out.assign(buf, r.ptr);
        if (out.find('.') != std::string::npos) {
            while (out.back() == '0') out.pop_back();
            if (out.back() == '.') out.pop_back();
        }
    } else {
        std::string mant = sci.substr(0, epos);
        if (mant.find('.') != std::string::npos) {
            while (mant.back() == '0') mant.pop_back();
            if (mant.back() == '.') mant.pop_back();
        }
        std::string digits = std::to_string(std::abs(exp10));
        if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
        out = mant + "E" + (exp10 < 0 ? "-" : "+") + digits;
    }
    for (char& c : out)
        if (c == '.') c = mark;
    return out;
}

}  // namespace

std::string formatGeneral(double x, char decimalMark, int minPrecision) {
    if (x == 0) return "0";
    if (!std::isfinite(x)) return "0";
    for (int p = std::max(minPrecision, 1); p < 17; ++p) {
        std::string s = generalWithPrecision(x, p, decimalMark);
        double back = 0;
        if (parseNumber(s, decimalMark, back) && back == x) return s;
    }
    return generalWithPrecision(x, 17, decimalMark);
}

}  // namespace stelk::formats
