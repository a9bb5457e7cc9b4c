#include "graph/grplaceattempt.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <utility>

#include "graph/grplacefield.h"
#include "graph/grplaceforce.h"
#include "graph/grplaceleaders.h"
#include "graph/grplacelimits.h"
#include "graph/grplacerings.h"
#include "graph/grrenderstep.h"

namespace stelk {

placement attemptplaces(labelfield& f, const std::vector<std::size_t>& order, bool ringsincrowds,
                        const std::vector<double>& way, const placement* start) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    const double hb = f.hb;
    renderstopcheck(g);
    std::size_t ringtries = ringtriesperattempt;
    markgrid grid = f.rings || f.allnames > 0 ? *f.base : std::move(*f.base);
    placement p = start ? *start : f.unplaced();
    std::vector<char> kept(n, 0);
    if (start)
        for (std::size_t k = 0; k < n; ++k) {
            if (!p.placed[k]) continue;
            kept[k] = 1;
            grid.addbox(f.box(k, p.X[k], p.Y[k]), false);
            if (p.leader[k]) grid.addsegment(p.lines[k].p1(), p.lines[k].p2(), true);
        }
    // A reader takes the label for its own point's: no other point
    // stands nearer.
    auto ownpoint = [&](std::size_t k, double x, double y) {
        return !grid.ambiguous(f.ink[k].translated(x, y), f.own(k));
    };
    auto take = [&](std::size_t k, double x, double y) {
        p.X[k] = x;
        p.Y[k] = y;
        p.placed[k] = 1;
        ++p.count;
        grid.addbox(f.box(k, x, y), false);
    };
    auto tryplace = [&](std::size_t k, double x, double y) {
        if (!grid.free(f.box(k, x, y), QPointF(f.AX[k], f.AY[k])) || !ownpoint(k, x, y)) return false;
        // A label sought from beside its mark that stands further from
        // the mark than beside it is led to it.
        const QLineF line = f.labelof[k] ? f.leadof(k, x, y) : QLineF();
        if (!line.isNull() && !grid.leaderclear(line, f.box(k, x, y), f.own(k), true, true)) return false;
        take(k, x, y);
        if (!line.isNull()) {
            p.leader[k] = 1;
            p.lines[k] = line;
            grid.addsegment(line.p1(), line.p2(), true);
        }
        return true;
    };

    for (const std::size_t k : order) {
        if (ringsincrowds && f.crowded[k]) continue;
        for (const QPointF& c : f.besideplaces(k))
            if (tryplace(k, c.x(), c.y())) break;
    }

    // The labels without such a place are pushed by the force, from
    // their start positions, away from each other, from the labels
    // placed and from the marks; those that then stand free, near
    // enough to read as their own, keep that place.
    std::vector<std::size_t> rest;
    for (const std::size_t k : order)
        if (!p.placed[k] && !(ringsincrowds && f.crowded[k])) rest.push_back(k);
    if (!rest.empty() && rest.size() <= static_cast<std::size_t>(repelmaxlabels)) {
        const std::vector<QPointF> pushed = forcedplaces(f, grid, p, rest);
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const std::size_t k = rest[i];
            if (markgrid::boxgap(f.box(k, pushed[i].x(), pushed[i].y()), QRectF(QPointF(f.AX[k], f.AY[k]), QSizeF(0, 0))) <=
                f.gap[k] + hb / 2)
                tryplace(k, pushed[i].x(), pushed[i].y());
        }
    }

    // Then rings further out, up to `reach`; leader lines that cross are
    // untangled below.
    auto ringplace = [&](std::size_t k, bool points, bool leaders) {
        const ringfind hit = ringsearch(f, grid, k, hb / 2, f.reach, way[k], points, leaders,
                                        ringsincrowds && f.crowded[k] ? &f.moat[k] : nullptr, ringtries);
        if (!hit.found) return;
        take(k, hit.at.x(), hit.at.y());
        if (!hit.line.isNull()) {
            p.leader[k] = 1;
            p.lines[k] = hit.line;
            grid.addsegment(hit.line.p1(), hit.line.p2(), true);
        }
    };
    for (const bool points : {true, false})
        for (const std::size_t k : order)
            if (f.rings && !p.placed[k]) ringplace(k, points, false);
    // Leader lines that cross are untangled; the labels that lost their
    // place try once more, with leader lines that cross no other. Without
    // rings no label has a leader line.
    if (f.rings) {
        untangleleaders(f, grid, p, kept);
        for (const bool points : {true, false})
            for (const std::size_t k : order)
                if (!p.placed[k]) ringplace(k, points, true);
    }
    return p;
}

}  // namespace stelk
