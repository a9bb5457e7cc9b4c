#include "tools/rearrangeCompute.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "app/formats/exchange.h"
#include "numlib/nlmessage.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

constexpr TColor kBlack = 0xFF000000;
constexpr TColor kAttributeColor = 0xFFFAEBD7;

// A large table takes the change a while to build: each layout counts the
// cells its loops visit, all its loops together, and tells how far it is by
// that count (formats::TCellProgress), so that the command's progress window
// shows early and moves evenly whether the table is long or wide, and Stop
// ends the building before anything is written.
using Building = formats::TCellProgress;

// The cells that cleardata visits, and those that growsheet lays out.
double datacells(const TSheet& s) { return static_cast<double>(std::max(0, s.rowCount() - 3)) * std::max(0, s.colCount() - 4); }
double growncells(const TSheet& s, int cols, int rows) {
    const double added = std::max(0, cols - s.colCount()) + std::max(0, rows - s.rowCount());
    return 5 * added;
}

// Room in the change for the cell operations a layout makes: its own
// writes, those of cleardata at most, and grown more (growsheet's, or a
// layout's own column heads). A change that outgrows its room moves all it
// holds into fresh memory, a pause of tenths of a second on a large table;
// room never written costs nothing.
void reserve(TSheetChange& ch, const TSheet& s, double writes, double grown) {
    const auto ops = static_cast<std::size_t>(writes + datacells(s) + grown);
    ch.reserve(ops, ops);
}

// Empties every non-empty data cell of the sheet (cells that are empty
// already need no write) that the new layout does not write afterwards
// (written(c, r)): clearing those too would cost the change, and the
// sheet's record for Undo, a second operation for each of them.
template <class Written>
void cleardata(const TSheet& s, TSheetChange& ch, Building& building, Written written) {
    for (int r = 3; r < s.rowCount(); ++r) {
        building.add(std::max(0, s.colCount() - 4));
        for (int c = 4; c < s.colCount(); ++c)
            if (!written(c, r) && !s.cell(c, r).empty()) ch.clear(c, r);
    }
}

// The block of data cells from column 4 and row 3 to lastcol and lastrow,
// which a layout writes whole.
auto block(int lastcol, int lastrow) {
    return [lastcol, lastrow](int c, int r) { return c <= lastcol && r <= lastrow; };
}

// Grows the sheet to at least cols x rows; the added rows and columns are
// laid out as new ones, named by their number among the data rows and data
// columns.
void growsheet(const TSheet& s, TSheetChange& ch, int cols, int rows, Building& building) {
    const int oldcols = s.colCount(), oldrows = s.rowCount();
    cols = std::max(cols, oldcols);
    rows = std::max(rows, oldrows);
    if (cols == oldcols && rows == oldrows) return;
    checksheetsize(cols, rows);
    ch.setsize(cols, rows);
    for (int c = oldcols; c < cols; ++c) {
        building.add(5);
        ch.newcolumn(c, std::to_string(c - 3));
    }
    for (int r = oldrows; r < rows; ++r) {
        building.add(5);
        ch.newrow(r, std::to_string(r - 2));
    }
}

// Distinct texts in order of first appearance, and each text's number.
struct Categories {
    std::vector<std::string> names;
    std::unordered_map<std::string, int> index;
    int add(const std::string& t) {
        auto [it, added] = index.try_emplace(t, static_cast<int>(names.size()));
        if (added) names.push_back(t);
        return it->second;
    }
};

}  // namespace

TSheetChange transposechange(const TSheet& s, int sheet, int R, int C) {
    TSheetChange ch(sheet);
    const int cols = R + 3, rows = C + 1;
    checksheetsize(cols, rows);
    ch.setsize(cols, rows);
    // A table of millions of cells is gathered without growing the change
    // by copies (each a pause of seconds without a word).
    const std::size_t ops = static_cast<std::size_t>(R - 1) * static_cast<std::size_t>(C - 2) +
                            4 * static_cast<std::size_t>(cols - 4) + 5 * static_cast<std::size_t>(rows - 3) + 1;
    ch.reserve(ops, ops);
    Building building(static_cast<double>(R - 1) * (C - 2) + 4.0 * (cols - 4) + 5.0 * (rows - 3));
    // Column c, row r goes to column r + 1, row c - 1: names swap with
    // names, data with data, and the corner cell (3, 2) stays.
    for (int r = 2; r <= R; ++r) {
        building.add(C - 2);
        for (int c = 3; c <= C; ++c) ch.settext(r + 1, c - 1, s.cell(c, r));
    }
    for (int c = 4; c < cols; ++c) {
        building.add(4);
        ch.settype(c, "-");
        ch.setfill(c, 1, kAttributeColor);
        ch.setfill(c, 2, kAttributeColor);
        ch.clear(c, rows - 1);
    }
    for (int r = 3; r < rows; ++r) {
        building.add(5);
        ch.setrowcolor(r, kBlack);
        ch.settext(2, r, "Dot");
        ch.setfill(2, r, kAttributeColor);
        ch.setfill(3, r, kAttributeColor);
        ch.clear(cols - 1, r);
    }
    ch.settext(3, rows - 1, std::to_string(rows - 3));
    ch.scrolltotop();
    return ch;
}

int multivargroups(int R, int C, int a, bool columns) {
    if (a < 1) return 0;
    return columns ? (C - 3) / a : (R - 2) / a;
}

TSheetChange multivarchange(const TSheet& s, int sheet, int R, int C, int a, bool columns) {
    TSheetChange ch(sheet);
    const int G = multivargroups(R, C, a, columns);
    if (columns) {
        const int nr = R - 2;
        reserve(ch, s, static_cast<double>(G) * nr * a, growncells(s, a * nr + 4, G + 3));
        Building building(growncells(s, a * nr + 4, G + 3) + datacells(s) + static_cast<double>(G) * nr * a);
        growsheet(s, ch, a * nr + 4, G + 3, building);
        cleardata(s, ch, building, block(a * nr + 3, G + 2));
        // Group g becomes row g + 2; old row r supplies its r-th block.
        for (int g = 1; g <= G; ++g)
            for (int r = 1; r <= nr; ++r) {
                building.add(a);
                for (int k = 1; k <= a; ++k) ch.settext(3 + (r - 1) * a + k, g + 2, s.cell(3 + (g - 1) * a + k, r + 2));
            }
    } else {
        const int nc = C - 3;
        reserve(ch, s, static_cast<double>(G) * a * nc, growncells(s, a * nc + 4, s.rowCount()));
        Building building(growncells(s, a * nc + 4, s.rowCount()) + datacells(s) + static_cast<double>(G) * a * nc);
        growsheet(s, ch, a * nc + 4, s.rowCount(), building);
        cleardata(s, ch, building, block(a * nc + 3, G + 2));
        // The k-th row of group g supplies the k-th block of row g + 2.
        for (int g = 1; g <= G; ++g)
            for (int k = 1; k <= a; ++k) {
                building.add(nc);
                for (int c = 1; c <= nc; ++c) ch.settext((k - 1) * nc + c + 3, g + 2, s.cell(c + 3, (g - 1) * a + k + 2));
            }
    }
    return ch;
}

TSheetChange stackchange(const TSheet& s, int sheet, const Tmyarray& arr) {
    if (arr.numgroups < 1) throw StelkError("A Group column must be selected");
    const int n = arr.numrows, m = arr.numcolumns, G = arr.numgroups1;
    for (int i = 1; i <= n; ++i) {
        const int g = arr.group1nums[i];
        if (g == MISSING_INT || g < 1 || g > G || arr.group1names.at(g - 1).empty())
            throw StelkError("Group column can not contain unknown values");
    }
    TSheetChange ch(sheet);
    const int cols = std::max(s.colCount(), G * m + 4);
    checksheetsize(cols, s.rowCount());
    if (cols > s.colCount()) ch.setsize(cols, s.rowCount());
    reserve(ch, s, static_cast<double>(n) * m + static_cast<double>(G) * m, 3.0 * (cols - 4));
    Building building(3.0 * (cols - 4) + static_cast<double>(G) * m + datacells(s) + static_cast<double>(n) * m);
    for (int c = 4; c < cols; ++c) {
        building.add(3);
        ch.settype(c, "-");
    }
    for (int c = s.colCount(); c < cols; ++c) {
        ch.setfill(c, 1, kAttributeColor);
        ch.setfill(c, 2, kAttributeColor);
    }
    for (int g = 1; g <= G; ++g) {
        building.add(m);
        for (int j = 1; j <= m; ++j) ch.settext((g - 1) * m + j + 3, 2, arr.colnames[j - 1]);
    }
    // Where each value goes: row k of group g's block, the k-th row of
    // the group.
    std::vector<int> placed(static_cast<std::size_t>(G) + 1, 0), place(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) place[static_cast<std::size_t>(i)] = ++placed[arr.group1nums[i]];
    // The data cells of the sheet that a value is written to.
    const int datacols = std::max(0, s.colCount() - 4);
    std::vector<bool> written(static_cast<std::size_t>(std::max(0, s.rowCount() - 3)) * datacols, false);
    for (int i = 1; i <= n; ++i) {
        const int g = arr.group1nums[i], r = place[static_cast<std::size_t>(i)] + 2;
        for (int j = 1; j <= m; ++j)
            if (const int c = (g - 1) * m + j + 3; c < s.colCount() && r < s.rowCount() && !ismissing(arr.arr[i][j]))
                written[static_cast<std::size_t>(r - 3) * datacols + (c - 4)] = true;
    }
    cleardata(s, ch, building, [&](int c, int r) { return written[static_cast<std::size_t>(r - 3) * datacols + (c - 4)]; });
    for (int i = 1; i <= n; ++i) {
        building.add(m);
        const int g = arr.group1nums[i];
        const int k = place[static_cast<std::size_t>(i)];
        for (int j = 1; j <= m; ++j)
            if (!ismissing(arr.arr[i][j])) ch.setnumber((g - 1) * m + j + 3, k + 2, arr.arr[i][j]);
    }
    return ch;
}

TSheetChange tablechange(const TSheet& s, int sheet, int R, bool counts) {
    Categories rowcats, colcats;
    struct Observation {
        int i, j;
        const std::string* value;
    };
    std::vector<Observation> obs;
    // The observations are read in the first half, the table, whose size
    // they decide, is made in the second.
    {
        const TProgressPart part(0, 0.5);
        Building reading(static_cast<double>(R - 2));
        for (int r = 3; r <= R; ++r) {
            reading.add(1);
            obs.push_back({rowcats.add(s.cell(4, r)), colcats.add(s.cell(5, r)), &s.cell(6, r)});
        }
    }
    const int nrow = static_cast<int>(rowcats.names.size()), ncol = static_cast<int>(colcats.names.size());
    checksheetsize(ncol + 4, nrow + 3);

    TSheetChange ch(sheet);
    ch.setsize(ncol + 4, nrow + 3);
    const TProgressPart part(0.5, 1);
    {
        const std::size_t ops = static_cast<std::size_t>(nrow) * static_cast<std::size_t>(ncol) + 5 * static_cast<std::size_t>(ncol + nrow);
        ch.reserve(ops, ops);
    }
    Building building(5.0 * (ncol + nrow) + 2.0 * static_cast<double>(nrow) * ncol);
    for (int j = 0; j < ncol; ++j) {
        building.add(5);
        ch.newcolumn(j + 4, colcats.names[j]);
    }
    for (int i = 0; i < nrow; ++i) {
        building.add(5);
        ch.newrow(i + 3, rowcats.names[i]);
    }
    if (counts) {
        std::vector<long long> count(static_cast<std::size_t>(nrow) * ncol, 0);
        for (const Observation& o : obs) ++count[static_cast<std::size_t>(o.i) * ncol + o.j];
        building.add(static_cast<double>(nrow) * ncol);
        for (int i = 0; i < nrow; ++i) {
            building.add(ncol);
            for (int j = 0; j < ncol; ++j)
                ch.settext(j + 4, i + 3, std::to_string(count[static_cast<std::size_t>(i) * ncol + j]));
        }
    } else {
        // A later observation of a pair replaces an earlier one.
        std::vector<const std::string*> value(static_cast<std::size_t>(nrow) * ncol, nullptr);
        for (const Observation& o : obs) value[static_cast<std::size_t>(o.i) * ncol + o.j] = o.value;
        building.add(static_cast<double>(nrow) * ncol);
        for (int i = 0; i < nrow; ++i) {
            building.add(ncol);
            for (int j = 0; j < ncol; ++j) {
                const std::string* v = value[static_cast<std::size_t>(i) * ncol + j];
                ch.settext(j + 4, i + 3, v ? *v : std::string("?"));
            }
        }
    }
    return ch;
}

}  // namespace stelk
