#include "graph/grboxplot.h"

#include <algorithm>
#include <cmath>

#include "graph/grlines.h"
#include "graph/grsymbols.h"
#include "numlib/vecstat.h"

namespace stelk {

double boxquartile(const TarrayD& sorted, int n, double p, int method) {
    const double q = (n + 1) * p;
    if (method == boxquartilesInterpolated) {
        const int k = static_cast<int>(q);
        const double f = q - k;
        if (k >= n) return sorted[n];
        if (k == 0) return sorted[1];
        return sorted[k] + (sorted[k + 1] - sorted[k]) * f;
    }
    // nearbyint rounds half to even under the default rounding mode.
    int k = static_cast<int>(std::nearbyint(q));
    if (k > n) k = n;
    if (k < 1) k = 1;
    return sorted[k];
}

namespace {

// True when sample[1..n] is as sortvec leaves it: ascending, no NaN, and no
// +0 before a -0.
bool inorder(const TarrayD& sample, int n) {
    for (int i = 1; i <= n; ++i) {
        const double v = sample[i];
        if (std::isnan(v)) return false;
        if (i == 1) continue;
        const double u = sample[i - 1];
        if (v < u || (v == 0 && u == 0 && std::signbit(v) && !std::signbit(u))) return false;
    }
    return true;
}

// The outliers of sorted[1..n] for the fences lf and uf: the values below lf
// take places 1..below, those above uf places above + 1..n. Found by
// bisection, as the values are in order: a box of a hundred million ranks
// costs no pass over them.
struct Toutside {
    int below = 0, above = 0;
};
Toutside outside(const TarrayD& sorted, int n, double lf, double uf) {
    const double* first = sorted.storage().data() + 1;
    const double* last = first + n;
    Toutside o;
    o.below = static_cast<int>(std::partition_point(first, last, [lf](double v) { return v < lf; }) - first);
    o.above = static_cast<int>(std::partition_point(first, last, [uf](double v) { return !(v > uf); }) - first);
    return o;
}

}  // namespace

void plotboxplot(grcontext& g, TarrayD& sample, double position, double width, int method, bool notch,
                 bool outliers, bool horizontal, TColor boxcolour, std::vector<bool>& outlierflags) {
    const int n = static_cast<int>(sample.count());
    if (n == 0) return;
    if (outlierflags.size() < static_cast<std::size_t>(n) + 1) outlierflags.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) outlierflags[i] = false;
    if (!inorder(sample, n)) sortvec(n, sample);
    const Tboxfences f = plotsortedboxplot(g, sample, position, width, method, notch, outliers, horizontal, boxcolour);
    if (!outliers) return;
    const Toutside o = outside(sample, n, f.lower, f.upper);
    for (int i = 1; i <= o.below; ++i) outlierflags[i] = true;
    for (int i = o.above + 1; i <= n; ++i) outlierflags[i] = true;
}

Tboxfences plotsortedboxplot(grcontext& g, const TarrayD& sample, double position, double width, int method,
                             bool notch, bool outliers, bool horizontal, TColor boxcolour) {
    const int n = static_cast<int>(sample.count());
    Tboxfences fences;
    if (n == 0) return fences;
    const double q1 = boxquartile(sample, n, 0.25, method);
    const double q2 = boxquartile(sample, n, 0.5, method);
    const double q3 = boxquartile(sample, n, 0.75, method);

    // (position, value) in world coordinates of the graph.
    auto wx = [&](double pos, double val) { return horizontal ? val : pos; };
    auto wy = [&](double pos, double val) { return horizontal ? pos : val; };
    auto line = [&](double p1, double v1, double p2, double v2) {
        addline(g, wx(p1, v1), wy(p1, v1), wx(p2, v2), wy(p2, v2), 2, colBlack, dashstyle::Solid, -1);
    };

    double lw = sample[1], uw = sample[n];
    if (outliers) {
        const double r = q3 - q1;
        const double r15 = 1.5 * r;
        fences.upper = q3 + r15;
        fences.lower = q1 - r15;
        const double uf3 = q3 + 2 * r15, lf3 = q1 - 2 * r15;
        const Toutside o = outside(sample, n, fences.lower, fences.upper);
        // The whiskers end at the last values inside the fences (at the
        // extreme value when none is).
        uw = sample[std::max(o.above, 1)];
        lw = sample[std::min(o.below + 1, n)];
        auto mark = [&](double v, bool far) {
            if (far) addstar(g, wx(position, v), wy(position, v), 1, colBlack);
            else addcircle(g, wx(position, v), wy(position, v), 1, colBlack);
        };
        for (int i = 1; i <= o.below; ++i) mark(sample[i], sample[i] < lf3);
        for (int i = o.above + 1; i <= n; ++i) mark(sample[i], sample[i] > uf3);
    }
    if (uw <= q3) uw = q3;
    if (lw >= q1) lw = q1;

    double lo = q1, hi = q3;
    if (notch) {
        const double h = 1.58 * (q3 - q1) / std::sqrt(static_cast<double>(n));
        lo = q2 - h;
        if (lo < q1) lo = q1;
        hi = q2 + h;
        if (hi > q3) hi = q3;
    }

    const double p = position, w = width;
    line(p - 0.1 * w, lw, p + 0.1 * w, lw);
    line(p - 0.1 * w, uw, p + 0.1 * w, uw);
    const double m = notch ? 0.125 * w : 0.25 * w;
    line(p - m, q2, p + m, q2);
    line(p, q3, p, uw);
    line(p, q1, p, lw);

    if (!notch) {
        addrec(g, wx(p - 0.25 * w, q1), wy(p - 0.25 * w, q1), wx(p + 0.25 * w, q3), wy(p + 0.25 * w, q3), 1,
               boxcolour, false, false);
        return fences;
    }
    const double outline[10][2] = {{p - 0.25 * w, q3}, {p + 0.25 * w, q3},  {p + 0.25 * w, hi},
                                   {p + 0.125 * w, q2}, {p + 0.25 * w, lo}, {p + 0.25 * w, q1},
                                   {p - 0.25 * w, q1},  {p - 0.25 * w, lo}, {p - 0.125 * w, q2},
                                   {p - 0.25 * w, hi}};
    std::vector<double> px(10), py(10);
    for (int i = 0; i < 10; ++i) {
        px[i] = wx(outline[i][0], outline[i][1]);
        py[i] = wy(outline[i][0], outline[i][1]);
    }
    grobject o;
    o.tag = 0;
    o.Color = colBlack;
    o.style = dashstyle::Solid;
    o.fillColor = boxcolour;
    o.otyp = otype::Polygon;
    o.pointlistx = makepointlist(std::move(px));
    o.pointlisty = makepointlist(std::move(py));
    g.grobjects.push_back(std::move(o));
    return fences;
}

}  // namespace stelk
