#include "graph/grplaceleaders.h"

#include <QLineF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <utility>

#include "graph/grplacefield.h"
#include "graph/grplacegrid.h"
#include "graph/grplacerings.h"
#include "graph/grrenderstep.h"

namespace stelk {

void untangleleaders(labelfield& f, markgrid& grid, placement& p, const std::vector<char>& kept) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    std::vector<std::size_t> led;
    for (std::size_t k = 0; k < n; ++k)
        if (p.leader[k]) led.push_back(k);
    std::size_t swaps = 0;
    const std::size_t mostswaps = std::min<std::size_t>(4 * led.size(), 256);
    for (int sweep = 0; sweep < 5; ++sweep) {
        renderstopcheck(g);
        const bool untangling = sweep < 4;
        bool crossed = false;
        for (std::size_t a = 0; a < led.size(); ++a)
            for (std::size_t b = a + 1; b < led.size(); ++b) {
                const std::size_t i = led[a], j = led[b];
                if (!p.leader[i] || !p.leader[j] || !leaderscross(p.lines[i], p.lines[j])) continue;
                crossed = true;
                // A label placed from the start keeps its place:
                // the other loses its.
                if (kept[i] || kept[j]) {
                    const std::size_t lose = kept[i] ? j : i;
                    if (kept[lose]) continue;
                    p.placed[lose] = p.leader[lose] = 0;
                    --p.count;
                    continue;
                }
                bool swap = untangling && swaps < mostswaps;
                const double xi = f.box(j, p.X[j], p.Y[j]).center().x() - (f.hi[i] + f.lo[i]) / 2;
                const double xj = f.box(i, p.X[i], p.Y[i]).center().x() - (f.hi[j] + f.lo[j]) / 2;
                const QRectF ni = f.box(i, xi, p.Y[j]), nj = f.box(j, xj, p.Y[i]);
                const QPointF ai(f.AX[i], f.AY[i]), aj(f.AX[j], f.AY[j]);
                const QLineF li = f.leadof(i, xi, p.Y[j]);
                const QLineF lj = f.leadof(j, xj, p.Y[i]);
                swap = swap && !li.isNull() && !lj.isNull() && !spacedtext(ni).intersects(nj) &&
                       !leaderscross(li, lj) && li.length() <= f.reach + 2 + f.lift[i] && lj.length() <= f.reach + 2 + f.lift[j];
                if (swap) {
                    ++swaps;
                    f.refile(grid, p, i, j);
                    swap = grid.free(ni, ai) && grid.free(nj, aj);
                    if (swap) {
                        grid.addbox(ni, false);
                        grid.addbox(nj, false);
                        swap = grid.leaderclear(li, ni, f.own(i), false, false) && grid.leaderclear(lj, nj, f.own(j), false, false) &&
                               (!f.labelof[i] || !grid.ambiguous(f.ink[i].translated(xi, p.Y[j]), f.own(i))) &&
                               (!f.labelof[j] || !grid.ambiguous(f.ink[j].translated(xj, p.Y[i]), f.own(j)));
                    }
                }
                if (swap) {
                    std::swap(p.Y[i], p.Y[j]);
                    p.X[i] = xi;
                    p.X[j] = xj;
                    p.lines[i] = li;
                    p.lines[j] = lj;
                    continue;
                }
                const std::size_t lose = p.lines[i].length() > p.lines[j].length() ? i : j;
                p.placed[lose] = p.leader[lose] = 0;
                --p.count;
            }
        if (!crossed) break;
    }
    f.refile(grid, p, n, n);
}

void shortenleaders(labelfield& f, placement& p, const std::vector<char>& inblock) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    const double hb = f.hb;
    const auto length = [&](std::size_t k) { return p.placed[k] && p.leader[k] ? p.lines[k].length() : 0.0; };
    // Names and arrows' names keep their places (names are placed
    // before the points' labels, and an arrow's name leads ahead of
    // its arrow).
    // A spot's block stays whole.
    const auto movable = [&](std::size_t k) { return p.placed[k] && !f.named[k] && !inblock[k] && std::isnan(f.arrowway[k]); };
    markgrid grid = *f.base;
    auto fileall = [&](std::size_t without1, std::size_t without2) { f.refile(grid, p, without1, without2); };
    auto file = [&](std::size_t k, const ringfind& hit) {
        grid.addbox(f.box(k, hit.at.x(), hit.at.y()), false);
        if (!hit.line.isNull()) grid.addsegment(hit.line.p1(), hit.line.p2(), true);
    };
    auto put = [&](std::size_t k, const ringfind& hit) {
        p.X[k] = hit.at.x();
        p.Y[k] = hit.at.y();
        p.leader[k] = !hit.line.isNull();
        p.lines[k] = hit.line;
    };
    auto beside = [&](std::size_t k) {
        const QPointF anchor(f.AX[k], f.AY[k]);
        for (const QPointF& c : f.besideplaces(k)) {
            if (!grid.free(f.box(k, c.x(), c.y()), anchor) || grid.ambiguous(f.ink[k].translated(c.x(), c.y()), f.own(k))) continue;
            // Beside its anchor, a label sought from beside its mark may
            // still stand off the mark, led to it.
            const QLineF line = f.labelof[k] ? f.leadof(k, c.x(), c.y()) : QLineF();
            if (!line.isNull() && !grid.leaderclear(line, f.box(k, c.x(), c.y()), f.own(k), true, true)) continue;
            return ringfind{true, c, line};
        }
        return ringfind{};
    };
    // Lines of up to two lines' height read at a glance.
    const double shortline = 2 * hb;
    constexpr std::size_t neighbours = 16;
    std::size_t tries = ringtriesperattempt;
    for (int sweep = 0; sweep < 3 && tries > 0; ++sweep) {
        renderstopcheck(g);
        std::vector<std::size_t> led;
        for (std::size_t k = 0; k < n; ++k)
            if (movable(k) && length(k) > shortline) led.push_back(k);
        std::stable_sort(led.begin(), led.end(), [&](std::size_t a, std::size_t b) { return length(a) > length(b); });
        bool shortened = false;
        for (const std::size_t i : led) {
            const double was = length(i);
            if (was <= shortline || tries == 0) continue;
            const QPointF anchor(f.AX[i], f.AY[i]);
            fileall(i, n);
            // A line that passes other points may be replaced by a
            // shorter one that does too; one clear of them only by
            // one clear of them.
            const bool clearofpoints = grid.leaderclear(p.lines[i], f.box(i, p.X[i], p.Y[i]), f.own(i), true);
            ringfind alone;
            for (const bool points : {true, false})
                if (!alone.found && (points || !clearofpoints))
                    alone = ringsearch(f, grid, i, hb / 2, was - hb / 2, f.outward[i], points, true, nullptr, tries);
            if (alone.found && alone.line.length() < was - 1) {
                put(i, alone);
                shortened = true;
                continue;
            }
            std::vector<std::pair<double, std::size_t>> near;
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i || !movable(j)) continue;
                const double d = markgrid::boxgap(f.box(j, p.X[j], p.Y[j]), QRectF(anchor, QSizeF(0, 0)));
                if (d < was - hb) near.emplace_back(d, j);
            }
            std::sort(near.begin(), near.end());
            if (near.size() > neighbours) near.resize(neighbours);
            for (const auto& [d, j] : near) {
                fileall(i, j);
                // The room j's label and its line leave.
                QRectF freed = f.box(j, p.X[j], p.Y[j]);
                if (p.leader[j]) freed = freed.united(QRectF(p.lines[j].p1(), p.lines[j].p2()).normalized());
                const bool jclear = !p.leader[j] || grid.leaderclear(p.lines[j], f.box(j, p.X[j], p.Y[j]), f.own(j), true);
                ringfind fi;
                for (const bool points : {true, false})
                    if (!fi.found && (points || !clearofpoints))
                        fi = ringsearch(f, grid, i, hb / 2, was - hb / 2, f.outward[i], points, true, nullptr, tries, &freed);
                if (!fi.found || fi.line.length() >= was - 1) continue;
                file(i, fi);
                ringfind fj = beside(j);
                for (const bool points : {true, false})
                    if (!fj.found && (points || !jclear))
                        fj = ringsearch(f, grid, j, hb / 2, was - hb / 2, f.outward[j], points, true, nullptr, tries);
                if (!fj.found || std::max(fi.line.length(), fj.line.length()) >= std::max(was, length(j)) - 1) continue;
                put(i, fi);
                put(j, fj);
                shortened = true;
                break;
            }
        }
        if (!shortened) break;
    }
}

}  // namespace stelk
