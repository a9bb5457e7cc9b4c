#include "graph/grplacenames.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>

#include "graph/grlines.h"
#include "graph/grplacefield.h"
#include "graph/grplacegrid.h"
#include "graph/grplacerings.h"
#include "graph/grrenderstep.h"

namespace stelk {

void placenames(labelfield& f, placement& best, const std::vector<std::size_t>& order, std::vector<char>& ledfar) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    const double hb = f.hb;
    // Takes the room for name k, its rings tried first in the direction
    // `way`; false where even without the points' labels it finds none.
    auto takeroom = [&](std::size_t k, double to, bool far, double way, std::size_t& tries, std::vector<std::size_t>& evicted) {
        renderstopcheck(g);
        // What stays, with the names placed so far.
        markgrid names = *f.base;
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j] || !f.named[j]) continue;
            names.addbox(f.box(j, best.X[j], best.Y[j]), false);
            if (best.leader[j]) names.addsegment(best.lines[j].p1(), best.lines[j].p2(), true);
        }
        const QPointF anchor(f.AX[k], f.AY[k]);
        ringfind hit;
        if (!far)
            for (const QPointF& c : f.besideplaces(k))
                if (names.free(f.box(k, c.x(), c.y()), anchor) && !names.ambiguous(f.ink[k].translated(c.x(), c.y()), anchor)) {
                    hit = ringfind{true, c, QLineF()};
                    break;
                }
        for (const bool points : {true, false})
            if (!hit.found) hit = ringsearch(f, names, k, far ? f.reach : hb / 2, to, way, points, true, nullptr, tries);
        if (!hit.found) return false;
        const QRectF mine = f.box(k, hit.at.x(), hit.at.y());
        const QRectF spaced = spacedtext(mine), touched = mine.adjusted(-1, -1, 1, 1);
        auto crosses = [](const QLineF& l, const QRectF& r) {
            double x1 = l.x1(), y1 = l.y1(), x2 = l.x2(), y2 = l.y2();
            return clipline(x1, y1, x2, y2, r.left(), r.right(), r.top(), r.bottom());
        };
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j] || f.named[j]) continue;
            const QRectF other = f.box(j, best.X[j], best.Y[j]);
            const bool inway = other.intersects(spaced) || (best.leader[j] && crosses(best.lines[j], touched)) ||
                               (!hit.line.isNull() && crosses(hit.line, other.adjusted(-1, -1, 1, 1))) ||
                               (!hit.line.isNull() && best.leader[j] && leaderscross(hit.line, best.lines[j]));
            if (!inway) continue;
            best.placed[j] = best.leader[j] = 0;
            --best.count;
            evicted.push_back(j);
        }
        best.X[k] = hit.at.x();
        best.Y[k] = hit.at.y();
        best.placed[k] = 1;
        ++best.count;
        best.leader[k] = !hit.line.isNull();
        best.lines[k] = hit.line;
        ledfar[k] = far && best.leader[k];
        return true;
    };
    auto namesplaced = [&] {
        std::size_t c = 0;
        for (std::size_t k = 0; k < n; ++k) c += f.named[k] && best.placed[k];
        return c;
    };
    auto namestakeroom = [&](double to, bool far) {
        std::vector<std::size_t> waiting;
        for (const std::size_t k : order)
            if (!best.placed[k] && f.named[k]) waiting.push_back(k);
        if (waiting.empty()) return;
        std::size_t tries = ringtriesperattempt;
        std::vector<std::size_t> evicted;
        for (const std::size_t k : waiting) takeroom(k, to, far, f.outward[k], tries, evicted);
        // The leader lines of names led out of a crowd fence in those led
        // out after them: the names with leader lines are led out again,
        // fanned out by their angle around the crowd and taken in that
        // order, each first straight away from it, where that places more
        // of them. Where names placed beside their points close the fence,
        // every name is placed again so, the names fenced in so far taken
        // first: a round that frees those may fence in another, which is
        // taken first too in the rounds after it.
        std::vector<char> first(n, 0);
        for (int round = 0; round < 6; ++round) {
            if (namesplaced() >= f.allnames) break;
            const bool everyname = round > 0;
            if (round > 0)
                for (std::size_t k = 0; k < n; ++k) first[k] = first[k] || (f.named[k] && !best.placed[k]);
            const placement before = best;
            const std::vector<char> ledbefore = ledfar;
            const std::vector<std::size_t> evictedbefore = evicted;
            const std::size_t had = namesplaced();
            std::vector<std::size_t> fanned;
            std::vector<double> fan(n, 0);
            for (std::size_t k = 0; k < n; ++k) {
                if (!f.named[k] || (best.placed[k] && !best.leader[k] && !everyname)) continue;
                if (best.placed[k]) {
                    best.placed[k] = best.leader[k] = 0;
                    --best.count;
                }
                const QPointF a(f.AX[k], f.AY[k]), c = f.base->crowdcentre(a, 12 * hb);
                fan[k] = c != a ? std::atan2(-(f.AY[k] - c.y()), f.AX[k] - c.x()) : f.outward[k];
                fanned.push_back(k);
            }
            std::stable_sort(fanned.begin(), fanned.end(), [&](std::size_t a, std::size_t b) { return fan[a] < fan[b]; });
            std::stable_partition(fanned.begin(), fanned.end(), [&](std::size_t k) { return first[k] != 0; });
            std::size_t fantries = ringtriesperattempt;
            for (const std::size_t k : fanned) {
                ledfar[k] = 0;
                if (!takeroom(k, f.reach, false, fan[k], fantries, evicted) && far) takeroom(k, to, true, fan[k], fantries, evicted);
            }
            for (std::size_t k = 0; k < n && round > 0; ++k) first[k] = first[k] || (f.named[k] && !best.placed[k]);
            if (namesplaced() <= had) {
                best = before;
                ledfar = ledbefore;
                evicted = evictedbefore;
            }
        }
        // Without rings, a point's label left out stays out.
        if (evicted.empty() || !f.rings) return;
        markgrid grid = *f.base;
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j]) continue;
            grid.addbox(f.box(j, best.X[j], best.Y[j]), false);
            if (best.leader[j]) grid.addsegment(best.lines[j].p1(), best.lines[j].p2(), true);
        }
        for (const bool points : {true, false})
            for (const std::size_t j : evicted) {
                if (best.placed[j]) continue;
                const ringfind hit = ringsearch(f, grid, j, hb / 2, f.reach, f.outward[j], points, true, nullptr, tries);
                if (!hit.found) continue;
                best.X[j] = hit.at.x();
                best.Y[j] = hit.at.y();
                best.placed[j] = 1;
                ++best.count;
                grid.addbox(f.box(j, hit.at.x(), hit.at.y()), false);
                best.leader[j] = !hit.line.isNull();
                best.lines[j] = hit.line;
                if (best.leader[j]) grid.addsegment(hit.line.p1(), hit.line.p2(), true);
            }
    };
    namestakeroom(f.reach, false);

    // The last resort, for names only (a point's label is rather left out
    // and counted in the note): a name that found no place within `reach`
    // even among the points' labels' room is led further, out to `far`,
    // where it finds a place whose leader line crosses no other, or, where
    // none is left, takes the room of points' labels there; such names
    // are counted (labelsledfar), and the render tries smaller texts for
    // them as for labels left out.
    if (namesplaced() < f.allnames && f.namefar > f.reach) {
        markgrid grid = *f.base;
        for (std::size_t k = 0; k < n; ++k) {
            if (!best.placed[k]) continue;
            grid.addbox(f.box(k, best.X[k], best.Y[k]), false);
            if (best.leader[k]) grid.addsegment(best.lines[k].p1(), best.lines[k].p2(), true);
        }
        std::size_t fartries = ringtriesperattempt;
        for (const bool points : {true, false})
            for (const std::size_t k : order) {
                if (best.placed[k] || !f.named[k]) continue;
                renderstopcheck(g);
                const ringfind hit = ringsearch(f, grid, k, f.reach, f.namefar, f.outward[k], points, true, nullptr, fartries);
                if (!hit.found) continue;
                best.X[k] = hit.at.x();
                best.Y[k] = hit.at.y();
                best.placed[k] = 1;
                ++best.count;
                grid.addbox(f.box(k, hit.at.x(), hit.at.y()), false);
                if (hit.line.isNull()) continue;
                best.leader[k] = 1;
                best.lines[k] = hit.line;
                ledfar[k] = 1;
                grid.addsegment(hit.line.p1(), hit.line.p2(), true);
            }
    }
    if (f.namefar > f.reach) namestakeroom(f.namefar, true);
    // An arrow's name that finds no place so takes one in any direction,
    // among the points' labels, rather than be left out.
    if (namesplaced() < f.allnames && std::any_of(f.arrowway.begin(), f.arrowway.end(), [](double a) { return !std::isnan(a); })) {
        f.anyway = true;
        namestakeroom(f.reach, false);
        if (f.namefar > f.reach) namestakeroom(f.namefar, true);
    }
}

}  // namespace stelk
