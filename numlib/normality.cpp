// Normality tests; see normality.h.
#include "normality.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "distrib.h"
#include "permutation.h"
#include "random.h"
#include "specfunc.h"
#include "vecstat.h"

namespace stelk {

double evalpoly(const double* c, int high, int m, double x) {
    const std::vector<double> cc(c, c + high + 1);
    if (m == 1) return cc[0];
    double p = x * cc[m - 1];
    for (int j = m - 2; j >= 1; --j) p = (p + cc[j]) * x;
    return cc[0] + p;
}

void shapirowilk(bool& init, const TarrayD& x, int n, int n1, int n2, TarrayD& a, double& w, double& pw,
                 int /*unused*/) {
    static const double c1[6] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
    static const double c2[6] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
    static const double c3[4] = {0.544, -0.39978, 0.025054, -0.0006714};
    static const double c4[4] = {1.3822, -0.77857, 0.062767, -0.0020322};
    static const double c5[4] = {-1.5861, -0.31082, -0.083751, 0.0038915};
    static const double c6[3] = {-0.4803, -0.082676, 0.0030302};
    static const double c7[2] = {0.164, 0.533};
    static const double c8[2] = {0.1736, 0.315};
    static const double c9[2] = {0.256, -0.00635};
    static const double g[2] = {-2.273, 0.459};
    const double z90 = 1.2816, z95 = 1.6449, z99 = 2.3263, zm = 1.7509, zss = 0.56268, bf1 = 0.8378,
                 xx90 = 0.556, xx95 = 0.622, small = 1e-19, pi6 = 1.909859, stqr = 1.047198, sqrth = 0.70711;

    pw = 1.0;
    if (w >= 0.0) w = 1.0;
    const int nn2 = n / 2;
    if (n2 < nn2 || n < 3) return;
    const double an = n;

    if (!init) {
        if (n == 3) {
            a[1] = sqrth;
        } else {
            const double an25 = an + 0.25;
            double summ2 = 0.0;
            for (int i = 1; i <= n2; ++i) {
                a[i] = normalquantile((i - 0.375) / an25);
                summ2 += a[i] * a[i];
            }
            summ2 *= 2.0;
            const double ssumm2 = std::sqrt(summ2), rsn = 1.0 / std::sqrt(an);
            const double a1 = evalpoly(c1, 5, 6, rsn) - a[1] / ssumm2;
            int i1;
            double fac;
            if (n > 5) {
                i1 = 3;
                const double a2 = -a[2] / ssumm2 + evalpoly(c2, 5, 6, rsn);
                fac = std::sqrt((summ2 - 2.0 * a[1] * a[1] - 2.0 * a[2] * a[2]) /
                                (1.0 - 2.0 * a1 * a1 - 2.0 * a2 * a2));
                a[2] = a2;
            } else {
                i1 = 2;
                fac = std::sqrt((summ2 - 2.0 * a[1] * a[1]) / (1.0 - 2.0 * a1 * a1));
            }
            a[1] = a1;
            for (int i = i1; i <= nn2; ++i) a[i] = -a[i] / fac;
        }
        init = true;
    }

    if (n1 < 3) return;
    const int ncens = n - n1;
    if (ncens < 0 || (ncens > 0 && n < 20)) return;
    const double delta = ncens / an;
    if (delta > 0.8) return;

    double w1;
    if (w < 0.0) {
        w1 = 1.0 + w;
    } else {
        // A value that is not a number would hide in the sums below.
        if (!allfinite(n1, x)) return;
        const double range = x[n1] - x[1];
        if (range < small) return;
        // W as the squared correlation of the scaled values with the signed
        // coefficients; w1 = 1 - W without cancellation.
        auto coef = [&](int i) {
            const int j = n + 1 - i;
            if (i == j) return 0.0;
            return (i < j ? -1.0 : 1.0) * a[std::min(i, j)];
        };
        double sx = 0.0, sa = 0.0;
        for (int i = 1; i <= n1; ++i) {
            sx += x[i] / range;
            sa += coef(i);
        }
        sx /= n1;
        sa /= n1;
        double ssa = 0.0, ssx = 0.0, sax = 0.0;
        for (int i = 1; i <= n1; ++i) {
            const double asa = coef(i) - sa, xsx = x[i] / range - sx;
            ssa += asa * asa;
            ssx += xsx * xsx;
            sax += asa * xsx;
        }
        const double ssassx = std::sqrt(ssa * ssx);
        w1 = (ssassx - sax) * (ssassx + sax) / (ssa * ssx);
    }
    w = 1.0 - w1;

    if (n == 3) {
        pw = pi6 * (std::asin(std::sqrt(w)) - stqr);
        if (pw < 0.0) pw = 0.0;
        return;
    }
    double y = std::log(w1);
    const double lnn = std::log(an);
    double m, s;
    if (n <= 11) {
        const double gamma = evalpoly(g, 1, 2, an);
        if (y >= gamma) {
            pw = small;
            return;
        }
        y = -std::log(gamma - y);
        m = evalpoly(c3, 3, 4, an);
        s = std::exp(evalpoly(c4, 3, 4, an));
    } else {
        m = evalpoly(c5, 3, 4, lnn);
        s = std::exp(evalpoly(c6, 2, 3, lnn));
    }
    if (ncens > 0) {
        const double ld = -std::log(delta);
        const double bf = 1.0 + lnn * bf1;
        const double z90f = z90 + bf * std::pow(evalpoly(c7, 1, 2, std::pow(xx90, lnn)), ld);
        const double z95f = z95 + bf * std::pow(evalpoly(c8, 1, 2, std::pow(xx95, lnn)), ld);
        const double z99f = z99 + bf * std::pow(evalpoly(c9, 1, 2, lnn), ld);
        const double zfm = (z90f + z95f + z99f) / 3.0;
        const double zsd = (z90 * (z90f - zfm) + z95 * (z95f - zfm) + z99 * (z99f - zfm)) / zss;
        const double zbar = zfm - zsd * zm;
        m += zbar * s;
        s *= zsd;
    }
    pw = normaltail((y - m) / s, true);
}

namespace {

// Jarque-Bera statistic of slots 1..n, or MISSING when m2 = 0.
double jbstatistic(const double* x, int n) {
    double mean = 0.0;
    for (int i = 1; i <= n; ++i) mean += x[i];
    mean /= n;
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double d = x[i] - mean, d2 = d * d;
        m2 += d2;
        m3 += d2 * d;
        m4 += d2 * d2;
    }
    m2 /= n;
    m3 /= n;
    m4 /= n;
    if (m2 == 0.0) return MISSING;
    const double S = m3 / std::pow(m2, 1.5), K = m4 / (m2 * m2) - 3.0;
    return n / 6.0 * (S * S + K * K / 4.0);
}

// Mean, sd (divisor n - 1) and standardised values of sorted slots 1..n;
// false when the sum of squared deviations is 0.
bool standardise(const double* x, int n, std::vector<double>& z) {
    double mean = 0.0;
    for (int i = 1; i <= n; ++i) mean += x[i];
    mean /= n;
    double ss = 0.0;
    for (int i = 1; i <= n; ++i) ss += (x[i] - mean) * (x[i] - mean);
    if (ss == 0.0) return false;
    const double sd = std::sqrt(ss / (n - 1));
    z.assign(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) z[i] = (x[i] - mean) / sd;
    return true;
}

double lstatistic(const std::vector<double>& z, int n) {
    double l = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double F = normaltail(z[i], false);
        l = std::max(l, std::max(std::fabs(double(i) / n - F), std::fabs(double(i - 1) / n - F)));
    }
    return l;
}

// Sorts slots 1..n of standard normal deviates ascending in linear time:
// each value goes to its cell of an even grid of n cells over [-4, 4] (the
// rare values beyond to the end cells), the cells in order, and an insertion
// sort then has only the few values that share a cell to exchange. A
// comparison sort took most of the simulations' time. The deviates are
// distinct and never 0, so the order is the one any sort gives.
void sortdeviates(TarrayD& x, int n, std::vector<double>& work, std::vector<int>& start) {
    auto cell = [n](double v) {
        const double c = (v + 4.0) * (n / 8.0);
        return !(c > 0) ? 0 : (c >= n - 1 ? n - 1 : static_cast<int>(c));
    };
    start.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) ++start[static_cast<std::size_t>(cell(x[i])) + 1];
    for (int c = 1; c <= n; ++c) start[c] += start[c - 1];
    work.resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) work[static_cast<std::size_t>(start[cell(x[i])]++)] = x[i];
    double* d = x.data();
    for (int i = 0; i < n; ++i) {
        const double v = work[static_cast<std::size_t>(i)];
        int j = i;
        while (j >= 1 && d[j] > v) {
            d[j + 1] = d[j];
            --j;
        }
        d[j + 1] = v;
    }
}

// Simulated samples: n normal deviates from the shared stream, with room
// for the statistics' working vectors.
struct Simulation {
    explicit Simulation(int size) : n(size), s(size + 1) {}
    int n;
    TarrayD s;
    std::vector<double> work, z, F;
    std::vector<int> start;
};

// The simulations of one test: how many of the nsim samples have a
// statistic of at least `observed`, and how many ran (fewer when progress,
// asked before every 64th sample, answers false). Samples are drawn on this
// thread a batch at a time, in order, from the shared stream; the batch's
// statistics (and sorts) are computed on all cores. The draws and the count
// are those of a loop over one sample at a time, on any number of cores:
// drawing is a small part of a simulation, and the sorting and the
// distribution functions of 200,000 values took minutes on one core.
struct SimulationCount {
    int count = 0, ran = 0;
};
SimulationCount simulate(int n, int nsim, bool sorted, double observed,
                         const std::function<double(Simulation&)>& statistic, const NlProgress& progress) {
    SimulationCount c;
    if (nsim <= 0) return c;
    // A batch's samples and their working vectors take at most about 64 MB.
    constexpr double batchbytes = 64e6, bytespervalue = 8.0 * 4 + 4;
    const int width = std::clamp(static_cast<int>(batchbytes / (bytespervalue * n)), 1, permutationbatch);
    std::vector<Simulation> sims(static_cast<std::size_t>(std::min(width, nsim)), Simulation(n));
    std::vector<double> values(sims.size());
    struct Stopped {};
    try {
        permutationbatches(
            nsim, static_cast<int>(sims.size()),
            [&](int, int slot) {
                Simulation& sim = sims[static_cast<std::size_t>(slot)];
                RandomStreamLock stream;
                for (int i = 1; i <= n; ++i) sim.s[i] = stream.normal();
            },
            [&](int slot) {
                Simulation& sim = sims[static_cast<std::size_t>(slot)];
                if (sorted) sortdeviates(sim.s, n, sim.work, sim.start);
                values[static_cast<std::size_t>(slot)] = statistic(sim);
            },
            [&](int i, int slot) {
                if (values[static_cast<std::size_t>(slot)] >= observed) ++c.count;
                c.ran = i;
            },
            {[&](int i) {
                 if (progress && !progress(static_cast<double>(i - 1) / nsim)) throw Stopped{};
             },
             64, -1});
    } catch (const Stopped&) {
    }
    return c;
}

}  // namespace

void jarquebera(const TarrayD& x, int n, int nsim, double& jb, double& p, double& pmc, const NlProgress& progress) {
    (void)x[n];
    if (!allfinite(n, x)) {
        jb = MISSING;
        return;
    }
    jb = jbstatistic(x.data(), n);
    if (jb == MISSING) return;
    p = gammq(1.0, jb / 2.0);
    const SimulationCount c =
        simulate(n, nsim, false, jb, [n](Simulation& sim) { return jbstatistic(sim.s.data(), n); }, progress);
    pmc = (c.count + 1.0) / (c.ran + 1.0);
}

void lilliefors(TarrayD& x, int n, int nsim, double& l, double& p, double& pmc, const NlProgress& progress) {
    (void)x[n];
    if (!allfinite(n, x)) {
        l = MISSING;
        return;
    }
    sortvec(n, x);
    std::vector<double> z;
    if (!standardise(x.data(), n, z)) {
        l = MISSING;
        return;
    }
    l = lstatistic(z, n);
    const double v = n + 1.3074818507879, b1 = 0.08861783849346, b2 = 0.37872256037043;
    const double u = (std::sqrt(v * v - 4.0 * b1 * (b2 - 1.0 / (l * l))) - v) / (2.0 * b1);
    static const double c[11] = {-0.37782822932809, 1.67819837908004, -3.02959249450445, 2.80015798142101,
                                 -1.39874347510845, 0.40466213484419, -0.06353440854207, 0.00287462087623,
                                 0.0006965001311,   -0.00011872227037, 5.75586834e-6};
    p = evalpoly(c, 10, 11, u);
    if (p < 0.0) p = 1e-4;
    if (p > 1.0) p = 1.0;
    pmc = 1.0;
    if (nsim <= 1) return;
    const SimulationCount sims = simulate(
        n, nsim, true, l,
        [n](Simulation& sim) {
            return standardise(sim.s.data(), n, sim.z) ? lstatistic(sim.z, n) : -HUGE_VAL;
        },
        progress);
    pmc = (sims.count + 1.0) / (sims.ran + 1.0);
}

void andersondarling(TarrayD& x, int n, int nsim, double& a2, double& p, double& pmc, const NlProgress& progress) {
    (void)x[n];
    if (!allfinite(n, x)) {
        a2 = MISSING;
        return;
    }
    sortvec(n, x);
    std::vector<double> z;
    if (!standardise(x.data(), n, z)) {
        a2 = MISSING;
        return;
    }
    double S = 0.0;
    for (int i = 1; i <= n; ++i) {
        double F = normaltail(z[i], false);
        double G = 1.0 - normaltail(z[n + 1 - i], false);
        if (F <= 0.0) F = 1e-300;
        if (G <= 0.0) G = 1e-300;
        S += (2.0 * i - 1.0) * (std::log(F) + std::log(G));
    }
    a2 = -n - S / n;
    const double A = a2 * (1.0 + 0.75 / n + 2.25 / (double(n) * n));
    if (A > 100.0) p = 0.0;
    else if (A >= 0.6) p = std::exp(1.2937 - 5.709 * A + 0.0186 * A * A);
    else if (A > 0.34) p = std::exp(0.9177 - 4.279 * A - 1.38 * A * A);
    else if (A > 0.2) p = 1.0 - std::exp(-8.318 + 42.796 * A - 59.938 * A * A);
    else p = 1.0 - std::exp(-13.436 + 101.14 * A - 223.73 * A * A);
    pmc = 1.0;
    if (nsim <= 1) return;
    const SimulationCount c = simulate(
        n, nsim, true, a2,
        [n](Simulation& sim) {
            if (!standardise(sim.s.data(), n, sim.z)) return -HUGE_VAL;
            // Each value's distribution function serves twice: as F at its
            // own place and as 1 - G at the mirrored one.
            std::vector<double>& F = sim.F;
            F.resize(static_cast<std::size_t>(n) + 1);
            for (int i = 1; i <= n; ++i) F[i] = erfcomp(-sim.z[i] / std::sqrt(2.0)) / 2.0;
            double Ss = 0.0;
            for (int i = 1; i <= n; ++i) Ss += (2.0 * i - 1.0) * (std::log(F[i]) + std::log(1.0 - F[n + 1 - i]));
            return -n - Ss / n;
        },
        progress);
    pmc = (c.count + 1.0) / (c.ran + 1.0);
}

}  // namespace stelk
