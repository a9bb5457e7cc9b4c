#include "graph/grplaceanneal.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "graph/grlines.h"
#include "graph/grplacefield.h"
#include "graph/grplacegrid.h"
#include "graph/grrenderstep.h"

namespace stelk {

void annealplaces(labelfield& f, placement& best) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    const double hb = f.hb;
    // A box by its edges, as QRectF gives them.
    struct edges {
        double left, top, right, bottom;
    };
    struct spot {
        double x, y;
        QRectF box;
        QLineF leader;  // null: beside its mark
        double cost;
        QRectF span;    // the box and the leader line, a blank wider
        bool led;       // the leader line is not null
        edges extent;   // span's edges
        edges spaced;   // the edges of the box a blank wider (spacedtext)
        edges grown;    // the edges of the box a pixel wider
    };
    auto edgesof = [](const QRectF& r) { return edges{r.left(), r.top(), r.right(), r.bottom()}; };
    std::vector<std::vector<spot>> spots(n);
    for (std::size_t k = 0; k < n; ++k) {
        const QPointF anchor(f.AX[k], f.AY[k]);
        int witness = -1;
        auto consider = [&](double x, double y, bool beside, double cost) {
            const QRectF b = f.box(k, x, y);
            if (!f.base->free(b, anchor, 1, &witness)) return;
            QLineF line;
            // A label sought from beside its mark is led to it where it
            // stands further off, and reads as its mark's wherever it
            // stands.
            if (f.labelof[k]) {
                if (f.base->ambiguous(f.ink[k].translated(x, y), f.own(k))) return;
                line = f.leadof(k, x, y);
                beside = line.isNull();
            }
            if (beside) {
                if (f.base->ambiguous(f.ink[k].translated(x, y), f.own(k))) return;
            } else {
                if (!f.labelof[k]) line = f.leadof(k, x, y);
                if (line.isNull() || line.length() > f.reach + 2 + f.lift[k] || !f.leadsahead(k, line, f.shortarrow[k]) ||
                    !f.base->leaderclear(line, b, f.own(k), false, false))
                    return;
                cost += 20 + 2 * line.length() / hb;
                // A leader line through other points reads worse.
                if (!f.base->leaderclear(line, b, f.own(k), true, false)) cost += 30;
            }
            const QRectF span = spacedtext(line.isNull() ? b : b.united(QRectF(line.p1(), line.p2()).normalized()));
            spots[k].push_back({x, y, b, line, cost, span, !line.isNull(), edgesof(span), edgesof(spacedtext(b)),
                                edgesof(b.adjusted(-1, -1, 1, 1))});
        };
        if (best.placed[k]) consider(best.X[k], best.Y[k], !best.leader[k], 0);
        const std::array<QPointF, 12> beside = f.besideplaces(k);
        for (std::size_t c = 0; c < beside.size(); ++c) consider(beside[c].x(), beside[c].y(), true, static_cast<double>(c));
        for (double r = f.gap[k] + hb / 2; r <= f.gap[k] + f.reach; r += r < f.gap[k] + 6 * hb ? hb / 2 : hb) {
            const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 48);
            ringturns::table& aroundturns = f.turning.of(0, directions, true);
            for (int dir = 0; dir < directions; ++dir) {
                const QPointF at = f.ringspot(k, r, aroundturns.at(dir));
                consider(at.x(), at.y(), false, 0);
            }
        }
    }
    // The cheapest places first: moves try them most.
    for (std::size_t k = 0; k < n; ++k)
        std::stable_sort(spots[k].begin() + (best.placed[k] && !spots[k].empty() ? 1 : 0), spots[k].end(),
                         [](const spot& a, const spot& b) { return a.cost < b.cost; });
    constexpr double leftout = 1000, clash = 1500;
    // Whether two places meet is asked millions of times: the boxes are
    // compared as plain edges (touching edges do not meet), and the
    // finer tests run only where the boxes reach each other.
    // The edges of each place's box, a blank wider and a pixel wider,
    // are kept with it: the meetings of places are asked millions of
    // times.
    auto overlap = [](const edges& a, const QRectF& b) {
        return a.left < b.right() && b.left() < a.right && a.top < b.bottom() && b.top() < a.bottom;
    };
    // The leader line of a runs through the box whose edges a pixel
    // wider are g.
    auto through = [](const spot& a, const edges& g) {
        if (!a.led) return false;
        if (std::max(a.leader.x1(), a.leader.x2()) < g.left || std::min(a.leader.x1(), a.leader.x2()) > g.right ||
            std::max(a.leader.y1(), a.leader.y2()) < g.top || std::min(a.leader.y1(), a.leader.y2()) > g.bottom)
            return false;
        double x1 = a.leader.x1(), y1 = a.leader.y1(), x2 = a.leader.x2(), y2 = a.leader.y2();
        return clipline(x1, y1, x2, y2, g.left, g.right, g.top, g.bottom);
    };
    // Two places whose spans reach each other meet where their texts
    // do, a leader line runs through the other's text, or their leader
    // lines cross.
    auto meetwithin = [&](const spot& a, const spot& b) {
        if (overlap(a.spaced, b.box)) return true;
        if (through(a, b.grown) || through(b, a.grown)) return true;
        return a.led && b.led && leaderscross(a.leader, b.leader);
    };
    std::vector<int> choice(n, -1);
    auto at = [&](std::size_t k, int c) -> const spot& { return spots[k][static_cast<std::size_t>(c)]; };
    // The edges of the span of every label's present place, side by side
    // so that a move's look over all labels reads them in one run; a
    // label left out has edges that reach nothing.
    constexpr edges nowhere{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::vector<edges> spans(n, nowhere);
    // Calls visit(j) with every label j but k whose present place the
    // place a meets, in the order of the labels, until visit returns
    // false. Each move looks at every label so: the spans are read in
    // one run, and the finer tests run only where they reach a's.
    auto eachmet = [&](const spot& a, std::size_t k, auto&& visit) {
        const edges e = a.extent;
        const edges* o = spans.data();
        for (std::size_t j = 0; j < n; ++j)
            if (e.left < o[j].right && o[j].left < e.right && e.top < o[j].bottom && o[j].top < e.bottom && j != k &&
                meetwithin(a, at(j, choice[j])) && !visit(j))
                return;
    };
    for (std::size_t k = 0; k < n; ++k)
        if (best.placed[k] && !spots[k].empty()) {
            choice[k] = 0;
            spans[k] = at(k, 0).extent;
        }
    // How many placed labels the place c of label k meets.
    auto clashesof = [&](std::size_t k, int c) {
        int m = 0;
        eachmet(at(k, c), k, [&m](std::size_t) {
            ++m;
            return true;
        });
        return m;
    };
    // The place c of label k meets no placed label: asked of every
    // place of a label in turn, it stops at the first it meets.
    auto clear = [&](std::size_t k, int c) {
        bool none = true;
        eachmet(at(k, c), k, [&none](std::size_t) { return none = false; });
        return none;
    };
    // The clashes of every label's present place are kept as labels
    // move, so that a move asks only about the place it tries.
    std::vector<int> clashes(n, 0);
    for (std::size_t k = 0; k < n; ++k)
        if (choice[k] >= 0) clashes[k] = clashesof(k, choice[k]);
    auto costnow = [&](std::size_t k) { return choice[k] < 0 ? leftout : at(k, choice[k]).cost + clash * clashes[k]; };
    auto costof = [&](std::size_t k, int c) {
        if (c == choice[k]) return costnow(k);
        return c < 0 ? leftout : at(k, c).cost + clash * clashesof(k, c);
    };
    auto choose = [&](std::size_t k, int c) {
        if (c == choice[k]) return;
        int mine = 0;
        const spot* was = choice[k] >= 0 ? &at(k, choice[k]) : nullptr;
        const spot* now = c >= 0 ? &at(k, c) : nullptr;
        // The counts change by whole numbers, in any order.
        if (was)
            eachmet(*was, k, [&](std::size_t j) {
                --clashes[j];
                return true;
            });
        if (now)
            eachmet(*now, k, [&](std::size_t j) {
                ++clashes[j];
                ++mine;
                return true;
            });
        choice[k] = c;
        spans[k] = now ? now->extent : nowhere;
        clashes[k] = c >= 0 ? mine : 0;
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    double temperature = 400;
    // The moves are bounded in all: each asks about every other label,
    // so that past a few dozen labels the moves per label fall, and
    // the search over sixty labels asks a few million times at most.
    const std::size_t movesperstage = 30 * n;
    for (int stage = 0; stage < 40; ++stage, temperature *= 0.86) {
        renderstopcheck(g);
        // Half the moves go to the labels left out or meeting another.
        std::vector<std::size_t> troubled;
        for (std::size_t k = 0; k < n; ++k)
            if (!spots[k].empty() && (choice[k] < 0 || clashes[k] > 0)) troubled.push_back(k);
        for (std::size_t move = 0; move < movesperstage; ++move) {
            const std::size_t k = !troubled.empty() && move % 2 ? troubled[random() % troubled.size()] : random() % n;
            const int options = static_cast<int>(spots[k].size());
            if (options == 0) continue;
            // A place drawn towards the cheapest, now and then none.
            const double u = unit(random);
            const int c = unit(random) < 0.05 ? -1 : std::min(options - 1, static_cast<int>(options * u * u * u));
            if (c == choice[k]) continue;
            const double delta = costof(k, c) - costnow(k);
            if (delta <= 0 || unit(random) < std::exp(-delta / temperature)) {
                choose(k, c);
                continue;
            }
            // A label left out may yet take a place that one other
            // label holds, where that label finds another free place.
            if (choice[k] >= 0 || c < 0) continue;
            std::size_t holder = n;
            int holders = 0;
            eachmet(at(k, c), k, [&](std::size_t j) {
                holder = j;
                return ++holders < 2;
            });
            if (holders != 1) continue;
            const int was = choice[holder];
            choose(holder, -1);
            choose(k, c);
            int elsewhere = -1;
            for (std::size_t e = 0; e < spots[holder].size() && elsewhere < 0; ++e)
                if (static_cast<int>(e) != was && clear(holder, static_cast<int>(e))) elsewhere = static_cast<int>(e);
            if (elsewhere >= 0 && clashes[k] == 0) {
                choose(holder, elsewhere);
            } else {
                choose(k, -1);
                choose(holder, was);
            }
        }
    }
    // Labels that still meet another are left out, the one meeting
    // most first.
    for (;;) {
        std::size_t worst = n;
        int most = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (choice[k] >= 0 && clashes[k] > most) {
                most = clashes[k];
                worst = k;
            }
        if (worst == n) break;
        choose(worst, -1);
    }
    const std::size_t count = static_cast<std::size_t>(std::count_if(choice.begin(), choice.end(), [](int c) { return c >= 0; }));
    if (count > best.count) {
        for (std::size_t k = 0; k < n; ++k) {
            best.placed[k] = choice[k] >= 0;
            best.leader[k] = 0;
            if (choice[k] < 0) continue;
            const spot& a = spots[k][static_cast<std::size_t>(choice[k])];
            best.X[k] = a.x;
            best.Y[k] = a.y;
            best.leader[k] = !a.leader.isNull();
            best.lines[k] = a.leader;
        }
        best.count = count;
    }
}

}  // namespace stelk
