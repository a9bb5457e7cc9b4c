#include "app/formats/delimited.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/formats/document.h"
#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"

namespace stelk::formats {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The characters that end a field under each separator: the separator and
// the line ends.
struct TFieldEnds {
    std::array<bool, 256> at{};
    constexpr TFieldEnds(char separator, bool blanks) {
        at['\r'] = at['\n'] = true;
        at[static_cast<unsigned char>(separator)] = true;
        if (blanks) at[' '] = at['\t'] = true;
    }
};
constexpr TFieldEnds kEndsTab('\t', false), kEndsComma(',', false), kEndsBlank(' ', true);

struct TSplitter {
    std::string_view text;
    bool final;
    const TDelimited& rules;

    bool isSeparator(char c) const {
        switch (rules.separator) {
            case TImportSeparator::Tab:
                return c == '\t';
            case TImportSeparator::Comma:
                return c == ',';
            case TImportSeparator::Whitespace:
                return isBlank(c);
        }
        return false;
    }

    // The first character from i on that is no blank, or no blank that
    // merely fills a field (a TAB separates under the TAB separator).
    std::size_t afterLeadingBlanks(std::size_t i) const {
        while (i < text.size() && isBlank(text[i]) && !isSeparator(text[i])) ++i;
        return i;
    }

    // The end of the quoted part that begins at i (on the quote): the
    // position after the closing quote, with the content in out. npos when
    // the text ends first.
    std::size_t quoted(std::size_t i, std::string& out) const {
        out.clear();
        for (std::size_t j = i + 1; j < text.size(); ++j) {
            if (text[j] != '"') {
                out += text[j];
                continue;
            }
            if (j + 1 == text.size() && !final) return std::string_view::npos;  // "" may follow
            if (j + 1 < text.size() && text[j + 1] == '"') {
                out += '"';
                ++j;
                continue;
            }
            return j + 1;
        }
        return std::string_view::npos;
    }
};

}  // namespace

TRecordStatus nextRecord(std::string_view text, std::size_t& pos, bool final, const TDelimited& rules,
                         std::vector<std::string>& fields, std::size_t maxFields) {
    fields.clear();
    if (pos >= text.size()) return final ? TRecordStatus::End : TRecordStatus::NeedMore;
    const TSplitter sp{text, final, rules};
    const bool whitespace = rules.separator == TImportSeparator::Whitespace;
    // The one test the scan of a field makes for every character: a look
    // into the table of the characters that end a field.
    const std::array<bool, 256>& ends = rules.separator == TImportSeparator::Tab     ? kEndsTab.at
                                        : rules.separator == TImportSeparator::Comma ? kEndsComma.at
                                                                                     : kEndsBlank.at;
    const auto endsField = [&ends](char c) { return ends[static_cast<unsigned char>(c)]; };
    std::size_t i = pos;
    bool endedBySeparator = false;
    std::string field;
    while (true) {
        // At the start of a field.
        if (whitespace)
            while (i < text.size() && isBlank(text[i])) ++i;
        if (i >= text.size() && !final) return TRecordStatus::NeedMore;
        if (i >= text.size() || isLineEnd(text[i])) break;
        if (fields.size() >= maxFields)
            throw StelkError(std::string(kTooLarge) + " One of its lines holds more than the " +
                             groupedNumber(static_cast<long long>(maxFields)) + " columns a sheet holds.");

        field.clear();
        bool quotedPart = false;
        // Under the import's rules a quoted field may follow blanks, as in
        // "Smith, J.", "a, b" written with a blank after each comma; the
        // blanks go with the quotes around the field.
        const std::size_t quote = rules.importRules ? sp.afterLeadingBlanks(i) : i;
        if (quote < text.size() && text[quote] == '"') {
            const std::size_t after = sp.quoted(quote, field);
            if (after != std::string_view::npos) {
                i = after;
                quotedPart = true;
            } else if (!final) {
                return TRecordStatus::NeedMore;
            } else {
                field.clear();
            }
            // A quote that is never closed is an ordinary character.
        }
        // The unquoted field, or what follows the closing quote, found
        // first and then taken whole: a table of millions of cells is
        // mostly such fields.
        const std::size_t start = i;
        while (i < text.size() && !endsField(text[i])) ++i;
        if (i >= text.size() && !final) return TRecordStatus::NeedMore;
        std::size_t end = i;
        if (rules.importRules)
            while (end > start && isBlank(text[end - 1])) --end;
        if (quotedPart) {
            // Blanks that end the quoted part itself stay.
            field.append(text.substr(start, end - start));
            fields.push_back(field);
        } else {
            fields.emplace_back(text.substr(start, end - start));
        }
        endedBySeparator = i < text.size() && sp.isSeparator(text[i]);
        if (!endedBySeparator) break;
        ++i;
        if (whitespace) {
            // A run of blanks is one separator; blanks that end the line
            // open no field.
            while (i < text.size() && isBlank(text[i])) ++i;
            if (i >= text.size() && !final) return TRecordStatus::NeedMore;
            if (i >= text.size() || isLineEnd(text[i])) {
                endedBySeparator = false;
                break;
            }
        }
    }
    // Outside the import's rules a separator at the end of the row opens one
    // more, empty field, and an empty line is one empty field.
    if (!rules.importRules && (endedBySeparator || fields.empty())) fields.emplace_back();
    // The line end: CR LF is one.
    if (i < text.size()) {
        if (text[i] == '\r' && i + 1 == text.size() && !final) return TRecordStatus::NeedMore;
        i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    }
    pos = i;
    return TRecordStatus::Record;
}

std::vector<std::vector<std::string>> splitRecords(std::string_view text, const TDelimited& rules) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (nextRecord(text, pos, true, rules, fields, static_cast<std::size_t>(kMaxSheetColumns)) ==
           TRecordStatus::Record)
        rows.push_back(fields);
    return rows;
}

namespace {
// The position of the quote that closes the quoted part opening at i, a
// doubled quote inside being one quote; npos when the text ends first.
std::size_t closingQuote(std::string_view text, std::size_t i) {
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] != '"') continue;
        if (j + 1 < text.size() && text[j + 1] == '"') {
            ++j;
            continue;
        }
        return j;
    }
    return std::string_view::npos;
}

// The first 20 rows of a text that hold anything, each with its quoted
// parts put as one letter: a quoted part runs over separators and line ends
// as the import reads it, so that neither a comma in a name nor a line
// break in a note says anything about how the rows are separated. A quote
// opens a part where a field may start under any of the separators (at the
// start of a row, after a comma, semicolon, TAB or blank); one that does not
// close within the text is an ordinary character, and so is every quote
// after it (each would be looked for to the end of the text again). Of the
// beginning of a file (complete false) the last row may be cut and counts
// only alone.
std::vector<std::string> firstRows(std::string_view text, bool complete) {
    constexpr int kLooked = 20;
    std::vector<std::string> rows;
    std::string row;
    std::size_t pos = 0;
    bool quotes = true;
    while (pos < text.size() && static_cast<int>(rows.size()) < kLooked) {
        row.clear();
        std::size_t end = pos;
        bool fieldStart = true;
        while (end < text.size() && !isLineEnd(text[end])) {
            const char c = text[end];
            if (c == '"' && fieldStart && quotes) {
                const std::size_t close = closingQuote(text, end);
                if (close != std::string_view::npos) {
                    row += 'q';
                    end = close + 1;
                    fieldStart = false;
                    continue;
                }
                quotes = false;
            }
            row += c;
            fieldStart = c == ',' || c == ';' || isBlank(c);
            ++end;
        }
        const bool cut = end == text.size() && !complete;
        if (!cut || rows.empty())
            if (row.find_first_not_of(" \t") != std::string::npos) rows.push_back(row);
        pos = end + 1;
    }
    return rows;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool semicolonSeparated(std::string_view text, bool complete) {
    const std::vector<std::string> lines = firstRows(text, complete);
    if (lines.empty()) return false;
    const auto count = std::count(lines.front().begin(), lines.front().end(), ';');
    if (count == 0) return false;
    for (std::string_view l : lines) {
        if (std::count(l.begin(), l.end(), ';') != count || l.find('\t') != std::string_view::npos) return false;
        // Commas only as decimal marks: a comma-separated table with a
        // semicolon in a text field has commas beside letters.
        for (std::size_t i = l.find(','); i != std::string_view::npos; i = l.find(',', i + 1))
            if (i == 0 || i + 1 >= l.size() || !isDigit(l[i - 1]) || !isDigit(l[i + 1])) return false;
    }
    return true;
}

namespace {
// The fields of a row (of firstRows) as the import splits it.
std::vector<std::string> fieldsOf(std::string_view row, TImportSeparator sep) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    nextRecord(row, pos, true, TDelimited{sep, true}, fields, static_cast<std::size_t>(kMaxSheetColumns));
    return fields;
}

// Whether a row names the columns of the rows below it: one of its fields
// is no number where the rows below hold numbers only (one at least).
bool namesColumns(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& below) {
    double v = 0;
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (names[j].empty() || cellNumber(names[j], v)) continue;
        bool numbers = false, other = false;
        for (const std::vector<std::string>& row : below) {
            if (j >= row.size() || row[j].empty()) continue;
            (cellNumber(row[j], v) ? numbers : other) = true;
        }
        if (numbers && !other) return true;
    }
    return false;
}

// How many fields a row of firstRows splits into at sep: every tab or comma
// separates, empty fields at the end included (a row whose last cells are
// empty keeps their separators); blanks separate words.
std::size_t fieldCount(std::string_view row, TImportSeparator sep) {
    switch (sep) {
        case TImportSeparator::Tab:
            return static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t')) + 1;
        case TImportSeparator::Comma:
            return static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1;
        case TImportSeparator::Whitespace:
            break;
    }
    std::size_t words = 0;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (!isBlank(row[i]) && (i == 0 || isBlank(row[i - 1]))) ++words;
    return words;
}

// How well a separator splits the first rows of a text into a table, from
// the best fit down; the guess takes the separator of the best fit, so
// that a stray tab in one row, or a title line above the table, does not
// decide.
enum class TFit {
    None,
    // Every row from the first or the second on splits into two fields at
    // least, none wider than the first of them by more than one field.
    Loosely,
    LooselyUnderTitle,
    // Every row splits alike, the first (the names, as R writes a table
    // with row names) one field short.
    AlikeShortNames,
    // A title line narrower than the table below it, whose first line
    // names its columns, over rows that all split alike.
    AlikeUnderTitle,
    // Every row splits into the same number of fields, two at least.
    Alike,
};

TFit fitOf(const std::vector<std::string>& rows, TImportSeparator sep) {
    std::vector<std::size_t> counts;
    for (const std::string& r : rows) counts.push_back(fieldCount(r, sep));
    const auto alike = [&counts](std::size_t from) {
        return counts[from] >= 2 && std::all_of(counts.begin() + static_cast<std::ptrdiff_t>(from), counts.end(),
                                                [&](std::size_t k) { return k == counts[from]; });
    };
    const auto loosely = [&counts](std::size_t from) {
        return std::all_of(counts.begin() + static_cast<std::ptrdiff_t>(from), counts.end(),
                           [&](std::size_t k) { return k >= 2 && k <= counts[from] + 1; });
    };
    if (alike(0)) return TFit::Alike;
    const bool below = counts.size() > 1;
    if (below && counts.front() < counts[1] && alike(1)) {
        std::vector<std::vector<std::string>> table;
        for (std::size_t k = 1; k < rows.size(); ++k) table.push_back(fieldsOf(rows[k], sep));
        double v = 0;
        const std::vector<std::string>& names = table.front();
        if (std::none_of(names.begin(), names.end(), [&v](const std::string& f) { return cellNumber(f, v); }) &&
            namesColumns(names, {table.begin() + 1, table.end()}))
            return TFit::AlikeUnderTitle;
    }
    if (below && counts.front() + 1 == counts[1] && alike(1)) return TFit::AlikeShortNames;
    if (loosely(0)) return TFit::Loosely;
    if (below && counts.front() < counts[1] && loosely(1)) return TFit::LooselyUnderTitle;
    return TFit::None;
}
}  // namespace

std::size_t titleAboveNames(std::string_view text, bool complete, TImportSeparator sep, std::string& title) {
    // The first rows that hold anything, with how many rows (empty ones
    // included) come before each.
    constexpr std::size_t kLooked = 20;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::size_t> before;
    std::vector<std::string> fields;
    std::size_t pos = 0, records = 0, titleStart = 0, titleEnd = 0;
    for (std::size_t start = 0;
         rows.size() < kLooked && nextRecord(text, pos, complete, TDelimited{sep, true}, fields,
                                             static_cast<std::size_t>(kMaxSheetColumns)) == TRecordStatus::Record;
         start = pos) {
        ++records;
        if (fields.empty()) continue;
        if (rows.empty()) {
            titleStart = start;
            titleEnd = pos;
        }
        rows.push_back(fields);
        before.push_back(records - 1);
    }
    if (rows.size() < 3) return 0;
    const std::size_t names = rows[1].size();
    if (names < 2 || rows[0].size() >= names) return 0;
    for (std::size_t k = 2; k < rows.size(); ++k)
        if (rows[k].size() > names) return 0;
    // A line of names holds no number: "A,NA,2" over rows of numbers is the
    // first row of a table whose names line is one field short, as R
    // writes it, not names under a title.
    double v = 0;
    if (std::any_of(rows[1].begin(), rows[1].end(), [&v](const std::string& f) { return cellNumber(f, v); }) ||
        !namesColumns(rows[1], {rows.begin() + 2, rows.end()}))
        return 0;
    const std::string_view line = text.substr(titleStart, titleEnd - titleStart);
    title = line.substr(0, line.find_last_not_of("\r\n") + 1);
    return before[1];
}

namespace {
// How a field writes a number with commas between groups of thousands, as
// spreadsheets write numbers "as shown": 1 to 3 digits (not a lone 0, as
// in the decimal comma of "0,125"), then groups of a comma and 3 digits,
// then maybe a decimal point and digits.
struct TGrouping {
    int groups = 0;  // 0: not written so
    bool fraction = false;
};
TGrouping grouping(std::string_view field) {
    std::string_view t = trimmedView(field);
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    std::size_t i = 0;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == 0 || i > 3 || t.front() == '0') return {};
    TGrouping g;
    while (i + 4 <= t.size() && t[i] == ',' && isDigit(t[i + 1]) && isDigit(t[i + 2]) && isDigit(t[i + 3]) &&
           (i + 4 == t.size() || !isDigit(t[i + 4]))) {
        ++g.groups;
        i += 4;
    }
    if (i < t.size() && t[i] == '.' && g.groups > 0) {
        g.fraction = true;
        for (++i; i < t.size() && isDigit(t[i]);) ++i;
    }
    return i == t.size() ? g : TGrouping{};
}
}  // namespace

std::vector<TThousands> thousandsColumns(std::string_view text, bool complete, TImportSeparator sep,
                                         std::size_t leaveOut) {
    // What each field place shows in the rows of the text.
    struct TSeen {
        bool certain = false;       // "12,345,678", "1,234.5"
        bool single = false;        // "1,234": a decimal comma as well
        bool decimalPoint = false;  // "2.5"
        bool decimalComma = false;  // "0,5", "12,25"
        std::string example;
    };
    std::vector<TSeen> seen;
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (std::size_t row = 0; nextRecord(text, pos, complete, TDelimited{sep, true}, fields,
                                         static_cast<std::size_t>(kMaxSheetColumns)) == TRecordStatus::Record;
         ++row) {
        if (row < leaveOut) continue;
        if (seen.size() < fields.size()) seen.resize(fields.size());
        for (std::size_t j = 0; j < fields.size(); ++j) {
            TSeen& s = seen[j];
            double v = 0;
            const TGrouping g = grouping(fields[j]);
            if (g.groups > 0) {
                const bool certain = g.groups > 1 || g.fraction;
                if (s.example.empty() || (certain && !s.certain)) s.example = trimmedView(fields[j]);
                (certain ? s.certain : s.single) = true;
            } else if (cellNumber(fields[j], v)) {
                (fields[j].find(',') != std::string::npos ? s.decimalComma : s.decimalPoint) = true;
            }
        }
    }
    std::vector<TThousands> found;
    for (std::size_t j = 0; j < seen.size(); ++j)
        if (!seen[j].decimalComma && (seen[j].certain || (seen[j].single && seen[j].decimalPoint)))
            found.push_back({j, seen[j].example});
    return found;
}

TImportSeparator guessSeparator(std::string_view text, bool complete) {
    // Semicolons with decimal commas: splitting at the commas would cut the
    // numbers, so the window's default stands and Import says why.
    if (semicolonSeparated(text, complete)) return TImportSeparator::Tab;
    const std::vector<std::string> rows = firstRows(text, complete);
    if (rows.empty()) return TImportSeparator::Tab;
    // On a tie the tab wins, then the comma: a tab seldom stands inside a
    // cell, a comma more often, blanks in names and notes all the time.
    TImportSeparator best = TImportSeparator::Tab;
    TFit bestFit = TFit::None;
    for (const TImportSeparator sep : {TImportSeparator::Tab, TImportSeparator::Comma, TImportSeparator::Whitespace}) {
        const TFit fit = fitOf(rows, sep);
        if (fit > bestFit) {
            best = sep;
            bestFit = fit;
        }
    }
    return best;
}

TLeftSeparator separatorLeftInCells(std::string_view text, bool complete, TImportSeparator chosen) {
    TLeftSeparator left;
    char kept = ';';
    if (!semicolonSeparated(text, complete)) {
        const TImportSeparator shown = guessSeparator(text, complete);
        // Blanks stand inside names and notes, and split at TABs too.
        if (shown == chosen || shown == TImportSeparator::Whitespace ||
            (shown == TImportSeparator::Tab && chosen == TImportSeparator::Whitespace))
            return left;
        kept = shown == TImportSeparator::Tab ? '\t' : ',';
    }
    const std::vector<std::string> rows = firstRows(text, complete);
    if (rows.empty()) return left;
    const auto holds = [kept](std::string_view row) { return row.find(kept) != std::string_view::npos; };
    const std::size_t from = rows.size() > 1 && !holds(rows.front()) ? 1 : 0;
    if (!std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(), holds)) return left;
    // A cell of the table rather than of its names, where there is one:
    // the rows counted as firstRows counts them, those that hold anything.
    std::vector<std::string> fields;
    std::size_t pos = 0, row = 0;
    while (nextRecord(text, pos, complete, TDelimited{chosen, true}, fields,
                      static_cast<std::size_t>(kMaxSheetColumns)) == TRecordStatus::Record) {
        if (fields.empty()) continue;
        const auto f = std::find_if(fields.begin(), fields.end(), holds);
        if (f != fields.end() && (left.separator == 0 || row > from)) left = {kept, *f};
        if (f != fields.end() && row > from) break;
        ++row;
    }
    return left;
}

bool looksLikeText(std::string_view text) {
    std::size_t controls = 0;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
    // A few in a short text, one in a hundred characters in a long one.
    return controls <= std::max<std::size_t>(8, text.size() / 100);
}

void appendField(std::string& out, std::string_view cell, const TDelimited& rules) {
    const TSplitter sp{cell, true, rules};
    const bool whitespace = rules.separator == TImportSeparator::Whitespace;
    bool quote = (!cell.empty() && cell.front() == '"') || (whitespace && cell.empty());
    for (char c : cell) quote = quote || sp.isSeparator(c) || isLineEnd(c);
    // A quote after leading blanks would open a quoted field too.
    if (rules.importRules && !cell.empty())
        quote = quote || isBlank(cell.back()) || (whitespace && isBlank(cell.front())) ||
                cell.substr(sp.afterLeadingBlanks(0)).starts_with('"');
    if (quote)
        appendQuoted(out, cell);
    else
        out += cell;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::size_t TMemorySource::read(char* buf, std::size_t n) {
    n = std::min(n, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
}

namespace {
constexpr std::size_t kPiece = 1u << 20;
}

TRecordReader::TRecordReader(TByteSource& source, const TDelimited& rules) : source_(source), rules_(rules) {
    // The encoding is decided once for the whole file, as for the other
    // readers: a byte-order mark, else whether the bytes are UTF-8. A file
    // mostly of UTF-8 with a few bytes of another encoding (joined from two
    // sources) keeps its UTF-8 and reads those bytes as Windows-1252, and
    // the lines that hold them are told; a file mostly of Windows-1252 is
    // read so throughout, and UTF-8 characters in it are told.
    std::string& piece = piece_;
    piece.resize(kPiece);
    source_.rewind();
    std::size_t n = 0;
    for (std::size_t got = 1; n < 4 && got > 0; n += got) got = source_.read(piece.data() + n, piece.size() - n);
    bool utf16 = false, bigEndian = false;
    skip_ = byteOrderMark(std::string_view(piece.data(), n), utf16, bigEndian);
    if (utf16) {
        encoding_ = bigEndian ? TEncoding::Utf16BE : TEncoding::Utf16LE;
    } else {
        TUtf8Survey survey;
        survey.feed(std::string_view(piece.data() + skip_, n - skip_));
        while ((n = source_.read(piece.data(), piece.size())) > 0) survey.feed({piece.data(), n});
        survey.finish();
        if (survey.valid()) {
            encoding_ = TEncoding::Utf8;
        } else if (survey.mostlyUtf8()) {
            encoding_ = TEncoding::MixedUtf8;
            change_ = {survey.firstBadLine(), survey.badLines()};
        } else {
            encoding_ = TEncoding::Windows1252;
            utf8Kept_ = {survey.sequences(), survey.firstSequenceLine()};
        }
    }
    rewind();
}

void TRecordReader::leaveOut(std::size_t rows) {
    leaveOut_ = rows;
    rewind();
}

void TRecordReader::rewind() {
    source_.rewind();
    char mark[4];
    for (std::size_t n = 0, got = 1; n < skip_ && got > 0; n += got) got = source_.read(mark, skip_ - n);
    buf_.clear();
    pending_.clear();
    pos_ = 0;
    read_ = skip_;
    eof_ = false;
    high_ = 0;
    std::vector<std::string> fields;
    for (std::size_t k = 0; k < leaveOut_ && next(fields); ++k) {
    }
}

bool TRecordReader::fill() {
    std::string& piece = piece_;
    piece.resize(kPiece);
    const std::size_t n = source_.read(piece.data(), piece.size());
    read_ += n;
    if (n == 0) {
        if (encoding_ == TEncoding::MixedUtf8)
            appendMixedUtf8({}, pending_, true, buf_);
        else if (high_ != 0 || !pending_.empty())
            buf_ += "\xEF\xBF\xBD";  // a UTF-16 text cut in a character
        high_ = 0;
        pending_.clear();
        return false;
    }
    const std::string_view bytes(piece.data(), n);
    switch (encoding_) {
        case TEncoding::Utf8:
            buf_.append(bytes);
            break;
        case TEncoding::MixedUtf8:
            appendMixedUtf8(bytes, pending_, false, buf_);
            break;
        case TEncoding::Windows1252:
            buf_ += fromWindows1252(bytes);
            break;
        case TEncoding::Utf16LE:
        case TEncoding::Utf16BE:
            appendUtf16(bytes, encoding_ == TEncoding::Utf16BE, pending_, high_, buf_);
            break;
    }
    return true;
}

bool TRecordReader::next(std::vector<std::string>& fields) {
    const auto maxFields = static_cast<std::size_t>(kMaxSheetColumns);
    while (true) {
        std::size_t p = pos_;
        const TRecordStatus st = nextRecord(buf_, p, eof_, rules_, fields, maxFields);
        if (st == TRecordStatus::Record) {
            pos_ = p;
            return true;
        }
        if (st == TRecordStatus::End) return false;
        if (buf_.size() - pos_ > kMaxLineBytes) {
            // A quoted field left open over many lines reads as text up to
            // its line end; a line this long is no row of a sheet.
            if (buf_.find_first_of("\r\n", pos_) == std::string::npos)
                throw StelkError(std::string(kTooLarge) + " One of its lines is longer than " +
                                 groupedNumber(static_cast<long long>(kMaxLineBytes >> 20)) +
                                 " MB: no row of a sheet holds that much.");
            nextRecord(buf_, pos_, true, rules_, fields, maxFields);
            return true;
        }
        buf_.erase(0, pos_);
        pos_ = 0;
        if (!fill()) eof_ = true;
    }
}

}  // namespace stelk::formats
