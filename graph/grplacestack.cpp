#include "graph/grplacestack.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "graph/grlines.h"
#include "graph/grplaceattempt.h"
#include "graph/grplacefield.h"
#include "graph/grplacegrid.h"
#include "graph/grplacelimits.h"
#include "graph/grrenderstep.h"
#include "graph/grtextfit.h"

namespace stelk {

void stacklabels(labelfield& f, placement& best, const std::vector<std::size_t>& order, std::vector<char>& inblock) {
    const grcontext& g = f.g;
    const std::size_t n = f.n;
    const double hb = f.hb;
    if (!f.rings || n > static_cast<std::size_t>(repelfarlabels) || best.count >= n) return;
    // The spots of points that coincide: each spot's points all within
    // `coincidentpoints` of each other, taken in the graph's order, among
    // the points' labels (not names, arrows' names or labels sought from
    // beside their marks).
    std::vector<std::vector<std::size_t>> spots;
    {
        auto plain = [&](std::size_t k) { return !f.named[k] && !f.labelof[k] && std::isnan(f.arrowway[k]); };
        std::vector<char> taken(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            if (taken[k] || !plain(k)) continue;
            std::vector<std::size_t> members{k};
            for (std::size_t j = k + 1; j < n; ++j)
                if (!taken[j] && plain(j) && std::all_of(members.begin(), members.end(), [&](std::size_t m) {
                        return within(f.own(j), f.own(m), coincidentpoints);
                    }))
                    members.push_back(j);
            if (members.size() < 2) continue;
            for (const std::size_t m : members) taken[m] = 1;
            spots.push_back(std::move(members));
        }
    }
    // Ink to ink down a block: the gap texts keep, as in a crowd's
    // column.
    const double stackgap = textinkgap + 0.75 + 0.5;
    // What the blocks keep clear of: the graph and the labels placed.
    markgrid spotgrid = *f.base;
    // Places the labels `column` as one block in q (from which they are
    // taken off, the grid holding q's other labels): stacked top to
    // bottom in the order of their points, their ink aligned on the
    // side facing away from the spot's middle. The block is tried
    // beside the spot, where each of its labels reads as the spot's,
    // then on rings around it, led to it by one line from the label
    // nearest it; the line crosses no text, no other leader line and,
    // in the first round, no point but those of the spot.
    auto placeblock = [&](placement& q, std::vector<std::size_t> column) {
        std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) { return f.MY[a] < f.MY[b]; });
        const std::size_t m = column.size();
        std::vector<double> top(m);
        double height = 0, width = 0, spotgap = 0;
        QPointF centre(0, 0);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t k = column[i];
            top[i] = height;
            height += f.ink[k].height() + (i + 1 < m ? stackgap : 0);
            width = std::max(width, f.ink[k].width());
            spotgap = std::max(spotgap, f.gap[k]);
            centre += f.own(k) / static_cast<double>(m);
        }
        std::vector<QPointF> at(m);
        std::vector<QRectF> boxes(m);
        // The block with its ink's top left corner at (bx, by).
        auto tryblock = [&](double bx, double by, bool alignright, bool led, bool points) {
            for (std::size_t i = 0; i < m; ++i) {
                const std::size_t k = column[i];
                at[i] = QPointF(alignright ? bx + width - f.ink[k].right() : bx - f.ink[k].left(), by + top[i] - f.ink[k].top());
                boxes[i] = f.box(k, at[i].x(), at[i].y());
                if (!spotgrid.free(boxes[i], QPointF(f.AX[k], f.AY[k]))) return false;
            }
            std::size_t lead = m;
            QLineF line;
            if (led) {
                double nearest = HUGE_VAL;
                for (std::size_t i = 0; i < m; ++i) {
                    const double d = markgrid::boxgap(boxes[i], QRectF(centre, QSizeF(0, 0)));
                    if (d < nearest) {
                        nearest = d;
                        lead = i;
                    }
                }
                // A label of the block beside another point would read as
                // that point's: the block keeps a line off other points.
                for (std::size_t i = 0; i < m; ++i)
                    if (spotgrid.othernearer(boxes[i], f.own(column[i]), coincidentpoints, hb)) return false;
                const std::size_t k = column[lead];
                line = f.leadof(k, at[lead].x(), at[lead].y());
                if (line.isNull() || line.length() > f.reach + 2 ||
                    !spotgrid.leaderclear(line, boxes[lead], f.own(k), points, true, coincidentpoints))
                    return false;
                for (std::size_t i = 0; i < m; ++i) {
                    if (i == lead) continue;
                    const QRectF b = boxes[i].adjusted(-1, -1, 1, 1);
                    double x1 = line.x1(), y1 = line.y1(), x2 = line.x2(), y2 = line.y2();
                    if (clipline(x1, y1, x2, y2, b.left(), b.right(), b.top(), b.bottom())) return false;
                }
            } else {
                // No point but the spot's stands nearer to a label of
                // the block than the spot stands to the block.
                for (std::size_t i = 0; i < m; ++i) {
                    const QPointF mine = f.own(column[i]);
                    double d = HUGE_VAL;
                    for (const QRectF& b : boxes) d = std::min(d, spotgrid.owngap(b, mine, coincidentpoints));
                    if (spotgrid.othernearer(boxes[i], mine, coincidentpoints, d)) return false;
                }
            }
            for (std::size_t i = 0; i < m; ++i) {
                const std::size_t k = column[i];
                q.X[k] = at[i].x();
                q.Y[k] = at[i].y();
                q.placed[k] = 1;
                q.leader[k] = i == lead;
                q.lines[k] = i == lead ? line : QLineF();
                ++q.count;
                spotgrid.addbox(boxes[i], false);
            }
            if (lead < m) spotgrid.addsegment(line.p1(), line.p2(), true);
            return true;
        };
        // Beside the spot: right of it, left of it, above and below,
        // centred on it, then slid along its side by half lines while
        // the block still reaches past the spot's middle.
        struct beside {
            double cost, bx, by;
            bool alignright;
        };
        std::vector<beside> places;
        const double across = std::max(0.0, height / 2 - hb / 2), along = std::max(0.0, width / 2 - hb / 2);
        for (double slide = 0; slide <= std::max(across, along); slide += hb / 2)
            for (const double sign : {1.0, -1.0}) {
                if (slide == 0 && sign < 0) continue;
                const double s = sign * slide;
                if (slide <= across) {
                    const double by = centre.y() - height / 2 + s;
                    places.push_back({slide, centre.x() + spotgap, by, false});
                    places.push_back({slide + 0.1, centre.x() - spotgap - width, by, true});
                }
                if (slide <= along) {
                    const double bx = centre.x() - width / 2 + s;
                    places.push_back({slide + 0.2, bx, centre.y() - spotgap - height, false});
                    places.push_back({slide + 0.3, bx, centre.y() + spotgap, false});
                }
            }
        std::stable_sort(places.begin(), places.end(), [](const beside& a, const beside& b) { return a.cost < b.cost; });
        for (const beside& b : places)
            if (tryblock(b.bx, b.by, b.alignright, false, true)) return true;
        // On rings further out, the block's side or corner nearest the
        // spot facing it, first away from the crowd around the spot.
        const double way = f.outward[column.front()];
        for (const bool points : {true, false})
            for (double r = spotgap + hb / 2; r <= spotgap + f.reach; r += hb / 2) {
                renderstopcheck(g);
                const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 64);
                ringturns::table& turns = f.turning.of(way, directions);
                for (int step = 0; step < directions; ++step) {
                    const auto [c, s] = turns.at(step);
                    const double cx = centre.x() + r * c + width / 2 * std::clamp(2 * c, -1.0, 1.0);
                    const double cy = centre.y() + r * s + height / 2 * std::clamp(2 * s, -1.0, 1.0);
                    if (tryblock(cx - width / 2, cy - height / 2, c < -0.2, true, points)) return true;
                }
            }
        return false;
    };
    // Stacks the labels of points that coincide, where some of them found
    // no place one by one (see below), in the room the placement p left.
    auto stackspots = [&](placement& p) {
        for (const std::vector<std::size_t>& members : spots) {
            std::vector<std::size_t> leftout;
            for (const std::size_t k : members)
                if (!p.placed[k]) leftout.push_back(k);
            if (leftout.empty()) continue;
            // The whole spot in one block; else the labels left out, in a
            // block of their own.
            for (const std::vector<std::size_t>* stacked : {&members, static_cast<const std::vector<std::size_t>*>(&leftout)}) {
                placement q = p;
                for (const std::size_t k : *stacked)
                    if (q.placed[k]) {
                        q.placed[k] = q.leader[k] = 0;
                        --q.count;
                    }
                f.refile(spotgrid, q, n, n);
                if (!placeblock(q, *stacked)) continue;
                if (q.count > p.count) {
                    p = std::move(q);
                    for (const std::size_t k : *stacked) inblock[k] = 1;
                }
                break;
            }
        }
    };
    // Where the labels placed around a spot leave its block no room, the
    // blocks of the spots that left labels out are placed first, beside
    // the names, and the other labels after them, in the orders of the
    // first placement.
    auto spotsfirst = [&](placement& p) {
        placement start{f.X0, f.Y0, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<QLineF>(n), 0};
        for (std::size_t k = 0; k < n; ++k)
            if (f.named[k] && p.placed[k]) {
                start.X[k] = p.X[k];
                start.Y[k] = p.Y[k];
                start.placed[k] = 1;
                start.leader[k] = p.leader[k];
                start.lines[k] = p.lines[k];
                ++start.count;
            }
        std::vector<const std::vector<std::size_t>*> stacked;
        std::vector<char> blocked(n, 0);
        for (const std::vector<std::size_t>& members : spots)
            if (std::any_of(members.begin(), members.end(), [&](std::size_t k) { return !p.placed[k]; })) {
                stacked.push_back(&members);
                for (const std::size_t k : members) blocked[k] = 1;
            }
        if (stacked.empty()) return;
        // The other labels placed around the blocks, in the orders of the
        // first placement.
        auto around = [&](const placement& from) {
            std::vector<std::size_t> rest;
            for (const std::size_t k : order)
                if (!from.placed[k] && !blocked[k]) rest.push_back(k);
            placement next = attemptplaces(f, rest, false, f.outward, &from);
            for (int retry = 0; retry < 2 && next.count < n; ++retry) {
                std::stable_partition(rest.begin(), rest.end(), [&](std::size_t k) { return !next.placed[k]; });
                placement again = attemptplaces(f, rest, retry == 1, f.outward, &from);
                if (again.count > next.count) next = std::move(again);
            }
            return next;
        };
        // The blocks in the room the placement q leaves.
        auto blocks = [&](placement& q) {
            f.refile(spotgrid, q, n, n);
            for (const std::vector<std::size_t>* members : stacked) placeblock(q, *members);
        };
        // The blocks first, the other labels around them; or the other
        // labels first (those beside their points keep the places that
        // read best), the blocks in the room they leave.
        placement first = start;
        blocks(first);
        placement blocksfirst = around(first);
        placement blockslast = around(start);
        blocks(blockslast);
        placement& next = blockslast.count > blocksfirst.count ? blockslast : blocksfirst;
        // Names keep their places.
        for (std::size_t k = 0; k < n; ++k)
            if (f.named[k] && p.placed[k] && !next.placed[k]) return;
        if (next.count <= p.count) return;
        p = std::move(next);
        for (std::size_t k = 0; k < n; ++k) inblock[k] = inblock[k] || (blocked[k] && p.placed[k]);
    };

    // Stacks the labels of each crowd that left some out (see below).
    auto stackcrowds = [&](placement& p) {
        // The crowds: labels of points left out whose anchors stand within
        // a few lines of each other, and the placed labels of points among
        // them.
        const double join = 4 * hb;
        auto near = [&](std::size_t a, std::size_t b) { return within(QPointF(f.AX[a], f.AY[a]), QPointF(f.AX[b], f.AY[b]), join); };
        std::vector<char> grouped(n, 0);
        std::vector<std::vector<std::size_t>> crowds;
        for (std::size_t k = 0; k < n; ++k) {
            if (p.placed[k] || f.named[k] || grouped[k]) continue;
            std::vector<std::size_t> members{k};
            grouped[k] = 1;
            for (std::size_t i = 0; i < members.size(); ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (!p.placed[j] && !f.named[j] && !grouped[j] && near(members[i], j)) {
                        grouped[j] = 1;
                        members.push_back(j);
                    }
            crowds.push_back(std::move(members));
        }
        markgrid grid = *f.base;
        // One column: the labels `column` (in their order, top to bottom),
        // their ink's side nearest the crowd on the line x = `edge`, on
        // the side `side` (+1 right of the crowd, -1 left), the first
        // tried with its middle at `top`. The places are written to q.
        auto stackcolumn = [&](placement& q, const std::vector<std::size_t>& column, int side, double edge, double top) {
            double next = top;
            for (std::size_t i = 0; i < column.size(); ++i) {
                const std::size_t k = column[i];
                const QPointF anchor(f.AX[k], f.AY[k]);
                const double x = side > 0 ? edge - f.ink[k].left() : edge - f.ink[k].right();
                int witness = -1;
                // The boxes down the column that stand outside the area
                // are not free: those above it are passed over, and the
                // search ends at the first below it.
                double held0 = 0, held1 = 0;
                const double y0 = std::max(next, f.AY[k] - f.reach - hb);
                if (!grid.heldacross(f.box(k, x, y0)) || !grid.heldrows(f.box(k, x, y0).height(), held0, held1)) continue;
                // Places further up or down than the rings reach from the
                // anchor lead too far.
                for (double y = y0; y <= std::min(f.area.bottom(), f.AY[k] + f.reach + hb); y += 1) {
                    const QRectF b = f.box(k, x, y);
                    if (b.top() < held0) continue;
                    if (b.bottom() > held1) break;
                    if (!grid.free(b, anchor, 1, &witness) || f.leadstoolong(k, x, y, f.reach + 2 + f.lift[k])) continue;
                    const QLineF line = f.leadof(k, x, y);
                    if (f.labelof[k] && grid.ambiguous(f.ink[k].translated(x, y), f.own(k))) continue;
                    if (line.isNull() ? !f.labelof[k]
                                      : line.length() > f.reach + 2 + f.lift[k] || !grid.leaderclear(line, b, f.own(k), false, true))
                        continue;
                    grid.addbox(b, false);
                    if (!line.isNull()) grid.addsegment(line.p1(), line.p2(), true);
                    q.X[k] = x;
                    q.Y[k] = y;
                    q.placed[k] = 1;
                    q.leader[k] = !line.isNull();
                    q.lines[k] = line;
                    ++q.count;
                    // The next label's ink keeps the gap between texts
                    // below this one's.
                    next = spacedtext(b).bottom() + 0.5;
                    break;
                }
                if (q.placed[k] && i + 1 < column.size()) next -= f.ink[column[i + 1]].top();
            }
        };
        // Stacks the labels `stacked`, taken off the placement, beside
        // their crowd, where that places more labels than before.
        auto stack = [&](const std::vector<std::size_t>& stacked) {
            QRectF crowd;
            for (const std::size_t k : stacked) crowd = crowd.united(QRectF(f.AX[k] - 0.5, f.AY[k] - 0.5, 1, 1));
            std::vector<std::size_t> bytop(stacked);
            std::stable_sort(bytop.begin(), bytop.end(), [&](std::size_t a, std::size_t b) { return f.AY[a] < f.AY[b]; });
            // Split in two: the left half of the crowd to its left.
            std::vector<std::size_t> byx(stacked);
            std::stable_sort(byx.begin(), byx.end(), [&](std::size_t a, std::size_t b) { return f.AX[a] < f.AX[b]; });
            std::vector<char> leftof(n, 0);
            for (std::size_t i = 0; i < byx.size() / 2; ++i) leftof[byx[i]] = 1;
            std::vector<std::size_t> lefthalf, righthalf;
            for (const std::size_t k : bytop) (leftof[k] ? lefthalf : righthalf).push_back(k);
            // The height a column of these labels takes.
            auto height = [&](const std::vector<std::size_t>& column) {
                double t = 0;
                for (const std::size_t k : column) t += f.ink[k].height() + 2 * (textinkgap + 0.75) + 0.5;
                return t;
            };
            placement trial = p;
            for (const std::size_t k : stacked)
                if (trial.placed[k]) {
                    trial.placed[k] = trial.leader[k] = 0;
                    --trial.count;
                }
            placement found = p;
            double shortest = 0;
            const std::size_t all = trial.count + stacked.size();
            for (double d = hb / 2; d <= f.reach && found.count < all; d += hb / 2) {
                renderstopcheck(g);
                for (int layout = 0; layout < 3; ++layout) {
                    const std::vector<std::vector<std::size_t>> columns =
                        layout == 2 ? std::vector<std::vector<std::size_t>>{righthalf, lefthalf} : std::vector<std::vector<std::size_t>>{bytop};
                    // Where each column starts, for each start tried. A
                    // column's labels search down from where it starts or
                    // from as far up as their rings reach, whichever is
                    // lower, until one finds a place: a start above the
                    // reach of all its labels stacks them as any other
                    // such start does, and a start that stacks every
                    // column as one tried before would place the same
                    // labels, which are not taken again.
                    std::array<std::array<double, 2>, 3> tops{};
                    std::array<double, 2> highest{};
                    for (std::size_t c = 0; c < columns.size(); ++c) {
                        highest[c] = HUGE_VAL;
                        for (const std::size_t k : columns[c]) highest[c] = std::min(highest[c], f.AY[k] - f.reach - hb);
                    }
                    for (int start = 0; start < 3; ++start) {
                        for (std::size_t c = 0; c < columns.size(); ++c) {
                            const std::vector<std::size_t>& column = columns[c];
                            if (column.empty()) continue;
                            // Centred on the crowd, ending at it, or
                            // starting at it.
                            const double tall = height(column), mid = crowd.center().y();
                            const double top = start == 0 ? mid - tall / 2 : start == 1 ? mid - tall : mid;
                            tops[start][c] = std::max(f.area.top(), top) - f.ink[column.front()].top();
                        }
                        bool again = false;
                        for (int before = 0; before < start && !again; ++before) {
                            again = true;
                            for (std::size_t c = 0; c < columns.size(); ++c) {
                                const double a = tops[start][c], b = tops[before][c];
                                again = again && (columns[c].empty() || a == b || (a <= highest[c] && b <= highest[c]));
                            }
                        }
                        if (again) continue;
                        placement q = trial;
                        grid.forgetadded();
                        for (std::size_t k = 0; k < n; ++k) {
                            if (!q.placed[k]) continue;
                            grid.addbox(f.box(k, q.X[k], q.Y[k]), false);
                            if (q.leader[k]) grid.addsegment(q.lines[k].p1(), q.lines[k].p2(), true);
                        }
                        for (std::size_t c = 0; c < columns.size(); ++c) {
                            const std::vector<std::size_t>& column = columns[c];
                            if (column.empty()) continue;
                            const int side = layout == 1 || c == 1 ? -1 : 1;
                            const double edge = side > 0 ? crowd.right() + d : crowd.left() - d;
                            stackcolumn(q, column, side, edge, tops[start][c]);
                        }
                        double longest = 0;
                        for (const std::size_t k : stacked)
                            if (q.placed[k]) longest = std::max(longest, q.lines[k].length());
                        if (q.count > found.count || (q.count == found.count && found.count > p.count && longest < shortest)) {
                            found = std::move(q);
                            shortest = longest;
                        }
                    }
                }
            }
            if (found.count > p.count) p = std::move(found);
        };
        auto allplaced = [&](const std::vector<std::size_t>& labels) {
            return std::all_of(labels.begin(), labels.end(), [&](std::size_t k) { return p.placed[k] != 0; });
        };
        for (const std::vector<std::size_t>& members : crowds) {
            stack(members);
            if (allplaced(members)) continue;
            // The placed labels of the points around close the way out for
            // the rest: they are stacked with them.
            std::vector<std::size_t> around;
            for (std::size_t k = 0; k < n; ++k)
                if (!f.named[k] && !inblock[k] && std::any_of(members.begin(), members.end(), [&](std::size_t m) { return near(m, k); }))
                    around.push_back(k);
            if (around.size() > members.size()) stack(around);
            if (allplaced(members)) continue;
            // Where the points stand so close that their labels would
            // cover the spot they crowd many times over (a line of points
            // squeezed against an axis), their labels are stacked all
            // together. Among points spread over the plot, whose labels
            // find places beside them, the crowd would span the plot and
            // its labels would not cover it: they keep their places.
            std::vector<std::size_t> whole(members);
            std::vector<char> in(n, 0);
            for (const std::size_t k : members) in[k] = 1;
            for (std::size_t i = 0; i < whole.size(); ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (!in[j] && !f.named[j] && !inblock[j] && near(whole[i], j)) {
                        in[j] = 1;
                        whole.push_back(j);
                    }
            QRectF spot;
            double cover = 0;
            for (const std::size_t k : whole) {
                spot = spot.united(QRectF(f.AX[k] - hb, f.AY[k] - hb, 2 * hb, 2 * hb));
                cover += f.ink[k].width() * hb;
            }
            if (whole.size() > around.size() && cover > spot.width() * spot.height()) stack(whole);
        }
    };
    if (best.count < n) stackspots(best);
    if (best.count < n) spotsfirst(best);
    if (best.count < n) stackcrowds(best);
}

}  // namespace stelk
