#include "graph/grmapping.h"

#include <cmath>
#include <limits>

namespace stelk {

int rightmargin(const grcontext& g) { return g.xmargin == g.laidxmargin ? g.laidrightmargin : g.xmargin; }
int bottommargin(const grcontext& g) { return g.ymargin == g.laidymargin ? g.laidbottommargin : g.ymargin; }

void fitscale(grcontext& g) {
    const int bw = g.bitmap ? g.bitmap->width() : 0;
    const int bh = g.bitmap ? g.bitmap->height() : 0;
    double w = bw - static_cast<double>(g.xmargin) - rightmargin(g);
    if (w <= 0) w = 1;
    double h = bh - static_cast<double>(g.ymargin) - bottommargin(g);
    if (h <= 0) h = 1;
    g.height = h;
    g.width = w;
    // A span between ends near the largest numbers overflows; halved, the
    // ends give the same scale without it.
    auto scale = [](double pixels, double start, double end) {
        const double span = end - start;
        return std::isfinite(span) ? pixels / span : (pixels / 2) / (end / 2 - start / 2);
    };
    if (g.xscaleend != g.xscalestart) g.scalex = scale(w, g.xscalestart, g.xscaleend);
    if (g.yscaleend != g.yscalestart) g.scaley = scale(h, g.yscalestart, g.yscaleend);
}

double pow10single(int e) { return static_cast<double>(static_cast<float>(std::pow(10.0, e))); }

mantissaexp mantexp(double x) {
    // A non-finite value would scale forever.
    if (!std::isfinite(x)) return {0, 0};
    double m = x;
    int e = 0;
    while (std::fabs(m) >= 10) {
        m = m * 0.1;
        ++e;
    }
    if (m != 0) {
        while (std::fabs(m) < 1) {
            m = m * 10;
            --e;
        }
    }
    return {m, e};
}

void alignexponents(mantissaexp& a, mantissaexp& b) {
    while (b.e > a.e) {
        a.m = a.m * 0.1;
        ++a.e;
    }
    while (a.e > b.e) {
        b.m = b.m * 0.1;
        ++b.e;
    }
}

// Not a number for a value a logarithmic axis cannot show: such a point has
// no place, so the drawers leave it out (isoutside) and the ranges ignore it,
// rather than draw it far below the others and stretch the axis to reach it.
double safelog10(double x) { return x > 0 ? std::log10(x) : std::numeric_limits<double>::quiet_NaN(); }

namespace {

// (a - b) * s, also where a - b overflows (a range across the whole span of
// the numbers, whose scale is tiny).
double scaled(double a, double b, double s) {
    const double d = a - b;
    return std::isfinite(d) ? d * s : a * s - b * s;
}

}  // namespace

void topixel(const grcontext& g, double& x, double& y) {
    x = (g.reversex ? scaled(g.xscaleend, x, g.scalex) : scaled(x, g.xscalestart, g.scalex)) + g.xmargin;
    y = g.height - scaled(y, g.yscalestart, g.scaley) + g.ymargin;
}

bool isoutside(const grcontext& g, double x, double y) {
    // Written as "not inside" so that a point that is not a number (a score
    // of a degenerate axis) counts as outside and is never drawn.
    return !(x >= g.xscalestart && x <= g.xscaleend && y >= g.yscalestart && y <= g.yscaleend);
}

bool isoutsideline(const grcontext& g, double x1, double y1, double x2, double y2) {
    return (x1 < g.xscalestart && x2 < g.xscalestart) || (x1 > g.xscaleend && x2 > g.xscaleend) ||
           (y1 < g.yscalestart && y2 < g.yscalestart) || (y1 > g.yscaleend && y2 > g.yscaleend);
}


bool heldat(const grcontext& g, int at, double v) { return std::isfinite(g.heldbound[at]) && v == g.heldset[at]; }

std::pair<double, double> tickspan(const grcontext& g, bool horizontal) {
    const int at = horizontal ? 0 : 2;
    double lo = horizontal ? g.xscalestart : g.yscalestart, hi = horizontal ? g.xscaleend : g.yscaleend;
    if (heldat(g, at, lo)) lo = g.heldbound[at];
    if (heldat(g, at + 1, hi)) hi = g.heldbound[at + 1];
    return {lo, hi};
}

bool centredblock(const grcontext& g) { return g.keepaspect && !g.frame && g.legend && !g.legendstringlist.isEmpty(); }

}  // namespace stelk
