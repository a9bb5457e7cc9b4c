// Probability functions and their inverses used by the tests, confidence
// intervals and probability plots: the standard normal distribution in six
// forms (each caller family keeps to one), the t and chi-square quantiles, the
// Kolmogorov-Smirnov tail, plotting positions, the studentized range and the F
// quantile. All are stateless and work on doubles.
#pragma once

#include <vector>

namespace stelk {

// Normal lower tail by Abramowitz & Stegun 26.2.17; absolute error < 7.5e-8.
double normalcdf(double x);

// Normal upper (upper = true) or lower tail by algorithm AS 66 (Hill, Appl.
// Statist. 22 (1973) 424); a few parts in 1e8 absolute near its split at
// |x| = 1.28, about 1e-7 relative far out in the upper tail. The
// computed tail is 0 beyond |x| = 7, or beyond 18.66 on the upper side.
double normaltail(double x, bool upper);

// Normal quantile by A&S 26.2.23 applied twice, the second time at the
// probability corrected by the first approximation's error; about 1e-5
// relative for p in [0.001, 0.999], limited further out by normalcdf's 7.5e-8
// absolute error. p = 0 or 1 gives NaN.
double normalinv(double p);

// Normal quantile by algorithm AS 111 (Beasley & Springer, Appl. Statist. 26
// (1977) 118); about 1e-7 in the centre, 1e-5 relative in the tails.
// p <= 0 or p >= 1 gives 0 (a sentinel).
double normalquantile(double p);

// Normal quantile by algorithm AS 70 (Odeh & Evans, Appl. Statist. 23 (1974)
// 96); about 1.5e-8. p < 0 or p >= 1 leaves z unchanged; p = 0 sets
// z = -2147483647; p = 0.5 sets z = 0 exactly.
void normalquantile2(double p, double& z);

// Normal quantile by rational approximations in three regions (Cephes ndtri);
// close to double precision. p <= 0 gives -1e40, p >= 1 gives 1e40.
double normalquantile3(double p);

// Normal quantile by bisection on erfcomp to 1e-5 in probability; after 100
// midpoints reports "Error in GETZ: Iter > ItMax" through nlmessage and
// returns 0. NaN gives 0.
double getz(double p);

// Chi-square value with upper-tail probability alpha for df degrees of
// freedom: bisection on [0, 1000] to 0.001 alpha (or 0.001 (1 - alpha)) for
// df <= 30, Wilson-Hilferty's cube approximation above. After 100 midpoints
// reports "Error in GETCHI2: Iter > ItMax" and sets err = 1 (never clears it;
// the caller sets err = 0 first; the value is then not meaningful).
double getchi2(double df, double alpha, int& err);

// Upper tail P(T > t) of Student's t with df degrees of freedom (df > 0,
// not necessarily whole), as I_x(df/2, 1/2)/2 with x = df/(df + t^2), or
// from the central probability I_{1-x}(1/2, df/2) near t = 0, by the
// continued fractions of the incomplete beta with ln B(df/2, 1/2) to double
// precision (an asymptotic series from df = 40); about 1e-13 relative in
// both tails up to df = 1e4, growing with sqrt(df) through the longer
// fractions to 2e-12 at 1e5 and 2e-11 at 1e6. Negative t gives the
// complement. df <= 0 or NaN t gives NaN.
// Reference: Abramowitz & Stegun 26.5.8 and 26.7.1.
double tupper(double t, double df);

// Student t value with lower-tail probability p for df degrees of freedom.
// df = 1 and 2: closed forms, evaluated on the smaller tail. Otherwise a
// starting value (the Cornish-Fisher expansion to 1/df^4 of Hill, Comm. ACM
// 13 (1970) 617, for df >= 3; inversion of the incomplete beta below) is
// refined by Newton steps on the logarithm of tupper; about 1e-12 relative
// for df from 1 to 1e6 and p in (1e-12, 1 - 1e-12). Below df = 1 the
// inversion of the incomplete beta stands alone (about 1e-8 relative,
// +-infinity where t exceeds the largest double). Infinite df gives the
// normal quantile. p <= 0, p >= 1 or df <= 0 leave t unchanged.
void tquantile(double p, double df, double& t);

// Kolmogorov-Smirnov upper tail Q(lambda) = 2 sum (-1)^(j-1) exp(-2 j^2
// lambda^2) (Numerical Recipes 14.3); lambda <= 0.22 gives 1.
double ksprob(double lambda);

// Filliben's median plotting position of the i-th of n order statistics.
double fillibenposition(int i, int n);

// Probability that the studentized range of r means with v degrees of
// freedom is below q, algorithm AS 190 (Lund & Lund, Appl. Statist. 32 (1983)
// 204), normal tails from normaltail. Its term cut-offs leave a few parts in
// 1e4 absolute for v <= 120 and about 1e-5 above, where v is taken as
// infinite (which near v = 120 costs up to about 1e-2). v < 1 or r < 2 sets
// ifault = 1 and returns 0; q <= 0 returns 0.
double studrangeprob(double q, double v, double r, int& ifault);

// The same distribution by the Gauss-Legendre quadrature of Copenhaver &
// Holland (J. Statist. Comput. Simul. 30 (1988) 1): rr ranges, cc means, df
// degrees of freedom. q <= 0 gives 0; df < 2, rr < 1 or cc < 2 gives NaN;
// df > 25000 is taken as infinite. Absolute error against exact quadrature
// (up to 50 means): below 2e-7 from df = 10 to 25000 for up to 20 means
// (normal probabilities from erfcomp), 2e-6 for 50. Below df = 10 it grows,
// worst in the upper tail with many means: up to 3e-3 at df = 2, 1.5e-3 at
// 2.5, 8e-4 at 3, 2e-4 at 4, 3e-5 at 5, 1.5e-5 at 7. Just above df = 25000
// the infinite-df value is off by up to 1.5e-4 (1e-4 for 20 means), falling
// as 1/df.
double studrangecdf(double q, double rr, double cc, double df);

// Distribution of the range w of cc standard normal means (infinite df),
// raised to the power rr; part of studrangecdf.
double rangeprob(double w, double rr, double cc);

// x with incbetareg(a, b, x) = y: interval halving and Newton steps (Cephes
// incbi, S. L. Moshier); as accurate as incbetareg allows (about 1e-9
// relative in y). y <= 0 gives 0, y >= 1 gives 1. Ends for every argument:
// the search mirrors the problem (x for 1 - x) at most twice.
double incbetainv(double a, double b, double y);

// F value with upper-tail probability p for df1 (numerator) and df2
// (denominator) degrees of freedom, not necessarily whole, by incbetainv of
// the upper tail I_{df2/(df2 + df1 F)}(df2/2, df1/2) (Cephes fdtri); about
// 1e-9 relative. df1 < 1, df2 < 1, p <= 0 or p > 1 give 0; p = 1 gives 0.
double finv(double df1, double df2, double p);

// Positive nodes of the n-point Gauss-Legendre rule on [-1, 1], largest
// first, and their weights: Newton's method on the Legendre polynomial from
// Tricomi's starting values, to full double precision. The studentized range
// uses n = 12 and n = 16.
void gausslegendre(int n, std::vector<double>& nodes, std::vector<double>& weights);

}  // namespace stelk
