#include <gtest/gtest.h>

#include <cmath>

#include "numlib/minimize.h"

using namespace stelk;

TEST(Brent, FindsTheMinimumInsideTheBracketAndReportsExhaustion) {
    // (x - 1.3)^2 + 0.1 cos(3x), convex: SciPy 1.10
    // scipy.optimize.minimize_scalar(f, bracket=(-2, 0.5, 3), tol=1e-12).x
    auto f = [](double x) { return (x - 1.3) * (x - 1.3) + 0.1 * std::cos(3 * x); };
    double xmin = 0;
    bool converged = false;
    const double fmin = brentminimum(-2, 0.5, 3, f, 1e-10, 1e-18, 100, xmin, converged);
    EXPECT_TRUE(converged);
    EXPECT_NEAR(xmin, 1.2240844904471497, 1e-8);
    EXPECT_DOUBLE_EQ(fmin, f(xmin));
    // Three iterations do not reach the tolerance: the best point so far.
    const double early = brentminimum(-2, 0.5, 3, f, 1e-10, 1e-18, 3, xmin, converged);
    EXPECT_FALSE(converged);
    EXPECT_DOUBLE_EQ(early, f(xmin));
    EXPECT_LT(early, f(0.5));
}
