#include "app/formats/excel.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <zip.h>

#include "app/formats/document.h"
#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "app/formats/workbookdates.h"
#include "app/formats/xlsreader.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {

// No part of a workbook this program can use is larger; a larger one is
// taken for a damaged or hostile file rather than unpacked.
constexpr zip_uint64_t kMaxPartBytes = 256ull << 20;
constexpr zip_uint64_t kChunkBytes = 1u << 18;

const char* kNotWorkbook = "The file is not an Excel workbook.";
const char* kZipWithoutWorkbook =
    "The file is a zip archive that holds no workbook: unpack it and open the files it holds.";

struct TZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;

// One part of the workbook read as XML while it is unpacked, a chunk at a
// time, so that a large part never sits in memory whole. The parts are
// machine-written XML of a known shape; this scanner knows tags with their
// attributes, text with the predefined and numeric character references,
// CDATA sections, comments and processing instructions, and nothing of
// document types (no entity is ever expanded beyond those).
class TXmlScanner {
public:
    enum Kind { Start, End, Text, Eof };

    // False when the workbook has no such part.
    bool open(zip_t* z, const std::string& name) {
        const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
        if (index < 0) return false;
        file_ = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
        if (!file_) throw StelkError(kNotWorkbook);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            declared_ = st.size;
        return true;
    }
    // The unpacked size the archive gives for the part (0 when it gives
    // none; an archive may lie), and the bytes unpacked so far.
    zip_uint64_t declaredBytes() const { return declared_; }
    zip_uint64_t readBytes() const { return total_; }
    ~TXmlScanner() {
        if (file_) zip_fclose(file_);
    }

    Kind next() {
        if (pos_ > (1u << 20)) {
            buf_.erase(0, pos_);
            pos_ = 0;
        }
        while (true) {
            if (pos_ >= buf_.size() && !more()) return Eof;
            if (buf_[pos_] != '<') return text();
            // The markup up to its end, which may lie in a later chunk.
            if (startsAt("<!--")) {
                skipPast("-->");
                continue;
            }
            if (startsAt("<![CDATA[")) {
                const std::size_t end = find("]]>", pos_ + 9);
                text_.assign(buf_, pos_ + 9, end - pos_ - 9);
                pos_ = end + 3;
                return Text;
            }
            if (startsAt("<?") || startsAt("<!")) {
                skipPast(">");
                continue;
            }
            return tag();
        }
    }

    // The local name of the tag (any namespace prefix left out).
    std::string_view name() const { return name_; }
    bool selfClosing() const { return selfClosing_; }
    const std::string& content() const { return text_; }
    // The value of the attribute with that local name, or empty.
    std::string attribute(std::string_view local) const {
        for (const auto& [n, v] : attributes_)
            if (n == local) return v;
        return std::string();
    }

private:
    bool more() {
        if (!file_) return false;
        const std::size_t old = buf_.size();
        buf_.resize(old + kChunkBytes);
        const zip_int64_t got = zip_fread(file_, buf_.data() + old, kChunkBytes);
        if (got < 0) throw StelkError(kNotWorkbook);
        buf_.resize(old + static_cast<std::size_t>(got));
        total_ += static_cast<zip_uint64_t>(got);
        if (total_ > kMaxPartBytes) throw StelkError(kTooLarge);
        return got > 0;
    }
    bool startsAt(std::string_view p) {
        while (buf_.size() - pos_ < p.size())
            if (!more()) return false;
        return std::string_view(buf_).substr(pos_, p.size()) == p;
    }
    // The position of p at or after from; the part must hold it.
    std::size_t find(std::string_view p, std::size_t from) {
        while (true) {
            const std::size_t k = buf_.find(p, from);
            if (k != std::string::npos) return k;
            from = buf_.size() > p.size() ? buf_.size() - p.size() : 0;
            if (!more()) throw StelkError(kNotWorkbook);
        }
    }
    void skipPast(std::string_view p) { pos_ = find(p, pos_ + 1) + p.size(); }

    Kind text() {
        std::size_t end, from = pos_;
        while ((end = buf_.find('<', from)) == std::string::npos) {
            // Blanks between elements mean nothing, however many there are:
            // they are let go instead of held. (The C library's scan: a part
            // may hold hundreds of megabytes of them. It stops at the
            // string's closing NUL, or at an inner one, which is no blank.)
            if (buf_.size() - pos_ > kChunkBytes && std::strspn(buf_.c_str() + pos_, " \t\r\n") == buf_.size() - pos_) {
                buf_.clear();
                pos_ = 0;
            }
            from = buf_.size();
            if (!more()) {
                end = buf_.size();
                break;
            }
        }
        text_.clear();
        decode(std::string_view(buf_).substr(pos_, end - pos_), text_);
        pos_ = end;
        return Text;
    }

    Kind tag() {
        // The closing ">" outside quoted attribute values.
        std::size_t k = pos_ + 1;
        char quote = 0;
        while (true) {
            if (k >= buf_.size() && !more()) throw StelkError(kNotWorkbook);
            const char c = buf_[k];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
            ++k;
        }
        std::string_view t = std::string_view(buf_).substr(pos_ + 1, k - pos_ - 1);
        pos_ = k + 1;
        const bool closing = !t.empty() && t.front() == '/';
        if (closing) t.remove_prefix(1);
        selfClosing_ = !t.empty() && t.back() == '/';
        if (selfClosing_) t.remove_suffix(1);
        std::size_t n = 0;
        while (n < t.size() && !isBlank(t[n])) ++n;
        name_.assign(localName(t.substr(0, n)));
        attributes_.clear();
        if (!closing) readAttributes(t.substr(n));
        return closing ? End : Start;
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static std::string_view localName(std::string_view q) {
        const std::size_t colon = q.find(':');
        return colon == std::string_view::npos ? q : q.substr(colon + 1);
    }

    void readAttributes(std::string_view t) {
        std::size_t i = 0;
        while (true) {
            while (i < t.size() && isBlank(t[i])) ++i;
            const std::size_t eq = t.find('=', i);
            if (i >= t.size() || eq == std::string_view::npos) return;
            std::string_view n = t.substr(i, eq - i);
            while (!n.empty() && isBlank(n.back())) n.remove_suffix(1);
            i = eq + 1;
            while (i < t.size() && isBlank(t[i])) ++i;
            if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) throw StelkError(kNotWorkbook);
            const std::size_t close = t.find(t[i], i + 1);
            if (close == std::string_view::npos) throw StelkError(kNotWorkbook);
            std::string v;
            decode(t.substr(i + 1, close - i - 1), v);
            attributes_.emplace_back(std::string(localName(n)), std::move(v));
            i = close + 1;
        }
    }

    // Text with its character references replaced.
    static void decode(std::string_view s, std::string& out) {
        std::size_t i = 0;
        while (i < s.size()) {
            const std::size_t amp = s.find('&', i);
            if (amp == std::string_view::npos) {
                out.append(s.substr(i));
                return;
            }
            out.append(s.substr(i, amp - i));
            const std::size_t semi = s.find(';', amp);
            const std::string_view ref =
                semi == std::string_view::npos ? std::string_view() : s.substr(amp + 1, semi - amp - 1);
            char32_t cp = 0;
            if (ref == "lt")
                cp = '<';
            else if (ref == "gt")
                cp = '>';
            else if (ref == "amp")
                cp = '&';
            else if (ref == "quot")
                cp = '"';
            else if (ref == "apos")
                cp = '\'';
            else if (ref.size() > 1 && ref.front() == '#') {
                const bool hex = ref[1] == 'x' || ref[1] == 'X';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                unsigned long v = 0;
                auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
                if (ec == std::errc() && p == digits.data() + digits.size() && v > 0 && v <= 0x10FFFF &&
                    (v < 0xD800 || v > 0xDFFF))
                    cp = static_cast<char32_t>(v);
            }
            if (cp == 0) {
                out += '&';
                i = amp + 1;
                continue;
            }
            appendUtf8(out, cp);
            i = semi + 1;
        }
    }

private:
    zip_file_t* file_ = nullptr;
    std::string buf_;
    std::size_t pos_ = 0;
    zip_uint64_t total_ = 0, declared_ = 0;
    std::string name_, text_;
    bool selfClosing_ = false;
    std::vector<std::pair<std::string, std::string>> attributes_;
};

// The texts of the element just started, up to its end: the content of its
// "t" elements outside phonetic runs when runs is set, else all its text.
std::string elementText(TXmlScanner& x, bool runs) {
    std::string text;
    if (x.selfClosing()) return text;
    int depth = 1, phonetic = 0, inT = 0;
    while (depth > 0) {
        switch (x.next()) {
            case TXmlScanner::Eof:
                throw StelkError(kNotWorkbook);
            case TXmlScanner::Start:
                if (x.selfClosing()) break;
                ++depth;
                if (x.name() == "rPh") ++phonetic;
                if (x.name() == "t") ++inT;
                break;
            case TXmlScanner::End:
                --depth;
                if (x.name() == "rPh") --phonetic;
                if (x.name() == "t") --inT;
                break;
            case TXmlScanner::Text:
                if (!runs || (inT > 0 && phonetic == 0)) text += x.content();
                break;
        }
    }
    return text;
}

// A workbook text with its _xHHHH_ escapes (characters that XML cannot
// carry, and "_x005F_" for a "_" that would look like an escape) replaced.
std::string unescapedText(const std::string& t) {
    if (t.find("_x") == std::string::npos) return t;
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        unsigned v = 0;
        if (t[i] == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_') {
            auto [p, ec] = std::from_chars(t.data() + i + 2, t.data() + i + 6, v, 16);
            if (ec == std::errc() && p == t.data() + i + 6 && v > 0 && (v < 0xD800 || v > 0xDFFF)) {
                appendUtf8(out, v);
                i += 7;
                continue;
            }
        }
        out += t[i++];
    }
    return out;
}

// The path of the first worksheet: the first sheet of the workbook part,
// found through the workbook's relationships; and whether the workbook
// counts its dates from 1904.
std::string firstSheetPath(zip_t* z, bool& date1904) {
    TXmlScanner workbook;
    if (!workbook.open(z, "xl/workbook.xml")) throw StelkError(kZipWithoutWorkbook);
    std::string rid;
    date1904 = false;
    for (auto k = workbook.next(); k != TXmlScanner::Eof && rid.empty(); k = workbook.next()) {
        if (k != TXmlScanner::Start) continue;
        if (workbook.name() == "workbookPr") {
            const std::string v = workbook.attribute("date1904");
            date1904 = v == "1" || v == "true";
        }
        if (workbook.name() == "sheet") rid = workbook.attribute("id");
    }
    TXmlScanner rels;
    if (!rid.empty() && rels.open(z, "xl/_rels/workbook.xml.rels"))
        for (auto k = rels.next(); k != TXmlScanner::Eof; k = rels.next()) {
            if (k != TXmlScanner::Start || rels.name() != "Relationship" || rels.attribute("Id") != rid) continue;
            const std::string target = rels.attribute("Target");
            return target.starts_with('/') ? target.substr(1) : "xl/" + target;
        }
    return "xl/worksheets/sheet1.xml";
}

// The names of the workbook's sheets, in its order.
std::vector<std::string> sheetNames(zip_t* z) {
    std::vector<std::string> names;
    TXmlScanner workbook;
    if (!workbook.open(z, "xl/workbook.xml")) return names;
    // A workbook names a few sheets; a part that names more is no
    // workbook's, and the notice would not name them all anyway.
    constexpr std::size_t kMostNames = 1 << 16;
    for (auto k = workbook.next(); k != TXmlScanner::Eof && names.size() < kMostNames; k = workbook.next())
        if (k == TXmlScanner::Start && workbook.name() == "sheet") names.push_back(workbook.attribute("name"));
    return names;
}

// What each cell style shows of a number: the cell's "s" attribute names
// one of the style sheet's cell formats, whose number format is built in or
// given by its code.
class TCellStyles {
public:
    void read(zip_t* z) {
        TXmlScanner x;
        if (!x.open(z, "xl/styles.xml")) return;
        std::map<int, TDateFormat> codes;
        bool inCellXfs = false;
        for (auto k = x.next(); k != TXmlScanner::Eof; k = x.next()) {
            if (k == TXmlScanner::End && x.name() == "cellXfs") inCellXfs = false;
            if (k != TXmlScanner::Start) continue;
            if (x.name() == "numFmt") {
                codes[attributeNumber(x, "numFmtId")] = dateFormatOfCode(x.attribute("formatCode"));
            } else if (x.name() == "cellXfs") {
                inCellXfs = !x.selfClosing();
            } else if (x.name() == "xf" && inCellXfs) {
                const int id = attributeNumber(x, "numFmtId");
                const auto code = codes.find(id);
                formats_.push_back(code != codes.end() ? code->second : builtinDateFormat(id));
            }
        }
    }
    // The format of style s ("" or out of range: none).
    TDateFormat format(const std::string& s) const {
        long long n = -1;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || p != s.data() + s.size() || n < 0 || n >= static_cast<long long>(formats_.size()))
            return {};
        return formats_[static_cast<std::size_t>(n)];
    }

private:
    static int attributeNumber(const TXmlScanner& x, std::string_view name) {
        const std::string v = x.attribute(name);
        int n = -1;
        std::from_chars(v.data(), v.data() + v.size(), n);
        return n;
    }
    std::vector<TDateFormat> formats_;
};

// The shared strings, kept as one block of UTF-8 text with their ends: a
// table of millions of short strings stays small.
class TSharedStrings {
public:
    void read(zip_t* z) {
        TXmlScanner x;
        if (!x.open(z, "xl/sharedStrings.xml")) return;
        for (auto k = x.next(); k != TXmlScanner::Eof; k = x.next())
            if (k == TXmlScanner::Start && x.name() == "si") {
                pool_ += unescapedText(elementText(x, true));
                ends_.push_back(pool_.size());
            }
    }
    std::size_t size() const { return ends_.size(); }
    std::string_view at(std::size_t k) const {
        const std::size_t b = k == 0 ? 0 : ends_[k - 1];
        return std::string_view(pool_).substr(b, ends_[k] - b);
    }

private:
    std::string pool_;
    std::vector<std::size_t> ends_;
};

enum class TCellRef { Valid, Malformed, Beyond };

// "B12" as column 1 and row 11 (from 0).
TCellRef cellRef(std::string_view ref, long long& col, long long& row) {
    col = 0;
    row = 0;
    bool beyond = false;
    std::size_t i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        if (!beyond) col = col * 26 + (c - 'A' + 1);
        beyond = beyond || col > kMaxSheetColumns;
    }
    if (i == 0 || i == ref.size()) return TCellRef::Malformed;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return TCellRef::Malformed;
        if (!beyond) row = row * 10 + (ref[i] - '0');
        beyond = beyond || row > TSheet::maxCells();
    }
    if (beyond) return TCellRef::Beyond;
    if (row < 1) return TCellRef::Malformed;
    --col;
    --row;
    return TCellRef::Valid;
}

void appendColumnName(std::string& out, int col) {  // 0 is "A"
    char letters[8];
    int n = 0;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
}

std::string cellName(long long col, long long row) {  // from 0
    std::string out;
    appendColumnName(out, static_cast<int>(col));
    return out + std::to_string(row + 1);
}

std::string trimmedText(const std::string& t) {
    const std::size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    return t.substr(b, t.find_last_not_of(" \t\r\n") + 1 - b);
}


// The columns and rows a sheet part's cells span, counted from its cell A1.
struct TPartExtent {
    long long cols = 0, rows = 0;
};

// The extent of a <dimension> range ("A1:J2001", or one cell "B2"); false
// when it is no range.
bool dimensionExtent(std::string_view ref, TPartExtent& e) {
    const std::size_t colon = ref.find(':');
    long long col = 0, row = 0;
    if (cellRef(colon == std::string_view::npos ? ref : ref.substr(colon + 1), col, row) != TCellRef::Valid)
        return false;
    e = {col + 1, row + 1};
    return true;
}

// What reading the sheet part hears: begin(declared, scanner) once, before
// the first cell, with the extent the part's <dimension> gives (null when
// it gives none); then cell(col, row, text) for each cell that holds a
// text, in the part's order. Either returns false to end the reading.
struct TPartReading {
    std::function<bool(const TPartExtent* declared, const TXmlScanner& part)> begin;
    std::function<bool(long long col, long long row, std::string& text)> cell;
};

// Reads the cells of the first worksheet as the part is unpacked, with
// the refusals of a damaged part, and of one whose extent runs beyond any
// sheet as soon as that shows. False when a listener ended it.
bool readSheetPart(zip_t* z, const TSharedStrings& strings, const TCellStyles& styles, int firstcol, int firstrow,
                   const TPartReading& reading) {
    bool date1904 = false;
    const std::string path = firstSheetPath(z, date1904);
    TXmlScanner x;
    if (!x.open(z, path)) throw StelkError(kNotWorkbook);
    const TReadLimits largest(static_cast<std::size_t>(TSheet::maxCells()));
    const char mark = localeDecimalSeparator();
    long long nextRow = -1, nextCol = 0, extentCols = 0, extentRows = 0;
    TPartExtent declared;
    bool haveDeclared = false, begun = false;
    auto begin = [&] {
        begun = true;
        return reading.begin(haveDeclared ? &declared : nullptr, x);
    };
    for (auto k = x.next(); k != TXmlScanner::Eof; k = x.next()) {
        if (k != TXmlScanner::Start) continue;
        if (!begun && x.name() == "dimension") {
            haveDeclared = dimensionExtent(x.attribute("ref"), declared);
            continue;
        }
        if (!begun && (x.name() == "sheetData" || x.name() == "row" || x.name() == "c") && !begin()) return false;
        if (x.name() == "row") {
            const std::string r = x.attribute("r");
            long long n = 0;
            auto [p, ec] = std::from_chars(r.data(), r.data() + r.size(), n);
            // A row without a number follows the one before.
            nextRow = ec == std::errc() && p == r.data() + r.size() && n >= 1 ? n - 1 : nextRow + 1;
            if (nextRow >= TSheet::maxCells())
                throw StelkError("Row " + leftChars(r, 40) + " of the workbook lies beyond the largest data sheet.");
            nextCol = 0;
            continue;
        }
        if (x.name() != "c") continue;
        long long col = nextCol, row = std::max(nextRow, 0LL);
        const std::string ref = x.attribute("r");
        if (!ref.empty()) {
            const TCellRef found = cellRef(ref, col, row);
            if (found == TCellRef::Beyond)
                throw StelkError("Cell " + leftChars(ref, 40) + " of the workbook lies beyond the largest data sheet.");
            if (found == TCellRef::Malformed)
                throw StelkError("The workbook names a cell '" + leftChars(ref, 40) + "', which is no cell reference.");
        }
        nextCol = col + 1;
        const std::string type = x.attribute("t"), style = x.attribute("s");
        std::string value, inlineText;
        bool haveInline = false;
        if (!x.selfClosing()) {
            int depth = 1;
            while (depth > 0) {
                const auto t = x.next();
                if (t == TXmlScanner::Eof) throw StelkError(kNotWorkbook);
                if (t == TXmlScanner::End) --depth;
                if (t != TXmlScanner::Start) continue;
                if (x.name() == "v") {
                    value = elementText(x, false);
                } else if (x.name() == "is") {
                    inlineText = unescapedText(elementText(x, true));
                    haveInline = true;
                } else if (!x.selfClosing()) {
                    ++depth;
                }
            }
        }
        std::string text;
        if (type == "s") {
            long long n = -1;
            const std::string v = trimmedText(value);
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || p != v.data() + v.size() || n < 0)
                throw StelkError("Cell " + cellName(col, row) + " of the workbook refers to shared string '" +
                                 leftChars(v, 40) + "', which is no string number.");
            if (n >= static_cast<long long>(strings.size()))
                throw StelkError("Cell " + cellName(col, row) + " of the workbook refers to shared string number " +
                                 std::to_string(n) + ", but " +
                                 (strings.size() == 0 ? std::string("the workbook has no shared strings.")
                                                      : "its table of shared strings ends at number " +
                                                            std::to_string(strings.size() - 1) + "."));
            text = strings.at(static_cast<std::size_t>(n));
        } else if (type == "inlineStr" || haveInline) {
            text = std::move(inlineText);
        } else if (type == "str" || type == "e") {
            text = std::move(value);
        } else if (type == "b") {
            text = trimmedText(value) == "1" ? "TRUE" : "FALSE";
        } else {
            double v = 0;
            text = trimmedText(value);
            if (parseNumber(text, '.', v)) {
                // A number in a date or time format is shown as the date or
                // time; one that is no date of its format stays a number.
                std::string date = serialDateText(v, styles.format(style), date1904);
                text = date.empty() ? formatGeneral(v, mark) : std::move(date);
            }
        }
        if (text.empty()) continue;
        extentCols = std::max(extentCols, firstcol + col + 1);
        extentRows = std::max(extentRows, firstrow + row + 1);
        largest.check(extentCols, extentRows);
        if (!reading.cell(col, row, text)) return false;
    }
    return begun || begin();
}

}  // namespace

namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";
// The compound-document signature of the binary workbooks.
constexpr std::string_view kCompoundSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

TZip openZip(std::string_view bytes) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) throw StelkError(kNotWorkbook);
    TZip z(zip_open_from_source(src, ZIP_RDONLY, &err));
    zip_error_fini(&err);
    if (!z) {
        zip_source_free(src);
        throw StelkError(kNotWorkbook);
    }
    return z;
}

}  // namespace

namespace {

// Lays the sheet out for a part's cells of that extent from the start cell
// on, as placeCells does for a list of them: columns named by their number,
// rows made as numbered data rows, each made once with its attribute cells.
void layExtent(TSheet& sheet, const TReadLimits& limits, const TPartExtent& e, int firstcol, int firstrow) {
    if (e.cols == 0 || e.rows == 0) return;
    const long long lastCol = firstcol + e.cols - 1, lastRow = firstrow + e.rows - 1;
    limits.check(std::max<long long>(lastCol + 1, sheet.storedColCount()),
                 std::max<long long>(lastRow + 1, sheet.rowCount()));
    sheet.storeColumns(static_cast<int>(lastCol + 1));
    ensureColumn(sheet, limits, lastCol, [](int k) { return std::to_string(k - 3); });
    if (lastRow < sheet.rowCount()) return;
    sheet.appendRows(static_cast<int>(lastRow + 1) - sheet.rowCount(), [](int r, TCell* row) {
        const std::string number = std::to_string(r - 2);
        writeDataRow(row, &number);
    });
}

// Reports how far the unpacking of the part is, every so many cells.
class TPartProgress {
public:
    void cell(const TXmlScanner& part) {
        if (++cells_ % 4096 != 0 || part.declaredBytes() == 0) return;
        reportprogress(std::min(1.0, static_cast<double>(part.readBytes()) / static_cast<double>(part.declaredBytes())));
    }

private:
    long long cells_ = 0;
};

}  // namespace

TWorkbookSheets readxlsx(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow) {
    TZip z = openZip(bytes);
    TWorkbookSheets sheets{sheetNames(z.get())};
    TSharedStrings strings;
    strings.read(z.get());
    TCellStyles styles;
    styles.read(z.get());
    const int oldRows = sheet.rowCount(), oldCols = sheet.colCount(), oldStored = sheet.storedColCount();
    // The cells go straight into place as the part is unpacked, into a
    // sheet laid out once for the extent they span: the one the part
    // declares where that is plausible (each cell of it takes several bytes
    // of the part), else the one a first reading counts. A cell outside the
    // declared extent shows that it lied: the sheet goes back to its size
    // and the cells are counted.
    TPartExtent planned, found;
    long long filled = 0;
    const TXmlScanner* part = nullptr;
    TPartProgress progress;
    auto write = [&](long long col, long long row, std::string& text) {
        if (col >= planned.cols || row >= planned.rows) return false;
        found.cols = std::max(found.cols, col + 1);
        found.rows = std::max(found.rows, row + 1);
        ++filled;
        sheet.setCell(static_cast<int>(firstcol + col), static_cast<int>(firstrow + row), std::move(text));
        progress.cell(*part);
        return true;
    };
    bool placed = false;
    {
        const TProgressPart first(0, 1);
        placed = readSheetPart(z.get(), strings, styles, firstcol, firstrow,
                               {[&](const TPartExtent* declared, const TXmlScanner& x) {
                                    part = &x;
                                    constexpr zip_uint64_t kPartBytesPerCell = 8;
                                    if (!declared || x.declaredBytes() > kMaxPartBytes ||
                                        static_cast<double>(declared->cols) * static_cast<double>(declared->rows) >
                                            static_cast<double>(x.declaredBytes() / kPartBytesPerCell))
                                        return false;
                                    planned = *declared;
                                    const long long cells = std::max(1LL, planned.cols * planned.rows);
                                    // An extent no sheet holds is no reason to
                                    // refuse cells that may lie well within it.
                                    try {
                                        layExtent(sheet, TReadLimits(static_cast<std::size_t>(cells)), planned,
                                                  firstcol, firstrow);
                                    } catch (const StelkError&) {
                                        return false;
                                    }
                                    return true;
                                },
                                write});
    }
    // The sheet as wide and long as it was, or as the cells found need.
    const auto cutTo = [&sheet](long long cols, long long rows) {
        if (sheet.rowCount() > rows) sheet.setRowCount(static_cast<int>(rows));
        if (sheet.colCount() > cols) sheet.setColCount(static_cast<int>(cols));
    };
    const auto follow = [&part](const TPartExtent*, const TXmlScanner& x) {
        part = &x;
        return true;
    };
    if (!placed) {
        cutTo(oldCols, oldRows);
        planned = found = {};
        filled = 0;
        {
            const TProgressPart counting(0, 0.5);
            readSheetPart(z.get(), strings, styles, firstcol, firstrow,
                          {follow, [&](long long col, long long row, std::string&) {
                               planned.cols = std::max(planned.cols, col + 1);
                               planned.rows = std::max(planned.rows, row + 1);
                               ++filled;
                               progress.cell(*part);
                               return true;
                           }});
        }
        const TReadLimits limits(static_cast<std::size_t>(filled));
        layExtent(sheet, limits, planned, firstcol, firstrow);
        filled = 0;
        const TProgressPart writing(0.5, 1);
        readSheetPart(z.get(), strings, styles, firstcol, firstrow, {follow, write});
    }
    // The extent of the cells really present decides the size, as checked
    // against what the file fills: a declared extent larger than that is
    // given back.
    if (found.rows == 0) {
        cutTo(oldCols, oldRows);
        return sheets;
    }
    const long long lastCol = firstcol + found.cols - 1, lastRow = firstrow + found.rows - 1;
    TReadLimits(static_cast<std::size_t>(filled))
        .check(std::max<long long>(lastCol + 1, oldStored), std::max<long long>(lastRow + 1, oldRows));
    cutTo(std::max<long long>(oldCols, lastCol + 1), std::max<long long>(oldRows, lastRow + 1));
    return sheets;
}

TWorkbookSheets readxls(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow,
                        const std::function<void(std::size_t)>& used) {
    TBinaryWorkbookCells book(bytes, localeDecimalSeparator());
    if (used) used(bytes.size());
    const TWorkbookSheets sheets{book.sheetNames()};
    if (book.filled() == 0) return sheets;
    // The extent of the cells really present decides the size, checked
    // before the sheet grows: two cells far apart make no sheet of millions.
    const long long lastCol = firstcol + book.cols() - 1, lastRow = firstrow + book.rows() - 1;
    const TReadLimits limits(static_cast<std::size_t>(book.filled()));
    limits.check(std::max<long long>(lastCol + 1, sheet.storedColCount()),
                 std::max<long long>(lastRow + 1, sheet.rowCount()));
    // The rows are laid out once, as wide as the cells need.
    sheet.storeColumns(static_cast<int>(lastCol + 1));
    ensureColumn(sheet, limits, lastCol, [](int k) { return std::to_string(k - 3); });
    // The cells come row by row: those of the rows the sheet has go into
    // place, and the rows it gains are written as they are made, each cell
    // once, from the cells of its row.
    TWorkbookCell cell;
    bool more = book.next(cell);
    const int oldRows = sheet.rowCount();
    for (; more && firstrow + cell.row < oldRows; more = book.next(cell))
        sheet.setCell(firstcol + cell.col, firstrow + cell.row, std::move(cell.text));
    if (lastRow < oldRows) return sheets;
    sheet.appendRows(static_cast<int>(lastRow + 1) - oldRows, [&](int r, TCell* row) {
        const std::string number = std::to_string(r - 2);
        writeDataRow(row, &number);
        for (; more && firstrow + cell.row == r; more = book.next(cell))
            row[firstcol + cell.col].text = std::move(cell.text);
    }, true);
    return sheets;
}

TWorkbookKind workbookKind(std::string_view bytes) {
    if (bytes.starts_with(kZipSignature)) return TWorkbookKind::Zip;
    if (bytes.starts_with(kCompoundSignature)) return TWorkbookKind::Binary;
    return TWorkbookKind::None;
}

bool startsAsWorkbook(std::string_view bytes) {
    if (workbookKind(bytes) != TWorkbookKind::None) return true;
    return !bytes.empty() && (kZipSignature.starts_with(bytes) || kCompoundSignature.starts_with(bytes));
}

std::string workbookFault(std::string_view bytes) {
    switch (workbookKind(bytes)) {
        case TWorkbookKind::Binary:
            return binaryWorkbookFault(bytes);
        case TWorkbookKind::Zip:
            try {
                const TZip z = openZip(bytes);
                return zip_name_locate(z.get(), "xl/workbook.xml", 0) < 0 ? kZipWithoutWorkbook : "";
            } catch (const StelkError& e) {
                return e.what();
            }
        default:
            return kNotWorkbook;
    }
}

TWorkbookSheets readworkbook(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow,
                             const std::function<void(std::size_t)>& used) {
    if (workbookKind(bytes) == TWorkbookKind::Binary) return readxls(bytes, sheet, firstcol, firstrow, used);
    return readxlsx(bytes, sheet, firstcol, firstrow);
}

std::string furtherSheetsNotice(const TWorkbookSheets& sheets) {
    if (sheets.names.size() < 2) return {};
    // A workbook of hundreds of sheets is told by the first few.
    constexpr std::size_t kNamed = 10;
    const auto quoted = [](const std::string& name) { return "\"" + leftChars(name, 60) + "\""; };
    const std::size_t others = sheets.names.size() - 1;
    std::string list;
    for (std::size_t k = 1; k <= others && k <= kNamed; ++k) {
        if (k > 1) list += k == others ? " and " : ", ";
        list += quoted(sheets.names[k]);
    }
    if (others > kNamed) list += " and " + groupedNumber(static_cast<long long>(others - kNamed)) + " more";
    return "The workbook holds " + std::to_string(sheets.names.size()) + " sheets, and only the first, " +
           quoted(sheets.names.front()) + ", was imported: " + list + (others == 1 ? " was" : " were") +
           " left out. To open another sheet, save it as a workbook of its own or move it to the front in a "
           "spreadsheet program.";
}

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kDocRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts around the one worksheet: content types, relationships, the
// workbook and the smallest style sheet that spreadsheet programs accept.
std::string contentTypes() {
    return std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "</Types>";
}
std::string packageRels() {
    return std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
           kDocRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}
std::string workbookPart() {
    return std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kDocRel +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}
std::string workbookRels() {
    return std::string(kXmlHead) + "<Relationships xmlns=\"" + kRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
           kDocRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kDocRel +
           "/styles\" Target=\"styles.xml\"/></Relationships>";
}
std::string stylesPart() {
    return std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMainNs +
           "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

// A cell text as XML character data. Characters that XML cannot carry
// (control characters other than TAB and the line ends) are written in the
// workbook's own _xHHHH_ escape, and a text that happens to look like such
// an escape has its "_" escaped, so that every text comes back as it was.
void appendXmlText(std::string& out, std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default: {
                const auto u = static_cast<unsigned char>(c);
                const bool looksEscaped = c == '_' && i + 6 < t.size() && t[i + 1] == 'x' && t[i + 6] == '_' &&
                                          std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                                      t.begin() + static_cast<std::ptrdiff_t>(i) + 6, [](char h) {
                                                          return std::isxdigit(static_cast<unsigned char>(h));
                                                      });
                if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || looksEscaped) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "_x%04X_", u);
                    out += buf;
                } else {
                    out += c;
                }
            }
        }
    }
}

// The worksheet part, made a few rows at a time as the zip library asks for
// it, so that the text of a large sheet is never held whole and its making
// tells how far the saving is (platform/workprogress.h). A stop asked
// meanwhile cannot unwind through the library: the source fails with the
// library's "cancelled" and says so afterwards.
class TSheetPart {
public:
    TSheetPart(const TSheet& sheet, int maxrow, int maxcol) : sheet_(sheet), maxrow_(maxrow), maxcol_(maxcol) {}
    bool stopped() const { return stopped_; }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<TSheetPart*>(self)->answer(data, len, cmd);
    }

private:
    zip_int64_t answer(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                row_ = 0;
                text_.clear();
                at_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), len);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                // The size is known only at the end: the library makes room
                // for a large part.
                zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
                if (!st) return -1;
                zip_stat_init(st);
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t read(char* out, zip_uint64_t len) {
        try {
            while (at_ == text_.size() && row_ <= maxrow_ + 1) {
                text_.clear();
                at_ = 0;
                more();
            }
        } catch (const ComputationStopped&) {
            stopped_ = true;
            zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
            return -1;
        } catch (const std::bad_alloc&) {
            zip_error_set(&error_, ZIP_ER_MEMORY, 0);
            return -1;
        }
        const std::size_t n = std::min<std::size_t>(len, text_.size() - at_);
        std::memcpy(out, text_.data() + at_, n);
        at_ += n;
        return static_cast<zip_int64_t>(n);
    }

    // The next rows: the head before row 1, the end after the last.
    void more() {
        if (row_ == 0) {
            text_ += kXmlHead;
            text_ += "<worksheet xmlns=\"";
            text_ += kMainNs;
            text_ += "\"><dimension ref=\"A1:";
            appendColumnName(text_, maxcol_ - 1);
            text_ += std::to_string(maxrow_);
            text_ += "\"/><sheetData>";
            row_ = 1;
            return;
        }
        if (row_ > maxrow_) {
            text_ += "</sheetData></worksheet>";
            ++row_;
            return;
        }
        constexpr int kPieceCells = 1 << 12;
        const int last = std::min(maxrow_, row_ + std::max(1, kPieceCells / std::max(1, maxcol_)) - 1);
        for (; row_ <= last; ++row_) appendRow(row_);
        reportprogress(static_cast<double>(last) / maxrow_);
    }

    void appendRow(int r) {
        char num[32];
        const std::string rowText = std::to_string(r);
        text_ += "<row r=\"" + rowText + "\">";
        for (int c = 1; c <= maxcol_; ++c) {
            const std::string& t = sheet_.cell(c, r);
            if (t.empty()) continue;
            text_ += "<c r=\"";
            appendColumnName(text_, c - 1);
            text_ += rowText;
            double x = 0;
            // A data cell that the analyses read as a number is a number in
            // the workbook too; names, types, colours and symbols are texts.
            if (r >= 3 && c >= 4 && cellNumber(t, x)) {
                const auto res = std::to_chars(num, num + sizeof num, x);
                text_ += "\"><v>";
                text_.append(num, res.ptr);
                text_ += "</v></c>";
            } else {
                const bool keepBlanks = std::isspace(static_cast<unsigned char>(t.front())) ||
                                        std::isspace(static_cast<unsigned char>(t.back()));
                text_ += keepBlanks ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
                appendXmlText(text_, t);
                text_ += "</t></is></c>";
            }
        }
        text_ += "</row>";
    }

    const TSheet& sheet_;
    const int maxrow_, maxcol_;
    int row_ = 0;  // the next row; 0 before the head
    std::string text_;
    std::size_t at_ = 0;
    zip_error_t error_{};
    bool stopped_ = false;
};

}  // namespace

bool writeXlsx(const TSheet& sheet, int maxrow, int maxcol, TByteTarget& target) {
    maxrow = std::min(std::max(maxrow, 2), sheet.rowCount() - 1);
    maxcol = std::min(std::max(maxcol, 3), sheet.colCount() - 1);
    const std::string parts[][2] = {{"[Content_Types].xml", contentTypes()},
                                    {"_rels/.rels", packageRels()},
                                    {"xl/workbook.xml", workbookPart()},
                                    {"xl/_rels/workbook.xml.rels", workbookRels()},
                                    {"xl/styles.xml", stylesPart()}};
    TSheetPart sheetPart(sheet, maxrow, maxcol);

    // The package is made in memory (a fraction of the sheet's text), then
    // handed on in pieces.
    const auto fail = [](const char* what) {
        throw StelkError(std::string("The workbook could not be made: ") + what);
    };
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* package = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_error_fini(&err);
    if (!package) fail("out of memory");
    zip_source_keep(package);
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> holder(package, zip_source_free);
    {
        const TProgressPart making(0, 0.9);
        zip_t* z = zip_open_from_source(package, ZIP_TRUNCATE, nullptr);
        if (!z) fail("out of memory");
        auto add = [&](const char* name, zip_source_t* src) {
            const zip_int64_t index = src ? zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                if (src) zip_source_free(src);
                const std::string why = zip_strerror(z);
                zip_discard(z);
                fail(why.c_str());
            }
            // The fastest compression: a large sheet is saved in a moment
            // and the file is still a fraction of its text.
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
        };
        for (const auto& [name, content] : parts)
            add(name.c_str(), zip_source_buffer(z, content.data(), content.size(), 0));
        add("xl/worksheets/sheet1.xml", zip_source_function(z, TSheetPart::callback, &sheetPart));
        if (zip_close(z) != 0) {
            const std::string why = zip_strerror(z);
            zip_discard(z);
            if (sheetPart.stopped()) throw ComputationStopped();
            fail(why.c_str());
        }
    }
    const TProgressPart writing(0.9, 1);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(package, &st) != 0 || zip_source_open(package) != 0) fail("out of memory");
    std::vector<char> piece(std::size_t(4) << 20);
    zip_uint64_t done = 0;
    bool written = true;
    while (written && done < st.size) {
        const zip_int64_t got = zip_source_read(package, piece.data(), piece.size());
        if (got <= 0) {
            zip_source_close(package);
            fail("out of memory");
        }
        written = target.write(std::string_view(piece.data(), static_cast<std::size_t>(got)));
        done += static_cast<zip_uint64_t>(got);
        reportprogress(static_cast<double>(done) / static_cast<double>(st.size));
    }
    zip_source_close(package);
    return written;
}

std::string xlsxBytes(const TSheet& sheet, int maxrow, int maxcol) {
    struct TCollect final : TByteTarget {
        std::string bytes;
        bool write(std::string_view b) override {
            bytes += b;
            return true;
        }
        bool restart() override {
            bytes.clear();
            return true;
        }
    } collect;
    writeXlsx(sheet, maxrow, maxcol, collect);
    return std::move(collect.bytes);
}

}  // namespace stelk::formats
