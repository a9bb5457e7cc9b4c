#include "graph/grhistogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "numlib/histclass.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// The lower and upper quartile as the density rules take them: the entries
// c[floor(0.25n + 1)] and c[floor(0.75n + 1)] of the ascending c[1..n].
void ruleofthumbquartiles(const TarrayD& c, int n, double& q1, double& q3) {
    q1 = c[static_cast<std::size_t>(0.25 * n + 1)];
    q3 = c[static_cast<std::size_t>(0.75 * n + 1)];
}

// A curve of 201 points closed along the baseline, in palette colour k.
void addcurve(grcontext& g, std::vector<double> x, std::vector<double> y, double sign, bool horizontal,
              TColor colour) {
    for (double& v : y) v *= sign;
    y.front() = 0;
    y.back() = 0;
    grobject o;
    o.tag = 2;
    o.Color = colour;
    o.style = dashstyle::Solid;
    o.fillColor = 0;
    o.otyp = otype::Polygon;
    o.pointlistx = makepointlist(horizontal ? std::move(y) : std::move(x));
    o.pointlisty = makepointlist(horizontal ? std::move(x) : std::move(y));
    g.grobjects.push_back(std::move(o));
}

}  // namespace

int histbins(const TarrayD& sample) {
    TarrayD c(1);
    for (std::size_t i = 1; i < sample.length(); ++i)
        if (!ismissing(sample[i])) c.storage().push_back(sample[i]);
    const int n = static_cast<int>(c.count());
    if (n == 0) return 2;
    sortvec(n, c);
    double q1, q3;
    ruleofthumbquartiles(c, n, q1, q3);
    double s = stdevvec(c);
    const double a = (q3 - q1) / 1.349;
    if (a <= s) s = a;
    const double h = 3.49 * s * std::pow(static_cast<double>(n), -1.0 / 3.0);
    if (h == 0) return 2;
    const double k = std::nearbyint((c[n] - c[1]) / h);  // half to even
    // A range that overflows, or a spread that underflows, gives no count
    // an int can hold: the fewest bins for NaN, a cap for the rest.
    if (!(k >= 2)) return 2;
    return k > 1e6 ? 1000000 : static_cast<int>(k);
}

double kernelbandwidth(const TarrayD& sample) {
    const int n = static_cast<int>(sample.count());
    if (n == 0) return 0;
    TarrayD c = sample;
    sortvec(n, c);
    double q1, q3;
    ruleofthumbquartiles(c, n, q1, q3);
    const double a = (q3 - q1) / 1.34;
    const double s = stdevvec(sample);
    const double spread = (s < a || a == 0) ? s : a;
    return 0.9 * spread * std::pow(static_cast<double>(n), -0.2);
}

namespace {

// The bars of the classes e[i]..e[i + 1] with count[i] values, i = 1..bins.
void addhistogrambars(grcontext& g, const std::vector<double>& e, const std::vector<long long>& count, TColor colour,
                      double offset, double sign, bool horizontal) {
    for (std::size_t i = 1; i < count.size(); ++i) {
        if (count[i] == 0) continue;
        const double c = static_cast<double>(count[i]) * sign;
        if (horizontal)
            addrec(g, 0, e[i] + offset, c, e[i + 1] + offset, 1, colour, true, false);
        else
            addrec(g, e[i] + offset, c, e[i + 1] + offset, 0, 1, colour, true, false);
    }
}

}  // namespace

void plothistogramcounts(grcontext& g, const std::vector<long long>& count, double lower, double upper,
                         TColor colour) {
    const int bins = static_cast<int>(count.size()) - 1;
    if (lower == upper) {
        showError("No spread in data");
        return;
    }
    if (lower > upper || bins < 1) return;
    const double w = (upper - lower) / bins;
    std::vector<double> e(static_cast<std::size_t>(bins) + 2);
    for (int i = 1; i <= bins + 1; ++i) e[static_cast<std::size_t>(i)] = lower + (i - 1) * w;
    addhistogrambars(g, e, count, colour, 0, 1, false);
}

void plothistogram(grcontext& g, const TarrayD& sample, int k, int groups, TColor colour, int bins,
                   double& lower, double& upper, bool normal, bool kernel, bool horizontal, bool intervals,
                   bool mirror) {
    const std::vector<TColor> palette = getpalette(groups, g.discretecolorscheme);
    // k must be below g whenever the palette is used; black rather than a
    // foreign colour when a caller breaks that.
    const TColor groupcolour = k >= 0 && static_cast<std::size_t>(k) < palette.size() ? palette[k] : colBlack;

    std::vector<double> values;
    values.reserve(sample.count());
    for (std::size_t i = 1; i < sample.length(); ++i)
        if (!ismissing(sample[i])) values.push_back(sample[i]);
    const int n = static_cast<int>(values.size());

    if (lower >= MISSING) {
        lower = MISSING;
        for (double v : values) lower = std::min(lower, v);
    }
    if (upper >= MISSING) {
        upper = -MISSING;
        for (double v : values) upper = std::max(upper, v);
    }
    const double a = lower, b = upper;
    if (a == b) {
        showError("No spread in data");
        return;
    }
    if (a > b || bins < 1) return;

    const double sign = mirror ? -1 : 1;
    const double w = (b - a) / bins;
    const double offset = mirror ? 0 : k * 0.2 * w / groups;
    std::vector<double> e(static_cast<std::size_t>(bins) + 2);
    for (int i = 1; i <= bins + 1; ++i) e[i] = a + (i - 1) * w;

    // Only values inside [a, b] are counted; b itself belongs to the last bin.
    std::vector<long long> count(static_cast<std::size_t>(bins) + 1, 0);
    int counted = 0;
    for (double v : values) {
        const int j = histogramclass(v, a, b, bins);
        if (j == 0) continue;
        ++count[static_cast<std::size_t>(j)];
        ++counted;
    }

    if (colour == 0) colour = groupcolour;
    addhistogrambars(g, e, count, colour, offset, sign, horizontal);

    const double lo = 1.2 * a - 0.2 * b, hi = 1.2 * b - 0.2 * a;

    if (intervals) {
        for (int i = 1; i <= bins; ++i) {
            const double c = count[i];
            double l = 0, u = n;
            if (c != 0) {
                const double f1 = finv(2 * c, 2 * (n - c + 1), 0.975);
                l = n / (1 + (n - c + 1) / (c * f1));
            }
            if (c != n) {
                const double f2 = finv(2 * (c + 1), 2 * (n - c), 0.025);
                u = n / (1 + (n - c) / ((c + 1) * f2));
            }
            const double centre = (e[i] + e[i + 1]) / 2 + offset;
            if (horizontal)
                addhoribarline(g, l * sign, u * sign, centre, 1, colBlack, dashstyle::Solid);
            else
                addvertbarline(g, l * sign, u * sign, centre, 1, colBlack, dashstyle::Solid);
        }
    }

    if (normal) {
        const double mu = meanvec(sample), var = variancevec(sample);
        if (var != 0) {
            std::vector<double> x(201), y(201);
            const double norm = std::sqrt(1 / (2 * std::numbers::pi * var));
            for (int j = 0; j <= 200; ++j) {
                x[j] = lo + j * (hi - lo) / 200;
                y[j] = norm * std::exp(-(x[j] - mu) * (x[j] - mu) / (2 * var)) * w * n;
            }
            addcurve(g, std::move(x), std::move(y), sign, horizontal, groupcolour);
        }
    }

    if (kernel) {
        const double h = kernelbandwidth(sample);
        if (h != 0 && n > 0) {
            const double t = counted * w;
            const double scale = t / (h * n * std::sqrt(2 * std::numbers::pi));
            std::vector<double> x(201), y(201);
            for (int j = 0; j <= 200; ++j) {
                x[j] = (lo - 3 * h) + j * ((hi + 6 * h) - lo) / 200;
                double s = 0;
                for (double v : values) {
                    const double z = (x[j] - v) / h;
                    s += std::exp(-0.5 * z * z);
                }
                y[j] = scale * s;
            }
            addcurve(g, std::move(x), std::move(y), sign, horizontal, groupcolour);
        }
    }
}

void numbercounts(grcontext& g, bool counts, bool horizontal) {
    g.wholex = counts && horizontal;
    g.wholey = counts && !horizontal;
}

void autoscalehistogram(grcontext& g, bool horizontal, bool xflag, bool yflag) {
    autoscale(g, xflag, yflag);
    // The bars' reach along the bins' axis and along the counts' axis.
    auto reach = [&g](bool vertical, double& lo, double& hi) {
        const bool log = vertical ? g.logy : g.logx;
        lo = HUGE_VAL;
        hi = -HUGE_VAL;
        for (const grobject& o : g.grobjects) {
            if (o.otyp != otype::Rec || o.tag < 0 || o.tag > 3) continue;
            for (double v : vertical ? std::array{o.y1, o.y2} : std::array{o.x1, o.x2}) {
                if (log && !(v > 0)) continue;  // drawn at the axis's end, not a value
                if (log) v = std::log10(v);
                if (!std::isfinite(v)) continue;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        return log;
    };
    double lo = 0, hi = 0;
    reach(horizontal, lo, hi);
    keepclearofframe(g, horizontal, lo, hi);
    // The counts' axis keeps room beyond the tallest bar, the bars still
    // standing on 0: a count just under a round end (79 of 80) stood a hair
    // below the frame and read as cut by it.
    const bool logcounts = reach(!horizontal, lo, hi);
    keepclearofframe(g, !horizontal, lo, hi, !logcounts);
}

}  // namespace stelk
