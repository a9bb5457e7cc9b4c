// Fisher's alpha against vegan's solver of the same equation.
#include <gtest/gtest.h>

#include <cmath>

#include "numlib/fisheralpha.h"

using namespace stelk;

TEST(FisherAlpha, AgainstVegan) {
    struct Case {
        double N, S, alpha;
        const char* sample;
    };
    // R (vegan 2.6-4): vegan:::fisherfit(x, tol = 1e-15)$estimate, the solver
    // of fisher.alpha(x) run to full tolerance (fisher.alpha's own default
    // tolerance of 1.2e-4 gives e.g. 2.45999830818425 for the first sample).
    const Case cases[] = {
        {93, 9, 2.45999140726918, "c(50,20,10,5,3,2,1,1,1)"},
        {54, 12, 4.78330351274994, "c(12,9,7,7,5,4,3,2,2,1,1,1)"},
        {6, 5, 14.1163478650006, "c(2,1,1,1,1)"},
        {100000, 20000, 7517.66917687511, "c(rep(1,19999), 80001)"},
        // N barely above S: R's log(1 + N/a) loses digits that log1p keeps;
        // R: uniroot(function(a) a*log1p(1001/a) - 1000, c(4e5, 6e5),
        // tol = 1e-16)$root (fisherfit gives 500333.277814902).
        {1001, 1000, 500333.277807352, "c(rep(1,999), 2)"},
        // fisherfit cannot extend its interval below 0 for S = 1: R:
        // uniroot(function(a) a*log1p(1000/a) - 1, c(1e-6, 1), tol = 1e-16)$root
        {1000, 1, 0.109671614569177, "S = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        const double a = fisheralpha(c.N, c.S);
        EXPECT_NEAR(a, c.alpha, 1e-12 * c.alpha);
        // The solution satisfies its equation to rounding.
        EXPECT_NEAR(a * std::log1p(c.N / a), c.S, 1e-13 * c.N);
    }
}

TEST(FisherAlpha, NoFiniteRootGivesZero) {
    EXPECT_EQ(fisheralpha(4, 4), 0);      // every individual a singleton
    EXPECT_EQ(fisheralpha(0.8, 3), 0);    // fractional abundances
    EXPECT_EQ(fisheralpha(100, 0), 0);    // no taxa
}
