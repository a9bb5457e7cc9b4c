#include "app/formats/sequences.h"

#include <algorithm>

#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"

namespace stelk::formats {

namespace {

std::string_view firstLine(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::size_t e = bytes.find_first_of("\r\n");
    return e == std::string_view::npos ? bytes : bytes.substr(0, e);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string columnNumber(int c) { return std::to_string(c); }

// Every column from 4 on: type "-", no type picture, its sheet column number
// as name.
void numberColumns(TSheet& sheet) {
    for (int c = 4; c < sheet.colCount(); ++c) {
        const std::string name = columnNumber(c);
        setDataColumn(sheet, c, &name);
    }
}

}  // namespace

bool isfastafile(std::string_view bytes) { return firstCharacter(bytes) == '>'; }
bool isarlequinFile(std::string_view bytes) { return startsWith(firstLine(bytes), "[Profile]"); }
bool istntfile(std::string_view bytes) { return startsWith(firstLine(bytes), "xread"); }

// ---- FASTA ------------------------------------------------------------------

int readfastafile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport&) {
    if (!isfastafile(bytes)) return 2;
    const std::string text = decodeText(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    TReadLimits limits(bytes.size());
    numberColumns(sheet);

    int row = 2;
    long long site = 0;  // sites of the current sequence so far
    for (std::string_view line : lines) {
        if (!line.empty() && line.front() == '>') {
            ++row;
            site = 0;
            ensureRow(sheet, limits, row);
            const std::string name = trimmed(line.substr(1));
            setDataRow(sheet, row, &name);
            continue;
        }
        // Empty lines separate nothing: they are skipped rather than taken
        // for a sequence without a name.
        const std::string seq = upperAscii(trimmed(line));
        if (seq.empty()) continue;
        const std::vector<std::string> chars = characters(seq);
        ensureColumn(sheet, limits, 3 + site + static_cast<long long>(chars.size()), columnNumber);
        for (const std::string& ch : chars) {
            ++site;
            sheet.setCell(static_cast<int>(3 + site), row, ch == "-" || ch == "N" ? std::string("?") : ch);
        }
    }
    return 0;
}

std::string fastaText(const TSheet& sheet, int maxrow, int maxcol) {
    TLineWriter w;
    for (int r = 3; r <= maxrow; ++r) {
        w.line(">" + sheet.cell(3, r));
        std::string seq;
        for (int c = 4; c <= maxcol; ++c) seq += sheet.cell(c, r);
        w.line(seq);
    }
    return w.text();
}

// ---- Arlequin ----------------------------------------------------------------

std::string arltoken(std::string_view line, std::size_t& pos) {
    std::size_t e = 0;
    while (e < line.size() && line[e] != ' ' && line[e] != '=' && line[e] != '\t') ++e;
    pos = e;
    return std::string(line.substr(0, e));
}

std::string endline(std::string_view line, std::size_t pos) {
    if (pos >= line.size()) return std::string();
    std::string_view rest = line.substr(pos);
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string t = trimmed(rest);
    if (!t.empty() && t.front() == '=') t = trimmed(std::string_view(t).substr(1));
    return t;
}

namespace {

// The alleles of one line: adjacent characters, or characters with one
// separator between them.
std::vector<std::string> alleles(const std::string& text, bool adjacent) {
    std::vector<std::string> chars = characters(text);
    if (adjacent) return chars;
    std::vector<std::string> out;
    for (std::size_t k = 0; k < chars.size(); k += 2) out.push_back(chars[k]);
    return out;
}

}  // namespace

int readarlequinFile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport&) {
    const std::string text = decodeText(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    std::size_t li = 1;  // the "[Profile]" line is skipped
    std::size_t at = 0;  // the line being read, from 0
    try {
        TReadLimits limits(bytes.size());

        bool frequency = false, genotypic = false, adjacent = false;
        std::string missing = "?";
        for (; li < lines.size(); ++li) {
            at = li;
            const std::string line = trimmed(lines[li]);
            std::size_t pos = 0;
            const std::string key = arltoken(line, pos);
            if (key == "[Data]") {
                ++li;
                break;
            }
            const std::string value = endline(line, pos);
            if (key == "DataType")
                frequency = value == "FREQUENCY";
            else if (key == "GenotypicData")
                genotypic = toInteger(value) == 1;
            else if (key == "LocusSeparator")
                adjacent = value == "NONE";
            else if (key == "MissingData" && characters(value).size() >= 2)
                missing = characters(value)[1];
        }

        numberColumns(sheet);
        sheet.setCell(4, 1, "Group");
        sheet.setPicture(4, 0, "g_blue.png");

        for (; li < lines.size(); ++li) {
            std::size_t pos = 0;
            if (arltoken(trimmed(lines[li]), pos) == "[[Samples]]") {
                ++li;
                break;
            }
        }

        int sample = 0;
        int row = 2;
        int samplesize = 0;
        auto write = [&](int col, const std::string& ch) {
            ensureColumn(sheet, limits, col, columnNumber);
            sheet.setCell(col, row, ch == missing ? std::string("?") : ch);
        };
        while (li < lines.size()) {
            at = li;
            const std::string line = trimmed(lines[li++]);
            std::size_t pos = 0;
            const std::string key = arltoken(line, pos);
            if (startsWith(key, "[[")) break;
            if (key == "SampleSize") {
                samplesize = toInteger(endline(line, pos));
                continue;
            }
            if (key != "SampleData") continue;
            for (int n = 0; n < samplesize && li < lines.size();) {
                const std::string ind = trimmed(lines[li++]);
                if (endline(ind, 0).empty()) continue;  // blank or comment-only lines hold no individual
                ++n;
                std::size_t ipos = 0;
                const std::string id = arltoken(ind, ipos);
                const std::string value = endline(ind, ipos);
                ++row;
                ensureRow(sheet, limits, row);
                setDataRow(sheet, row, &id);
                sheet.setCell(4, row, std::to_string(sample));
                if (frequency) {
                    ensureColumn(sheet, limits, 5, columnNumber);
                    sheet.setCell(5, row, value);
                    continue;
                }
                const std::size_t cut = value.find_first_of(" \t");
                const std::string first =
                    upperAscii(cut == std::string::npos ? std::string() : trimmed(std::string_view(value).substr(cut)));
                const std::vector<std::string> one = alleles(first, adjacent);
                const int m = static_cast<int>(one.size());
                for (int k = 1; k <= m; ++k) write(4 + k, one[static_cast<std::size_t>(k - 1)]);
                if (genotypic && li < lines.size()) {
                    const std::vector<std::string> two = alleles(upperAscii(endline(lines[li++], 0)), adjacent);
                    // A second line shorter than the first leaves the missing
                    // loci empty; a longer one has no loci for its surplus.
                    for (int k = 1; k <= m && k <= static_cast<int>(two.size()); ++k)
                        write(4 + m + k, two[static_cast<std::size_t>(k - 1)]);
                }
            }
            ++li;  // the block's closing line
            ++sample;
        }
        return 0;
    } catch (const TLineError& e) {
        refuseAt(static_cast<long long>(at) + 1, e.what());
    }
}

// ---- TNT -----------------------------------------------------------------------

namespace {

// Tokens separated by TAB, LF, CR and blanks; false at the end of the text.
bool tntToken(TCharReader& in, std::string& out) {
    while (!in.eof() && (in.ch() == '\t' || in.ch() == '\n' || in.ch() == '\r' || in.ch() == ' ')) in.read();
    if (in.eof()) return false;
    out.clear();
    while (!in.eof() && in.ch() != '\t' && in.ch() != '\n' && in.ch() != '\r' && in.ch() != ' ') {
        out += static_cast<char>(in.ch());
        in.read();
    }
    return true;
}

}  // namespace

int readtntfile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport&) {
    const std::string text = decodeText(bytes);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());
        std::string t;
        if (!tntToken(in, t) || t != "xread") return 2;
        std::string title, chars, taxa;
        if (!tntToken(in, title) || !tntToken(in, chars) || !tntToken(in, taxa))
            throw TLineError("the file ends before the numbers of characters and taxa.");
        const int c = toInteger(chars), n = toInteger(taxa);
        if (c < 0 || n < 0) throw TLineError("'" + (c < 0 ? chars : taxa) + "' is not a count.");

        limits.check(static_cast<long long>(c) + 4, static_cast<long long>(n) + 3);
        // Every taxon is read before the sheet is sized: the counts of the
        // header decide its size only once the file has shown that it holds
        // them.
        struct TTaxon {
            std::string name, states;
        };
        std::vector<TTaxon> rows;
        for (int i = 1; i <= n; ++i) {
            TTaxon taxon;
            if (!tntToken(in, taxon.name) || !tntToken(in, taxon.states))
                throw TLineError("the file ends after " + std::to_string(i - 1) + " of the " + std::to_string(n) +
                                 " taxa that the header promises.");
            // A state token longer than the character count has no columns
            // for its surplus; a shorter one would leave characters unknown.
            const auto have = std::count_if(taxon.states.begin(), taxon.states.end(),
                                            [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
            if (have < c)
                throw TLineError("taxon " + leftChars(taxon.name, 40) + " has " + std::to_string(have) + " of the " +
                                 std::to_string(c) + " characters that the header promises.");
            rows.push_back(std::move(taxon));
        }

        if (n + 3 < sheet.rowCount()) sheet.setRowCount(n + 3);
        if (c + 4 < sheet.colCount()) sheet.setColCount(c + 4);
        ensureRow(sheet, limits, static_cast<long long>(n) + 2, true);
        ensureColumn(sheet, limits, static_cast<long long>(c) + 3);
        for (int k = 1; k <= c; ++k) {
            const std::string name = std::to_string(k);
            setDataColumn(sheet, k + 3, &name);
        }
        for (int i = 1; i <= n; ++i) {
            const TTaxon& taxon = rows[static_cast<std::size_t>(i - 1)];
            setDataRow(sheet, i + 2, &taxon.name);
            const std::vector<std::string> states = characters(taxon.states);
            for (int k = 1; k <= c; ++k) {
                const std::string& ch = states[static_cast<std::size_t>(k - 1)];
                sheet.setCell(k + 3, i + 2, ch == "-" ? std::string("?") : ch);
            }
        }
        return 0;
    } catch (const TLineError& e) {
        refuseAt(in.line(), e.what());
    }
}

}  // namespace stelk::formats
