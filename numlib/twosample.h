// Classical two-sample, correlation and permutation tests: t tests with
// pooled and separate variances, the F test of equal variances, permutation
// tests of equal means and variances, the Epps-Singleton test on the
// empirical characteristic function, the two-sample Kolmogorov-Smirnov test,
// Spearman's rank correlation (normal, t-based and exact permutation p) and
// Kendall's tau-b. Samples are vectors with values in slots 1..n; no routine
// skips missing values (callers hand over complete samples) and none shows a
// message. A sample holding a value that is not finite is refused: every
// statistic and p value comes back as MISSING (Epps-Singleton: W2 = MISSING,
// p = 1, its own "no result"). Variances passed in are sample variances (divisor n - 1). The
// t-based p values come from incbeta (about 1e-7 absolute), normal p values
// from erfcomp (1.2e-7 relative).
#pragma once

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// Student t with pooled variance, df = n1 + n2 - 2; two-tailed p (also
// returned).
double ttestpooled(double variance1, double variance2, double mean1, double mean2, int n1, int n2, double& t,
                   double& p);

// Welch's t with separate variances and the unrounded Welch-Satterthwaite df;
// two-tailed p (also returned).
double ttestwelch(double variance1, double variance2, double mean1, double mean2, int n1, int n2, double& t,
                  double& p, double& df);

// F = larger / smaller variance (variance2 / variance1 when equal) with the
// df of numerator and denominator; two-tailed p, folded to at most 1.
void ftestvar(double variance1, double variance2, int n1, int n2, double& F, double& p, int& df1, int& df2);

// Permutation tests with nperm shuffles of the pooled samples drawn from the
// library's shared stream (each shuffle continues from the order the
// previous one left). permtestmean counts |mean1 - mean2| >= observed;
// permtestvar counts larger/smaller variance >= observedF and leaves out the
// shuffles in which either part has zero variance. p = (count + 1) /
// (counted shuffles + 1). n1 and n2 are the vectors' value counts.
// progress is asked every 64 shuffles; its answer false ends the test with
// p missing.
void permtestmean(const TarrayD& x, const TarrayD& y, double observed, double& p, int nperm,
                  const NlProgress& progress = {});
void permtestvar(const TarrayD& x, const TarrayD& y, double observedF, double& p, int nperm,
                 const NlProgress& progress = {});

// Epps-Singleton two-sample test on the empirical characteristic function at
// t = 0.4/s and 0.8/s, s the semi-interquartile range of the pooled sample
// (Epps & Singleton, J. Stat. Comput. Simul. 26 (1986) 177), with the
// small-sample correction when both samples are below 25. p is the
// chi-square tail with the rank of the covariance matrix as df. All values
// equal: W2 = +infinity, p = 1; a singular decomposition failure: W2 =
// MISSING, p = 1; fewer than 4 pooled values or a zero quartile range (no
// usable scale): W2 = MISSING, p = 1.
void eppssingleton(int n1, int n2, const TarrayD& x, const TarrayD& y, double& W2, double& p);

// Moore-Penrose inverse of the n x n matrix A through its singular value
// decomposition, singular values below 1e-20 times the largest taken as 0.
// A is overwritten by U. Returns false (and empties Ainv) when the
// decomposition fails; rank receives the number of non-zero singular values.
bool pseudoinverse(TarrayDD& A, int n, TarrayDD& Ainv, int& rank);

// Two-sample Kolmogorov-Smirnov: D = sup |F1 - F2| of the empirical
// distribution functions, both compared after all values equal to the
// current one (ties within and across the samples), p = ksprob((en + 0.12 +
// 0.11/en) D) with en = sqrt(n1 n2 / (n1 + n2)) (Numerical Recipes 14.3).
// Sorts x and y in place (not when refused).
void kstwosample(int n1, int n2, TarrayD& x, TarrayD& y, double& D, double& p);

// The D of kstwosample for two ascending, finite samples a[0..n-1] and
// b[0..m-1], as the permutation loops need it (no allocation, no checks).
double ksdistance(const double* a, int n, const double* b, int m);

// Spearman's rank correlation with tie corrections: d = sum of squared rank
// differences, its normal deviate zd and two-tailed probd, rs and its
// t-based two-tailed probrs (Numerical Recipes 14.6). A constant variable
// gives zd = probd = rs = probrs = 0.
void spearmantest(const TarrayD& x, const TarrayD& y, int n, double& d, double& zd, double& probd, double& rs,
                  double& probrs);

// Exact two-tailed permutation p of Spearman's rs: the share of the n!
// pairings of the ranks with rs^2 >= the observed rs^2, enumerated (9! =
// 362880 pairings). A constant variable and n < 2 give p = 1; n above
// kSpearmanExactMaxN gives MISSING.
inline constexpr int kSpearmanExactMaxN = 9;
void spearmanexact(const TarrayD& x, const TarrayD& y, int n, double& p);

// Kendall's tau-b over all pairs; z = S / sqrt(var S), S the score
// (concordant minus discordant pairs) and var S its variance under
// independence corrected for the ties of both variables (Kendall 1970; with
// no ties tau / sqrt((4n + 10) / (9 n (n - 1)))); two-tailed normal p. A
// variable with only ties gives tau = z = MISSING and p = 0: callers test
// tau.
void kendalltau(const TarrayD& x, const TarrayD& y, int n, double& tau, double& z, double& p);

}  // namespace stelk
