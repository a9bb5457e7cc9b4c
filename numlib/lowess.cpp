/*
 * Smooths a scatter by local straight-line fits, repeated with outliers down-weighted. lowess
 * slides a window along the ascending x, calls lowest at selected points and interpolates between
 * them; the residuals of one pass give the rw that the next pass multiplies into its weights.
 * Until a pass has fitted its points, res serves as the weight buffer of lowest and holds no
 * residuals.
 */
#include "numlib/lowess.h"

#include <algorithm>
#include <cmath>

#include "numlib/vecstat.h"

namespace stelk {

void lowest(const TarrayD& x, const TarrayD& y, int n, double xs, double& ys, int nleft, int nright, TarrayD& w,
            bool userw, const TarrayD& rw, bool& ok) {
    const double range = x[n] - x[1];
    const double h = std::max(xs - x[nleft], x[nright] - xs);
    const double h9 = 0.999 * h, h1 = 0.001 * h;
    double a = 0;
    int j = nleft;
    while (j <= n) {
        w[j] = 0;
        const double r = std::fabs(x[j] - xs);
        if (r <= h9) {
            if (r <= h1) {
                w[j] = 1;
            } else {
                // Halfway out, r = h / 2 gives (1 - 0.125)^3, about 0.67.
                const double q = r / h;
                const double t = 1 - q * q * q;
                w[j] = t * t * t;
            }
            if (userw) w[j] *= rw[j];
            a += w[j];
        } else if (x[j] > xs) {
            break;
        }
        ++j;
    }
    const int nrt = j - 1;
    if (a <= 0) {
        ok = false;
        return;
    }
    ok = true;
    for (j = nleft; j <= nrt; ++j) w[j] /= a;
    if (h > 0) {
        a = 0;
        for (j = nleft; j <= nrt; ++j) a += w[j] * x[j];
        double b = xs - a;
        double c = 0;
        for (j = nleft; j <= nrt; ++j) c += w[j] * (x[j] - a) * (x[j] - a);
        // Where x hardly spreads, the slope is poorly determined and ys stays the weighted mean.
        if (std::sqrt(c) > 0.001 * range) {
            b /= c;
            // Folds the slope into the weights: points at 0 and 2 with weights 0.5 and xs = 0.5
            // give a = 1, c = 1, b = -0.5 and new weights 0.75 and 0.25, which yield the line's
            // value at xs.
            for (j = nleft; j <= nrt; ++j) w[j] *= b * (x[j] - a) + 1;
        }
    }
    ys = 0;
    for (j = nleft; j <= nrt; ++j) ys += w[j] * y[j];
}

void lowess(const TarrayD& x, const TarrayD& y, int n, double f, int nsteps, double delta, TarrayD& ys, TarrayD& rw,
            TarrayD& res, const std::function<void(double fraction)>& progress) {
    if (n < 1) return;
    if (n < 2) {
        ys[1] = y[1];
        return;
    }
    // f n is limited at both ends before the cast (an f that is not a
    // number gives n; a span typed below zero, however far, gives 2).
    const double fn = f * n;
    const int ns = fn < 2 ? 2 : fn < n ? static_cast<int>(fn) : n;
    for (int it = 1; it <= nsteps + 1; ++it) {
        int nleft = 1, nright = ns, last = 0, i = 1, fits = 0;
        do {
            // A report every 2^16 points of the windows fitted.
            if (progress && ++fits % std::max(1, 65536 / ns) == 0) progress((it - 1 + static_cast<double>(i) / n) / (nsteps + 1));
            // With x = 1, 2, 3, 4, 5, ns = 3 and i = 3 the window 1..3 moves once, to 2..4: 2 > 1,
            // but then 1 < 2.
            while (nright < n && x[i] - x[nleft] > x[nright + 1] - x[i]) {
                ++nleft;
                ++nright;
            }
            bool ok = false;
            lowest(x, y, n, x[i], ys[i], nleft, nright, res, it > 1, rw, ok);
            if (!ok) ys[i] = y[i];
            if (last < i - 1) {
                const double denom = x[i] - x[last];
                for (int j = last + 1; j <= i - 1; ++j) {
                    const double alpha = (x[j] - x[last]) / denom;
                    ys[j] = alpha * ys[i] + (1 - alpha) * ys[last];
                }
            }
            last = i;
            const double cut = x[last] + delta;
            for (i = last + 1; i <= n; ++i) {
                if (x[i] > cut) break;
                // Tied points share one fit, which also keeps denom above zero.
                if (x[i] == x[last]) {
                    ys[i] = ys[last];
                    last = i;
                }
            }
            // Goes back to the last point within delta, but at least one past last so that the
            // loop advances. With x = 1, 1.2, 1.4, 2 and delta = 0.5 the third point is fitted
            // next and the second interpolated.
            i = std::max(last + 1, i - 1);
        } while (last < n);
        for (int k = 1; k <= n; ++k) res[k] = y[k] - ys[k];
        if (it > nsteps) break;
        for (int k = 1; k <= n; ++k) rw[k] = std::fabs(res[k]);
        sortvec(n, rw);
        const int m1 = n / 2 + 1, m2 = n - m1 + 1;
        // The two middle ranks (6 and 5 for n = 10, 5 twice for n = 9) make cmad six medians. If
        // it is 0, the c1 and c9 tests settle each weight before the division.
        const double cmad = 3 * (rw[m1] + rw[m2]);
        const double c9 = 0.999 * cmad, c1 = 0.001 * cmad;
        for (int k = 1; k <= n; ++k) {
            const double r = std::fabs(res[k]);
            if (r <= c1) {
                rw[k] = 1;
            } else if (r > c9) {
                rw[k] = 0;
            } else {
                const double q = r / cmad;
                rw[k] = (1 - q * q) * (1 - q * q);
            }
        }
    }
}

}  // namespace stelk
