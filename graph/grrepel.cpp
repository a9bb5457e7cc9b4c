#include "graph/grrepel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grmapping.h"
#include "graph/grplaceanneal.h"
#include "graph/grplaceattempt.h"
#include "graph/grplacefield.h"
#include "graph/grplacekept.h"
#include "graph/grplaceleaders.h"
#include "graph/grplacelimits.h"
#include "graph/grplacenames.h"
#include "graph/grplacestack.h"

namespace stelk {

namespace {

// The visible Txt objects with a text to read and an anchor inside the
// world range, in the graph's order.
std::vector<std::size_t> labelstoplace(const grcontext& g) {
    std::vector<std::size_t> labels;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (o.otyp != otype::Txt || !o.visible) continue;
        // A label with nothing to read (a row without a name) takes no room
        // and is never counted as left out.
        if (o.text.trimmed().isEmpty()) continue;
        // A label without a finite anchor (a score of a degenerate axis)
        // has no place.
        if (!std::isfinite(o.x1r) || !std::isfinite(o.y1r)) continue;
        const double ax = g.logx ? safelog10(o.x1r) : o.x1r;
        const double ay = g.logy ? safelog10(o.y1r) : o.y1r;
        if (isoutside(g, ax, ay)) continue;
        labels.push_back(i);
    }
    return labels;
}

void placelabels(grcontext& g, QPainter& canvas) {
    g.labelsleftout.clear();
    g.labelleaders.clear();
    g.labelsplaced = 0;
    g.labelsledfar = 0;
    std::vector<std::size_t> labels = labelstoplace(g);
    g.labelsplaced = labels.size();
    if (labels.empty()) return;
    labelfield f(g, canvas, std::move(labels));
    if (!(g.repel > 0)) {
        f.keepbeside();
        return;
    }
    f.survey();
    const std::size_t n = f.n;
    const double hb = f.hb;

    // Where labels were left out, the placement is tried again: with them
    // first, and with the labels in crowds all led out to the rings, as
    // labels beside the points at a crowd's edge close the way out for
    // those inside it. The try that places most labels is kept; names come
    // first in every order.
    auto namesfirst = [&](std::vector<std::size_t>& order) {
        std::stable_partition(order.begin(), order.end(), [&](std::size_t k) { return f.named[k] != 0; });
    };
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    namesfirst(order);
    placement best = attemptplaces(f, order, false, f.outward);
    for (int retry = 0; retry < 2 && best.count < n && n <= static_cast<std::size_t>(repelfarlabels); ++retry) {
        std::stable_partition(order.begin(), order.end(), [&](std::size_t k) { return !best.placed[k]; });
        namesfirst(order);
        placement next = attemptplaces(f, order, retry == 1, f.outward);
        if (next.count > best.count) best = std::move(next);
    }
    // Where a large crowd still leaves labels out, its labels are led out
    // of the crowd as a whole, fanned out by the angle of their marks
    // around its centre and taken in that order, each first straight away
    // from the centre: neighbouring labels take neighbouring ways out into
    // the empty parts of the plot, and their leader lines run side by side
    // rather than across each other.
    if (best.count < n && n <= static_cast<std::size_t>(repelfarlabels)) {
        std::vector<double> fan(f.outward);
        for (std::size_t k = 0; k < n; ++k) {
            const QPointF a(f.AX[k], f.AY[k]), c = f.base->crowdcentre(a, 12 * hb);
            if (c != a) fan[k] = std::atan2(-(f.AY[k] - c.y()), f.AX[k] - c.x());
        }
        std::vector<std::size_t> byangle(n);
        for (std::size_t k = 0; k < n; ++k) byangle[k] = k;
        std::stable_sort(byangle.begin(), byangle.end(), [&](std::size_t a, std::size_t b) { return fan[a] < fan[b]; });
        namesfirst(byangle);
        placement next = attemptplaces(f, byangle, true, fan);
        if (next.count > best.count) best = std::move(next);
    }
    if (best.count < n && n <= static_cast<std::size_t>(repelannealedlabels)) annealplaces(f, best);
    std::vector<char> ledfar(n, 0);
    placenames(f, best, order, ledfar);
    std::vector<char> inblock(n, 0);
    stacklabels(f, best, order, inblock);
    if (f.rings && n <= static_cast<std::size_t>(repelfarlabels)) shortenleaders(f, best, inblock);
    f.writeback(best, ledfar);
}

}  // namespace

void repellabels(grcontext& g, QPainter& canvas) {
    std::vector<double> layout;
    if (takekeptplaces(g, canvas, layout)) return;
    placelabels(g, canvas);
    if (!layout.empty()) keepplaces(g, std::move(layout));
}

}  // namespace stelk
