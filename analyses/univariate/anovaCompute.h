// The computations of the several-sample tests window, as plain functions of
// the samples: the one-way ANOVA with its companions (permutation p,
// components of variance, Levene, Welch, Bayes factor), the pairwise
// matrices of the Effects and Tukey tables, and the rank tests (Kruskal-
// Wallis, Dunn, pairwise Mann-Whitney). No widgets; the permutation test
// draws from the library's shared stream.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk::oneway {

// One sample: its known values in sheet order (slots 1..n, no missing value).
using Samples = std::vector<TarrayD>;

// A k x k pair matrix, [1..k][1..k], both triangles holding the pair's value.
using PairMatrix = TarrayDD;

struct AnovaResult {
    bool ok = false;
    QString message;         // why the ANOVA refused the samples (shown as an error)
    int k = 0, N = 0;
    int df_within = 0;       // N - k
    std::vector<int> n;      // [1..k] sizes
    TarrayD means;           // [1..k]
    TarrayD resvals;         // [1..N] every value, sample after sample
    TarrayD resmeans;        // [1..N] the mean of each value's own sample
    double SSB = 0, SSW = 0, MSB = 0, MSW = 0, F = 0, p = 1, critF = 0;
    double permp = 1;        // permutation p of F
    int nperm = 0;           // from how many permutations
    double omega2 = 0;
    double vargroup = 0, icc = 0;  // components of variance (MSW is Var(error))
    std::optional<double> leveneMeanP, leveneMedianP;  // empty: "N/A"
    double welchF = 0, welchDf = 0, welchP = 1;
    double bayes = 0;        // Bayes factor for unequal against equal means
    // Effects and Tukey tables.
    PairMatrix multiplet;    // standard error of m_i - m_j
    PairMatrix tukeyQ;       // studentized range of each pair
    PairMatrix tukeyaP;      // Tukey p by the AS 190 algorithm
    PairMatrix tukeybP;      // Tukey p by Gauss-Legendre quadrature
};

// The ANOVA of k >= 2 samples; nperm permutations for the permutation p
// (the window uses 99999). A sample with fewer than two values or without
// variance makes a result with ok false and the message to show.
// progress(done) is told the permutations done, every 1000.
AnovaResult anova(const Samples& samples, int nperm = 99999, const std::function<void(int done)>& progress = {});

// Permutation p of the F statistic: (count of shuffles with F* >= orgf + 1)
// / (nperm + 1), the sample sizes fixed, the labels shuffled by Fisher-Yates
// with the shared stream.
double permtest(const Samples& samples, double orgf, double totmean, int nperm,
                const std::function<void(int done)>& progress = {});

// The Bayes factor for unequal against equal means (Zellner-Siow prior on
// the effects, g integrated over [0, 50000] by the extended midpoint rule in
// 13 tripling stages).
double pifunc(double g);
double Kfunc(double g, const std::vector<int>& n);
double bayesanovafunc(double g, const std::vector<int>& n, const TarrayD& means, double sswithin, double sstot);
double bayesfactor(const std::vector<int>& n, const TarrayD& means, double sswithin, double sstot);
// The words of the report for a Bayes factor.
QString bayesverdict(double bf);

// The report of the "One-way ANOVA" tab for a successful ANOVA.
QString anovareport(const AnovaResult& r, const NumFormat& fmt);

// The t value of the Effects table: Bonferroni over the k(k - 1)/2 pairs,
// two-sided 95 %, df_within degrees of freedom.
double effectst(int k, int df_within);

struct KruskalResult {
    int k = 0, N = 0;
    double H = 0, Hc = 0, p = 1;
    double T = 0;                    // tie sum, sum of t^3 - t
    TarrayD meanranks;               // [1..k]; MISSING for an empty sample
    PairMatrix dunnsP, dunnbonfP, dunnsZ;
    PairMatrix mannwhitP, mannwhitbonfP, mannwhitU;
    TarrayBB seqbonfsig, seqbonfsig_dunn;  // sequential Bonferroni flags
};

// Kruskal-Wallis with Dunn's and the pairwise Mann-Whitney matrices. Runs
// on any samples, also those the ANOVA refused.
// progress is called at a steady pace over the pairwise tests and may stop them.
KruskalResult kruskal(const Samples& samples, const std::function<void(int)>& progress = {});
QString kruskalreport(const KruskalResult& r, const NumFormat& fmt);

// Everything the window computes from its samples: the ANOVA with its
// permutation test, the rank tests, and the Shapiro-Wilk test of the
// ANOVA's residuals (W and pW only when the ANOVA succeeded). progress is
// told the percentage done.
struct OnewayResults {
    AnovaResult anova;
    KruskalResult kruskal;
    double W = 0, pW = 1;
};
OnewayResults onewaytests(const Samples& samples, const std::function<void(int percent)>& progress = {});

// Two-tailed Mann-Whitney test of x[1..n1] against y[1..n2] by the normal
// approximation with continuity and tie corrections; U is the smaller of U1
// and n1 n2 - U1. All values equal, or an empty sample: sig 1 and U n1 n2 / 2.
void mannwhit(const TarrayD& x, const TarrayD& y, int n1, int n2, double& sig, double& U);

}  // namespace stelk::oneway
