// The table the sort benchmarks sort (bench_grid at 100,000 rows,
// bench_millionrows at 1,048,576): numbers with a few texts and empty cells
// among them, made once so that the benchmarks measure the sheet and not
// the formatting, and the row attributes of a user's table.
#pragma once

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/sheetmodel.h"

namespace bench {

inline const std::vector<std::string>& sortTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(-1000, 1000);
        for (int i = 0; i < 997; ++i) t.push_back(std::to_string(u(gen)));
        t.push_back("?");
        t.push_back("");
        t.push_back("abc");
        return t;
    }();
    return texts;
}

// rows data rows by cols data columns, the row names "r1", "r2", ...
inline void fillSortTable(stelk::TSheet& s, int rows, int cols) {
    const auto& texts = sortTexts();
    s.beginUpdate();
    s.setSize(cols + 4, rows + 3);
    for (int r = 3; r < rows + 3; ++r) {
        s.setCell(0, r, std::to_string(r - 2));
        s.setCell(1, r, "Red");
        s.setCell(2, r, "Fill diamond");
        s.setCell(3, r, "r" + std::to_string(r - 2));
        for (int c = 4; c < cols + 4; ++c) s.setCell(c, r, texts[(r * 31LL + c * 7) % texts.size()]);
    }
    s.endUpdate();
}

// The data cells of the table, TAB-separated, for the peers.
inline void writeSortTable(const std::string& path, int rows, int cols) {
    stelk::TSheet s;
    fillSortTable(s, rows, cols);
    std::ofstream out(path);
    for (int r = 3; r < rows + 3; ++r)
        for (int c = 4; c < cols + 4; ++c) out << s.cell(c, r) << (c + 1 < cols + 4 ? '\t' : '\n');
}

// What the peer's order is checked against: the table sorted ascending by
// its second data column (the benchmarks' key), as the rows of the written
// table that the sorted rows came from (1 the first), one a line.
inline void writeSortOrder(const std::string& path, int rows, int cols) {
    stelk::TDataGrid grid;
    grid.sortKey = &stelk::TmainForm::mainGridSortFormat;
    fillSortTable(grid.sheet(), rows, cols);
    grid.sortRows(5, 3, rows + 2, true);
    std::ofstream out(path);
    for (int r = 3; r < rows + 3; ++r) out << grid.sheet().cell(3, r).substr(1) << '\n';
}

}  // namespace bench
