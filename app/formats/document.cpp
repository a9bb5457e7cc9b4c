#include "app/formats/document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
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

std::string groupedNumber(long long n) {
    std::string digits = std::to_string(n < 0 ? -static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n));
    for (auto k = static_cast<std::ptrdiff_t>(digits.size()) - 3; k > 0; k -= 3) digits.insert(static_cast<std::size_t>(k), ",");
    return n < 0 ? "-" + digits : digits;
}

namespace {

// "1 row", "20 rows".
std::string counted(long long n, const char* one, const char* many) {
    return groupedNumber(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string byteSize(long long bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return counted(bytes, "byte", "bytes");
    double v = static_cast<double>(bytes);
    int u = -1;
    while (v >= 1024 && u < 3) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

namespace {

// Beyond this the product of two counts is not formed: no sheet comes near.
constexpr long long kCountBeyondAnySheet = 1'000'000'000'000LL;

long long cellsOf(long long cols, long long rows) {
    cols = std::max(cols, 0LL);
    rows = std::max(rows, 0LL);
    if (cols > kCountBeyondAnySheet || rows > kCountBeyondAnySheet ||
        (cols > 0 && rows > std::numeric_limits<long long>::max() / cols))
        return std::numeric_limits<long long>::max();
    return cols * rows;
}

// "Its table of 3,000,000 rows and 20 columns" for a table of so many
// sheet columns and rows (the attribute rows and columns taken off).
std::string tableOf(long long cols, long long rows, bool soFar = false) {
    return std::string(soFar ? "Its table of at least " : "Its table of ") +
           counted(std::max(rows - 3, 0LL), "row", "rows") + " and " +
           counted(std::max(cols - 4, 0LL), "column", "columns");
}

std::string cellCount(long long cells) {
    return cells == std::numeric_limits<long long>::max() ? std::string("more than a million million")
                                                          : groupedNumber(cells);
}

std::string beyondSheet(const std::string& table, long long cells, bool attributes) {
    return std::string(kTooLarge) + " " + table + " needs " + cellCount(cells) + " cells" +
           (attributes ? " with the attribute rows and columns" : "") + "; the sheet holds at most " +
           groupedNumber(TSheet::maxCells()) + " cells on this machine.";
}

}  // namespace

long long maxFileBytes() { return TSheet::maxCells() * static_cast<long long>(sizeof(TCell)); }

std::string fileTooLarge(long long bytes) {
    return std::string(kTooLarge) + " It holds " + byteSize(bytes) + ", and a file of this format may hold at most " +
           byteSize(maxFileBytes()) + " on this machine.";
}

std::string tableTooLarge(long long cols, long long rows) {
    return beyondSheet(tableOf(cols, rows), cellsOf(cols, rows), true);
}

TReadLimits::TReadLimits(std::size_t contentUnits) {
    sheetCells_ = TSheet::maxCells();
    const long long units =
        static_cast<long long>(std::min<std::size_t>(contentUnits, static_cast<std::size_t>(sheetCells_)));
    fileCells_ = std::max(units * kCellsPerUnit, kMinCells);
    maxCells_ = std::min(fileCells_, sheetCells_);
}

void TReadLimits::refuse(const std::string& table, long long cells, bool attributes) const {
    if (cells > sheetCells_) throw StelkError(beyondSheet(table, cells, attributes));
    // Within the sheet's limit, but far more than the file could fill: two
    // cells far apart, or a count that the file does not hold.
    throw StelkError(std::string(kTooLarge) + " " + table + " needs " + cellCount(cells) +
                     " cells, far more than the file fills: a file of its size may ask for at most " +
                     groupedNumber(fileCells_) + ".");
}

void TReadLimits::check(long long cols, long long rows, bool soFar) const {
    // The limit counts the data columns, as the message does.
    if (cols - 4 > kMaxSheetColumns)
        throw StelkError(std::string(kTooLarge) + " " + tableOf(cols, rows, soFar) + " is wider than the " +
                         groupedNumber(kMaxSheetColumns) + " columns a sheet holds.");
    // A table of no columns still takes its rows.
    const long long cells = cellsOf(std::max(cols, 1LL), rows);
    if (rows > std::numeric_limits<int>::max() || cells > maxCells_) refuse(tableOf(cols, rows, soFar), cells, true);
}

void TReadLimits::checkCells(long long cells) const {
    if (cells > maxCells_) refuse("Its table", cells, false);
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
