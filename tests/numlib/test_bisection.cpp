// Bisection: the root of x^2 - 2 within the requested accuracy from the
// negative side, no answer without a sign change, and a midpoint that is
// exactly the root taken as the answer.
#include <gtest/gtest.h>

#include <cmath>

#include "numlib/bisection.h"

using namespace stelk;

TEST(Bisection, Roots) {
    const double r = rtbis([](double x) { return x * x - 2; }, 0, 2, 1e-9);
    EXPECT_LE(r, std::sqrt(2.0));
    EXPECT_NEAR(r, std::sqrt(2.0), 1e-9);
    // Falling functions: the end where f is negative is the upper one.
    const double s = rtbis([](double x) { return 2 - x * x; }, 0, 2, 1e-9);
    EXPECT_GE(s, std::sqrt(2.0));
    EXPECT_NEAR(s, std::sqrt(2.0), 1e-9);
    EXPECT_EQ(rtbis([](double x) { return x * x + 1; }, -1, 1, 1e-9), 0);
    EXPECT_EQ(rtbis([](double x) { return x - 1; }, 0, 2, 1e-9), 1);
    // 100 halvings at most: a tolerance of 0 still ends.
    EXPECT_NEAR(rtbis([](double x) { return x - 0.3; }, 0, 1, 0), 0.3, 1e-15);
}
