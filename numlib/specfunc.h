// Special functions under the library's distributions and tests: log-gamma,
// the regularized incomplete gamma and beta functions, the complementary error
// function, log Bessel I0 and I1 and the Fresnel integrals. All are stateless
// and work on doubles; none skips missing values. The chi-square upper tail
// used throughout is gammq(df/2, chi2/2); the two-tailed t probability is
// incbeta(df/2, 0.5, df/(df + t^2)).
#pragma once

namespace stelk {

// ln Gamma(x) for x > 0 by Lanczos' 6-term series (gamma = 5); absolute error
// below 2e-10. Values for x <= 0 are not meaningful.
// Reference: Press et al., Numerical Recipes, 2nd ed., 6.1.
double loggamma(double x);

// ln Gamma(x) by the 9-term Lanczos series (g = 7), close to double precision
// for x > 0. x <= 0 returns the sentinel -1e29.
double loggamma2(double x);

// Regularized lower incomplete gamma P(a, x) by its power series, relative
// tolerance 3e-7, at most 1000 terms; gln receives loggamma(a). x < 0 reports
// "Internal error: GSER - x less than 0" through nlmessage and gives P = 0;
// no convergence reports "Internal error: GSER - a too large, itmax too small"
// and gives the sum reached. Reference: Numerical Recipes 6.2.
void gser(double a, double x, double& p, double& gln);

// Regularized upper incomplete gamma Q(a, x) by its continued fraction
// (three-term recurrence with renormalisation), relative tolerance 3e-7, at
// most 1000 steps; gln receives loggamma(a). Meant for x >= a + 1, where it
// converges quickly for every x; a Q below the smallest double comes out 0.
void gammacontfrac(double a, double x, double& q, double& gln);

// Q(a, x) = 1 - P(a, x). For a >= 100 and x between about 0.23 a and 2.15 a
// (|eta| <= 1 in Temme's variable) by Temme's uniform asymptotic expansion,
// both tails to about 1e-13 relative at any a (chi-square with millions of
// df). Elsewhere the series below x = a + 1 and the continued fraction above,
// relative accuracy about 1e-6 from their 3e-7 tolerances (beyond the band
// for a >= 100 the smaller tail is below 1e-22 anyway). The result lies in
// [0, 1]. Invalid arguments (x < 0, a <= 0 or NaN) return MISSING quietly.
double gammq(double a, double x);

// P(a, x) by the same methods, without an argument test; in [0, 1].
double gammalower(double a, double x);

// Continued fraction of the incomplete beta function (Numerical Recipes 6.4,
// the form with tolerance 3e-7 and at most 100 steps); no convergence
// reports "Error in betacf" through nlmessage and returns the last value.
double betacf(double a, double b, double x);

// Regularized incomplete beta I_x(a, b), compact form: prefactor times
// betacf, using the symmetry I_x(a, b) = 1 - I_{1-x}(b, a) above the mean.
// x <= 0 gives 0, x >= 1 gives 1; the result lies in [0, 1]. Accuracy about
// 1e-7 absolute. Used by the t, F and correlation tests.
double incbeta(double a, double b, double x);

// Regularized incomplete beta I_x(a, b), careful form (power series, two
// continued fractions, logarithmic fallbacks against overflow); about 1e-9
// relative, limited by the Gamma values taken from the 6-term loggamma; the
// result lies in [0, 1]. a <= 0 or b <= 0 gives 0; x = 1 gives 1, any other
// x outside (0, 1) gives 0. The swapped branch never returns exactly 1: a
// complementary tail at or below 1.11e-16 gives 0.9999999999999999.
// Reference: Cephes incbet (S. L. Moshier), after Abramowitz & Stegun 26.5.
double incbetareg(double a, double b, double x);
// The power series of incbetareg, for b x <= 1 and x <= 0.95.
double incbetaseries(double a, double b, double x);
// The two continued fractions of incbetareg (A&S 26.5.8 and its transform in
// z = x/(1-x)), at most 301 steps, relative tolerance 3.3e-16.
double incbetafrac1(double a, double b, double x);
double incbetafrac2(double a, double b, double x);

// c[0] x^n + c[1] x^(n-1) + ... + c[n] by Horner's rule (n + 1 coefficients).
double polyeval(double x, const double* c, int n);
// x^n + c[0] x^(n-1) + ... + c[n-1], leading coefficient 1 implied.
double polyeval1(double x, const double* c, int n);

// Complementary error function erfc(x) by the Chebyshev-fitted exponential
// of Numerical Recipes 6.2 (erfcc); fractional error below 1.2e-7 everywhere.
// Never above 1 for x >= 0, where the fit overshoots (erfc(0) = 1 by 3e-8).
// The two-tailed normal p of a deviate z is erfcomp(|z| / 1.4142136).
double erfcomp(double x);

// ln I0(x) and ln I1(x), the modified Bessel functions of order 0 and 1, by
// the polynomial approximations of Abramowitz & Stegun 9.8.1 to 9.8.4, split
// at |x| = 3.75; relative error in I below about 2e-7. logbesseli1 is meant
// for x >= 0 (a negative x below 3.75 gives NaN).
double logbesseli0(double x);
double logbesseli1(double x);

// Fresnel integrals S(x) = int_0^x sin(pi t^2/2) dt and C(x), likewise with
// cos: power series for |x| <= 1.5, complex continued fraction (modified
// Lentz) above, relative tolerance 6e-8; odd in x. If a series or fraction
// does not converge in 100 terms s and c are left unchanged.
// Reference: Numerical Recipes 6.9.
void fresnel(double x, double& s, double& c);

}  // namespace stelk
