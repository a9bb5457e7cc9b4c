// Sorting the grid's rows groups the cells into numbers, texts and empty
// cells and sorts each group on its own; the result must be the stable sort
// by compareSortKeys that it replaced (kept here as the reference), rows and
// their heights alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/datagrid.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

TSortKey numberKey(const std::string& text) {
    TSortKey k;
    k.number = parseNumber(text, '.', k.value);
    return k;
}

// The previous sort: a stable sort of the rows by compareSortKeys, empty
// cells last in either direction.
std::vector<int> referenceOrder(const TSheet& s, int col, int first, int last, bool ascending) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const std::string &ta = s.cell(col, a), &tb = s.cell(col, b);
        if (ta.empty() || tb.empty()) return !ta.empty() && tb.empty();
        const int c = compareSortKeys(numberKey(ta), ta, numberKey(tb), tb);
        return ascending ? c < 0 : c > 0;
    });
    return rows;
}

// Cells from a small pool, so that equal values, equal texts, numbers
// written in several ways ("1", "1.0", "-0", "0") and empty cells meet.
std::string randomCell(std::mt19937& gen) {
    static const char* const pool[] = {"", "", "1", "1.0", "-0", "0", "2.5", "-3", "1e3", "abc", "Abc", "b",
                                       "?", "10", "9", "1a", "\xC3\xA9", " 1"};
    const int k = std::uniform_int_distribution<int>(0, 2)(gen);
    if (k == 0) return std::to_string(std::uniform_int_distribution<int>(-50, 50)(gen) / 4.0);
    return pool[std::uniform_int_distribution<int>(0, std::size(pool) - 1)(gen)];
}

}  // namespace

TEST(GridSort, OrdersRowsAsTheStableSortByKeys) {
    std::mt19937 gen(41);
    for (int trial = 0; trial < 60; ++trial) {
        TDataGrid grid;
        grid.sortKey = numberKey;
        TSheet& s = grid.sheet();
        // Some sheets long enough for the keys to be made in several pieces.
        const int rows = trial % 20 == 7 ? 9000 : std::uniform_int_distribution<int>(2, 300)(gen);
        s.setSize(3, rows);
        for (int r = 0; r < rows; ++r) {
            s.setCell(0, r, std::to_string(r));  // the row's identity
            s.setCell(1, r, randomCell(gen));
            s.setRowHeight(r, 10 + r % 7);
        }
        const bool ascending = trial % 2 == 0;
        const int first = std::uniform_int_distribution<int>(0, rows / 3)(gen);
        const int last = std::uniform_int_distribution<int>(first, rows + 5)(gen);  // beyond the sheet too
        const std::vector<int> expected = referenceOrder(s, 1, first, std::min(last, rows - 1), ascending);
        grid.sortRows(1, first, last, ascending);
        for (int r = 0; r < first; ++r) ASSERT_EQ(s.cell(0, r), std::to_string(r));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(s.cell(0, first + static_cast<int>(i)), std::to_string(expected[i]))
                << "trial " << trial << " position " << i;
            ASSERT_EQ(s.rowHeight(first + static_cast<int>(i)), 10 + expected[i] % 7);
        }
    }
}

TEST(GridSort, KeysThatAreNotNumbersSortAsTexts) {
    TDataGrid grid;
    grid.sortKey = [](const std::string& t) {
        TSortKey k;
        k.number = true;
        k.value = t == "x" ? std::nan("") : std::stod(t);
        return k;
    };
    TSheet& s = grid.sheet();
    s.setSize(1, 4);
    for (const auto& [r, t] : {std::pair{0, "3"}, {1, "x"}, {2, "1"}, {3, "2"}}) s.setCell(0, r, t);
    grid.sortRows(0, 0, 3, true);
    EXPECT_EQ(s.cell(0, 0), "1");
    EXPECT_EQ(s.cell(0, 2), "3");
    EXPECT_EQ(s.cell(0, 3), "x");
}

// A column of tens of thousands of texts is sorted in pieces that are then
// merged: the order is still the stable sort by keys, equal texts keeping
// the order of their rows, in both directions and on a part of the sheet
// that begins and ends inside it.
TEST(GridSort, ManyTextsGiveTheStableSortByKeys) {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> letter('a', 'e'), length(1, 4), kind(0, 9);
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        TDataGrid grid;
        grid.sortKey = numberKey;
        TSheet& s = grid.sheet();
        constexpr int kRows = 70000;
        s.setSize(2, kRows);
        for (int r = 0; r < kRows; ++r) {
            s.setCell(0, r, std::to_string(r));
            const int k = kind(gen);
            std::string cell;
            if (k == 0) {
                cell = std::to_string(std::uniform_int_distribution<int>(-99, 99)(gen));
            } else if (k > 1) {
                for (int n = length(gen); n > 0; --n) cell += static_cast<char>(letter(gen));
            }
            s.setCell(1, r, cell);
        }
        const int first = 17, last = kRows - 23;
        const std::vector<int> expected = referenceOrder(s, 1, first, last, ascending);
        grid.sortRows(1, first, last, ascending);
        for (int r = 0; r < first; ++r) ASSERT_EQ(s.cell(0, r), std::to_string(r));
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(s.cell(0, first + static_cast<int>(i)), std::to_string(expected[i])) << "position " << i;
        for (int r = last + 1; r < kRows; ++r) ASSERT_EQ(s.cell(0, r), std::to_string(r));
    }
}
