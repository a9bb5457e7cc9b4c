// Ranks of a distance matrix for ANOSIM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "numlib/distranks.h"
#include "numlib/vecstat.h"
#include "test_distances_support.h"

using namespace stelk;
using namespace stelk::disttest;

TEST(AnosimRanks, RanksTheLowerTriangleOnly) {
    // Lower triangle (0.5; 0.5, 0.5; 2, 0.9, 3); the upper triangle and the
    // diagonal hold other values and must stay as they are.
    TarrayDD d = matrix({{7, 99, 99, 99}, {0.5, 7, 99, 99}, {0.5, 0.5, 7, 99}, {2, 0.9, 3, 7}});
    rankdistmatrix(d, 4);
    // R: rank(c(0.5, 0.5, 0.5, 2, 0.9, 3)) in row order
    EXPECT_EQ(d(2, 1), 2);
    EXPECT_EQ(d(3, 1), 2);
    EXPECT_EQ(d(3, 2), 2);
    EXPECT_EQ(d(4, 1), 5);
    EXPECT_EQ(d(4, 2), 4);
    EXPECT_EQ(d(4, 3), 6);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d(i, i), 7);
        for (int j = i + 1; j <= 4; ++j) EXPECT_EQ(d(i, j), 99);
    }
    TarrayDD one = matrix({{3}});
    rankdistmatrix(one, 1);
    EXPECT_EQ(one(1, 1), 3);
}

TEST(AnosimRanks, MeanRanksWithinAndBetween) {
    TarrayDD d = matrix({{0, 0, 0, 0}, {0.5, 0, 0, 0}, {0.5, 0.5, 0, 0}, {2, 0.9, 3, 0}});
    rankdistmatrix(d, 4);
    double between = 0, within = 0;
    // Groups {1, 2} and {3, 4}: within pairs (2,1) and (4,3) have ranks 2 and 6.
    anosimranks(d, TarrayI::fromValues({1, 1, 2, 2}), 4, 2, 4, between, within, 21);
    EXPECT_DOUBLE_EQ(within, 4.0);
    EXPECT_DOUBLE_EQ(between, 13.0 / 4);
    anosimranks(d, TarrayI::fromValues({1, 2, 3, 4}), 4, 0, 6, between, within, 21);
    EXPECT_EQ(within, 0.0);
    EXPECT_DOUBLE_EQ(between, 3.5);
    // One group only: no between pair, no mean between rank.
    anosimranks(d, TarrayI::fromValues({1, 1, 1, 1}), 4, 6, 0, between, within, 21);
    EXPECT_EQ(between, MISSING);
    EXPECT_DOUBLE_EQ(within, 3.5);
}

// The ranks come from sorting the entries with their places; they must be
// those of the companion sort the routine used before (sortvec2, then
// rankvec), on triangles with many ties, both zeros and entries that are
// not numbers.
TEST(AnosimRanks, EqualTheCompanionSortsRanks) {
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 2 + static_cast<int>(next() % 60);
        TarrayDD d(n + 1, n + 1, 0.0);
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
                const unsigned k = next() % 16;
                d(r, c) = k == 0 ? -0.0 : k == 1 ? 0.0 : k == 2 && trial % 3 == 0 ? std::nan("") : static_cast<double>(next() % 9) / 4;
            }
        const int count = n * (n - 1) / 2;
        TarrayD v(count + 1), place(count + 1);
        int t = 0;
        for (int r = 2; r <= n; ++r)
            for (int c = 1; c < r; ++c) {
                ++t;
                v[t] = d(r, c);
                place[t] = t;
            }
        sortvec2(count, v, place);
        double ties = 0;
        rankvec(count, v, ties);
        TarrayD expected(count + 1);
        for (int s = 1; s <= count; ++s) expected[static_cast<std::size_t>(place[s])] = v[s];
        TarrayDD ranked = d;
        rankdistmatrix(ranked, n);
        t = 0;
        for (int r = 2; r <= n; ++r)
            for (int c = 1; c < r; ++c) {
                ++t;
                if (std::isnan(expected[t]))
                    EXPECT_TRUE(std::isnan(ranked(r, c))) << trial << ": " << r << " " << c;
                else
                    EXPECT_EQ(ranked(r, c), expected[t]) << trial << ": " << r << " " << c;
            }
        for (int r = 1; r <= n; ++r)
            for (int c = r; c <= n; ++c) EXPECT_EQ(std::signbit(ranked(r, c)), std::signbit(d(r, c)));
    }
}
