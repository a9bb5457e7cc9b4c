#include "app/formats/document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {
constexpr long long kMinCells = 4'000'000;
constexpr long long kCellsPerUnit = 64;
constexpr long long kMaxTreeSlots = 64'000'000;
}  // namespace

const char* const kTooLarge = "The file is too large for the data sheet.";

TReadLimits::TReadLimits(std::size_t contentUnits) {
    const long long sheet = TSheet::maxCells();
    const long long units = static_cast<long long>(std::min<std::size_t>(contentUnits, static_cast<std::size_t>(sheet)));
    maxCells_ = std::min(std::max(units * kCellsPerUnit, kMinCells), sheet);
}

void TReadLimits::check(long long cols, long long rows) const {
    // Rows are counted first, so that a count beyond any sheet cannot
    // overflow the product.
    if (cols > kMaxSheetColumns || rows > maxCells_ || rows > std::numeric_limits<int>::max() ||
        cols * rows > maxCells_)
        throw StelkError(kTooLarge);
}

void TReadLimits::checkCells(long long cells) const {
    if (cells > maxCells_) throw StelkError(kTooLarge);
}

void TReadLimits::grow(TSheet& sheet, long long cols, long long rows) const {
    tableCols_ = std::max(tableCols_, cols);
    cols = std::max<long long>(cols, sheet.colCount());
    rows = std::max<long long>(rows, sheet.rowCount());
    if (cols == sheet.colCount() && rows == sheet.rowCount()) return;
    check(std::max<long long>(tableCols_, sheet.storedColCount()), rows);
    if (cols > sheet.colCount()) sheet.setColCount(static_cast<int>(cols));
    if (rows > sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
}

void TReadLimits::addTreeNode(long long nchar) {
    treeSlots_ += std::max<long long>(nchar, 0) + 1;
    if (treeSlots_ > kMaxTreeSlots) throw TLineError("the trees of the file are too large.");
}

long long lineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    long long line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    }
    return line;
}

void refuseAt(long long line, const std::string& what) {
    throw StelkError("Line " + std::to_string(line) + ": " + what);
}

namespace {

std::string quotedText(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::string t(text.substr(0, kShown));
    if (text.size() > kShown) t += "...";
    return "'" + t + "'";
}

}  // namespace

int toInteger(std::string_view text) {
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (text.empty()) throw TLineError("a whole number is missing.");
    if (t.empty() || ec != std::errc() || p != t.data() + t.size())
        throw TLineError(quotedText(text) + " is not a whole number.");
    return v;
}

double toReal(std::string_view text) {
    double v = 0;
    if (text.empty()) throw TLineError("a number is missing.");
    if (!parseNumber(text, v)) throw TLineError(quotedText(text) + " is not a number.");
    return v;
}

double toRealAnyMark(std::string_view text) {
    double v = 0;
    if (text.empty()) throw TLineError("a number is missing.");
    if (!cellNumber(text, v)) throw TLineError(quotedText(text) + " is not a number.");
    return v;
}

bool cellNumber(std::string_view text, double& value) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    std::string t(text.substr(b, e - b));
    std::replace(t.begin(), t.end(), ',', '.');
    return parseNumber(t, '.', value);
}

std::string formatGeneral(double x, char decimalMark, int minPrecision) {
    if (x == 0 || !std::isfinite(x)) return "0";
    // The shortest digits that read back to x, as d.ddde±x.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const bool negative = sci.front() == '-';
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(negative ? 1 : 0, epos - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exp10 = 0;
    std::string_view e = sci.substr(epos + 1);
    if (!e.empty() && e.front() == '+') e.remove_prefix(1);
    std::from_chars(e.data(), e.data() + e.size(), exp10);

    const int precision = std::max(static_cast<int>(digits.size()), std::max(minPrecision, 1));
    std::string out = negative ? "-" : "";
    if (exp10 + 1 <= precision && std::fabs(x) >= 1e-5) {
        if (exp10 < 0) {
            out += "0";
            out += decimalMark;
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exp10) + 1;
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
            } else {
                out += digits.substr(0, whole);
                out += decimalMark;
                out += digits.substr(whole);
            }
        }
    } else {
        out += digits.front();
        if (digits.size() > 1) {
            out += decimalMark;
            out += digits.substr(1);
        }
        const std::string ed = std::to_string(std::abs(exp10));
        out += exp10 < 0 ? "E-" : "E+";
        out += std::string(ed.size() < 2 ? 2 - ed.size() : 0, '0') + ed;
    }
    return out;
}

std::string formatSignificant(double x, char decimalMark) {
    if (x == 0 || !std::isfinite(x)) return formatGeneral(x, decimalMark);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    double rounded = x;
    std::from_chars(buf, r.ptr, rounded);
    return formatGeneral(rounded, decimalMark);
}

void TNoticeTally::report(TReadReport& report) const {
    if (count_ == 0) return;
    std::string text = "Line " + std::to_string(firstLine_) + (file_.empty() ? "" : " of " + file_) + ": " + first_;
    if (count_ > 1)
        text += " The same holds for " + std::to_string(count_ - 1) + " more " + (count_ == 2 ? one_ : many_) +
                ", the last at line " + std::to_string(lastLine_) + ".";
    report.messages.push_back(std::move(text));
}

}  // namespace stelk::formats
