#include <gtest/gtest.h>

#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <numeric>

#include "analyses/univariate/intraclassUnit.h"
#include "analyses/univariate/onewayrepmeasUnit.h"
#include "analyses/univariate/twowaynorepUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "numlib/permutation.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/reportlayout.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayDD table(int rows, int cols, std::initializer_list<double> values) {
    TarrayDD x(rows + 1, cols + 1, 0.0);
    auto it = values.begin();
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) x[i][j] = *it++;
    return x;
}

TarrayDD transposed(const TarrayDD& x) {
    TarrayDD t(x.cols() + 1, x.rows() + 1, 0.0);
    for (std::size_t i = 1; i <= x.rows(); ++i)
        for (std::size_t j = 1; j <= x.cols(); ++j) t[j][i] = x[i][j];
    return t;
}

// Six subjects by four treatments; the R calls below use
// x <- matrix(c(8.2,9.1,10.3,9.9, 7.5,8.8,9.0,9.6, 9.1,9.0,11.2,10.4,
//   6.8,8.0,8.7,9.3, 8.8,9.9,10.1,11.0, 7.9,7.7,9.4,9.8), nrow=6, byrow=TRUE)
// y <- as.vector(t(x)); subj <- factor(rep(1:6, each=4)); trt <- factor(rep(1:4, 6))
const TarrayDD X = table(6, 4, {8.2, 9.1, 10.3, 9.9, 7.5, 8.8, 9.0, 9.6, 9.1, 9.0, 11.2, 10.4,
                                6.8, 8.0, 8.7, 9.3, 8.8, 9.9, 10.1, 11.0, 7.9, 7.7, 9.4, 9.8});

// An additive table: every subject is a constant shift of every other.
const TarrayDD Additive = table(4, 3, {1.1, 2.3, 3.0, 2.1, 3.3, 4.0, 5.1, 6.3, 7.0, 0.6, 1.8, 2.5});

}  // namespace

TEST(RepeatedMeasuresAnova, AgainstR) {
    const RepmeasAnova a = repmeasanova(X);
    ASSERT_FALSE(a.novariance);
    // R: summary(aov(y ~ trt + Error(subj/trt)))
    EXPECT_NEAR(a.SSB, 14.96125, 1e-10);
    EXPECT_NEAR(a.SSE, 2.61125, 1e-10);
    EXPECT_NEAR(a.SSS, 10.3070833333333, 1e-10);
    // R: sum(apply(x, 2, function(c) sum((c - mean(c))^2)))
    EXPECT_NEAR(a.SSW, 12.9183333333333, 1e-10);
    EXPECT_EQ(a.dfB, 3);
    EXPECT_EQ(a.dfW, 20);
    EXPECT_EQ(a.dfE, 15);
    EXPECT_EQ(a.dfS, 5);
    EXPECT_NEAR(a.F, 28.6476783149833, 1e-9);
    EXPECT_NEAR(a.p, 1.86361803485293e-06, 1e-12);
    // R: z <- abs(y - ave(y, trt, FUN=mean)); anova(lm(z ~ trt))[1, "Pr(>F)"]; the same with FUN=median
    ASSERT_TRUE(a.levenemeanp && a.levenemedianp);
    EXPECT_NEAR(*a.levenemeanp, 0.706148396092501, 1e-7);
    EXPECT_NEAR(*a.levenemedianp, 0.676740804590314, 1e-7);
    // R: M <- contr.poly(4); V <- t(M) %*% cov(x) %*% M; eps <- sum(diag(V))^2 / (3 * sum(V^2));
    // pf(F, 3 eps, 15 eps, lower.tail=FALSE); hf <- min(1, (6*3*eps - 2)/(3*(5 - 3*eps))), likewise
    ASSERT_TRUE(a.gg && a.hf);
    EXPECT_NEAR(*a.gg, 0.543724989786283, 1e-12);
    EXPECT_NEAR(*a.ggdf1, 1.63117496935885, 1e-11);
    EXPECT_NEAR(*a.ggdf2, 8.15587484679425, 1e-11);
    EXPECT_NEAR(*a.ggp, 0.000284282047638624, 1e-10);
    EXPECT_NEAR(*a.hf, 0.770501064448878, 1e-12);
    EXPECT_NEAR(*a.hfp, 2.3027438262214e-05, 1e-10);
    EXPECT_NEAR(greenhouse_geisser(X), 0.543724989786283, 1e-12);

    // R: Q <- abs(m[i] - m[j]) / sqrt(MSE / 6); ptukey(Q, 4, 15, lower.tail=FALSE)
    const RepmeasTukey t = repmeastukey(a);
    struct {
        int i, j;
        double Q, p;
    } const tukey[] = {{0, 1, 4.10955756494631, 0.0478173136120468}, {0, 2, 10.1760473036766, 1.66745074691166e-05},
                       {0, 3, 11.4480532166362, 4.04432172640412e-06}, {1, 2, 6.06648973873027, 0.00322045213955691},
                       {1, 3, 7.33849565168985, 0.00056999494803911}, {2, 3, 1.27200591295957, 0.805287829613148}};
    for (const auto& c : tukey) {
        EXPECT_NEAR(t.Q[c.i][c.j], c.Q, 1e-10);
        EXPECT_EQ(t.Q[c.j][c.i], t.Q[c.i][c.j]);
        EXPECT_NEAR(t.p[c.i][c.j], c.p, 2e-6) << c.i << c.j;
    }
}

TEST(RepeatedMeasuresAnova, AdditiveTableHasNoErrorAndConstantColumnIsRefused) {
    const RepmeasAnova a = repmeasanova(Additive);
    EXPECT_EQ(a.SSE, 0);
    EXPECT_EQ(a.F, 0);
    EXPECT_EQ(a.p, 1);
    // Every shuffled F* is at least 0 (or without error variance): p = 1.
    EXPECT_EQ(repmeaspermutest(Additive, a.F, a.totmean, a.SSS, 999), 1);
    const RepmeasTukey t = repmeastukey(a);
    EXPECT_EQ(t.Q[0][2], 0);
    EXPECT_EQ(t.p[0][2], 1);
    // The double-centred covariance matrix vanishes: no sphericity figures.
    EXPECT_FALSE(a.gg);
    EXPECT_TRUE(repmeasanovareport(a, [](double v, int p) { return myfloat(v, p, 2, 1); }).contains("N/A, N/A"));

    EXPECT_TRUE(repmeasanova(table(3, 2, {1, 0.1, 2, 0.1, 3, 0.1})).novariance);
    // A Levene within part of zero: every value lies equally far from its centre.
    const RepmeasAnova l = repmeasanova(table(4, 2, {1, 5, 3, 7, 1, 5, 3, 7}));
    EXPECT_FALSE(l.levenemeanp);
}

TEST(RepeatedMeasuresAnova, PermutationPConvergesToTheExactShare) {
    // R: the 8 within-row orders of rows (1,2), (2,4), (3,3.5): F of aov(y ~ g + Error(s/g))
    // is reached or exceeded by 2 of them, the observed one and its complete reversal.
    const TarrayDD d = table(3, 2, {1, 2, 2, 4, 3, 3.5});
    const RepmeasAnova a = repmeasanova(d);
    EXPECT_NEAR(a.F, 7, 1e-12);
    EXPECT_NEAR(repmeaspermutest(d, a.F, a.totmean, a.SSS), 0.25, 0.02);
    // A strong effect: hardly any shuffle reaches it.
    const RepmeasAnova b = repmeasanova(X);
    EXPECT_LT(repmeaspermutest(X, b.F, b.totmean, b.SSS), 0.002);
}

TEST(RepeatedMeasuresAnova, TheReportNamesAReducedNumberOfPermutations) {
    const auto fmt = [](double v, int p) { return myfloat(v, p, 2, 1); };
    RepmeasAnova a = repmeasanova(X);
    EXPECT_TRUE(repmeasanovareport(a, fmt).contains("<b>Perm. <i>p</i></b><br>"));
    // A table of 250,000 cells takes 999 shuffles.
    a.nperm = permutationsfor(repmeasPermutations, 250000);
    EXPECT_EQ(a.nperm, 999);
    EXPECT_TRUE(repmeasanovareport(a, fmt).contains("<b>Perm. <i>p</i> (n=999)</b><br>"));
}

TEST(RepeatedMeasuresAnova, HuynhFeldtIsHeldAtOneAndNotClippedBelow) {
    EXPECT_EQ(huynhfeldt(1.0, 10, 3), 1);
    // (n (k-1) eps - 2) / ((k-1)(n-1-(k-1) eps)) with n = 4, k = 3, eps = 0.5: 2/4.
    EXPECT_DOUBLE_EQ(huynhfeldt(0.5, 4, 3), 0.5);
    EXPECT_LT(huynhfeldt(0.5, 4, 3), 0.6);
    // Fewer subjects than treatments with a vanishing denominator: no correction.
    EXPECT_EQ(huynhfeldt(1.0, 3, 3), 1);
    EXPECT_EQ(huynhfeldt(0.9, 3, 4), 1);
}

namespace {

// The exact null distribution of the Friedman statistic by enumerating the
// rank-sum vectors subject by subject: statistic -> probability of reaching it.
std::map<double, double> friedmandistribution(int k, int n) {
    std::vector<int> perm(k);
    std::iota(perm.begin(), perm.end(), 1);
    std::vector<std::vector<int>> perms;
    do perms.push_back(perm);
    while (std::next_permutation(perm.begin(), perm.end()));
    // A rank-sum vector packed into 6 bits per treatment (sums stay below 64).
    std::unordered_map<std::uint64_t, double> sums{{0, 1.0}};
    for (int s = 0; s < n; ++s) {
        std::unordered_map<std::uint64_t, double> next;
        for (const auto& [v, c] : sums)
            for (const auto& p : perms) {
                std::uint64_t w = v;
                for (int j = 0; j < k; ++j) w += static_cast<std::uint64_t>(p[j]) << (6 * j);
                next[w] += c / static_cast<double>(perms.size());
            }
        sums = std::move(next);
    }
    std::map<double, double> prob;
    for (const auto& [v, c] : sums) {
        double S = 0;
        for (int j = 0; j < k; ++j) {
            const int R = static_cast<int>((v >> (6 * j)) & 63);
            S += (R - n * (k + 1) / 2.0) * (R - n * (k + 1) / 2.0);
        }
        prob[12 * S / (n * k * (k + 1.0))] += c;
    }
    std::map<double, double> upper;
    double cum = 0;
    for (auto it = prob.rbegin(); it != prob.rend(); ++it) upper[it->first] = (cum += it->second);
    return upper;
}

}  // namespace

TEST(FriedmanTest, AgainstR) {
    // R: friedman.test(x)$statistic (tie corrected; no ties within subjects here)
    const RepmeasFriedman f = repmeasfriedman(X);
    EXPECT_NEAR(f.chi2, 14.8, 1e-12);
    EXPECT_NEAR(f.chi2t, 14.8, 1e-12);
    // R: rk <- t(apply(x, 1, rank)); S <- sum((colSums(rk) - 15)^2);
    // chi2c <- 12*6*3*(S-1)/(36*60+24); pchisq(chi2c, 3, lower.tail=FALSE)
    EXPECT_NEAR(f.chi2c, 14.5384615384615, 1e-10);
    EXPECT_NEAR(f.pasym, 0.00225672488375472, 1e-9);
    // k = 4, n = 6 is tabulated: the exact upper tail at 14.8 is 0.000122949 (enumeration below).
    ASSERT_TRUE(f.pexact);
    EXPECT_NEAR(*f.pexact, 0.000122949, 4e-6);

    // Ties within subjects. R: y <- matrix(c(1,2,2, 3,5,4, 2,2,2, 6,8,7, 4,4,5), nrow=5, byrow=TRUE);
    // friedman.test(y)$statistic; the uncorrected 12 S/(n k (k+1)) and the continuity-corrected
    // statistic divided by the tie factor, with pchisq(chi2c, 2, lower.tail=FALSE)
    const RepmeasFriedman t = repmeasfriedman(table(5, 3, {1, 2, 2, 3, 5, 4, 2, 2, 2, 6, 8, 7, 4, 4, 5}));
    EXPECT_NEAR(t.chi2, 3.7, 1e-12);
    EXPECT_NEAR(t.chi2t, 5.28571428571429, 1e-12);
    EXPECT_NEAR(t.chi2c, 4.80769230769231, 1e-12);
    EXPECT_NEAR(t.pasym, 0.0903697082158139, 1e-9);
    // Between the tabulated 5.2 -> 0.093 and 6.4 -> 0.039 of k = 3, n = 5: linear interpolation.
    ASSERT_TRUE(t.pexact);
    EXPECT_NEAR(*t.pexact, 0.093 + (5.28571428571429 - 5.2) * (0.039 - 0.093) / 1.2, 1e-12);
}

TEST(FriedmanTest, IdenticalRankingsAndDesignsWithoutTable) {
    const RepmeasFriedman f = repmeasfriedman(table(3, 3, {1, 2, 3, 4, 5, 6, 0.5, 0.7, 0.9}));
    EXPECT_DOUBLE_EQ(f.chi2, 6);
    EXPECT_DOUBLE_EQ(f.chi2t, 6);
    EXPECT_DOUBLE_EQ(f.chi2c, 5.1);
    // R: pchisq(5.1, 2, lower.tail=FALSE)
    EXPECT_NEAR(f.pasym, 0.0780816660011531, 1e-9);
    ASSERT_TRUE(f.pexact);
    EXPECT_DOUBLE_EQ(*f.pexact, 0.028);
    // Beyond the last entry: the last entry's p.
    EXPECT_DOUBLE_EQ(*friedmanexactp(3, 3, 7.5), 0.028);
    for (auto [k, n] : {std::pair{3, 10}, {4, 8}, {5, 3}, {2, 5}}) EXPECT_FALSE(friedmanexactp(k, n, 1.0)) << k << n;
    // Every subject gives all treatments the same value: no ordering, p = 1.
    const RepmeasFriedman flat = repmeasfriedman(table(3, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(flat.chi2t, 0);
    EXPECT_EQ(flat.pasym, 1);
}

TEST(FriedmanTest, TablesHoldTheExactUpperTails) {
    // Every attainable value of every tabulated design, against the enumerated
    // distribution: three decimals from 0.01 up, two significant digits below.
    for (auto [k, n] : {std::pair{3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {4, 3}, {4, 4}, {4, 5}, {4, 6},
                        {4, 7}}) {
        const std::map<double, double> dist = friedmandistribution(k, n);
        // (k!)^n orders; the attainable values number at least n + 1 here.
        ASSERT_GE(dist.size(), static_cast<std::size_t>(n + 1));
        EXPECT_DOUBLE_EQ(dist.begin()->second, 1.0);
        for (const auto& [x, p] : dist) {
            const std::optional<double> got = friedmanexactp(k, n, x);
            ASSERT_TRUE(got);
            const double tol = p >= 0.01 ? 0.0005 + 1e-12 : 0.05 * p + 1e-12;
            EXPECT_NEAR(*got, p, tol) << "k " << k << " n " << n << " x " << x;
        }
    }
    // Published rows: k = 3, n = 5 and k = 4, n = 7.
    EXPECT_DOUBLE_EQ(*friedmanexactp(3, 5, 6.4), 0.039);
    EXPECT_DOUBLE_EQ(*friedmanexactp(3, 5, 7.6), 0.024);
    EXPECT_NEAR(*friedmanexactp(4, 7, 21), 5.2e-9, 1e-10);
}

TEST(PairwiseWilcoxon, AgainstR) {
    // R: wilcox.test(x[,a], x[,b], paired=TRUE, exact=TRUE)$p.value for the untied pairs; for the
    // pairs with tied |d| the same share over all 2^m sign assignments of rank(abs(d)), counted in R.
    // W = max(V, m(m+1)/2 - V).
    const RepmeasWilcoxonPairs w = repmeaswilcoxonpairs(X);
    struct {
        int a, b;
        double W, p;
    } const pairs[] = {{2, 1, 18, 0.15625}, {3, 1, 21, 0.03125}, {3, 2, 21, 0.03125},
                       {4, 1, 21, 0.03125}, {4, 2, 21, 0.03125}, {4, 3, 14.5, 0.46875}};
    for (const auto& c : pairs) {
        EXPECT_DOUBLE_EQ(w.W[c.a][c.b], c.W);
        EXPECT_DOUBLE_EQ(w.P[c.a][c.b], c.p) << c.a << c.b;
        EXPECT_DOUBLE_EQ(w.P[c.b][c.a], c.p);
        EXPECT_DOUBLE_EQ(w.bonfP[c.a][c.b], std::min(1.0, 6 * c.p));
        // 0.03125 does not pass the first step's 0.05/6: nothing is flagged.
        EXPECT_FALSE(w.seqbonf[c.a][c.b]);
    }

    // R: wilcox.test(a, b, paired=TRUE, exact=FALSE, correct=FALSE) with 22 non-zero differences
    const TarrayD a = TarrayD::fromValues({12.1, 14.3, 9.8, 11.5, 13.2, 10.9, 12.8, 15.1, 9.9, 11.1, 12.2,
                                           13.7, 10.4, 11.9, 14.8, 12.5, 10.1, 13.3, 11.7, 12.9, 14.1, 10.6});
    const TarrayD b = TarrayD::fromValues({11.0, 13.1, 10.2, 10.9, 12.0, 11.3, 11.5, 13.8, 9.1, 10.5, 12.6,
                                           12.4, 9.7, 11.2, 13.2, 12.0, 10.8, 12.1, 11.0, 12.2, 13.0, 10.0});
    const RepmeasWilcoxon big = repmeaswilcoxon(a, b);
    EXPECT_EQ(big.m, 22);
    EXPECT_DOUBLE_EQ(big.W, 236.5);
    EXPECT_NEAR(big.p, 0.0003496076539248, 1e-9);
    // The first 19 pairs are still exact; R: the share of the 2^19 sign assignments of
    // rank(abs(d)) whose larger rank sum reaches W = 175
    TarrayD a19 = a, b19 = b;
    a19.setlength(20);
    b19.setlength(20);
    const RepmeasWilcoxon ex = repmeaswilcoxon(a19, b19);
    EXPECT_EQ(ex.m, 19);
    EXPECT_DOUBLE_EQ(ex.W, 175);
    EXPECT_DOUBLE_EQ(ex.p, 0.00048065185546875);

    // R: wilcox.test(c(2,3,4,5,6), c(1,1,1,1,1), paired=TRUE)$p.value
    const RepmeasWilcoxon pos =
        repmeaswilcoxon(TarrayD::fromValues({2, 3, 4, 5, 6}), TarrayD::fromValues({1, 1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(pos.p, 0.0625);
    const RepmeasWilcoxon same = repmeaswilcoxon(TarrayD::fromValues({1, 2, 3}), TarrayD::fromValues({1, 2, 3}));
    EXPECT_EQ(same.p, 1);
    EXPECT_EQ(same.W, 0);
}

TEST(PairwiseWilcoxon, SequentialBonferroniFlagsStepByStep) {
    // Two treatments: one pair, M = 1, the flag is raw p < 0.05. Seven positive
    // differences give p = 2/128.
    const TarrayDD two = table(7, 2, {1, 2, 1, 3, 1, 4, 1, 5, 1, 6, 1, 7, 1, 8});
    const RepmeasWilcoxonPairs w2 = repmeaswilcoxonpairs(two);
    EXPECT_DOUBLE_EQ(w2.P[2][1], 2.0 / 128);
    EXPECT_TRUE(w2.seqbonf[2][1] && w2.seqbonf[1][2]);
    // Three treatments: A < B < C in every subject (p = 2/256 for A-B and A-C,
    // flagged at 0.05/3 and 0.05/2), while B-C have mixed signs (p >= 0.05).
    const TarrayDD three = table(8, 3, {1, 2, 4,  1, 3, 3.5, 1, 4, 6, 1, 5, 5.2, 1, 6, 5.3, 1, 7, 9.5, 1, 8, 7.9, 1, 9, 9.6});
    const RepmeasWilcoxonPairs w3 = repmeaswilcoxonpairs(three);
    EXPECT_DOUBLE_EQ(w3.P[2][1], 2.0 / 256);
    EXPECT_DOUBLE_EQ(w3.P[3][1], 2.0 / 256);
    EXPECT_GE(w3.P[3][2], 0.05);
    EXPECT_TRUE(w3.seqbonf[2][1]);
    EXPECT_TRUE(w3.seqbonf[3][1]);
    EXPECT_FALSE(w3.seqbonf[3][2]);
}

TEST(TwowayNoReplication, AgainstR) {
    // R: z <- matrix(c(4.1,5.3,6.0, 3.2,4.9,5.1, 5.0,6.2,7.4, 2.8,3.9,4.4), nrow=4, byrow=TRUE);
    // anova(lm(as.vector(z) ~ factor(rep(1:4, 3)) + factor(rep(1:3, each=4)))); sum((z - mean(z))^2)
    const TarrayDD z = table(4, 3, {4.1, 5.3, 6.0, 3.2, 4.9, 5.1, 5.0, 6.2, 7.4, 2.8, 3.9, 4.4});
    const TwowayNorepResult t = twowaynorep(z);
    ASSERT_TRUE(t.refusal.isEmpty());
    EXPECT_NEAR(t.s.SSR, 10.2825, 1e-10);
    EXPECT_NEAR(t.s.SSC, 7.886666666667, 1e-10);
    EXPECT_NEAR(t.s.SSE, 0.36, 1e-10);
    EXPECT_NEAR(t.s.SST, 18.5291666666667, 1e-10);
    EXPECT_EQ(t.dfE, 6);
    EXPECT_NEAR(t.FR, 57.125, 1e-8);
    EXPECT_NEAR(t.FC, 65.7222222222221, 1e-8);
    EXPECT_NEAR(t.pR, 8.35876344004302e-05, 1e-10);
    EXPECT_NEAR(t.pC, 8.319020233362e-05, 1e-10);
    const QString report = twowaynorepreport(t, [](double v, int p) { return myfloat(v, p, 2, 1); });
    EXPECT_TRUE(report.contains("<b>Rows:</b><ind x=\"100\">10.2825<ind x=\"200\">3<ind x=\"250\">3.4275<ind "
                                "x=\"350\">57.1"));
    EXPECT_TRUE(report.contains("<ind x=\"450\">8.359E-05<br><b>Columns:</b>"));
    EXPECT_TRUE(report.contains("<b>Total:</b><ind x=\"100\">18.5292<ind x=\"200\">11<br><br>"));

    // Transposing swaps rows and columns and keeps the error.
    const TwowayNorepResult tt = twowaynorep(transposed(z));
    EXPECT_NEAR(tt.s.SSR, t.s.SSC, 1e-10);
    EXPECT_NEAR(tt.s.SSC, t.s.SSR, 1e-10);
    EXPECT_NEAR(tt.s.SSE, t.s.SSE, 1e-10);
    EXPECT_NEAR(tt.pR, t.pC, 1e-12);

    // 2 x 2 with one error degree of freedom.
    const TwowayNorepResult small = twowaynorep(table(2, 2, {1, 2, 4, 3}));
    EXPECT_TRUE(small.refusal.isEmpty());
    EXPECT_EQ(small.dfE, 1);
    for (const TarrayDD& flat : {Additive, table(2, 3, {5, 5, 5, 5, 5, 5})})
        EXPECT_EQ(twowaynorep(flat).refusal, "Zero error sum-of-squares, can not continue");
}

TEST(IntraclassCorrelation, ShroutFleissExampleAgainstR) {
    // Shrout & Fleiss (1979), six targets rated by four judges; published
    // ICC(1,1) .17, ICC(2,1) .29, ICC(3,1) .71, ICC(1,4) .44, ICC(2,4) .62, ICC(3,4) .91.
    // R: x <- matrix(c(9,2,5,8, 6,1,3,2, 8,4,6,8, 7,1,2,6, 10,5,6,9, 6,2,4,7), nrow=6, byrow=TRUE);
    // av <- anova(lm(as.vector(x) ~ factor(rep(1:6, 4)) + factor(rep(1:4, each=6)))); the
    // Shrout-Fleiss coefficients from its mean squares, F limits with qf(0.975, ...), and for
    // model 2 Satterthwaite's v <- (A*JMS+B*EMS)^2/((A*JMS)^2/3+(B*EMS)^2/15)
    const TarrayDD x = table(6, 4, {9, 2, 5, 8, 6, 1, 3, 2, 8, 4, 6, 8, 7, 1, 2, 6, 10, 5, 6, 9, 6, 2, 4, 7});
    const IntraclassResult r = intraclass(x);
    ASSERT_TRUE(r.refusal.isEmpty());
    EXPECT_NEAR(r.BMS, 11.2416666666667, 1e-10);
    EXPECT_NEAR(r.JMS, 32.4861111111111, 1e-10);
    EXPECT_NEAR(r.EMS, 1.01944444444444, 1e-10);
    EXPECT_NEAR(r.WMS, 6.26388888888889, 1e-10);
    EXPECT_NEAR(r.SSW, 112.75, 1e-10);
    EXPECT_NEAR(r.Fraters, 31.86649, 1e-4);
    EXPECT_NEAR(r.Fcases, 11.02725, 1e-4);
    const double expected[4][2][3] = {
        {},
        {{0.165741768405475, -0.132932324874751, 0.722560062328121},
         {0.442797133679269, -0.88444215523812, 0.912415420340775}},
        {{0.289763779527559, 0.018786513374712, 0.761084369648953},
         {0.620050547598989, 0.0711368153025035, 0.927232040167722}},
        {{0.714840714840715, 0.342464765033925, 0.94585825995536},
         {0.909315542377069, 0.675674713816305, 0.985891678169062}},
    };
    for (int m = 1; m <= 3; ++m)
        for (int f = 0; f < 2; ++f) {
            EXPECT_NEAR(r.icc[m][f].icc, expected[m][f][0], 1e-12) << m << f;
            EXPECT_NEAR(r.icc[m][f].lower, expected[m][f][1], 1e-7) << m << f;
            EXPECT_NEAR(r.icc[m][f].upper, expected[m][f][2], 1e-7) << m << f;
        }
    const QString report = intraclassreport(r, [](double v, int p) { return myfloat(v, p, 2, 1); });
    EXPECT_TRUE(report.contains("<font color=\"gcBrown\"><b>Model 2<ind x=\"80\">Individual<ind "
                                "x=\"160\">ICC(2,1)</b><ind x=\"250\">0.2898<ind x=\"330\">[0.01879, 0.7611]</font><br>"));
    EXPECT_TRUE(report.contains("<b>Within cases:</b><ind x=\"100\">112.75<ind x=\"200\">18<ind x=\"250\">6.26389<br>"));
    EXPECT_EQ(intraclass(Additive).refusal, "Zero error sum-of-squares, can not continue");
}

namespace {

class RepmeasWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    // Fills rows from sheet row 3 and column 4 and selects the block.
    void fill(const std::vector<std::vector<std::string>>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < rows[i].size(); ++j)
                form->currentSheet().setCell(4 + static_cast<int>(j), 3 + static_cast<int>(i), rows[i][j]);
        form->currentSheet().selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    }
    std::unique_ptr<TmainForm> form;
};

const std::vector<std::vector<std::string>> Xcells = {{"8.2", "9.1", "10.3", "9.9"}, {"7.5", "8.8", "9.0", "9.6"},
                                                      {"9.1", "9.0", "11.2", "10.4"}, {"6.8", "8.0", "8.7", "9.3"},
                                                      {"8.8", "9.9", "10.1", "11.0"}, {"7.9", "7.7", "9.4", "9.8"}};

}  // namespace

TEST_F(RepmeasWindows, RepeatedMeasuresFillsFourTabsInTheLocaleFormat) {
    fill(Xcells);
    // The locale's mark, not the sheet's setting, in every number of this window.
    setLocaleDecimalSeparator(',');
    form->decimalsep = 1;
    auto* w = openform<TonewayrepmeasForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->anova_HTMLText->report().contains("<b>Between groups:</b><ind x=\"150\">14,961"));
    EXPECT_TRUE(w->anova_HTMLText->report().contains("Greenhouse-Geisser epsilon:</b><ind x=\"225\">0,5437"));
    EXPECT_TRUE(w->friedman_HTMLText->report().contains("<b>chi<sup>2</sup>:</b><ind x=\"200\">14,8<ind x=\"300\">"));
    EXPECT_TRUE(w->friedman_HTMLText->report().contains("<b><i>p</i> (same), exact:</b>"));
    // The p values stand on their rows, not on the next line under the label.
    for (TreportView* view : {w->anova_HTMLText, w->friedman_HTMLText})
        EXPECT_EQ(stelk::test::reportlayoutfaults(*view), "");

    QTableWidget* tukey = w->TMSFNCGrid1;
    EXPECT_EQ(tukey->columnCount(), 5);
    EXPECT_EQ(gridcell(tukey, 0, 0), "");
    EXPECT_EQ(gridcell(tukey, 0, 2), QString::fromStdString(form->currentSheet().cell(5, 2)));
    EXPECT_EQ(gridcell(tukey, 1, 2), "4,11");                 // Q below the diagonal
    EXPECT_EQ(gridcell(tukey, 2, 1), "0,04782");              // p above
    EXPECT_EQ(gridfill(tukey, 2, 1), significantFill);
    EXPECT_NE(gridfill(tukey, 4, 3), significantFill);        // p = 0.805
    EXPECT_EQ(gridcell(tukey, 2, 2), "");

    QTableWidget* wil = w->TMSFNCGrid2;
    EXPECT_EQ(gridcell(wil, 1, 3), "0,03125");
    EXPECT_EQ(gridfill(wil, 1, 3), significantFill);
    const QString raw = gridtotext(wil->model());
    w->mannwhitCombo->setCurrentIndex(1);  // sequential Bonferroni: nothing passes 0.05/6
    EXPECT_EQ(gridfill(wil, 1, 3), plainFill);
    w->mannwhitCombo->setCurrentIndex(2);
    EXPECT_EQ(gridcell(wil, 1, 3), "0,1875");
    w->mannwhitCombo->setCurrentIndex(3);
    EXPECT_EQ(gridcell(wil, 4, 3), "14,5");
    EXPECT_EQ(gridfill(wil, 4, 3), plainFill);
    w->mannwhitCombo->setCurrentIndex(0);
    EXPECT_EQ(gridtotext(wil->model()), raw);
    EXPECT_EQ(gridfill(wil, 1, 3), significantFill);
    w->close();
}

TEST_F(RepmeasWindows, RepeatedMeasuresEntryChecks) {
    fill({{"1", "2"}, {"3", "4"}});
    auto* w = openform<TonewayrepmeasForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need at least two columns and three rows for repeated-measures ANOVA"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->arr);

    dialogs().clear();
    fill({{"1", "2"}, {"3", "?"}, {"5", "7"}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Missing values not supported for repeated measures ANOVA"}));
    EXPECT_FALSE(w->isVisible());

    // A column without variance: the ANOVA tab stays unfilled, the rank tabs are computed.
    dialogs().clear();
    fill({{"1", "2"}, {"1", "4"}, {"1", "7"}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Column contains all equal values (no variance)"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->anova_HTMLText->report(), "Computing ...");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 0);
    EXPECT_TRUE(w->friedman_HTMLText->report().contains("Test for equal medians"));
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 3);
    w->close();
}

TEST_F(RepmeasWindows, TwowayNoReplicationAndIntraclassWindows) {
    form->decimalsep = 1;
    fill({{"4.1", "5.3", "6.0"}, {"3.2", "4.9", "5.1"}, {"5.0", "6.2", "7.4"}, {"2.8", "3.9", "4.4"}});
    auto* t = openform<TtwowaynorepForm>(form.get());
    t->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->anova_HTMLText->report().startsWith("<b>Test for equal means</b>"));
    EXPECT_TRUE(t->anova_HTMLText->report().contains("<b>Error:</b><ind x=\"100\">0.36<ind x=\"200\">6"));
    t->close();

    auto* icc = openform<TintraclassForm>(form.get());
    icc->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(icc->isVisible());
    EXPECT_TRUE(icc->anova_HTMLText->report().contains("<b>Residual:</b><ind x=\"100\">0.36<ind x=\"200\">6"));
    icc->close();

    struct Case {
        std::vector<std::vector<std::string>> cells;
        const char* message;
    } const cases[] = {
        {{{"1", "2", "3"}}, "At least 2 rows and 2 columns required"},
        {{{"1", "2"}, {"3", "?"}}, "Missing values not supported"},
        {{{"1", "2"}, {"3", "4"}}, "Zero error sum-of-squares, can not continue"},
    };
    for (const Case& c : cases) {
        for (int col = 4; col <= 10; ++col)
            for (int row = 3; row <= 20; ++row) form->currentSheet().setCell(col, row, "");
        fill(c.cells);
        for (int which = 0; which < 2; ++which) {
            dialogs().clear();
            TanalysisForm* win = which == 0 ? static_cast<TanalysisForm*>(openform<TtwowaynorepForm>(form.get()))
                                            : openform<TintraclassForm>(form.get());
            if (which == 0)
                static_cast<TtwowaynorepForm*>(win)->execute();
            else
                static_cast<TintraclassForm*>(win)->execute();
            EXPECT_EQ(dialogs().texts(), QStringList({c.message})) << which;
            EXPECT_FALSE(win->isVisible());
            win->close();
        }
    }
}
