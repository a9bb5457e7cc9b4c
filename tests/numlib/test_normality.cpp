#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numlib/distrib.h"
#include "numlib/normality.h"
#include "numlib/random.h"
#include "support/threadcount.h"

using namespace stelk;

namespace {

TarrayD sortedvec(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return TarrayD::fromRange(v.begin(), v.end());
}

const std::vector<double> U = {0.61, 0.29, 0.06, 0.59, -1.73, -0.74, 0.51, -0.56, 0.39, 1.64, 0.05, -0.06, 0.64,
                               -0.82, 0.37, 1.77, 1.09, -1.28, 2.36, 1.31, 1.05, -0.32, -0.4, 1.06, -2.47};

std::vector<double> expU() {
    std::vector<double> e;
    for (double x : U) e.push_back(std::exp(x));
    return e;
}

void runShapiro(const std::vector<double>& v, double& w, double& pw) {
    const int n = static_cast<int>(v.size());
    TarrayD a(n / 2 + 2);
    bool init = false;
    w = 0.0;
    shapirowilk(init, sortedvec(v), n, n, n / 2, a, w, pw, 0);
}

}  // namespace

TEST(Normality, ShapiroWilkMatchesR) {
    struct Case {
        std::vector<double> x;
        double w, p;  // R: shapiro.test(x)
    };
    const std::vector<Case> cases = {
        {{148, 154, 158, 160, 161, 162, 166, 170, 182, 195, 236}, 0.788814694835387, 0.00670381405650293},
        {U, 0.984224046412373, 0.954092460206607},
        {{2.1, 3.5, 4.4, 4.9}, 0.95011671124352, 0.716845324490599},
        {{1, 2, 4}, 0.964285714285714, 0.636886845028963},  // n = 3: the exact p
        {expU(), 0.736732450436542, 2.37094829981308e-05},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x.size());
        double w, pw;
        runShapiro(k.x, w, pw);
        EXPECT_NEAR(w, k.w, 1e-5);  // the coefficients carry about 1e-5
        EXPECT_NEAR(pw, k.p, 2e-5 + 1e-3 * k.p);
    }
}

TEST(Normality, ShapiroWilkEdgeCases) {
    double w, pw;
    runShapiro({3, 3, 3, 3, 3}, w, pw);
    EXPECT_EQ(w, 1.0);
    EXPECT_EQ(pw, 1.0);
    runShapiro({1, 2}, w, pw);
    EXPECT_EQ(w, 1.0);
    EXPECT_EQ(pw, 1.0);
    runShapiro({1, 2, 3}, w, pw);  // equally spaced: W = 1, p = 1 up to rounding
    EXPECT_NEAR(w, 1.0, 1e-9);
    EXPECT_NEAR(pw, 1.0, 1e-5);
    runShapiro({0, 0.001, 10}, w, pw);  // W just above 0.75: the exact p is clipped to 0
    EXPECT_GE(pw, 0.0);
    EXPECT_LT(pw, 0.01);
}

TEST(Normality, EvalPolyLowestPowerFirst) {
    const double c[4] = {1.0, -2.0, 0.5, 3.0};
    EXPECT_DOUBLE_EQ(evalpoly(c, 3, 4, 2.0), 1.0 - 4.0 + 2.0 + 24.0);
    EXPECT_DOUBLE_EQ(evalpoly(c, 3, 1, 2.0), 1.0);
}

TEST(Normality, StatisticsAndFormulaPValues) {
    // SciPy: jarque_bera(x), anderson(x).statistic and kstest of the values
    // standardised with ddof=1 against the normal; the Lilliefors and
    // Anderson-Darling p values are this routine's approximations (Molin-Abdi
    // polynomial, D'Agostino-Stephens pieces), evaluated independently in
    // Python on those statistics.
    struct Case {
        std::vector<double> x;
        double jb, jbp, a2, a2p, l, lp;
    };
    const std::vector<Case> cases = {
        {U, 0.6939790587563107, 0.7068127289878045, 0.188434570813925, 0.8918563720530224, 0.08639642004468223,
         0.9023156220580404},
        {expU(), 53.87535352519219, 2.000394384424674e-12, 2.0108616643519532, 2.776628040881115e-05,
         0.25156573339246935, 0.0001},  // Lilliefors p clipped to 0.0001
    };
    for (const auto& k : cases) {
        const int n = static_cast<int>(k.x.size());
        double s, p = -1, pmc = -1;
        TarrayD v = TarrayD::fromRange(k.x.begin(), k.x.end());
        jarquebera(v, n, 0, s, p, pmc);
        EXPECT_NEAR(s, k.jb, 1e-10 * k.jb);
        EXPECT_NEAR(p, k.jbp, 1e-6 * k.jbp);
        EXPECT_EQ(pmc, 1.0);
        andersondarling(v, n, 1, s, p, pmc);
        EXPECT_NEAR(s, k.a2, 1e-7);
        EXPECT_NEAR(p, k.a2p, 1e-6 * k.a2p);
        EXPECT_EQ(pmc, 1.0);
        v = TarrayD::fromRange(k.x.begin(), k.x.end());
        lilliefors(v, n, 0, s, p, pmc);
        EXPECT_NEAR(s, k.l, 1e-8);
        EXPECT_NEAR(p, k.lp, 1e-6);
        EXPECT_EQ(pmc, 1.0);
        for (int i = 2; i <= n; ++i) EXPECT_LE(v[i - 1], v[i]);  // sorted in place
    }
}

TEST(Normality, AndersonDarlingFarFromNormalGivesZero) {
    std::vector<double> x(400, 0.0);
    x[399] = 1.0;
    x[398] = 1.0;
    TarrayD v = TarrayD::fromRange(x.begin(), x.end());
    double a2, p = -1, pmc;
    andersondarling(v, 400, 0, a2, p, pmc);
    ASSERT_GT(a2 * (1 + 0.75 / 400 + 2.25 / 160000.0), 100.0);
    EXPECT_EQ(p, 0.0);
}

TEST(Normality, ConstantOrNonFiniteSampleGivesNoResult) {
    // Regression for the non-finite samples: a NaN broke the sort and gave
    // scrambled statistics with p near 0 in Anderson-Darling and Lilliefors.
    const TarrayD samples[] = {
        TarrayD::fromValues({2, 2, 2, 2, 2, 2, 2, 2}),
        TarrayD::fromValues({0.61, 0.29, NAN, 0.59, -1.73, -0.74, 0.51, -0.56}),
        TarrayD::fromValues({0.61, 0.29, INFINITY, 0.59, -1.73, -0.74, 0.51, -0.56}),
        TarrayD::fromValues({-INFINITY, 0.29, 0.4, 0.59, -1.73, -0.74, 0.51, -0.56}),
    };
    for (const TarrayD& v : samples) {
        double s, p = -5, pmc = -5;
        TarrayD x = v;
        jarquebera(x, 8, 10, s, p, pmc);
        EXPECT_EQ(s, MISSING);
        lilliefors(x, 8, 10, s, p, pmc);
        EXPECT_EQ(s, MISSING);
        andersondarling(x, 8, 10, s, p, pmc);
        EXPECT_EQ(s, MISSING);
        EXPECT_EQ(p, -5);  // untouched
        EXPECT_EQ(pmc, -5);
        TarrayD a(5);
        bool init = false;
        double w = 0, pw = 0;
        shapirowilk(init, x, 8, 8, 4, a, w, pw, 0);
        EXPECT_EQ(w, 1.0);
        EXPECT_EQ(pw, 1.0);
    }
}

TEST(Normality, SimulatedPValuesSeparateNormalFromSkewedData) {
    setrandseed(-2);
    setgausscache(0);
    const int nsim = 999;
    for (int skewed = 0; skewed <= 1; ++skewed) {
        const std::vector<double> x = skewed ? expU() : U;
        const int n = static_cast<int>(x.size());
        double s, p, pmcJ, pmcL, pmcA;
        TarrayD v = TarrayD::fromRange(x.begin(), x.end());
        jarquebera(v, n, nsim, s, p, pmcJ);
        lilliefors(v, n, nsim, s, p, pmcL);
        andersondarling(v, n, nsim, s, p, pmcA);
        for (double pmc : {pmcJ, pmcL, pmcA}) {
            EXPECT_GE(pmc, 1.0 / (nsim + 1));
            EXPECT_LE(pmc, 1.0);
            if (skewed) EXPECT_LT(pmc, 0.01);
            else EXPECT_GT(pmc, 0.2);
        }
    }
    // The stream makes the simulation repeatable.
    double s, p, a, b;
    TarrayD v = TarrayD::fromRange(U.begin(), U.end());
    setrandseed(-11);
    setgausscache(0);
    lilliefors(v, 25, 300, s, p, a);
    setrandseed(-11);
    setgausscache(0);
    lilliefors(v, 25, 300, s, p, b);
    EXPECT_EQ(a, b);
}

TEST(Normality, SimulatedSamplesAreTheStreamsDeviatesInOrder) {
    // The Lilliefors p from the simulations counted here the plain way: n
    // deviates from the stream, sorted, standardised, their distance to the
    // normal distribution function. Small and large samples (the latter
    // with many values per cell of the linear-time sort).
    for (int n : {7, 1000}) {
        // A normal sample, so that the simulated distances fall on both
        // sides of the observed one.
        std::mt19937 gen(static_cast<unsigned>(n));
        std::normal_distribution<double> z;
        std::vector<double> x;
        for (int i = 1; i <= n; ++i) x.push_back(z(gen));
        TarrayD v = TarrayD::fromRange(x.begin(), x.end());
        double l = 0, p = 0, pmc = 0;
        setrandseed(-5);
        setgausscache(0);
        lilliefors(v, n, 200, l, p, pmc);
        const double after = uniformdeviate();

        setrandseed(-5);
        setgausscache(0);
        int count = 0;
        for (int k = 0; k < 200; ++k) {
            std::vector<double> s;
            for (int i = 0; i < n; ++i) s.push_back(normaldeviate());
            std::sort(s.begin(), s.end());
            double mean = 0, ss = 0;
            for (double d : s) mean += d / n;
            for (double d : s) ss += (d - mean) * (d - mean);
            const double sd = std::sqrt(ss / (n - 1));
            double dist = 0;
            for (int i = 1; i <= n; ++i) {
                const double F = normaltail((s[static_cast<std::size_t>(i - 1)] - mean) / sd, false);
                dist = std::max({dist, std::fabs(double(i) / n - F), std::fabs(double(i - 1) / n - F)});
            }
            if (dist >= l) ++count;
        }
        EXPECT_GT(count, 10) << n;
        EXPECT_LT(count, 190) << n;
        EXPECT_EQ(pmc, (count + 1.0) / 201.0) << n;
        EXPECT_EQ(uniformdeviate(), after) << n;
    }
}

TEST(Normality, SimulationsGiveTheSameValuesOnAnyNumberOfCores) {
    // The simulated samples are drawn in order and their statistics
    // computed side by side: every test's p, and where the stream stands
    // after it, are those of one core.
    const int n = 1500;
    std::mt19937 gen(11);
    std::gamma_distribution<double> skewed(4.0);
    std::vector<double> x;
    for (int i = 1; i <= n; ++i) x.push_back(skewed(gen));
    struct Run {
        double jb, a2, l, next;
        bool operator==(const Run&) const = default;
    };
    auto run = [&](int threads) {
        const test::ThreadCount t(threads);
        TarrayD v = TarrayD::fromRange(x.begin(), x.end());
        double s, p;
        Run r{};
        setrandseed(-9);
        setgausscache(0);
        jarquebera(v, n, 300, s, p, r.jb);
        andersondarling(v, n, 300, s, p, r.a2);
        lilliefors(v, n, 300, s, p, r.l);
        r.next = uniformdeviate();
        return r;
    };
    const Run one = run(1), four = run(4);
    EXPECT_TRUE(one == four);
    // Gamma(4) values are skewed enough for n = 1500 that few of 300
    // normal samples reach them, but not so far that none can be told.
    EXPECT_LT(one.jb, 0.05);
    EXPECT_LT(one.a2, 0.05);
}

TEST(Normality, ProgressIsToldTheShareAndCanEndTheSimulations) {
    TarrayD v = TarrayD::fromRange(U.begin(), U.end());
    double s, p, full, ended;
    std::vector<double> shares;
    setrandseed(-7);
    setgausscache(0);
    andersondarling(v, 25, 200, s, p, full, [&](double f) {
        shares.push_back(f);
        return true;
    });
    EXPECT_EQ(shares, std::vector<double>({0.0, 0.32, 0.64, 0.96}));

    // Told to stop at 64 % of 200: the 128 simulations made so far count,
    // and the stream stands where 128 simulations leave it.
    setrandseed(-7);
    setgausscache(0);
    andersondarling(v, 25, 200, s, p, ended, [](double f) { return f < 0.5; });
    const double next = uniformdeviate();
    double short128;
    setrandseed(-7);
    setgausscache(0);
    andersondarling(v, 25, 128, s, p, short128);
    EXPECT_EQ(ended, short128);
    EXPECT_EQ(uniformdeviate(), next);
}
