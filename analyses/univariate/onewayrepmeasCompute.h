// The computations of the repeated-measures window: k treatments measured
// on the same n subjects, an n x k table without missing values (row i the
// subject, column j the treatment, both from 1). The parametric side is the
// one-way repeated-measures ANOVA with its permutation test, two Levene tests,
// the sphericity corrections and Tukey's pairwise comparisons; the rank side
// is the Friedman test and the Wilcoxon signed-rank test of every pair.
// Reports are built from the results with a number format handed in.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

// The permutations of the window's test; a large table takes fewer
// (permutationsfor), and the report then names their number.
inline constexpr int repmeasPermutations = 9999;

// The repeated-measures ANOVA (the permutation p excepted, which draws
// random numbers and is taken separately with repmeaspermutest).
struct RepmeasAnova {
    int n = 0, k = 0;
    // Filled by repmeasanova in any case; when set, nothing below is.
    bool novariance = false;  // a treatment whose values are all equal
    double totmean = 0;       // grand mean G
    double SSB = 0, SSW = 0, SSS = 0, SSE = 0;  // between groups, within, between subjects, error
    int dfB = 0, dfW = 0, dfS = 0, dfE = 0;
    double MSB = 0, MSW = 0, MSS = 0, MSE = 0;
    double F = 0, p = 1;
    double permp = 1;  // set by the caller from repmeaspermutest
    int nperm = repmeasPermutations;  // the permutations behind permp
    // Levene's tests from means and from medians; empty ("N/A") when the
    // within part is zero.
    std::optional<double> levenemeanp, levenemedianp;
    // Sphericity: empty when the epsilon is undefined (a double-centred
    // covariance matrix of zeros).
    std::optional<double> gg, ggdf1, ggdf2, ggp;
    std::optional<double> hf, hfdf1, hfdf2, hfp;
    std::vector<double> means;  // treatment means, 0-based
};

// The ANOVA of x[1..n][1..k] (n >= 2, k >= 2). An error sum of squares
// that rounding leaves at or below 1e-12 of the total counts as zero, so an
// additive table gives F = 0 rather than a huge F from a rounding residue.
RepmeasAnova repmeasanova(const TarrayDD& x);

// Permutation p of the repeated-measures F: nperm times, every subject's
// values are shuffled among the treatments (Fisher-Yates on the shared
// random stream) and F* recomputed with the unchanged grand mean and
// between-subjects sum of squares; p = (count of F* >= F + 1)/(nperm + 1).
// A shuffled table without error variance counts as exceeding F, and an F*
// within 1e-12 (relative) of F as reaching it.
// progress is called at a steady pace (Tworkticker) and may stop the loop.
double repmeaspermutest(const TarrayDD& x, double F, double totmean, double sssubjects, int nperm = repmeasPermutations,
                        const std::function<void(int)>& progress = {});

// Greenhouse-Geisser epsilon from the double-centred covariance matrix of
// the treatments; NaN when that matrix is all zero.
double greenhouse_geisser(const TarrayDD& x);
// Huynh-Feldt epsilon from the Greenhouse-Geisser epsilon, at most 1. Where
// its denominator n - 1 - (k - 1) eps is not positive (possible only with
// fewer subjects than treatments) the estimate has no meaning and 1 (no
// correction) is returned.
double huynhfeldt(double gg, int n, int k);

// Tukey's pairwise comparisons of the treatment means: Q = |m_i - m_j| /
// sqrt(MSE / n) (0 when MSE is 0), p = 1 - studrangecdf(Q, 1, k, dfE).
// Entries [i][j] for i != j, 0-based, symmetric.
struct RepmeasTukey {
    std::vector<std::vector<double>> Q, p;
};
RepmeasTukey repmeastukey(const RepmeasAnova& a, const std::function<void(int)>& progress = {});

// The report of the ANOVA tab.
QString repmeasanovareport(const RepmeasAnova& a, const NumFormat& fmt);

// The Friedman test with within-subject mid-ranks.
struct RepmeasFriedman {
    int n = 0, k = 0;
    double chi2 = 0, chi2t = 0, chi2c = 0, pasym = 1;
    std::optional<double> pexact;  // only for the tabulated designs
};
RepmeasFriedman repmeasfriedman(const TarrayDD& x);
// The exact upper-tail p of a Friedman statistic for the tabulated designs
// (k = 3, n = 3..9; k = 4, n = 3..7), interpolated linearly between the
// attainable values; empty for other designs.
std::optional<double> friedmanexactp(int k, int n, double chi2);
QString repmeasfriedmanreport(const RepmeasFriedman& f, const NumFormat& fmt);

// Wilcoxon signed-rank test of paired values (entries 1..n): differences
// a - b where they differ, mid-ranks of |d|, W = max(W+, W-). Exact over all
// 2^m sign assignments when m <= 19, else the normal approximation with the
// tie correction and without continuity correction. m = 0 gives p = 1, W = 0.
struct RepmeasWilcoxon {
    int m = 0;
    double W = 0, p = 1;
};
RepmeasWilcoxon repmeaswilcoxon(const TarrayD& a, const TarrayD& b);

// Every pair of treatments: p, Bonferroni p and W, symmetric (k+1) x (k+1)
// matrices from 1 with an empty diagonal, and the pairs flagged by the
// sequential Bonferroni procedure.
struct RepmeasWilcoxonPairs {
    TarrayDD P, bonfP, W;
    std::vector<std::vector<bool>> seqbonf;  // [a][b] from 1
};
RepmeasWilcoxonPairs repmeaswilcoxonpairs(const TarrayDD& x, const std::function<void(int)>& progress = {});

// The captions of the Wilcoxon display choices, in the order of the list.
extern const char* const repmeasWilcoxCaptions[4];

}  // namespace stelk
