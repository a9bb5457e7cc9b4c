#include "distrib.h"

#include <cmath>
#include <limits>

#include "nlmessage.h"
#include "specfunc.h"

namespace stelk {

namespace {
constexpr double kMachEps = 1.1102230246251565e-16;
constexpr double kMaxLog = 709.782712893384;
constexpr double kMinLog = -708.3964185322641;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPiNumber = 3.14159265358979323846;
}  // namespace

double normalcdf(double x) {
    const double t = 1 / (1 + 0.2316419 * std::fabs(x));
    const double phi = std::exp(-x * x / 2) / std::sqrt(6.283185308);
    const double p =
        1 - phi * t * (0.31938153 + t * (-0.356563782 + t * (1.781477937 + t * (-1.821255978 + t * 1.330274429))));
    return x < 0 ? 1 - p : p;
}

double normaltail(double x, bool upper) {
    bool up = upper;
    double z = x;
    if (z < 0) {
        up = !up;
        z = -z;
    }
    double tail;
    if (z <= 7 || (up && z <= 18.66)) {
        const double y = 0.5 * z * z;
        if (z <= 1.28) {
            tail = 0.5 - z * (0.398942280444 -
                              0.39990348504 * y /
                                  (y + 5.75885480458 - 29.8213557807 / (y + 2.62433121679 + 48.6959930692 / (y + 5.92885724438))));
        } else {
            tail = 0.398942280385 * std::exp(-y) /
                   (z - 3.8052e-8 +
                    1.00000615302 /
                        (z + 3.98064794e-4 +
                         1.98615381364 /
                             (z - 0.151679116635 +
                              5.29330324926 / (z + 4.8385912808 - 15.1508972451 / (z + 0.742380924027 + 30.789933034 / (z + 3.99019417011))))));
        }
    } else {
        tail = 0;
    }
    return up ? tail : 1 - tail;
}

namespace {
// Abramowitz & Stegun 26.2.23: lower-tail normal quantile of q, |error| < 4.5e-4.
double asQuantile(double q) {
    const double b = std::fmin(q, 1 - q);
    const double t = std::sqrt(std::log(1 / (b * b)));
    const double a = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) / (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
    return q <= 0.5 ? -a : a;
}
}  // namespace

double normalinv(double p) { return asQuantile(2 * p - normalcdf(asQuantile(p))); }

double normalquantile(double p) {
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.42) {
        const double r = q * q;
        return q * (((-25.44106049637 * r + 41.39119773534) * r - 18.61500062529) * r + 2.50662823884) /
               ((((3.13082909833 * r - 21.06224101826) * r + 23.08336743743) * r - 8.4735109309) * r + 1);
    }
    double r = q > 0 ? 1 - p : p;
    if (r <= 0) return 0;
    r = std::sqrt(-std::log(r));
    const double v =
        (((2.32121276858 * r + 4.85014127135) * r - 2.29796479134) * r - 2.78718931138) / ((1.63706781897 * r + 3.54388924762) * r + 1);
    return q < 0 ? -v : v;
}

void normalquantile2(double p, double& z) {
    if (p < 0 || p >= 1) return;
    if (p == 0) {
        z = -2147483647.0;
        return;
    }
    if (p == 0.5) {
        z = 0;
        return;
    }
    const double ps = std::fmin(p, 1 - p);
    const double y = std::sqrt(-2 * std::log(ps));
    const double v = y + ((((-4.53642210148e-5 * y - 0.0204231210245) * y - 0.342242088547) * y - 1) * y - 0.322232431088) /
                             ((((0.0038560700634 * y + 0.10353775285) * y + 0.531103462366) * y + 0.588581570495) * y + 0.099348462606);
    z = p < 0.5 ? -v : v;
}

double normalquantile3(double p) {
    static const double P0[5] = {-59.96335010141079, 98.00107541859997, -56.67628574690703, 13.931260938727968, -1.2391658386738125};
    static const double Q0[8] = {1.9544885833814176, 4.676279128988815, 86.36024213908905, -225.46268785411937,
                                 200.26021238006066, -82.03722561683334, 15.90562251262117, -1.1833162112133};
    static const double P1[9] = {4.0554489230596245, 31.525109459989388, 57.16281922464213, 44.08050738932008, 14.684956192885803,
                                 2.1866330685079025, -0.1402560791713545, -0.03504246268278482, -0.0008574567851546854};
    static const double Q1[8] = {15.779988325646675, 45.39076351288792, 41.3172038254672, 15.04253856929075,
                                 2.504649462083094, -0.14218292285478779, -0.03808064076915783, -0.0009332594808954574};
    static const double P2[9] = {3.2377489177694603, 6.915228890689842, 3.9388102529247444, 1.3330346081580755, 0.20148538954917908,
                                 0.012371663481782003, 0.00030158155350823543, 2.6580697468673755e-06, 6.239745391849833e-09};
    static const double Q2[8] = {6.02427039364742, 3.6798356385616087, 1.3770209948908132, 0.21623699359449663,
                                 0.013420400608854318, 0.00032801446468212774, 2.8924786474538068e-06, 6.790194080099813e-09};
    if (p <= 0) return -1e40;
    if (p >= 1) return 1e40;
    bool negate = true;
    double y = p;
    if (y > 0.8646647167633873) {
        y = 1 - y;
        negate = false;
    }
    if (y > 0.1353352832366127) {
        y -= 0.5;
        const double y2 = y * y;
        return (y + y * (y2 * polyeval(y2, P0, 4) / polyeval1(y2, Q0, 8))) * 2.5066282746310007;
    }
    const double x = std::sqrt(-2 * std::log(y));
    const double x0 = x - std::log(x) / x;
    const double z = 1 / x;
    const double x1 = x < 8 ? z * polyeval(z, P1, 8) / polyeval1(z, Q1, 8) : z * polyeval(z, P2, 8) / polyeval1(z, Q2, 8);
    const double r = x0 - x1;
    return negate ? -r : r;
}

double getz(double p) {
    if (std::isnan(p)) return 0;
    double lo = -0.1, hi = 10;
    const bool lower = p < 0.5;
    const double target = lower ? 2 * p : 2 * (p - 0.5);
    for (int it = 0; it < 100; ++it) {
        const double c = (lo + hi) / 2;
        if (lower) {
            const double v = erfcomp(c / 1.414213562);
            if (std::fabs(v - target) <= 1e-5) return -c;
            if (target < v) lo = c;
            else hi = c;
        } else {
            const double v = 1 - erfcomp(c / 1.414213562);
            if (std::fabs(v - target) <= 1e-5) return c;
            if (target < v) hi = c;
            else lo = c;
        }
    }
    nlmessage("Error in GETZ: Iter > ItMax");
    return 0;
}

double getchi2(double df, double alpha, int& err) {
    if (df > 30) {
        const double z = -getz(alpha);
        const double h = 0.2222222222222222 / df;
        const double b = 1 - h + z * std::sqrt(h);
        return df * b * b * b;
    }
    const double tol = alpha > 0.5 ? 0.001 * (1 - alpha) : 0.001 * alpha;
    double lo = 0, hi = 1000, m = 0;
    for (int it = 0; it < 100; ++it) {
        m = (lo + hi) / 2;
        const double upper = 1 - gammalower(df / 2, m / 2);
        if (std::fabs(upper - alpha) <= tol) return m;
        if (upper > alpha) lo = m;
        else hi = m;
    }
    nlmessage("Error in GETCHI2: Iter > ItMax");
    err = 1;
    return m;
}

namespace {
// (ln Gamma(a + 1) + ln Gamma(1/2) - ln Gamma(a + 1/2)) / a. For small a the
// log-gammas cancel to the rounding unit, which the division by a would
// blow up; there the Taylor series 2 ln 2 + sum over k >= 2 of
// (-1)^k (2 - 2^k) zeta(k) a^(k-1) / k (from the polygamma values at 1 and
// 1/2) is used, to double precision below a = 1e-3.
double halfgammaratio(double a) {
    if (a >= 1e-3) return (loggamma2(a + 1) + loggamma2(0.5) - loggamma2(a + 0.5)) / a;
    static const double zeta[8] = {0, 0, 1.6449340668482264, 1.2020569031595942, 1.0823232337111381,
                                   1.0369277551433700, 1.0173430619844492, 1.0083492773819229};
    double sum = 2 * std::log(2.0), apow = 1;
    for (int k = 2; k <= 7; ++k) {
        apow *= -a;
        sum += apow * (std::ldexp(1.0, k) - 2) * zeta[k] / k;
    }
    return sum;
}

// t with lower tail p by inverting the two-tailed probability
// I_x(df/2, 1/2), x = df/(df + t^2).
double tByIncbeta(double p, double df) {
    const double twoTail = 2 * std::fmin(p, 1 - p);
    const double a = df / 2;
    // For small x, I_x(a, 1/2) = x^a Gamma(a + 1/2)/(Gamma(a + 1) Gamma(1/2))
    // (1 + O(x)). Where that puts x below 1e-30 the leading term is exact, and
    // solving it in logarithms also reaches the t of tiny df, whose x lies
    // below the smallest double while t itself does not overflow.
    const double lnx = std::log(twoTail) / a + halfgammaratio(a);
    double t;
    if (lnx < -69) {
        t = std::sqrt(df) * std::exp(-lnx / 2);
    } else if (twoTail < incbetareg(a, 0.5, 0.5)) {
        // The side of x = 1/2 on which the answer lies decides which of x
        // and 1 - x is solved for: the smaller one keeps its digits.
        const double x = incbetainv(a, 0.5, twoTail);
        t = std::sqrt(df * (1 - x) / x);
    } else {
        const double y = incbetainv(0.5, a, 1 - twoTail);
        t = std::sqrt(df * y / (1 - y));
    }
    return p < 0.5 ? -t : t;
}
}  // namespace

namespace {
// ln B(a, 1/2) = ln Gamma(a) + ln Gamma(1/2) - ln Gamma(a + 1/2). From a = 20
// the log-gammas would cancel to a few parts in 1e10 at a = 5e5, so the
// asymptotic series of ln Gamma(a + 1/2) - ln Gamma(a) is used there (its
// first omitted term is below 2e-17 at a = 20).
double logbetahalf(double a) {
    if (a < 20) return a * halfgammaratio(a) - std::log(a);
    const double r = 1 / a, r2 = r * r;
    const double diff = 0.5 * std::log(a) -
                        r * (0.125 - r2 * (1.0 / 192 - r2 * (1.0 / 640 - r2 * (17.0 / 14336 - r2 * 31.0 / 18432))));
    return 0.5 * std::log(kPiNumber) - diff;
}

// Student t density.
double tdensity(double t, double df) {
    return std::exp(-logbetahalf(df / 2) - 0.5 * std::log(df) - (df + 1) / 2 * std::log1p(t * t / df));
}
}  // namespace

double tupper(double t, double df) {
    if (!(df > 0) || std::isnan(t)) return std::nan("");
    if (t == 0) return 0.5;
    const double a = df / 2, tt = t * t;
    // x = df/(df + t^2) and y = 1 - x are both formed directly so that
    // neither loses digits by a subtraction.
    const double x = df / (df + tt), y = tt / (df + tt);
    const double logfactor = -a * std::log1p(tt / df) + 0.5 * std::log(y) - logbetahalf(a);
    if (x < (a + 1) / (a + 2.5)) {
        // Far from the centre: the two-tailed probability I_x(df/2, 1/2) by
        // its continued fraction, which converges fast on this side.
        const double w = x * (a - 1.5) - (a - 1) < 0 ? incbetafrac1(a, 0.5, x) : incbetafrac2(a, 0.5, x) / y;
        const double tail = 0.5 * std::exp(logfactor - std::log(a)) * w;
        return t > 0 ? tail : 1 - tail;
    }
    // Near the centre: the central probability I_y(1/2, df/2) instead.
    const double w = y * (a - 1.5) + 0.5 < 0 ? incbetafrac1(0.5, a, y) : incbetafrac2(0.5, a, y) / x;
    const double central = std::exp(logfactor + std::log(2.0)) * w;
    return t > 0 ? 0.5 - 0.5 * central : 0.5 + 0.5 * central;
}

void tquantile(double p, double df, double& t) {
    if (!(p > 0 && p < 1) || !(df > 0)) return;
    // Work on the smaller tail: 1 - p is exact for p above 1/2, while a
    // formula in p itself would lose the digits of a tail near 1.
    const double q = std::fmin(p, 1 - p);
    const double sign = p < 0.5 ? -1 : 1;
    if (q == 0.5) {
        t = 0;
        return;
    }
    if (df == 1) {
        t = sign / std::tan(kPiNumber * q);
        return;
    }
    if (df == 2) {
        t = sign * (1 - 2 * q) / std::sqrt(2 * q * (1 - q));
        return;
    }
    if (!std::isfinite(df)) {
        t = sign * -normalquantile3(q);
        return;
    }
    double u;
    if (df < 3) {
        // The series below diverges here: invert the incomplete beta instead.
        u = std::fabs(tByIncbeta(q, df));
    } else {
        // Starting value: the Cornish-Fisher expansion to 1/df^4 (Hill, Comm.
        // ACM 13 (1970) 617), within a few parts in 1e3 from df = 3.
        const double z = -normalquantile3(q);
        const double z2 = z * z, z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
        const double g1 = (z3 + z) / 4;
        const double g2 = (5 * z5 + 16 * z3 + 3 * z) / 96;
        const double g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384;
        const double g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160;
        u = z + (g1 + (g2 + (g3 + g4 / df) / df) / df) / df;
    }
    if (df < 1 || !(u > 0) || !std::isfinite(u)) {
        // Below one degree of freedom t grows beyond what the tail formula
        // can follow; the incomplete beta inversion stands alone there.
        t = sign * u;
        return;
    }
    // Newton steps on ln Q(t) = ln q, Q the upper tail: the logarithm keeps
    // the steps well scaled far out in the tail, where Q falls like a power
    // of t.
    const double lnq = std::log(q);
    for (int it = 0; it < 50; ++it) {
        const double tail = tupper(u, df);
        if (!(tail > 0)) break;
        const double step = (std::log(tail) - lnq) * tail / tdensity(u, df);
        double next = u + step;
        if (!(next > 0)) next = u / 2;
        const bool done = std::fabs(next - u) <= 1e-15 * u;
        u = next;
        if (done) break;
    }
    t = sign * u;
}

double ksprob(double lambda) {
    if (lambda <= 0.22) return 1;
    const double a2 = -2 * lambda * lambda;
    double fac = 2, sum = 0, termbf = 0;
    for (int j = 1; j <= 100; ++j) {
        const double term = fac * std::exp(a2 * j * j);
        sum += term;
        if (std::fabs(term) <= 0.001 * termbf || std::fabs(term) <= 1e-8 * sum) return sum;
        fac = -fac;
        termbf = std::fabs(term);
    }
    return sum;
}

double fillibenposition(int i, int n) {
    const double m = std::pow(0.5, 1.0 / n);
    if (i == 1) return 1 - m;
    if (i == n) return m;
    return (i - 0.3175) / (n + 0.365);
}

double studrangeprob(double q, double v, double r, int& ifault) {
    constexpr double kPcutJ = 0.00003, kPcutK = 0.0001, kStep = 0.45, kVmax = 120;
    constexpr int kJmin = 3, kJmax = 15, kKmin = 7, kKmax = 15;
    ifault = 0;
    if (v < 1 || r < 2) ifault = 1;
    if (q <= 0 || ifault == 1) return 0;

    const double g = kStep * std::pow(r, -0.2);
    const double gmid = 0.5 * std::log(r);
    const double r1 = r - 1;
    double c = std::log(r * g * 0.39894228);
    const bool finiteDf = v <= kVmax;
    double h = 0;
    if (finiteDf) {
        h = kStep / std::sqrt(v);
        const double hv = 0.5 * v;
        if (v == 1) c = 0.193064705;
        else if (v == 2) c = 0.293525326;
        else c = std::sqrt(hv) * 0.318309886 / (1 + ((-0.00268132716 / hv + 0.00347222222) / hv + 0.0833333333) / hv);
        c = std::log(c * r * g * h);
    }

    // Rows of the outer integral run outward from the midpoint in pairs (the
    // centre row alone); within a row the inner nodes run outward on each side.
    double result = 0, pk1 = 1, pk2 = 1, gstep = g;
    for (int k = 1; k <= kKmax; ++k) {
        gstep -= g;
        do {
            gstep = -gstep;
            const double gk = gmid + gstep;
            double pk = 0;
            if (!(pk2 <= kPcutK && k > kKmin)) {
                const double w0 = c - gk * gk * 0.5;
                const double pz = normaltail(gk, true);
                double x = normaltail(gk - q, true) - pz;
                if (x > 0) pk = std::exp(w0 + r1 * std::log(x));
                if (finiteDf) {
                    for (int side = 0; side < 2; ++side) {
                        const double hs = side == 0 ? h : -h;
                        for (int j = 1; j <= kJmax; ++j) {
                            const double hj = hs * j;
                            const double ehj = std::exp(hj);
                            const double qw = q * ehj;
                            const double vw = v * (hj + 0.5 - ehj * ehj * 0.5);
                            x = normaltail(gk - qw, true) - pz;
                            const double pj = x > 0 ? std::exp(w0 + vw + r1 * std::log(x)) : 0;
                            pk += pj;
                            if (pj > kPcutJ) continue;
                            const int jj = j + side * kJmax;
                            if (jj > kJmin || k > kKmin) break;
                        }
                    }
                }
            }
            result += pk;
            if (k > kKmin && pk <= kPcutK && pk1 <= kPcutK) return result;
            pk2 = pk1;
            pk1 = pk;
        } while (gstep > 0);
    }
    return result;
}

void gausslegendre(int n, std::vector<double>& nodes, std::vector<double>& weights) {
    constexpr double kPi = 3.14159265358979323846;
    nodes.clear();
    weights.clear();
    if (n < 1) return;
    for (int i = 1; i <= n / 2; ++i) {
        // Tricomi's estimate of the i-th largest root, then Newton's method.
        double x = std::cos(kPi * (i - 0.25) / (n + 0.5));
        double dp = 0;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) <= 1e-16) break;
        }
        // Derivative at the final root for the weight.
        double p0 = 1, p1 = x;
        for (int k = 2; k <= n; ++k) {
            const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
            p0 = p1;
            p1 = p2;
        }
        dp = n * (x * p1 - p0) / (x * x - 1);
        nodes.push_back(x);
        weights.push_back(2 / ((1 - x * x) * dp * dp));
    }
}

namespace {
struct LegendreRule {
    std::vector<double> x, w;
    explicit LegendreRule(int n) { gausslegendre(n, x, w); }
};
const LegendreRule& legendre12() {
    static const LegendreRule r(12);
    return r;
}
const LegendreRule& legendre16() {
    static const LegendreRule r(16);
    return r;
}
// Standard normal lower tail from erfcomp.
double phiErfc(double z) { return 1 - 0.5 * erfcomp(z / std::sqrt(2.0)); }
}  // namespace

double rangeprob(double w, double rr, double cc) {
    const LegendreRule& leg = legendre12();
    const int ihalf = 6;
    const double qsqz = w * 0.5;
    if (qsqz >= 8) return 1;
    double pr = 1 - erfcomp(qsqz / std::sqrt(2.0));
    pr = pr >= std::exp(-50 / cc) ? std::pow(pr, cc) : 0;
    const double wincr = w > 3 ? 2 : 3;
    double blb = qsqz;
    const double binc = (8 - qsqz) / wincr;
    double bub = blb + binc;
    double einsum = 0;
    const double cc1 = cc - 1;
    for (int wi = 1; wi <= static_cast<int>(wincr); ++wi) {
        double elsum = 0;
        const double a = 0.5 * (bub + blb);
        const double b = 0.5 * (bub - blb);
        for (int jj = 1; jj <= 2 * ihalf; ++jj) {
            int j;
            double xx;
            if (jj > ihalf) {
                j = 2 * ihalf - jj + 1;
                xx = leg.x[j - 1];
            } else {
                j = jj;
                xx = -leg.x[j - 1];
            }
            const double ac = a + b * xx;
            const double qexpo = ac * ac;
            if (qexpo > 60) break;
            double rinsum = phiErfc(ac) - phiErfc(ac - w);
            if (rinsum >= std::exp(-30 / cc1)) elsum += leg.w[j - 1] * std::exp(-0.5 * qexpo) * std::pow(rinsum, cc1);
        }
        elsum *= 2 * b * cc / std::sqrt(6.283185307179586);
        einsum += elsum;
        blb = bub;
        bub += binc;
    }
    pr += einsum;
    if (pr <= std::exp(-30 / rr)) return 0;
    pr = std::pow(pr, rr);
    return pr >= 1 ? 1 : pr;
}

double studrangecdf(double q, double rr, double cc, double df) {
    if (q <= 0) return 0;
    if (df < 2 || rr < 1 || cc < 2) return kNaN;
    if (df > 25000) return rangeprob(q, rr, cc);
    const LegendreRule& leg = legendre16();
    const int ihalf = 8;
    const double f2 = df * 0.5;
    double f2lf = f2 * std::log(df) - df * std::log(2.0) - loggamma2(f2);
    const double f21 = f2 - 1;
    const double ff4 = df * 0.25;
    const double ulen = df <= 100 ? 1 : df <= 800 ? 0.5 : df <= 5000 ? 0.25 : 0.125;
    f2lf += std::log(ulen);
    double ans = 0, otsum = 0;
    bool stopped = false;
    for (int i = 1; i <= 50; ++i) {
        otsum = 0;
        const double twa1 = (2 * i - 1) * ulen;
        for (int jj = 1; jj <= 2 * ihalf; ++jj) {
            double u;
            double weight;
            if (jj > ihalf) {
                const int j = jj - ihalf - 1;
                u = twa1 + leg.x[j] * ulen;
                weight = leg.w[j];
            } else {
                const int j = jj - 1;
                u = twa1 - leg.x[j] * ulen;
                weight = leg.w[j];
            }
            const double t1 = f2lf + f21 * std::log(u) - u * ff4;
            if (t1 >= -30) otsum += weight * std::exp(t1) * rangeprob(q * std::sqrt(u * 0.5), rr, cc);
        }
        if (i * ulen >= 1 && otsum <= 1e-14) {
            stopped = true;
            break;
        }
        ans += otsum;
    }
    if (!stopped && otsum > 1e-14) ans = 1;
    return ans > 1 ? 1 : ans;
}

double incbetainv(double aa, double bb, double yy0) {
    if (yy0 <= 0) return 0;
    if (yy0 >= 1) return 1;
    double a = aa, b = bb, y0 = yy0;
    double x0 = 0, yl = 0, x1 = 1, yh = 1;
    double x = 0, y = 0, dithresh;
    bool mirrored = false;
    bool newtonDone = false;
    // Where incbetareg cannot resolve the target on either side (a or b
    // near 0, the answer underflowing to 0 or 1) the search would mirror
    // back and forth for ever; twice is enough for every solvable case.
    int mirrors = 0;
    enum class Stage { Halve, Newton, Done } stage;

    if (aa <= 1 || bb <= 1) {
        dithresh = 1e-6;
        x = a / (a + b);
        y = incbetareg(a, b, x);
        stage = Stage::Halve;
    } else {
        dithresh = 1e-4;
        double yp = -normalquantile3(yy0);
        if (yy0 > 0.5) {
            mirrored = true;
            a = bb;
            b = aa;
            y0 = 1 - yy0;
            yp = -yp;
        }
        const double lgm = (yp * yp - 3) / 6;
        const double hh = 2 / (1 / (2 * a - 1) + 1 / (2 * b - 1));
        double d = yp * std::sqrt(hh + lgm) / hh - (1 / (2 * b - 1) - 1 / (2 * a - 1)) * (lgm + 0.8333333333333334 - 2 / (3 * hh));
        d = 2 * d;
        if (d < kMinLog) {
            x = 0;
            stage = Stage::Done;
        } else {
            x = a / (a + b * std::exp(d));
            y = incbetareg(a, b, x);
            stage = std::fabs((y - y0) / y0) < 0.2 ? Stage::Newton : Stage::Halve;
        }
    }

    while (stage != Stage::Done) {
        if (stage == Stage::Halve) {
            int dir = 0;
            double di = 0.5;
            stage = Stage::Done;
            bool restart = false, decided = false;
            for (int i = 0; i < 100; ++i) {
                if (i != 0) {
                    x = x0 + di * (x1 - x0);
                    if (x == 1) x = 1 - kMachEps;
                    if (x == 0) {
                        di = 0.5;
                        x = x0 + di * (x1 - x0);
                        if (x == 0) {
                            decided = true;  // underflow: the answer is 0
                            break;
                        }
                    }
                    y = incbetareg(a, b, x);
                    if (std::fabs((x1 - x0) / (x1 + x0)) < dithresh || std::fabs((y - y0) / y0) < dithresh) {
                        stage = Stage::Newton;
                        decided = true;
                        break;
                    }
                }
                if (y < y0) {
                    x0 = x;
                    yl = y;
                    if (dir < 0) {
                        dir = 0;
                        di = 0.5;
                    } else if (dir > 3) {
                        di = 1 - (1 - di) * (1 - di);
                    } else if (dir > 1) {
                        di = 0.5 * di + 0.5;
                    } else {
                        di = (y0 - y) / (yh - yl);
                    }
                    dir += 1;
                    if (x0 > 0.75 && mirrors < 2) {
                        ++mirrors;
                        // Mirror the problem so that the search works near 0,
                        // where doubles are dense.
                        mirrored = !mirrored;
                        if (mirrored) {
                            a = bb;
                            b = aa;
                            y0 = 1 - yy0;
                        } else {
                            a = aa;
                            b = bb;
                            y0 = yy0;
                        }
                        x = 1 - x;
                        y = incbetareg(a, b, x);
                        x0 = 0;
                        yl = 0;
                        x1 = 1;
                        yh = 1;
                        restart = true;
                        break;
                    }
                } else {
                    x1 = x;
                    if (mirrored && x1 < kMachEps) {
                        x = 0;
                        decided = true;
                        break;
                    }
                    yh = y;
                    if (dir > 0) {
                        dir = 0;
                        di = 0.5;
                    } else if (dir < -3) {
                        di = di * di;
                    } else if (dir < -1) {
                        di = 0.5 * di;
                    } else {
                        di = (y - y0) / (yh - yl);
                    }
                    dir -= 1;
                }
            }
            if (restart) {
                stage = Stage::Halve;
                continue;
            }
            if (!decided) {
                if (x0 >= 1) {
                    x = 1 - kMachEps;
                } else if (x <= 0) {
                    x = 0;
                } else {
                    stage = Stage::Newton;
                }
            }
            continue;
        }

        // Newton stage, entered at most once.
        if (newtonDone) {
            stage = Stage::Done;
            break;
        }
        newtonDone = true;
        const double lgm = loggamma(a + b) - loggamma(a) - loggamma(b);
        bool finished = false;
        for (int i = 0; i < 8; ++i) {
            if (i != 0) y = incbetareg(a, b, x);
            if (y < yl) {
                x = x0;
                y = yl;
            } else if (y > yh) {
                x = x1;
                y = yh;
            } else if (y < y0) {
                x0 = x;
                yl = y;
            } else {
                x1 = x;
                yh = y;
            }
            if (x == 1 || x == 0) break;
            double d = (a - 1) * std::log(x) + (b - 1) * std::log(1 - x) + lgm;
            if (d < kMinLog) {
                finished = true;
                break;
            }
            if (d > kMaxLog) break;
            d = (y - y0) / std::exp(d);
            double xt = x - d;
            if (xt <= x0) {
                const double yy = (x - x0) / (x1 - x0);
                xt = x0 + 0.5 * yy * (x - x0);
                if (xt <= 0) break;
            }
            if (xt >= x1) {
                const double yy = (x1 - x) / (x1 - x0);
                xt = x1 - 0.5 * yy * (x1 - x);
                if (xt >= 1) break;
            }
            x = xt;
            if (std::fabs(d / x) < 1.4210854715202004e-14) {
                finished = true;
                break;
            }
        }
        if (finished) {
            stage = Stage::Done;
        } else {
            dithresh = 2.842170943040401e-14;
            stage = Stage::Halve;
        }
    }

    if (mirrored) return x <= kMachEps ? 1 - kMachEps : 1 - x;
    return x;
}

double finv(double df1, double df2, double p) {
    if (df1 < 1 || df2 < 1 || p <= 0 || p > 1) return 0;
    double w = incbetareg(df2 / 2, df1 / 2, 0.5);
    if (w > p || p < 0.001) {
        w = incbetainv(df2 / 2, df1 / 2, p);
        return (df2 - df2 * w) / (df1 * w);
    }
    w = incbetainv(df1 / 2, df2 / 2, 1 - p);
    return df2 * w / (df1 * (1 - w));
}

}  // namespace stelk
