/*
 * Turns landmark and component results into graph objects and table cells for the windows that
 * show them. The plotting functions append to a graph context in drawing order, and that order
 * matters where an axis extent is measured from what has been added so far. The deformation plot
 * keeps its grid region in a structure owned by the caller, so it persists from one drawing to the
 * next. Tables hold a function instead of finished text, and long computations run through the
 * form's busy state with an indicator tied to a scope.
 */
#include "analyses/morphometrics/landmarkplots.h"

#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/ordinationFrame.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtps.h"

namespace stelk {

namespace {
constexpr TColor black = 0xFF000000u, blue = 0xFF0000FFu, red = 0xFFFF0000u;
}

void plotlandmarklinks(grcontext& g, const TarrayD& x, const TarrayD& y, int K,
                       const std::vector<std::vector<int>>& links) {
    for (const std::vector<int>& link : links) {
        // The size test comes first so that min_element is never dereferenced for an empty entry.
        if (link.size() < 2 || *std::min_element(link.begin(), link.end()) < 1) continue;
        // Only the upper end is clamped, the lower being checked above: with K = 10, the entry {3,
        // 12} joins landmarks 3 and 10.
        auto at = [K](int n) { return static_cast<std::size_t>(std::min(n, K)); };
        if (link.size() == 2) {
            addline(g, x[at(link[0])], y[at(link[0])], x[at(link[1])], y[at(link[1])], 1, black, dashstyle::Solid, -1);
            continue;
        }
        std::vector<double> px, py;
        for (int n : link) {
            px.push_back(x[at(n)]);
            py.push_back(y[at(n)]);
        }
        grobject o;
        o.otyp = otype::Polygon;
        o.tag = 1;
        o.Color = black;
        o.fillColor = 0;
        o.style = dashstyle::Solid;
        o.pointlistx = makepointlist(std::move(px));
        o.pointlisty = makepointlist(std::move(py));
        g.grobjects.push_back(std::move(o));
    }
}

void plotdeformation(grcontext& g, const DeformationPlot& p, DeformationRegion& region) {
    plotxy(g, p.x1, p.y1, black, false);
    if (p.showlinks && p.links && p.K > 0) plotlandmarklinks(g, p.x1, p.y1, p.K, *p.links);
    if (region.fresh) {
        // The grid keeps this place and size while the score and the options
        // change, until the next computation.
        autoscale(g, true, true);
        // The leading false clears fresh, so later calls reuse these limits even when the
        // landmarks have moved. Vectors are added further down and so do not widen the region.
        region = {false, g.xscalestart, g.yscalestart, g.xscaleend, g.yscaleend};
    }
    // Fewer than three landmarks span no plane for a spline: no grid, and no
    // message about a system that cannot have a solution.
    if (p.grid && p.K >= 3)
        plottpsgrid(g, p.x0, p.y0, p.x1, p.y1, p.K, p.expansion, region.xstart, region.ystart, region.xend,
                    region.yend, p.gridlines);
    if (p.vectors)
        for (int i = 1; i <= p.K; ++i)
            addline(g, p.x0[i], p.y0[i], p.x1[i], p.y1[i], 1, p.vectorcolour, dashstyle::Solid, p.vectorwidth);
}

void plotscree(grcontext& g, const TarrayD& d, int n, bool bars, const TarrayD& lo, const TarrayD& hi,
               bool brokenstick) {
    // Absolute values keep negative eigenvalues from shrinking the total, while their percentages
    // stay negative: d = 3, -1 gives S = 4 and 75, -25.
    double S = 0;
    for (int j = 1; j <= n; ++j) S += std::fabs(d[j]);
    TarrayD pct(static_cast<std::size_t>(n) + 1, 0.0), xs(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j) {
        pct[j] = 100 * d[j] / S;
        xs[j] = j;
    }
    plotlines(g, pct, 1, blue, dashstyle::Solid, false, -1);
    plotxy(g, xs, pct, blue, false);
    // lo and hi are read only here, so they may be empty when bars is false.
    if (bars)
        for (int j = 1; j <= n; ++j) addvertbarline(g, lo[j], hi[j], j, 1, black, dashstyle::Solid);
    if (brokenstick) {
        // The expected percentages of a stick broken at random into n pieces.
        TarrayD b(static_cast<std::size_t>(n) + 1, 0.0);
        // For n = 3 the values are 61.1, 27.8 and 11.1, which sum to 100.
        for (int k = 1; k <= n; ++k) {
            double h = 0;
            for (int i = k; i <= n; ++i) h += 1.0 / i;
            b[k] = 100.0 / n * h;
        }
        plotlines(g, b, 1, red, dashstyle::DashDot, false, 0.5);
    }
    TordinationForm::fitscreeaxes(g, n, false);
}

void fillcomponenttable(TvirtualGrid* grid, const QStringList& rowheads, const QStringList& colheads,
                        std::function<double(int i, int c)> value) {
    const int rows = static_cast<int>(rowheads.size()), cols = static_cast<int>(colheads.size());
    // The grid asks by column then row, whereas value takes row then column. The headers are
    // captured by copy because cells are formatted after this function has returned.
    grid->setcells(cols + 1, rows + 1, [rowheads, colheads, value = std::move(value)](int c, int i) -> QString {
        if (i == 0) return c == 0 ? QString() : colheads[c - 1];
        if (c == 0) return rowheads[i - 1];
        return mainForm->myfloat(value(i, c), 5, 2);
    });
}

void clearcomponenttable(TvirtualGrid* grid) { grid->setcells(0, 0, {}); }

bool runspinning(TanalysisForm& form, QWidget* indicator, const std::function<void(const std::function<void(int)>&)>& work,
                 std::vector<QWidget*> controls) {
    // The destructor hides the indicator on every way out of the work, including an exception.
    struct Spinner {
        TanalysisForm& form;
        QWidget* indicator;
        Spinner(TanalysisForm& f, QWidget* i) : form(f), indicator(i) {
            form.TMSFNCProgressBar1->setVisible(false);
            if (indicator) indicator->setVisible(true);
        }
        ~Spinner() {
            if (indicator) indicator->setVisible(false);
        }
    };
    return form.runbusy(
        [&](const TanalysisForm::BusyProgress& progress) {
            Spinner spin(form, indicator);
            // The number reported by work is dropped and -1 passed on.
            work([&](int) { progress(-1); });
        },
        std::move(controls));
}

}  // namespace stelk
