#include "analyses/morphometrics/outlineplot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/grpaintbox.h"
#include "graph/grscale.h"

namespace stelk {

void addoutlinepolygon(grcontext& g, const TarrayD& x, const TarrayD& y, int n) {
    std::vector<double> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        px[static_cast<std::size_t>(i - 1)] = x[static_cast<std::size_t>(i)];
        py[static_cast<std::size_t>(i - 1)] = y[static_cast<std::size_t>(i)];
    }
    grobject o;
    o.otyp = otype::Polygon;
    o.tag = 0;
    o.Color = 0xFF0000FFu;
    o.fillColor = 0;
    o.style = dashstyle::Solid;
    o.transparent = false;
    o.pointlistx = makepointlist(std::move(px));
    o.pointlisty = makepointlist(std::move(py));
    g.grobjects.push_back(std::move(o));
}

void equalworldspans(grcontext& g) {
    autoscale(g, true, true);
    // The shapes' own extent, not the rounded range of an axis (there is
    // none): the outline stands in the middle with a little room around it.
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::Polygon || !o.pointlistx || !o.pointlisty) continue;
        const std::size_t n = std::min(o.pointlistx->size(), o.pointlisty->size());
        for (std::size_t i = 0; i < n; ++i) {
            const double x = (*o.pointlistx)[i], y = (*o.pointlisty)[i];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x0 <= x1 && y0 <= y1) {
        const double span = std::max(x1 - x0, y1 - y0) * 1.1;
        if (span > 0 && std::isfinite(span)) {
            const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            g.xscalestart = cx - span / 2;
            g.xscaleend = cx + span / 2;
            g.yscalestart = cy - span / 2;
            g.yscaleend = cy + span / 2;
        }
    }
    setscale(g);
}

void plotoutline(grpaintbox* box, Tprocedure replot, const TarrayD& x, const TarrayD& y, int n, const QString& title) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = false;
        g.filledpoly = true;
        // One world unit as many pixels across as up: the shape's
        // proportions are its own whatever the box's shape.
        g.keepaspect = true;
    }
    setscale(g);
    g.title = title;
    addoutlinepolygon(g, x, y, n);
    equalworldspans(g);
    box->endplot();
}

}  // namespace stelk
