#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "numlib/fisherexact.h"
#include "numlib/parallel.h"

using namespace stelk;

namespace {

TarrayII makeTable(int r, int c, const std::vector<int>& cells) {
    TarrayII t(r + 1, c + 1);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) t[i + 1][j + 1] = cells[i * c + j];
    return t;
}

struct FisherRun {
    double prt = -1.0, pre = -1.0;
    std::string msg;
    bool err = false;
};

FisherRun runFisher(int r, int c, const std::vector<int>& cells) {
    FisherRun f;
    int itp = 0;
    fisherexact(r, c, makeTable(r, c, cells), r, -1.0, 0.0, 0.0, f.prt, f.pre, f.msg, f.err, itp);
    return f;
}

// Independent check: enumerate every table with the observed margins and sum
// the probabilities of those no more probable than the observed one (within
// the same relative tolerance of 1e-7 the test uses).
double bruteForceP(int r, int c, const std::vector<int>& cells, double* prtOut) {
    std::vector<int> rows(r, 0), cols(c, 0);
    int n = 0;
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) {
            rows[i] += cells[i * c + j];
            cols[j] += cells[i * c + j];
            n += cells[i * c + j];
        }
    auto logprob = [&](const std::vector<int>& t) {
        double lp = std::lgamma(n + 1.0);
        for (int x : rows) lp += std::lgamma(x + 1.0);
        for (int x : cols) lp += std::lgamma(x + 1.0);
        lp -= 2 * std::lgamma(n + 1.0);
        for (int x : t) lp -= std::lgamma(x + 1.0);
        return lp;
    };
    const double lobs = logprob(cells);
    double p = 0.0;
    std::vector<int> t(r * c, 0), rowLeft = rows, colLeft = cols;
    std::function<void(int)> fill = [&](int pos) {
        if (pos == r * c) {
            const double lp = logprob(t);
            if (lp <= lobs + 1e-7) p += std::exp(lp);
            return;
        }
        const int i = pos / c, j = pos % c;
        if (j == c - 1) {
            const int x = rowLeft[i];
            if (x > colLeft[j]) return;
            if (i == r - 1 && x != colLeft[j]) return;
            t[pos] = x;
            rowLeft[i] -= x;
            colLeft[j] -= x;
            fill(pos + 1);
            rowLeft[i] += x;
            colLeft[j] += x;
            return;
        }
        if (i == r - 1) {
            const int x = colLeft[j];
            if (x > rowLeft[i]) return;
            t[pos] = x;
            rowLeft[i] -= x;
            colLeft[j] -= x;
            fill(pos + 1);
            rowLeft[i] += x;
            colLeft[j] += x;
            return;
        }
        for (int x = 0; x <= std::min(rowLeft[i], colLeft[j]); ++x) {
            t[pos] = x;
            rowLeft[i] -= x;
            colLeft[j] -= x;
            fill(pos + 1);
            rowLeft[i] += x;
            colLeft[j] += x;
        }
    };
    fill(0);
    *prtOut = std::exp(lobs);
    return p;
}

struct FisherCase {
    int r, c;
    std::vector<int> cells;
    double p;  // R: fisher.test(matrix(cells, r, byrow=TRUE), workspace=2e8)$p.value
};

}  // namespace

TEST(FisherExact, MatchesRFisherTest) {
    const std::vector<FisherCase> cases = {
        {2, 2, {3, 1, 1, 3}, 0.485714285714286},
        {2, 2, {10, 2, 3, 15}, 0.000536724119143436},
        {2, 3, {1, 2, 3, 4, 5, 6}, 0.999999999999982},
        {3, 3, {2, 0, 5, 1, 3, 0, 0, 4, 2}, 0.017379679144385},
        {3, 7, {1, 8, 5, 4, 4, 2, 2, 5, 3, 3, 4, 3, 1, 0, 10, 1, 4, 0, 0, 0, 0}, 0.00355998020331655},
        {2, 6, {10, 6, 12, 7, 16, 9, 11, 8, 7, 13, 10, 11}, 0.423447319143586},  // 120 counts, the limit
        {5, 5, {3, 2, 4, 1, 2, 2, 3, 1, 4, 2, 4, 1, 2, 3, 2, 1, 4, 3, 2, 2, 2, 2, 3, 2, 3}, 0.944194918084195},
        {3, 3, {5, 0, 0, 0, 5, 0, 0, 0, 5}, 7.92857935715077e-06},
        {4, 2, {2, 3, 4, 5, 6, 7, 8, 9}, 1.0},
        {2, 3, {1000, 1500, 900, 800, 600, 200}, 9.69981086727574e-53},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << " x " << k.c << " first cell " << k.cells[0]);
        const FisherRun f = runFisher(k.r, k.c, k.cells);
        ASSERT_FALSE(f.err) << f.msg;
        EXPECT_NEAR(f.pre, k.p, 1e-9 * std::max(k.p, 1e-300) + 1e-12);
    }
}

TEST(FisherExact, AgreesWithEnumerationAndGivesObservedProbability) {
    const std::vector<std::pair<std::pair<int, int>, std::vector<int>>> tables = {
        {{2, 2}, {0, 5, 5, 0}},
        {{2, 3}, {3, 0, 2, 1, 4, 0}},
        {{3, 3}, {1, 2, 0, 0, 1, 3, 2, 0, 1}},
        {{3, 4}, {1, 0, 2, 1, 0, 3, 1, 0, 2, 1, 0, 2}},
        {{4, 3}, {0, 0, 2, 1, 1, 0, 0, 3, 1, 2, 0, 0}},  // zero column handled
    };
    for (const auto& [dims, cells] : tables) {
        SCOPED_TRACE(testing::Message() << dims.first << " x " << dims.second);
        double prt = 0.0;
        const double p = bruteForceP(dims.first, dims.second, cells, &prt);
        const FisherRun f = runFisher(dims.first, dims.second, cells);
        ASSERT_FALSE(f.err) << f.msg;
        EXPECT_NEAR(f.pre, p, 1e-10);
        EXPECT_NEAR(f.prt, prt, 1e-6 * prt);
    }
}

TEST(FisherExact, InvariantUnderTranspositionAndPermutation) {
    const std::vector<int> t = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};  // 3 x 4
    const double p = runFisher(3, 4, t).pre;
    std::vector<int> tr(12), perm(12);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) tr[j * 3 + i] = t[i * 4 + j];
    const int rowOrder[3] = {2, 0, 1}, colOrder[4] = {3, 1, 0, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) perm[i * 4 + j] = t[rowOrder[i] * 4 + colOrder[j]];
    EXPECT_NEAR(runFisher(4, 3, tr).pre, p, 1e-12);
    EXPECT_NEAR(runFisher(3, 4, perm).pre, p, 1e-12);
}

TEST(FisherExact, EntryLimitsAndRefusals) {
    struct Refusal {
        int r, c;
        std::vector<int> cells;
        int ldtabl;
        const char* msg;  // empty: accepted
    };
    const std::string tooLarge = "Table too large for Fisher\u00b4s exact test";
    const std::vector<Refusal> cases = {
        {2, 3, {1000, 1000, 500, 500, 1000, 1000}, 2, ""},           // 5000 counts in 2 x 3
        {2, 3, {1000, 1000, 500, 500, 1000, 1001}, 2, "too large"},  // 5001
        {3, 3, {13, 13, 13, 13, 13, 13, 13, 15, 15}, 3, "too large"},  // 121 counts beyond 6 cells
        {3, 3, {13, 13, 13, 13, 13, 13, 13, 15, 14}, 3, ""},         // exactly 120
        {5, 9, std::vector<int>(45, 1), 5, "too large"},              // 45 cells, refused whatever the counts
        {2, 2, {1, -1, 0, 0}, 2, "Exact: All elements of table must be positive"},
        {2, 2, {0, 0, 0, 0}, 2, "Exact: All elements of table are zero"},
        {3, 2, {1, 2, 3, 4, 5, 6}, 2, "Exact: NROW must be less than or equal to LDTABL"},
        {3, 1, {1, 2, 3}, 3, "Exact: NCOL must be greater than 1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << " x " << k.c << " " << k.msg);
        double prt = 7.0, pre = 7.0;
        std::string msg;
        bool err = false;
        int itp = 0;
        TarrayII table(std::max(k.r, k.ldtabl) + 1, k.c + 1);
        for (int i = 0; i < k.r; ++i)
            for (int j = 0; j < k.c; ++j) table[i + 1][j + 1] = k.cells[i * k.c + j];
        fisherexact(k.r, k.c, table, k.ldtabl, -1.0, 0.0, 0.0, prt, pre, msg, err, itp);
        const std::string expected = std::string(k.msg) == "too large" ? tooLarge : k.msg;
        if (expected.empty()) {
            EXPECT_FALSE(err) << msg;
            EXPECT_GT(pre, 0.0);
        } else {
            EXPECT_TRUE(err);
            EXPECT_EQ(msg, expected);
            if (expected != "Exact: NCOL must be greater than 1") {
                EXPECT_EQ(prt, 7.0);  // refused at entry: outputs untouched
                EXPECT_EQ(pre, 7.0);
            } else {
                EXPECT_EQ(pre, 0.0);
            }
        }
    }
}

TEST(FisherExact, SingleRowHasOnlyItsOwnTable) {
    const FisherRun f = runFisher(1, 3, {2, 5, 1});
    ASSERT_FALSE(f.err);
    EXPECT_NEAR(f.pre, 1.0, 1e-9);
    EXPECT_NEAR(f.prt, 1.0, 1e-6);
}

TEST(FisherExact, ProbabilitiesNeverAboveOne) {
    // Regression: prt carried the tolerance of the extremeness test, 1 +
    // 3.45e-7 times the probability (1.000000345 for a table that is the
    // only one possible), and the p value could pass 1 by rounding.
    struct Case {
        int r, c;
        std::vector<int> cells;
        double prt;
    };
    // R: dhyper(3, 4, 4, 4); a single row has only itself; for the 4 x 2
    // table fisher.test(...)$p.value is 1.
    const Case cases[] = {
        {2, 2, {3, 1, 1, 3}, 0.22857142857142862},
        {1, 3, {2, 5, 1}, 1.0},
    };
    for (const Case& k : cases) {
        const FisherRun f = runFisher(k.r, k.c, k.cells);
        ASSERT_FALSE(f.err) << f.msg;
        EXPECT_NEAR(f.prt, k.prt, 1e-13 * k.prt);
        EXPECT_LE(f.prt, 1.0);
        EXPECT_LE(f.pre, 1.0);
    }
    const FisherRun all = runFisher(4, 2, {2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_LE(all.pre, 1.0);
    EXPECT_NEAR(all.pre, 1.0, 1e-12);
}

TEST(FisherExact, ChiSquareShortcutApproximatesExactValue) {
    // With expect = 5, percnt = 80, emin = 1 the hybrid switches to the
    // chi-square tail for well-filled sub-tables; the result must stay close
    // to the exact value. R: fisher.test(m, hybrid=TRUE)$p.value for the same
    // table gives 0.416484272288031; the exact value is 0.423447319143586.
    const std::vector<int> t = {10, 6, 12, 7, 16, 9, 11, 8, 7, 13, 10, 11};
    double prt = 0, pre = 0;
    std::string msg;
    bool err = false;
    int itp = 0;
    fisherexact(2, 6, makeTable(2, 6, t), 2, 5.0, 80.0, 1.0, prt, pre, msg, err, itp);
    ASSERT_FALSE(err) << msg;
    EXPECT_NEAR(pre, 0.416484272288031, 0.01);
}

TEST(FisherExact, IncompleteGammaSeries) {
    // R: pgamma(c(0.5, 2, 7.5), shape = c(1, 2.5, 4)); lgamma(c(0.5, 3, 10))
    EXPECT_NEAR(exactgammainc(0.5, 1.0), 0.393469340287367, 1e-6);
    EXPECT_NEAR(exactgammainc(2.0, 2.5), 0.450584048647220, 1e-6);
    EXPECT_NEAR(exactgammainc(7.5, 4.0), 0.940854540167316, 1e-6);
    EXPECT_EQ(exactgammainc(0.0, 2.0), 0.0);
    EXPECT_EQ(exactgammainc(1.0, 0.0), 0.0);
    EXPECT_NEAR(exactloggamma(0.5), 0.5723649429247, 1e-9);
    EXPECT_NEAR(exactloggamma(3.0), 0.693147180559945, 1e-9);
    EXPECT_NEAR(exactloggamma(10.0), 12.8018274800815, 1e-9);
}

TEST(FisherExact, ProgressPointsComeOftenAndAThrowEndsTheTest) {
    // The 5 x 5 table of 60 counts with uneven margins makes a large network.
    const std::vector<int> uneven = {6, 1, 4, 2, 5, 2, 0, 1, 2, 2, 2, 2, 2, 2, 5, 2, 3, 3, 0, 4, 2, 1, 4, 2, 1};
    const TarrayII table = makeTable(5, 5, uneven);
    const double quiet = runFisher(5, 5, uneven).pre;

    // Watching the test changes nothing in its result.
    int points = 0;
    double prt = 0, pre = -1;
    std::string msg;
    bool err = false;
    int itp = 0;
    fisherexact(5, 5, table, 5, -1.0, 0.0, 0.0, prt, pre, msg, err, itp, [&](int percent) {
        EXPECT_EQ(percent, -1);
        ++points;
    });
    ASSERT_FALSE(err) << msg;
    EXPECT_EQ(pre, quiet);
    EXPECT_GT(points, 10);

    // A stop request thrown at a progress point leaves the routine with that
    // exception at once: no further point, no p value.
    struct Stopped {};
    int seen = 0;
    double unset = -7;
    std::string msg2;
    bool err2 = false;
    int itp2 = 0;
    EXPECT_THROW(fisherexact(5, 5, table, 5, -1.0, 0.0, 0.0, prt, unset, msg2, err2, itp2,
                             [&](int) {
                                 if (++seen == 3) throw Stopped();
                             }),
                 Stopped);
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(err2);
    EXPECT_TRUE(msg2.empty());
}

// The network's mothers are expanded on several threads and their sums and
// paths taken in one fixed order: the p value is the same to the last bit on
// any number of threads. Against the previous routine, which added every
// table's probability to one running sum, the sums per mother move only the
// rounding: the p values below are that routine's (3e96f9e, one thread), and
// agree within 1e-11 relative (the rounding of a sum of some 1e5 terms).
TEST(FisherExact, AnyNumberOfThreadsGivesTheOneThreadPValue) {
    struct Case {
        int r, c;
        std::vector<int> cells;
        double previous;
    };
    const Case cases[] = {
        {5, 5, {3, 2, 4, 1, 2, 2, 3, 1, 4, 2, 4, 1, 2, 3, 2, 1, 4, 3, 2, 2, 2, 2, 3, 2, 3}, 0.94419491808421807},
        {5, 5, {6, 1, 4, 2, 5, 2, 0, 1, 2, 2, 2, 2, 2, 2, 5, 2, 3, 3, 0, 4, 2, 1, 4, 2, 1}, 0.80624845920914412},
        {2, 6, {10, 6, 12, 7, 16, 9, 11, 8, 7, 13, 10, 11}, 0.42344731914358613},
        {4, 5, {5, 0, 3, 2, 6, 1, 4, 4, 0, 3, 2, 2, 6, 5, 1, 7, 3, 0, 2, 4}, 0.0076804921710225214},
        {3, 6, {8, 2, 5, 1, 6, 3, 0, 7, 3, 6, 2, 5, 4, 4, 1, 7, 3, 2}, 0.0094141884303487154},
        {6, 4, {2, 5, 1, 3, 4, 0, 6, 2, 3, 3, 2, 5, 1, 6, 4, 0, 5, 2, 3, 3, 2, 4, 1, 5}, 0.053300537840839719},
    };
    const int was = parallelthreads();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << " x " << k.c << " first cell " << k.cells[0]);
        setparallelthreads(1);
        const FisherRun one = runFisher(k.r, k.c, k.cells);
        ASSERT_FALSE(one.err) << one.msg;
        EXPECT_NEAR(one.pre, k.previous, 1e-11 * k.previous);
        for (int threads : {2, 3, 8}) {
            setparallelthreads(threads);
            const FisherRun many = runFisher(k.r, k.c, k.cells);
            ASSERT_FALSE(many.err) << many.msg;
            EXPECT_EQ(many.pre, one.pre) << threads << " threads";
            EXPECT_EQ(many.prt, one.prt) << threads << " threads";
        }
    }
    setparallelthreads(was);
}
