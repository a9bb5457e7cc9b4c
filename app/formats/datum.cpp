#include "app/formats/datum.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"

namespace stelk::formats {

namespace {

bool isBgSep(int c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '-' || c == ':' || c == ';';
}

// The next token: separators skipped, "{" to "}" skipped as a comment, a
// stray "}" skipped; false at the end of the text. The character that ends
// the token stays current.
bool bgToken(TCharReader& in, std::string& out) {
    while (!in.eof()) {
        if (in.ch() == '{') {
            while (!in.eof() && in.ch() != '}') in.read();
            in.read();
        } else if (in.ch() == '}' || isBgSep(in.ch())) {
            in.read();
        } else {
            break;
        }
    }
    if (in.eof()) return false;
    out.clear();
    while (!in.eof() && !isBgSep(in.ch()) && in.ch() != '{') {
        out += static_cast<char>(in.ch());
        in.read();
    }
    return true;
}

std::string need(TCharReader& in) {
    std::string t;
    if (!bgToken(in, t)) throw TLineError("the file ends where a name or a level was expected.");
    return t;
}

bool isBlankOrMark(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ':' || c == ';'; }

// A level number. "-" separates tokens, so that a range written 3-7 reads as
// two levels; a "-" that stands alone before the digits (after a blank, or
// at the start of a line) is a minus sign, and the level it signs lies below
// level 0: read without it, it would be another level than the file says.
int needLevel(TCharReader& in) {
    const std::string t = need(in);
    const int level = toInteger(t);
    const std::string_view text = in.text();
    const std::size_t start = in.offset() - t.size();
    const bool signedLevel = start >= 1 && text[start - 1] == '-' && (start == 1 || isBlankOrMark(text[start - 2]));
    return signedLevel ? -level : level;
}

}  // namespace

namespace {
// The token after "DATUM" and the title that may follow it: where the
// first section begins. False at the end of the text.
bool tokenAfterTitle(TCharReader& in, std::string& t) {
    if (!bgToken(in, t)) return false;
    if (upperAscii(t) != "TITLE") return true;
    while (!in.eof() && in.ch() != '"') in.read();
    in.read();
    while (!in.eof() && in.ch() != '"') in.read();
    in.read();
    return bgToken(in, t);
}
}  // namespace

// "DATUM" alone is also the first word of many a table ("Datum" is the
// date in several languages, or a column of reference levels): only a file
// that goes on with its first section is read as stratigraphic ranges, and
// any other goes to the text import instead of opening as an empty sheet.
bool isbgdatumFile(std::string_view bytes) {
    const std::string text = decodeText(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    TCharReader in(text);
    std::string t;
    return bgToken(in, t) && upperAscii(t) == "DATUM" && tokenAfterTitle(in, t) && upperAscii(t) == "SECTION";
}

namespace {

struct TTaxonRecord {
    std::string code;
    int fad = 0, lad = 0;
    long long line = 0;
};

struct TSection {
    std::string name;
    int first = 0, last = 0;  // the level numbers of the section line
    long long line = 0;
    std::vector<TTaxonRecord> records;
    long long levels() const { return std::max<long long>(static_cast<long long>(last) - first + 1, 0); }
};

}  // namespace

int ReadBgDatumFile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion,
                    TDictionary& dictionary) {
    if (!isbgdatumFile(bytes)) return 2;
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());
        std::string t;
        bgToken(in, t);  // "DATUM"

        // The sections and their records are read first: the sheet's final
        // size follows from their level ranges and the distinct taxa, and a
        // range no sheet can hold is refused before anything is allocated.
        std::vector<TSection> sections;
        TNoticeTally reversedSections("section", "sections"), cutRanges("taxon", "taxa"),
            outsideRanges("taxon", "taxa");
        // The detector has seen the first section here.
        bool haveToken = tokenAfterTitle(in, t);
        long long rows = 0;
        while (haveToken) {
            // A section line: name, a word, first level, a word, second level.
            TSection& s = sections.emplace_back();
            s.line = in.line();
            s.name = need(in);
            need(in);
            s.first = needLevel(in);
            need(in);
            s.last = needLevel(in);
            // A section written from its top level down ("from 5 to 1")
            // has the same levels as one written upward; its taxa refer to
            // them.
            if (s.first > s.last) {
                reversedSections.add(s.line, [&s] {
                    return "section " + s.name + " runs from level " + std::to_string(s.first) + " to " +
                           std::to_string(s.last) + ": it is read as levels " + std::to_string(s.last) + " to " +
                           std::to_string(s.first) + ".";
                });
                std::swap(s.first, s.last);
            }
            rows += s.levels();
            try {
                limits.check(5, rows + 3, true);
            } catch (const StelkError& e) {
                // "The file is too large ..." goes on after the section's line.
                std::string why = e.what();
                why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
                refuseAt(s.line, "section " + s.name + " has " + std::to_string(s.levels()) + " levels: " + why);
            }
            while ((haveToken = bgToken(in, t)) && upperAscii(t) != "SECTION") {
                TTaxonRecord& r = s.records.emplace_back();
                r.line = in.line();
                r.code = t;
                r.fad = needLevel(in);
                r.lad = needLevel(in);
            }
        }
        std::unordered_map<std::string, int> columnOf;
        std::vector<const std::string*> codes;
        for (const TSection& s : sections)
            for (const TTaxonRecord& r : s.records)
                if (columnOf.emplace(r.code, static_cast<int>(codes.size()) + 5).second) codes.push_back(&r.code);
        const long long lastCol = static_cast<long long>(codes.size()) + 4;
        limits.check(std::max<long long>(lastCol + 1, sheet.colCount()), std::max<long long>(rows + 3, sheet.rowCount()));

        const std::string sectionCaption = "Section";
        ensureColumn(sheet, limits, lastCol);
        setDataColumn(sheet, 4, &sectionCaption);
        sheet.setCell(4, 1, "Group");
        sheet.setPicture(4, 0, "g_blue.png");
        for (std::size_t k = 0; k < codes.size(); ++k) setDataColumn(sheet, static_cast<int>(k) + 5, codes[k]);

        // One row per level, from the second level number down to the first;
        // "1" where a taxon lives, "0" at every other level of every taxon.
        // tops[k]: the row of section k's last level.
        std::vector<long long> tops;
        tops.reserve(sections.size());
        long long next = 3;
        for (const TSection& s : sections) {
            tops.push_back(next);
            next += s.levels();
        }
        fillDataRows(sheet, limits, lastCol, rows + 2, [&](int row, TCell* cells) {
            const auto k = static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.end(), row) - tops.begin() - 1);
            const TSection& s = sections[k];
            const std::string name = s.name + "-" + std::to_string(s.last - (row - tops[k]));
            writeDataRow(cells, &name);
            cells[4].text = s.name;
            for (long long c = 5; c <= lastCol; ++c) cells[c].text = "0";
        });
        for (std::size_t k = 0; k < sections.size(); ++k) {
            const TSection& s = sections[k];
            const long long top = tops[k];
            for (const TTaxonRecord& r : s.records) {
                if (r.lad < r.fad) {
                    report.messages.push_back("Reversed FAD-LAD: taxon " + r.code + " in section " + s.name);
                    continue;
                }
                // Levels beyond the section have no row: a range that
                // reaches past it is marked as far as the section goes, and
                // the user is told of what was left out.
                const auto range = [&] {
                    return "taxon " + r.code + " ranges from level " + std::to_string(r.fad) + " to " +
                           std::to_string(r.lad) + " in section " + s.name + " of levels " + std::to_string(s.first) +
                           " to " + std::to_string(s.last);
                };
                if (r.lad < s.first || r.fad > s.last) {
                    outsideRanges.add(r.line, [&] { return range() + ": it is marked at no level."; });
                    continue;
                }
                if (r.fad < s.first || r.lad > s.last)
                    cutRanges.add(r.line, [&] {
                        return range() + ": it is marked from level " + std::to_string(std::max(r.fad, s.first)) +
                               " to " + std::to_string(std::min(r.lad, s.last)) + " only.";
                    });
                const int col = columnOf.at(r.code);
                for (long long level = std::max(r.fad, s.first); level <= std::min(r.lad, s.last); ++level)
                    sheet.setCell(col, static_cast<int>(top + (s.last - level)), "1");
            }
        }

        reversedSections.report(report);
        cutRanges.report(report);
        outsideRanges.report(report);

        std::string dct;
        dictionary = companion && companion(".dct", dct) ? readbgdictionary(dct) : TDictionary{};
        if (dictionary.found) report.messages.push_back("Dictionary file found and included");
        return 0;
    } catch (const TLineError& e) {
        refuseAt(in.line(), e.what());
    }
}

TDictionary readbgdictionary(std::string_view bytes) {
    TDictionary d;
    d.found = true;
    const std::string text = decodeText(bytes);
    TCharReader in(text);
    std::string code;
    while (static_cast<int>(d.entries.size()) < kMaxDictionaryEntries && bgToken(in, code)) {
        std::string name;
        // The character that ended the code is not part of the name.
        if (!in.eof() && in.ch() != '\n' && in.ch() != '\r') {
            in.read();
            while (!in.eof() && in.ch() != '\n' && in.ch() != '\r') {
                if (in.ch() >= 32) name += static_cast<char>(in.ch());
                in.read();
            }
        }
        d.entries.emplace_back(code, name);
    }
    return d;
}

}  // namespace stelk::formats
