#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "messagerecorder.h"
#include "numlib/linsolve.h"

using namespace stelk;
using stelk::testing::matrixOf;
using stelk::testing::MessageRecorder;

TEST(Gaussjordan, InvertsAndSolves) {
    TarrayDD a = matrixOf({{2, 1, 1}, {1, 3, 2}, {1, 0, 0}});
    TarrayDD b = matrixOf({{1, 0}, {2, 1}, {3, -1}});
    std::int32_t err = 5;
    gaussjordan(a, 3, b, 2, err, false);
    EXPECT_EQ(err, 5);  // success never clears the caller's flag
    // numpy.linalg.inv(G), numpy.linalg.solve(G, B)
    const TarrayDD inv = matrixOf({{0, 0, 1}, {-2, 1, 3}, {3, -1, -5}});
    const TarrayDD sol = matrixOf({{3, -1}, {9, -2}, {-14, 4}});
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a[i][j], inv[i][j], 1e-14);
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(b[i][j], sol[i][j], 1e-13);
    }
}

TEST(Gaussjordan, IdentityOneByOneAndNoRightHandSide) {
    TarrayDD a = matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    TarrayDD b = matrixOf({{4}, {5}, {6}});
    std::int32_t err = 0;
    gaussjordan(a, 3, b, 1, err, false);
    EXPECT_EQ(a, matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(b, matrixOf({{4}, {5}, {6}}));
    TarrayDD one = matrixOf({{-4}}), empty;
    gaussjordan(one, 1, empty, 0, err, false);
    EXPECT_EQ(one[1][1], -0.25);
    EXPECT_EQ(err, 0);
}

TEST(Gaussjordan, ScaleDoesNotDecideSingularity) {
    // Invertible at any scale: a fixed 1e-30 pivot bound refused this one.
    TarrayDD a = matrixOf({{2e-31, 1e-31}, {1e-31, 3e-31}}), b;
    std::int32_t err = 0;
    gaussjordan(a, 2, b, 0, err, false);
    EXPECT_EQ(err, 0);
    // numpy.linalg.inv([[2, 1], [1, 3]]) * 1e31
    EXPECT_NEAR(a[1][1] * 1e-31, 0.6, 1e-14);
    EXPECT_NEAR(a[1][2] * 1e-31, -0.2, 1e-14);
    // Badly scaled but not singular relative to precision (reciprocal
    // condition 1e-15 > machine epsilon): inverted.
    TarrayDD d = matrixOf({{1, 0}, {0, 1e-15}});
    gaussjordan(d, 2, b, 0, err, false);
    EXPECT_EQ(err, 0);
    EXPECT_NEAR(d[2][2], 1e15, 1);
}

TEST(Gaussjordan, NumericallySingularMatricesAreReported) {
    // Rounding leaves the last pivot of the first two near 3e-16 and 5e-17,
    // far above the former absolute bound of 1e-30: they used to be
    // "inverted" silently into numbers of size 1e16.
    const TarrayDD singular[] = {
        matrixOf({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
        matrixOf({{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}}),
        matrixOf({{1, 2}, {2, 4}}),
        matrixOf({{0, 0}, {0, 0}}),
        // R: solve(diag(c(1e10, 1e-10))) is "computationally singular" too.
        matrixOf({{1e10, 0}, {0, 1e-10}}),
    };
    for (const auto& s : singular) {
        for (bool quiet : {false, true}) {
            MessageRecorder rec;
            TarrayDD a = s, b;
            std::int32_t err = 0;
            gaussjordan(a, static_cast<std::int32_t>(s.rows()), b, 0, err, quiet);
            EXPECT_EQ(err, 1);
            EXPECT_EQ(rec.messages, quiet ? std::vector<std::string>{}
                                           : std::vector<std::string>{"Error in Gauss - ill conditioned matrix"});
        }
    }
}

TEST(Ludecompose, FactorsAndDeterminant) {
    const TarrayDD a0 = matrixOf({{3, 2, -1, 4}, {2, -2, 4, 1}, {-1, 0.5, -1, 2}, {1, 1, 1, 1}});
    TarrayDD a = a0;
    TarrayI indx(5);
    double d = 0;
    ASSERT_TRUE(ludecompose(a, 4, indx, d));
    double det = d;
    for (int i = 1; i <= 4; ++i) det *= a[i][i];
    EXPECT_NEAR(det, 51.0, 1e-12);  // numpy.linalg.det(D)
    // L U reproduces the input with the recorded row exchanges applied.
    TarrayDD p = a0;
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 4; ++k) std::swap(p[j][k], p[indx[j]][k]);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double s = 0;
            for (int k = 1; k <= std::min(i, j); ++k) s += (k == i ? 1.0 : a[i][k]) * a[k][j];
            EXPECT_NEAR(s, p[i][j], 1e-14);
        }
}

TEST(Ludecompose, ExchangesZeroRowsAndSingularPivots) {
    TarrayDD a = matrixOf({{0, 1}, {1, 0}});
    TarrayI indx(3);
    double d = 0;
    EXPECT_TRUE(ludecompose(a, 2, indx, d));
    EXPECT_EQ(d, -1);
    EXPECT_EQ(indx[1], 2);
    EXPECT_EQ(indx[2], 2);

    TarrayDD z = matrixOf({{1, 2}, {0, 0}});
    EXPECT_FALSE(ludecompose(z, 2, indx, d));

    TarrayDD s = matrixOf({{1, 2}, {2, 4}});
    EXPECT_TRUE(ludecompose(s, 2, indx, d));
    EXPECT_EQ(s[2][2], 1e-20);
}
