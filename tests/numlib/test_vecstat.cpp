// Vector statistics: sorting with its exact moves, selection, median,
// percentiles, ranks, moments and the filling of missing values.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/vecstat.h"

using namespace stelk;

namespace {
const double M = MISSING;

TarrayD vec(std::initializer_list<double> v) { return TarrayD::fromValues(v); }

std::vector<double> values(const TarrayD& v) { return std::vector<double>(v.storage().begin() + 1, v.storage().end()); }

// A reproducible vector with ties and missing values, independent of the
// library's own random stream.
TarrayD scrambled(int n) {
    TarrayD v(static_cast<std::size_t>(n) + 1);
    unsigned s = 12345;
    for (int i = 1; i <= n; ++i) {
        s = s * 1103515245u + 12345u;
        const int r = static_cast<int>((s >> 16) % 23);
        v[i] = r == 0 ? M : r % 7 - 2.5;
    }
    return v;
}
}  // namespace

TEST(Sorting, AscendingWithMissingLast) {
    for (int n : {2, 3, 10, 57, 200}) {
        TarrayD v = scrambled(n);
        std::vector<double> expected = values(v);
        std::sort(expected.begin(), expected.end());
        sortvec(n, v);
        EXPECT_EQ(values(v), expected) << n;
    }
    TarrayD one = vec({7});
    sortvec(1, one);
    EXPECT_EQ(one[1], 7.0);
    // Only slots 1..n are touched.
    TarrayD part = vec({3, 2, 1, 0});
    sortvec(3, part);
    EXPECT_EQ(values(part), (std::vector<double>{1, 2, 3, 0}));
}

TEST(Sorting, NotANumberLastInfinitiesInOrder) {
    // Regression: a NaN compares false with everything and left the heap
    // sort's output unsorted; selection picked arbitrary values.
    // NumPy: numpy.sort([3, nan, -inf, M, 1, inf, nan, 2, -5])
    const std::vector<double> expected = {-INFINITY, -5, 1, 2, 3, M, INFINITY, NAN, NAN};
    const TarrayD original = vec({3, NAN, -INFINITY, M, 1, INFINITY, NAN, 2, -5});
    TarrayD v = original;
    TarrayI pos = TarrayI::fromValues({1, 2, 3, 4, 5, 6, 7, 8, 9});
    sortvec2(9, v, pos);
    for (int i = 1; i <= 9; ++i) {
        const double e = expected[i - 1];
        if (std::isnan(e)) {
            EXPECT_TRUE(std::isnan(v[i])) << i;
        } else {
            EXPECT_EQ(v[i], e) << i;
        }
        EXPECT_TRUE(std::isnan(e) ? std::isnan(original[pos[i]]) : original[pos[i]] == e) << i;
        TarrayD w = original;
        const double k = selectkth(i, 9, w);
        EXPECT_TRUE(std::isnan(e) ? std::isnan(k) : k == e) << i;
    }
}

TEST(Sorting, CompanionFollowsEveryMove) {
    TarrayD keys = vec({3, 1, 2});
    TarrayD comp = vec({1, 2, 3});
    sortvec2(3, keys, comp);
    EXPECT_EQ(values(keys), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(comp), (std::vector<double>{2, 3, 1}));

    // With ties the order of equal keys is the heap sort's own, not stable.
    // Python: the classic heap sort (build from n div 2 down to 1, sift-down
    // moving the larger child up, strict "<") applied to both lists:
    //   keys [3,1,2,3,1,2,2,1], companions [1..8]
    //   -> [1,1,1,2,2,2,3,3], [8,5,2,3,6,7,4,1]
    TarrayD k2 = vec({3, 1, 2, 3, 1, 2, 2, 1});
    TarrayI c2 = TarrayI::fromValues({1, 2, 3, 4, 5, 6, 7, 8});
    sortvec2(8, k2, c2);
    EXPECT_EQ(values(k2), (std::vector<double>{1, 1, 1, 2, 2, 2, 3, 3}));
    EXPECT_EQ(c2, TarrayI::fromValues({8, 5, 2, 3, 6, 7, 4, 1}));
}

TEST(Sorting, TooShortCompanionIsCaughtBeforeAnyMove) {
    TarrayD keys = vec({3, 1, 2});
    TarrayD comp = vec({1, 2});
    EXPECT_THROW(sortvec2(3, keys, comp), TarrayBoundsError);
    EXPECT_EQ(values(keys), (std::vector<double>{3, 1, 2}));
}

// Long vectors are sorted by the bits of their values; the vector must be
// the heap sort's (which the sort with a companion still uses) to the last
// bit, around the length where the sort changes and with repeated values,
// infinities, zeros of one sign and zeros of both.
TEST(Sorting, LongVectorsAsTheHeapSortToTheBit) {
    std::mt19937_64 gen(17);
    for (const int n : {255, 256, 257, 1000, 5000}) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(testing::Message() << "n " << n << " kind " << kind);
            std::uniform_int_distribution<int> few(-20, 20);
            std::normal_distribution<double> z(0, 1e3);
            TarrayD keys(static_cast<std::size_t>(n) + 1);
            for (int i = 1; i <= n; ++i) keys[i] = kind == 0 ? z(gen) : few(gen) / 4.0;
            if (kind == 2) keys[n / 2] = -HUGE_VAL, keys[n / 3] = HUGE_VAL;
            if (kind == 3) keys[n / 2] = -0.0;  // with the +0 already there
            TarrayD bits = keys, heap = keys;
            TarrayI companion(static_cast<std::size_t>(n) + 1);
            sortvec(n, bits);
            sortvec2(n, heap, companion);
            for (int i = 1; i <= n; ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(bits[i]), std::bit_cast<std::uint64_t>(heap[i])) << "slot " << i;
        }
    }
}

TEST(Selection, EveryOrderStatistic) {
    const int n = 41;
    const TarrayD original = scrambled(n);
    std::vector<double> sorted = values(original);
    std::sort(sorted.begin(), sorted.end());
    for (int k = 1; k <= n; ++k) {
        TarrayD v = original;
        EXPECT_EQ(selectkth(k, n, v), sorted[k - 1]) << k;
    }
    TarrayD two = vec({5, 4});
    EXPECT_EQ(selectkth(1, 2, two), 4.0);
    TarrayD v = vec({1, 2});
    EXPECT_THROW(selectkth(3, 2, v), TarrayBoundsError);
}

TEST(Median, EvenOddAndInputUntouched) {
    const TarrayD even = vec({5, 1, 3, 2});
    EXPECT_EQ(medianvec(even), 2.5);
    EXPECT_EQ(values(even), (std::vector<double>{5, 1, 3, 2}));
    EXPECT_EQ(medianvec(vec({5, 1, 3})), 3.0);
    EXPECT_EQ(medianvec(vec({4})), 4.0);
    EXPECT_EQ(medianvec(TarrayD(1)), MISSING);
}

TEST(Percentile, InterpolatesByPosition) {
    const TarrayD a = vec({1, 2, 3});
    EXPECT_EQ(percentilevec(a, 0.25), 1.0);
    EXPECT_EQ(percentilevec(a, 0.75), 3.0);
    EXPECT_EQ(percentilevec(a, 0.5), 2.0);
    const TarrayD b = vec({10, 20, 30, 40});
    EXPECT_DOUBLE_EQ(percentilevec(b, 0.25), 12.5);
    EXPECT_DOUBLE_EQ(percentilevec(b, 0.75), 37.5);
    EXPECT_EQ(percentilevec(b, 0), 10.0);
    EXPECT_EQ(percentilevec(b, 1.5), 40.0);  // outside the range: clamped, no stray read
    EXPECT_EQ(percentilevec(TarrayD(1), 0.5), MISSING);
}

TEST(Ranks, TiesGetMeanRankAndTieSum) {
    TarrayD a = vec({1, 2, 2, 3});
    double s = -1;
    rankvec(4, a, s);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2.5, 2.5, 4}));
    EXPECT_EQ(s, 6.0);
    // R: rank(c(1, 1, 2, 3, 3, 3)); tie sum (2^3 - 2) + (3^3 - 3) = 30
    TarrayD b = vec({1, 1, 2, 3, 3, 3});
    rankvec(6, b, s);
    EXPECT_EQ(values(b), (std::vector<double>{1.5, 1.5, 3, 5, 5, 5}));
    EXPECT_EQ(s, 30.0);
    TarrayD c = vec({4});
    rankvec(1, c, s);
    EXPECT_EQ(c[1], 1.0);
    EXPECT_EQ(s, 0.0);
}

TEST(Moments, MatchReference) {
    const TarrayD x = vec({2.1, 3.5, 0.7, 8.2, 5.5, 4.4, 1.9});
    // SciPy: numpy.mean, numpy.var(ddof=1), numpy.std(ddof=1),
    // scipy.stats.skew(x, bias=False), scipy.stats.kurtosis(x, bias=False),
    // scipy.stats.gmean, scipy.stats.hmean
    EXPECT_NEAR(sumvec(x), 26.3, 1e-13);
    EXPECT_NEAR(meanvec(x), 3.7571428571428567, 1e-14);
    EXPECT_NEAR(variancevec(x), 6.466190476190476, 1e-13);
    EXPECT_NEAR(stdevvec(x), 2.5428705189589333, 1e-13);
    EXPECT_NEAR(skewnessvec(x), 0.762207799798183, 1e-13);
    EXPECT_NEAR(kurtosisvec(x), 0.24549755915530858, 1e-13);
    EXPECT_NEAR(geomeanvec(x), 2.949043449225909, 1e-13);
    EXPECT_NEAR(harmmeanvec(x), 2.15528249474501, 1e-13);
    // SciPy: scipy.stats.kurtosis([1, 2, 4, 9], bias=False)
    EXPECT_NEAR(kurtosisvec(vec({1, 2, 4, 9})), 1.5, 1e-13);
    // n = 3: sum z^4 / n - 3; for (1, 2, 6) z^4 sums to 2.
    EXPECT_NEAR(kurtosisvec(vec({1, 2, 6})), 2.0 / 3 - 3, 1e-13);
}

TEST(Moments, MissingValuesAndEdges) {
    const TarrayD withMissing = vec({1, M, 3, M});
    EXPECT_EQ(sumvec(withMissing), 4.0);
    EXPECT_EQ(meanvec(withMissing), 2.0);
    EXPECT_EQ(variancevec(withMissing), 2.0);
    EXPECT_EQ(meanvec(vec({M, M})), 0.0);
    EXPECT_EQ(meanvec(TarrayD(1)), 0.0);
    EXPECT_EQ(variancevec(vec({5})), 0.0);
    EXPECT_EQ(variancevec(vec({M})), 0.0);
    EXPECT_EQ(skewnessvec(vec({2, 2, 2, 2})), 0.0);
    EXPECT_EQ(kurtosisvec(vec({2, 2, 2, 2})), 0.0);
    EXPECT_EQ(skewnessvec(vec({1, 2})), 0.0);
    EXPECT_EQ(geomeanvec(vec({3, 0, 5})), 0.0);
    EXPECT_EQ(harmmeanvec(vec({3, -1, 5})), 0.0);
    EXPECT_TRUE(std::isnan(geomeanvec(TarrayD(1))));
    EXPECT_TRUE(std::isnan(harmmeanvec(TarrayD(1))));
}

TEST(Covariance, CompletePairsOnly) {
    EXPECT_DOUBLE_EQ(covariancevec(vec({1, 2, M, 4}), vec({2, 4, 6, M}), 4), 1.0);
    // R: x <- c(2.1,3.5,NA,8.2,5.5,4.4,1.9,7); y <- c(1,2,3,NA,4.5,2.2,0.3,6)
    //    cov(x, y, use="complete.obs")
    const TarrayD x = vec({2.1, 3.5, M, 8.2, 5.5, 4.4, 1.9, 7});
    const TarrayD y = vec({1, 2, 3, M, 4.5, 2.2, 0.3, 6});
    EXPECT_NEAR(covariancevec(x, y, 8), 4.206666666666667, 1e-13);
    EXPECT_TRUE(std::isnan(covariancevec(vec({1, M}), vec({2, 3}), 2)));
}

TEST(Covariance, LargeValuesWithSmallSpread) {
    // Regression: the one-pass k Sxy - Sx Sy cancelled to 0 for the first.
    // R: cov(c(1e8+1, 1e8+2, 1e8+3), c(1e8+1, 1e8+2, 1e8+3));
    //    cov(c(1e9+0.5, 1e9+0.25, 1e9+1, 1e9), c(3e9+2, 3e9+1, 3e9+5, 3e9+4))
    const TarrayD x = vec({1e8 + 1, 1e8 + 2, 1e8 + 3});
    EXPECT_NEAR(covariancevec(x, x, 3), 1.0, 1e-14);
    EXPECT_NEAR(covariancevec(vec({1e9 + 0.5, 1e9 + 0.25, 1e9 + 1, 1e9}), vec({3e9 + 2, 3e9 + 1, 3e9 + 5, 3e9 + 4}), 4),
                0.33333333333333331, 1e-14);
}

TEST(NonFiniteValues, SkippedWhereMissingIsElseRefused) {
    // Not-a-number and infinities count as missing in the routines that skip
    // missing values; the others give their "no result". Regression: NaN
    // gave an arbitrary median and scrambled ranks.
    const TarrayD x = vec({1, NAN, 3, INFINITY, M});
    EXPECT_EQ(sumvec(x), 4.0);
    EXPECT_EQ(meanvec(x), 2.0);
    EXPECT_EQ(variancevec(x), 2.0);  // R: var(c(1, 3))
    EXPECT_DOUBLE_EQ(covariancevec(x, vec({2, 5, 6, 7, 8}), 5), 4.0);  // R: cov(c(1, 3), c(2, 6))
    EXPECT_EQ(medianvec(vec({1, NAN, 3})), MISSING);
    EXPECT_EQ(medianvec(vec({1, -INFINITY, 3})), MISSING);
    EXPECT_EQ(percentilevec(vec({1, 2, INFINITY}), 0.25), MISSING);
    EXPECT_EQ(skewnessvec(vec({1, 2, NAN, 7})), MISSING);
    EXPECT_EQ(kurtosisvec(vec({1, 2, 4, INFINITY})), MISSING);
    EXPECT_EQ(geomeanvec(vec({1, 2, NAN})), MISSING);
    EXPECT_EQ(harmmeanvec(vec({1, INFINITY})), MISSING);
    // A sorted vector ends in its NaN, which has no rank.
    TarrayD r = vec({1, 2, 2, NAN});
    double s = -1;
    rankvec(4, r, s);
    EXPECT_EQ(r[1], 1.0);
    EXPECT_EQ(r[2], 2.5);
    EXPECT_EQ(r[3], 2.5);
    EXPECT_TRUE(std::isnan(r[4]));
    EXPECT_EQ(s, 6.0);
    // Filled like missing cells.
    TarrayD series = vec({2, NAN, INFINITY, 8});
    interpolatemissing(series);
    EXPECT_EQ(values(series), (std::vector<double>{2, 4, 6, 8}));
    TarrayDD m(4, 2);
    m[1][1] = 1;
    m[2][1] = NAN;
    m[3][1] = 3;
    fillmissingmean(m);
    EXPECT_EQ(m[2][1], 2.0);
}

TEST(MissingValues, FillWithColumnMeans) {
    TarrayDD m(4, 3);
    const double cells[3][2] = {{1, 10}, {M, 20}, {3, M}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) m[r + 1][c + 1] = cells[r][c];
    fillmissingmean(m);
    EXPECT_EQ(m[2][1], 2.0);   // mean of column 1, not of row 2
    EXPECT_EQ(m[3][2], 15.0);  // mean of column 2
    EXPECT_EQ(m[1][1], 1.0);
    TarrayDD empty(3, 2, M);
    fillmissingmean(empty);
    EXPECT_TRUE(std::isnan(empty[1][1]));
}

TEST(MissingValues, InterpolateSeries) {
    TarrayD v = vec({M, 2, M, M, 8, M});
    interpolatemissing(v);
    EXPECT_EQ(values(v), (std::vector<double>{2, 2, 4, 6, 8, 8}));
    TarrayD w = vec({1, M, M, M, 9});
    interpolatemissing(w);
    EXPECT_EQ(values(w), (std::vector<double>{1, 3, 5, 7, 9}));
    TarrayD all = vec({M, M, M});
    interpolatemissing(all);
    EXPECT_EQ(values(all), (std::vector<double>{M, M, M}));
    TarrayD none(1);
    interpolatemissing(none);
    EXPECT_EQ(none.length(), 1u);
}
