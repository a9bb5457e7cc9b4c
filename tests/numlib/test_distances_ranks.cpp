// Ranks of a distance matrix for ANOSIM.
#include <gtest/gtest.h>

#include "numlib/distranks.h"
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
