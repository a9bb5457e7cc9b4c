#include "app/formats/rasc.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/formats/textcodec.h"
#include "numlib/bigadvise.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

std::string blanksToUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

bool isLast(std::string_view line) { return trimRightView(line) == "LAST"; }

struct TWell {
    std::string name;
    long long line = 0;       // of its name in the data file
    // Where its event lines begin in the data file, and their first line's
    // number. The events are read again as the well's row is written, so
    // that a file of millions of them holds no second copy while the sheet
    // grows, and the pages of the file go back as the rows are written.
    std::size_t eventsFrom = 0;
    long long eventsLine = 0;
    int levels = 0;
    long long depthLine = 0;  // of its name in the depth file; 0 when it has none there
    // Its depths: how many, and where their lines begin in the depth file,
    // read again in the same way.
    std::size_t depthFrom = 0;
    int depths = 0;
};

// Calls f(n) with each event number of a well's event lines from the
// cursor on: fixed fields of 4 characters (blank ones passed over), up to
// the field "-999" or the end of the text; the cursor moves past the line
// that held "-999". A field that is no whole number throws TLineError, the
// cursor past its line.
template <class F>
void forEachEvent(TLineScanner& lines, F&& f) {
    for (bool ended = false; !ended && !lines.atEnd();) {
        const std::string_view line = lines.next();
        for (std::size_t p = 0; p < line.size(); p += 4) {
            const std::string_view field = trimmedView(line.substr(p, 4));
            if (field.empty()) continue;
            const int n = toInteger(field);
            if (n == -999) {
                ended = true;
                break;
            }
            f(n, field);
        }
    }
}

// Calls f with each depth of the value lines of the depth file from the
// cursor on, the cursor moving on to the line after them. A field that is
// no number throws TLineError, the cursor at its line.
template <class F>
void forEachDepth(TLineScanner& dep, bool decimal, F&& f) {
    auto isValueLine = [&](std::string_view l) {
        if (decimal) {
            const std::string_view t = trimRightView(l);
            return t.size() == 71 || (t.size() < 71 && !t.empty() && t.back() == ',');
        }
        return l.size() >= 78;
    };
    for (; !dep.atEnd() && isValueLine(dep.peek()); dep.next()) {
        const std::string_view line = dep.peek();
        if (decimal) {
            const std::string_view l = trimRightView(line);
            const std::size_t n = l.size() == 71 ? 9 : l.size() / 8;
            for (std::size_t k = 0; k < n; ++k) f(toReal(toLocaleMark(trimmed(l.substr(k * 8, 7)))));
        } else {
            const std::string l = blanksToUnderscores(std::string(line));
            for (std::size_t k = 0; k < 13; ++k) {
                const std::string_view field = std::string_view(l).substr(k * 6, 5);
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

int readrascfile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion,
                 const std::function<void(std::size_t)>& used) {
    std::string depBytes, dicBytes;
    if (!companion || !companion(".dep", depBytes) || !companion(".dic", dicBytes)) return 2;
    TReadLimits limits(bytes.size() + depBytes.size() + dicBytes.size());
    // Views of the bytes where they are valid UTF-8: no second copy of a
    // large file is held while the sheet grows. A companion that had to be
    // decoded is held as its text alone.
    std::string textStorage, depStorage, dicStorage;
    const std::string_view text = decodeTextView(bytes, textStorage), depText = decodeTextView(depBytes, depStorage),
                           dicText = decodeTextView(dicBytes, dicStorage);
    if (!depStorage.empty()) std::string().swap(depBytes);
    const std::vector<std::string_view> dic = splitLines(dicText);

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
    TLineScanner lines(text);
    try {
        while (!lines.atEnd()) {
            if (isLast(lines.peek())) break;
            TWell w;
            w.line = lines.line();
            w.name = blanksToUnderscores(trimRight(lines.next()));
            w.eventsFrom = lines.offset();
            w.eventsLine = lines.line();
            forEachEvent(lines, [&](int n, std::string_view field) {
                const long long at = lines.line() - 1;  // the cursor is past the event's line
                if (n >= 1) ++w.levels;
                // A negative number shares the level of the event before
                // it; a list that begins with one has no level for it.
                if (n < 1 && w.levels == 0)
                    throw TLineError("well " + w.name + " begins with event " + std::string(field) +
                                     ", which shares the level of an event before it, and there is none.");
                const int e = n >= 1 ? n : -n;
                if (e > events || e < 1)
                    unnamedEvents.add(at, [&] {
                        return "well " + w.name + " names event " + std::to_string(e) + ", and the dictionary names " +
                               std::to_string(events) + " events: it was left out.";
                    });
            });
            wells.push_back(std::move(w));
        }
    } catch (const TLineError& e) {
        refuseAt(lines.line() - 1, e.what());
    }
    // Every well holds a cell for every event: the table is refused before
    // a row of it is written when the sheet cannot hold it.
    limits.check(std::max<long long>(events + 4, sheet.storedColCount()),
                 std::max<long long>(static_cast<long long>(wells.size()) + 3, sheet.rowCount()));
    // The wells by name (the first of a name where several share it).
    std::vector<std::size_t> byName(wells.size());
    for (std::size_t w = 0; w < wells.size(); ++w) byName[w] = w;
    std::stable_sort(byName.begin(), byName.end(),
                     [&wells](std::size_t a, std::size_t b) { return wells[a].name < wells[b].name; });

    // Depth file: per well, the depths of its levels 1, 2, ...
    TLineScanner dep(depText);
    const bool decimal = !dep.atEnd() && blanksToUnderscores(trimRight(dep.peek())) == "DECIMAL_DEPTH_FILE";
    if (decimal) dep.next();
    // Faults in the depth file name its line and the file.
    try {
        while (!dep.atEnd() && !isLast(dep.peek())) {
            const long long nameLine = dep.line();
            const std::string name = blanksToUnderscores(trimRight(dep.next()));
            const auto it = std::lower_bound(byName.begin(), byName.end(), name,
                                             [&wells](std::size_t w, const std::string& n) { return wells[w].name < n; });
            if (it == byName.end() || wells[*it].name != name) {
                report.messages.push_back("Line " + std::to_string(nameLine) + " of the depth file: well " + name +
                                          " is not in the data file.");
                return 2;
            }
            TWell& well = wells[*it];
            well.depthLine = nameLine;
            for (int skip = decimal ? 2 : 1; skip > 0; --skip) dep.next();
            well.depthFrom = dep.offset();
            well.depths = 0;
            forEachDepth(dep, decimal, [&well](double) { ++well.depths; });
        }
    } catch (const TLineError& e) {
        throw StelkError("Line " + std::to_string(dep.line()) + " of the depth file: " + e.what());
    }
    std::vector<std::size_t>().swap(byName);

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

    // The rows are written in the order of the data file, whose pages go
    // back as they are; the depth file's go back as far as no well still
    // to come has its depths there (in a depth file written in the same
    // order, as they are read).
    TReadPages dataPages(bytes, text, textStorage, used, kReadPagesStep);
    TReadPages depthPages(
        depBytes, depText, depStorage, [&depBytes](std::size_t upto) { bigdiscard(depBytes.data(), upto); },
        kReadPagesStep);
    std::vector<std::size_t> depthsAfter(wells.size() + 1, depText.size());
    for (std::size_t w = wells.size(); w-- > 0;)
        depthsAfter[w] = std::min(depthsAfter[w + 1], wells[w].depths > 0 ? wells[w].depthFrom : depText.size());

    // One row per well: "0" for every event, and at each event of the well
    // the depth of its level.
    const char mark = localeDecimalSeparator();
    std::vector<double> depths;
    fillDataRows(sheet, limits, events + 3, static_cast<long long>(wells.size()) + 2, [&](int row, TCell* cells) {
        const auto w = static_cast<std::size_t>(row - 3);
        const TWell& well = wells[w];
        dataPages.before(text.data() + well.eventsFrom);
        depthPages.before(depText.data() + depthsAfter[w]);
        writeDataRow(cells, &well.name);
        cells[0].text = well.name;
        for (int e = 1; e <= events; ++e) cells[e + 3].text = "0";
        depths.clear();
        if (well.depths > 0) {
            TLineScanner values(depText, well.depthFrom);
            forEachDepth(values, decimal, [&depths](double d) { depths.push_back(d); });
        }
        std::size_t level = 0;
        TLineScanner list(text, well.eventsFrom, well.eventsLine);
        forEachEvent(list, [&](int n, std::string_view) {
            if (n >= 1) ++level;
            const int e = n >= 1 ? n : -n;
            if (e < 1 || e > events) return;
            cells[e + 3].text = level <= depths.size() ? formatGeneral(depths[level - 1], mark) : std::string("?");
        });
    }, true);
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
        // The dictionary names an event by the column's name, as the sheet
        // shows it; a column without a name by its header text (the letter
        // the sheet was laid out with).
        const std::string& name = sheet.cell(c, 2);
        dic.line(underscoresToBlanks(name.empty() ? sheet.cell(c, 0) : name));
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
