#include "analyses/morphometrics/eigenshapesCompute.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analyses/morphometrics/eigenscale.h"
#include "forms/landmarkcells.h"
#include "numlib/circular.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/pcacommon.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

// An angle brought into [-pi, pi].
inline double turn(double a) { return wrapangle(a, -pi, 2 * pi); }

// The resampling of one polyline. The running sum of the segment lengths
// from point 1 is kept per point, so that each resampling walks the
// polyline once, forward, and still puts every point where a walk from
// point 1 for each target would (the sums are the same additions in the
// same order).
class Resampler {
public:
    Resampler(const TarrayDD& in, int n) : x_(sz(n)), y_(sz(n)), seg_(sz(n), 0.0), cum_(sz(n), 0.0), n_(n) {
        for (int i = 1; i <= n; ++i) {
            x_[static_cast<std::size_t>(i)] = in[i][1];
            y_[static_cast<std::size_t>(i)] = in[i][2];
        }
        for (std::size_t j = 2; j <= static_cast<std::size_t>(n); ++j) {
            const double dx = x_[j] - x_[j - 1], dy = y_[j] - y_[j - 1];
            seg_[j] = std::sqrt(dx * dx + dy * dy);
            cum_[j] = cum_[j - 1] + seg_[j];
        }
    }
    double length() const { return cum_[static_cast<std::size_t>(n_)]; }

    // outN points into ox, oy (from 1).
    void resample(int outN, double totlen, std::vector<double>& ox, std::vector<double>& oy) const {
        ox.resize(sz(outN));
        oy.resize(sz(outN));
        ox[1] = x_[1];
        oy[1] = y_[1];
        if (outN < 2) return;
        const std::size_t last = static_cast<std::size_t>(outN);
        ox[last] = x_[static_cast<std::size_t>(n_)];
        oy[last] = y_[static_cast<std::size_t>(n_)];
        std::size_t j = 1;
        for (std::size_t i = 2; i < last; ++i) {
            const double target = static_cast<double>(i - 1) * totlen / (outN - 1);
            while (cum_[j] < target && j < static_cast<std::size_t>(n_)) ++j;
            const double frac = (target - cum_[j - 1]) / seg_[j];
            ox[i] = x_[j - 1] + frac * (x_[j] - x_[j - 1]);
            oy[i] = y_[j - 1] + frac * (y_[j] - y_[j - 1]);
        }
    }

    // Whether the polyline through the outN points of resample(outN,
    // length()) is longer than threshold, as the sum of its segments
    // would find:
    // the same points, summed in the same order. The sum ends as soon as it
    // has passed threshold (the segments still to come only add), or as
    // soon as not even the whole rest of the path could bring it there: the
    // rest of the polyline joins points of the path in order, so it is no
    // longer than the path between them. The margin keeps rounding from
    // ending a sum that would pass.
    bool longerthan(int outN, double threshold) const {
        const double totlen = length(), margin = 1e-9 * totlen;
        if (outN < 2) return 0.0 > threshold;
        const std::size_t last = static_cast<std::size_t>(outN), n = static_cast<std::size_t>(n_);
        double px = x_[1], py = y_[1], sum = 0;
        std::size_t j = 1;
        for (std::size_t i = 2; i < last; ++i) {
            const double target = static_cast<double>(i - 1) * totlen / (outN - 1);
            while (cum_[j] < target && j < n) ++j;
            const double frac = (target - cum_[j - 1]) / seg_[j];
            const double qx = x_[j - 1] + frac * (x_[j] - x_[j - 1]), qy = y_[j - 1] + frac * (y_[j] - y_[j - 1]);
            const double dx = qx - px, dy = qy - py;
            sum += std::sqrt(dx * dx + dy * dy);
            if (sum > threshold) return true;
            if (sum + (totlen - target) + margin < threshold) return false;
            px = qx;
            py = qy;
        }
        const double dx = x_[n] - px, dy = y_[n] - py;
        sum += std::sqrt(dx * dx + dy * dy);
        return sum > threshold;
    }

private:
    std::vector<double> x_, y_, seg_, cum_;
    int n_;
};

// Outline r of the selection as a point list.
TarrayDD outlineof(const Tmyarray& data, int r, int N2) {
    TarrayDD o(sz(N2), 3, 0.0);
    for (int i = 1; i <= N2; ++i) {
        o[i][1] = data.arr[r][2 * i - 1];
        o[i][2] = data.arr[r][2 * i];
    }
    return o;
}

// The sum over the angles of their variances across the outlines (divisor M
// - 1): the total variance a PCA of them would share out.
double anglevariance(const TarrayDD& a, int M, int Nang) {
    double total = 0;
    for (int j = 1; j <= Nang; ++j) {
        double mean = 0;
        for (int i = 1; i <= M; ++i) mean += a[i][j];
        mean /= M;
        double ss = 0;
        for (int i = 1; i <= M; ++i) ss += (a[i][j] - mean) * (a[i][j] - mean);
        total += ss / (M - 1);
    }
    return total;
}

}  // namespace

double outlinelength(const TarrayDD& outlin, int N) {
    double L = 0;
    for (int i = 2; i <= N; ++i) {
        const double dx = outlin[i][1] - outlin[i - 1][1], dy = outlin[i][2] - outlin[i - 1][2];
        L += std::sqrt(dx * dx + dy * dy);
    }
    return L;
}

void makeinterp(const TarrayDD& inoutlin, TarrayDD& outoutlin, int inN, int outN, double totlen) {
    std::vector<double> x, y;
    Resampler(inoutlin, inN).resample(outN, totlen, x, y);
    outoutlin = TarrayDD(sz(outN), 3, 0.0);
    for (int i = 1; i <= outN; ++i) {
        outoutlin[i][1] = x[static_cast<std::size_t>(i)];
        outoutlin[i][2] = y[static_cast<std::size_t>(i)];
    }
}

double stepdirection(double px, double py, double qx, double qy) {
    if (qx == px) return qy > py ? pi / 2 : -pi / 2;
    return std::atan2(qy - py, qx - px);
}

void computephi(const TarrayDD& outlin, TarrayDD& ar, int N, int M, int Nang) {
    auto wrap = [N](int i) { return i > N ? i - N : i; };
    for (int i = 1; i <= Nang; ++i) {
        const int a = i, b = wrap(i + 1), c = wrap(i + 2);
        const double d1 = stepdirection(outlin[a][1], outlin[a][2], outlin[b][1], outlin[b][2]);
        const double d2 = stepdirection(outlin[b][1], outlin[b][2], outlin[c][1], outlin[c][2]);
        ar[M][i] = turn(d2 - d1);
    }
}

int eigenshapepoints(const TarrayDD& outlin, int N2) {
    // The fewest points (from 3) whose resampled polyline keeps 99 % of the
    // outline's length, trying every count in turn: the kept length need
    // not grow with the count.
    const Resampler walk(outlin, N2);
    const double threshold = 0.99 * walk.length();
    int n = 3;
    while (n < N2 && !walk.longerthan(n, threshold)) ++n;
    return n;
}

void checkeigenshapes(const Tmyarray& data) {
    const int M = data.numrows, N = data.numcolumns;
    if (N < 20) throw StelkError("At least 20 columns required (10 x,y pairs)");
    if (N % 2 != 0) throw StelkError("Even number of columns required (x/y)");
    if (M < 2) throw StelkError("At least two rows required");
    if (N > 10000) throw StelkError("PCA handles maximum 10,000 columns");
    refusemissingcells(data.arr, M, N, data.rownames, data.colnames);
    // An outline without length has no direction to resample along; one
    // whose length leaves the range of doubles has no points to resample.
    for (int r = 1; r <= M; ++r) {
        const double L = outlinelength(outlineof(data, r, N / 2), N / 2);
        if (!std::isfinite(L)) throw StelkError(toolargemessage);
        if (!(L > 0)) throw StelkError("Outline of zero length, row " + nameof(data.rownames, r));
    }
}

EigenshapesResult computeEigenshapes(const Tmyarray& data, const EigenshapesOptions& options,
                                     const std::function<void(int percent)>& progress) {
    auto step = [&progress](int percent) {
        if (progress) progress(percent);
    };
    checkeigenshapes(data);
    EigenshapesResult r;
    const int M = r.M = data.numrows;
    const int N2 = r.N2 = data.numcolumns / 2;

    // The outlines are independent of each other: spread over the cores.
    std::vector<int> points(sz(M), 0);
    parallelfor(M, [&](int k) { points[static_cast<std::size_t>(k) + 1] = eigenshapepoints(outlineof(data, k + 1, N2), N2); });
    r.max = *std::max_element(points.begin() + 1, points.end());
    r.Nang = options.closed ? r.max : r.max - 2;
    step(20);

    Tmyarray angles;
    angles.numrows = M;
    angles.numcolumns = r.Nang;
    angles.arr = TarrayDD(sz(M), sz(r.Nang), 0.0);
    parallelfor(M, [&](int k) {
        const TarrayDD o = outlineof(data, k + 1, N2);
        TarrayDD res;
        makeinterp(o, res, N2, r.max, outlinelength(o, N2));
        computephi(res, angles.arr, r.max, k + 1, r.Nang);
    });
    step(40);
    angles.rownames = data.rownames;
    angles.rowsymbols = data.rowsymbols;
    for (int j = 1; j <= r.Nang; ++j) angles.colnames.push_back(std::to_string(j));
    angles.rowcolors = data.rowcolors;
    angles.group1nums = data.group1nums;
    angles.group1names = data.group1names;
    angles.numgroups1 = data.numgroups1;

    // Turning angles do not change when an outline is moved, scaled or
    // turned: outlines that differ only so leave the angles' variance at the
    // level of the resampling's rounding, and a PCA of that would describe
    // nothing but noise. No variance at all (identical outlines, up to the
    // rounding of their mean) is the PCA's own "Total variance is zero".
    const double total = anglevariance(angles.arr, M, r.Nang);
    if (!negligiblevariance(total, angles.arr, M, r.Nang) && total <= noshapevariation * r.Nang) {
        nlmessage(noshapemessage);
        r.err = 1;
        return r;
    }

    ShapePcaOptions o;
    o.groups = options.groups;
    o.bootn = 0;
    r.pca = computeShapePca(angles, o);
    r.err = r.pca.err;
    return r;
}

void eigenshapeoutline(const EigenshapesResult& r, int k, double s, bool scaled, TarrayD& x, TarrayD& y) {
    const int n = r.Nang;
    x = TarrayD(sz(n), 0.0);
    y = TarrayD(sz(n), 0.0);
    const double f = scaled ? root(r.pca.d[static_cast<std::size_t>(k)]) : 1;
    double heading = 0;
    for (int i = 1; i < n; ++i) {
        x[static_cast<std::size_t>(i + 1)] = x[static_cast<std::size_t>(i)] + std::cos(heading);
        y[static_cast<std::size_t>(i + 1)] = y[static_cast<std::size_t>(i)] + std::sin(heading);
        heading += turn(s * r.pca.V[i][k] * f + r.pca.meanshape[static_cast<std::size_t>(i)]);
    }
}

}  // namespace stelk
