#include "specfunc.h"

#include <cmath>
#include <complex>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

namespace {
constexpr double kIncGammaEps = 3e-7;
constexpr int kIncGammaMaxIter = 1000;

// Limits of the careful incomplete beta: the largest argument of Gamma, the
// exponent range of a double and its rounding unit.
constexpr double kMaxGammaArg = 171.6243769563027;
constexpr double kMaxLog = 709.782712893384;
constexpr double kMinLog = -708.3964185322641;
constexpr double kMachEps = 1.1102230246251565e-16;
constexpr double kBig = 4503599627370496.0;  // 2^52
constexpr double kBigInv = 2.220446049250313e-16;
}  // namespace

double loggamma(double x) {
    static const double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -5.36382e-6};
    const double y = x - 1;
    const double t = y + 5.5;
    double s = 1;
    for (int j = 0; j < 6; ++j) s += c[j] / (y + j + 1);
    return (y + 0.5) * std::log(t) - t + std::log(2.50662827465 * s);
}

double loggamma2(double x) {
    if (x <= 0) return -1e29;
    const double s = 0.9999999999995183 + 676.5203681218835 / x - 1259.139216722289 / (x + 1) +
                     771.3234287757674 / (x + 2) - 176.6150291498386 / (x + 3) + 12.50734324009056 / (x + 4) -
                     0.1385710331296526 / (x + 5) + 9.934937113930748e-6 / (x + 6) + 1.659470187408462e-7 / (x + 7);
    return std::log(s) + 0.9189385332046727 - (x + 6.5) + (x - 0.5) * std::log(x + 6.5);
}

void gser(double a, double x, double& p, double& gln) {
    gln = loggamma(a);
    if (x <= 0) {
        if (x < 0) nlmessage("Internal error: GSER - x less than 0");
        p = 0;
        return;
    }
    double ap = a;
    double del = 1 / a;
    double sum = del;
    bool converged = false;
    for (int n = 1; n <= kIncGammaMaxIter; ++n) {
        ap += 1;
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kIncGammaEps) {
            converged = true;
            break;
        }
    }
    if (!converged) nlmessage("Internal error: GSER - a too large, itmax too small");
    p = sum * std::exp(a * std::log(x) - x - gln);
}

void gammacontfrac(double a, double x, double& q, double& gln) {
    gln = loggamma(a);
    // The fraction converges fastest for large x, so it is used for every x:
    // cutting it off at some x would return 0 where the tail is still large
    // (a close to x, as for chi-square with many degrees of freedom).
    double a0 = 1, a1 = x, b0 = 0, b1 = 1, fac = 1, gold = 0, g = 0;
    bool converged = false;
    for (int n = 1; n <= kIncGammaMaxIter; ++n) {
        const double an = n;
        const double ana = an - a;
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const double anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        if (a1 != 0) {
            fac = 1 / a1;
            g = b1 * fac;
            if (std::fabs((g - gold) / g) < kIncGammaEps) {
                converged = true;
                break;
            }
            gold = g;
        }
    }
    if (!converged) g = gold;
    q = g * std::exp(a * std::log(x) - x - gln);
}

double gammq(double a, double x) {
    if (!(x >= 0) || !(a > 0)) return MISSING;
    if (std::isinf(x)) return 0;
    double r, gln;
    if (x < a + 1) {
        gser(a, x, r, gln);
        return 1 - r;
    }
    gammacontfrac(a, x, r, gln);
    return r;
}

double gammalower(double a, double x) {
    double r, gln;
    if (x < a + 1) {
        gser(a, x, r, gln);
        return r;
    }
    gammacontfrac(a, x, r, gln);
    return 1 - r;
}

double betacf(double a, double b, double x) {
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double am = 1, bm = 1, az = 1;
    double bz = 1 - qab * x / qap;
    for (int m = 1; m <= 100; ++m) {
        const double em = m;
        const double tem = em + em;
        double d = em * (b - em) * x / ((qam + tem) * (a + tem));
        const double ap = az + d * am;
        const double bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((qap + tem) * (a + tem));
        const double app = ap + d * az;
        const double bpp = bp + d * bz;
        const double aold = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1;
        if (std::fabs(az - aold) < kIncGammaEps * std::fabs(az)) return az;
    }
    nlmessage("Error in betacf");
    return az;
}

double incbeta(double a, double b, double x) {
    // Outside (0, 1) the prefactor is 0; the fraction is not evaluated there,
    // so a meaningless argument cannot raise a convergence message.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double bt = std::exp(loggamma(a + b) - loggamma(a) - loggamma(b) + a * std::log(x) + b * std::log(1 - x));
    if (x < (a + 1) / (a + b + 2)) return bt * betacf(a, b, x) / a;
    return 1 - bt * betacf(b, a, 1 - x) / b;
}

double incbetaseries(double a, double b, double x) {
    const double ai = 1 / a;
    double u = (1 - b) * x;
    double v = u / (a + 1);
    const double t1 = v;
    double t = u;
    double n = 2;
    double s = 0;
    const double z = kMachEps * ai;
    while (std::fabs(v) > z) {
        u = (n - b) * x / n;
        t *= u;
        v = t / (a + n);
        s += v;
        n += 1;
    }
    s += t1;
    s += ai;
    u = a * std::log(x);
    if (a + b < kMaxGammaArg && std::fabs(u) < kMaxLog) {
        const double g = std::exp(loggamma(a + b)) / (std::exp(loggamma(a)) * std::exp(loggamma(b)));
        return s * g * std::pow(x, a);
    }
    const double e = loggamma(a + b) - loggamma(a) - loggamma(b) + u + std::log(s);
    return e < kMinLog ? 0.0 : std::exp(e);
}

namespace {
// The shared recurrence of both continued fractions; k holds k1..k8 and
// step their changes per iteration.
double betaFraction(double z, double k[8], const double step[8]) {
    double pkm2 = 0, qkm2 = 1, pkm1 = 1, qkm1 = 1;
    double ans = 1, r = 1;
    const double thresh = 3 * kMachEps;
    for (int n = 0; n <= 300; ++n) {
        double xk = -(z * k[0] * k[1]) / (k[2] * k[3]);
        double pk = pkm1 + pkm2 * xk;
        double qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        xk = (z * k[4] * k[5]) / (k[6] * k[7]);
        pk = pkm1 + pkm2 * xk;
        qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        if (qk != 0) r = pk / qk;
        double t;
        if (r != 0) {
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            t = 1;
        }
        if (t < thresh) break;
        for (int i = 0; i < 8; ++i) k[i] += step[i];
        if (std::fabs(qk) + std::fabs(pk) > kBig) {
            pkm2 *= kBigInv;
            pkm1 *= kBigInv;
            qkm2 *= kBigInv;
            qkm1 *= kBigInv;
        }
        if (std::fabs(qk) < kBigInv || std::fabs(pk) < kBigInv) {
            pkm2 *= kBig;
            pkm1 *= kBig;
            qkm2 *= kBig;
            qkm1 *= kBig;
        }
    }
    return ans;
}
}  // namespace

double incbetafrac1(double a, double b, double x) {
    double k[8] = {a, a + b, a, a + 1, 1, b - 1, a + 1, a + 2};
    static const double step[8] = {1, 1, 2, 2, 1, -1, 2, 2};
    return betaFraction(x, k, step);
}

double incbetafrac2(double a, double b, double x) {
    double k[8] = {a, b - 1, a, a + 1, 1, a + b, a + 1, a + 2};
    static const double step[8] = {1, -1, 2, 2, 1, 1, 2, 2};
    return betaFraction(x / (1 - x), k, step);
}

double incbetareg(double aa, double bb, double xx) {
    if (aa <= 0 || bb <= 0) return 0;
    if (xx <= 0 || xx >= 1) return xx == 1 ? 1.0 : 0.0;
    if (bb * xx <= 1 && xx <= 0.95) return incbetaseries(aa, bb, xx);

    double a, b, x, xc;
    const bool swapped = xx > aa / (aa + bb);
    if (swapped) {
        a = bb;
        b = aa;
        xc = xx;
        x = 1 - xx;
    } else {
        a = aa;
        b = bb;
        xc = 1 - xx;
        x = xx;
    }
    double t;
    if (swapped && b * x <= 1 && x <= 0.95) {
        t = incbetaseries(a, b, x);
    } else {
        const double w = x * (a + b - 2) - (a - 1) < 0 ? incbetafrac1(a, b, x) : incbetafrac2(a, b, x) / xc;
        const double y = a * std::log(x);
        const double u = b * std::log(xc);
        if (a + b < kMaxGammaArg && std::fabs(y) < kMaxLog && std::fabs(u) < kMaxLog) {
            t = std::pow(xc, b) * std::pow(x, a) / a * w * std::exp(loggamma(a + b)) /
                (std::exp(loggamma(a)) * std::exp(loggamma(b)));
        } else {
            const double e = y + u + loggamma(a + b) - loggamma(a) - loggamma(b) + std::log(w / a);
            t = e < kMinLog ? 0.0 : std::exp(e);
        }
    }
    if (!swapped) return t;
    return t <= kMachEps ? 1 - kMachEps : 1 - t;
}

double polyeval(double x, const double* c, int n) {
    double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

double polyeval1(double x, const double* c, int n) {
    double r = x + c[0];
    for (int i = 1; i < n; ++i) r = r * x + c[i];
    return r;
}

double erfcomp(double x) {
    const double z = std::fabs(x);
    const double t = 1 / (1 + 0.5 * z);
    const double r =
        t * std::exp(-z * z - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 +
                                                   t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
    return x >= 0 ? r : 2 - r;
}

double logbesseli0(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        return std::log(
            1 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813))))));
    }
    const double y = 3.75 / ax;
    return ax - 0.5 * std::log(ax) +
           std::log(0.39894228 +
                    y * (0.01328592 +
                         y * (0.00225319 +
                              y * (-0.00157565 +
                                   y * (0.00916281 +
                                        y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

double logbesseli1(double x) {
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        return std::log(
            x * (0.5 + y * (0.87890594 +
                            y * (0.51498869 + y * (0.15084934 + y * (0.02658733 + y * (0.00301532 + y * 0.00032411)))))));
    }
    const double y = 3.75 / ax;
    return ax - 0.5 * std::log(ax) +
           std::log(0.39894228 +
                    y * (-0.03988024 +
                         y * (-0.00362018 +
                              y * (0.00163801 +
                                   y * (-0.01031555 +
                                        y * (0.02282967 + y * (-0.02895312 + y * (0.01787654 - y * 0.00420059))))))));
}

void fresnel(double x, double& s, double& c) {
    constexpr double kEps = 6e-8;
    constexpr int kMaxIter = 100;
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kPiBy2 = 1.5707963267948966;
    const double ax = std::fabs(x);
    double rs, rc;
    if (ax < 1e-15) {
        rs = 0;
        rc = ax;
    } else if (ax <= 1.5) {
        double sum = 0, sums = 0, sumc = ax, sign = 1;
        const double fact = kPiBy2 * ax * ax;
        bool odd = true;
        double term = ax;
        double n = 3;
        bool converged = false;
        for (int k = 1; k <= kMaxIter; ++k) {
            term *= fact / k;
            sum += sign * term / n;
            const double test = std::fabs(sum) * kEps;
            if (odd) {
                sign = -sign;
                sums = sum;
                sum = sumc;
            } else {
                sumc = sum;
                sum = sums;
            }
            if (term < test) {
                converged = true;
                break;
            }
            odd = !odd;
            n += 2;
        }
        if (!converged) return;
        rs = sums;
        rc = sumc;
    } else {
        using C = std::complex<double>;
        const double pix2 = kPi * ax * ax;
        C b(1, -pix2);
        C cc(1e30, 0);
        C d = 1.0 / b;
        C h = d;
        int n = -1;
        bool converged = false;
        for (int k = 2; k <= kMaxIter; ++k) {
            n += 2;
            const double a = -static_cast<double>(n) * (n + 1);
            b += 4.0;
            d = 1.0 / (a * d + b);
            cc = b + a / cc;
            const C del = cc * d;
            h *= del;
            if (std::fabs(del.real() - 1) + std::fabs(del.imag()) < kEps) {
                converged = true;
                break;
            }
        }
        if (!converged) return;
        h *= C(ax, -ax);
        const C cs = C(0.5, 0.5) * (1.0 - C(std::cos(0.5 * pix2), std::sin(0.5 * pix2)) * h);
        rc = cs.real();
        rs = cs.imag();
    }
    if (x < 0) {
        rs = -rs;
        rc = -rc;
    }
    s = rs;
    c = rc;
}

}  // namespace stelk
