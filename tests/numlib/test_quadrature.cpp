#include <gtest/gtest.h>

#include <cmath>

#include "numlib/quadrature.h"

using namespace stelk;

TEST(Quadrature, MidpointRuleConvergesOnSmoothAndEndSingularIntegrands) {
    // Exact: integral of x^2 over [0, 3] is 9; of 1/sqrt(x) over [0, 1] is 2.
    EXPECT_NEAR(midpointrule([](double x) { return x * x; }, 0, 3, 8), 9, 1e-6);
    EXPECT_NEAR(midpointrule([](double x) { return 1 / std::sqrt(x); }, 0, 1, 13), 2, 2e-3);
    // One stage is the centre value times the width.
    EXPECT_DOUBLE_EQ(midpointrule([](double x) { return x; }, 1, 5, 1), 12);
    // Stage n evaluates 3^(n-1) points in all.
    int calls = 0;
    midpointrule([&](double) { return ++calls, 0.0; }, 0, 1, 5);
    EXPECT_EQ(calls, 81);
}
