// Circular statistics: mean directions and their bootstrap, the concentration
// of a fitted von Mises distribution, its distribution function, and the
// tests of uniformity and of fit that the directional windows report
// (Rayleigh, Rao's spacing test, chi-square on bins, Watson's U^2).
//
// Angles are degrees at every interface unless a routine says radians.
// Axial data (orientations) are handled by the factor m = 2: the angles are
// doubled before the trigonometric sums and the mean is halved after them.
// References: Mardia & Jupp, Directional Statistics (2000); Fisher,
// Statistical Analysis of Circular Data (1993); Zar, Biostatistical
// Analysis, 4th ed., ch. 26-27.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "arrays.h"

namespace stelk {

// ---- Concentration -----------------------------------------------------------------

// A(x) = I1(x) / I0(x), the mean resultant length of a von Mises
// distribution of concentration x, as exp(logbesseli1 - logbesseli0)
// (relative error below 1e-6).
double A(double x);
// r - A(x): the equation whose root is the maximum-likelihood concentration
// of a sample with mean resultant length r (n is not used).
double fx(double x, double r, double n);

// The bisection root (numlib/bisection.h) of fx(., r, n) between x1 and x2.
double rtbis(double x1, double x2, double xacc, double r, double n);

// The concentration of a sample of n angles with mean resultant length
// rbar: 10000 when rbar > 0.9999, else rtbis(0.0001, 10000, 0.0001, rbar);
// for n <= 15 corrected for small samples: (n - 1)^3 kappa / (n^3 + 1) when
// kappa >= 2, kappa - 2 / (n kappa) when 0 < kappa < 2; never below 0.
double vonmiseskappa(double rbar, int n);

// ---- Distributions and tests --------------------------------------------------------

// aX - aY floor(aX / aY): the remainder with the sign of aY.
double fmod(double aX, double aY);

// ---- Angles ---------------------------------------------------------------------------

// x moved by whole turns of span into lo..lo + span, where the loops
// "while x > lo + span: x -= span; while x < lo: x += span" would leave it,
// but in one step: std::fmod is exact at any size, where a loop cannot move
// an angle of 1e308 at all. An x above the range lands in (lo, lo + span],
// one below it in [lo, lo + span), one inside stays as it is. With halfopen
// the upper end is turned too ("while x >= lo + span"), giving [lo, lo +
// span). An x that is not finite comes back unchanged.
double wrapangle(double x, double lo, double span, bool halfopen = false);

// An angle in degrees reduced by whole turns (exactly, std::fmod, keeping
// its sign) when it lies a turn or more from 0; within one turn either way
// it stays as it is. Arithmetic on a huge angle (90 - 1e308, pi/180 times
// 1e308) would keep nothing of its direction; on the reduced one it does.
double reducedturns(double degrees);
// reducedturns(degrees) in radians.
double degtorad(double degrees);

// True when every one of values[1..n] is a finite number: an angle that is
// not has no direction, and the windows refuse it.
bool finiteangles(const TarrayD& values, int n);
// The refusal's text.
inline constexpr const char* nonfiniteanglemessage = "Every angle must be a finite number";

// Chi-square goodness of fit of bins[1..nbins] against the expected counts
// ebins[1..nbins] with knstrn constraints: df = nbins - knstrn, chsq the
// statistic, prob = gammq(df/2, chsq/2). An expected count <= 0 reports
// "error in CHSONE - bad expected number" through nlmessage and returns false
// with prob untouched. Reference: Numerical Recipes 14.3 (chsone).
bool chsone(const TarrayD& bins, const TarrayD& ebins, int nbins, int knstrn, double& df, double& chsq, double& prob);

// p of Rayleigh's test for mean resultant length r of n angles, with
// Z = n r^2: exp(-Z) (1 + (2Z - Z^2)/(4n) - (24Z - 132Z^2 + 76Z^3 - 9Z^4)/(288n^2)).
// Reference: Zar (1999) eq. 27.4, after Greenwood & Durand (1955).
double rayleigh(double r, int n);

// The von Mises distribution function from 0 to theta (radians) for mean
// direction theta0 and concentration kappa: the left Riemann sum of the
// density over 1000 equal steps. Each term is evaluated as
// exp(kappa (cos - 1) - (ln I0(kappa) - kappa)), so that kappa up to 10000
// and beyond stays within the range of doubles.
double vonmises_cdf(double theta, double theta0, double kappa);

// ---- Mean direction -----------------------------------------------------------------

// Trigonometric sums of values[1..n] (degrees) for the factor m, and the
// mean direction they give.
struct CircularSums {
    double S = 0, C = 0;    // sum sin(m x), sum cos(m x)
    double S2 = 0, C2 = 0;  // sum sin(2 m x), sum cos(2 m x)
    double g = 0;           // atan2(S, C) in [0, 2 pi)
    double mean = 0;        // g in degrees divided by m
    double rbar = 0;        // sqrt(S^2 + C^2) / n
};
CircularSums circularsums(const TarrayD& values, int n, int m);

// The 95 % half-width of the mean direction in degrees (Fisher 1993,
// 4.22): rho = min(1, (cos 2g C2 + sin 2g S2) / n), sigma = sqrt((1 - rho)
// / (2 n rbar^2)), delta = asin(1.96 sigma) (pi/2 when 1.96 sigma > 1),
// divided by m. A zero resultant gives not-a-number.
double meaninterval(const CircularSums& s, int n, int m);

// The bootstrap of the mean direction: for replicate i = 1..5000 (pump()
// first when i is a multiple of 1000, and also after every two million
// values drawn since the last pump on a large sample), n values drawn with replacement at
// positions Trunc(u n) + 1 with u from the shared stream (one lock per
// replicate), their mean direction as circularsums gives it, minus
// thetaorg, brought into -180..180 (axial: -90..90). boot[1..5000] receives
// the deviations sorted ascending (boot is resized to 5001).
void meanbootstrap(const TarrayD& vec, TarrayD& boot, int n, double thetaorg, int m,
                   const std::function<void()>& pump = {});

// ---- Rao's spacing test -------------------------------------------------------------

// U = 1/2 sum |T_i - 360/n| over the n spacings of the ascending values
// sorted[1..n] in 0..360 (the last spacing closes the circle). 0 for n < 2.
double raospacing(const TarrayD& sorted, int n);

// P(U >= U) under uniformity from the table of 43 sample sizes by 36
// headings (45, 50, ..., 220 degrees): the row of the largest tabulated size
// not above n (the first row below 4, the last from 1000 on); in it the last
// heading at or below U, interpolated linearly toward the next heading. U
// below 45 takes the first column, U from 220 on the last.
double raotablep(int n, double U);
// The tabulated sizes and probabilities, for tests.
inline constexpr int raotablerows = 43;
inline constexpr int raotablecols = 36;
int raotablesize(int row);                // row 1..43
double raotableentry(int row, int col);   // col 1..36, heading 40 + 5 col

// The Monte Carlo p of U: 999 samples of n angles 360 r with r from the
// run-time generator (rtlRandom), sorted; (count of U_sample >= U, + 1) / 1000.
// between (may be empty) is called between samples about every 200,000
// angles drawn, so that a caller on the interface thread can let it run
// (999 samples of 200,000 angles take many seconds) and can stop by throwing.
double raomontecarlo(int n, double U, const std::function<void()>& between = {});

// ---- Watson's U^2 for the von Mises distribution -------------------------------------

// U^2 = sum (F_i - (2i - 1)/(2n))^2 - n (Fbar - 1/2)^2 + 1/(12n) for the
// ascending values y[1..n] (radians), F_i = vonmises_cdf(y_i, theta0, kappa).
// between (may be empty) is called every 2000 values: each distribution
// function is a sum of 1000 terms, seconds for 200,000 angles.
double watsonu2(const TarrayD& y, int n, double theta0, double kappa, const std::function<void()>& between = {});

// The critical values of U^2 at the upper-tail levels 0.5, 0.25, 0.15, 0.1,
// 0.05, 0.025, 0.01 and 0.005, interpolated linearly in kappa between the
// rows 0, 0.5, 1, 1.5, 2, 4 and infinity (9999) of Lockhart & Stephens
// (1985) as tabulated by Fisher (1993), Table A16.
std::array<double, 8> watsoncritical(double kappa);
// Which interval of levels U^2 falls in: 0 for U^2 <= c[0] (p > 0.5), k for
// c[k-1] < U^2 <= c[k], 8 for U^2 > c[7] (p < 0.005).
int watsonlevel(double U2, double kappa);

}  // namespace stelk
