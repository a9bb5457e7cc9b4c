#include "app/formats/ntsys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"

namespace stelk::formats {

namespace {

bool isNtsysSep(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Sets the sheet to exactly rows data rows and cols data columns. Rows that
// are added get the standard attributes and their number as name; columns
// type "-" and no name.
void exactSize(TSheet& sheet, const TReadLimits& limits, long long rows, long long cols) {
    const long long wantRows = rows + 3, wantCols = cols + 4;
    limits.check(wantCols, wantRows);
    if (wantRows < sheet.rowCount()) sheet.setRowCount(static_cast<int>(wantRows));
    if (wantCols < sheet.colCount()) sheet.setColCount(static_cast<int>(wantCols));
    // The rows are laid out once, as wide as the matrix, before they grow.
    sheet.storeColumns(static_cast<int>(wantCols));
    ensureRow(sheet, limits, wantRows - 1, true);
    ensureColumn(sheet, limits, wantCols - 1);
}

// The lines of a file with a reading position, for formats whose values may
// run on over several lines.
class TLineCursor {
public:
    explicit TLineCursor(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}
    bool atEnd() const { return li_ >= lines_.size(); }
    // Moves to the start of the next line that is neither a comment nor
    // empty; false at the end of the file.
    bool takeLine() {
        while (li_ < lines_.size()) {
            const std::string_view l = lines_[li_];
            if (!l.empty() && l.front() != '"' && l.front() != '\'') {
                p_ = 0;
                return true;
            }
            ++li_;
        }
        return false;
    }
    void nextLine() {
        ++li_;
        p_ = 0;
    }
    std::string_view line() const { return lines_[li_]; }
    // The 1-based number of the current line, for messages.
    long long number() const { return static_cast<long long>(li_) + 1; }
    std::size_t& pos() { return p_; }
    // The next token of the current line, blanks and commas skipped; empty
    // when the line is used up. sepFollows: the token did not end the line.
    std::string tokenInLine(bool* sepFollows = nullptr) {
        const std::string_view l = line();
        while (p_ < l.size() && isNtsysSep(l[p_])) ++p_;
        const std::size_t b = p_;
        while (p_ < l.size() && !isNtsysSep(l[p_])) ++p_;
        if (sepFollows) *sepFollows = p_ < l.size();
        return std::string(l.substr(b, p_ - b));
    }
    // The next token, taking further lines (comments included) as needed;
    // false at the end of the file.
    bool token(std::string& out) {
        while (li_ < lines_.size()) {
            out = tokenInLine();
            if (!out.empty()) return true;
            nextLine();
        }
        return false;
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t li_ = 0, p_ = 0;
};

std::string formatPoint(double x) { return formatGeneral(x, '.'); }

// The tokens that remain on the current line: values or labels beyond what
// the header promises.
long long tokensLeftInLine(TLineCursor& cur) {
    long long n = 0;
    while (!cur.tokenInLine().empty()) ++n;
    return n;
}

}  // namespace

int readntsysfile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report) {
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    const std::vector<std::string_view> lines = splitLines(text);
    TLineCursor cur(lines);
    const long long lastLine = std::max<long long>(static_cast<long long>(lines.size()), 1);
    // A file that does not follow the grammar goes to the text import, after
    // the user has been told where and why.
    auto decline = [&](long long line, const std::string& what) {
        report.messages.push_back("Line " + std::to_string(std::min(line, lastLine)) + ": " + what);
        return 1;
    };
    try {
        TReadLimits limits(bytes.size());

        if (!cur.takeLine()) return 0;  // no header: an empty sheet
        // Header: type, rows with their label mode, columns with theirs, and the
        // missing-value code.
        const long long headerLine = cur.number();
        std::string fields[3];
        for (std::string& f : fields) {
            bool sep = false;
            f = cur.tokenInLine(&sep);
            if (f.empty() || !sep)
                return decline(headerLine,
                               "this is no NTSYS header: it must hold the matrix type, the numbers of rows and "
                               "columns and the missing-value code.");
        }
        const int type = toInteger(fields[0]);
        if (type < 1 || type > 3) return decline(headerLine, "the matrix type " + fields[0] + " is not 1, 2 or 3.");
        const bool symmetric = type != 1;
        char rowMode = 0, colMode = 0;
        std::string rowField = fields[1], colField = fields[2];
        const char rl = static_cast<char>(upperAscii(rowField.substr(rowField.size() - 1))[0]);
        if (rl == 'B' || rl == 'E' || rl == 'L') {
            rowMode = rl;
            rowField.pop_back();
        }
        if (upperAscii(colField.substr(colField.size() - 1)) == "L") {
            colMode = 'L';
            colField.pop_back();
        }
        const int rows = toInteger(rowField), cols = toInteger(colField);
        if (rows < 0 || cols < 0)
            return decline(headerLine, "the numbers of rows and columns of the header cannot be negative.");
        // The rest of the line is the missing-value code; the files this program
        // writes put a flag before it ("1 -9999"), which is read too.
        std::vector<std::string> rest;
        for (std::string t = cur.tokenInLine(); !t.empty(); t = cur.tokenInLine()) rest.push_back(t);
        int code = 0;
        if (rest.size() >= 2)
            code = toInteger(rest[0]) != 0 ? toInteger(rest[1]) : 0;
        else
            code = toInteger(rest.empty() ? std::string_view() : std::string_view(rest[0]));
        const std::string missingText = std::to_string(code);
        cur.nextLine();

        // Every matrix row starts on a line of its own and every value takes
        // a character and a separator: a header that promises more than the
        // file can hold is refused before the sheet grows. Columns that no
        // row fills (a matrix of no rows, or a symmetric one, whose rows
        // decide its width) would still each take a column of the sheet:
        // no file holds fewer bytes than its matrix has columns.
        const long long values = symmetric ? static_cast<long long>(rows) * (rows + 1) / 2
                                           : static_cast<long long>(rows) * cols;
        if (rows > static_cast<long long>(lines.size()) - headerLine || values > static_cast<long long>(text.size() / 2) + 1 ||
            cols > static_cast<long long>(text.size()))
            return decline(headerLine, "the header promises " + std::to_string(rows) + " rows and " +
                                           std::to_string(cols) + " columns, more than the file holds.");

        // A symmetric matrix mirrors every row into a column, so it has as many
        // columns as rows whatever the header says.
        const long long sheetCols = symmetric ? std::max(rows, cols) : cols;
        exactSize(sheet, limits, rows, sheetCols);

        auto labelLine = [&](bool rowLabels) -> std::string {
            if (!cur.takeLine()) return std::string();  // the file ends: the matrix rows will say so
            const int n = rowLabels ? rows : cols;
            const std::string which = "the line of " + std::string(rowLabels ? "row" : "column") + " labels holds ";
            for (int k = 1; k <= n; ++k) {
                const std::string label = cur.tokenInLine();
                if (label.empty())
                    return which + std::to_string(k - 1) + " of the " + std::to_string(n) + " labels the header promises.";
                if (rowLabels || symmetric) sheet.setCell(3, k + 2, label);
                if (!rowLabels || symmetric) sheet.setCell(k + 3, 2, label);
            }
            if (const long long more = tokensLeftInLine(cur))
                return which + std::to_string(n + more) + " labels, more than the " + std::to_string(n) +
                       " the header promises.";
            cur.nextLine();
            return std::string();
        };
        if (rowMode == 'L') {
            const std::string fault = labelLine(true);
            if (!fault.empty()) return decline(cur.number(), fault);
            rowMode = 0;
        }
        if (colMode == 'L') {
            const std::string fault = labelLine(false);
            if (!fault.empty()) return decline(cur.number(), fault);
        }

        // Rows beyond the declared count have no place in the sheet and are
        // left unread.
        for (int i = 1; i <= rows; ++i) {
            if (!cur.takeLine())
                return decline(lastLine, "the file ends after " + std::to_string(i - 1) + " of the " +
                                             std::to_string(rows) + " matrix rows the header promises.");
            const std::string row = "matrix row " + std::to_string(i);
            if (rowMode == 'B') {
                bool sep = false;
                const std::string label = cur.tokenInLine(&sep);
                if (label.empty() || !sep) return decline(cur.number(), "the label of " + row + " is not followed by its values.");
                sheet.setCell(3, i + 2, label);
            }
            const int n = symmetric ? i : cols;
            std::string value;
            for (int k = 1; k <= n; ++k) {
                if (!cur.token(value))
                    return decline(lastLine, "the file ends inside " + row + ", after " + std::to_string(k - 1) +
                                                 " of its " + std::to_string(n) + " values.");
                if (code != 0 && value == missingText) value = "?";
                sheet.setCell(k + 3, i + 2, value);
                if (symmetric) sheet.setCell(i + 3, k + 2, value);
            }
            if (rowMode == 'E') {
                const std::string label = cur.tokenInLine();
                if (label.empty()) return decline(cur.number(), row + " has no label at its end.");
                sheet.setCell(3, i + 2, label);
            }
            if (const long long more = tokensLeftInLine(cur))
                return decline(cur.number(), row + " has " + std::to_string(n + more) + " values, more than the " +
                                                 std::to_string(n) + " the header promises.");
            cur.nextLine();
        }
        // A complete matrix may be followed by another: only the first is
        // read, and the user is told where the rest begins.
        if (cur.takeLine())
            report.messages.push_back("Line " + std::to_string(cur.number()) + ": the file goes on after the " +
                                      std::to_string(rows) +
                                      " matrix rows the header promises; this line and those after it were not read.");
        return 0;
    } catch (const TLineError& e) {
        refuseAt(std::min(cur.number(), lastLine), e.what());
    }
}

int readphylipfile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report) {
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    const std::vector<std::string_view> lines = splitLines(text);
    int at = 1;  // the line being read
    try {
        TReadLimits limits(bytes.size());

        std::vector<std::string> head;
        if (!lines.empty()) {
            std::string_view l = lines[0];
            std::size_t p = 0;
            for (int k = 0; k < 2; ++k) {
                while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
                const std::size_t b = p;
                while (p < l.size() && l[p] != ' ' && l[p] != '\t') ++p;
                if (p > b) head.emplace_back(l.substr(b, p - b));
            }
        }
        if (head.size() < 2) throw TLineError("the first line does not begin with the numbers of taxa and characters.");
        const int taxa = toInteger(head[0]), nchar = toInteger(head[1]);
        if (taxa < 0 || nchar < 0) {
            report.messages.push_back("Line 1: the numbers of taxa and characters cannot be negative.");
            return 1;
        }
        // Each taxon line holds every character, so the taxa bound them; a
        // file of no taxa still makes a column of each.
        if (static_cast<std::size_t>(nchar) > text.size()) {
            report.messages.push_back("Line 1: the first line promises " + std::to_string(nchar) +
                                      " characters, more than the file holds.");
            return 1;
        }

        // Every taxon line is looked at before the sheet grows: a file cut
        // short or with a short line is no PHYLIP file as it stands, and the
        // user is told so before the text import takes it over. Characters
        // beyond the promised ones are not read, and said.
        TNoticeTally longLines("taxon", "taxa");
        for (int i = 1; i <= taxa; ++i) {
            at = i + 1;
            if (static_cast<std::size_t>(i) >= lines.size()) {
                report.messages.push_back("Line " + std::to_string(lines.size()) + ": the file ends after " +
                                          std::to_string(i - 1) + " of the " + std::to_string(taxa) +
                                          " taxa that its first line promises.");
                return 1;
            }
            const std::string_view line = lines[static_cast<std::size_t>(i)];
            // Characters, not bytes; blanks after the states are no surplus.
            const std::size_t have = characterCount(line), held = characterCount(trimRightView(line));
            const std::string taxon = "Line " + std::to_string(at) + ": taxon '" + trimRight(leftChars(line, 10)) + "' has ";
            if (have < 10 + static_cast<std::size_t>(nchar)) {
                report.messages.push_back(taxon + std::to_string(have > 10 ? have - 10 : 0) + " of the " +
                                          std::to_string(nchar) + " characters that the first line promises.");
                return 1;
            }
            if (held > 10 + static_cast<std::size_t>(nchar))
                longLines.add(at, [&] {
                    return "taxon '" + trimRight(leftChars(line, 10)) + "' has " + std::to_string(held - 10) +
                           " characters, more than the " + std::to_string(nchar) +
                           " that the first line promises: only the first " + std::to_string(nchar) +
                           " were read.";
                });
        }
        longLines.report(report);
        // Further data sets may follow the first; only the first is read,
        // and the user is told where the rest begins.
        for (std::size_t l = static_cast<std::size_t>(taxa) + 1; l < lines.size(); ++l) {
            if (trimmedView(lines[l]).empty()) continue;
            report.messages.push_back("Line " + std::to_string(l + 1) + ": the file goes on after the " +
                                      std::to_string(taxa) +
                                      " taxa that its first line promises; this line and those after it were not read.");
            break;
        }

        exactSize(sheet, limits, taxa, nchar);
        for (int c = 4; c < nchar + 4; ++c) {
            const std::string name = std::to_string(c - 3);
            setDataColumn(sheet, c, &name);
        }
        for (int r = 3; r < taxa + 3; ++r) setDataRow(sheet, r);

        for (int i = 1; i <= taxa; ++i) {
            const std::string_view line = lines[static_cast<std::size_t>(i)];
            int k = -9;  // the ten characters of the name come first
            std::size_t nameEnd = 0;
            forEachCharacter(line, [&](std::string_view ch) {
                if (k <= 0)
                    nameEnd += ch.size();
                else if (k <= nchar)
                    sheet.setCell(k + 3, i + 2, ch);
                ++k;
            });
            sheet.setCell(3, i + 2, trimRight(line.substr(0, nameEnd)));
        }
        return 0;
    } catch (const TLineError& e) {
        refuseAt(at, e.what());
    }
}

namespace {

// A name as an NTSYS label that reads back as one label: blanks, commas,
// TABs and line ends separate labels, so each becomes "_"; a label that
// begins with a quote would make its line a comment, so it gets "_" in
// front; an empty name, which would leave its line a label short, is
// written as its number.
std::string ntsysLabel(const std::vector<std::string>& names, std::size_t k) {
    std::string label = k < names.size() ? names[k] : std::string();
    for (char& c : label)
        if (static_cast<unsigned char>(c) < ' ' || isNtsysSep(c)) c = '_';
    if (label.empty()) return std::to_string(k + 1);
    if (label.front() == '"' || label.front() == '\'') label.insert(0, "_");
    return label;
}

// The missing-value code: -9999, unless a value of the matrix is that
// number, which would read back as missing; then another that none is.
std::optional<int> missingCode(const TarrayDD& values) {
    bool anyMissing = false;
    std::unordered_set<double> whole;
    for (std::size_t i = 1; i <= values.rows(); ++i)
        for (std::size_t j = 1; j <= values.cols(); ++j) {
            const double v = values[i][j];
            if (ismissing(v))
                anyMissing = true;
            else if (v < 0 && v == std::trunc(v) && v >= std::numeric_limits<int>::min())
                whole.insert(v);
        }
    if (!anyMissing) return std::nullopt;
    int code = -9999;
    while (whole.count(code) > 0) --code;
    return code;
}

}  // namespace

std::string ntsysText(const std::vector<std::string>& rownames, const std::vector<std::string>& colnames,
                      const TarrayDD& values) {
    const std::size_t nr = values.rows(), nc = values.cols();
    const std::optional<int> code = missingCode(values);
    const std::string missingText = code ? std::to_string(*code) : std::string();
    TLineWriter w;
    w.line("1 " + std::to_string(nr) + "B " + std::to_string(nc) + "L " + (code ? "1 " + missingText : "0"));
    for (std::size_t j = 0; j < nc; ++j) w.add(ntsysLabel(colnames, j) + " ");
    w.end();
    TCellProgress progress(static_cast<double>(nr) * static_cast<double>(nc));
    for (std::size_t i = 1; i <= nr; ++i) {
        progress.add(static_cast<double>(nc));
        w.add(ntsysLabel(rownames, i - 1) + " ");
        for (std::size_t j = 1; j <= nc; ++j) w.add((ismissing(values[i][j]) ? missingText : formatPoint(values[i][j])) + " ");
        w.end();
    }
    return w.text();
}

}  // namespace stelk::formats
