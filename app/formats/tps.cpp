#include "app/formats/tps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

bool isTpsSep(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '='; }

// The next token; false at the end of the text.
bool tpsToken(TCharReader& in, std::string& out) {
    while (!in.eof() && isTpsSep(in.ch())) in.read();
    if (in.eof()) return false;
    out.clear();
    while (!in.eof() && !isTpsSep(in.ch())) {
        out += static_cast<char>(in.ch());
        in.read();
    }
    return true;
}

std::string localeCoordinate(std::string t) {
    if (localeDecimalSeparator() == ',') std::replace(t.begin(), t.end(), '.', ',');
    return t;
}

struct TSpecimen {
    long long line = 0;  // where its LM keyword stands
    int dim = 2;
    std::string keyword;       // as written: "LM", "lm3", or the points keyword of its curve
    long long promised = 0;    // the landmarks or points that keyword promises
    bool curve = false;        // the points are an outline's or a curve's
    // Where each coordinate starts in the text, from base: a file of
    // millions of them keeps a small place for each, not a text, until the
    // sheet is laid out.
    std::size_t base = 0;
    std::vector<std::uint32_t> coords;
    long long surplus = 0, surplusLine = 0;  // numbers beyond the promised ones, and where the first stands
    std::string id;
    bool named = false;
    double scale = 1;
};

constexpr const char* kNoLm = "No LM tags found in TPS file";
constexpr const char* kCombination = "No support for combination of landmarks/curves/outlines in one specimen";
constexpr const char* kMultiple = "No support for multiple curves/outlines in one specimen";

bool isLmKeyword(const std::string& upper) { return upper == "LM" || upper == "LM3"; }

// The first token is one that a landmark file begins with.
bool startsAsTps(std::string_view bytes) {
    const std::string text = decodeText(bytes.substr(0, std::min<std::size_t>(bytes.size(), 4096)));
    TCharReader in(text);
    std::string t;
    if (!tpsToken(in, t)) return false;
    t = upperAscii(t);
    return t == "IMAGE" || t == "ID" || isLmKeyword(t);
}

// A line that begins (after blanks) with the tag LM or LM3 followed by "="
// or, after a blank, by a count. The keywords are plain ASCII in either
// encoding a file may have, so the bytes are scanned as they are.
bool holdsLmTag(std::string_view bytes) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (std::size_t p = 0; p < bytes.size();) {
        std::size_t e = bytes.find_first_of("\r\n", p);
        if (e == std::string_view::npos) e = bytes.size();
        std::string_view line = bytes.substr(p, e - p);
        p = e + 1;
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.size() < 2 || upper(line[0]) != 'L' || upper(line[1]) != 'M') continue;
        std::size_t k = line.size() > 2 && line[2] == '3' ? 3 : 2;
        const bool blankAfter = k < line.size() && blank(line[k]);
        while (k < line.size() && blank(line[k])) ++k;
        if (k >= line.size()) continue;
        const char c = line[k];
        if (c == '=' || (blankAfter && ((c >= '0' && c <= '9') || c == '-' || c == '+'))) return true;
    }
    return false;
}

// The rest of the line after a keyword, separators before it skipped and
// blanks after it trimmed; false when the line holds nothing more.
bool idToken(TCharReader& in, std::string& out) {
    while (!in.eof() && (in.ch() == ' ' || in.ch() == '\t' || in.ch() == '=')) in.read();
    if (in.eof() || in.ch() == '\n' || in.ch() == '\r') return false;
    out.clear();
    while (!in.eof() && in.ch() != '\n' && in.ch() != '\r') {
        out += static_cast<char>(in.ch());
        in.read();
    }
    out = trimmed(out);
    return true;
}

// The token just read is followed, on its line, by "=": a keyword with its
// value, as the format writes every line but the coordinates.
bool followedByEquals(const TCharReader& in) {
    TCharReader probe = in;
    while (!probe.eof() && (probe.ch() == ' ' || probe.ch() == '\t')) probe.read();
    return probe.ch() == '=';
}

}  // namespace

bool isTpsFile(std::string_view bytes) {
    // A table whose first header is "id", as many programs write it, is no
    // landmark file: only one that holds an LM tag goes to the reader.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return startsAsTps(bytes) && holdsLmTag(bytes);
}

int ReadTpsFile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report,
                const std::function<void(std::size_t)>& used) {
    if (!startsAsTps(bytes)) return 2;
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    TReadPages pages(bytes, text, storage, used, kReadPagesStep);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());

        // The whole file is parsed before the sheet is touched, so that a file
        // the layout cannot carry is refused with nothing written, and the
        // sheet is sized once.
        std::vector<TSpecimen> specimens;
        bool idsAbove = false;
        std::string pendingId;
        bool havePending = false;
        double scale = 1;
        TNoticeTally secondIds("specimen", "specimens");
        std::string t;
        long long widest = 0;  // coordinates of the widest specimen
        // A count that no file of this size can hold is refused before a
        // coordinate is read: each one takes a character and a separator.
        auto count = [&](const std::string keyword, const char* what) -> long long {
            if (!tpsToken(in, t)) throw TLineError("the file ends where the number of " + std::string(what) + " of " +
                                                   keyword + " should stand.");
            const int n = toInteger(t);
            if (n < 0) throw TLineError("'" + keyword + "=" + t + "' is not a number of " + what + ".");
            return n;
        };
        auto promise = [](const TSpecimen& s) {
            return s.keyword + "=" + std::to_string(s.promised) + " promises " + std::to_string(s.promised) + " " +
                   (s.curve ? "points" : "landmarks");
        };
        // The points a specimen's keyword promises may stand anywhere in
        // the specimen, before or after its ID, IMAGE, COMMENT or SCALE
        // lines; all of them are kept, and a specimen with fewer or more
        // is refused, never filled from its neighbour's lines or cut.
        auto expect = [&](long long points, int dim, const std::string& keyword, bool curve) {
            TSpecimen& s = specimens.back();
            s.keyword = keyword;
            s.promised = points;
            s.curve = curve;
            s.dim = dim;
            const long long values = points * dim;
            if (values > static_cast<long long>(text.size() / 2) + 1)
                throw TLineError(promise(s) + ", more than the file holds.");
            widest = std::max(widest, values);
            limits.check(widest + 4, static_cast<long long>(specimens.size()) + 3, true);
            s.coords.reserve(static_cast<std::size_t>(values));
        };
        auto missing = [&](const TSpecimen& s) { return static_cast<long long>(s.coords.size()) < s.promised * s.dim; };
        auto held = [&](const TSpecimen& s) {
            return std::to_string((static_cast<long long>(s.coords.size()) + s.surplus) / s.dim);
        };
        // A specimen ends at the next LM keyword or at the end of the file.
        auto finishSpecimen = [&](bool atEnd) {
            if (specimens.empty()) return;
            TSpecimen& s = specimens.back();
            s.scale = scale;
            const std::string which = "specimen " + std::to_string(specimens.size());
            if (missing(s))
                throw TLineError((atEnd ? "the file ends inside " + which : which + " ends here") + ": " + promise(s) +
                                 " and it has " + held(s) + ".");
            if (s.surplus > 0)
                refuseAt(s.surplusLine, which + ": " + promise(s) + " and it has " +
                                            std::to_string((static_cast<long long>(s.coords.size()) + s.surplus +
                                                            s.dim - 1) / s.dim) + ".");
        };
        while (tpsToken(in, t)) {
            const std::string key = upperAscii(t);
            double v = 0;
            if (isLmKeyword(key)) {
                finishSpecimen(false);
                specimens.emplace_back();
                TSpecimen& s = specimens.back();
                s.line = in.line();
                s.base = in.offset();
                if (idsAbove && havePending) {
                    s.id = pendingId;
                    s.named = true;
                    havePending = false;
                }
                const std::string keyword = t;
                expect(count(keyword, "landmarks"), key == "LM" ? 2 : 3, keyword, false);
            } else if (key == "IMAGE" || key == "COMMENT") {
                in.skipLine();
            } else if (key == "ID") {
                // The ID is the rest of its line: a name with blanks (as
                // the writer writes row names) is kept whole, and no word
                // of it is taken for a coordinate.
                if (!idToken(in, t)) continue;
                if (specimens.empty()) idsAbove = true;
                // A specimen has one name: a second ID keeps the first,
                // which names it as the file began to, and the user is told
                // of the other.
                const bool named = idsAbove ? havePending : specimens.back().named;
                if (named) {
                    const std::string& first = idsAbove ? pendingId : specimens.back().id;
                    const std::size_t which = specimens.size() + (idsAbove ? 1 : 0);
                    secondIds.add(in.line(), [&] {
                        return "specimen " + std::to_string(which) + " has a second ID, '" + leftChars(t, 40) +
                               "': it is named by its first, '" + leftChars(first, 40) + "'.";
                    });
                } else if (idsAbove) {
                    pendingId = t;
                    havePending = true;
                } else {
                    specimens.back().id = t;
                    specimens.back().named = true;
                }
            } else if (key == "SCALE" && !specimens.empty()) {
                if (!tpsToken(in, t)) break;
                scale = toReal(localeCoordinate(t));
            } else if ((key == "OUTLINES" || key == "CURVES") && !specimens.empty()) {
                if (specimens.back().curve) {
                    report.messages.push_back(kMultiple);
                    return 2;
                }
                if (specimens.back().promised > 0) {
                    report.messages.push_back(kCombination);
                    return 2;
                }
                const long long curves = count(t, "curves");
                if (curves > 1) {
                    report.messages.push_back(kMultiple);
                    return 2;
                }
                if (curves < 1) continue;  // no curve: nothing follows
                // The points keyword, then its count.
                if (!tpsToken(in, t)) throw TLineError("the file ends where the points of the curve should begin.");
                const std::string points = t;
                // Outline and curve points are two-dimensional, also in a
                // specimen opened by LM3, and are named like landmarks.
                expect(count(points, "points"), 2, points, true);
            } else if (!specimens.empty() && cellNumber(t, v)) {
                TSpecimen& s = specimens.back();
                if (missing(s)) {
                    const std::size_t at = in.offset() - t.size() - s.base;
                    // Only a specimen with gigabytes of other lines between
                    // its coordinates is beyond a place of 32 bits.
                    if (at > std::numeric_limits<std::uint32_t>::max()) throw StelkError(kTooLarge);
                    s.coords.push_back(static_cast<std::uint32_t>(at));
                } else if (s.surplus++ == 0) {
                    s.surplusLine = in.line();
                }
            } else if (followedByEquals(in)) {
                // A keyword this reader has no use for, with its value.
                in.skipLine();
            } else if (!specimens.empty() && missing(specimens.back())) {
                const TSpecimen& s = specimens.back();
                throw TLineError("specimen " + std::to_string(specimens.size()) + ": " + promise(s) + " and it has " +
                                 held(s) + ": '" + leftChars(t, 40) + "' is not a coordinate.");
            }
        }
        finishSpecimen(true);
        if (specimens.empty()) {
            report.messages.push_back(kNoLm);
            return 2;
        }
        secondIds.report(report);

        const long long rows = static_cast<long long>(specimens.size()) + 3;
        limits.check(std::max<long long>(widest + 4, sheet.colCount()), rows);
        if (rows < sheet.rowCount()) sheet.setRowCount(static_cast<int>(rows));
        ensureColumn(sheet, limits, widest + 3);
        // A column is named by the last specimen that reaches it: X1, Y1,
        // (Z1,) X2, ... by that specimen's dimension.
        static const char* axes[] = {"X", "Y", "Z"};
        std::size_t named = 0;
        for (auto s = specimens.rbegin(); s != specimens.rend() && named < static_cast<std::size_t>(widest); ++s)
            for (; named < s->coords.size(); ++named) {
                const auto dim = static_cast<std::size_t>(s->dim);
                sheet.setCell(static_cast<int>(named) + 4, 2, axes[named % dim] + std::to_string(named / dim + 1));
            }
        const char mark = localeDecimalSeparator();
        // In order: a scaled coordinate beyond the range of numbers refuses
        // the first specimen that has one.
        fillDataRows(sheet, limits, widest + 3, rows - 1, [&](int row, TCell* cells) {
            const auto i = static_cast<std::size_t>(row - 3);
            const TSpecimen& s = specimens[i];
            // The rows come in the order of their specimens: the text before
            // this one's coordinates is read for good.
            pages.before(text.data() + s.base);
            const std::string name = s.named ? s.id : std::to_string(i + 1);
            writeDataRow(cells, &name);
            for (std::size_t k = 0; k < s.coords.size(); ++k) {
                std::string_view token = text.substr(s.base + s.coords[k]);
                token = token.substr(0, static_cast<std::size_t>(
                                            std::find_if(token.begin(), token.end(), [](char c) { return isTpsSep(c); }) -
                                            token.begin()));
                std::string value = localeCoordinate(std::string(token));
                if (s.scale != 1) {
                    const double scaled = toRealAnyMark(value) * s.scale;
                    if (!std::isfinite(scaled))
                        refuseAt(s.line, "the coordinates of specimen " + std::to_string(i + 1) +
                                             " times its scale are beyond the range of numbers.");
                    value = formatSignificant(scaled, mark);
                }
                cells[k + 4].text = std::move(value);
            }
        }, true);
        return 0;
    } catch (const TLineError& e) {
        refuseAt(in.line(), e.what());
    }
}

int ReadTpsFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report) {
    return ReadTpsFile(bytes, sheet, parts, report, {});
}

std::string tpsText(const std::vector<std::string>& rownames, const std::vector<std::string>& colnames,
                    const TarrayDD& values) {
    const std::size_t p = values.cols() / 2;
    const char mark = localeDecimalSeparator();
    auto nameOf = [](const std::vector<std::string>& names, std::size_t k) {
        return k < names.size() ? names[k] : std::to_string(k + 1);
    };
    // A coordinate written in place of a missing value would come back as a
    // landmark at that place; the file is refused instead, naming the cell.
    auto coordinate = [&](std::size_t i, std::size_t j) {
        const double v = values[i][j];
        if (ismissing(v))
            throw StelkError("Row " + nameOf(rownames, i - 1) + ", column " + nameOf(colnames, j - 1) +
                             ": the value is missing, and the TPS format has no mark for a missing landmark. "
                             "Select only rows whose landmarks are all known.");
        return formatGeneral(v, mark);
    };
    TLineWriter w;
    TCellProgress progress(static_cast<double>(values.rows()) * static_cast<double>(2 * p));
    for (std::size_t i = 1; i <= values.rows(); ++i) {
        progress.add(static_cast<double>(2 * p));
        w.line("LM=" + std::to_string(p));
        for (std::size_t j = 1; j <= p; ++j) w.line(coordinate(i, 2 * j - 1) + " " + coordinate(i, 2 * j));
        w.line("ID=" + (i - 1 < rownames.size() ? rownames[i - 1] : std::string()));
    }
    return w.text();
}

}  // namespace stelk::formats
