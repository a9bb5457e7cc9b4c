// The analysis of data with more variables than rows without any
// variables-by-variables array: the transposed decomposition gives the
// components of the direct one, and iterative imputation recovers the
// missing cells of a wide matrix as it does those of a tall one.
#include <gtest/gtest.h>

#include <cmath>

#include "numlib/pcacommon.h"

using namespace stelk;

namespace {

// A 6 x 9 matrix of rank 2 about its column means, plus a small full-rank
// part when noisy.
TarrayDD wide(bool noisy) {
    const double a[6] = {1, -2, 0.5, 3, -1, 2}, b[6] = {0.2, 1, -1.5, 0.4, 2, -0.7};
    TarrayDD m(7, 10, 0.0);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 9; ++j)
            m[i][j] = 0.5 * j + a[i - 1] * std::cos(0.7 * j) + b[i - 1] * std::sin(1.3 * j) +
                      (noisy ? 0.05 * std::sin(3.1 * i * j) : 0.0);
    return m;
}

}  // namespace

TEST(ThinPca, TheTransposeGivesTheComponentsOfTheDirectAnalysis) {
    TarrayDD X = wide(true);
    centrecolumns(X, 6, 9);
    TarrayD d, dthin;
    TarrayDD V, Vthin;
    ASSERT_TRUE(svdeigen(X, 6, 9, d, V, true));
    ASSERT_EQ(thinsvdeigen(X, 6, 9, dthin, Vthin, true), 6);
    // V holds 9 rows of the 6 components only; d has all 9 slots.
    EXPECT_EQ(Vthin.rows(), 9u);
    EXPECT_EQ(Vthin.cols(), 6u);
    ASSERT_EQ(dthin.length(), 10u);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(dthin[k], d[k], 1e-13 * d[1]) << k;
        // Each component up to its sign.
        double dotp = 0;
        for (int j = 1; j <= 9; ++j) dotp += V[j][k] * Vthin[j][k];
        EXPECT_NEAR(std::fabs(dotp), 1, 1e-10) << k;
    }
    // The sixth component of centred data has no variance; the rest are 0.
    EXPECT_LT(dthin[6], 1e-25);
    for (int k = 7; k <= 9; ++k) EXPECT_EQ(dthin[k], 0) << k;
    // Tall data go the direct way: as many components as variables.
    TarrayDD T(10, 7, 0.0);
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 6; ++j) T[i][j] = X[j][i];
    EXPECT_EQ(thinsvdeigen(T, 9, 6, dthin, Vthin, true), 6);
    EXPECT_EQ(Vthin.cols(), 6u);
}

TEST(ThinPca, IterativeImputationOfAWideMatrix) {
    const TarrayDD full = wide(false);
    TarrayDD m = full;
    m[2][3] = MISSING;
    m[5][8] = MISSING;
    m[6][1] = MISSING;
    int err = 0;
    iterate_missing(m, false, err);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(m[2][3], full[2][3], 1e-3);
    EXPECT_NEAR(m[5][8], full[5][8], 1e-3);
    EXPECT_NEAR(m[6][1], full[6][1], 1e-3);
    EXPECT_EQ(m[1][1], full[1][1]);
}
