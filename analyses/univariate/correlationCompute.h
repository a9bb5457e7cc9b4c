// The computations of the correlation window as plain functions of a data
// matrix: for every pair of columns one of eight correlation statistics with
// its p value, optional permutation p values, and Bayes factors for linear
// r. No widgets; refusals are thrown as StelkError with the user's message.
#pragma once

#include <array>

#include "numlib/arrays.h"

namespace stelk {

// The statistics of the window, in the order of its radio buttons.
enum class CorrStat { Pearson, SpearmanD, SpearmanRS, Kendall, Polyserial, Partial, Phi, Tetrachoric };
extern const std::array<const char*, 8> corrStatCaptions;

// Replicates of every permutation test (a fixed number).
inline constexpr int corrPermutations = 9999;

// The result matrices, (N + 1) x (N + 1), used from [1][1]; entries [a][b]
// and [b][a] of a pair hold the same value. MISSING in rvals or ppvals means
// "not available".
struct CorrelationMatrices {
    TarrayDD rvals;      // the statistic
    TarrayDD pvals;      // its p value, uncorrected
    TarrayDD ppvals;     // the permutation p value
    TarrayDD bayesvals;  // the Bayes factor of linear r
    bool haveperm = false;  // the last computation filled ppvals
};

// Fills the matrices for the statistic over the M x N data (MISSING for an
// empty cell). Matrices of another size are resized (kept where the size is
// unchanged, so entries the computation does not write keep earlier values);
// every ppvals entry is reset to MISSING first. permutation: run the 9999
// permutations where the statistic has them (shuffles draw from the
// library's shared stream). Throws StelkError with the message after a
// refusal; the pairs handled before it keep their new values.
void computecorrelation(const TarrayDD& data, int M, int N, CorrStat stat, bool permutation,
                        CorrelationMatrices& m);

// Linear r of x[1..n], y[1..n] (r = Sxy / (sqrt(Sxx Syy) + 1e-20)) and its
// two-sided p from t with n - 2 degrees of freedom; a constant column gives
// r = 0 and p = 1.
void linearr(const TarrayD& x, const TarrayD& y, int n, double& r, double& p);

// The Bayes factor of linear r with n pairs (Jeffreys' approximation):
// sqrt(pi)/2 Gamma((n+1)/2)/Gamma((n+2)/2) 2F1((2n-3)/4, (2n-1)/4; (n+2)/2; r^2).
double bayesfactor(double r, int n);
// Gauss's hypergeometric series 2F1(a, b; c; z): the constant term and 101
// further terms, without a convergence test (|z| < 1).
double hypgeom(double a, double b, double c, double z);

// Phi, the proportionality of two compositional parts (all values > 0):
// var(ln(x/y)) / (var(ln(x/gx)) + 1e-20), and the p value of the test of
// equal variances of the centred log ratios (Pitman-Morgan: correlation of
// u + v with u - v, F with 1 and n - 2 df; 0 when the denominator vanishes).
void phicoefficient(const TarrayD& x, const TarrayD& y, int n, double& phi, double& p);

// Tetrachoric correlation of two vectors split at zero (a positive value is
// one class, zero and negative the other), by the cosine approximation with
// 0.5 added to every cell (Bonett & Price, J. Educ. Behav. Stat. 30 (2005)
// 213), and its two-sided normal p.
void tetrachoric(const TarrayD& vec1, const TarrayD& vec2, int N, double& r, double& p);

// Partial correlation of x and y given the p columns of z ([1..n][1..p]),
// over n rows, from the residuals of both on (1, z); prob: two-sided p from
// t with n - p - 2 df, or -1 when X'X is singular or no degree of freedom
// is left.
void parscorr(const TarrayD& x, const TarrayD& y, const TarrayDD& z, int n, int p, double& r, double& prob);

// Polyserial correlation (two-step maximum likelihood with the thresholds
// fixed at the normal quantiles of the cumulative category shares).
// z: the continuous values standardised (divisor n); y: the category codes
// 1..r of the N observations; tau[1..r]: the thresholds.

// ln(max(x, 1e-200)).
double clipln(double x);
// The negative log-likelihood of the codes given z at rho; 1e100 outside
// (-1, 1).
double func(double rho, const TarrayD& tau, const TarrayD& z, const TarrayI& y, int N, int r);
// The estimate rho (Brent from the bracket found from -1 and 0, tolerance
// 1e-6) and the likelihood-ratio chi-square of rho = 0 against it, at least
// 1e-10. sigma does not enter either result.
void polyser(const TarrayD& z, const TarrayD& tau, const TarrayI& y, int N, int r, double& rho, double& chisq,
             double sigma);

}  // namespace stelk
