// Bracketing and Brent's minimisation on functions whose minima are known
// in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numlib/minimize.h"

using namespace stelk;

namespace {

struct Case {
    const char* what;
    TMinFunction f;
    double a, b;     // starting points of the bracket search
    double xmin;     // the true minimum
    double fmin;
};

TEST(Minimize, FindsKnownMinimaFromABracket) {
    const std::vector<Case> cases = {
        {"parabola", [](double x) { return (x - 2) * (x - 2) + 1; }, -4, 0, 2, 1},
        // x ln x has its minimum -1/e at 1/e; outside its domain the function
        // refuses with a huge value, as the callers' objectives do.
        {"x ln x", [](double x) { return x > 0 ? x * std::log(x) : 1e100; }, 0.1, 0.2, 1 / std::numbers::e,
         -1 / std::numbers::e},
        {"cosine", [](double x) { return std::cos(x); }, 2, 2.5, std::numbers::pi, -1},
        // The search walks downhill a long way before it brackets.
        {"far away", [](double x) { return 0.5 * (x - 1000) * (x - 1000) + 3; }, 0, 1, 1000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double ax = c.a, bx = c.b, cx = 0, fa = 0, fb = 0, fc = 0;
        mnbrak(ax, bx, cx, fa, fb, fc, c.f);
        EXPECT_LT(std::min(ax, cx), c.xmin);
        EXPECT_GT(std::max(ax, cx), c.xmin);
        EXPECT_LE(fb, fa);
        EXPECT_LE(fb, fc);
        double xmin = 0;
        const double fmin = brent(ax, bx, cx, 1e-8, xmin, c.f);
        EXPECT_NEAR(xmin, c.xmin, 1e-6 * std::max(1.0, std::fabs(c.xmin)));
        EXPECT_NEAR(fmin, c.fmin, 1e-10);
        EXPECT_DOUBLE_EQ(fmin, c.f(xmin));
    }
}

TEST(Minimize, ABracketWithAWallAtOneEndNeedsNoExpansion) {
    // Box-Cox brackets from -4 and 0: the objective is 1e100 at -4 and at
    // 0 + 1.618034 * 4, so the first triple already brackets.
    const TMinFunction f = [](double x) { return x <= -4 || x >= 4 ? 1e100 : (x - 0.3) * (x - 0.3); };
    double ax = -4, bx = 0, cx = 0, fa = 0, fb = 0, fc = 0;
    mnbrak(ax, bx, cx, fa, fb, fc, f);
    EXPECT_DOUBLE_EQ(ax, -4);
    EXPECT_DOUBLE_EQ(bx, 0);
    EXPECT_NEAR(cx, 6.472136, 1e-12);
    double xmin = 0;
    brent(ax, bx, cx, 1e-6, xmin, f);
    EXPECT_NEAR(xmin, 0.3, 1e-5);
}

}  // namespace
