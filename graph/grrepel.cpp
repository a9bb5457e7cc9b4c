#include "graph/grrepel.h"

#include <QPainter>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

// 10^v for a v inside [lo, hi], such that the drawer's logarithm of it is
// inside too (the power and the logarithm each round).
double antilogwithin(double v, double lo, double hi) {
    double a = std::pow(10.0, v);
    for (int i = 0; i < 4 && safelog10(a) > hi; ++i) a = std::nextafter(a, 0.0);
    for (int i = 0; i < 4 && safelog10(a) < lo; ++i) a = std::nextafter(a, HUGE_VAL);
    return a;
}

}  // namespace

void repellabels(grcontext& g, QPainter& canvas) {
    std::vector<std::size_t> labels;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (o.otyp != otype::Txt || !o.visible) continue;
        // A label without a finite anchor (a score of a degenerate axis)
        // has no place: left in, its distance to every other label would
        // turn all positions into NaN.
        if (!std::isfinite(o.x1r) || !std::isfinite(o.y1r)) continue;
        const double ax = g.logx ? safelog10(o.x1r) : o.x1r;
        const double ay = g.logy ? safelog10(o.y1r) : o.y1r;
        if (isoutside(g, ax, ay)) continue;
        labels.push_back(i);
        // Counting on past the limit would only waste time.
        if (labels.size() > static_cast<std::size_t>(repelmaxlabels)) return;
    }
    const std::size_t n = labels.size();
    if (n == 0) return;

    const double Wc = canvas.device() ? canvas.device()->width() : (g.bitmap ? g.bitmap->width() : 0);
    const double xm = g.xmargin, ym = g.ymargin;
    std::vector<double> X(n), Y(n);
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        double x = g.logx ? safelog10(o.x1r) : o.x1r;
        double y = g.logy ? safelog10(o.y1r) : o.y1r;
        topixel(g, x, y);
        x += 4;
        y -= 4;
        if (x > Wc - xm) x = std::trunc(Wc - xm - grtextwidth(g, canvas, o.text) - 4);
        if (y < ym) y = ym;
        X[k] = x;
        Y[k] = y;
    }

    // The typical spacing takes the margins off the plot area once more. On
    // a graph too small for that the product is zero or negative and its
    // root meaningless: the plot area itself serves then.
    const double hh = g.height - 2 * ym, ww = g.width - 2 * xm;
    const double area = hh > 0 && ww > 0 ? hh * ww : g.height * g.width;
    const double a2 = area / static_cast<double>(n);
    const double strength = g.repel * 0.001 * a2;

    double step = 3;
    for (int iteration = 0; iteration < 10; ++iteration) {
        for (std::size_t i = 0; i < n; ++i) {
            double fx = 0, fy = 0;
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                const double dx = X[i] - X[j], dy = Y[i] - Y[j];
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d == 0) continue;
                double f = strength / (d * d);
                if (d < 20) f *= 5;
                fx += f * dx / d;
                fy += f * dy / d;
            }
            const double m = std::sqrt(fx * fx + fy * fy) + 0.001;
            if (m > step) {
                fx = fx * step / m;
                fy = fy * step / m;
            }
            X[i] += fx;
            Y[i] += fy;
        }
        step *= 0.9;
    }

    // The forces may have pushed a label past an edge of the plot area (one
    // that started on the top edge is pushed straight up by those below it);
    // the drawer would then leave it out. Bring it back inside, the right
    // edge as at the start, so that every repelled label is drawn.
    const double bottom = ym + g.height;
    for (std::size_t k = 0; k < n; ++k) {
        if (X[k] > Wc - xm) X[k] = std::trunc(Wc - xm - grtextwidth(g, canvas, g.grobjects[labels[k]].text) - 4);
        X[k] = std::max(X[k], xm);
        Y[k] = std::clamp(Y[k], ym, bottom);
    }

    for (std::size_t k = 0; k < n; ++k) {
        grobject& o = g.grobjects[labels[k]];
        double x = g.reversex ? g.xscaleend - (X[k] - xm) / g.scalex : (X[k] - xm) / g.scalex + g.xscalestart;
        double y = (g.height + ym - Y[k]) / g.scaley + g.yscalestart;
        // Mapping back may land a label on the edge a rounding error outside.
        x = std::clamp(x, g.xscalestart, g.xscaleend);
        y = std::clamp(y, g.yscalestart, g.yscaleend);
        o.x1 = g.logx ? antilogwithin(x, g.xscalestart, g.xscaleend) : x;
        o.y1 = g.logy ? antilogwithin(y, g.yscalestart, g.yscaleend) : y;
    }
}

}  // namespace stelk
