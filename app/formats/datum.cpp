#include "app/formats/datum.h"

#include <unordered_map>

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

}  // namespace

bool isbgdatumFile(std::string_view bytes) {
    const std::string text = decodeText(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    TCharReader in(text);
    std::string t;
    return bgToken(in, t) && upperAscii(t) == "DATUM";
}

int ReadBgDatumFile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion,
                    TDictionary& dictionary) {
    if (!isbgdatumFile(bytes)) return 2;
    const std::string text = decodeText(bytes);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());
        std::string t;
        bgToken(in, t);  // "DATUM"

        const std::string sectionCaption = "Section";
        ensureColumn(sheet, limits, 4);
        setDataColumn(sheet, 4, &sectionCaption);
        sheet.setCell(4, 1, "Group");
        sheet.setPicture(4, 0, "g_blue.png");

        long long used = 0;  // rows used
        int taxa = 0;
        std::unordered_map<std::string, int> columnOf;
        bool haveToken = bgToken(in, t);
        if (haveToken && upperAscii(t) == "TITLE") {
            while (!in.eof() && in.ch() != '"') in.read();
            in.read();
            while (!in.eof() && in.ch() != '"') in.read();
            in.read();
            haveToken = bgToken(in, t);
        }
        // Tokens before the first section belong to nothing and are passed over.
        while (haveToken && upperAscii(t) != "SECTION") haveToken = bgToken(in, t);

        while (haveToken) {
            // A section line: name, a word, first level, a word, second level.
            const std::string section = need(in);
            need(in);
            const int a = toInteger(need(in));
            need(in);
            const int b = toInteger(need(in));
            const long long first = used + 3;  // the row of level b
            // A section whose first level exceeds its second has no levels.
            for (long long level = b; level >= a; --level) {
                const long long row = used + 3;
                ensureRow(sheet, limits, row);
                const std::string name = section + "-" + std::to_string(level);
                setDataRow(sheet, static_cast<int>(row), &name);
                sheet.setCell(4, static_cast<int>(row), section);
                for (int k = 1; k <= taxa; ++k) sheet.setCell(k + 4, static_cast<int>(row), "0");
                ++used;
            }
            while ((haveToken = bgToken(in, t)) && upperAscii(t) != "SECTION") {
                const std::string code = t;
                auto it = columnOf.find(code);
                int col;
                if (it == columnOf.end()) {
                    ++taxa;
                    col = taxa + 4;
                    ensureColumn(sheet, limits, col);
                    setDataColumn(sheet, col, &code);
                    for (long long r = 3; r < used + 3; ++r) sheet.setCell(col, static_cast<int>(r), "0");
                    columnOf.emplace(code, col);
                } else {
                    col = it->second;
                }
                const int fad = toInteger(need(in));
                const int lad = toInteger(need(in));
                if (lad < fad) {
                    report.messages.push_back("Reversed FAD-LAD: taxon " + code + " in section " + section);
                    continue;
                }
                for (long long level = std::max(fad, a); level <= std::min(lad, b); ++level)
                    sheet.setCell(col, static_cast<int>(first + (b - level)), "1");
            }
        }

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
