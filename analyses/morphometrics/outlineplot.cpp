#include "analyses/morphometrics/outlineplot.h"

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
    const double wx = g.xscaleend - g.xscalestart, wy = g.yscaleend - g.yscalestart;
    if (wx < wy) {
        const double c = (g.xscalestart + g.xscaleend) / 2;
        g.xscalestart = c - wy / 2;
        g.xscaleend = c + wy / 2;
    } else if (wy < wx) {
        const double c = (g.yscalestart + g.yscaleend) / 2;
        g.yscalestart = c - wx / 2;
        g.yscaleend = c + wx / 2;
    }
    setscale(g);
}

void plotoutline(grpaintbox* box, Tprocedure replot, const TarrayD& x, const TarrayD& y, int n, const QString& title) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = false;
        g.filledpoly = true;
    }
    setscale(g);
    g.title = title;
    addoutlinepolygon(g, x, y, n);
    equalworldspans(g);
    box->endplot();
}

}  // namespace stelk
