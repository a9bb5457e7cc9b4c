/*
 * Fits smoothing splines to weighted points and repeats such fits to pick a smoothing factor or to
 * get bootstrap limits. fitspline needs sorted, distinct x, which mergeties makes from raw points;
 * crossvalidate expects points already in that form, while splinebootstrap merges each replicate
 * itself. Both loops refill one SplineCurve, so a fit has to be evaluated before the next one
 * overwrites it. Slot 0 of the arrays is unused, hence sizes of n + 1.
 */
#include "analyses/fitting/deboorCompute.h"

#include <cmath>

#include "numlib/curveboot.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"

namespace stelk {

void fitspline(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, double sf, SplineCurve& curve) {
    curve.n = n;
    curve.a = TarrayDD(n + 2, 5);
    // The bound grows with the square of sf: 0.5 on 20 points gives 0.25 * 20 = 5.
    curve.d.smooth(x, y, dy, n, sf * sf * n, curve.a);
    curve.coef = splinecoefs(curve.a, n);
    curve.brk = TarrayD(n + 1);
    for (int i = 1; i <= n; ++i) curve.brk[i] = x[i];
    curve.d.ilo = 1;
}

int mergeties(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, TarrayD& xred, TarrayD& yred,
              TarrayD& dyred, TarrayD& indred) {
    TarrayD sx(n + 1), ind(n + 1);
    for (int i = 1; i <= n; ++i) {
        sx[i] = x[i];
        ind[i] = i;
    }
    sortvec2(n, sx, ind);
    xred = TarrayD(n + 1);
    yred = TarrayD(n + 1);
    dyred = TarrayD(n + 1);
    indred = TarrayD(n + 1);
    int m = 0;
    int i = 1;
    while (i <= n) {
        double sw = 0, swy = 0;
        int first = static_cast<int>(ind[i]);
        int j = i;
        for (; j <= n && sx[j] == sx[i]; ++j) {
            const int k = static_cast<int>(ind[j]);
            // Needs a nonzero dy. Points at one x with y 2 and 4 and dy 1 and 0.5 weigh 1 and 4:
            // the merged y is 18 / 5 = 3.6 and its dy 1 / sqrt(5), about 0.447.
            const double w = 1 / (dy[k] * dy[k]);
            sw += w;
            swy += w * y[k];
        }
        ++m;
        xred[m] = sx[i];
        yred[m] = swy / sw;
        dyred[m] = 1 / std::sqrt(sw);
        indred[m] = first;
        i = j;
    }
    return m;
}

double crossvalidate(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, bool mono,
                     const std::function<void(int percent)>& progress) {
    double best = -1, bestscore = 0;
    bool have = false;
    TarrayD rx(n), ry(n), rdy(n);
    SplineCurve c;
    SteadyProgress pace(progress);
    for (int k = 0; k <= 400; ++k) {
        const double sf = 0.025 * k;
        if (k % 20 == 0) pace.report(k / 4);
        double sum = 0;
        bool rejected = false;
        // The end points stay in, since predicting them would mean extrapolating. With n = 2 the
        // loop is empty, each score is 0 and the first factor, 0, wins.
        for (int i = 2; i <= n - 1 && !rejected; ++i) {
            int m = 0;
            for (int j = 1; j <= n; ++j) {
                if (j == i) continue;
                ++m;
                rx[m] = x[j];
                ry[m] = y[j];
                rdy[m] = dy[j];
            }
            fitspline(rx, ry, rdy, n - 1, sf, c);
            pace.step(k / 4);
            // The reduced fit has n - 1 points, so n - 2 pieces. One bad fit discards the whole
            // factor.
            if (c.d.err != 0 || (mono && !monotone(c.brk, c.coef, n - 2))) {
                rejected = true;
                break;
            }
            const double e = c.value(x[i]) - y[i];
            sum += e * e;
        }
        if (rejected) continue;
        const double score = std::sqrt(sum);
        if (!have || score < bestscore) {
            have = true;
            bestscore = score;
            best = sf;
        }
    }
    return best;
}

bool splinebootstrap(const SplineBootInput& in, Tgasdev& gauss, const std::function<bool(double&)>& readfactor,
                     const std::function<void(int percent)>& progress, SplineBootResult& out) {
    const int B = splinereplicates;
    const int n = in.npoints;
    const int ni = in.ninterp;
    TarrayDD interps(ni + 1, B + 1), diffs(ni + 1, B + 1), bands(51, B + 1);
    out.confx = TarrayD(51);
    for (int c = 1; c <= 50; ++c) out.confx[c] = in.xfirst + (c - 1) * (in.xlast - in.xfirst) / 49;
    TarrayD xs(n + 1), ys(n + 1), ws(n + 1), ind(n + 1);
    TarrayD xr, yr, dyr, indr;
    SplineCurve c;
    SteadyProgress pace(progress);
    int r = 1, attempts = 0;
    // r advances only after a success, so a failed attempt has its column r filled by the next
    // one.
    while (r <= B && attempts < 2 * B) {
        const int percent = static_cast<int>((r - 1) * 100 / B);
        if (r % 200 == 0) pace.report(percent);
        else pace.step(percent);
        ++attempts;
        for (int k = 1; k <= n; ++k) {
            if (in.ncols >= 6) {
                // A nonzero dx2 makes dx1 and dx2 the ends of a uniform range; with dx2 = 0, dx1
                // is the standard deviation of a normal shift around x.
                xs[k] = in.dx2[k] != 0 ? in.dx1[k] + rtlRandom() * (in.dx2[k] - in.dx1[k]) : in.x[k] + in.dx1[k] * gauss.next();
            } else {
                xs[k] = in.x[k];
            }
            // The second error sets only the size of the noise; the fit is still weighted by dy.
            const double e = in.ncols >= 7 ? in.dy2[k] : in.dy[k];
            ys[k] = in.y[k] + e * gauss.next();
            ws[k] = in.dy[k];
        }
        double sf = 0;
        if (!readfactor(sf) || !(sf > -1)) continue;
        // Equal x values in a replicate would give intervals of zero length;
        // they are merged as the main fit merges them.
        const int m = mergeties(xs, ys, ws, n, xr, yr, dyr, indr);
        if (m < 2) continue;
        fitspline(xr, yr, dyr, m, sf, c);
        c.d.ilo = 1;
        for (int j = 1; j <= ni; ++j) interps[j][r] = c.value(in.interpx[j]);
        // Taken within one replicate, so their limits keep the correlation between neighbouring
        // values, which the limits of the values alone would lose.
        for (int j = 1; j <= ni - 1; ++j) diffs[j][r] = interps[j + 1][r] - interps[j][r];
        c.d.ilo = 1;
        for (int q = 1; q <= 50; ++q) bands[q][r] = c.value(out.confx[q]);
        ++r;
    }
    if (r <= B) return false;
    const int lopos = static_cast<int>(B * 0.025), hipos = static_cast<int>(B * 0.975);
    replicatelimits(interps, ni, B, lopos, hipos, out.interplo, out.interphi);
    replicatelimits(diffs, std::max(ni - 1, 0), B, lopos, hipos, out.difflo, out.diffhi);
    replicatelimits(bands, 50, B, lopos, hipos, out.conflo, out.confhi);
    return true;
}

}  // namespace stelk
