#include "graph/grplacegrid.h"

#include "graph/grlines.h"

namespace stelk {

namespace {

// The ink of a text comes within a quarter pixel of a mark's box, which
// holds what the mark inks, its outline's stroke included: the ink would
// touch the mark.
bool inkmeetsmark(const QRectF& mark, const QRectF& ink) {
    constexpr double clear = 0.25;
    return std::min(mark.right(), ink.right()) - std::max(mark.left(), ink.left()) > -clear &&
           std::min(mark.bottom(), ink.bottom()) - std::max(mark.top(), ink.top()) > -clear;
}

// A leader line runs along a line of the plot (an axis, a tick, a grid
// line, the frame, a line of the data) where it keeps within two pixels and
// a half of it, nearly parallel, over more than six pixels: it would read
// as a part of that line, and its label as the line's end label. A leader
// is taken as running along from a little further and a little shorter
// (three pixels, five), so that a line that only just keeps clear here
// never reads as running along where a finer look measures it.
//
// It is asked of every line in the cells a leader crosses, for every place
// tried on the rings: the answers that need no measuring come first. A
// leader whose box keeps more than three pixels (and a hundredth, for the
// rounding of the samples) off the line's box has no sample near it; a
// sample whose squared distance lies clearly inside or outside nine is
// near or not without the exact distance, which only the samples within a
// rounding of three pixels take.
bool runsalong(const QLineF& leader, const QLineF& line) {
    constexpr double near3 = 3.01;
    if (std::min(leader.x1(), leader.x2()) > std::max(line.x1(), line.x2()) + near3 ||
        std::max(leader.x1(), leader.x2()) < std::min(line.x1(), line.x2()) - near3 ||
        std::min(leader.y1(), leader.y2()) > std::max(line.y1(), line.y2()) + near3 ||
        std::max(leader.y1(), leader.y2()) < std::min(line.y1(), line.y2()) - near3)
        return false;
    const double la = leader.length(), lb = line.length();
    if (la < 5 || !(lb > 0)) return false;
    if (std::fabs(leader.dx() * line.dy() - leader.dy() * line.dx()) > 0.25 * la * lb) return false;
    constexpr int samples = 32;
    int near = 0;
    const double dx = line.dx(), dy = line.dy(), l = dx * dx + dy * dy;
    for (int i = 0; i <= samples; ++i) {
        const QPointF p = leader.pointAt(static_cast<double>(i) / samples);
        // The distance of the sample from the line (ex, ey).
        const double t = l > 0 ? std::clamp(((p.x() - line.x1()) * dx + (p.y() - line.y1()) * dy) / l, 0.0, 1.0) : 0;
        const double ex = p.x() - line.x1() - t * dx, ey = p.y() - line.y1() - t * dy, e2 = ex * ex + ey * ey;
        if (e2 < 8.99 || (e2 <= 9.01 && std::hypot(ex, ey) <= 3)) ++near;
    }
    return near > 1 && (near - 1) * la / samples > 5;
}

}  // namespace

template <class F>
void markgrid::alongsegment(const QLineF& s, F&& f) const {
    const double x1 = (s.x1() - area_.left()) / cell_, y1 = (s.y1() - area_.top()) / cell_;
    const double x2 = (s.x2() - area_.left()) / cell_, y2 = (s.y2() - area_.top()) / cell_;
    int c = column(s.x1()), r = row(s.y1());
    const int c2 = column(s.x2()), r2 = row(s.y2());
    const double dx = x2 - x1, dy = y2 - y1;
    const int sc = dx > 0 ? 1 : -1, sr = dy > 0 ? 1 : -1;
    // The parameter along the segment at the next column and row line.
    double tc = dx != 0 ? ((sc > 0 ? std::floor(x1) + 1 : std::floor(x1)) - x1) / dx : HUGE_VAL;
    double tr = dy != 0 ? ((sr > 0 ? std::floor(y1) + 1 : std::floor(y1)) - y1) / dy : HUGE_VAL;
    const double dtc = dx != 0 ? std::fabs(1 / dx) : HUGE_VAL, dtr = dy != 0 ? std::fabs(1 / dy) : HUGE_VAL;
    f(index(c, r));
    for (int guard = 0; (c != c2 || r != r2) && guard < cols_ + rows_ + 2; ++guard) {
        if (tc < tr) {
            c = std::clamp(c + sc, 0, cols_ - 1);
            tc += dtc;
        } else {
            r = std::clamp(r + sr, 0, rows_ - 1);
            tr += dtr;
        }
        f(index(c, r));
    }
}

void markgrid::focuson(const std::vector<QRectF>& boxes) {
    focus_.assign(cells_.size(), 0);
    for (const QRectF& b : boxes) {
        const auto [c0, r0, c1, r1] = span(b);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) focus_[index(c, r)] = 1;
    }
}

void markgrid::addbox(const QRectF& box, bool mark) {
    if (!box.intersects(area_) || !infocus(box)) return;
    const int k = static_cast<int>(boxes_.size());
    boxes_.push_back({box, mark, span(box)});
    if (mark) sums_.clear();
    if (!settled_) return;
    const auto [c0, r0, c1, r1] = boxes_.back().cells;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) cells_[index(c, r)].push_back(k);
}

void markgrid::settle() {
    if (settled_) return;
    settled_ = true;
    const std::size_t cells = cells_.size();
    auto each = [&](auto&& f) {
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
            const auto [c0, r0, c1, r1] = boxes_[k].cells;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) f(index(c, r), static_cast<int>(k));
        }
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            std::size_t last = cells;
            alongsegment(segments_[s].line, [&](std::size_t cell) {
                // A blocked cell answers for itself: what crosses it
                // is not looked at.
                if (cell != last && !blocked(cell)) f(cell, -1 - static_cast<int>(s));
                last = cell;
            });
        }
    };
    settledboxes_ = boxes_.size();
    settledsegments_ = segments_.size();
    start_.assign(cells + 1, 0);
    each([&](std::size_t cell, int) { ++start_[cell + 1]; });
    for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    bigreservefaulted(fixed_, start_[cells]);
    fixed_.resize(start_[cells]);
    std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
    each([&](std::size_t cell, int k) { fixed_[next[cell]++] = k; });
}

void markgrid::forgetadded() {
    if (!settled_) return;
    boxes_.resize(settledboxes_);
    segments_.resize(settledsegments_);
    for (std::vector<int>& c : cells_) c.clear();
}

void markgrid::addsegment(QPointF a, QPointF b, bool leader, double reach) {
    double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
    if (!std::isfinite(x1 + y1 + x2 + y2) ||
        !clipline(x1, y1, x2, y2, area_.left(), area_.right(), area_.top(), area_.bottom()))
        return;
    if (!focus_.empty()) {
        bool reaches = false;
        alongsegment(QLineF(x1, y1, x2, y2), [&](std::size_t cell) { reaches = reaches || focus_[cell]; });
        if (!reaches) return;
    }
    // The lines of the plot are counted in every cell they cross; a
    // line whose cells are all blocked already adds nothing a label
    // could use and is not kept: a network of millions of edges keeps
    // at most a few dozen lines per cell.
    if (!leader && !settled_) {
        bool adds = false;
        alongsegment(QLineF(x1, y1, x2, y2), [&](std::size_t cell) {
            std::uint8_t& n = crossed_[cell];
            if (n <= kBlockedCell) {
                adds = true;
                ++n;
            }
        });
        if (!adds) return;
    }
    const int k = -1 - static_cast<int>(segments_.size());
    segments_.push_back({QLineF(x1, y1, x2, y2), leader, leader ? 0.0 : reach});
    reach_ = std::max(reach_, segments_.back().reach);
    if (!settled_) return;
    alongsegment(QLineF(x1, y1, x2, y2), [&](std::size_t cell) {
        std::vector<int>& c = cells_[cell];
        if (c.empty() || c.back() != k) c.push_back(k);
    });
}

bool markgrid::leaderclear(const QLineF& s, const QRectF& own, QPointF anchor, bool points, bool leaders, double spot) const {
    bool clear = true;
    alongsegment(s, [&](std::size_t cell) {
        // Through a mass of lines a leader cannot be followed; it may
        // leave one, from the point it leads to.
        if (blocked(cell) && cell != cellat(anchor.x(), anchor.y())) clear = false;
        for (int k : entries(cell)) {
            if (!clear) return;
            if (k >= 0) {
                const entry& e = boxes_[static_cast<std::size_t>(k)];
                if (e.mark && (!points || within(e.box.center(), anchor, spot))) continue;
                if (!e.mark && e.box == own) continue;
                double x1 = s.x1(), y1 = s.y1(), x2 = s.x2(), y2 = s.y2();
                const QRectF b = e.mark ? e.box : e.box.adjusted(-1, -1, 1, 1);
                if (besideall(x1, y1, x2, y2, b.left(), b.right(), b.top(), b.bottom())) continue;
                if (clipline(x1, y1, x2, y2, b.left(), b.right(), b.top(), b.bottom())) clear = false;
            } else {
                const segment& t = segments_[static_cast<std::size_t>(-1 - k)];
                if (t.leader ? leaders && leaderscross(s, t.line) : runsalong(s, t.line)) clear = false;
            }
        }
    });
    if (!clear) return false;
    // A line of the plot that the leader runs along within two pixels
    // and a half may lie in the next cells beside those the leader
    // passes through: they are walked along its two sides too.
    const double length = s.length();
    if (length > 0) {
        const QPointF side(-s.dy() / length * 2.5, s.dx() / length * 2.5);
        for (const QPointF& by : {side, -side})
            alongsegment(s.translated(by), [&](std::size_t cell) {
                for (int k : entries(cell)) {
                    if (!clear) return;
                    if (k >= 0) continue;
                    const segment& t = segments_[static_cast<std::size_t>(-1 - k)];
                    if (!t.leader && runsalong(s, t.line)) clear = false;
                }
            });
    }
    if (!clear) return false;
    const QRectF f = area_.adjusted(-1.5, -1.5, 1.5, 1.5);
    const QPointF a(f.left(), f.top()), b(f.right(), f.top()), c(f.right(), f.bottom()), d(f.left(), f.bottom());
    for (const QLineF& edge : {QLineF(a, b), QLineF(b, c), QLineF(c, d), QLineF(d, a)})
        if (runsalong(s, edge)) return false;
    return true;
}

double markgrid::owngap(const QRectF& ink, QPointF own, double spot) const {
    double d = boxgap(ink, QRectF(own, QSizeF(0, 0)));
    const auto [c0, r0, c1, r1] = span(QRectF(own.x() - spot, own.y() - spot, 2 * spot, 2 * spot));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (int k : entries(index(c, r)))
                if (k >= 0) {
                    const entry& e = boxes_[static_cast<std::size_t>(k)];
                    if (e.mark && within(e.box.center(), own, spot)) d = std::min(d, boxgap(ink, e.box));
                }
    return d;
}

bool markgrid::othernearer(const QRectF& ink, QPointF own, double spot, double d) const {
    // The cells are looked at in rings around the box, nearest first,
    // up to the ring no nearer mark can reach: a label led far from its
    // point over a crowd of thousands looks at the marks around itself,
    // not at every mark of the crowd.
    const auto [c0, r0, c1, r1] = span(ink);
    for (int t = 0;; ++t) {
        if ((t - 1) * cell_ >= d) return false;
        const int a0 = c0 - t, a1 = c1 + t, b0 = r0 - t, b1 = r1 + t;
        const auto nearer = [&](int c, int r) {
            for (int k : entries(index(c, r))) {
                if (k < 0) continue;
                const entry& e = boxes_[static_cast<std::size_t>(k)];
                if (!e.mark || within(e.box.center(), own, spot)) continue;
                if (boxgap(ink, e.box) < d) return true;
            }
            return false;
        };
        for (int r = std::max(b0, 0); r <= std::min(b1, rows_ - 1); ++r) {
            // The first ring is the box's own cells; of the others, the
            // first and last row whole and the two end columns between.
            if (t == 0 || r == b0 || r == b1) {
                for (int c = std::max(a0, 0); c <= std::min(a1, cols_ - 1); ++c)
                    if (nearer(c, r)) return true;
            } else if ((a0 >= 0 && nearer(a0, r)) || (a1 < cols_ && nearer(a1, r))) {
                return true;
            }
        }
        // This ring reached every edge of the grid: no cell is left.
        if (a0 <= 0 && b0 <= 0 && a1 >= cols_ - 1 && b1 >= rows_ - 1) return false;
    }
}

bool markgrid::free(const QRectF& box, QPointF own, double keep, int* witness) const {
    // A box entry meets the box where the loop below finds that it
    // does.
    auto meets = [&](const entry& e) {
        if (e.mark ? !inkmeetsmark(e.box, box) : !overlaps(spacedtext(e.box), box)) return false;
        return !(e.mark && within(e.box.center(), own, 1.5) && e.box.contains(box));
    };
    if (witness && *witness >= 0 && static_cast<std::size_t>(*witness) < boxes_.size() &&
        meets(boxes_[static_cast<std::size_t>(*witness)]))
        return false;
    if (!holds(held_, box)) return false;
    // The cells of every entry that may reach the box: a line within
    // `keep` of it, a text within the room texts keep apart.
    const QRectF spaced = spacedtext(box);
    const double across = std::max({keep, reach_, box.left() - spaced.left()});
    const double upright = std::max({keep, reach_, box.top() - spaced.top()});
    const auto [c0, r0, c1, r1] = span(box.adjusted(-across, -upright, across, upright));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (blocked(index(c, r))) return false;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (int k : entries(index(c, r))) {
                if (k >= 0) {
                    // Texts keep apart, so that two never read as one;
                    // a text's ink keeps off every mark's. A label may
                    // stand inside the mark it labels (a large bubble),
                    // the one centred on its anchor. It covers no part
                    // of a mark: a point beside it that the anchor lies
                    // in, another point on the same spot, nor its own
                    // symbol's edge.
                    if (!meets(boxes_[static_cast<std::size_t>(k)])) continue;
                    if (witness) *witness = k;
                    return false;
                } else {
                    // A line keeps a pixel off the box (or the reach it
                    // was filed with, where that is more): the ink
                    // reaches its edge, and a line's stroke is half a
                    // pixel either side of where the line runs.
                    const segment& t = segments_[static_cast<std::size_t>(-1 - k)];
                    const QLineF& s = t.line;
                    const double clear = std::max(keep, t.reach);
                    double x1 = s.x1(), y1 = s.y1(), x2 = s.x2(), y2 = s.y2();
                    const double xl = box.left() - clear, xr = box.right() + clear;
                    const double yt = box.top() - clear, yb = box.bottom() + clear;
                    if (besideall(x1, y1, x2, y2, xl, xr, yt, yb)) continue;
                    if (clipline(x1, y1, x2, y2, xl, xr, yt, yb)) return false;
                }
            }
    return true;
}

std::vector<double> markgrid::ownreach(const std::vector<double>& X, const std::vector<double>& Y) const {
    const std::size_t n = std::min(X.size(), Y.size());
    std::vector<double> reach(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> bycell(n);
    for (std::size_t i = 0; i < n; ++i) bycell[i] = {cellat(X[i], Y[i]), i};
    std::sort(bycell.begin(), bycell.end());
    for (std::size_t first = 0, last = 0; first < n; first = last) {
        const std::size_t cell = bycell[first].first;
        while (last < n && bycell[last].first == cell) ++last;
        std::size_t marks = 0;
        for (int k : entries(cell)) marks += k >= 0;
        if ((last - first) * marks > kSortedReach) {
            sortedreach(cell, bycell, first, last, X, Y, reach);
            continue;
        }
        for (int k : entries(cell)) {
            if (k < 0) continue;
            const entry& e = boxes_[static_cast<std::size_t>(k)];
            if (!e.mark) continue;
            // The box's edges once, as QRectF::contains takes them (a
            // box without width or height holds no point).
            double l = e.box.x(), r = l, t = e.box.y(), u = t;
            (e.box.width() < 0 ? l : r) += e.box.width();
            (e.box.height() < 0 ? t : u) += e.box.height();
            if (l == r || t == u) continue;
            for (std::size_t j = first; j < last; ++j) {
                const std::size_t i = bycell[j].second;
                const double x = X[i], y = Y[i];
                if (x < l || x > r || y < t || y > u) continue;
                reach[i] = std::max({reach[i], x - e.box.left(), e.box.right() - x, y - e.box.top(), e.box.bottom() - y});
            }
        }
    }
    return reach;
}

void markgrid::sortedreach(std::size_t cell, const std::vector<std::pair<std::size_t, std::size_t>>& bycell, std::size_t first, std::size_t last, const std::vector<double>& X, const std::vector<double>& Y, std::vector<double>& reach) const {
    std::vector<QRectF> held;
    double widest = 0, tallest = 0;
    for (int k : entries(cell)) {
        if (k < 0 || !boxes_[static_cast<std::size_t>(k)].mark) continue;
        held.push_back(boxes_[static_cast<std::size_t>(k)].box);
        widest = std::max(widest, std::fabs(held.back().width()));
        tallest = std::max(tallest, std::fabs(held.back().height()));
    }
    std::array<std::vector<std::pair<double, std::uint32_t>>, 4> sides;
    for (int side = 0; side < 4; ++side) {
        auto& order = sides[static_cast<std::size_t>(side)];
        order.reserve(held.size());
        for (std::uint32_t i = 0; i < held.size(); ++i) {
            const QRectF& b = held[i];
            order.emplace_back(side == 0 ? b.left() : side == 1 ? -b.right() : side == 2 ? b.top() : -b.bottom(), i);
        }
        std::sort(order.begin(), order.end());
    }
    for (std::size_t j = first; j < last; ++j) {
        const std::size_t i = bycell[j].second;
        const QPointF p(X[i], Y[i]);
        for (int side = 0; side < 4; ++side) {
            const bool across = side < 2;
            const double c = (side % 2 ? -1 : 1) * (across ? p.x() : p.y());
            const auto& order = sides[static_cast<std::size_t>(side)];
            const double from = c - (across ? widest : tallest) - 1;
            for (auto it = std::lower_bound(order.begin(), order.end(), std::pair(from, std::uint32_t(0)));
                 it != order.end() && it->first <= c; ++it)
                if (held[it->second].contains(p)) {
                    reach[i] = std::max(reach[i], c - it->first);
                    break;
                }
        }
    }
}

QPointF markgrid::crowdcentre(QPointF p, double radius, QRectF* around) const {
    QPointF sum(0, 0);
    int count = 0;
    if (around) *around = QRectF(p, QSizeF(0, 0));
    const auto [c0, r0, c1, r1] = span(QRectF(p.x() - radius, p.y() - radius, 2 * radius, 2 * radius));
    // Among tens of thousands of marks a label's surroundings hold
    // thousands: their centre is then taken from the sums of the cells
    // whose middle lies within the radius, where looking at every mark
    // for every label would hold the window for most of a minute.
    summarise();
    long long within = 0;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) within += sums_[index(c, r)].count;
    if (within > kExactCrowd) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const cellsum& e = sums_[index(c, r)];
                if (e.count == 0) continue;
                const QPointF middle(area_.left() + (c + 0.5) * cell_, area_.top() + (r + 0.5) * cell_);
                if (QLineF(middle, p).length() > radius) continue;
                sum += e.sum;
                count += e.count;
                if (around) *around = around->united(e.box);
            }
        return count > 0 ? sum / count : p;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (int k : entries(index(c, r))) {
                if (k < 0 || !boxes_[static_cast<std::size_t>(k)].mark) continue;
                const QPointF m = boxes_[static_cast<std::size_t>(k)].box.center();
                const double d = QLineF(m, p).length();
                if (d <= 1.5 || d > radius) continue;
                sum += m;
                ++count;
                if (around) *around = around->united(QRectF(m, QSizeF(0, 0)));
            }
    return count > 0 ? sum / count : p;
}

std::vector<QPointF> markgrid::markcentres() const {
    std::vector<QPointF> out;
    for (const entry& e : boxes_) out.push_back(e.box.center());
    return out;
}

void markgrid::summarise() const {
    if (!sums_.empty()) return;
    sums_.assign(cells_.size(), cellsum{});
    for (const entry& e : boxes_) {
        if (!e.mark) continue;
        const QPointF m = e.box.center();
        cellsum& c = sums_[cellat(m.x(), m.y())];
        c.box = c.count == 0 ? QRectF(m, QSizeF(0, 0)) : c.box.united(QRectF(m, QSizeF(0, 0)));
        ++c.count;
        c.sum += m;
    }
}

QLineF leaderline(QPointF anchor, const QRectF& box, double gap) {
    const QPointF near(std::clamp(anchor.x(), box.left(), box.right()),
                       std::clamp(anchor.y(), box.top() + 2, std::max(box.top() + 2, box.bottom() - 2)));
    const double dx = near.x() - anchor.x(), dy = near.y() - anchor.y(), d = std::hypot(dx, dy);
    if (!(d > 0)) return {};
    // From just off the mark.
    const double off = std::min(gap + 1, d / 2);
    return {QPointF(anchor.x() + dx / d * off, anchor.y() + dy / d * off), near};
}

}  // namespace stelk
