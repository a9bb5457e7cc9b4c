#include "app/formats/stelkfile.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/formats/delimited.h"
#include "app/formats/exchange.h"
#include "app/formats/nexus.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "platform/numtext.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {

constexpr TColor kBlack = 0xFF000000;
constexpr int kDefaultWidth = 80;

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

[[noreturn]] void endOfLine() { throw TLineError("the tag line ends before its closing \">\"."); }

// A cell in double quotes: the enclosing quotes removed and a doubled quote
// read as one. A text that is not wholly quoted is kept as it is.
std::string unquote(std::string_view t) {
    if (t.size() < 2 || t.front() != '"') return std::string(t);
    std::string out;
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] == '"') {
            if (i + 1 < t.size() && t[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            return i + 1 == t.size() ? out : std::string(t);
        }
        out += t[i];
    }
    return std::string(t);
}

void translateDecimal(std::string& t) {
    const char to = localeDecimalSeparator();
    const char from = to == ',' ? '.' : ',';
    std::replace(t.begin(), t.end(), from, to);
}

// Reads n tokens of a chart or panel line and checks those that the chart
// window converts, so that a broken line fails here as it would there.
void checkChartTokens(std::string_view line, std::size_t pos, int n, const std::vector<int>& integers,
                      const std::vector<int>& reals) {
    for (int k = 1; k <= n; ++k) {
        std::string t = nextoken(line, pos, true);
        if (std::find(integers.begin(), integers.end(), k) != integers.end()) toInteger(t);
        if (std::find(reals.begin(), reals.end(), k) != reals.end()) toReal(t);
    }
}

// Sheet rows carrying the standard defaults of a data row.
void defaultRow(TSheet& s, int r) {
    s.setCell(1, r, "Black");
    s.setColor(1, r, kBlack);
    s.setCell(2, r, "Dot");
    s.setCell(3, r, std::to_string(r - 2));
    for (int c = 4; c < s.colCount(); ++c) s.setCell(c, r, std::string());
}

}  // namespace

namespace {

// The first line of a file, after a byte-order mark.
std::string_view firstLine(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return bytes.substr(0, bytes.find_first_of("\r\n"));
}

}  // namespace

// The writer's first line is the type row: ":" in the corner cell and every
// cell followed by a TAB. A text that merely begins with ":" (an export of a
// sheet read from a native file, say) is no native file.
bool isstelkfile(std::string_view bytes) {
    const std::string_view l = firstLine(bytes);
    return l.size() >= 2 && l.substr(0, 2) == ":\t" && l.back() == '\t';
}

// The older variant marks its first line with a cell "." of its own; a
// first cell such as ".25" is a number.
bool isoldstelkfile(std::string_view bytes) {
    const std::string_view l = firstLine(bytes);
    return !l.empty() && l.front() == '.' && (l.size() == 1 || l[1] == ' ' || l[1] == '\t');
}

std::string nextoken(std::string_view s, std::size_t& tpos, bool transdecimal, bool* quoted) {
    if (quoted) *quoted = false;
    while (tpos < s.size() && s[tpos] == ' ') ++tpos;
    if (tpos >= s.size()) endOfLine();
    if (s[tpos] == '"') {
        const std::size_t q = s.find('"', tpos + 1);
        if (q == std::string_view::npos) endOfLine();
        std::string t(s.substr(tpos + 1, q - tpos - 1));
        tpos = q + 1;
        if (quoted) *quoted = true;
        return t;
    }
    if (s[tpos] == '>') return ">";
    const std::size_t e = s.find(' ', tpos);
    if (e == std::string_view::npos) endOfLine();
    std::string t(s.substr(tpos, e - tpos));
    tpos = e;
    if (transdecimal) translateDecimal(t);
    return t;
}

// ---- Reading ----------------------------------------------------------------

namespace {

// Calls put(col, text) for the cells of a body line: cell m (from 0) goes
// to column m + 1. A TAB where a cell would start is an empty cell that
// keeps the sheet's text, and is not handed on.
template <class Put>
void forEachBodyCell(std::string_view line, Put put) {
    const char* const s = line.data();
    const std::size_t n = line.size();
    std::size_t p = 0;
    for (int col = 1; p < n; ++col) {
        if (s[p] == '\t') {
            ++p;
            continue;
        }
        // Cells are short: a plain scan beats a library call per cell.
        std::size_t e = p + 1;
        while (e < n && s[e] != '\t') ++e;
        put(col, std::string_view(s + p, e - p));
        p = e + 1;
    }
}

// Puts the cells of body line j into the sheet; the name cell of the
// column-name row keeps the sheet's text.
void readBodyLine(std::string_view line, int j, TSheet& sheet) {
    forEachBodyCell(line, [&](int col, std::string_view text) {
        if (j == 1 && col == 3) return;
        if (text.front() == '.')
            sheet.setCell(col, j, std::string_view());
        else if (text.front() == '"')
            sheet.setCell(col, j, unquote(text));
        else
            sheet.setCell(col, j, text);
    });
}

// The same into the cells of a row just made (all empty), which a data row
// of the table owns alone.
void fillBodyRow(std::string_view line, TCell* cells) {
    forEachBodyCell(line, [cells](int col, std::string_view text) {
        if (text.front() == '"')
            cells[col].text = unquote(text);
        else if (text.front() != '.')
            cells[col].text.assign(text);
    });
}

// Cells of a body line as readBodyLine counts them.
long long bodyCells(std::string_view line) {
    const auto tabs = static_cast<long long>(std::count(line.begin(), line.end(), '\t'));
    return tabs + (line.empty() || line.back() == '\t' ? 0 : 1);
}

bool isBody(std::string_view line) { return !line.empty() && line.front() != '<'; }

}  // namespace

int readstelkfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report,
                  const std::function<void(std::size_t used)>& used) {
    std::string decoded;
    const std::string_view text = decodeTextView(bytes, decoded);
    TReadPages pages(bytes, text, decoded, used);
    const auto releaseBefore = [&pages](const char* where) { pages.before(where); };
    reportprogress(0.05);
    std::vector<std::string_view> lines;
    {
        const TProgressPart splitting(0.05, 0.15);
        lines = splitLines(text, true);
    }
    reportprogress(0.15);
    std::size_t li = 0;
    try {
        TReadLimits limits(bytes.size());

        // The size of the sheet is known before anything grows: the body
        // lines and the widest of them. The cells of each body line are
        // counted once, here, a piece of the file on each core.
        long long bodyLines = 0, widest = 0, lastBody = -1;
        std::vector<long long> cellCounts(lines.size());
        const int pieces = static_cast<int>(std::min<std::size_t>(64, lines.size() / 1024 + 1));
        auto piece = [&](int p) {
            return std::pair(lines.size() * static_cast<std::size_t>(p) / pieces,
                             lines.size() * static_cast<std::size_t>(p + 1) / pieces);
        };
        parallelfor(pieces, [&](int p) {
            for (auto [k, end] = piece(p); k < end; ++k)
                if (isBody(lines[k])) cellCounts[k] = bodyCells(lines[k]);
        });
        reportprogress(0.25);
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (isBody(lines[k])) {
                ++bodyLines;
                widest = std::max(widest, cellCounts[k]);
                lastBody = static_cast<long long>(k);
            }
        // The writer ends every cell with a TAB and every line with CR LF:
        // a last row without its line end that holds fewer cells than the
        // rows before it was cut off.
        const bool endsWithLineEnd = !text.empty() && (text.back() == '\n' || text.back() == '\r');
        if (!endsWithLineEnd && lastBody >= 0 && lastBody + 1 == static_cast<long long>(lines.size())) {
            const std::string_view last = lines.back();
            long long before = 0;
            for (std::size_t k = 0; k + 1 < lines.size(); ++k)
                before = std::max(before, cellCounts[k]);
            if (bodyLines > 1 && (last.back() != '\t' || cellCounts.back() < before)) {
                li = lines.size() - 1;
                throw TLineError("the file ends inside this row: it has been cut off.");
            }
        }
        const long long rows = std::max<long long>(bodyLines + 1, 40);
        // The cells of the table count, not the sheet's default width; the
        // rows are laid out once, as wide as the widest line, and the rows
        // the sheet gains are written as they are made.
        limits.check(std::max<long long>(widest + 1, sheet.storedColCount()),
                     std::max<long long>(rows, sheet.rowCount()));
        sheet.storeColumns(static_cast<int>(widest + 1));
        if (bodyLines > 0) limits.grow(sheet, widest + 1, 0);
        if (rows <= sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
        const int existing = sheet.rowCount();
        reportprogress(0.45);

        int j = 0, numchar = 0;
        // The body lines before the first tag line (in a file as written,
        // all of them) fill rows of their own: those of rows the sheet has
        // are read on all cores when nothing watches the sheet, those of
        // rows it gains as the rows are made. The lines from the first tag
        // line on are read one after the other.
        std::size_t firstTag = 0;
        while (firstTag < lines.size() && (lines[firstTag].empty() || lines[firstTag].front() != '<')) ++firstTag;
        std::vector<int> rowOf(firstTag, 0);
        std::vector<std::size_t> lineOf;  // of rows existing.. on
        for (std::size_t k = 0; k < firstTag; ++k)
            if (isBody(lines[k])) {
                rowOf[k] = ++j;
                if (j >= existing) lineOf.push_back(k);
                numchar = std::max(numchar, static_cast<int>(cellCounts[k]) - 3);
            }
        {
            const TProgressPart present(0.45, 0.5);
            const auto readPiece = [&](std::size_t from, std::size_t to) {
                for (std::size_t k = from; k < to; ++k)
                    if (rowOf[k] && rowOf[k] < existing) readBodyLine(lines[k], rowOf[k], sheet);
            };
            const std::size_t upto = lineOf.empty() ? firstTag : lineOf.front();
            const int runPieces = static_cast<int>(std::min<std::size_t>(64, upto / 1024 + 1));
            if (sheet.unwatched() && runPieces > 1)
                parallelfor(runPieces, [&](int p) {
                    readPiece(upto * static_cast<std::size_t>(p) / runPieces, upto * static_cast<std::size_t>(p + 1) / runPieces);
                });
            else
                readPiece(0, upto);
        }
        if (rows > existing) {
            const TProgressPart gained(0.5, 0.95);
            // One row after the other, so that the text of the rows read
            // can go every few thousand rows.
            sheet.appendRows(
                static_cast<int>(rows) - existing,
                [&](int row, TCell* cells) {
                    const auto k = static_cast<std::size_t>(row - existing);
                    if (k >= lineOf.size()) return;
                    if (k % 16384 == 0) releaseBefore(lines[lineOf[k]].data());
                    fillBodyRow(lines[lineOf[k]], cells);
                },
                true);
            if (firstTag < lines.size()) releaseBefore(lines[firstTag].data());
        }
        // The rest of the work goes with the lines read.
        const TProgressPart filling(0.95, 1.0);
        const auto linesRead = [n = static_cast<double>(std::max<std::size_t>(lines.size(), 1))](double k) {
            reportprogress(k / n);
        };
        bool decimalsSeen = false, polygonSeen = false;
        // The polygon lines, to be checked against the landmarks that the
        // sheet's columns can hold once every row is read.
        std::vector<std::size_t> polygonLines;
        // Leaves are looked up among the row names; the index is made once
        // and again only after a body line has changed the names.
        std::optional<TTaxonIndex> taxa;
        for (li = firstTag; li < lines.size(); ++li) {
            const std::string_view line = lines[li];
            if (li % 4096 == 0) linesRead(static_cast<double>(li));
            if (line.empty()) continue;
            if (line.front() != '<') {
                ++j;
                const int m = static_cast<int>(cellCounts[li]);
                limits.grow(sheet, static_cast<long long>(m) + 1, 0);
                readBodyLine(line, j, sheet);
                numchar = std::max(numchar, m - 3);
                taxa.reset();
                continue;
            }

            if (startsWith(line, "<image")) {
                const char n = line.size() > 7 ? line[7] : ' ';
                if (n < '1' || n > '8') throw TLineError("the image number is not one of 1 to 8.");
                const int k = n - '0';
                parts.imagenames[k] = line.size() > 9 ? std::string(line.substr(9)) : std::string();
                report.imageread[k] = true;
            } else if (startsWith(line, "<decimals>")) {
                parts.decimalsindex = toInteger(line.substr(10));
                decimalsSeen = true;
            } else if (startsWith(line, "<decimalsep>")) {
                parts.decimalsep = toInteger(line.substr(12));
            } else if (startsWith(line, "<colwidths")) {
                std::size_t pos = 10;
                for (int k = 1;; ++k) {
                    const std::string t = nextoken(line, pos, true);
                    if (t == ">") break;
                    const double w = std::clamp(std::trunc(toReal(t)), 0.0, 100000.0);
                    sheet.setColWidth(k + 3, static_cast<int>(w));
                }
            } else if (startsWith(line, "<stratchart")) {
                // Chart height, bottom and top level, depths, font, font
                // size, tick count.
                checkChartTokens(line, 11, 7, {7}, {6});
                parts.chartlines.assign(1, std::string(line));
            } else if (startsWith(line, "<stratpanel")) {
                // Panels belong to a chart that holds columns; without one
                // the line means nothing.
                if (!parts.chartlines.empty()) {
                    checkChartTokens(line, 11, 9, {3, 4, 5, 6}, {});
                    parts.chartlines.emplace_back(line);
                }
            } else if (startsWith(line, "<polygon")) {
                if (!polygonSeen) parts.landmarkpolygons.clear();
                polygonSeen = true;
                std::vector<int> polygon;
                std::size_t pos = 9;
                for (std::string t = nextoken(line, pos, false); t != ">"; t = nextoken(line, pos, false))
                    polygon.push_back(toInteger(t));
                parts.landmarkpolygons.push_back(std::move(polygon));
                polygonLines.push_back(li);
            } else if (startsWith(line, "<tree")) {
                std::size_t pos = 6;
                nextoken(line, pos, false);  // the tree's number
                nextoken(line, pos, false);  // "="
                if (!taxa) taxa.emplace(sheet);
                auto tree = std::make_shared<treeT>();
                tree->root = readtreenodestelk(*taxa, line, pos, nullptr, numchar, limits, report.messages);
                for (std::string t = nextoken(line, pos, false); t != ">"; t = nextoken(line, pos, false))
                    if (t == ")" || t == "(") throw TLineError("the tree has a '" + t + "' too many.");
                parts.trees.push_back(tree);
            }
        }

        // A short file still gives a sheet of 39 data rows.
        for (int r = std::max(static_cast<int>(bodyLines) + 1, 3); r <= 39 && r < sheet.rowCount(); ++r)
            defaultRow(sheet, r);
        if (!decimalsSeen) parts.decimalsindex = -1;
        // A polygon naming a landmark the data cannot hold (two coordinates
        // each at the least) is kept as written, so that saving does not
        // lose it, and said: no landmark of the data stands where it points.
        TNoticeTally polygonsBeyond("polygon", "polygons");
        const int landmarks = numchar / 2;
        for (std::size_t k = 0; k < polygonLines.size(); ++k) {
            const std::vector<int>& polygon = parts.landmarkpolygons[k];
            const auto beyond =
                std::find_if(polygon.begin(), polygon.end(), [&](int n) { return n < 1 || n > landmarks; });
            if (beyond == polygon.end()) continue;
            polygonsBeyond.add(static_cast<long long>(polygonLines[k]) + 1, [&] {
                return "landmark polygon " + std::to_string(k + 1) + " names landmark " + std::to_string(*beyond) +
                       ", and the " + std::to_string(numchar) + " data columns hold " + std::to_string(landmarks) +
                       " landmarks at most: it is kept as written.";
            });
        }
        polygonsBeyond.report(report);
        return 0;
    } catch (const TLineError& e) {
        refuseAt(static_cast<long long>(li) + 1, e.what());
    }
}

namespace {

const struct {
    const char* symbol;
    const char* colour;
} kOldCodes[16] = {{"Dot", "Black"},         {"Plus", "Red"},         {"Square", "Blue"},
                   {"X", "Green"},           {"Triangle", "Aqua"},    {"O", "Purple"},
                   {"Diamond", "Lime"},      {"Dash", "Olive"},       {"Bar", "Maroon"},
                   {"Fill square", "Fuchsia"}, {"Star", "Navy"},      {"Oval", "Teal"},
                   {"Fill triang", "Yellow"}, {"Inv. triang", "Gray"}, {"Fill inv. tri", "SkyBlue"},
                   {"Fill diamond", "Silver"}};

const char* const kOldTypes[5] = {"-", "Ordinal", "Nominal", "Binary", "String"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Cells separated by runs of blanks and TABs; a quoted cell runs to the next
// TAB, blanks included.
std::vector<std::string> oldCells(std::string_view line) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (true) {
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size()) break;
        std::size_t q;
        if (line[p] == '"') {
            q = line.find('\t', p);
        } else {
            q = line.find_first_of(" \t", p);
        }
        if (q == std::string_view::npos) q = line.size();
        std::string_view cell = line.substr(p, q - p);
        while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
        out.push_back(cell.front() == '.' ? std::string() : unquote(cell));
        p = q;
    }
    return out;
}

}  // namespace

int readoldstelkfile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport&) {
    const std::string text = decodeText(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    TReadLimits limits(bytes.size());
    const long long rows = static_cast<long long>(lines.size()) + 2;
    // The widest line sets the columns: the table is refused, or laid out
    // once, before a row of it is read.
    long long widest = 0;
    for (std::string_view line : lines) widest = std::max<long long>(widest, static_cast<long long>(oldCells(line).size()));
    limits.check(std::max<long long>(widest + 3, sheet.storedColCount()), rows);
    sheet.storeColumns(static_cast<int>(widest + 3));
    if (rows > sheet.rowCount())
        limits.grow(sheet, 0, rows);
    else
        sheet.setRowCount(static_cast<int>(rows));

    for (std::size_t i = 1; i <= lines.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::vector<std::string> cells = oldCells(lines[i - 1]);
        limits.grow(sheet, static_cast<long long>(cells.size()) + 3, 0);
        for (std::size_t m = 0; m < cells.size(); ++m) {
            std::string cell = cells[m];
            const int col = static_cast<int>(m) + 3;
            if (i == 1 && m == 0) continue;  // the "." that marks the format
            if (i == 1) {
                // "_N?name": N sets the column type.
                if (cell.size() >= 3 && cell[0] == '_' && isDigit(cell[1])) {
                    const int code = cell[1] - '0';
                    if (code <= 4) sheet.setCell(col, 1, kOldTypes[code]);
                    cell = leftChars(std::string_view(cell).substr(3), 256);
                }
            } else if (m == 0) {
                // "_NN?name" or "_N?name": the code sets symbol and colour.
                if (cell.size() >= 3 && cell[0] == '_' && isDigit(cell[1])) {
                    const bool two = isDigit(cell[2]) && cell.size() >= 4;
                    const int code = two ? (cell[1] - '0') * 10 + (cell[2] - '0') : cell[1] - '0';
                    if (code <= 15) {
                        sheet.setCell(2, row, kOldCodes[code].symbol);
                        sheet.setCell(1, row, kOldCodes[code].colour);
                    }
                    cell = leftChars(std::string_view(cell).substr(two ? 4 : 3), 256);
                }
            }
            sheet.setCell(col, row, std::move(cell));
        }
    }
    return 0;
}

// ---- Writing ----------------------------------------------------------------

namespace {

int highestTaxon(const nodeT* n) {
    int best = 0;
    std::vector<const nodeT*> todo;
    if (n) todo.push_back(n);
    while (!todo.empty()) {
        const nodeT* x = todo.back();
        todo.pop_back();
        if (x->left) {
            todo.push_back(x->left);
            if (x->right) todo.push_back(x->right);
        } else {
            best = std::max(best, x->taxon);
        }
    }
    return best;
}

// A cell as the reader will get it back: a text that begins with "." (which
// the reader empties) or with a quote (which it unquotes) is written in
// quotes; an empty column name is written as an empty quoted text, because
// an empty cell would leave the new sheet's letter there; a line may not
// begin with "<" (a tag line). TABs and line ends cannot live in a line of
// cells and become blanks.
void appendCell(std::string& out, const std::string& text, int col, int row) {
    const bool quote = (!text.empty() && (text.front() == '.' || text.front() == '"' || (col == 1 && text.front() == '<'))) ||
                       (text.empty() && row == 2 && col >= 4);
    // Every character is looked at once, without a branch per character:
    // this test runs over the whole text of the sheet.
    bool breaks = false;
    for (const char c : text) breaks |= (c == '\t') | (c == '\r') | (c == '\n');
    // Nearly every cell is written as it stands.
    if (!quote && !breaks) {
        out += text;
        return;
    }
    std::string t = text;
    for (char& c : t)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    if (quote)
        appendQuoted(out, t);
    else
        out += t;
}

// The text is handed on in pieces of about this size, each ending at the
// end of a cell, so that no character is cut in two.
constexpr std::size_t kPiece = std::size_t(1) << 18;

void appendRow(std::string& out, const TSheet& sheet, int r, int maxcol) {
    for (int c = 1; c <= maxcol; ++c) {
        if (r == 1 && c == 1)
            out += ':';
        else
            appendCell(out, sheet.cell(c, r), c, r);
        out += '\t';
    }
    out += "\r\n";
}

}  // namespace

void writeStelkText(const TSheet& sheet, int maxrow, int maxcol, const TDocumentParts& parts, const TTextSink& sink) {
    // A document without data still writes its attribute rows, so that it
    // opens as a native file; rows named by tree leaves are written too, so
    // that the leaves find their names again.
    const int lastColumn = maxcol;
    maxrow = std::max(maxrow, 2);
    maxcol = std::max(maxcol, 3);
    for (const treeP& t : parts.trees)
        if (t) maxrow = std::max(maxrow, std::min(highestTaxon(t->root) + 2, sheet.rowCount() - 1));

    std::string out;
    out.reserve(kPiece + 4096);
    auto flush = [&](bool whenFull) {
        if (out.empty() || (whenFull && out.size() < kPiece)) return;
        sink(out);
        out.clear();
    };
    writerows(1, maxrow, maxcol, [&](std::string& text, int r) { appendRow(text, sheet, r, maxcol); }, sink);
    for (int n = 1; n <= 8; ++n)
        if (!parts.imagenames[n].empty()) out += "<image " + std::to_string(n) + ">" + parts.imagenames[n] + "\r\n";
    if (parts.decimalsindex != -1) out += "<decimals>" + std::to_string(parts.decimalsindex) + "\r\n";
    if (parts.decimalsep != 0) out += "<decimalsep>" + std::to_string(parts.decimalsep) + "\r\n";
    for (const std::string& l : parts.chartlines) out += l + "\r\n";
    for (const std::vector<int>& polygon : parts.landmarkpolygons) {
        out += "<polygon ";
        for (int k : polygon) out += std::to_string(k) + " ";
        out += ">\r\n";
        flush(true);
    }
    bool otherWidth = false;
    for (int c = 4; c <= lastColumn; ++c) otherWidth = otherWidth || sheet.colWidth(c) != kDefaultWidth;
    if (otherWidth) {
        out += "<colwidths ";
        for (int c = 4; c <= lastColumn; ++c) out += std::to_string(sheet.colWidth(c)) + " ";
        out += ">\r\n";
    }
    int n = 0;
    for (const treeP& t : parts.trees) {
        if (!t || !t->root) continue;
        out += "<tree " + std::to_string(++n) + " = ";
        writenexusnode(sheet, out, t->root, true);
        out += " >\r\n";
        flush(true);
    }
    flush(false);
}

std::string stelkFileText(const TSheet& sheet, int maxrow, int maxcol, const TDocumentParts& parts) {
    std::string text;
    writeStelkText(sheet, maxrow, maxcol, parts, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace stelk::formats
