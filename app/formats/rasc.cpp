#include "app/formats/rasc.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

std::string blanksToUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

bool isLast(std::string_view line) { return trimRight(line) == "LAST"; }

// The 4-character event fields of one line, in order; blank fields are
// passed over.
std::vector<std::string> eventFields(std::string_view line) {
    std::vector<std::string> out;
    for (std::size_t p = 0; p < line.size(); p += 4) {
        std::string f = trimmed(line.substr(p, 4));
        if (!f.empty()) out.push_back(f);
    }
    return out;
}

struct TWell {
    std::string name;
    long long line = 0;       // of its name in the data file
    std::vector<int> events;  // as listed: positive opens a level, negative shares it
    int levels = 0;
    long long depthLine = 0;  // of its name in the depth file; 0 when it has none there
    // Its depths: how many, and the line of the depth file where they
    // begin. They are read again as the well's row is written, so that a
    // file of millions of them holds no second copy while the sheet grows.
    std::size_t depthFrom = 0;
    int depths = 0;
};

// Calls f with each depth of the value lines of the depth file from line
// di on, di moving on to the line after them. A field that is no number
// throws TLineError, di at its line.
template <class F>
void forEachDepth(const std::vector<std::string_view>& dep, std::size_t& di, bool decimal, F&& f) {
    auto isValueLine = [&](std::string_view l) {
        if (decimal) {
            const std::string t = trimRight(l);
            return t.size() == 71 || (t.size() < 71 && !t.empty() && t.back() == ',');
        }
        return l.size() >= 78;
    };
    for (; di < dep.size() && isValueLine(dep[di]); ++di) {
        const std::string l = decimal ? trimRight(dep[di]) : blanksToUnderscores(std::string(dep[di]));
        if (decimal) {
            const std::size_t n = l.size() == 71 ? 9 : l.size() / 8;
            for (std::size_t k = 0; k < n; ++k) f(toReal(toLocaleMark(trimmed(std::string_view(l).substr(k * 8, 7)))));
        } else {
            for (std::size_t k = 0; k < 13; ++k) {
                const std::string field = l.substr(k * 6, 5);
                if (field != "00000") f(toReal(field));
            }
        }
    }
}

}  // namespace

bool israscFile(std::string_view bytes) {
    // The last line as splitLines gives it, found from the end: the content
    // tests run on every file opened, and this one need not split them all.
    if (bytes.empty()) return false;
    std::size_t end = bytes.size();
    if (bytes[end - 1] == '\n') {
        --end;
        if (end > 0 && bytes[end - 1] == '\r') --end;
    } else if (bytes[end - 1] == '\r') {
        --end;
    }
    const std::string_view rest = bytes.substr(0, end);
    const std::size_t cut = rest.find_last_of("\r\n");
    return rest.substr(cut == std::string_view::npos ? 0 : cut + 1) == "LAST";
}

int readrascfile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion) {
    std::string depBytes, dicBytes;
    if (!companion || !companion(".dep", depBytes) || !companion(".dic", dicBytes)) return 2;
    // Views of the bytes where they are valid UTF-8: no second copy of a
    // large file is held while the sheet grows.
    std::string textStorage, depStorage, dicStorage;
    const std::string_view text = decodeTextView(bytes, textStorage), depText = decodeTextView(depBytes, depStorage),
                           dicText = decodeTextView(dicBytes, dicStorage);
    const std::vector<std::string_view> lines = splitLines(text), dep = splitLines(depText),
                                        dic = splitLines(dicText);
    TReadLimits limits(bytes.size() + depBytes.size() + dicBytes.size());

    // Dictionary: event e is line e. The events are counted first, so that
    // their columns are made, or refused, at once.
    int events = 0;
    while (events < static_cast<int>(dic.size()) && !isLast(dic[static_cast<std::size_t>(events)])) ++events;
    ensureColumn(sheet, limits, events + 3);
    for (int e = 1; e <= events; ++e) {
        const std::string name = blanksToUnderscores(trimRight(leftChars(dic[static_cast<std::size_t>(e - 1)], 40)));
        setDataColumn(sheet, e + 3, &name);
        sheet.setCell(e + 3, 0, name);
    }

    // Data file: the wells and their event lists. Every loop ends at the end
    // of the file too, whether or not "LAST" or "-999" came. An event that
    // the dictionary does not name has no column: it is left out, and said.
    std::vector<TWell> wells;
    TNoticeTally unnamedEvents("event", "events");
    std::size_t li = 0;
    try {
        while (li < lines.size()) {
            if (isLast(lines[li])) break;
            TWell w;
            w.line = static_cast<long long>(li) + 1;
            w.name = blanksToUnderscores(trimRight(lines[li++]));
            bool ended = false;
            while (!ended && li < lines.size()) {
                for (const std::string& f : eventFields(lines[li])) {
                    const int n = toInteger(f);
                    if (n == -999) {
                        ended = true;
                        break;
                    }
                    if (n >= 1) ++w.levels;
                    // A negative number shares the level of the event before
                    // it; a list that begins with one has no level for it.
                    if (n < 1 && w.levels == 0)
                        throw TLineError("well " + w.name + " begins with event " + f +
                                         ", which shares the level of an event before it, and there is none.");
                    const int e = n >= 1 ? n : -n;
                    if (e > events || e < 1)
                        unnamedEvents.add(static_cast<long long>(li) + 1, [&] {
                            return "well " + w.name + " names event " + std::to_string(e) +
                                   ", and the dictionary names " + std::to_string(events) + " events: it was left out.";
                        });
                    w.events.push_back(n);
                }
                ++li;
            }
            wells.push_back(std::move(w));
        }
    } catch (const TLineError& e) {
        refuseAt(static_cast<long long>(li) + 1, e.what());
    }
    // Every well holds a cell for every event: the table is refused before
    // a row of it is written when the sheet cannot hold it.
    limits.check(std::max<long long>(events + 4, sheet.storedColCount()),
                 std::max<long long>(static_cast<long long>(wells.size()) + 3, sheet.rowCount()));
    std::map<std::string, std::size_t> wellIndex;
    for (std::size_t w = 0; w < wells.size(); ++w) wellIndex.emplace(wells[w].name, w);

    // Depth file: per well, the depths of its levels 1, 2, ...
    std::size_t di = 0;
    const bool decimal = !dep.empty() && blanksToUnderscores(trimRight(dep[0])) == "DECIMAL_DEPTH_FILE";
    if (decimal) ++di;
    // Faults in the depth file name its line and the file.
    try {
        while (di < dep.size() && !isLast(dep[di])) {
            const std::string name = blanksToUnderscores(trimRight(dep[di++]));
            auto it = wellIndex.find(name);
            if (it == wellIndex.end()) {
                report.messages.push_back("Line " + std::to_string(di) + " of the depth file: well " + name +
                                          " is not in the data file.");
                return 2;
            }
            TWell& well = wells[it->second];
            well.depthLine = static_cast<long long>(di);
            di += decimal ? 2 : 1;
            well.depthFrom = di;
            well.depths = 0;
            forEachDepth(dep, di, decimal, [&well](double) { ++well.depths; });
        }
    } catch (const TLineError& e) {
        throw StelkError("Line " + std::to_string(di + 1) + " of the depth file: " + e.what());
    }

    // Each event gets the depth of its level. A level without a depth shows
    // the missing mark, never "0", which reads as "no event"; depths beyond
    // the levels are not read. Both are said, naming the line.
    TNoticeTally noDepths("well", "wells"), fewerDepths("well", "wells", "the depth file"),
        moreDepths("well", "wells", "the depth file");
    for (const TWell& w : wells) {
        const int levels = w.levels, depths = w.depths;
        if (w.depthLine == 0 && levels > 0)
            noDepths.add(w.line, [&] {
                return "well " + w.name + " has no depths in the depth file: its events show '?'.";
            });
        else if (depths < levels)
            fewerDepths.add(w.depthLine, [&] {
                return "well " + w.name + " has depths for " + std::to_string(depths) + " of its " +
                       std::to_string(levels) + " levels: the events of the others show '?'.";
            });
        else if (depths > levels)
            moreDepths.add(w.depthLine, [&] {
                return "well " + w.name + " has " + std::to_string(depths) + " depths for its " +
                       std::to_string(levels) + " levels: the last " + std::to_string(depths - levels) +
                       " were not read.";
            });
    }
    unnamedEvents.report(report);
    noDepths.report(report);
    fewerDepths.report(report);
    moreDepths.report(report);

    // One row per well: "0" for every event, and at each event of the well
    // the depth of its level.
    const char mark = localeDecimalSeparator();
    fillDataRows(sheet, limits, events + 3, static_cast<long long>(wells.size()) + 2, [&](int row, TCell* cells) {
        const TWell& well = wells[static_cast<std::size_t>(row - 3)];
        writeDataRow(cells, &well.name);
        cells[0].text = well.name;
        for (int e = 1; e <= events; ++e) cells[e + 3].text = "0";
        std::vector<double> depths;
        depths.reserve(static_cast<std::size_t>(well.depths));
        std::size_t from = well.depthFrom;
        if (well.depths > 0) forEachDepth(dep, from, decimal, [&depths](double d) { depths.push_back(d); });
        std::size_t level = 0;
        for (int n : well.events) {
            if (n >= 1) ++level;
            const int e = n >= 1 ? n : -n;
            if (e < 1 || e > events) continue;
            cells[e + 3].text = level <= depths.size() ? formatGeneral(depths[level - 1], mark) : std::string("?");
        }
    });
    return 0;
}

namespace {

std::string underscoresToBlanks(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

std::string depthField(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", d);
    std::string t = buf;
    const std::size_t comma = t.find(',');
    if (comma != std::string::npos) t[comma] = '.';
    while (t.size() >= 4 && t.size() <= 6) t.insert(0, "0");
    return t;
}

}  // namespace

TRascFiles rascTexts(const TSheet& sheet, int maxrow, int maxcol) {
    TRascFiles f;
    TLineWriter dic, dat, dep;
    for (int c = 4; c <= maxcol; ++c) {
        // The dictionary names an event by the column's header text; a
        // column added after the sheet was laid out has none, and its name
        // stands in.
        const std::string& header = sheet.cell(c, 0);
        dic.line(underscoresToBlanks(header.empty() ? sheet.cell(c, 2) : header));
    }
    dic.line("LAST");
    dep.line("DECIMAL DEPTH FILE");
    TCellProgress progress(static_cast<double>(maxrow - 2) * (maxcol - 3));
    for (int r = 3; r <= maxrow; ++r) {
        progress.add(maxcol - 3);
        const std::string name = underscoresToBlanks(sheet.cell(3, r));
        dat.line(name);
        dep.line(name);
        dep.line("M000.000000.0");
        dep.line("AUTHOR none");
        TarrayD keys(1), numbers(1);
        for (int c = 4; c <= maxcol; ++c) {
            double v = 0;
            try {
                v = toReal(sheet.cell(c, r));
            } catch (const TLineError& e) {
                // The writer's fault lies in a cell, not a line.
                throw StelkError("Row " + sheet.cell(3, r) + ", column " + sheet.cell(c, 2) + ": " + e.what());
            }
            if (v == 0) continue;
            keys.storage().push_back(v);
            numbers.storage().push_back(c - 3);
        }
        const int n = static_cast<int>(keys.length()) - 1;
        sortvec2(n, keys, numbers);

        std::string line;
        int fields = 0;
        auto field = [&](const std::string& t) {
            line += std::string(t.size() < 4 ? 4 - t.size() : 0, ' ') + t;
            if (++fields % 20 == 0) {
                dat.line(line);
                line.clear();
            }
        };
        for (int k = 1; k <= n; ++k) {
            const int e = static_cast<int>(numbers[static_cast<std::size_t>(k)]);
            field(std::to_string(k > 1 && keys[static_cast<std::size_t>(k)] == keys[static_cast<std::size_t>(k - 1)] ? -e : e));
        }
        field("-999");
        if (!line.empty()) dat.line(line);

        // Distinct depths, 9 to a line; a line of fewer ends with a comma so
        // that it reads as values and not as the next well's name.
        std::vector<std::string> distinct;
        for (int k = 1; k <= n; ++k)
            if (k == 1 || keys[static_cast<std::size_t>(k)] != keys[static_cast<std::size_t>(k - 1)])
                distinct.push_back(depthField(keys[static_cast<std::size_t>(k)]));
        for (std::size_t k = 0; k < distinct.size(); k += 9) {
            std::string l;
            const std::size_t end = std::min(distinct.size(), k + 9);
            for (std::size_t j = k; j < end; ++j) l += distinct[j] + (j + 1 < end || end - k < 9 ? "," : "");
            dep.line(l);
        }
    }
    dat.line("LAST");
    dep.line("LAST");
    f.dictionary = dic.text();
    f.data = dat.text();
    f.depths = dep.text();
    return f;
}

}  // namespace stelk::formats
