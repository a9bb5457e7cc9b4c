#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numlib/random.h"
#include "numlib/twosample.h"

using namespace stelk;

namespace {

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / v.size();
}
double var(const std::vector<double>& v) {
    const double m = mean(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return s / (v.size() - 1);
}

const std::vector<double> X = {5.1, 4.9, 6.2, 5.8, 6.0, 5.5, 5.3, 6.4, 5.9, 5.0};
const std::vector<double> Y = {6.3, 6.1, 5.9, 7.1, 6.8, 6.6, 7.4, 6.0, 6.9};
const std::vector<double> U = {0.61, 0.29, 0.06, 0.59, -1.73, -0.74, 0.51, -0.56, 0.39, 1.64, 0.05, -0.06, 0.64,
                               -0.82, 0.37, 1.77, 1.09, -1.28, 2.36, 1.31, 1.05, -0.32, -0.4, 1.06, -2.47};
const std::vector<double> V = {2.2, 1.66, 1.38, 0.2,  0.36, 0,   0.96, 1.56, 0.44, 1.5,
                               -0.3, 0.66, 2.31, 3.29, -0.27, -0.37, 0.38, 0.7, 0.52, -0.71};

}  // namespace

TEST(TwoSample, TTestsAndFTestMatchR) {
    double t, p, df, F;
    int df1, df2;
    // R: t.test(X, Y, var.equal=TRUE)
    EXPECT_NEAR(ttestpooled(var(X), var(Y), mean(X), mean(Y), 10, 9, t, p), 0.00100133835708796, 2e-7);
    EXPECT_NEAR(t, -3.9645092964835, 1e-9);
    // R: t.test(X, Y)
    ttestwelch(var(X), var(Y), mean(X), mean(Y), 10, 9, t, p, df);
    EXPECT_NEAR(t, -3.96513243705264, 1e-9);
    EXPECT_NEAR(p, 0.0010203915894513, 2e-7);
    EXPECT_NEAR(df, 16.8010070235304, 1e-9);
    // R: var.test(X, Y) and var.test(Y, X): F = larger / smaller here.
    ftestvar(var(X), var(Y), 10, 9, F, p, df1, df2);
    EXPECT_NEAR(F, 1.00565656565657, 1e-12);
    EXPECT_NEAR(p, 0.99544772563953, 2e-7);
    EXPECT_EQ(df1, 9);
    EXPECT_EQ(df2, 8);
    ftestvar(var(Y), var(X), 9, 10, F, p, df1, df2);
    EXPECT_NEAR(F, 1.00565656565657, 1e-12);
    EXPECT_NEAR(p, 0.99544772563953, 2e-7);
}

TEST(TwoSample, TTestEdgeCases) {
    double t, p, df, F;
    int df1, df2;
    ttestpooled(2.0, 3.0, 5.0, 5.0, 8, 6, t, p);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(p, 1.0, 1e-12);
    ttestwelch(2.0, 3.0, 5.0, 5.0, 8, 6, t, p, df);
    EXPECT_EQ(t, 0.0);
    EXPECT_NEAR(p, 1.0, 1e-12);
    ftestvar(2.0, 2.0, 7, 7, F, p, df1, df2);
    EXPECT_EQ(F, 1.0);
    EXPECT_NEAR(p, 1.0, 1e-9);
    ftestvar(2.0, 2.0, 5, 9, F, p, df1, df2);  // equal variances: the second is the numerator
    EXPECT_EQ(df1, 8);
    EXPECT_EQ(df2, 4);
}

TEST(TwoSample, PermutationTestsFollowTheExactPermutationLaw) {
    setrandseed(-2);
    double p;
    // Of the 20 splits of {1,2,3,101,102,103} into halves, 2 reach a mean
    // difference of 100: p -> 0.1 as nperm grows.
    const int nperm = 20000;
    permtestmean(vec({1, 2, 3}), vec({101, 102, 103}), 100.0, p, nperm);
    EXPECT_NEAR(p, 0.1, 4 * std::sqrt(0.09 / nperm));
    // Variance ratio of {1,2,3} against {10,20,30}: F = 100. Enumerate the
    // splits here for the exact share of those with ratio >= 100.
    const std::vector<double> pool = {1, 2, 3, 10, 20, 30};
    int hits = 0, valid = 0;
    for (int mask = 0; mask < 64; ++mask) {
        if (__builtin_popcount(mask) != 3) continue;
        std::vector<double> a, b;
        for (int k = 0; k < 6; ++k) (mask >> k & 1 ? a : b).push_back(pool[k]);
        const double va = var(a), vb = var(b);
        ++valid;
        if (std::max(va, vb) / std::min(va, vb) >= 100.0 - 1e-9) ++hits;
    }
    permtestvar(vec({1, 2, 3}), vec({10, 20, 30}), 100.0, p, nperm);
    const double exact = double(hits) / valid;
    EXPECT_NEAR(p, exact, 4 * std::sqrt(exact * (1 - exact) / nperm) + 1e-4);
}

TEST(TwoSample, PermutationEdgeCasesAndReproducibility) {
    double p1, p2;
    setrandseed(-2);
    permtestmean(vec(X), vec(Y), 0.0, p1, 500);
    EXPECT_EQ(p1, 1.0);  // every permutation counts
    // Only zero-variance halves: nothing is counted, p = 1/1.
    permtestvar(vec({4, 4}), vec({4, 4, 4}), 1.0, p1, 200);
    EXPECT_EQ(p1, 1.0);
    // The same start of the stream gives the same p.
    setrandseed(-7);
    permtestmean(vec(X), vec(Y), 0.8, p1, 999);
    setrandseed(-7);
    permtestmean(vec(X), vec(Y), 0.8, p2, 999);
    EXPECT_EQ(p1, p2);
    EXPECT_LT(p1, 0.05);
}

TEST(TwoSample, EppsSingletonMatchesIndependentComputation) {
    // SciPy: epps_singleton_2samp(x, y, t=(0.4 g/s, 0.8 g/s)), where SciPy
    // divides t by its own scale g (half the interpolated interquartile
    // range) and s is the semi-interquartile range by this routine's quartile
    // rule (means of the order statistics floor(N/4), +1 and floor(3N/4), -1),
    // both computed in Python: the effective t are then 0.4/s and 0.8/s.
    struct Case {
        std::vector<double> x, y;
        double w2, p;
    };
    std::vector<double> w, w2;
    for (double a : U) w.push_back(a);
    for (double a : U) w.push_back(a + 0.3);
    for (double a : V) w2.push_back(a);
    for (double a : V) w2.push_back(a * 1.5);
    for (double a : V) w2.push_back(a - 1);
    const std::vector<Case> cases = {
        {U, V, 5.0451796951162, 0.28269311293200716},     // n1 = 25: no correction
        {X, Y, 10.996878064943852, 0.026599123010683692},  // small-sample correction
        {w, w2, 7.889463974013295, 0.09571222725391453},    // 50 and 60
    };
    for (const auto& k : cases) {
        double W2, p;
        eppssingleton(int(k.x.size()), int(k.y.size()), vec(k.x), vec(k.y), W2, p);
        EXPECT_NEAR(W2, k.w2, 1e-8 * k.w2);
        EXPECT_NEAR(p, k.p, 1e-6);
    }
    double W2, p;
    eppssingleton(3, 2, vec({2, 2, 2}), vec({2, 2}), W2, p);
    EXPECT_EQ(W2, std::numeric_limits<double>::infinity());
    EXPECT_EQ(p, 1.0);
    eppssingleton(4, 4, vec({1, 5, 5, 5}), vec({5, 5, 5, 9}), W2, p);  // zero quartile range
    EXPECT_EQ(W2, MISSING);
    EXPECT_EQ(p, 1.0);
}

TEST(TwoSample, PseudoinverseOfSingularMatrix) {
    // [[3,0],[4,0]] has rank 1 (an exactly zero singular value) and
    // Moore-Penrose inverse [[3/25, 4/25], [0, 0]].
    TarrayDD A(3, 3), inv;
    A[1][1] = 3;
    A[2][1] = 4;
    int rank = 0;
    ASSERT_TRUE(pseudoinverse(A, 2, inv, rank));
    EXPECT_EQ(rank, 1);
    EXPECT_NEAR(inv[1][1], 0.12, 1e-14);
    EXPECT_NEAR(inv[1][2], 0.16, 1e-14);
    EXPECT_NEAR(inv[2][1], 0.0, 1e-14);
    EXPECT_NEAR(inv[2][2], 0.0, 1e-14);
    TarrayDD B(4, 4);
    const double b[3][3] = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) B[i + 1][j + 1] = b[i][j];
    ASSERT_TRUE(pseudoinverse(B, 3, inv, rank));
    EXPECT_EQ(rank, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += b[i][k] * inv[k + 1][j + 1];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST(TwoSample, KolmogorovSmirnov) {
    double D, p;
    TarrayD u = vec(U), v = vec(V);
    kstwosample(25, 20, u, v, D, p);
    // R: ks.test(U, V, exact=FALSE) gives D = 0.23, p = 0.599195592411992
    // from the exact limiting series at sqrt(n1 n2/(n1+n2)) D; this routine
    // uses the (en + 0.12 + 0.11/en) D correction, so p is compared with
    // ksprob's series at that argument (R: 1 - psmirnov-free form,
    // 2 sum (-1)^(j-1) exp(-2 j^2 lambda^2), lambda = 0.7304... -> 0.6604).
    EXPECT_NEAR(D, 0.23, 1e-12);
    const double en = std::sqrt(25.0 * 20 / 45), lambda = (en + 0.12 + 0.11 / en) * 0.23;
    double q = 0;
    for (int j = 1; j < 100; ++j) q += 2 * ((j % 2) ? 1 : -1) * std::exp(-2.0 * j * j * lambda * lambda);
    EXPECT_NEAR(p, q, 1e-6);
    for (int i = 2; i <= 25; ++i) EXPECT_LE(u[i - 1], u[i]);  // sorted in place
    TarrayD a = vec(X), b = vec(X);
    kstwosample(10, 10, a, b, D, p);
    EXPECT_EQ(D, 0.0);
    EXPECT_EQ(p, 1.0);
}

TEST(TwoSample, KolmogorovSmirnovStepsOverTies) {
    // Regression: tied values were passed one at a time and D measured
    // between the steps of the distribution functions (0.1727 and 0.3194
    // here), above sup |F1 - F2|.
    struct Case {
        std::vector<double> x, y;
        double D;
    };
    // R: ks.test(x, y, exact=FALSE)$statistic
    const Case cases[] = {
        {{3.1, 3.4, 3.4, 3.8, 4.0, 4.0, 4.0, 4.0, 4.6, 5.2},
         {3.0, 3.4, 3.4, 3.4, 3.8, 4.0, 4.0, 4.6, 4.6, 5.0, 5.5},
         0.16363636363636366},
        {{2, 3, 3, 3, 3, 3, 4, 5}, {1, 2, 2, 3, 4, 4, 5, 5, 6}, 0.30555555555555558},
    };
    for (const Case& c : cases) {
        TarrayD x = vec(c.x), y = vec(c.y);
        double D, p;
        kstwosample(int(c.x.size()), int(c.y.size()), x, y, D, p);
        EXPECT_NEAR(D, c.D, 1e-14);
    }
}

TEST(TwoSample, NonFiniteSamplesAreRefused) {
    // Regression: kstwosample looped for ever on a NaN; the permutation
    // tests counted nothing and reported p = 1/(nperm + 1).
    const TarrayD good = vec(X);
    TarrayD bad = vec({5.1, NAN, 6.2, 5.8});
    const TarrayD inf = vec({5.1, INFINITY, 6.2, 5.8});
    double D = 0, p = 0, d = 0, zd = 0, probd = 0, rs = 0, probrs = 0, tau = 0, z = 0, W2 = 0;
    TarrayD g = good;
    kstwosample(4, 10, bad, g, D, p);
    EXPECT_EQ(D, MISSING);
    EXPECT_EQ(p, MISSING);
    permtestmean(good, bad, 0.5, p, 50);
    EXPECT_EQ(p, MISSING);
    permtestvar(inf, good, 1.5, p, 50);
    EXPECT_EQ(p, MISSING);
    spearmantest(bad, inf, 4, d, zd, probd, rs, probrs);
    EXPECT_EQ(rs, MISSING);
    EXPECT_EQ(probrs, MISSING);
    EXPECT_EQ(probd, MISSING);
    spearmanexact(good, inf, 4, p);
    EXPECT_EQ(p, MISSING);
    kendalltau(inf, good, 4, tau, z, p);
    EXPECT_EQ(tau, MISSING);
    EXPECT_EQ(p, MISSING);
    eppssingleton(4, 10, bad, good, W2, p);
    EXPECT_EQ(W2, MISSING);
    EXPECT_EQ(p, 1.0);
}

TEST(TwoSample, SpearmanMatchesR) {
    const std::vector<double> p = {1.2, 2.3, 2.9, 4.1, 5.0, 6.2, 7.1, 8.3, 9.0, 10.4, 11.1, 12.5};
    const std::vector<double> q = {2.1, 1.9, 3.5, 3.9, 6.1, 5.2, 8.8, 7.4, 9.9, 9.1, 12.2, 11.8};
    double d, zd, probd, rs, probrs;
    spearmantest(vec(p), vec(q), 12, d, zd, probd, rs, probrs);
    // R: cor.test(p, q, method="spearman", exact=FALSE): rho and its t-based p
    EXPECT_NEAR(rs, 0.965034965034965, 1e-12);
    EXPECT_NEAR(probrs, 3.88098529962739e-07, 1e-9);
    EXPECT_NEAR(d, 10.0, 1e-12);  // sum of squared rank differences: (1 - rs) (n^3 - n) / 6
    // With ties rs is the correlation of the mid-ranks.
    // R: cor.test(c(1,2,2,3,4,5,5,6,7,8), c(2,1,3,3,5,4,6,8,7,7), method="spearman")$estimate
    spearmantest(vec({1, 2, 2, 3, 4, 5, 5, 6, 7, 8}), vec({2, 1, 3, 3, 5, 4, 6, 8, 7, 7}), 10, d, zd, probd, rs,
                 probrs);
    EXPECT_NEAR(rs, 0.911042944785276, 1e-12);
    spearmantest(vec({3, 3, 3, 3}), vec({1, 2, 3, 4}), 4, d, zd, probd, rs, probrs);
    EXPECT_EQ(rs, 0.0);
    EXPECT_EQ(probrs, 0.0);
    EXPECT_EQ(zd, 0.0);
    EXPECT_EQ(probd, 0.0);
    spearmantest(vec({1, 4, 2, 8, 5}), vec({1, 4, 2, 8, 5}), 5, d, zd, probd, rs, probrs);
    EXPECT_NEAR(rs, 1.0, 1e-15);
    EXPECT_EQ(probrs, 0.0);
    // Regression: d at its expectation gave probd = 1.00000003.
    // R: cor.test(1:4, c(3,1,4,2), method="spearman", exact=FALSE)$p.value
    spearmantest(vec({1, 2, 3, 4}), vec({3, 1, 4, 2}), 4, d, zd, probd, rs, probrs);
    EXPECT_EQ(zd, 0.0);
    EXPECT_EQ(probd, 1.0);
    EXPECT_NEAR(probrs, 1.0, 1e-12);
}

TEST(TwoSample, SpearmanExact) {
    double p;
    // R: cor.test(c(3,1,4,1.5,5,9,2.6), c(2.7,1.8,2.8,1.1,8.2,8.4,5.9), method="spearman")$p.value
    // Regression: the mirror-image pairings (d = 104 against the observed
    // d = 8) must count too, although 1 - (6/e) d rounds differently there.
    spearmanexact(vec({3, 1, 4, 1.5, 5, 9, 2.6}), vec({2.7, 1.8, 2.8, 1.1, 8.2, 8.4, 5.9}), 7, p);
    EXPECT_NEAR(p, 0.0238095238095238, 1e-12);
    spearmanexact(vec({1, 2, 3}), vec({1, 2, 3}), 3, p);
    EXPECT_NEAR(p, 1.0 / 3.0, 1e-15);
    spearmanexact(vec({2, 2, 2}), vec({1, 2, 3}), 3, p);
    EXPECT_EQ(p, 1.0);
    // R: cor.test(c(3.1,1.2,4.4,1.5,5.9,9.2,2.6,5.3,5.8),
    //    c(2.7,1.8,2.8,1.1,8.2,8.4,5.9,4.5,6.1), method="spearman")$p.value
    spearmanexact(vec({3.1, 1.2, 4.4, 1.5, 5.9, 9.2, 2.6, 5.3, 5.8}), vec({2.7, 1.8, 2.8, 1.1, 8.2, 8.4, 5.9, 4.5, 6.1}),
                  9, p);
    EXPECT_NEAR(p, 0.0030753968253968253, 1e-15);
    // Regression: no guard of its own. n = 1 gave p = 0 (0/0 taken as no
    // pairing); n = 12 enumerated 479 million pairings and the count of
    // n! overflowed from 13 on. R: cor.test(c(1,2), c(2,1), method="spearman")$p.value
    spearmanexact(vec({4}), vec({7}), 1, p);
    EXPECT_EQ(p, 1.0);
    spearmanexact(vec({1, 2}), vec({2, 1}), 2, p);
    EXPECT_EQ(p, 1.0);
    std::vector<double> many(13);
    for (int i = 0; i < 13; ++i) many[i] = (i * 5) % 13;
    for (int n : {10, 12, 13}) {
        spearmanexact(vec(many), vec(many), n, p);
        EXPECT_EQ(p, MISSING) << n;
    }
}

TEST(TwoSample, KendallTau) {
    const std::vector<double> p = {1.2, 2.3, 2.9, 4.1, 5.0, 6.2, 7.1, 8.3, 9.0, 10.4, 11.1, 12.5};
    const std::vector<double> q = {2.1, 1.9, 3.5, 3.9, 6.1, 5.2, 8.8, 7.4, 9.9, 9.1, 12.2, 11.8};
    double tau, z, pv;
    // R: cor.test(p, q, method="kendall", exact=FALSE, continuity=FALSE)
    kendalltau(vec(p), vec(q), 12, tau, z, pv);
    EXPECT_NEAR(tau, 0.848484848484849, 1e-12);
    EXPECT_NEAR(z, 3.84006269541295, 1e-9);
    EXPECT_NEAR(pv, 0.000123002893910286, 1e-10);
    // tau-b with ties. R: cor.test(c(1,2,2,3,4,5,5,6,7,8), c(2,1,3,3,5,4,6,8,7,7), method="kendall")$estimate
    kendalltau(vec({1, 2, 2, 3, 4, 5, 5, 6, 7, 8}), vec({2, 1, 3, 3, 5, 4, 6, 8, 7, 7}), 10, tau, z, pv);
    EXPECT_NEAR(tau, 0.767441860465116, 1e-12);
    kendalltau(vec({1, 2, 3, 4}), vec({5, 5, 5, 5}), 4, tau, z, pv);
    EXPECT_EQ(tau, MISSING);
    EXPECT_EQ(pv, 0.0);
    // Regression: with ties z used the untied variance (p 0.00019 for the
    // first, about half of R's).
    struct Case {
        std::vector<double> x, y;
        double tau, z, p;
    };
    // R: cor.test(x, y, method="kendall", exact=FALSE, continuity=FALSE):
    // estimate, statistic, p.value
    const Case ties[] = {
        {{1, 1, 2, 2, 2, 3, 4, 4, 5, 6, 6, 6}, {2, 1, 3, 3, 1, 4, 4, 6, 5, 5, 7, 7}, 0.82379123294538104,
         3.4740469606560977, 0.00051267129933576529},
        {{1, 2, 3, 3, 3, 4, 5, 5, 6, 7}, {1, 1, 1, 2, 3, 3, 2, 4, 4, 4}, 0.74456944064649033, 2.7436468814054495,
         0.0060760858959306449},
    };
    for (const Case& c : ties) {
        const int n = int(c.x.size());
        kendalltau(vec(c.x), vec(c.y), n, tau, z, pv);
        EXPECT_NEAR(tau, c.tau, 1e-12);
        EXPECT_NEAR(z, c.z, 1e-12);
        // erfcomp (1.2e-7) at the argument |z| / 1.4142136 (sqrt 2 to 8 digits)
        EXPECT_NEAR(pv, c.p, 5e-7 * c.p);
    }
    kendalltau(vec({3, 1, 2, 5}), vec({3, 1, 2, 5}), 4, tau, z, pv);
    EXPECT_NEAR(tau, 1.0, 1e-15);
}
