#include "graph/grrepel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/graxes.h"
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

// The boxes of the texts that labels must keep clear of: the axis texts
// inside the plot area, and the centred and right-aligned texts of the
// plot, which are not repelled.
std::vector<QRectF> fixedtexts(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out = axistextsinplot(g, fm);
    const double th = fm.height();
    for (const grobject& o : g.grobjects) {
        if ((o.otyp != otype::TxtCenter && o.otyp != otype::TxtRight) || !o.visible || o.tag < 0 || o.tag > 3) continue;
        if (isoutside(g, o.x1, o.y1)) continue;
        double x = o.x1, y = o.y1;
        topixel(g, x, y);
        const double tw = fm.horizontalAdvance(o.text);
        out.emplace_back(o.otyp == otype::TxtCenter ? x - tw / 2 : x - tw, y - th / 2, tw, th);
    }
    return out;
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

    // The forces spread crowded labels but do not see their sizes; labels
    // whose texts still overlap are pushed apart along the shorter way out,
    // and every label is kept whole inside the plot area (one that started
    // on an edge, or was pushed over it, would be cut or left out).
    const double bottom = ym + g.height;
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    const double h = fm.height();
    // A label's box reaches from X by its width (the ink may stand a little
    // beyond the advance at either end), its middle on Y; boxes keep a
    // pixel between them.
    std::vector<double> lo(n), hi(n);
    for (std::size_t k = 0; k < n; ++k) {
        const QString& t = g.grobjects[labels[k]].text;
        const QRectF ink = fm.tightBoundingRect(t);
        lo[k] = std::min(0.0, ink.left());
        hi[k] = std::max(fm.horizontalAdvance(t), ink.right());
    }
    auto inside = [&](std::size_t k) {
        X[k] = std::max(std::min(X[k], Wc - xm - hi[k] - 1), xm - lo[k]);
        Y[k] = std::max(std::min(Y[k], bottom - h / 2), ym + h / 2);
    };
    auto box = [&](std::size_t k) { return QRectF(X[k] + lo[k], Y[k] - h / 2, hi[k] - lo[k], h); };
    // The shortest move of label i that takes its box a pixel clear of the
    // box f, in x or in y; false when they do not overlap.
    auto clearing = [&](std::size_t i, const QRectF& f, double& dx, double& dy) {
        const QRectF b = box(i);
        if (std::min(b.right(), f.right()) - std::max(b.left(), f.left()) + 1 <= 0.5 ||
            std::min(b.bottom(), f.bottom()) - std::max(b.top(), f.top()) <= 0.5)
            return false;
        const double left = b.right() - f.left() + 1, right = f.right() - b.left() + 1;
        const double up = b.bottom() - f.top(), down = f.bottom() - b.top();
        dx = dy = 0;
        const double m = std::min({left, right, up, down});
        if (m == up)
            dy = -up;
        else if (m == down)
            dy = down;
        else if (m == left)
            dx = -left;
        else
            dx = right;
        return true;
    };
    for (std::size_t k = 0; k < n; ++k) inside(k);
    // Texts that stay where they are put (tick labels of axes through the
    // origin, ternary corner labels, centred and right-aligned texts of the
    // plot) are kept clear of as well.
    const std::vector<QRectF> fixed = fixedtexts(g, fm);
    if (g.repel > 0) {
        for (int sweep = 0; sweep < 200; ++sweep) {
            bool moved = false;
            double dx, dy;
            for (std::size_t i = 0; i < n; ++i)
                for (const QRectF& f : fixed) {
                    if (!clearing(i, f, dx, dy)) continue;
                    X[i] += dx;
                    Y[i] += dy;
                    inside(i);
                    moved = true;
                }
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j) {
                    if (!clearing(i, box(j), dx, dy)) continue;
                    // Half the move each, the other one the other way (labels
                    // at one place part by their order, the first to the
                    // left or up).
                    X[i] += dx / 2;
                    Y[i] += dy / 2;
                    X[j] -= dx / 2;
                    Y[j] -= dy / 2;
                    inside(i);
                    inside(j);
                    moved = true;
                }
            if (!moved) break;
        }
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
