// Solving from the LU factors.
#include <gtest/gtest.h>

#include "numlib/linsolve.h"

using namespace stelk;

TEST(Lubksb, SolvesAgainstNumpy) {
    // numpy.linalg.solve(A, b) (NumPy 1.24) for two right-hand sides, the
    // second with leading zeros (skipped by the forward substitution).
    const double A[4][4] = {{4, -2, 1, 0.5}, {3, 6, -4, 2}, {2, 1, 8, -1}, {0, 3, -2, 5}};
    struct Case { double b[4]; double x[4]; };
    const Case cases[] = {
        {{0, 1.5, -2, 3}, {-0.03906935908691835, -0.025460930640913083, -0.16856892010535557, 0.5478489903424056}},
        {{0, 0, 1, 0}, {0.0070237050043898165, 0.07199297629499563, 0.11457418788410889, 0.002633889376646178}}};
    TarrayDD a(5, 5, 0.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) a[i][j] = A[i - 1][j - 1];
    TarrayI indx(5);
    double d = 0;
    ASSERT_TRUE(ludecompose(a, 4, indx, d));
    for (const Case& c : cases) {
        TarrayD b = TarrayD::fromValues({c.b[0], c.b[1], c.b[2], c.b[3]});
        lubksb(a, 4, indx, b);
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(b[i], c.x[i - 1], 1e-14) << i;
    }
}
