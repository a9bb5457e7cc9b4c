/*
 * Smooths y against x with the lowess routine, puts bootstrap limits around the smooth and picks
 * the span by five-fold cross-validation. The band and the span search both call loesssmooth over
 * and over: the first on resampled y values, the second on the points outside a fold, where
 * loesspredict then reads the curve at the x left out. The residual draws and the fold order come
 * from one generator, so the order of the calls decides the numbers.
 */
#include "analyses/fitting/loessCompute.h"

#include <cmath>

#include "numlib/curveboot.h"
#include "numlib/lowess.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"

namespace stelk {

void loesssmooth(const TarrayD& x, const TarrayD& y, int n, double f, TarrayD& ys, TarrayD& res,
                 const std::function<void(int percent)>& progress) {
    TarrayD rw(n + 1);
    ys = TarrayD(n + 1);
    res = TarrayD(n + 1);
    // An empty function would throw when the wrapper called it, so lowess is then called without
    // one.
    if (!progress) return lowess(x, y, n, f, 2, 0, ys, rw, res);
    lowess(x, y, n, f, 2, 0, ys, rw, res, [&](double fraction) { progress(static_cast<int>(100 * fraction)); });
}

void loessbootstrap(const TarrayD& x, const TarrayD& y, int n, double f, const TarrayD& ys, const TarrayD& res,
                    const std::function<void(int percent)>& progress, TarrayD& lo, TarrayD& hi) {
    // LOESS residuals need not average zero; without taking their mean off, each replicate would
    // be shifted by it.
    double rmean = 0;
    for (int j = 1; j <= n; ++j) rmean += res[j];
    rmean /= n;
    TarrayDD reps(n + 1, loessreplicates + 1);
    TarrayD ystar(n + 1), bys, bres;
    SteadyProgress pace(progress);
    for (int i = 1; i <= loessreplicates; ++i) {
        const int percent = static_cast<int>((i - 1) * 100 / loessreplicates);
        if (i % 200 == 0) pace.report(percent);
        else pace.step(percent);
        for (int j = 1; j <= n; ++j) {
            const int k = static_cast<int>(uniformdeviate() * n) + 1;
            ystar[j] = y[j] + res[k] - rmean;
        }
        // No progress is passed on, since the percentages of a single smoothing would break into
        // those of the whole run.
        loesssmooth(x, ystar, n, f, bys, bres);
        for (int j = 1; j <= n; ++j) reps[j][i] = bys[j];
    }
    // The basic interval: the replicates' spread reflected about the fit.
    TarrayD below, above;
    replicatelimits(reps, n, loessreplicates, 25, 975, below, above);
    lo = TarrayD(n + 1);
    hi = TarrayD(n + 1);
    for (int j = 1; j <= n; ++j) {
        // The upper replicate limit makes the lower bound: a fit of 10 with replicates from 8 to
        // 11 gives lo = 20 - 11 = 9 and hi = 20 - 8 = 12.
        lo[j] = 2 * ys[j] - above[j];
        hi[j] = 2 * ys[j] - below[j];
    }
}

double loesspredict(const TarrayD& xs, const TarrayD& fs, int m, double u) {
    if (m < 2) return fs[1];
    if (u < xs[1]) return fs[1] + (fs[2] - fs[1]) * (u - xs[1]) / (xs[2] - xs[1]);
    if (u > xs[m]) return fs[m - 1] + (fs[m] - fs[m - 1]) * (u - xs[m - 1]) / (xs[m] - xs[m - 1]);
    // Settled here because equal x at the start, say xs[1] = xs[2] = u, would leave k = 2 with an
    // interval of no length.
    if (u == xs[1]) return fs[1];
    int k = 2;
    while (k < m && xs[k] < u) ++k;
    // xs[k - 1] < u <= xs[k], so the interval has a length.
    const double dx = xs[k] - xs[k - 1];
    return fs[k - 1] + (fs[k] - fs[k - 1]) * (u - xs[k - 1]) / dx;
}

TarrayI loessfoldorder(int n) {
    TarrayI perm(n + 1);
    for (int i = 1; i <= n; ++i) perm[i] = i;
    // Entry k trades places with one of 1..k, itself included, and is then settled.
    for (int k = n; k >= 2; --k) {
        const int c = static_cast<int>(uniformdeviate() * k) + 1;
        std::swap(perm[c], perm[k]);
    }
    return perm;
}

double loessoptimize(const TarrayD& x, const TarrayD& y, int n, const TarrayI& perm,
                     const std::function<void(int percent)>& progress, TarrayD& scores) {
    scores = TarrayD(82);
    double best = 0, bestscore = 0;
    bool have = false;
    TarrayD tx, ty, fs, fres;
    SteadyProgress pace(progress);
    for (int v = 1; v <= 81; ++v) {
        const double g = 0.01 * v + 0.14;
        const int percent = static_cast<int>((v - 1) * 100 / 80);
        if (v % 3 == 0) pace.report(percent);
        double score = 0;
        int start = 1;
        for (int fold = 1; fold <= 5; ++fold) {
            // The first n % 5 folds take one point more: n = 12 gives 3, 3, 2, 2, 2.
            const int size = n / 5 + ((n % 5) >= fold ? 1 : 0);
            const int end = start + size - 1;
            const int m = n - size;
            if (size == 0 || m == 0) {
                start = end + 1;
                continue;
            }
            tx = TarrayD(m + 1);
            ty = TarrayD(m + 1);
            int t = 0;
            for (int p = 1; p <= n; ++p) {
                if (p >= start && p <= end) continue;
                ++t;
                tx[t] = x[perm[p]];
                ty[t] = y[perm[p]];
            }
            // The points came in perm order; the smoothing and loesspredict both need ascending x.
            sortvec2(m, tx, ty);
            loesssmooth(tx, ty, m, g, fs, fres);
            double sse = 0;
            for (int p = start; p <= end; ++p) {
                const double e = loesspredict(tx, fs, m, x[perm[p]]) - y[perm[p]];
                sse += e * e;
            }
            score += sse / size;
            start = end + 1;
            pace.step(percent);
        }
        scores[v] = score;
        if (!have || score < bestscore) {
            have = true;
            bestscore = score;
            best = g;
        }
    }
    return best;
}

}  // namespace stelk
