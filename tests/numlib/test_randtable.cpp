/*
 * Tests random tables of counts drawn to fixed row and column totals. TableRun keeps the arguments
 * of randomtable between calls, so the first draw() sets up and later ones reuse what it left
 * behind. The tests check margins, compare observed frequencies with exact probabilities, and try
 * the fault codes and a kept set-up. Tests that compare frequencies seed the generator first, so
 * their outcome is repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "numlib/randtable.h"
#include "numlib/rtlrandom.h"

using namespace stelk;

namespace {

// The arrays count from 1, hence the extra slot in work and table. key starts false, which asks
// for the set-up; a draw turns it true, and a new set of margins therefore needs a new TableRun.
struct TableRun {
    int nrow, ncol;
    TarrayI rows, cols, work;
    TarrayII table;
    bool key = false;
    int ifault = 0, ntotal = 0, nrowm = 0, ncolm = 0;
    TarrayD fact;

    // The default size of fact leaves index 200000 usable, the largest total that FaultCodes
    // expects to be accepted.
    TableRun(const std::vector<int>& r, const std::vector<int>& c, std::size_t factSlots = 200002)
        : nrow(static_cast<int>(r.size())), ncol(static_cast<int>(c.size())),
          rows(TarrayI::fromRange(r.begin(), r.end())), cols(TarrayI::fromRange(c.begin(), c.end())),
          work(c.size() + 1), table(r.size() + 1, c.size() + 1), fact(factSlots) {}
    int draw() {
        randomtable(nrow, ncol, rows, cols, work, table, key, ifault, ntotal, nrowm, ncolm, fact);
        return ifault;
    }
};

void expectMargins(const TableRun& t) {
    for (int i = 1; i <= t.nrow; ++i) {
        int s = 0;
        for (int j = 1; j <= t.ncol; ++j) {
            // A failed ASSERT leaves only this helper; the calling test goes on with its next
            // draw.
            ASSERT_GE(t.table[i][j], 0);
            s += t.table[i][j];
        }
        EXPECT_EQ(s, t.rows[i]);
    }
    for (int j = 1; j <= t.ncol; ++j) {
        int s = 0;
        for (int i = 1; i <= t.nrow; ++i) s += t.table[i][j];
        EXPECT_EQ(s, t.cols[j]);
    }
}

}  // namespace

TEST(RandomTable, EveryDrawKeepsItsMargins) {
    rtlRandSeed(12345);
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> margins = {
        {{4, 6}, {3, 5, 2}},
        {{1, 9, 30, 2}, {20, 1, 21}},
        {{50000, 70000, 80000}, {100000, 60000, 40000}},  // 200000 counts: products beyond 32 bits
        {{1, 1, 1, 1, 1}, {2, 3}},
    };
    for (const auto& [r, c] : margins) {
        TableRun t(r, c);
        for (int k = 0; k < 200; ++k) {
            ASSERT_EQ(t.draw(), 0);
            expectMargins(t);
        }
    }
}

TEST(RandomTable, CellFollowsHypergeometricLaw) {
    // Cell (1,1) of a table with row totals (4, 6) and column totals (3, 5, 2)
    // is hypergeometric. R: dhyper(0:3, 3, 7, 4)
    const double expected[4] = {0.1666666666666668, 0.5, 0.3000000000000003, 0.0333333333333334};
    rtlRandSeed(777);
    TableRun t({4, 6}, {3, 5, 2});
    const int draws = 40000;
    int counts[4] = {0, 0, 0, 0};
    for (int k = 0; k < draws; ++k) {
        ASSERT_EQ(t.draw(), 0);
        // The margins bound the cell to 0..3, as column 1 totals 3, so it can index counts
        // directly.
        ++counts[t.table[1][1]];
    }
    for (int v = 0; v < 4; ++v) {
        // Standard error of a proportion: for 0.5 over 40000 draws it is 0.0025, so the tolerance
        // is 0.0125.
        const double se = std::sqrt(expected[v] * (1 - expected[v]) / draws);
        EXPECT_NEAR(counts[v] / double(draws), expected[v], 5 * se) << "value " << v;
    }
}

TEST(RandomTable, WholeTablesFollowMultipleHypergeometricLaw) {
    // Probability of a table with fixed margins:
    // prod(row!) prod(col!) / (n! prod(cell!)), computed here directly.
    const std::vector<int> r = {3, 2, 4}, c = {4, 2, 3};
    const int n = 9;
    rtlRandSeed(4242);
    TableRun t(r, c);
    std::map<std::vector<int>, int> seen;
    const int draws = 60000;
    for (int k = 0; k < draws; ++k) {
        ASSERT_EQ(t.draw(), 0);
        // The nine cells in row order identify the table and serve as its map key.
        std::vector<int> cells;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) cells.push_back(t.table[i][j]);
        ++seen[cells];
    }
    // Logs keep the factorials in range; lgamma(x + 1) is log x!, so this starts from -log 9!.
    double lconst = -std::lgamma(n + 1.0);
    for (int x : r) lconst += std::lgamma(x + 1.0);
    for (int x : c) lconst += std::lgamma(x + 1.0);
    double total = 0.0;
    for (const auto& [cells, count] : seen) {
        double lp = lconst;
        for (int x : cells) lp -= std::lgamma(x + 1.0);
        const double p = std::exp(lp);
        total += p;
        const double se = std::sqrt(p * (1 - p) / draws);
        // The added 1e-4, six draws in 60000, gives room to rare tables, whose counts are far from
        // normal.
        EXPECT_NEAR(count / double(draws), p, 5 * se + 1e-4);
    }
    // Every possible table appeared (their probabilities add up to 1).
    EXPECT_NEAR(total, 1.0, 1e-9);
}

TEST(RandomTable, TwoByTwoWithUnitMarginsIsAFairCoin) {
    rtlRandSeed(99);
    TableRun t({1, 1}, {1, 1});
    int diagonal = 0;
    const int draws = 20000;
    for (int k = 0; k < draws; ++k) {
        ASSERT_EQ(t.draw(), 0);
        // Only two tables fit these margins, so the cell is 1 for the diagonal one and 0 for the
        // other.
        diagonal += t.table[1][1];
    }
    EXPECT_NEAR(diagonal / double(draws), 0.5, 5 * std::sqrt(0.25 / draws));
}

TEST(RandomTable, FaultCodes) {
    struct Case {
        std::vector<int> r, c;
        int fault;
    };
    // In order: a single row, a single column, a zero row total, a zero column total, and a sum of
    // 200001, one above the limit.
    const std::vector<Case> cases = {
        {{5}, {2, 3}, 1},
        {{2, 3}, {5}, 2},
        {{2, 0, 3}, {4, 1}, 3},
        {{2, 3}, {5, 0}, 4},
        {{100000, 100001}, {100000, 100001}, 5},
        {{100000, 100000}, {100000, 100000}, 0},  // exactly 200000 is accepted
    };
    for (const auto& k : cases) {
        TableRun t(k.r, k.c);
        EXPECT_EQ(t.draw(), k.fault);
        EXPECT_TRUE(t.key);  // set before the checks, so also after a fault
    }
}

TEST(RandomTable, KeptSetUpIsNotCheckedAgain) {
    rtlRandSeed(1);
    TableRun t({2, 3}, {4, 1});
    ASSERT_EQ(t.draw(), 0);
    const int total = t.ntotal;
    // The new totals still add up to 5, like the columns, so a table exists: row 2 must take (4,
    // 1) whole.
    t.rows[1] = 0;  // would be fault 3 on a fresh run
    t.rows[2] = 5;
    EXPECT_EQ(t.draw(), 0);
    EXPECT_EQ(t.ntotal, total);
    expectMargins(t);
}
