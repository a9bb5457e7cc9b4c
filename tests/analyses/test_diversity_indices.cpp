#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <cmath>
#include <random>

#include "analyses/diversity/diversityCompute.h"
#include "analyses/diversity/diversityUnit.h"
#include "analyses/diversity/quadratUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD counts(std::initializer_list<double> v) { return TarrayD::fromValues(v); }

// The fixture sample of most tests: f1 = 4, f2 = 2, f3 = 1, f4 = 1, one
// abundant taxon (20), N = 50.
const TarrayD sampleA = counts({10, 5, 3, 2, 1, 1, 1, 20, 4, 2, 1});

DiversityOptions options(bool unbiased, bool aceForS = false) {
    DiversityOptions o;
    o.unbiased = unbiased;
    o.aceForS = aceForS;
    return o;
}

}  // namespace

TEST(DiversityIndices, PointEstimatesAgainstVegan) {
    const DiversityEstimates c = computeone(sampleA, options(false));
    EXPECT_EQ(c.S, 11);     // R: specnumber(x)
    EXPECT_EQ(c.Ntot, 50);
    EXPECT_EQ(c.nmax, 20);
    EXPECT_NEAR(c.H0, 1.85999722550986, 1e-12);         // R: diversity(x, "shannon")
    EXPECT_NEAR(c.H, 1.85999722550986, 1e-12);
    EXPECT_NEAR(c.D, 0.2248, 1e-12);                     // R: 1 - diversity(x, "simpson")
    EXPECT_NEAR(c.brillouin, 1.59788277028932, 1e-10);  // R: (lgamma(N+1) - sum(lgamma(x+1)))/N
    EXPECT_NEAR(c.alpha, 4.35939975482544, 1e-4);       // R: fisher.alpha(x)
    EXPECT_NEAR(c.ace, 16.00306059987757, 1e-10);       // R: estimateR(x)["S.ACE"]
    EXPECT_NEAR(c.chao1, 14.92, 1e-12);                 // R: S + (N-1)/N * f1^2/(2*f2)
    EXPECT_NEAR(c.ichao1, 15.6345918367347, 1e-10);     // R: C + r*((N-3)/N)*f3/(4*f4), r = f1 - ((N-3)/(N-1))*f2*f3/(2*f4)
    EXPECT_NEAR(c.squares, 14.6612377850163, 1e-10);    // R: S + f1^2*sum(x^2)/(N^2 - f1*S)
    EXPECT_NEAR(divevenness(c, false), std::exp(1.85999722550986) / 11, 1e-12);
    EXPECT_NEAR(divequitability(c), 0.775679090996839, 1e-12);  // R: diversity(x)/log(11)
    EXPECT_NEAR(divmenhinick(c), 1.5556349186104, 1e-12);       // R: 11/sqrt(50)
    EXPECT_NEAR(divmargalef(c), 2.55622218635331, 1e-12);       // R: 10/log(50)
    EXPECT_NEAR(divbergerparker(c), 0.4, 1e-15);

    const DiversityEstimates u = computeone(sampleA, options(true));
    EXPECT_NEAR(u.D, 0.20897959183671, 1e-12);           // R: 1 - simpson.unb(x)
    EXPECT_NEAR(u.H, 1.95999722550986, 1e-12);           // R: diversity(x) + (S-1)/(2*N)
    EXPECT_NEAR(u.H0, 1.85999722550986, 1e-12);
    EXPECT_NEAR(u.chao1, 12.96, 1e-12);                  // R: S + (N-1)/N * f1*(f1-1)/(2*(f2+1))
    EXPECT_NEAR(u.ichao1, 15.6345918367347, 1e-10);      // iChao-1 keeps the classic base
    EXPECT_NEAR(divevenness(u, false), 0.645391578924636, 1e-12);  // R: exp(diversity(x)+10/(2*N))/11

    // ACE in place of S in the correction of H and in evenness.
    const DiversityEstimates a = computeone(sampleA, options(true, true));
    EXPECT_NEAR(a.H, 2.01002783150863, 1e-10);                    // R: diversity(x) + (ace-1)/(2*N)
    EXPECT_NEAR(divevenness(a, true), 0.466381103727622, 1e-10);  // R: exp(H)/ace
}

TEST(DiversityIndices, AnalyticLimitsAgainstR) {
    // R: hv <- (sum(p*log(p)^2) - sum(p*log(p))^2)/N + (S-1)/(2*N^2); H -/+ 1.96*sqrt(hv)
    const DiversityEstimates c = computeone(sampleA, options(false));
    EXPECT_NEAR(c.shannonLo, 1.57421850550764, 1e-10);
    EXPECT_NEAR(c.shannonHi, 2.14577594551207, 1e-10);
    // R: dv <- (4N(N-1)(N-2)P3 + 2N(N-1)P2 - 2N(N-1)(2N-3)P2^2)/(N^2(N-1)^2); D -/+ 1.96*sqrt(dv)
    EXPECT_NEAR(c.simpsonLo, 0.137753784457221, 1e-10);
    EXPECT_NEAR(c.simpsonHi, 0.311846215542779, 1e-10);
    // R: a <- uniroot(function(a) a*log(1+N/a) - S, c(1e-4,1000), tol=1e-12)$root;
    //    av <- a^3*((N+a)^2*log((2N+a)/(N+a)) - a*N)/(S*N + S*a - N*a)^2; a -/+ 1.96*sqrt(av)
    EXPECT_NEAR(c.fisherLo, 2.41832484034787, 1e-4);
    EXPECT_NEAR(c.fisherHi, 6.3004746274205, 1e-4);
    // Log-normal limits, R: T <- est - S; K <- exp(1.96*sqrt(log(1 + v/T^2))); c(S + T/K, S + T*K)
    // with v <- f2*(k/2*(f1/f2)^2 + k^2*(f1/f2)^3 + k^2/4*(f1/f2)^4)
    EXPECT_NEAR(c.chao1Lo, 11.5449562939369, 1e-9);
    EXPECT_NEAR(c.chao1Hi, 39.1974906445954, 1e-9);
    EXPECT_NEAR(c.ichao1Lo, 11.791228950708, 1e-9);
    EXPECT_NEAR(c.ichao1Hi, 38.1469357559628, 1e-9);

    const DiversityEstimates u = computeone(sampleA, options(true));
    EXPECT_NEAR(u.shannonLo, 1.67421850550764, 1e-10);  // around the corrected H
    EXPECT_NEAR(u.shannonHi, 2.24577594551207, 1e-10);
    EXPECT_NEAR(u.simpsonLo, 0.12193337629393, 1e-10);  // around the unbiased D
    EXPECT_NEAR(u.simpsonHi, 0.296025807379489, 1e-10);
    // Bias-corrected variance (vegan's se.chao1^2 without its (N-1)/N factor):
    // v <- k*f1*(f1-1)/(2*(f2+1)) + k^2*f1*(2*f1-1)^2/(4*(f2+1)^2) + k^2*f1^2*f2*(f1-1)^2/(4*(f2+1)^4)
    EXPECT_NEAR(u.chao1Lo, 11.2441597103801, 1e-9);
    EXPECT_NEAR(u.chao1Hi, 26.7339636175835, 1e-9);
    EXPECT_NEAR(u.ichao1Lo, 11.791228950708, 1e-9);  // always the classic variance in case a
}

TEST(DiversityIndices, ChaoCasesWithoutDoubletons) {
    // Case b: f1 = 3, f2 = 0.
    const DiversityEstimates b = computeone(counts({1, 1, 1, 5, 7}), options(true));
    // R: S + k*f1*(f1-1)/2; limits with v <- k*f1*(f1-1)/2 + k^2*f1*(2*f1-1)^2/4 - k^2*f1^4/(4*chao)
    EXPECT_NEAR(b.chao1, 7.8, 1e-12);
    EXPECT_NEAR(b.chao1Lo, 5.34285208407937, 1e-9);
    EXPECT_NEAR(b.chao1Hi, 27.8670040640181, 1e-9);
    EXPECT_NEAR(b.ichao1, 7.8, 1e-12);  // f3 = 0 adds nothing
    EXPECT_NEAR(b.ichao1Lo, 5.34285208407937, 1e-9);
    EXPECT_NEAR(b.ace, 9.41964285714286, 1e-10);    // R: estimateR(x)["S.ACE"]
    EXPECT_NEAR(b.alpha, 2.62630894296165, 1e-4);   // R: fisher.alpha(x)

    // Case c: f1 = 1, f2 = 0. R: F_k table; v <- sum(F*(exp(-k)-exp(-2k))) - sum(k*exp(-k)*F)^2/N;
    // P <- sum(F*exp(-k))/S; max(S/(1-P) - 1.96*sqrt(v)/(1-P), S); S/(1-P) + 1.96*sqrt(v)/(1-P)
    const DiversityEstimates c = computeone(counts({1, 3, 5, 12}), options(true));
    EXPECT_NEAR(c.chao1, 4, 1e-12);
    EXPECT_NEAR(c.chao1Lo, 4, 1e-12);
    EXPECT_NEAR(c.chao1Hi, 5.6185277900412, 1e-9);
    EXPECT_NEAR(c.ichao1, 4.21428571428571, 1e-12);  // f4 = 0 counts as 1
    EXPECT_NEAR(c.ichao1Lo, 4.01402313366973, 1e-9);  // log-normal with the case c variance
    EXPECT_NEAR(c.ichao1Hi, 7.27447262704565, 1e-9);
    EXPECT_NEAR(c.ace, 4.62109375, 1e-12);            // R: estimateR(x)["S.ACE"]
    EXPECT_NEAR(c.squares, 4.40961098398169, 1e-10);  // R: S + f1^2*sum(x^2)/(N^2 - f1*S)
}

TEST(DiversityIndices, DegenerateSamples) {
    // One taxon.
    for (bool unb : {false, true}) {
        const DiversityEstimates e = computeone(counts({7}), options(unb));
        EXPECT_EQ(e.S, 1);
        EXPECT_EQ(e.H0, 0);
        EXPECT_EQ(e.D, 1);
        EXPECT_EQ(e.chao1, 1);
        EXPECT_TRUE(ismissing(divequitability(e)));
        EXPECT_EQ(divevenness(e, false), 1);
        EXPECT_EQ(e.ichao1Lo, -1);  // iChao-1 = S: no limits
        EXPECT_EQ(e.ichao1Hi, -1);
    }
    // Every individual a singleton: Squares divides by zero (N^2 = f1 S)
    // and alpha ln(1 + N/alpha) = S = N has no finite root: both undefined,
    // alpha's limits too (they read inf and 0, 0 and 0).
    const DiversityEstimates s = computeone(counts({1, 1, 1, 1}), options(true));
    EXPECT_TRUE(ismissing(s.squares));
    EXPECT_TRUE(ismissing(s.alpha));
    EXPECT_TRUE(ismissing(s.fisherLo));
    EXPECT_TRUE(ismissing(s.fisherHi));
    // f1 = 2, f2 = 1 unbiased: reported 3 + (3/4)*2/4, iChao-1 from the classic 3 + (3/4)*4/2.
    const DiversityEstimates t = computeone(counts({1, 1, 2}), options(true));
    EXPECT_DOUBLE_EQ(t.chao1, 3.375);
    EXPECT_DOUBLE_EQ(t.ichao1, 4.5);
    // f1 = 1 keeps the classic value even with the unbiased choice: 3 + (7/8)*1/(2*1).
    EXPECT_DOUBLE_EQ(computeone(counts({1, 2, 5}), options(true)).chao1, 3.4375);
    // Every taxon abundant: ACE = S.
    EXPECT_EQ(computeone(counts({11, 30, 12}), options(true)).ace, 3);
    // A single individual: the unbiased dominance sum x(x - 1) / N(N - 1)
    // is 0/0 (it read 1), and so are its limits; sum p^2 is 1.
    const DiversityEstimates one = computeone(counts({1}), options(true));
    EXPECT_TRUE(ismissing(one.D));
    EXPECT_TRUE(ismissing(one.simpsonLo));
    EXPECT_TRUE(ismissing(one.simpsonHi));
    EXPECT_TRUE(ismissing(divplotvalue(one, DivIndex::Simpson, false, false)));
    EXPECT_EQ(computeone(counts({1}), options(false)).D, 1);
    EXPECT_TRUE(ismissing(dominanceindex(counts({1}), true)));  // the permutation test's D too
    EXPECT_EQ(dominanceindex(counts({1}), false), 1);
    // Margalef (S - 1)/ln Ntot with Ntot = 1 is 0/0 (it read 0).
    EXPECT_TRUE(ismissing(divmargalef(one)));
}

TEST(DiversityIndices, NonIntegerCountsUseTheRealSumAndTruncatedTotal) {
    const DiversityEstimates e = computeone(counts({2.5, 1, 3}), options(false));
    EXPECT_EQ(e.Ntot, 6);
    EXPECT_DOUBLE_EQ(e.N, 6.5);
    EXPECT_NEAR(e.H0, 1.01233083910317, 1e-12);         // R: -sum(p*log(p)), p <- x/sum(x)
    EXPECT_NEAR(e.D, 0.384615384615385, 1e-12);         // R: sum(p^2)
    EXPECT_NEAR(e.brillouin, 0.55177202160538, 1e-10);  // R: (lgamma(6+1) - sum(lgamma(x+1)))/6.5
    // R: uniroot(function(a) a*log1p(6.5/a) - 3, c(0.1, 10), tol = 1e-16)$root
    EXPECT_NEAR(e.alpha, 2.16095619036376, 1e-12);
    EXPECT_NEAR(computeone(counts({2.5, 1, 3}), options(true)).D, 0.272727272727273, 1e-12);
}

TEST(DiversityIndices, SharedBuildingBlocksSkipAbsentTaxa) {
    // Zeros, negatives and missing cells are not taxa of the sample.
    const TarrayD cells = counts({10, 0, 5, 3, -2, 2, 1, MISSING, 1, 1, 20, 4, 2, 1});
    const TarrayD v = diversitysample(cells, 14);
    ASSERT_EQ(v.count(), 11u);
    EXPECT_EQ(v[2], 5);
    EXPECT_NEAR(shannonindex(cells), 1.85999722550986, 1e-12);       // R: diversity(x)
    EXPECT_NEAR(dominanceindex(cells, false), 0.2248, 1e-12);         // R: 1 - diversity(x, "simpson")
    EXPECT_NEAR(dominanceindex(cells, true), 0.20897959183671, 1e-12);  // R: 1 - simpson.unb(x)
    EXPECT_NEAR(brillouinindex(cells), 1.59788277028932, 1e-10);
    const DiversityEstimates e = computeone(v, options(false));
    EXPECT_NEAR(e.H + 1.96 * std::sqrt(shannonvariance(cells)), e.shannonHi, 1e-12);
    EXPECT_NEAR(e.D + 1.96 * std::sqrt(dominancevariance(cells)), e.simpsonHi, 1e-12);
    // R: vegan:::fisherfit(x, tol = 1e-15)$estimate, fisher.alpha(x)'s solver
    // run to full precision, x the 11 positive cells.
    EXPECT_NEAR(e.alpha, 4.35939973388419, 1e-12);
    EXPECT_FALSE(hasnoninteger(cells, 14));
    EXPECT_TRUE(hasnoninteger(counts({1, MISSING, 2.5}), 3));
    EXPECT_FALSE(hasnoninteger(counts({1, MISSING, 2.5}), 2));  // beyond nall
}

TEST(DiversityBootstrap, OneTaxonGivesEqualLimits) {
    setrandseed(-321);
    const TarrayD one = counts({9});
    const DiversityEstimates e = computeone(one, options(true));
    const DiversityLimits L = bootstrapone(one, e, options(true), 199, false);
    for (int i = 0; i < divIndexCount; ++i) EXPECT_EQ(L.lo[i], L.hi[i]) << divRowNames[i];
    EXPECT_EQ(L.lo[static_cast<int>(DivIndex::TaxaS)], 1);
    EXPECT_EQ(L.lo[static_cast<int>(DivIndex::Individuals)], 9);
    EXPECT_EQ(L.lo[static_cast<int>(DivIndex::Shannon)], 0);
    EXPECT_EQ(L.lo[static_cast<int>(DivIndex::Dominance)], 1);
    // A single replicate gives its own values, never the empty slot's 0.
    const DiversityLimits L1 = bootstrapone(one, e, options(true), 1, false);
    EXPECT_EQ(L1.lo[static_cast<int>(DivIndex::TaxaS)], 1);
    EXPECT_EQ(L1.hi[static_cast<int>(DivIndex::Dominance)], 1);
}

TEST(DiversityBootstrap, PercentileLimitsMatchTheAnalyticSpreadOfALargeSample) {
    setrandseed(-4711);
    const TarrayD x = counts({200, 150, 100, 80, 60, 40, 30, 20, 10, 5, 3, 2, 1});
    const DiversityOptions o = options(false);
    const DiversityEstimates e = computeone(x, o);
    const DiversityLimits L = bootstrapone(x, e, o, 2000, false);
    const auto H = static_cast<int>(DivIndex::Shannon), D = static_cast<int>(DivIndex::Dominance);
    // The multinomial resampling spreads H and D as their delta-method
    // variances say (first order, N = 701).
    EXPECT_NEAR((L.hi[H] - L.lo[H]) / (e.shannonHi - e.shannonLo), 1.0, 0.12);
    EXPECT_NEAR((L.hi[D] - L.lo[D]) / (e.simpsonHi - e.simpsonLo), 1.0, 0.12);
    EXPECT_LT(L.lo[H], e.H);
    EXPECT_GT(L.hi[H], e.H - 0.02);
    // Resampling can lose rare taxa but never add any.
    const auto S = static_cast<int>(DivIndex::TaxaS);
    EXPECT_LT(L.lo[S], 13);
    EXPECT_EQ(L.hi[S], 13);
    // Fisher's alpha limits come from those of S.
    EXPECT_NEAR(L.lo[static_cast<int>(DivIndex::FisherAlpha)], fisheralpha(701, L.lo[S]), 1e-12);
    // Individuals never vary.
    EXPECT_EQ(L.lo[static_cast<int>(DivIndex::Individuals)], 701);

    // Centred limits are symmetric about the point estimates.
    setrandseed(-4711);
    const DiversityLimits C = bootstrapone(x, e, o, 2000, true);
    EXPECT_NEAR((C.lo[H] + C.hi[H]) / 2, e.H, 1e-12);
    EXPECT_NEAR(C.hi[H] - C.lo[H], L.hi[H] - L.lo[H], 1e-12);  // same replicates, same width
    EXPECT_NEAR((C.lo[S] + C.hi[S]) / 2, 13, 1e-12);
    EXPECT_NEAR((C.lo[D] + C.hi[D]) / 2, e.D, 1e-12);
    const auto A = static_cast<int>(DivIndex::FisherAlpha);
    EXPECT_NEAR((C.lo[A] + C.hi[A]) / 2, e.alpha, 1e-12);
}

// --- Quadrat richness -----------------------------------------------------

namespace {
TarrayDD matrixof(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(rows[0].size());
    TarrayDD x = Tmatrix<double>(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) x[i][j] = rows[i - 1][j - 1];
    return x;
}
// Taxa in rows, four quadrats; incidences q = 2, 2, 1, 4, 1, 2, 1.
const std::vector<std::vector<double>> quadrats = {{1, 0, 2, 0}, {3, 1, 0, 0}, {0, 0, 0, 5}, {1, 1, 1, 1},
                                                   {0, 2, 0, 0}, {0, 0, 1, 1}, {4, 0, 0, 0}};
}  // namespace

TEST(QuadratRichness, EstimatorsAndDeviationsAgainstR) {
    setrandseed(-77);
    const QuadratResult r = computequadrat(matrixof(quadrats), 7, 4);
    EXPECT_EQ(r.data.Sobs, 7);
    // R: P <- X > 0; q <- rowSums(P); S + (m-1)/m*Q1*(Q1-1)/(2*(Q2+1)) and its variance formula
    EXPECT_NEAR(r.data.estimate[qChao2], 7.5625, 1e-12);
    EXPECT_NEAR(r.chao2sd, 1.13181529384215, 1e-12);
    EXPECT_NEAR(r.data.estimate[qJack1], 9.25, 1e-12);  // R: specpool(t(X) > 0)$jack1
    EXPECT_NEAR(r.jack1sd, 0.75, 1e-12);                 // R: sqrt(k*(sum(u^2) - Q1^2/m))
    EXPECT_NEAR(r.data.estimate[qJack2], 9.75, 1e-12);  // R: specpool(t(X) > 0)$jack2
    EXPECT_NEAR(r.data.estimate[qBoot], 8.13671875, 1e-12);  // R: specpool(t(X) > 0)$boot
    // Over all 4^4 equally likely resamplings (R: expand.grid(1:4,1:4,1:4,1:4)) the
    // estimators have these means and deviations; 1000 replicates come within
    // four standard errors of the means.
    const double mean[] = {6.47265625, 7.375, 7.796875, 6.6143798828125};
    const double sd[] = {1.30006549376789, 1.61323868739254, 2.22118777463958, 1.18679838409338};
    for (int e = 0; e < qCount; ++e) {
        EXPECT_NEAR(r.bootmean[e], mean[e], 4 * sd[e] / std::sqrt(1000.0)) << e;
        EXPECT_NEAR(r.bootsd[e] / sd[e], 1.0, 0.15) << e;
    }
}

namespace {
// The estimators of one table counted taxon by taxon, on their own: a
// taxon's incidence is the number of quadrats where it is present (a
// known count above 0), and the formulas are those of R's
// vegan::specpool (chao with its bias correction, jack1, jack2, boot).
std::array<double, qCount> estimatesbytaxon(const TarrayDD& x, int n, int m) {
    double S = 0, Q1 = 0, Q2 = 0, B = 0;
    for (int i = 1; i <= n; ++i) {
        int q = 0;
        for (int j = 1; j <= m; ++j) q += x[i][j] > 0 && x[i][j] != MISSING;
        if (q == 0) continue;
        S += 1;
        Q1 += q == 1;
        Q2 += q == 2;
        B += std::pow(1 - static_cast<double>(q) / m, m);
    }
    const double k = m;
    return {S + (k - 1) / k * Q1 * (Q1 - 1) / (2 * (Q2 + 1)), S + Q1 * (k - 1) / k,
            S + Q1 * (2 * k - 3) / k - Q2 * (k - 2) * (k - 2) / (k * (k - 1)), S + B};
}

// The estimates of `replicates` resamplings of the quadrats, each made as a
// table of its own and counted by `estimates`, drawn one after the other
// from the shared stream.
using Testimates = std::array<double, qCount> (*)(const TarrayDD&, int, int);
std::array<double, qCount> windowestimates(const TarrayDD& x, int n, int m) { return quadratstats(x, n, m).estimate; }
std::array<TarrayD, qCount> resampledonebyone(const TarrayDD& x, int n, int m, int replicates, Testimates estimates) {
    std::array<TarrayD, qCount> rep;
    for (auto& a : rep) a.setlength(replicates + 1, 0.0);
    for (int b = 1; b <= replicates; ++b) {
        TarrayDD resampled(n + 1, m + 1, 0.0);
        for (int j = 1; j <= m; ++j) {
            const int c = static_cast<int>(uniformdeviate() * m) + 1;
            for (int i = 1; i <= n; ++i) resampled[i][j] = x[i][c];
        }
        const std::array<double, qCount> st = estimates(resampled, n, m);
        for (int e = 0; e < qCount; ++e) rep[e][b] = st[e];
    }
    return rep;
}
}  // namespace

// The replicates are drawn in batches and counted on all cores: their
// statistics must be exactly those of drawing and counting one replicate
// after the other from the same stream.
TEST(QuadratRichness, BatchedReplicatesEqualOneAtATime) {
    const TarrayDD x = matrixof(quadrats);
    const int n = 7, m = 4, replicates = 150;
    setrandseed(-77);
    const std::array<TarrayD, qCount> rep = resampledonebyone(x, n, m, replicates, windowestimates);
    for (int threads : {1, 4}) {
        setparallelthreads(threads);
        setrandseed(-77);
        const QuadratResult r = computequadrat(x, n, m, replicates);
        for (int e = 0; e < qCount; ++e) {
            EXPECT_EQ(r.bootmean[e], sumvec(rep[e]) / replicates) << threads << " threads, estimator " << e;
            EXPECT_EQ(r.bootsd[e], stdevvec(rep[e])) << threads << " threads, estimator " << e;
        }
    }
    setparallelthreads(0);
}

// Taxa that share their quadrats are counted as one group per replicate: on
// a table of many taxa and few distinct sets of quadrats the bootstrap must
// still equal resampling the whole table and counting every taxon.
TEST(QuadratRichness, GroupedTaxaCountAsEveryTaxonOfTheResampledTable) {
    const int n = 3000, m = 6, replicates = 130;
    TarrayDD x(n + 1, m + 1, 0.0);
    std::mt19937 gen(5);
    std::bernoulli_distribution present(0.3);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) x[i][j] = present(gen) ? 1 + i % 3 : 0;
    // The reference counting itself gives R's values on the small table.
    const std::array<double, qCount> small = estimatesbytaxon(matrixof(quadrats), 7, 4);
    EXPECT_EQ(small, (std::array<double, qCount>{7.5625, 9.25, 9.75, 8.13671875}));
    setrandseed(-31);
    const std::array<TarrayD, qCount> rep = resampledonebyone(x, n, m, replicates, estimatesbytaxon);
    setrandseed(-31);
    std::vector<int> seen;
    const QuadratResult r = computequadrat(x, n, m, replicates, [&seen](int percent) { seen.push_back(percent); });
    // Sums in another order round differently; a miscounted group is off
    // by whole taxa.
    for (int e = 0; e < qCount; ++e) {
        const double mean = sumvec(rep[e]) / replicates, sd = stdevvec(rep[e]);
        EXPECT_NEAR(r.bootmean[e], mean, 1e-9 * mean) << e;
        EXPECT_NEAR(r.bootsd[e], sd, 1e-9 * mean) << e;
    }
    // The data's own estimators, counted taxon by taxon too.
    const std::array<double, qCount> whole = estimatesbytaxon(x, n, m);
    for (int e = 0; e < qCount; ++e) EXPECT_NEAR(r.data.estimate[e], whole[e], 1e-9 * whole[e]) << e;
    // Three batches of replicates, each reported when done.
    EXPECT_EQ(seen, (std::vector<int>{49, 98, 100}));
}

TEST(QuadratRichness, NoUniquesAndNoDuplicates) {
    // Every taxon in at least two quadrats: Chao 2 = Jackknife 1 = S_obs.
    const QuadratResult a = computequadrat(matrixof({{1, 1, 0}, {0, 2, 3}, {1, 0, 1}, {4, 4, 4}}), 4, 3, 50);
    EXPECT_EQ(a.data.Q1, 0);
    EXPECT_EQ(a.data.estimate[qChao2], 4);
    EXPECT_EQ(a.data.estimate[qJack1], 4);
    EXPECT_EQ(a.jack1sd, 0);
    EXPECT_NEAR(a.chao2sd, 0.614134278553549, 1e-12);  // R: sqrt(S*exp(-M/S)*(1-exp(-M/S)))
    EXPECT_NEAR(a.data.estimate[qJack2], 3.5, 1e-12);
    EXPECT_NEAR(a.data.estimate[qBoot], 4.11111111111111, 1e-12);
    // Uniques without duplicates (negative cells are absences).
    const QuadratResult b = computequadrat(matrixof({{1, 0, -1}, {0, 0, 2}, {1, 1, 1}, {5, 5, 5}}), 4, 3, 50);
    EXPECT_NEAR(b.data.estimate[qChao2], 4.66666666666667, 1e-12);
    EXPECT_NEAR(b.chao2sd, 1.51185789203691, 1e-12);  // R: the Q2 = 0 variance formula
    EXPECT_NEAR(b.jack1sd, 0.666666666666667, 1e-12);
    EXPECT_NEAR(b.data.estimate[qJack2], 6, 1e-12);
    // Two quadrats: Jackknife 2 equals Jackknife 1.
    const QuadratStats t = quadratstats(matrixof({{1, 0}, {0, 1}, {1, 1}}), 3, 2);
    EXPECT_EQ(t.estimate[qJack2], t.estimate[qJack1]);
    EXPECT_EQ(t.estimate[qJack1], 4);
    // All taxa present everywhere: every replicate is the data, no spread.
    const QuadratResult f = computequadrat(matrixof({{1, 2}, {3, 4}}), 2, 2, 100);
    for (int e = 0; e < qCount; ++e) {
        EXPECT_EQ(f.bootmean[e], f.data.estimate[e]);
        EXPECT_EQ(f.bootsd[e], 0);
    }
    // Nothing present at all: no deviation rather than 0/0.
    EXPECT_EQ(computequadrat(matrixof({{0, 0}, {0, 0}}), 2, 2, 10).chao2sd, 0);
}

TEST(QuadratRichness, ReportLines) {
    QuadratResult r;
    r.data.Sobs = 7;
    r.data.estimate = {7.5625, 9.25, 9.75, 8.13671875};
    r.chao2sd = 1.5;
    r.jack1sd = 0.75;
    r.bootmean = {1, 2, 3, 4};
    r.bootsd = {0.5, 0.25, 0.125, 2};
    const NumFormat fmt = [](double v, int p) { return QString::number(v, 'g', p); };
    const QString t = quadratreport(r, fmt);
    EXPECT_TRUE(t.startsWith("<b>Original data set:<ind x=\"200\">Standard devs:</b><br><br><b>Observed S:</b>"
                             "<ind x=\"100\">7<br><b>Chao 2:</b><ind x=\"100\">7.5625<ind x=\"200\">1.5<br>"));
    EXPECT_TRUE(t.contains("<b>Jackknife 2:</b><ind x=\"100\">9.75<ind x=\"200\">NA<br>"));
    EXPECT_TRUE(t.contains("<b>Bootstrap:</b><ind x=\"100\">8.13672<ind x=\"200\">NA<br><br>"
                           "<b>Bootstrap replicates, means:<ind x=\"200\">Standard devs:</b><br><br>"));
    EXPECT_TRUE(t.endsWith("<b>Bootstrap:</b><ind x=\"100\">4<ind x=\"200\">2<br>"));
}

// --- The windows ------------------------------------------------------------

namespace {

void fillColumn(TSheet& s, int col, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

double cellvalue(QTableWidget* g, int c, int r) {
    double v = 0;
    EXPECT_TRUE(parseNumber(gridcell(g, c, r).toStdString(), localeDecimalSeparator(), v)) << gridcell(g, c, r).toStdString();
    return v;
}

class DiversityIndexWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        fillColumn(sheet(), 4, {"10", "5", "3", "2", "1", "1", "1", "20", "4", "2", "1"});
        fillColumn(sheet(), 5, {"1", "1", "0", "1", "5", "7", "", "-3"});
        sheet().selectRange(4, 3, 5, 13);
    }
    TSheet& sheet() { return form->currentSheet(); }
    int count(TdiversityForm* w, otype kind) {
        int n = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects) n += o.otyp == kind;
        return n;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(DiversityIndexWindows, GridOfTwoSamplesWithAnalyticLimitsAndThePlot) {
    auto* w = openform<TdiversityForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->divGrid;
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->rowCount(), 17);
    EXPECT_EQ(gridcell(g, 0, 1), "Taxa_S");
    EXPECT_EQ(gridcell(g, 0, 16), "Squares");
    EXPECT_EQ(gridcell(g, 1, 1), "11");
    EXPECT_EQ(gridcell(g, 2, 1), "5");  // the zero, empty and negative cells are no taxa
    EXPECT_EQ(gridcell(g, 2, 2), "15");
    EXPECT_NEAR(cellvalue(g, 1, 3), 0.20897959183671, 5e-5);  // unbiased by default
    EXPECT_NEAR(cellvalue(g, 1, 5), 1.95999722550986, 5e-4);
    EXPECT_NEAR(cellvalue(g, 1, 10), 0.775679090996839, 5e-5);
    EXPECT_NEAR(cellvalue(g, 2, 15), 9.41964285714286, 5e-4);

    // Plot: Dominance D without limits, one dot per sample, no bars.
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_FALSE(w->errorCheck->isEnabled());
    EXPECT_EQ(count(w, otype::Dot), 2);
    EXPECT_EQ(count(w, otype::Vertbarline), 0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "D");
    EXPECT_EQ(w->PaintBox1->grc()->xscalestart, 0);
    EXPECT_EQ(w->PaintBox1->grc()->xscaleend, 3);

    // Analytic limits, H in log2.
    w->bootCombo->setCurrentIndex(static_cast<int>(DivCiType::Analytic));
    w->log2Check->setChecked(true);
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(g->columnCount(), 7);
    EXPECT_EQ(gridcell(g, 0, 5), "ShannonH_log2");
    EXPECT_EQ(gridcell(g, 2, 0), "95% Lower");
    EXPECT_EQ(gridcell(g, 3, 0), "95% Upper");
    EXPECT_NEAR(cellvalue(g, 1, 5), 1.95999722550986 / std::log(2.0), 5e-4);
    EXPECT_NEAR(cellvalue(g, 2, 5), 1.67421850550764 / std::log(2.0), 5e-4);
    EXPECT_NEAR(cellvalue(g, 3, 4), 1 - 0.12193337629393, 5e-4);  // 1 - lower limit of D
    for (int r : {1, 2, 6, 7, 8, 9, 10, 12, 15, 16}) EXPECT_EQ(gridcell(g, 2, r), "") << r;
    EXPECT_NE(gridcell(g, 2, 13), "");
    EXPECT_TRUE(w->errorCheck->isEnabled());
    EXPECT_TRUE(w->errorCheck->isChecked());
    EXPECT_EQ(count(w, otype::Vertbarline), 2);
    w->indexCombo->setCurrentIndex(static_cast<int>(DivIndex::Evenness));  // no analytic limits
    EXPECT_EQ(count(w, otype::Vertbarline), 0);
    w->indexCombo->setCurrentIndex(static_cast<int>(DivIndex::Shannon));
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "H (log2)");
    w->flipCheck->setChecked(true);
    EXPECT_EQ(count(w, otype::Horibarline), 2);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "H (log2)");
    EXPECT_EQ(w->PaintBox1->grc()->yscaleend, 3);
    w->errorCheck->setChecked(false);
    EXPECT_EQ(count(w, otype::Horibarline), 0);
    w->close();
}

// A sample of one specimen defines neither the unbiased D (0/0), nor
// 1 - D, Margalef ((S - 1)/ln 1 = 0/0), equitability (H/ln 1), Fisher's
// alpha (alpha ln(1 + 1/alpha) = 1 has no finite root) nor Squares
// (1 + 1/(1 - 1)): those cells stay empty, as do their limits, and the plot
// of such an index has no dot for the sample (D read 1.00, alpha 0, Squares
// inf). The rest by hand for S = N = 1: H = 0 (+ (S - 1)/2N = 0), e^0/1 = 1,
// Brillouin (ln 1! - ln 1!)/1 = 0, Menhinick 1/sqrt(1) = 1, Berger-Parker
// 1/1 = 1, Chao-1 = iChao-1 = ACE = S = 1. Without the unbiased choice
// D = sum p^2 = 1 and 1 - D = 0. A sample of no specimen is refused.
TEST_F(DiversityIndexWindows, OneSpecimenShowsOnlyTheIndicesItDefines) {
    fillColumn(sheet(), 5, {"0", "1", "0", "", "", "", "", ""});
    const struct {
        bool unbiased;
        DivCiType ci;
        std::array<const char*, 16> cells;  // rows 1..16 of the one-specimen sample
    } cases[] = {
        {true, DivCiType::None, {"1", "1", "", "", "0", "1", "0", "1", "", "", "", "1", "1", "1", "1", ""}},
        {false, DivCiType::None, {"1", "1", "1", "0", "0", "1", "0", "1", "", "", "", "1", "1", "1", "1", ""}},
        {true, DivCiType::Analytic, {"1", "1", "", "", "0", "1", "0", "1", "", "", "", "1", "1", "1", "1", ""}},
        {true, DivCiType::BootPercentiles, {"1", "1", "", "", "0", "1", "0", "1", "", "", "", "1", "1", "1", "1", ""}},
    };
    auto* w = openform<TdiversityForm>(form.get());
    w->execute();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unbiased) + " " + std::to_string(static_cast<int>(c.ci)));
        w->unbiasCheck->setChecked(c.unbiased);
        w->bootCombo->setCurrentIndex(static_cast<int>(c.ci));
        w->bootEdit->setValue(99);
        w->computeButton->click();
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        QTableWidget* g = w->divGrid;
        const bool limits = c.ci != DivCiType::None;
        const int col = limits ? 4 : 2;
        for (int r = 1; r <= 16; ++r) {
            EXPECT_EQ(gridcell(g, col, r), c.cells[static_cast<std::size_t>(r - 1)]) << divRowNames[r - 1];
            if (limits && !*c.cells[static_cast<std::size_t>(r - 1)]) {
                EXPECT_EQ(gridcell(g, col + 1, r), "") << divRowNames[r - 1];
                EXPECT_EQ(gridcell(g, col + 2, r), "") << divRowNames[r - 1];
            }
        }
        // The plot: the full sample has a dot for each index, the specimen
        // only where its cell is filled.
        for (int index : {2, 3, 8, 10, 15}) {
            w->indexCombo->setCurrentIndex(index);
            EXPECT_EQ(count(w, otype::Dot), *c.cells[static_cast<std::size_t>(index)] ? 2 : 1) << divRowNames[index];
        }
        w->indexCombo->setCurrentIndex(0);
    }
    // No specimen at all: refused.
    fillColumn(sheet(), 5, {"0", "0", "0", "", "", "", "", ""});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"A column contains all zero or negative values"}));
    w->close();
}

TEST_F(DiversityIndexWindows, BootstrapColumnsAndMessages) {
    auto* w = openform<TdiversityForm>(form.get());
    w->execute();
    w->bootCombo->setCurrentIndex(static_cast<int>(DivCiType::BootPercentiles));
    w->bootEdit->setValue(0);
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Illegal value for bootstrap N"}));
    EXPECT_EQ(w->divGrid->columnCount(), 3);  // the previous results stay
    dialogs().clear();

    w->bootEdit->setValue(199);
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->haveboot);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    QTableWidget* g = w->divGrid;
    EXPECT_EQ(g->columnCount(), 7);
    EXPECT_EQ(gridcell(g, 2, 2), "50");  // Individuals: Ntot in both cells
    EXPECT_EQ(gridcell(g, 3, 2), "50");
    EXPECT_EQ(gridcell(g, 3, 1), "11");
    EXPECT_LE(cellvalue(g, 2, 5), cellvalue(g, 3, 5));
    w->indexCombo->setCurrentIndex(static_cast<int>(DivIndex::Individuals));
    EXPECT_EQ(count(w, otype::Vertbarline), 0);

    // A sample with no positive count stops the computation.
    w->bootCombo->setCurrentIndex(0);
    fillColumn(sheet(), 5, {"0", "0", "-1", "", "", "", "", ""});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"A column contains all zero or negative values"}));
    EXPECT_EQ(g->columnCount(), 7);
    dialogs().clear();

    // Non-integer counts: one warning, still computed.
    fillColumn(sheet(), 5, {"1.5", "2.5", "3", "", "", "", "", ""});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Noninteger species counts - bootstrapping invalidated"}));
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(gridcell(g, 2, 2), "6");
    w->close();
}

TEST_F(DiversityIndexWindows, QuadratWindow) {
    auto* w = openform<TquadratForm>(form.get());
    sheet().selectRange(4, 3, 4, 13);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two columns (samples) required"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    sheet().selectRange(4, 3, 5, 13);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Observed S:</b><ind x=\"100\">11<br>"));
    // Stop during the bootstrap of another selection leaves the report and
    // the table it was made from.
    const QString report = w->TMSFNCHTMLText1->report();
    const Tmyarray* shown = w->data();
    sheet().selectRange(4, 3, 5, 10);
    {
        stelk::test::StopWhenTheBarMoves stopper(w);
        w->execute();
        stopper.end();
        ASSERT_EQ(stopper.shown.size(), 1u);
        EXPECT_LT(stopper.shown.front(), 100);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), report);
    EXPECT_EQ(w->data(), shown);
    EXPECT_EQ(w->data()->numrows, 11);
    // Not stopped, the new selection is reported.
    w->execute();
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Observed S:</b><ind x=\"100\">8<br>"));
    EXPECT_EQ(w->data()->numrows, 8);
    w->close();
}
