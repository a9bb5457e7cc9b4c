/*
 * Turns samples of angles into mean directions, a concentration and test statistics with their p
 * values. Samples sit in arrays used from index 1, and degrees pass through degtorad before any
 * sine or cosine is summed. The sums of circularsums feed meaninterval, with the same n and m in
 * both calls. The spacing and Watson statistics use positions as ranks, so their input must
 * already be sorted. An unqualified fmod here is this namespace's floor form, while std::fmod
 * keeps the sign of its first argument.
 */
#include "circular.h"

#include "bisection.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "nlmessage.h"
#include "random.h"
#include "rtlrandom.h"
#include "specfunc.h"
#include "vecstat.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;

// Rows must ascend in n, because raotablep stops at the first size above the sample's.
struct RaoRow {
    int n;
    double p[raotablecols];
};

// P(U >= heading), headings 45, 50, ..., 220 degrees.
constexpr RaoRow raotable[raotablerows] = {
#include "resources/raotable.inc"
};

}  // namespace

// ---- Concentration -----------------------------------------------------------------

double A(double x) { return std::exp(logbesseli1(x) - logbesseli0(x)); }

double fx(double x, double r, double /*n*/) { return r - A(x); }

// A grows with x, so fx is positive below the root and negative above it: the answer approaches
// the root from above.
double rtbis(double x1, double x2, double xacc, double r, double n) {
    return rtbis([r, n](double x) { return fx(x, r, n); }, x1, x2, xacc);
}

double vonmiseskappa(double rbar, int n) {
    // An rbar below about 0.00005 leaves fx negative at both ends, and rtbis then returns 0. The
    // cut at 0.9999 keeps the root below the upper end, since A(10000) is about 0.99995.
    double kappa = rbar > 0.9999 ? 10000.0 : rtbis(0.0001, 10000.0, 0.0001, rbar, n);
    // For n = 10, kappa 3 becomes 729 * 3 / 1001 = 2.18 and kappa 1 becomes 0.8; kappa 0.3 would
    // fall to -0.37 and is returned as 0. A kappa of 0 skips the division.
    if (n <= 15) {
        const double dn = n;
        if (kappa >= 2.0)
            kappa = (dn - 1.0) * (dn - 1.0) * (dn - 1.0) * kappa / (dn * dn * dn + 1.0);
        else if (kappa != 0.0)
            kappa -= 2.0 / (dn * kappa);
    }
    return kappa < 0.0 ? 0.0 : kappa;
}

// ---- Distributions and tests --------------------------------------------------------

double fmod(double aX, double aY) { return aX - aY * std::floor(aX / aY); }

// ---- Angles ---------------------------------------------------------------------------

double wrapangle(double x, double lo, double span, bool halfopen) {
    if (!std::isfinite(x)) return x;
    const double hi = lo + span;
    if (x < lo) {
        // Up by the fewest turns that reach lo.
        const double below = std::fmod(lo - x, span);
        // With lo = -180 and span = 360, x = -190 has below = 10 and lands on 170.
        const double r = below == 0.0 ? lo : hi - below;
        // hi - below rounds to hi when below is tiny.
        return halfopen && r >= hi ? lo : r;
    }
    if (x < hi || (!halfopen && x == hi)) return x;
    // Down by the fewest turns that leave x at or below hi (below with
    // halfopen).
    const double above = std::fmod(x - lo, span);
    // Whole turns above lo end on hi, or on lo with halfopen: 540 in -180..180 gives 180 or -180.
    return above == 0.0 ? (halfopen ? lo : hi) : lo + above;
}

double reducedturns(double degrees) { return std::fabs(degrees) < 360.0 ? degrees : std::fmod(degrees, 360.0); }

double degtorad(double degrees) { return reducedturns(degrees) * deg; }

bool finiteangles(const TarrayD& values, int n) {
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

bool chsone(const TarrayD& bins, const TarrayD& ebins, int nbins, int knstrn, double& df, double& chsq, double& prob) {
    df = nbins - knstrn;
    chsq = 0.0;
    for (int j = 1; j <= nbins; ++j) {
        // On this return df is already set and chsq holds the sum over the bins before j.
        if (ebins[j] <= 0.0) {
            nlmessage("error in CHSONE - bad expected number");
            return false;
        }
        const double t = bins[j] - ebins[j];
        chsq += t * t / ebins[j];
    }
    prob = gammq(0.5 * df, 0.5 * chsq);
    return true;
}

double rayleigh(double r, int n) {
    const double dn = n;
    // For r = 0.5 and n = 10, Z is 2.5, exp(-Z) is 0.0821 and the bracket is 0.966, so p is about
    // 0.079.
    const double Z = dn * r * r;
    const double Z2 = Z * Z, Z3 = Z2 * Z, Z4 = Z3 * Z;
    return std::exp(-Z) * (1.0 + (2.0 * Z - Z2) / (4.0 * dn) -
                           (24.0 * Z - 132.0 * Z2 + 76.0 * Z3 - 9.0 * Z4) / (288.0 * dn * dn));
}

double vonmises_cdf(double theta, double theta0, double kappa) {
    // ln(e^-kappa I0(kappa)): the density's normalisation with the largest
    // term exp(kappa) taken out of numerator and denominator alike.
    const double lognorm = logbesseli0(kappa) - kappa;
    // The factor theta / 1000 is the step width; at kappa 0 each term is 1 and the result is theta
    // / (2 pi).
    double sum = 0.0;
    for (int i = 0; i < 1000; ++i)
        sum += std::exp(kappa * (std::cos(theta * i / 1000.0 - theta0) - 1.0) - lognorm);
    return sum / (2.0 * pi) * theta / 1000.0;
}

// ---- Mean direction -----------------------------------------------------------------

CircularSums circularsums(const TarrayD& values, int n, int m) {
    CircularSums s;
    for (int i = 1; i <= n; ++i) {
        const double x = degtorad(values[i]);
        s.S += std::sin(m * x);
        s.C += std::cos(m * x);
        s.S2 += std::sin(2 * m * x);
        s.C2 += std::cos(2 * m * x);
    }
    s.g = std::atan2(s.S, s.C);
    if (s.g < 0.0) s.g += 2.0 * pi;
    // g is the direction of the multiplied angles: axial 80 and 100 double to 160 and 200, g is pi
    // and the mean is 90.
    s.mean = s.g / deg / m;
    s.rbar = std::sqrt(s.S * s.S + s.C * s.C) / n;
    return s;
}

double meaninterval(const CircularSums& s, int n, int m) {
    // g is not yet divided by m, which matches the sums S2 and C2. The cap at 1 keeps rounding
    // from putting a negative number under the root.
    const double rho = std::min(1.0, (std::cos(2.0 * s.g) * s.C2 + std::sin(2.0 * s.g) * s.S2) / n);
    const double sigma = std::sqrt((1.0 - rho) / (2.0 * n * s.rbar * s.rbar));
    // An infinite or not-a-number sigma, which a zero rbar leads to, fails the comparison and
    // takes pi / 2.
    const double delta = 1.96 * sigma <= 1.0 ? std::asin(1.96 * sigma) : pi / 2.0;
    return delta / deg / m;
}

void meanbootstrap(const TarrayD& vec, TarrayD& boot, int n, double thetaorg, int m,
                   const std::function<void()>& pump) {
    constexpr int replicates = 5000;
    boot.setlength(replicates + 1, 0.0);
    // The replicates only pick values; their sines and cosines are those of
    // the sample, worked out once.
    std::vector<double> sines(static_cast<std::size_t>(n) + 1), cosines(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        sines[static_cast<std::size_t>(i)] = std::sin(m * degtorad(vec[i]));
        cosines[static_cast<std::size_t>(i)] = std::cos(m * degtorad(vec[i]));
    }
    const double half = m == 2 ? 90.0 : 180.0;
    std::vector<double> u(static_cast<std::size_t>(n));
    // The events run every 1000 replicates and, on a large sample, every two
    // million values drawn, so that the window stays live at any size.
    long long drawn = 0;
    for (int r = 1; r <= replicates; ++r) {
        drawn += n;
        // With n = 200000 this runs pump every 10 replicates. It comes before the lock is taken,
        // so pump never runs while this loop holds the stream.
        if (pump && (r % 1000 == 0 || drawn >= 2000000)) {
            drawn = 0;
            pump();
        }
        {
            RandomStreamLock lock;
            lock.uniforms(u.data(), n);
        }
        double S = 0.0, C = 0.0;
        for (int k = 0; k < n; ++k) {
            // u = 0.37 with n = 10 picks position 4. u must stay below 1, or the index would pass
            // the end of the tables.
            const auto at = static_cast<std::size_t>(static_cast<int>(u[static_cast<std::size_t>(k)] * n) + 1);
            S += sines[at];
            C += cosines[at];
        }
        double g = std::atan2(S, C);
        if (g < 0.0) g += 2.0 * pi;
        // The shortest way round counts: an axial mean of 5 against thetaorg 175 differs by -170,
        // which becomes 10.
        boot[r] = wrapangle(g / deg / m - thetaorg, -half, 2.0 * half);
    }
    sortvec(replicates, boot);
}

// ---- Rao's spacing test -------------------------------------------------------------

double raospacing(const TarrayD& sorted, int n) {
    if (n < 2) return 0.0;
    const double lambda = 360.0 / n;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) sum += std::fabs(sorted[i + 1] - sorted[i] - lambda);
    // Angles 0, 90 and 180 have lambda = 120 and deviations 30, 30 and 60, so U is 60; equal
    // spacings give 0.
    sum += std::fabs(360.0 - sorted[n] + sorted[1] - lambda);
    return 0.5 * sum;
}

int raotablesize(int row) { return raotable[row - 1].n; }

double raotableentry(int row, int col) { return raotable[row - 1].p[col - 1]; }

double raotablep(int n, double U) {
    int row = 0;
    while (row + 1 < raotablerows && raotable[row + 1].n <= n) ++row;
    const double* p = raotable[row].p;
    // Written as a negation so that a U that is not a number also takes the first column and never
    // reaches the cast.
    if (!(U >= 45.0)) return p[0];
    // U is tested before it becomes a column: no double beyond the int range
    // (or infinite) is cast.
    if (U >= 45.0 + 5.0 * (raotablecols - 1)) return p[raotablecols - 1];
    // The last heading at or below U: column c covers [45 + 5c, 50 + 5c).
    const int c = static_cast<int>(std::floor((U - 45.0) / 5.0));
    // Headings are multiples of 5, so the remainder is the distance past column c: U = 52 gives c
    // = 1 and f = 0.4. U is below 220 here, so c + 1 stays within the row.
    const double f = fmod(U, 5.0) / 5.0;
    return (1.0 - f) * p[c] + f * p[c + 1];
}

double raomontecarlo(int n, double U, const std::function<void()>& between) {
    constexpr int samples = 999;
    TarrayD y(static_cast<std::size_t>(n) + 1);
    int count = 0;
    // For n = 1000 this is 200, giving four calls of between; above 100000 angles it is 1, a call
    // before each sample.
    const int every = std::max(1, 200000 / std::max(n, 1));
    for (int s = 0; s < samples; ++s) {
        if (between && s % every == every - 1) between();
        for (int i = 1; i <= n; ++i) y[i] = 360.0 * rtlRandom();
        // Slot 0 is left out of the sort, since raospacing reads from index 1.
        std::sort(y.storage().begin() + 1, y.storage().end());
        if (raospacing(y, n) >= U) ++count;
    }
    // Counting the observed sample as well keeps p at 0.001 or more.
    return (count + 1.0) / (samples + 1.0);
}

// ---- Watson's U^2 ------------------------------------------------------------------

double watsonu2(const TarrayD& y, int n, double theta0, double kappa, const std::function<void()>& between) {
    double sum = 0.0, fsum = 0.0;
    for (int i = 1; i <= n; ++i) {
        if (between && i % 2000 == 0) between();
        const double F = vonmises_cdf(y[i], theta0, kappa);
        const double d = F - (2.0 * i - 1.0) / (2.0 * n);
        sum += d * d;
        fsum += F;
    }
    const double fbar = fsum / n;
    // Taking off the mean's part makes the result unaffected by adding a constant to every F. A
    // perfect fit leaves 1 / (12 n), or 0.0083 for n = 10.
    return sum - n * (fbar - 0.5) * (fbar - 0.5) + 1.0 / (12.0 * n);
}

std::array<double, 8> watsoncritical(double kappa) {
    static constexpr double kappas[7] = {0, 0.5, 1.0, 1.5, 2.0, 4.0, 9999};
    static constexpr double table[7][8] = {
        {0.030, 0.040, 0.046, 0.052, 0.061, 0.069, 0.081, 0.090},
        {0.031, 0.042, 0.050, 0.056, 0.066, 0.077, 0.090, 0.100},
        {0.035, 0.049, 0.059, 0.066, 0.079, 0.092, 0.110, 0.122},
        {0.039, 0.056, 0.067, 0.077, 0.092, 0.108, 0.128, 0.144},
        {0.043, 0.061, 0.074, 0.084, 0.101, 0.119, 0.142, 0.159},
        {0.047, 0.067, 0.082, 0.093, 0.113, 0.132, 0.158, 0.178},
        {0.048, 0.069, 0.084, 0.096, 0.117, 0.137, 0.164, 0.184},
    };
    int r = 0;
    while (r < 5 && kappa >= kappas[r + 1]) ++r;
    // kappa = 3 lies between rows 2 and 4, so t = 0.5 and the 0.05 value is 0.107. r stops at 5 to
    // keep r + 1 in the table; a kappa of 10000 then gives a t just above 1.
    const double t = (kappa - kappas[r]) / (kappas[r + 1] - kappas[r]);
    std::array<double, 8> c{};
    for (int j = 0; j < 8; ++j) c[static_cast<std::size_t>(j)] = table[r][j] + t * (table[r + 1][j] - table[r][j]);
    return c;
}

int watsonlevel(double U2, double kappa) {
    const std::array<double, 8> c = watsoncritical(kappa);
    // At kappa 0, U2 = 0.05 exceeds 0.030, 0.040 and 0.046 but not 0.052, so the level is 3, a p
    // between 0.15 and 0.1.
    int level = 0;
    while (level < 8 && U2 > c[static_cast<std::size_t>(level)]) ++level;
    return level;
}

}  // namespace stelk
