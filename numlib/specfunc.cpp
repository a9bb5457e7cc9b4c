/*
 * Evaluates gamma, beta, error, Bessel and Fresnel functions from series, continued fractions and
 * fitted polynomials. gammq and gammalower share one scheme: temmegamma first, for large a with x
 * near it, then gser below x = a + 1 and gammacontfrac from there on. The incomplete beta function
 * has two separate routes: incbeta uses betacf, which stops at a relative change of 3e-7, while
 * incbetareg chooses between incbetaseries and two fractions run by betaFraction, which stop at a
 * few rounding units. Failed convergence in gser and betacf is reported through nlmessage, and a
 * value is still returned.
 */
#include "specfunc.h"

#include <cmath>
#include <complex>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

namespace {
// Relative change at which gser, gammacontfrac and betacf stop.
constexpr double kIncGammaEps = 3e-7;
constexpr int kIncGammaMaxIter = 1000;

// Limits of the careful incomplete beta: the largest argument of Gamma, the
// exponent range of a double and its rounding unit.
constexpr double kMaxGammaArg = 171.6243769563027;
constexpr double kMaxLog = 709.782712893384;
constexpr double kMinLog = -708.3964185322641;
constexpr double kMachEps = 1.1102230246251565e-16;
// The two factors are powers of two and exact inverses, so rescaling by them adds no rounding in
// the normal range.
constexpr double kBig = 4503599627370496.0;  // 2^52
constexpr double kBigInv = 2.220446049250313e-16;
}  // namespace

// Lanczos sum for ln Gamma(x), x > 0. Working in logs keeps the result finite for x well above
// 171, where Gamma itself overflows a double.
double loggamma(double x) {
    static const double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003, -5.36382e-6};
    // Written in x, not in the shifted x - 1 of the usual form: below 1e-16
    // x - 1 + 1 rounds to 0 and the first term would divide by it.
    const double t = x + 4.5;
    double s = 1;
    for (int j = 0; j < 6; ++j) s += c[j] / (x + j);
    return (x - 0.5) * std::log(t) - t + std::log(2.50662827465 * s);
}

// The same kind of sum with eight fractions and a shift of 6.5. Zero or negative x returns -1e29
// in place of a logarithm.
double loggamma2(double x) {
    if (x <= 0) return -1e29;
    const double s = 0.9999999999995183 + 676.5203681218835 / x - 1259.139216722289 / (x + 1) +
                     771.3234287757674 / (x + 2) - 176.6150291498386 / (x + 3) + 12.50734324009056 / (x + 4) -
                     0.1385710331296526 / (x + 5) + 9.934937113930748e-6 / (x + 6) + 1.659470187408462e-7 / (x + 7);
    return std::log(s) + 0.9189385332046727 - (x + 6.5) + (x - 0.5) * std::log(x + 6.5);
}

// Sums the power series of P(a, x). Each term is the last one times x / (a + n), so the terms
// shrink from the start when x < a + 1. For a = 1, x = 1 the terms 1, 0.5, 0.1667 and so on add up
// to 1.71828, and times exp(-1) they give p = 0.63212. gln receives ln Gamma(a) even when x is not
// positive.
void gser(double a, double x, double& p, double& gln) {
    gln = loggamma(a);
    // The logarithm below needs a positive x; P is 0 at x = 0.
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
    // The message does not end the call: p is still formed from the terms summed so far.
    if (!converged) nlmessage("Internal error: GSER - a too large, itmax too small");
    p = sum * std::exp(a * std::log(x) - x - gln);
}

// Q(a, x) as a continued fraction, two recurrence steps per pass; x must be positive for the
// logarithm. For a = 1 the first quotient is already 1 / x, and times exp(ln x - x) it gives
// exp(-x).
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
        // fac scales the recurrence by 1 / a1 of the pass before; without it numerators and
        // denominators could grow until they overflow.
        a0 = (a1 + a0 * ana) * fac;
        b0 = (b1 + b0 * ana) * fac;
        const double anf = an * fac;
        a1 = x * a0 + anf * a1;
        b1 = x * b0 + anf * b1;
        // A zero denominator gives no quotient, so such a pass leaves g and fac as they were.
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
    // Without convergence the last quotient is used, and no message is raised.
    if (!converged) g = gold;
    q = g * std::exp(a * std::log(x) - x - gln);
}

namespace {

// ln(1 + mu) - mu without the cancellation of the two terms near mu = 0.
double log1pmx(double mu) {
    // From |mu| = 0.5 on, the two terms are subtracted directly; nearer zero the series -mu^2/2 +
    // mu^3/3 - ... is summed. At mu = 0.1 it starts with -0.005 + 0.000333.
    if (std::fabs(mu) >= 0.5) return std::log1p(mu) - mu;
    double term = mu, sum = 0;
    for (int k = 2; k < 200; ++k) {
        term *= -mu;
        const double add = term / k;
        sum += add;
        if (std::fabs(add) <= 1e-17 * std::fabs(sum)) break;
    }
    return sum;
}

// Taylor coefficients in eta of Temme's c_k(eta), k = 0..6, defined by
// c_0 = 1/mu - 1/eta and c_k = (1/eta) c_{k-1}' + (-1)^k g_k / mu with mu =
// lambda - 1, eta^2/2 = mu - ln(1 + mu) and g_k the Stirling coefficients
// (DLMF 8.12.8-8.12.9); computed exactly in rationals by series reversal and
// rounded. The series converge for |eta| < 2 sqrt(pi).
constexpr int kTemmeRows = 7;
constexpr int kTemmeTerms = 30;
constexpr double kTemme[kTemmeRows][kTemmeTerms] = {
    {
      -0.33333333333333331, 0.083333333333333329, -0.014814814814814815, 0.0011574074074074073,
      0.00035273368606701942, -0.0001787551440329218, 3.9192631785224377e-05, -2.185448510679992e-06,
      -1.85406221071516e-06, 8.2967113409530865e-07, -1.7665952736826078e-07, 6.7078535434014984e-09,
      1.0261809784240309e-08, -4.3820360184533529e-09, 9.1476995822367902e-10, -2.5514193994946248e-11,
      -5.8307721325504256e-11, 2.4361948020667415e-11, -5.0276692801141755e-12, 1.1004392031956135e-13,
      3.3717632624009851e-13, -1.3923887224181621e-13, 2.8534893807047445e-14, -5.1391118342425723e-16,
      -1.9752288294349442e-15, 8.0995211567045613e-16, -1.6522531216398162e-16, 2.5305430097478883e-18,
      1.1686939738559576e-17, -4.7700370498204847e-18,
    },
    {
      -0.0018518518518518519, -0.003472222222222222, 0.0026455026455026454, -0.00099022633744855963,
      0.00020576131687242798, -4.018775720164609e-07, -1.8098550334489977e-05, 7.6491609160811098e-06,
      -1.6120900894563446e-06, 4.647127802807434e-09, 1.3786334469157209e-07, -5.7525456035177047e-08,
      1.1951628599778148e-08, -1.7543241719747647e-11, -1.0091543710600413e-09, 4.1627929918425828e-10,
      -8.5639070264929801e-11, 6.0672151016047582e-14, 7.1624989648114856e-12, -2.9331866437714371e-12,
      5.9966963656836885e-13, -2.1671786527323313e-16, -4.9783399723692617e-14, 2.0291628823713425e-14,
      -4.1312557138106099e-15, 8.2865162398830967e-19, 3.4100308869333327e-16, -1.3854195302893971e-16,
      2.8123466532288747e-17, -3.4064441941430288e-21,
    },
    {
      0.0041335978835978834, -0.0026813271604938273, 0.0007716049382716049, 2.0093878600823047e-06,
      -0.0001073665322636516, 5.2923448829120125e-05, -1.2760635188618728e-05, 3.4235787340961378e-08,
      1.3721957309062934e-06, -6.2989921383800548e-07, 1.4280614206064242e-07, -2.0477098421990866e-10,
      -1.409252991086752e-08, 6.2289740849220218e-09, -1.3670488396617114e-09, 9.428356159014678e-13,
      1.2872252400089318e-10, -5.5645956134363323e-11, 1.1975935546366981e-11, -4.1689782251838634e-15,
      -1.0940640427884595e-12, 4.6622399463901356e-13, -9.9051057639069066e-14, 1.8931876768373515e-17,
      8.8592218725911265e-15, -3.7378203980464053e-15, 7.8688336390351555e-16, -9.0000273957412109e-20,
      -6.9288812293476713e-17, 2.9020384270164786e-17,
    },
    {
      0.00064943415637860077, 0.00022947209362139917, -0.0004691894943952557, 0.00026772063206283885,
      -7.5618016718839766e-05, -2.3965051138672968e-07, 1.1082654115347302e-05, -5.6749528269915965e-06,
      1.4230900732435883e-06, -2.7861080291528143e-11, -1.6958404091930278e-07, 8.0994649053880827e-08,
      -1.9111168485973655e-08, 2.3928620439808118e-12, 2.0620131815488797e-09, -9.460496661855133e-10,
      2.1541049775774907e-10, -1.388823336813903e-14, -2.1894761681963938e-11, 9.7909989511716844e-12,
      -2.1782191880180961e-12, 6.2088195734079008e-17, 2.1269783632797371e-13, -9.344688791517433e-14,
      2.0453671226782849e-14, -2.5826079040349502e-19, -1.9405297673344544e-15, 8.4159792904848158e-16,
      -1.8200430439538226e-16, 1.0735443641247309e-21,
    },
    {
      -0.00086188829091671173, 0.00078403922172006662, -0.00029907248030319018, -1.4638452578843418e-06,
      6.6414982154651219e-05, -3.9683650471794347e-05, 1.1375726970678419e-05, 2.5074972262375329e-10,
      -1.6954149536558305e-06, 8.9075075322053094e-07, -2.2929348340008049e-07, 2.9567941375440492e-11,
      2.8865829742708783e-08, -1.4189739437803219e-08, 3.4463580499464896e-09, -2.3024517174528067e-13,
      -3.9409233028046403e-10, 1.8602338968504501e-10, -4.3563230050566177e-11, 1.278600101629623e-15,
      4.6792750266579197e-12, -2.149246470613483e-12, 4.908815614809652e-13, -6.3385914848915601e-18,
      -5.0453320690800942e-14, 2.2722958222901286e-14, -5.0960826084724017e-15, 3.0552097557171355e-20,
      5.0690216763105516e-16, -2.2493836956481809e-16,
    },
    {
      -0.00033679855336635813, -6.9728137583658571e-05, 0.00027727532449593918, -0.00019932570516188847,
      6.797780477937208e-05, 1.4190629206439671e-07, -1.3594048189768693e-05, 8.018470256334202e-06,
      -2.2914811765080952e-06, -3.2524735512984538e-10, 3.4652846491085265e-07, -1.8447187191171344e-07,
      4.8240967037894184e-08, -1.7989466721743514e-14, -6.3061945000135231e-09, 3.1624176287745678e-09,
      -7.8409242536974288e-10, 5.1926791652540408e-15, 9.3589442423067842e-11, -4.513426216163278e-11,
      1.0799129993116828e-11, -3.661886712685252e-17, -1.2109020690551549e-12, 5.6807435849905644e-13,
      -1.3249659916340829e-13, 1.8987240764284076e-19, 1.4193390236794701e-14, -6.5232147014246967e-15,
      1.4925242636202885e-15, -8.800389458732369e-22,
    },
    {
      0.00053130793646399225, -0.00059216643735369393, 0.0002708782096718045, 7.9023532326603281e-07,
      -8.1539693675619691e-05, 5.6116827531062497e-05, -1.8329116582843375e-05, -3.0796134506033047e-09,
      3.4651553688036091e-06, -2.0291327396058603e-06, 5.7887928631490039e-07, 2.3386306738266568e-13,
      -8.828600746330484e-08, 4.7435958880408125e-08, -1.2545415020710383e-08, 8.6496488580102926e-14,
      1.6846058979264062e-09, -8.5754928235775943e-10, 2.1598224929232125e-10, -7.6132305204761534e-16,
      -2.6639822008536144e-11, 1.3065700536611057e-11, -3.1799163902367977e-12, 4.7109761213674312e-18,
      3.6902800842763465e-13, -1.7612674046201426e-13, 4.179066786051478e-14, -2.5344679379178804e-20,
      -4.6320659420016047e-15, 2.1651454859646429e-15,
    },
};

// Where the expansion is used: from a = 100 the seven terms in 1/a leave
// about 1e-16, and within |eta| <= 1 thirty Taylor terms do.
constexpr double kTemmeMinA = 100;
constexpr double kTemmeMaxEta = 1;

// Q(a, x) and P(a, x) by Temme's uniform asymptotic expansion (Temme, SIAM
// J. Math. Anal. 10 (1979) 757; DLMF 8.12.3-8.12.4): Q = erfc(eta sqrt(a/2))/2
// + R, P = erfc(-eta sqrt(a/2))/2 - R, R = exp(-a eta^2/2) / sqrt(2 pi a) sum
// c_k(eta) a^-k. False when (a, x) lies outside its range (a < 100 or
// |eta| > 1), where the series and the continued fraction converge fast.
bool temmegamma(double a, double x, double& q, double& p) {
    // Written as a negated test so that a NaN also answers false.
    if (!(a >= kTemmeMinA)) return false;
    const double mu = (x - a) / a;
    const double l = log1pmx(mu);  // -eta^2/2
    // eta takes the sign of x - a, which tells erfc which side is meant. At a = x = 100 eta is 0,
    // sum about -0.33335 and r about -0.0133, so q is about 0.4867 and p about 0.5133.
    const double eta = std::copysign(std::sqrt(-2 * l), mu);
    if (!(std::fabs(eta) <= kTemmeMaxEta)) return false;
    double sum = 0, apow = 1;
    for (int k = 0; k < kTemmeRows; ++k) {
        double ck = 0;
        // Horner's rule from the highest power of eta down; apow then supplies a^-k.
        for (int n = kTemmeTerms - 1; n >= 0; --n) ck = ck * eta + kTemme[k][n];
        sum += ck * apow;
        apow /= a;
    }
    const double r = std::exp(a * l) / std::sqrt(2 * 3.141592653589793 * a) * sum;
    const double u = eta * std::sqrt(a / 2);
    // Each tail has its own erfc, so the small one keeps digits that a subtraction from 1 would
    // lose.
    q = 0.5 * std::erfc(u) + r;
    p = 0.5 * std::erfc(-u) - r;
    return true;
}

// Trims rounding excess to [0, 1]; a NaN fails both tests and passes through.
double unitclamp(double v) { return v < 0 ? 0.0 : v > 1 ? 1.0 : v; }

}  // namespace

double gammq(double a, double x) {
    if (!(x >= 0) || !(a > 0)) return MISSING;
    // An infinite x would bring infinity times zero into the formulas below.
    if (std::isinf(x)) return 0;
    double r, gln;
    if (temmegamma(a, x, r, gln)) return unitclamp(r);
    // Below a + 1 the series converges fast and gives P, so Q is its complement; from there on the
    // fraction gives Q directly.
    if (x < a + 1) {
        gser(a, x, r, gln);
        return unitclamp(1 - r);
    }
    gammacontfrac(a, x, r, gln);
    return unitclamp(r);
}

// The complement of gammq by the same branches. It tests no argument: callers must pass a > 0 and
// a finite x >= 0.
double gammalower(double a, double x) {
    double r, gln;
    // The output arguments change places here: r receives P, and gln is only scratch for Q.
    if (temmegamma(a, x, gln, r)) return unitclamp(r);
    if (x < a + 1) {
        gser(a, x, r, gln);
        return unitclamp(r);
    }
    gammacontfrac(a, x, r, gln);
    return unitclamp(1 - r);
}

// Continued fraction of the incomplete beta function without its prefactor. Each pass applies an
// even and an odd step, then divides by bpp, so that the denominator becomes 1 and az is the
// current value itself.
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
    // The prefactor x^a (1 - x)^b Gamma(a + b) / (Gamma(a) Gamma(b)), summed as logs so that large
    // a and b do not overflow.
    const double bt = std::exp(loggamma(a + b) - loggamma(a) - loggamma(b) + a * std::log(x) + b * std::log(1 - x));
    // The fraction converges fast below this point; above it the mirrored value for (b, a) at 1 -
    // x is subtracted from 1. For a = 2, b = 3 the point is 3/7, so x = 0.6 is worked as 1 minus
    // the value for (3, 2) at 0.4.
    if (x < (a + 1) / (a + b + 2)) return unitclamp(bt * betacf(a, b, x) / a);
    return unitclamp(1 - bt * betacf(b, a, 1 - x) / b);
}

namespace {
// Gamma(a) Gamma(b) stays below the largest double (for a and b near 0 it
// does not, and the quotient of the Gamma values would come out 0).
bool gammaproductfits(double a, double b) { return loggamma(a) + loggamma(b) < kMaxLog; }
}  // namespace

// Power series: x^a / B(a, b) times 1/a plus the sum of (1 - b)(2 - b)...(n - b) x^n / (n! (a +
// n)). With b = 1 the terms after 1/a vanish and g is a, so the result is x^a.
double incbetaseries(double a, double b, double x) {
    const double ai = 1 / a;
    double u = (1 - b) * x;
    double v = u / (a + 1);
    const double t1 = v;
    double t = u;
    double n = 2;
    double s = 0;
    // Terms are compared with 1/a, the leading part of the series, so the limit is a relative one.
    const double z = kMachEps * ai;
    // The terms fall at least like 0.95^n where callers use the series; the
    // cap only keeps an argument outside that range from running on.
    for (int it = 0; it < 100000 && std::fabs(v) > z; ++it) {
        u = (n - b) * x / n;
        t *= u;
        v = t / (a + n);
        s += v;
        n += 1;
    }
    // The leading parts are added last, so that the small terms are not rounded away one by one.
    s += t1;
    s += ai;
    u = a * std::log(x);
    // Powers and gammas are multiplied directly only while they stay in range; otherwise logs are
    // added, and an exponent below kMinLog becomes 0.
    if (a + b < kMaxGammaArg && std::fabs(u) < kMaxLog && gammaproductfits(a, b)) {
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
    // pk / qk are successive convergents, each built from the two before it. A pass takes two
    // steps, the first with a coefficient from k[0..3] and a leading minus, the second from
    // k[4..7].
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
        // r = 0 allows no relative change, so t = 1 forces another pass.
        if (r != 0) {
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            t = 1;
        }
        if (t < thresh) break;
        // The caller's array is advanced in place, so each caller builds a new k per call while
        // step can be static.
        for (int i = 0; i < 8; ++i) k[i] += step[i];
        // All four values are scaled alike, which leaves pk / qk unchanged while keeping both away
        // from overflow and underflow.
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

// The first pass uses the coefficients -x a (a + b) / (a (a + 1)) and x (b - 1) / ((a + 1)(a +
// 2)).
double incbetafrac1(double a, double b, double x) {
    double k[8] = {a, a + b, a, a + 1, 1, b - 1, a + 1, a + 2};
    static const double step[8] = {1, 1, 2, 2, 1, -1, 2, 2};
    return betaFraction(x, k, step);
}

// Companion fraction in x / (1 - x), so x must be below 1; a + b and b - 1 change places.
// incbetareg divides its result by 1 - x.
double incbetafrac2(double a, double b, double x) {
    double k[8] = {a, b - 1, a, a + 1, 1, a + b, a + 1, a + 2};
    static const double step[8] = {1, -1, 2, 2, 1, 1, 2, 2};
    return betaFraction(x / (1 - x), k, step);
}

double incbetareg(double aa, double bb, double xx) {
    if (aa <= 0 || bb <= 0) return 0;
    // Exactly 1 gives 1; other values at or beyond the ends give 0.
    if (xx <= 0 || xx >= 1) return xx == 1 ? 1.0 : 0.0;
    if (bb * xx <= 1 && xx <= 0.95) return unitclamp(incbetaseries(aa, bb, xx));

    double a, b, x, xc;
    // Above the mean aa / (aa + bb) the mirrored problem is solved and subtracted from 1. With aa
    // = 2, bb = 6, xx = 0.5 the mean is 0.25, so a = 6, b = 2, x = 0.5; b * x = 1 sends it to the
    // series, which gives 0.0625, and the answer is 0.9375.
    const bool swapped = xx > aa / (aa + bb);
    if (swapped) {
        a = bb;
        b = aa;
        // Taken from xx itself, since 1 - (1 - xx) could lose digits.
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
        // For a + b > 2 the sign tells on which side of (a - 1) / (a + b - 2) x lies. With a = 3,
        // b = 5 that point is 1/3: x = 0.3 gives 1.8 - 2 < 0 and the first fraction, x = 0.36 the
        // second.
        const double w = x * (a + b - 2) - (a - 1) < 0 ? incbetafrac1(a, b, x) : incbetafrac2(a, b, x) / xc;
        const double y = a * std::log(x);
        const double u = b * std::log(xc);
        if (a + b < kMaxGammaArg && std::fabs(y) < kMaxLog && std::fabs(u) < kMaxLog && gammaproductfits(a, b)) {
            t = std::pow(xc, b) * std::pow(x, a) / a * w * std::exp(loggamma(a + b)) /
                (std::exp(loggamma(a)) * std::exp(loggamma(b)));
        } else {
            const double e = y + u + loggamma(a + b) - loggamma(a) - loggamma(b) + std::log(w / a);
            t = e < kMinLog ? 0.0 : std::exp(e);
        }
    }
    t = unitclamp(t);
    if (!swapped) return t;
    // Keeps a swapped result just below 1, since xx itself is below 1 here.
    return t <= kMachEps ? 1 - kMachEps : 1 - t;
}

// n is the degree and c holds n + 1 coefficients, highest power first: {2, 3, 4} with n = 2 at x =
// 10 gives 234.
double polyeval(double x, const double* c, int n) {
    double r = c[0];
    for (int i = 1; i <= n; ++i) r = r * x + c[i];
    return r;
}

// Like polyeval with an implied leading 1, so c holds n coefficients: {3, 4} with n = 2 at x = 10
// gives 134. c[0] is read in any case, so n must be at least 1.
double polyeval1(double x, const double* c, int n) {
    double r = x + c[0];
    for (int i = 1; i < n; ++i) r = r * x + c[i];
    return r;
}

// The fit is made in z = |x|, where t runs from 1 at z = 0 towards 0; negative x follows from
// erfc(-z) = 2 - erfc(z).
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
    // The fit overshoots erfc(0) = 1 by 3e-8; erfc is at most 1 for x >= 0,
    // and the two-tailed p of a zero deviate must not exceed 1.
    const double rc = std::fmin(r, 1.0);
    return x >= 0 ? rc : 2 - rc;
}

// ln I0(x), even in x. From 3.75 on, the factor exp(ax) / sqrt(ax) enters as ax - 0.5 ln(ax), so a
// large x does not overflow as I0 itself would.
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

// ln I1(x), split at 3.75 like logbesseli0. The factor x before the polynomial makes x = 0 answer
// minus infinity.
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

// Fresnel integrals S(x) and C(x), by power series up to 1.5 and by a complex continued fraction
// beyond. If the chosen method does not converge, s and c keep the caller's values.
void fresnel(double x, double& s, double& c) {
    constexpr double kEps = 6e-8;
    constexpr int kMaxIter = 100;
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kPiBy2 = 1.5707963267948966;
    const double ax = std::fabs(x);
    double rs, rc;
    // At x = 0 the series' stopping test would compare 0 with 0 and never pass, so tiny arguments
    // are answered directly with C = x and S = 0.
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
        // One loop feeds both series: odd k adds to S and even k to C, sum switches between them,
        // and the sign turns after each S term. For ax = 1 the first pass adds 0.5236 to S and the
        // second takes 0.2467 from C.
        for (int k = 1; k <= kMaxIter; ++k) {
            term *= fact / k;
            sum += sign * term / n;
            // Taken before sum is switched, so the term is measured against the series it was
            // added to.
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
        // Stands in for an infinite start value, so that a / cc is negligible in the first pass.
        C cc(1e30, 0);
        C d = 1.0 / b;
        C h = d;
        int n = -1;
        bool converged = false;
        for (int k = 2; k <= kMaxIter; ++k) {
            n += 2;
            // Runs through -2, -12, -30 and so on while b grows by 4 each time.
            const double a = -static_cast<double>(n) * (n + 1);
            b += 4.0;
            d = 1.0 / (a * d + b);
            cc = b + a / cc;
            const C del = cc * d;
            h *= del;
            // del is the factor between successive convergents, so the loop ends once it is close
            // to 1 + 0i.
            if (std::fabs(del.real() - 1) + std::fabs(del.imag()) < kEps) {
                converged = true;
                break;
            }
        }
        if (!converged) return;
        h *= C(ax, -ax);
        // One complex value holds both answers: C in the real part, S in the imaginary part.
        const C cs = C(0.5, 0.5) * (1.0 - C(std::cos(0.5 * pix2), std::sin(0.5 * pix2)) * h);
        rc = cs.real();
        rs = cs.imag();
    }
    // Both integrals are odd functions, so the sign left out by ax is put back here.
    if (x < 0) {
        rs = -rs;
        rc = -rc;
    }
    s = rs;
    c = rc;
}

}  // namespace stelk
