#include "graph/grrepel.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPaintDevice>
#include <QRectF>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <random>
#include <tuple>
#include <unordered_map>

#include "graph/grarcs.h"
#include "graph/graxes.h"
#include "graph/grconfellipse.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "numlib/bigadvise.h"

namespace stelk {

void repelforce(std::vector<double>& X, std::vector<double>& Y, std::size_t moving, double strength,
                double reach) {
    const std::size_t n = std::min(X.size(), Y.size());
    moving = std::min(moving, n);
    if (moving == 0) return;
    // Points are sorted into square cells as wide as the reach, so that a
    // point meets only those of its own and the eight cells around it; the
    // moving points are filed again after every iteration.
    const bool near = std::isfinite(reach) && reach > 0;
    const double cell = near ? reach : 1;
    double x0 = HUGE_VAL, y0 = HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        x0 = std::min(x0, X[i]);
        y0 = std::min(y0, Y[i]);
    }
    auto cellof = [&](double v, double origin) { return static_cast<long long>(std::floor((v - origin) / cell)); };
    std::vector<std::size_t> order(n);
    std::vector<std::pair<long long, long long>> at(n);
    auto file = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = i;
            at[i] = near ? std::pair(cellof(X[i], x0), cellof(Y[i], y0)) : std::pair(0LL, 0LL);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    };
    // The points of one cell, as a range of `order`.
    auto cellrange = [&](long long cx, long long cy) {
        const auto lo = std::lower_bound(order.begin(), order.end(), std::pair(cx, cy),
                                         [&](std::size_t i, const std::pair<long long, long long>& c) { return at[i] < c; });
        auto hi = lo;
        while (hi != order.end() && at[*hi] == std::pair(cx, cy)) ++hi;
        return std::pair(lo, hi);
    };
    double step = 3;
    for (int iteration = 0; iteration < 10; ++iteration) {
        file();
        for (std::size_t i = 0; i < moving; ++i) {
            double fx = 0, fy = 0;
            auto push = [&](std::size_t j) {
                if (j == i) return;
                const double dx = X[i] - X[j], dy = Y[i] - Y[j];
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d == 0 || (near && d > reach)) return;
                double f = strength / (d * d);
                if (d < 20) f *= 5;
                fx += f * dx / d;
                fy += f * dy / d;
            };
            if (near) {
                // The cell a point was filed in: a move within this
                // iteration does not take it far (at most 3 pixels).
                const auto [cx, cy] = at[i];
                for (long long u = cx - 1; u <= cx + 1; ++u)
                    for (long long v = cy - 1; v <= cy + 1; ++v) {
                        const auto [lo, hi] = cellrange(u, v);
                        for (auto it = lo; it != hi; ++it) push(*it);
                    }
            } else {
                for (std::size_t j = 0; j < n; ++j) push(j);
            }
            const double m = std::sqrt(fx * fx + fy * fy) + 0.001;
            if (m > step) {
                fx = fx * step / m;
                fy = fy * step / m;
            }
            X[i] += fx;
            Y[i] += fy;
        }
        step *= 0.9;
    }
}

namespace {

// Two leader lines cross. Lines that leave one point (labels of points
// that coincide) fan out from it and do not.
bool leaderscross(const QLineF& a, const QLineF& b) {
    const double dx = a.x1() - b.x1(), dy = a.y1() - b.y1();
    if (dx * dx + dy * dy < 1.5 * 1.5) return false;
    return a.intersects(b, nullptr) == QLineF::BoundedIntersection;
}

// a and b stand within r of each other (asked for every mark a label
// meets: the square root is not needed).
bool within(QPointF a, QPointF b, double r) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy <= r * r;
}

// A text's ink box with the room another text's ink keeps from it: a
// blank's width to either side, and above and below the gap the drawer
// keeps between inks (textinkgap), with the half pixel by which boxes may
// overlap and still count as apart (markgrid::overlaps) and a quarter more
// for the rounding of a place mapped to world units and back.
QRectF spacedtext(const QRectF& box) {
    constexpr double upright = textinkgap + 0.75;
    return box.adjusted(-4, -upright, 4, upright);
}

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

// 10^v for a v inside [lo, hi], such that the drawer's logarithm of it is
// inside too (the power and the logarithm each round).
double antilogwithin(double v, double lo, double hi) {
    double a = std::pow(10.0, v);
    for (int i = 0; i < 4 && safelog10(a) > hi; ++i) a = std::nextafter(a, 0.0);
    for (int i = 0; i < 4 && safelog10(a) < lo; ++i) a = std::nextafter(a, HUGE_VAL);
    return a;
}

// What a label must keep clear of, filed in square cells of the plot area:
// the boxes of point symbols and bubbles (a label keeps off all but the
// marks at its own anchor), the segments of lines and outlines, the texts
// that stay where they are, and the labels placed so far.
//
// What stays (the graph's marks, lines and fixed texts) is filed first, in
// one flat list sorted by cell once filing ends (settle): a graph of
// hundreds of thousands of marks then takes a few large blocks rather than
// a growing list per cell, and a copy of the grid copies those blocks. What
// is added after (labels and their leader lines) goes into a short list
// per cell. A cell's entries are read in the order they were added, but
// that the boxes filed before settling come before its lines: what is
// read from a cell (whether anything meets, the furthest reach, the sum of
// the marks' centres) does not depend on where lines stand among boxes.
class markgrid {
public:
    // expected: the boxes about to be filed. Their room is faulted in on
    // all cores before it is filled: hundreds of thousands of marks take
    // megabytes of fresh memory at every render, whose first writes on one
    // core took longer than all the rest of the filing.
    markgrid(const QRectF& area, double cell, std::size_t expected = 0)
        : area_(area),
          held_(area.adjusted(-0.5, -0.5, 0.5, 0.5)),
          cell_(cell),
          percell_(1 / cell),
          cols_(std::max(1, static_cast<int>(std::ceil(area.width() / cell)))),
          rows_(std::max(1, static_cast<int>(std::ceil(area.height() / cell)))),
          cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)),
          crossed_(cells_.size(), 0) {
        bigreservefaulted(boxes_, expected);
    }

    // Files from now on only what reaches the cells of the boxes given: a
    // grid asked about a few boxes only (are they clear?) then holds the
    // marks around them, not every mark of the graph. What it answers
    // about those boxes is the same, as it looks at their cells only.
    void focuson(const std::vector<QRectF>& boxes) {
        focus_.assign(cells_.size(), 0);
        for (const QRectF& b : boxes) {
            const auto [c0, r0, c1, r1] = span(b);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) focus_[index(c, r)] = 1;
        }
    }

    void addbox(const QRectF& box, bool mark) {
        if (!box.intersects(area_) || !infocus(box)) return;
        const int k = static_cast<int>(boxes_.size());
        boxes_.push_back({box, mark, span(box)});
        if (mark) sums_.clear();
        if (!settled_) return;
        const auto [c0, r0, c1, r1] = boxes_.back().cells;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cells_[index(c, r)].push_back(k);
    }

    // Ends the filing of what stays: the cells of its boxes and lines are
    // counted, then filled, in one block.
    void settle() {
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

    // Forgets what was filed after settling (labels and their leader
    // lines), keeping what stays: far cheaper than a fresh copy of the grid
    // of a graph of many marks.
    void forgetadded() {
        if (!settled_) return;
        boxes_.resize(settledboxes_);
        segments_.resize(settledsegments_);
        for (std::vector<int>& c : cells_) c.clear();
    }

    // A line of the plot, or (leader) a label's leader line. Labels keep
    // `reach` pixels off the line (a ternary triangle's side, an edge of
    // the plot that a text beside it must not touch).
    void addsegment(QPointF a, QPointF b, bool leader = false, double reach = 0) {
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

    // Whether a leader line may run along the segment: it crosses no text
    // or label (but the one it leads to, `own`), no other leader line
    // (when `leaders` is set) and no point but the one it leaves
    // (`anchor`, when `points` is set), and runs along no line of the plot
    // and not along the frame.
    // `spot`: the marks centred that near the anchor are its own (points
    // that coincide with it).
    bool leaderclear(const QLineF& s, const QRectF& own, QPointF anchor, bool points, bool leaders = true,
                     double spot = 1.5) const {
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

    // Whether a mark other than the one at `own` stands nearer to the ink
    // box than the label's own mark (or its anchor, where it has none): a
    // reader could take the label for that mark's. A mark as near as its
    // own is not nearer: a label centred above its point between two
    // others reads as the middle one's.
    // `spot`: the marks centred that near `own` are as much its own (points
    // that coincide with it).
    bool ambiguous(const QRectF& ink, QPointF own, double spot = 1.5) const {
        return othernearer(ink, own, spot, owngap(ink, own, spot));
    }

    // How far the ink box stands from the point `own` and the marks
    // centred within `spot` of it.
    double owngap(const QRectF& ink, QPointF own, double spot) const {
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

    // Whether a mark not centred within `spot` of `own` stands nearer than
    // d to the ink box.
    bool othernearer(const QRectF& ink, QPointF own, double spot, double d) const {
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

    // Whether the box stands inside the area clear of every mark, text and
    // label, leaving aside the marks centred on the point `own`.
    // `keep`: the pixels a label keeps off lines (a box asked about by
    // itself, clearofmarks, keeps none).
    // `witness`, where given: a box filed in the grid that a box asked
    // about before met (or -1). The boxes of one search stand side by side,
    // a pixel or a few apart, and most that are not free meet the same
    // text or mark as the one before: that box is asked first, and is set
    // to the box that made the answer false. A box it meets lies within
    // the cells looked at below (those of the box and the room a text
    // keeps around it, more than the half pixel by which boxes meet), so
    // the answer is the same as the loop's.
    bool free(const QRectF& box, QPointF own, double keep = 1, int* witness = nullptr) const {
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

    // The greatest reach of the marks whose boxes hold each point: the gap
    // a label keeps from its own mark. The points are taken cell by cell,
    // each cell's marks looked at once for all its points: thousands of
    // labels may stand in a few cells of thousands of marks each.
    std::vector<double> ownreach(const std::vector<double>& X, const std::vector<double>& Y) const {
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

    // Many labels among many marks in one cell: the marks' boxes are copied
    // out and put in four orders, one to each side (by left edge, by right
    // edge from the right, by top edge, by bottom edge from below; the key
    // negated for those counted from the right or below). The box holding a
    // point whose edge on a side lies furthest from it is the first in that
    // side's order to hold it, and none further than the widest box can:
    // in a crowd a point finds it among the first few.
    static constexpr std::size_t kSortedReach = std::size_t(1) << 20;
    void sortedreach(std::size_t cell, const std::vector<std::pair<std::size_t, std::size_t>>& bycell, std::size_t first,
                     std::size_t last, const std::vector<double>& X, const std::vector<double>& Y,
                     std::vector<double>& reach) const {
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

    // The centre of the marks within `radius` of p, leaving aside those
    // centred on p; p itself where there are none. `around` gets the box
    // of the centres of all those marks and p.
    QPointF crowdcentre(QPointF p, double radius, QRectF* around = nullptr) const {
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

    // The centres of the marks (the repulsion's fixed repellers).
    std::vector<QPointF> markcentres() const {
        std::vector<QPointF> out;
        for (const entry& e : boxes_) out.push_back(e.box.center());
        return out;
    }

    // How far apart two boxes are (0 where they meet).
    static double boxgap(const QRectF& a, const QRectF& b) {
        const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
        const double dy = std::max({0.0, a.top() - b.bottom(), b.top() - a.bottom()});
        return std::hypot(dx, dy);
    }

private:
    struct entry {
        QRectF box;
        bool mark;                // a mark (kept off unless at the label's anchor), else a text
        std::array<int, 4> cells;  // the cells it is filed in (span)
    };
    struct segment {
        QLineF line;
        bool leader;
        double reach;  // pixels a label keeps off the line
    };

    // Calls f with every cell the segment passes through (a cell it only
    // clips at a corner too), walking from cell to cell.
    template <class F>
    void alongsegment(const QLineF& s, F&& f) const {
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

    // Both ends of the segment lie beyond one edge of the box (left of its
    // left, right of its right, above its top or below its bottom): the
    // segment misses it, as clipline finds at its first step. Asked before
    // clipline for every line and box a label or leader line may meet.
    static bool besideall(double x1, double y1, double x2, double y2, double left, double right, double top,
                          double bottom) {
        return (x1 < left && x2 < left) || (x1 > right && x2 > right) || (y1 < top && y2 < top) ||
               (y1 > bottom && y2 > bottom);
    }

public:
    // Where boxes of one height, slid down a column, stand inside the
    // area as free() measures it: a box whose top (QRectF::top) lies above
    // `top`, or whose foot (QRectF::bottom) lies below `bottom`, does not.
    // The top and the foot only grow as a box slides down: it leaves the
    // area at the top, then at the foot, and never comes back. False where
    // no box of that height stands inside (the area or the box of no
    // height); a box of negative height is not told apart (-inf, inf).
    bool heldrows(double tall, double& top, double& bottom) const {
        double t1, b1;
        if (!edges(held_.y(), held_.height(), t1, b1) || tall == 0) return false;
        top = tall > 0 ? t1 : -HUGE_VAL;
        bottom = tall > 0 ? b1 : HUGE_VAL;
        return true;
    }
    // Whether a box across as `box` is (its left and right edges) may
    // stand inside the area, whatever its height.
    bool heldacross(const QRectF& box) const {
        double l1, r1, l2, r2;
        return edges(held_.x(), held_.width(), l1, r1) && edges(box.x(), box.width(), l2, r2) && !(l2 < l1 || r2 > r1);
    }

private:
    static bool edges(double at, double size, double& lo, double& hi) {
        lo = hi = at;
        (size < 0 ? lo : hi) += size;
        return lo != hi;
    }

    // Whether the box `outer` holds `inner`, as QRectF::contains answers
    // (each box taken by its edges whatever the sign of its width and
    // height, and a box without width or height holding nothing, nor held)
    // but inline: every place tried on the rings asks it of the area.
    static bool holds(const QRectF& outer, const QRectF& inner) {
        double l1, r1, l2, r2, t1, b1, t2, b2;
        if (!edges(outer.x(), outer.width(), l1, r1) || !edges(inner.x(), inner.width(), l2, r2)) return false;
        if (l2 < l1 || r2 > r1) return false;
        if (!edges(outer.y(), outer.height(), t1, b1) || !edges(inner.y(), inner.height(), t2, b2)) return false;
        return !(t2 < t1 || b2 > b1);
    }

    static bool overlaps(const QRectF& a, const QRectF& b) {
        return std::min(a.right(), b.right()) - std::max(a.left(), b.left()) > 0.5 &&
               std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) > 0.5;
    }

    // A cell crossed by more lines of the plot than this is taken as inked
    // all over: no label stands on it and no leader line crosses it. Even
    // in a cell of two text lines that leaves gaps of a pixel between
    // lines, where no text could be read.
    static constexpr std::uint8_t kBlockedCell = 64;
    bool blocked(std::size_t cell) const { return crossed_[cell] > kBlockedCell; }

    // The cell of a coordinate, cells from the area's edge: every box and
    // line looked at asks it four times, and the floor of the library is
    // a call.
    static int floorcell(double v) {
        if (!(v > -1e9 && v < 1e9)) return static_cast<int>(std::floor(v));
        const int i = static_cast<int>(v);
        return i - (v < i ? 1 : 0);
    }
    // The floor of d / cell_ from a product (a division is slow, and the
    // cells of every box are asked for): the product lies within a few
    // units of the last place of the quotient, and gives the quotient's
    // floor wherever it stands clear of a whole number by far more than
    // that; else the quotient is taken.
    int cellof(double d) const {
        const double q = d * percell_;
        if (q > -1e6 && q < 1e6) {
            const int i = static_cast<int>(q);
            const int f = i - (q < i ? 1 : 0);
            const double part = q - f;
            if (part > 1e-6 && part < 1 - 1e-6) return f;
        }
        return floorcell(d / cell_);
    }
    int column(double x) const { return std::clamp(cellof(x - area_.left()), 0, cols_ - 1); }
    int row(double y) const { return std::clamp(cellof(y - area_.top()), 0, rows_ - 1); }
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
    }
    std::size_t cellat(double x, double y) const { return index(column(x), row(y)); }
    // The first and last column and row of the cells a box covers.
    std::array<int, 4> span(const QRectF& box) const {
        return {column(box.left()), row(box.top()), column(box.right()), row(box.bottom())};
    }
    bool infocus(const QRectF& box) const {
        if (focus_.empty()) return true;
        const auto [c0, r0, c1, r1] = span(box);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (focus_[index(c, r)]) return true;
        return false;
    }

    // The marks' centres of each cell, summed: their count, sum and box.
    struct cellsum {
        int count = 0;
        QPointF sum;
        QRectF box;
    };
    static constexpr long long kExactCrowd = 4096;
    void summarise() const {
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

    // The entries of a cell: those filed before settling, then those after.
    class cellentries {
    public:
        class iterator {
        public:
            iterator(const int* p, const int* mid, const int* next) : p_(p), mid_(mid), next_(next) {}
            int operator*() const { return *p_; }
            iterator& operator++() {
                if (++p_ == mid_) p_ = next_;
                return *this;
            }
            bool operator!=(const iterator& o) const { return p_ != o.p_; }

        private:
            const int *p_, *mid_, *next_;
        };
        cellentries(const int* a0, const int* a1, const int* b0, const int* b1) : a0_(a0), a1_(a1), b0_(b0), b1_(b1) {}
        iterator begin() const { return a0_ != a1_ ? iterator(a0_, a1_, b0_) : iterator(b0_, nullptr, nullptr); }
        iterator end() const { return iterator(b1_, nullptr, nullptr); }

    private:
        const int *a0_, *a1_, *b0_, *b1_;
    };
    cellentries entries(std::size_t cell) const {
        const std::vector<int>& after = cells_[cell];
        const int* base = fixed_.data();
        const int* a0 = settled_ ? base + start_[cell] : nullptr;
        const int* a1 = settled_ ? base + start_[cell + 1] : nullptr;
        return {a0, a1, after.data(), after.data() + after.size()};
    }

    QRectF area_;
    QRectF held_;  // the area and half a pixel around it, where a label may stand
    double cell_;
    double percell_;  // 1 / cell_
    int cols_, rows_;
    bool settled_ = false;
    std::size_t settledboxes_ = 0, settledsegments_ = 0;
    std::vector<std::uint32_t> start_;
    std::vector<int> fixed_;
    std::vector<std::vector<int>> cells_;
    std::vector<std::uint8_t> crossed_;  // lines of the plot crossing each cell, up to one past kBlockedCell
    std::vector<char> focus_;  // empty: every cell
    mutable std::vector<cellsum> sums_;
    std::vector<entry> boxes_;
    std::vector<segment> segments_;
    double reach_ = 0;  // the largest reach of a segment filed
};

QPointF pixel(const grcontext& g, double x, double y, bool logs = true) {
    if (logs && g.logx) x = safelog10(x);
    if (logs && g.logy) y = safelog10(y);
    topixel(g, x, y);
    return {x, y};
}

// Calls line(a, b) with every segment (in pixels) of an object drawn as
// lines or outlines, mark(box) with the box of one drawn as a point
// symbol or bubble.
template <class L, class M>
void objectoutline(const grcontext& g, const grobject& o, L&& line, M&& mark) {
    switch (o.otyp) {
        case otype::Line:
        case otype::Arrow:
        case otype::Horibarline:
        case otype::Vertbarline:
            line(pixel(g, o.x1, o.y1), pixel(g, o.x2, o.y2));
            break;
        case otype::Polyline:
        case otype::Polygon: {
            const std::size_t n = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
            for (std::size_t i = 1; i < n; ++i)
                line(pixel(g, (*o.pointlistx)[i - 1], (*o.pointlisty)[i - 1]), pixel(g, (*o.pointlistx)[i], (*o.pointlisty)[i]));
            if (o.otyp == otype::Polygon && n > 2)
                line(pixel(g, (*o.pointlistx)[n - 1], (*o.pointlisty)[n - 1]), pixel(g, (*o.pointlistx)[0], (*o.pointlisty)[0]));
            break;
        }
        case otype::Rec: {
            const QPointF a = pixel(g, o.x1, o.y1), b = pixel(g, o.x2, o.y2);
            line(a, QPointF(b.x(), a.y()));
            line(QPointF(b.x(), a.y()), b);
            line(b, QPointF(a.x(), b.y()));
            line(QPointF(a.x(), b.y()), a);
            break;
        }
        case otype::Bubble: {
            const QPointF c = pixel(g, o.x1, o.y1);
            const double r = o.colormapped ? o.r + 1 : std::fabs(o.r) * g.scalex + 1;
            if (std::isfinite(r)) mark(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            break;
        }
        case otype::Ellipse: {
            // The outline, as 32 chords.
            double a = 0, b = 0;
            if (!ellipsesemiaxes(o, g.ellipselevel, a, b) || !std::isfinite(a) || !std::isfinite(b)) break;
            const double cs = std::cos(o.r), sn = std::sin(o.r);
            QPointF prev;
            for (int k = 0; k <= 32; ++k) {
                const double t = 2 * std::numbers::pi * k / 32;
                const double u = a * std::cos(t), v = b * std::sin(t);
                const QPointF p = pixel(g, o.x1 + u * cs - v * sn, o.y1 + u * sn + v * cs, false);
                if (k > 0) line(prev, p);
                prev = p;
            }
            break;
        }
        case otype::Arc: {
            // Centre mapped from the top margin, as the arc drawer does.
            const double cx = (o.x1r - g.xscalestart) * g.scalex + g.xmargin;
            const double cy = (o.y1r - g.yscalestart) * g.scaley + g.ymargin;
            const double R = o.r * g.scalex;
            QPointF prev;
            for (int k = 0; k <= 8; ++k) {
                const double t = o.a1 + (o.a2 - o.a1) * k / 8;
                const QPointF p(cx + R * std::cos(t), cy - R * std::sin(t));
                if (k > 0) line(prev, p);
                prev = p;
            }
            break;
        }
        default:
            if (issymbolkind(o.otyp)) {
                const auto [rx, ry] = pixelreach(g, o);
                if (rx <= 0 && ry <= 0) break;
                // The box a label keeps off is what the symbol inks: an
                // outline is stroked half its width past the shape.
                const double ox = rx + symbolstroke(o.otyp) / 2, oy = ry + symbolstroke(o.otyp) / 2;
                const QPointF c = pixel(g, o.x1, o.y1);
                mark(QRectF(c.x() - ox, c.y() - oy, 2 * ox, 2 * oy));
            }
            break;
    }
}

// The outline (pixels) of an object that covers an area: a sector, a
// rectangle, a polygon, a bubble or an ellipse; false for other kinds.
bool areaoutline(const grcontext& g, const grobject& o, QPolygonF& shape) {
    shape.clear();
    switch (o.otyp) {
        case otype::Sector:
            return sectoroutline(g, o, shape);
        case otype::Rec:
        case otype::Polygon:
        case otype::Ellipse:
        case otype::Bubble:
            // The outline's segments join end to end; a bubble gives the
            // box of its circle.
            objectoutline(
                g, o,
                [&](QPointF a, QPointF b) {
                    if (shape.isEmpty()) shape << a;
                    shape << b;
                },
                [&](const QRectF& box) { shape = ellipseoutline(box.center(), box.width() / 2, box.height() / 2); });
            return shape.size() >= 3;
        default:
            return false;
    }
}

// Files the marks of the graph's layers 0 to 3.
void filemarks(const grcontext& g, markgrid& grid) {
    for (const grobject& o : g.grobjects) {
        if (o.tag < 0 || o.tag > 3) continue;
        objectoutline(g, o, [&](QPointF a, QPointF b) { grid.addsegment(a, b); },
                      [&](const QRectF& box) { grid.addbox(box, true); });
    }
}

// How many marks filemarks may file at most: the point symbols and bubbles
// of layers 0 to 3.
std::size_t markcount(const grcontext& g) {
    return static_cast<std::size_t>(std::count_if(g.grobjects.begin(), g.grobjects.end(), [](const grobject& o) {
        return o.tag >= 0 && o.tag <= 3 && (o.otyp == otype::Bubble || issymbolkind(o.otyp));
    }));
}

// The boxes of the texts that stay where they are: the axis texts inside
// the plot area, and the centred, right-aligned and turned texts of the
// plot (a turned text by the upright box around it).
std::vector<QRectF> fixedtexts(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out = axistextsinplot(g, fm);
    // The values along axes through the origin are drawn before the labels,
    // and the Txt drawer leaves out a label whose ink comes within two
    // pixels and a half of theirs, nearer than the blank a label's line box
    // keeps from another's: their boxes reach that much further.
    if (!g.ternary)
        for (QRectF& f : out) f.adjust(-1, -2, 1, 2);
    // Nor does a label stand in the row of those numbers close beside
    // one, where it reads as one of them.
    for (const QRectF& reach : axisnumberreach(g, fm)) out.push_back(reach);
    const double th = fm.height();
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::TxtRot && o.tag >= 0 && o.tag <= 3 && !o.text.trimmed().isEmpty() &&
            !isoutside(g, o.x1, o.y1)) {
            double x = o.x1, y = o.y1;
            topixel(g, x, y);
            const auto [left, right, up, down] = turnedreach(g, o, fm);
            out.emplace_back(x - left, y - up, left + right, up + down);
            continue;
        }
        if ((o.otyp != otype::TxtCenter && o.otyp != otype::TxtRight) || !o.visible || o.tag < 0 || o.tag > 3) continue;
        if (isoutside(g, o.x1, o.y1)) continue;
        double x = o.x1, y = o.y1;
        topixel(g, x, y);
        const double tw = fm.horizontalAdvance(o.text);
        const QPointF off = outwardoffset(o, tw, th);
        // The ink of a text may reach a pixel beyond its advance at either
        // end ("50" inks 13 pixels of an advance of 12): a label kept a
        // blank's width off the advance would come nearer to the ink and
        // read on one line with it ("50 Site 7").
        out.emplace_back((o.otyp == otype::TxtCenter ? x - tw / 2 : x - tw) + off.x() - 1, y - th / 2 + off.y(), tw + 2, th);
    }
    return out;
}

// The lines the axes and the grid draw across the plot area after the
// objects: the axes through the origin (first, the vertical then the
// horizontal) with their ticks, and grid lines.
std::vector<QLineF> guidelines(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QLineF> out;
    if (!g.bitmap) return out;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double xm = g.xmargin, ym = g.ymargin, rm = rightmargin(g), bm = bottommargin(g);
    if (g.axes && g.centerAx && !g.ternary) {
        const double x0 = xm + originx(g), y0 = H - bm - originy(g);
        out.emplace_back(x0, ym, x0, H - bm);
        out.emplace_back(xm, y0, W - rm, y0);
        // Numbers set along the frame's edge have their ticks there,
        // outside the plot area.
        if (horizontalticksshown(g) && centredscale(g, true))
            for (const axistick& t : axisticks(g, true, fm)) out.emplace_back(t.pixel, y0, t.pixel, y0 + 5);
        if (verticalticksshown(g) && centredscale(g, false))
            for (const axistick& t : axisticks(g, false, fm)) out.emplace_back(x0 - 5, t.pixel, x0, t.pixel);
        // Their axis along that edge, where no frame draws it.
        if (!g.frame && horizontalticksshown(g) && !centredscale(g, true)) out.emplace_back(xm, H - bm, W - rm, H - bm);
        if (!g.frame && verticalticksshown(g) && !centredscale(g, false)) out.emplace_back(xm, ym, xm, H - bm);
    }
    if (g.grid && !g.polargrid) {
        for (const double x : gridvaluesx(g)) {
            double px = x, py = 0;
            topixel(g, px, py);
            out.emplace_back(px, ym, px, H - bm);
        }
        for (const double y : gridvaluesy(g)) {
            const double py = H - (y - g.yscalestart) * g.scaley - bm;
            out.emplace_back(xm, py, W - rm, py);
        }
    }
    return out;
}

}  // namespace

std::vector<QLineF> guidesegments(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QLineF> out = guidelines(g, fm);
    for (const grobject& o : g.grobjects)
        if (o.guide && o.tag >= 0 && o.tag <= 3)
            objectoutline(g, o, [&](QPointF a, QPointF b) { out.emplace_back(a, b); }, [](const QRectF&) {});
    return out;
}

std::vector<bool> clearofmarks(const grcontext& g, const std::vector<QRectF>& boxes) {
    std::vector<bool> out(boxes.size(), false);
    if (!g.bitmap || boxes.empty()) return out;
    const QRectF whole(0, 0, g.bitmap->width(), g.bitmap->height());
    markgrid grid(whole, 16);
    grid.focuson(boxes);
    filemarks(g, grid);
    grid.settle();
    // No mark is the box's own.
    const QPointF none(-HUGE_VAL, -HUGE_VAL);
    for (std::size_t i = 0; i < boxes.size(); ++i) out[i] = grid.free(boxes[i], none, 0);
    return out;
}

otherareas::otherareas(const grcontext& g, QPointF anchor, const QRectF& near) : stroke_(g.penwidth) {
    // Boxes are taken with the outline's stroke around them: a slice of
    // no width still has its edge drawn, and a box without width would
    // meet nothing.
    const double h = std::max(0.5, stroke_ / 2);
    auto stroked = [h](const QRectF& b) { return b.adjusted(-h, -h, h, h); };
    QPolygonF shape;
    QRectF extent;
    for (const grobject& o : g.grobjects) {
        if (o.tag < 0 || o.tag > 3 || o.guide) continue;
        // A pie of a thousand slices has as many names: its slices far
        // from the name are passed over without drawing their outlines.
        if (o.otyp == otype::Sector && !(sectorextent(g, o, extent) && stroked(extent).intersects(stroked(near))))
            continue;
        if (!areaoutline(g, o, shape)) continue;
        const QRectF box = stroked(shape.boundingRect());
        if (!box.intersects(stroked(near)) || shape.containsPoint(anchor, Qt::OddEvenFill)) continue;
        shapes_.push_back(shape);
        boxes_.push_back(box);
    }
}

bool otherareas::meets(const QRectF& ink) const {
    // The outline is stroked half the pen's width beyond the shape.
    const double h = stroke_ / 2;
    const QRectF r = ink.adjusted(-h, -h, h, h);
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        if (!boxes_[i].intersects(r)) continue;
        const QPolygonF& p = shapes_[i];
        // An edge that reaches into the box, or the box wholly inside.
        for (qsizetype k = 0; k < p.size(); ++k) {
            const QPointF a = p[k], b = p[(k + 1) % p.size()];
            double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
            if (clipline(x1, y1, x2, y2, r.left(), r.right(), r.top(), r.bottom())) return true;
        }
        if (p.containsPoint(r.center(), Qt::OddEvenFill)) return true;
    }
    return false;
}

bool labelsreachmargins(const grcontext& g) { return g.ternary && g.axes && !g.frame && !g.fixedlabels; }

QRectF labelroom(const grcontext& g, double W, double H) {
    const double left = g.xmargin, top = g.ymargin, right = W - rightmargin(g), bottom = top + g.height;
    const QRectF plot(left, top, right - left, bottom - top);
    if (!labelsreachmargins(g)) return plot;
    constexpr double edge = 1.5;
    const bool above = (g.legend && !g.legendstringlist.isEmpty()) || !g.title.isEmpty();
    const bool keys = g.colorscale || g.sizekeymax > 0;
    const QRectF room(QPointF(edge, above ? top : edge),
                      QPointF(keys ? right : W - edge, H - std::max(0, g.notestrip) - edge));
    // Never less than the plot area.
    return room.united(plot);
}

bool fewlabels(const grcontext& g) { return g.labelsplaced <= static_cast<std::size_t>(repelannealedlabels); }

bool labelleftout(const grcontext& g, int index) {
    return std::binary_search(g.labelsleftout.begin(), g.labelsleftout.end(), index);
}

std::size_t pointlabelsleftout(const grcontext& g) {
    return static_cast<std::size_t>(std::count_if(g.labelsleftout.begin(), g.labelsleftout.end(), [&g](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < g.grobjects.size() && !txtname(g.grobjects[static_cast<std::size_t>(i)]);
    }));
}

bool labelsneedroom(const grcontext& g) {
    if (!g.labelsleftout.empty() && fewlabels(g)) return true;
    return namesneedroom(g);
}

bool namesneedroom(const grcontext& g) {
    // Only names are led far.
    if (g.labelsledfar > 0) return true;
    return std::any_of(g.labelsleftout.begin(), g.labelsleftout.end(), [&g](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < g.grobjects.size() && txtname(g.grobjects[static_cast<std::size_t>(i)]);
    });
}

bool labelleader(const grcontext& g, int index, double& gap) {
    const auto it = std::lower_bound(g.labelleaders.begin(), g.labelleaders.end(), std::pair(index, -HUGE_VAL));
    if (it == g.labelleaders.end() || it->first != index) return false;
    gap = it->second;
    return true;
}

namespace {

// What one placement left: every visible text's place, and what the graph
// was told of its labels.
struct keptplacement {
    std::vector<double> layout;
    std::vector<std::pair<std::size_t, QPointF>> places;
    std::vector<int> leftout;
    std::vector<std::pair<int, double>> leaders;
    std::size_t placed = 0, ledfar = 0;
};

// The placements of the graphs in a session (labelplacements). Renders of
// large graphs run on a pool thread, so the sessions are shared.
std::mutex placementslock;
std::unordered_map<const grcontext*, std::vector<keptplacement>> placementsessions;
// A session keeps the placements of the last few layouts: a render pass
// tries two type sizes, a search over sizes a handful.
constexpr std::size_t keptplacements = 12;

// What the outermost session of a graph kept when it ended (its last
// render pass), with the objects it was made for: a search for the least
// size that begins where the window's render ended draws that size again
// at its end, and takes the places found then instead of placing a crowd
// of labels anew. Only a few graphs are kept: the search follows its
// render at once.
struct lastpass {
    const grcontext* g = nullptr;
    std::size_t objects = 0;
    std::vector<keptplacement> kept;
};
std::vector<lastpass> lastpasses;
constexpr std::size_t keptlastpasses = 4;

// The objects a placement depends on: every mark is an obstacle, every
// text a label; a graph changed since its pass is placed again.
std::size_t objectsprint(const grcontext& g) {
    std::size_t seed = qHashMulti(0, g.grobjects.size(), g.repel, g.fontsize);
    for (const grobject& o : g.grobjects) {
        seed = qHashMulti(seed, static_cast<int>(o.otyp), o.x1r, o.y1r, o.x2r, o.y2r, o.r, o.pointcount(), o.visible, o.pin);
        if (o.otyp == otype::Txt) seed = qHash(o.text, seed);
    }
    return seed;
}

std::vector<double> placementlayout(const grcontext& g, const QPainter& canvas) {
    const QPaintDevice* d = canvas.device();
    const QFont f = canvas.font();
    return {d ? static_cast<double>(d->width()) : -1.0,
            d ? static_cast<double>(d->height()) : -1.0,
            d ? static_cast<double>(d->logicalDpiX()) : -1.0,
            d ? static_cast<double>(d->logicalDpiY()) : -1.0,
            f.pointSizeF(),
            static_cast<double>(f.pixelSize()),
            static_cast<double>(g.fontsize),
            static_cast<double>(g.xmargin),
            static_cast<double>(g.ymargin),
            static_cast<double>(g.width),
            static_cast<double>(g.height),
            static_cast<double>(rightmargin(g)),
            g.xscalestart,
            g.xscaleend,
            g.yscalestart,
            g.yscaleend,
            g.repel,
            static_cast<double>(g.grobjects.size())};
}


void placelabels(grcontext& g, QPainter& canvas);

}  // namespace

labelplacements::labelplacements(const grcontext& g, bool fromlastpass) : g_(&g) {
    const std::size_t print = fromlastpass ? objectsprint(g) : 0;
    const std::lock_guard lock(placementslock);
    const auto [session, made] = placementsessions.try_emplace(&g);
    owner_ = made;
    if (!made || !fromlastpass) return;
    const auto last = std::find_if(lastpasses.begin(), lastpasses.end(), [&g](const lastpass& p) { return p.g == &g; });
    if (last != lastpasses.end() && last->objects == print) session->second = last->kept;
}

labelplacements::~labelplacements() {
    if (!owner_) return;
    // Only a pass that placed labels is kept; a graph's older pass goes.
    bool placed = false;
    {
        const std::lock_guard lock(placementslock);
        placed = !placementsessions[g_].empty();
    }
    const std::size_t print = placed ? objectsprint(*g_) : 0;
    const std::lock_guard lock(placementslock);
    std::erase_if(lastpasses, [this](const lastpass& p) { return p.g == g_; });
    const auto session = placementsessions.find(g_);
    if (placed && session != placementsessions.end()) {
        if (lastpasses.size() >= keptlastpasses) lastpasses.erase(lastpasses.begin());
        lastpasses.push_back({g_, print, std::move(session->second)});
    }
    placementsessions.erase(g_);
}

void carryplacements(const grcontext& from, const grcontext& to) {
    if (&from == &to) return;
    const std::lock_guard lock(placementslock);
    const auto last = std::find_if(lastpasses.begin(), lastpasses.end(), [&from](const lastpass& p) { return p.g == &from; });
    if (last == lastpasses.end()) return;
    lastpass carried{&to, last->objects, last->kept};
    std::erase_if(lastpasses, [&to](const lastpass& p) { return p.g == &to; });
    if (lastpasses.size() >= keptlastpasses) lastpasses.erase(lastpasses.begin());
    lastpasses.push_back(std::move(carried));
}

void forgetplacements(const grcontext* g) {
    const std::lock_guard lock(placementslock);
    std::erase_if(lastpasses, [g](const lastpass& p) { return p.g == g; });
}

void repellabels(grcontext& g, QPainter& canvas) {
    std::vector<double> layout;
    {
        const std::lock_guard lock(placementslock);
        const auto session = placementsessions.find(&g);
        if (session != placementsessions.end()) {
            layout = placementlayout(g, canvas);
            for (const keptplacement& k : session->second) {
                if (k.layout != layout) continue;
                for (const auto& [i, at] : k.places) {
                    g.grobjects[i].x1 = at.x();
                    g.grobjects[i].y1 = at.y();
                }
                g.labelsleftout = k.leftout;
                g.labelleaders = k.leaders;
                g.labelsplaced = k.placed;
                g.labelsledfar = k.ledfar;
                return;
            }
        }
    }
    placelabels(g, canvas);
    if (layout.empty()) return;
    keptplacement k{std::move(layout), {}, g.labelsleftout, g.labelleaders, g.labelsplaced, g.labelsledfar};
    for (std::size_t i = 0; i < g.grobjects.size(); ++i)
        if (g.grobjects[i].otyp == otype::Txt && g.grobjects[i].visible) k.places.emplace_back(i, QPointF(g.grobjects[i].x1, g.grobjects[i].y1));
    const std::lock_guard lock(placementslock);
    const auto session = placementsessions.find(&g);
    if (session == placementsessions.end()) return;
    std::vector<keptplacement>& kept = session->second;
    if (kept.size() >= keptplacements) kept.erase(kept.begin());
    kept.push_back(std::move(k));
}

namespace {

// The directions a search on rings tries, by their cosine and negated
// sine (y runs down): from `way`, alternately to either side of it, step
// 0 at way, step 1 a turn of 2 pi / directions clockwise, step 2 as far
// counterclockwise, and so on; or (around) step d at d turns from 0. One
// placement searches a label's rings many times over (every order tried,
// every label that lost its place, every place shortened): each angle is
// turned into its sine and cosine once, as it is asked for.
class ringturns {
public:
    class table {
    public:
        table(double way, int directions, bool around)
            : way_(way), directions_(directions), around_(around), turns_(static_cast<std::size_t>(directions)),
              done_(static_cast<std::size_t>(directions), 0) {}
        const std::array<double, 2>& at(int step) {
            const auto i = static_cast<std::size_t>(step);
            if (!done_[i]) {
                const int turn = (step + 1) / 2 * (step % 2 ? 1 : -1);
                const double t = around_ ? step * 2 * std::numbers::pi / directions_ : way_ + turn * 2 * std::numbers::pi / directions_;
                turns_[i] = {std::cos(t), -std::sin(t)};
                done_[i] = 1;
            }
            return turns_[i];
        }

    private:
        double way_;
        int directions_;
        bool around_;
        std::vector<std::array<double, 2>> turns_;
        std::vector<char> done_;
    };
    table& of(double way, int directions, bool around = false) {
        const auto key = std::tuple(around ? std::uint64_t(0) : std::bit_cast<std::uint64_t>(way), directions, around);
        auto it = tables_.find(key);
        if (it == tables_.end()) it = tables_.emplace(key, table(way, directions, around)).first;
        return it->second;
    }

private:
    std::map<std::tuple<std::uint64_t, int, bool>, table> tables_;
};

void placelabels(grcontext& g, QPainter& canvas) {
    g.labelsleftout.clear();
    g.labelleaders.clear();
    g.labelsplaced = 0;
    g.labelsledfar = 0;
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
    g.labelsplaced = labels.size();
    if (labels.empty()) return;

    const double Wc = canvas.device() ? canvas.device()->width() : (g.bitmap ? g.bitmap->width() : 0);
    const double Hc = canvas.device() ? canvas.device()->height() : (g.bitmap ? g.bitmap->height() : 0);
    const double xm = g.xmargin, ym = g.ymargin;
    // Where the labels may stand, and the world range that room spans.
    const QRectF room = labelroom(g, Wc, Hc);
    const double right = room.right(), bottom = room.bottom(), top = room.top(), leftedge = room.left();
    const bool beyond = labelsreachmargins(g);
    auto worldx = [&](double px) { return g.reversex ? g.xscaleend - (px - xm) / g.scalex : (px - xm) / g.scalex + g.xscalestart; };
    auto worldy = [&](double py) { return (g.height + ym - py) / g.scaley + g.yscalestart; };
    const double xlo = beyond ? std::min(worldx(leftedge), worldx(right)) : g.xscalestart;
    const double xhi = beyond ? std::max(worldx(leftedge), worldx(right)) : g.xscaleend;
    const double ylo = beyond ? worldy(bottom) : g.yscalestart;
    const double yhi = beyond ? worldy(top) : g.yscaleend;
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    const double h = fm.height();
    // The plot area holds at most one label to each line-high square. Where
    // the labels outnumber those squares twice and more (thousands of
    // points), those past that many are left out unmeasured, in their
    // order: at most half of those tried could find a place anyway, and
    // trying every one would hold the window for seconds to minutes.
    const double squares = std::max(1.0, (right - leftedge) * (bottom - top) / (h * h));
    std::vector<std::size_t> untried;
    if (g.repel > 0 && static_cast<double>(labels.size()) > 2 * squares) {
        // Names are never among those left untried.
        std::stable_partition(labels.begin(), labels.end(), [&g](std::size_t i) { return txtname(g.grobjects[i]); });
        const auto tried = static_cast<std::ptrdiff_t>(2 * squares);
        untried.assign(labels.begin() + tried, labels.end());
        labels.resize(static_cast<std::size_t>(tried));
    }
    const std::size_t n = labels.size();
    // A label's text starts at X, its middle on Y. Its box reaches from X
    // by its width (the ink may stand a little beyond the advance at either
    // end) and is a line high. Each text is measured once: over thousands
    // of labels the measuring is a large part of the placement.
    std::vector<double> X(n), Y(n), AX(n), AY(n), lo(n), hi(n), advance(n);
    // The mark a label reads as its own and is led to: its anchor, or for a
    // label sought from beside its mark (addtxtlabelof) that mark.
    std::vector<double> MX(n), MY(n);
    std::vector<char> labelof(n, 0);
    std::vector<QRectF> tight(n);
    // The ink of a label whose text starts at x with its middle on y is
    // ink[k] moved by (x, y): what the drawer inks, descenders and all.
    std::vector<QRectF> ink(n);
    const double ascent = fm.ascent();
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        const QPointF a = pixel(g, o.x1r, o.y1r);
        AX[k] = a.x();
        AY[k] = a.y();
        const QPointF m = pixel(g, txtmark(o).x(), txtmark(o).y());
        labelof[k] = txtlabelof(o) && std::isfinite(m.x()) && std::isfinite(m.y());
        MX[k] = labelof[k] ? m.x() : a.x();
        MY[k] = labelof[k] ? m.y() : a.y();
        tight[k] = fm.tightBoundingRect(o.text);
        ink[k] = tight[k].translated(0, ascent - h / 2);
        advance[k] = fm.horizontalAdvance(o.text);
        // 4 pixels right of and above the anchor, kept off the right and
        // top edges.
        X[k] = a.x() + 4;
        Y[k] = a.y() - 4;
        if (X[k] > right) X[k] = std::trunc(right - advance[k] - 4);
        if (Y[k] < top) Y[k] = top;
        lo[k] = std::min(0.0, tight[k].left());
        hi[k] = std::max(advance[k], tight[k].right());
    }
    // What a label keeps clear of marks, lines and other texts is its ink:
    // its line box would keep too much room above small letters, and too
    // little below a descender that reaches past it. A text of no ink
    // (blanks) keeps a point's room.
    auto box = [&](std::size_t k, double x, double y) {
        return ink[k].isEmpty() ? QRectF(x, y - 0.5, 1, 1) : ink[k].translated(x, y);
    };
    auto write = [&](std::size_t k) {
        grobject& o = g.grobjects[labels[k]];
        double x = worldx(X[k]), y = worldy(Y[k]);
        // Mapping back may land a label on the edge a rounding error outside
        // its room.
        x = std::clamp(x, xlo, xhi);
        y = std::clamp(y, ylo, yhi);
        o.x1 = g.logx ? antilogwithin(x, g.xscalestart, g.xscaleend) : x;
        o.y1 = g.logy ? antilogwithin(y, g.yscalestart, g.yscaleend) : y;
    };
    if (!(g.repel > 0)) {
        for (std::size_t k = 0; k < n; ++k) {
            // Whole inside the plot area, where the label fits.
            X[k] = std::max(std::min(X[k], right - hi[k] - 1), leftedge - lo[k]);
            Y[k] = std::max(std::min(Y[k], bottom - h / 2), top + h / 2);
            write(k);
        }
        return;
    }

    // A pixel and a half inside the frame or the axes along the plot
    // area's edges, so that no edge line touches a label's ink.
    const QRectF area = QRectF(leftedge, top, right - leftedge, bottom - top).adjusted(1.5, 1.5, -1.5, -1.5);
    // Cells of two lines hold a few marks each on an ordinary graph; where
    // tens of thousands of marks crowd the plot, every cell would hold
    // hundreds, and each label's look at its cells would cost as much as
    // the marks there: the cells then shrink to about the marks' spacing.
    // Lines do not count: a cell keeps but a few dozen of them (markgrid's
    // blocked cells), and cells shrunk for millions of edges would make
    // the filing walk each edge across hundreds of cells.
    const std::vector<QRectF> fixed = fixedtexts(g, fm);
    const std::size_t marks = markcount(g) + fixed.size();
    const double spacing = std::sqrt(area.width() * area.height() / static_cast<double>(std::max<std::size_t>(marks, 1)));
    markgrid base(area, std::max(4.0, std::min(std::max(16.0, 2 * h), 4 * spacing)), marks);
    filemarks(g, base);
    // Labels keep three pixels off the axes through the origin (the first
    // two guide lines), more than off other lines: a name that runs along
    // an axis against it reads as that axis's own label.
    const std::vector<QLineF> guides = guidelines(g, fm);
    const bool centred = g.axes && g.centerAx && !g.ternary;
    for (std::size_t i = 0; i < guides.size(); ++i)
        base.addsegment(guides[i].p1(), guides[i].p2(), false, centred && i < 2 ? 3.0 : 0.0);
    // A ternary triangle's sides are its axes: labels keep off them as off
    // the axes along a frame's edges.
    if (g.ternary) {
        const QPointF left = ternarycorner(g, 0, 0), right = ternarycorner(g, 1, 0), apex = ternarycorner(g, 0.5, std::sqrt(3.0) / 2);
        for (const QLineF& side : {QLineF(left, right), QLineF(right, apex), QLineF(apex, left)})
            base.addsegment(side.p1(), side.p2(), false, 1.5);
    }
    for (const QRectF& f : fixed) base.addbox(f, false);
    base.settle();

    const double hb = h;
    // The gap a label keeps from its own mark, and the way out of the
    // crowd of marks around it (from their centre to its anchor). Only the
    // rings and the fans take a way out; beyond `repelleaderlabels` labels
    // neither runs, and looking at the crowd around thousands of labels
    // would cost more than all the rest of the placement.
    const bool rings = n <= static_cast<std::size_t>(repelleaderlabels);
    std::vector<double> gap = base.ownreach(AX, AY), outward(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        gap[k] = std::max(1.5, gap[k]) + 2;
        if (!rings) continue;
        const QPointF crowd = base.crowdcentre(QPointF(AX[k], AY[k]), 4 * hb);
        if (crowd != QPointF(AX[k], AY[k])) outward[k] = std::atan2(-(AY[k] - crowd.y()), AX[k] - crowd.x());
    }
    // A label sought from beside its mark keeps the gap of that mark, where
    // its leader line starts, and reads as that mark's. It stands beside
    // its mark, needing no leader line, as near as a place beside its
    // anchor or a line from the mark's edge: its anchor stands further out
    // the larger the figure. Its leader lines may be longer than others by
    // the way from the mark's edge to the anchor, where its search starts.
    std::vector<double> markgap(gap), besideroom(n, 0), lift(n, 0);
    const std::vector<double> markreach = base.ownreach(MX, MY);
    for (std::size_t k = 0; k < n; ++k) {
        if (!labelof[k]) continue;
        markgap[k] = std::max(1.5, markreach[k]) + 2;
        lift[k] = std::max(0.0, std::hypot(AX[k] - MX[k], AY[k] - MY[k]) - markreach[k]);
        besideroom[k] = std::max(hb, lift[k] + gap[k] + hb / 2);
    }
    auto own = [&](std::size_t k) { return QPointF(MX[k], MY[k]); };
    // The leader line of label k drawn at (x, y): from just off its mark to
    // the nearest point of its box; null where it touches the mark, or for
    // a label sought from beside its mark where it stands beside it.
    auto leadof = [&](std::size_t k, double x, double y) {
        if (labelof[k] && markgrid::boxgap(box(k, x, y), QRectF(own(k), QSizeF(0, 0))) - markreach[k] <= besideroom[k])
            return QLineF();
        return leaderline(own(k), QRectF(x, y - h / 2, advance[k], h), markgap[k] - 2);
    };
    // The leader line of label k (not one sought from beside its mark)
    // drawn at (x, y) would be longer than `most`, found without drawing it:
    // it reaches from the mark's edge (at most markgap - 1 off the mark) to
    // the point of the box nearest the mark (as leaderline takes it), which
    // lies further off the mark than `most` and that gap by more than any
    // rounding. False where that is not certain.
    auto leadstoolong = [&](std::size_t k, double x, double y, double most) {
        const QRectF b(x, y - h / 2, advance[k], h);
        const QPointF m = own(k);
        const double nx = std::clamp(m.x(), b.left(), b.right());
        const double ny = std::clamp(m.y(), b.top() + 2, std::max(b.top() + 2, b.bottom() - 2));
        const double far = std::max(std::fabs(nx - m.x()), std::fabs(ny - m.y()));
        const double rounding = 1e-6 + 1e-9 * (std::fabs(m.x()) + std::fabs(m.y()) + std::fabs(nx) + std::fabs(ny) + most);
        return !labelof[k] && far - (markgap[k] - 1) > most + rounding;
    };
    const std::vector<double> X0 = X, Y0 = Y;
    // Leader lines are measured against the plot area, also where the
    // labels may take the margins around it.
    const QRectF plotarea = QRectF(xm, ym, Wc - rightmargin(g) - xm, g.height).adjusted(1.5, 1.5, -1.5, -1.5);
    const double diagonal = std::hypot(plotarea.width(), plotarea.height());
    const double far = n <= static_cast<std::size_t>(repelfarlabels) ? std::max(6 * hb, diagonal / 2) : 6 * hb;
    // A leader line longer than a quarter of the plot area's shorter side
    // reads as a line of the figure and takes its label far from its
    // point: the rings reach that far, and further only for the labels
    // that no try placed nearer, as a last resort.
    const double reach = std::min(far, std::max(hb, std::min(plotarea.width(), plotarea.height()) / 4 - 2));
    // Names (addtxtname: a biplot's variables, a curve's series) take their
    // places before the labels of points.
    std::vector<char> named(n, 0);
    for (std::size_t k = 0; k < n; ++k) named[k] = txtname(g.grobjects[labels[k]]);
    const std::size_t allnames = static_cast<std::size_t>(std::count(named.begin(), named.end(), 1));
    // Names are few, and each must find a place: they search the rings,
    // out to half the plot area's diagonal, on a graph of thousands of
    // labels too.
    const double namefar = allnames <= static_cast<std::size_t>(repelfarlabels) ? std::max(6 * hb, diagonal / 2) : far;
    // The direction (radians counterclockwise from the right) of the arrow
    // whose tip an arrow's name labels; NaN for other labels and for an
    // arrow of no length. The leader line of the name of an arrow shorter
    // than a line (nearly of no length, under a crowd of points) leaves
    // the tip ahead of the arrow, off its line: in line with it, it would
    // read as the arrow drawn longer, and pointing back or aside as an
    // arrow of another direction, as such an arrow shows its direction by
    // nothing else.
    std::vector<double> arrowway(n, std::numeric_limits<double>::quiet_NaN());
    std::vector<char> shortarrow(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        if (!txtarrowname(o)) continue;
        const QPointF foot = pixel(g, o.x2r, o.y2r);
        if (!std::isfinite(foot.x()) || !std::isfinite(foot.y()) || (foot.x() == AX[k] && foot.y() == AY[k])) continue;
        arrowway[k] = std::atan2(-(AY[k] - foot.y()), AX[k] - foot.x());
        shortarrow[k] = std::hypot(AX[k] - foot.x(), AY[k] - foot.y()) < hb;
    }
    // The least angle between such a leader line and its arrow, and the
    // most where it leads ahead of the arrow.
    constexpr double leastoff = 0.35, mostoff = 1.05;
    bool anyway = false;  // set: an arrow's name may leave its tip in any direction
    auto offarrow = [&](std::size_t k, double angle) {
        return std::fabs(std::remainder(angle - arrowway[k], 2 * std::numbers::pi));
    };
    auto leadsahead = [&](std::size_t k, const QLineF& line, bool ahead) {
        if (std::isnan(arrowway[k]) || line.isNull() || anyway || !ahead) return true;
        const double off = offarrow(k, std::atan2(-line.dy(), line.dx()));
        return off >= leastoff && off <= mostoff;
    };

    // The places beside a label's anchor, in the order it tries them:
    // right, left, above, below, beside a half line up or down, then the
    // diagonals, a pixel or two off the label's own mark.
    auto besideplaces = [&](std::size_t k) {
        const double d = gap[k], dd = d * 0.71 + 1;
        const double ax = AX[k], ay = AY[k], mid = (lo[k] + hi[k]) / 2;
        return std::array<QPointF, 12>{
            QPointF(ax + d - lo[k], ay),                QPointF(ax - d - hi[k], ay),
            QPointF(ax - mid, ay - d - hb / 2),         QPointF(ax - mid, ay + d + hb / 2),
            QPointF(ax + d - lo[k], ay - hb / 2),       QPointF(ax + d - lo[k], ay + hb / 2),
            QPointF(ax - d - hi[k], ay - hb / 2),       QPointF(ax - d - hi[k], ay + hb / 2),
            QPointF(ax + dd - lo[k], ay - dd - hb / 2), QPointF(ax - dd - hi[k], ay - dd - hb / 2),
            QPointF(ax + dd - lo[k], ay + dd + hb / 2), QPointF(ax - dd - hi[k], ay + dd + hb / 2),
        };
    };

    // The place on the ring of radius r around a label's anchor in the
    // direction t (radians, counterclockwise from the right): the label's
    // nearest side or corner faces the anchor.
    // `turn`: the cosine and the negated sine of t (ringturns).
    ringturns turning;
    auto ringspot = [&](std::size_t k, double r, const std::array<double, 2>& turn) {
        const double w = hi[k] - lo[k], c = turn[0], s = turn[1];
        const double cx = AX[k] + r * c + w / 2 * std::clamp(2 * c, -1.0, 1.0);
        const double cy = AY[k] + r * s + hb / 2 * std::clamp(2 * s, -1.0, 1.0);
        return QPointF(cx - w / 2 - lo[k], cy);
    };

    // One placement of every label, in the given order.
    struct placement {
        std::vector<double> X, Y;
        std::vector<char> placed, leader;
        std::vector<QLineF> lines;  // the leader lines, where leader is set
        std::size_t count = 0;
    };
    // The grid of marks again with the labels placed in p and their leader
    // lines, leaving out the labels `without1` and `without2`.
    auto refile = [&](markgrid& grid, const placement& p, std::size_t without1, std::size_t without2) {
        grid.forgetadded();
        for (std::size_t k = 0; k < n; ++k) {
            if (!p.placed[k] || k == without1 || k == without2) continue;
            grid.addbox(box(k, p.X[k], p.Y[k]), false);
            if (p.leader[k]) grid.addsegment(p.lines[k].p1(), p.lines[k].p2(), true);
        }
    };
    // A label in a crowd: other marks stand within two lines of its own.
    // Led out of it, it stands clear of the crowd's box with a line's
    // room around it, where the leader lines of the crowd fan out. Only
    // the tries made again (up to `repelfarlabels` labels) lead crowds out.
    std::vector<char> crowded(n, 0);
    std::vector<QRectF> moat(n);
    for (std::size_t k = 0; k < n && n <= static_cast<std::size_t>(repelfarlabels); ++k) {
        crowded[k] = base.crowdcentre(QPointF(AX[k], AY[k]), 2 * hb) != QPointF(AX[k], AY[k]);
        if (crowded[k]) {
            base.crowdcentre(QPointF(AX[k], AY[k]), 4 * hb, &moat[k]);
            moat[k].adjust(-hb, -hb, hb, hb);
        }
    }

    // The first free place of label k on the rings from radius `from` to
    // `to` around its anchor, each tried first in the direction `way`, then
    // alternately to either side of it, that takes a leader line to the
    // mark which crosses no text, runs along no line and (with `points`)
    // crosses no other point, nor (with `leaders`) another leader line;
    // outside `keepoff` where that is given. Its leader line is null where
    // the place touches the mark.
    // Places on rings one try looks at, at most: enough for a few hundred
    // labels that each find theirs within a few rings.
    constexpr std::size_t ringtriesperattempt = 40000;
    struct ringfind {
        bool found = false;
        QPointF at;
        QLineF line;
    };
    // Each search spends places tried from `budget`, and finds nothing
    // once it is spent: a crowd of labels that find no place would each
    // try every place on every ring, and the placement of a few hundred
    // would hold the window for seconds.
    // `towards`, where given: only the places whose box meets it are tried
    // (and spend nothing from the budget), the room another label left.
    auto ringsearch = [&](const markgrid& grid, std::size_t k, double from, double to, double way, bool points,
                          bool leaders, const QRectF* keepoff, std::size_t& budget, const QRectF* towards = nullptr) {
        const QPointF anchor(AX[k], AY[k]);
        // Led beyond the rings' reach out of a crowd, the name of a longer
        // arrow goes ahead of it too, where it reads as the arrow's own.
        const bool ahead = !std::isnan(arrowway[k]) && (shortarrow[k] || from >= reach) && !anyway;
        if (ahead) way = arrowway[k];
        int witness = -1;
        for (double r = gap[k] + from; r <= gap[k] + to; r += r < gap[k] + 12 * hb ? hb / 2 : hb) {
            const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 64);
            ringturns::table& turns = turning.of(way, directions);
            for (int step = 0; step < directions; ++step) {
                const int turn = (step + 1) / 2 * (step % 2 ? 1 : -1);
                const double t = way + turn * 2 * std::numbers::pi / directions;
                // Beyond the angles its leader line may take (the box's
                // nearest corner may turn the line a little off t).
                if (ahead && offarrow(k, t) > mostoff + 0.3) break;
                const QPointF at = ringspot(k, r, turns.at(step));
                const QRectF b = box(k, at.x(), at.y());
                if (towards && !b.intersects(*towards)) continue;
                if (budget == 0) return ringfind{};
                --budget;
                if ((keepoff && b.intersects(*keepoff)) || !grid.free(b, anchor, 1, &witness)) continue;
                const QLineF line = leadof(k, at.x(), at.y());
                // A place on the ring whose box reaches round its anchor
                // (a corner, a side held two pixels in) leads further than
                // the ring: the line is held to the rings' reach.
                if (line.length() > to + 2 + lift[k] || !leadsahead(k, line, ahead)) continue;
                if (line.isNull() ? grid.ambiguous(ink[k].translated(at.x(), at.y()), own(k))
                                  : !grid.leaderclear(line, b, own(k), points, leaders))
                    continue;
                // A label sought from beside its mark reads as that mark's
                // wherever it stands.
                if (labelof[k] && !line.isNull() && grid.ambiguous(ink[k].translated(at.x(), at.y()), own(k))) continue;
                return ringfind{true, at, line};
            }
        }
        return ringfind{};
    };

    // Beyond `repelleaderlabels` labels the placement is tried once, without
    // rings, and the grid of marks is not looked at again after it: that
    // one try takes the grid over rather than copying marks by the hundred
    // thousand.
    // `start`, where given: labels placed already, which keep their places
    // (the blocks of points that coincide, stackspots); `order` holds the
    // others.
    auto attempt = [&](const std::vector<std::size_t>& order, bool ringsincrowds, const std::vector<double>& way,
                       const placement* start = nullptr) {
        renderstopcheck(g);
        std::size_t ringtries = ringtriesperattempt;
        markgrid grid = rings || allnames > 0 ? base : std::move(base);
        placement p = start ? *start : placement{X0, Y0, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<QLineF>(n), 0};
        std::vector<char> kept(n, 0);
        if (start)
            for (std::size_t k = 0; k < n; ++k) {
                if (!p.placed[k]) continue;
                kept[k] = 1;
                grid.addbox(box(k, p.X[k], p.Y[k]), false);
                if (p.leader[k]) grid.addsegment(p.lines[k].p1(), p.lines[k].p2(), true);
            }
        // A reader takes the label for its own point's: no other point
        // stands nearer.
        auto ownpoint = [&](std::size_t k, double x, double y) {
            return !grid.ambiguous(ink[k].translated(x, y), own(k));
        };
        auto take = [&](std::size_t k, double x, double y) {
            p.X[k] = x;
            p.Y[k] = y;
            p.placed[k] = 1;
            ++p.count;
            grid.addbox(box(k, x, y), false);
        };
        auto tryplace = [&](std::size_t k, double x, double y) {
            if (!grid.free(box(k, x, y), QPointF(AX[k], AY[k])) || !ownpoint(k, x, y)) return false;
            // A label sought from beside its mark that stands further from
            // the mark than beside it is led to it.
            const QLineF line = labelof[k] ? leadof(k, x, y) : QLineF();
            if (!line.isNull() && !grid.leaderclear(line, box(k, x, y), own(k), true, true)) return false;
            take(k, x, y);
            if (!line.isNull()) {
                p.leader[k] = 1;
                p.lines[k] = line;
                grid.addsegment(line.p1(), line.p2(), true);
            }
            return true;
        };

        for (const std::size_t k : order) {
            if (ringsincrowds && crowded[k]) continue;
            for (const QPointF& c : besideplaces(k))
                if (tryplace(k, c.x(), c.y())) break;
        }

        // The labels without such a place are pushed by the force, from
        // their start positions, away from each other, from the labels
        // placed and from the marks; those that then stand free, near
        // enough to read as their own, keep that place.
        std::vector<std::size_t> rest;
        for (const std::size_t k : order)
            if (!p.placed[k] && !(ringsincrowds && crowded[k])) rest.push_back(k);
        if (!rest.empty() && rest.size() <= static_cast<std::size_t>(repelmaxlabels)) {
            std::vector<double> PX, PY;
            for (std::size_t k : rest) {
                PX.push_back(X0[k]);
                PY.push_back(Y0[k]);
            }
            for (std::size_t k = 0; k < n; ++k)
                if (p.placed[k]) {
                    PX.push_back(p.X[k]);
                    PY.push_back(p.Y[k]);
                }
            for (const QPointF& c : grid.markcentres()) {
                PX.push_back(c.x());
                PY.push_back(c.y());
            }
            // The typical spacing takes the margins off the plot area once
            // more; on a graph too small for that the plot area serves.
            const double hh = g.height - 2 * ym, ww = g.width - 2 * xm;
            const double a2 = (hh > 0 && ww > 0 ? hh * ww : g.height * g.width) / static_cast<double>(n);
            // Beyond 100 pixels (or 4 typical spacings) the force moves a
            // label by less than a hundredth of a pixel.
            repelforce(PX, PY, rest.size(), g.repel * 0.001 * a2, std::max(100.0, 4 * std::sqrt(a2)));
            for (std::size_t i = 0; i < rest.size(); ++i) {
                const std::size_t k = rest[i];
                if (markgrid::boxgap(box(k, PX[i], PY[i]), QRectF(QPointF(AX[k], AY[k]), QSizeF(0, 0))) <= gap[k] + hb / 2)
                    tryplace(k, PX[i], PY[i]);
            }
        }

        // Then rings further out, up to `reach`; leader lines that cross are
        // untangled below.
        auto ringplace = [&](std::size_t k, bool points, bool leaders) {
            const ringfind f = ringsearch(grid, k, hb / 2, reach, way[k], points, leaders,
                                          ringsincrowds && crowded[k] ? &moat[k] : nullptr, ringtries);
            if (!f.found) return;
            take(k, f.at.x(), f.at.y());
            if (!f.line.isNull()) {
                p.leader[k] = 1;
                p.lines[k] = f.line;
                grid.addsegment(f.line.p1(), f.line.p2(), true);
            }
        };
        for (const bool points : {true, false})
            for (const std::size_t k : order)
                if (rings && !p.placed[k]) ringplace(k, points, false);

        auto rebuild = [&](std::size_t without1, std::size_t without2) { refile(grid, p, without1, without2); };
        // Two labels whose leader lines cross change places (each centred
        // where the other stood), where both fit there: the two lines are
        // then mostly shorter together. A pair that cannot change places
        // loses the label with the longer line. The work is bounded: the
        // pairs are swept a few times, and a label changes places at most
        // a few times over; a pair still crossing after that loses a label.
        // Without rings no label has a leader line.
        if (rings) {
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
                        const double xi = box(j, p.X[j], p.Y[j]).center().x() - (hi[i] + lo[i]) / 2;
                        const double xj = box(i, p.X[i], p.Y[i]).center().x() - (hi[j] + lo[j]) / 2;
                        const QRectF ni = box(i, xi, p.Y[j]), nj = box(j, xj, p.Y[i]);
                        const QPointF ai(AX[i], AY[i]), aj(AX[j], AY[j]);
                        const QLineF li = leadof(i, xi, p.Y[j]);
                        const QLineF lj = leadof(j, xj, p.Y[i]);
                        swap = swap && !li.isNull() && !lj.isNull() && !spacedtext(ni).intersects(nj) &&
                               !leaderscross(li, lj) && li.length() <= reach + 2 + lift[i] && lj.length() <= reach + 2 + lift[j];
                        if (swap) {
                            ++swaps;
                            rebuild(i, j);
                            swap = grid.free(ni, ai) && grid.free(nj, aj);
                            if (swap) {
                                grid.addbox(ni, false);
                                grid.addbox(nj, false);
                                swap = grid.leaderclear(li, ni, own(i), false, false) && grid.leaderclear(lj, nj, own(j), false, false) &&
                                       (!labelof[i] || !grid.ambiguous(ink[i].translated(xi, p.Y[j]), own(i))) &&
                                       (!labelof[j] || !grid.ambiguous(ink[j].translated(xj, p.Y[i]), own(j)));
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
            rebuild(n, n);
            // The labels that lost their place try once more, with leader
            // lines that cross no other.
            for (const bool points : {true, false})
                for (const std::size_t k : order)
                    if (!p.placed[k]) ringplace(k, points, true);
        }
        return p;
    };

    // Where labels were left out, the placement is tried again: with them
    // first, and with the labels in crowds all led out to the rings, as
    // labels beside the points at a crowd's edge close the way out for
    // those inside it. The try that places most labels is kept; names come
    // first in every order.
    auto namesfirst = [&](std::vector<std::size_t>& order) {
        std::stable_partition(order.begin(), order.end(), [&](std::size_t k) { return named[k] != 0; });
    };
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    namesfirst(order);
    placement best = attempt(order, false, outward);
    for (int retry = 0; retry < 2 && best.count < n && n <= static_cast<std::size_t>(repelfarlabels); ++retry) {
        std::stable_partition(order.begin(), order.end(), [&](std::size_t k) { return !best.placed[k]; });
        namesfirst(order);
        placement next = attempt(order, retry == 1, outward);
        if (next.count > best.count) best = std::move(next);
    }
    // Where a large crowd still leaves labels out, its labels are led out
    // of the crowd as a whole, fanned out by the angle of their marks
    // around its centre and taken in that order, each first straight away
    // from the centre: neighbouring labels take neighbouring ways out into
    // the empty parts of the plot, and their leader lines run side by side
    // rather than across each other.
    if (best.count < n && n <= static_cast<std::size_t>(repelfarlabels)) {
        std::vector<double> fan(outward);
        for (std::size_t k = 0; k < n; ++k) {
            const QPointF a(AX[k], AY[k]), c = base.crowdcentre(a, 12 * hb);
            if (c != a) fan[k] = std::atan2(-(AY[k] - c.y()), AX[k] - c.x());
        }
        std::vector<std::size_t> byangle(n);
        for (std::size_t k = 0; k < n; ++k) byangle[k] = k;
        std::stable_sort(byangle.begin(), byangle.end(), [&](std::size_t a, std::size_t b) { return fan[a] < fan[b]; });
        namesfirst(byangle);
        placement next = attempt(byangle, true, fan);
        if (next.count > best.count) best = std::move(next);
    }

    // A graph of few labels that still leaves some out searches all their
    // places together (simulated annealing from a fixed seed, so that every
    // render gives the same places): each label takes one of its free
    // places, near its mark or on the rings with a leader line, or is left
    // out; two labels that meet, a leader line through another label and
    // two leader lines that cross cost more than a label left out, so that
    // the search ends with none of them.
    if (best.count < n && n <= static_cast<std::size_t>(repelannealedlabels)) {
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
            const QPointF anchor(AX[k], AY[k]);
            int witness = -1;
            auto consider = [&](double x, double y, bool beside, double cost) {
                const QRectF b = box(k, x, y);
                if (!base.free(b, anchor, 1, &witness)) return;
                QLineF line;
                // A label sought from beside its mark is led to it where it
                // stands further off, and reads as its mark's wherever it
                // stands.
                if (labelof[k]) {
                    if (base.ambiguous(ink[k].translated(x, y), own(k))) return;
                    line = leadof(k, x, y);
                    beside = line.isNull();
                }
                if (beside) {
                    if (base.ambiguous(ink[k].translated(x, y), own(k))) return;
                } else {
                    if (!labelof[k]) line = leadof(k, x, y);
                    if (line.isNull() || line.length() > reach + 2 + lift[k] || !leadsahead(k, line, shortarrow[k]) ||
                        !base.leaderclear(line, b, own(k), false, false))
                        return;
                    cost += 20 + 2 * line.length() / hb;
                    // A leader line through other points reads worse.
                    if (!base.leaderclear(line, b, own(k), true, false)) cost += 30;
                }
                const QRectF span = spacedtext(line.isNull() ? b : b.united(QRectF(line.p1(), line.p2()).normalized()));
                spots[k].push_back({x, y, b, line, cost, span, !line.isNull(), edgesof(span), edgesof(spacedtext(b)),
                                    edgesof(b.adjusted(-1, -1, 1, 1))});
            };
            if (best.placed[k]) consider(best.X[k], best.Y[k], !best.leader[k], 0);
            const std::array<QPointF, 12> beside = besideplaces(k);
            for (std::size_t c = 0; c < beside.size(); ++c) consider(beside[c].x(), beside[c].y(), true, static_cast<double>(c));
            for (double r = gap[k] + hb / 2; r <= gap[k] + reach; r += r < gap[k] + 6 * hb ? hb / 2 : hb) {
                const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 48);
                ringturns::table& aroundturns = turning.of(0, directions, true);
                for (int dir = 0; dir < directions; ++dir) {
                    const QPointF at = ringspot(k, r, aroundturns.at(dir));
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
        // Calls f(j) with every label j but k whose present place the
        // place a meets, in the order of the labels, until f returns
        // false. Each move looks at every label so: the spans are read in
        // one run, and the finer tests run only where they reach a's.
        auto eachmet = [&](const spot& a, std::size_t k, auto&& f) {
            const edges e = a.extent;
            const edges* o = spans.data();
            for (std::size_t j = 0; j < n; ++j)
                if (e.left < o[j].right && o[j].left < e.right && e.top < o[j].bottom && o[j].top < e.bottom && j != k &&
                    meetwithin(a, at(j, choice[j])) && !f(j))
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

    // A name identifies a variable or a series and is never thinned: one
    // that no try placed takes its place as if the points' labels were not
    // there (its first free place beside its anchor, else on the rings out
    // to `to`), and the points' labels in its way are left out, each
    // counted in the note. Those then try the rings once more around the
    // name, so that few labels go.
    std::vector<char> ledfar(n, 0);
    // Takes the room for name k, its rings tried first in the direction
    // `way`; false where even without the points' labels it finds none.
    auto takeroom = [&](std::size_t k, double to, bool far, double way, std::size_t& tries, std::vector<std::size_t>& evicted) {
        renderstopcheck(g);
        // What stays, with the names placed so far.
        markgrid names = base;
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j] || !named[j]) continue;
            names.addbox(box(j, best.X[j], best.Y[j]), false);
            if (best.leader[j]) names.addsegment(best.lines[j].p1(), best.lines[j].p2(), true);
        }
        const QPointF anchor(AX[k], AY[k]);
        ringfind f;
        if (!far)
            for (const QPointF& c : besideplaces(k))
                if (names.free(box(k, c.x(), c.y()), anchor) && !names.ambiguous(ink[k].translated(c.x(), c.y()), anchor)) {
                    f = ringfind{true, c, QLineF()};
                    break;
                }
        for (const bool points : {true, false})
            if (!f.found) f = ringsearch(names, k, far ? reach : hb / 2, to, way, points, true, nullptr, tries);
        if (!f.found) return false;
        const QRectF mine = box(k, f.at.x(), f.at.y());
        const QRectF spaced = spacedtext(mine), touched = mine.adjusted(-1, -1, 1, 1);
        auto crosses = [](const QLineF& l, const QRectF& r) {
            double x1 = l.x1(), y1 = l.y1(), x2 = l.x2(), y2 = l.y2();
            return clipline(x1, y1, x2, y2, r.left(), r.right(), r.top(), r.bottom());
        };
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j] || named[j]) continue;
            const QRectF other = box(j, best.X[j], best.Y[j]);
            const bool inway = other.intersects(spaced) || (best.leader[j] && crosses(best.lines[j], touched)) ||
                               (!f.line.isNull() && crosses(f.line, other.adjusted(-1, -1, 1, 1))) ||
                               (!f.line.isNull() && best.leader[j] && leaderscross(f.line, best.lines[j]));
            if (!inway) continue;
            best.placed[j] = best.leader[j] = 0;
            --best.count;
            evicted.push_back(j);
        }
        best.X[k] = f.at.x();
        best.Y[k] = f.at.y();
        best.placed[k] = 1;
        ++best.count;
        best.leader[k] = !f.line.isNull();
        best.lines[k] = f.line;
        ledfar[k] = far && best.leader[k];
        return true;
    };
    auto namesplaced = [&] {
        std::size_t c = 0;
        for (std::size_t k = 0; k < n; ++k) c += named[k] && best.placed[k];
        return c;
    };
    auto namestakeroom = [&](double to, bool far) {
        std::vector<std::size_t> waiting;
        for (const std::size_t k : order)
            if (!best.placed[k] && named[k]) waiting.push_back(k);
        if (waiting.empty()) return;
        std::size_t tries = ringtriesperattempt;
        std::vector<std::size_t> evicted;
        for (const std::size_t k : waiting) takeroom(k, to, far, outward[k], tries, evicted);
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
            if (namesplaced() >= allnames) break;
            const bool everyname = round > 0;
            if (round > 0)
                for (std::size_t k = 0; k < n; ++k) first[k] = first[k] || (named[k] && !best.placed[k]);
            const placement before = best;
            const std::vector<char> ledbefore = ledfar;
            const std::vector<std::size_t> evictedbefore = evicted;
            const std::size_t had = namesplaced();
            std::vector<std::size_t> fanned;
            std::vector<double> fan(n, 0);
            for (std::size_t k = 0; k < n; ++k) {
                if (!named[k] || (best.placed[k] && !best.leader[k] && !everyname)) continue;
                if (best.placed[k]) {
                    best.placed[k] = best.leader[k] = 0;
                    --best.count;
                }
                const QPointF a(AX[k], AY[k]), c = base.crowdcentre(a, 12 * hb);
                fan[k] = c != a ? std::atan2(-(AY[k] - c.y()), AX[k] - c.x()) : outward[k];
                fanned.push_back(k);
            }
            std::stable_sort(fanned.begin(), fanned.end(), [&](std::size_t a, std::size_t b) { return fan[a] < fan[b]; });
            std::stable_partition(fanned.begin(), fanned.end(), [&](std::size_t k) { return first[k] != 0; });
            std::size_t fantries = ringtriesperattempt;
            for (const std::size_t k : fanned) {
                ledfar[k] = 0;
                if (!takeroom(k, reach, false, fan[k], fantries, evicted) && far) takeroom(k, to, true, fan[k], fantries, evicted);
            }
            for (std::size_t k = 0; k < n && round > 0; ++k) first[k] = first[k] || (named[k] && !best.placed[k]);
            if (namesplaced() <= had) {
                best = before;
                ledfar = ledbefore;
                evicted = evictedbefore;
            }
        }
        // Without rings, a point's label left out stays out.
        if (evicted.empty() || !rings) return;
        markgrid grid = base;
        for (std::size_t j = 0; j < n; ++j) {
            if (!best.placed[j]) continue;
            grid.addbox(box(j, best.X[j], best.Y[j]), false);
            if (best.leader[j]) grid.addsegment(best.lines[j].p1(), best.lines[j].p2(), true);
        }
        for (const bool points : {true, false})
            for (const std::size_t j : evicted) {
                if (best.placed[j]) continue;
                const ringfind f = ringsearch(grid, j, hb / 2, reach, outward[j], points, true, nullptr, tries);
                if (!f.found) continue;
                best.X[j] = f.at.x();
                best.Y[j] = f.at.y();
                best.placed[j] = 1;
                ++best.count;
                grid.addbox(box(j, f.at.x(), f.at.y()), false);
                best.leader[j] = !f.line.isNull();
                best.lines[j] = f.line;
                if (best.leader[j]) grid.addsegment(f.line.p1(), f.line.p2(), true);
            }
    };
    namestakeroom(reach, false);

    // The last resort, for names only (a point's label is rather left out
    // and counted in the note): a name that found no place within `reach`
    // even among the points' labels' room is led further, out to `far`,
    // where it finds a place whose leader line crosses no other, or, where
    // none is left, takes the room of points' labels there; such names
    // are counted (labelsledfar), and the render tries smaller texts for
    // them as for labels left out.
    if (namesplaced() < allnames && namefar > reach) {
        markgrid grid = base;
        for (std::size_t k = 0; k < n; ++k) {
            if (!best.placed[k]) continue;
            grid.addbox(box(k, best.X[k], best.Y[k]), false);
            if (best.leader[k]) grid.addsegment(best.lines[k].p1(), best.lines[k].p2(), true);
        }
        std::size_t fartries = ringtriesperattempt;
        for (const bool points : {true, false})
            for (const std::size_t k : order) {
                if (best.placed[k] || !named[k]) continue;
                renderstopcheck(g);
                const ringfind f = ringsearch(grid, k, reach, namefar, outward[k], points, true, nullptr, fartries);
                if (!f.found) continue;
                best.X[k] = f.at.x();
                best.Y[k] = f.at.y();
                best.placed[k] = 1;
                ++best.count;
                grid.addbox(box(k, f.at.x(), f.at.y()), false);
                if (f.line.isNull()) continue;
                best.leader[k] = 1;
                best.lines[k] = f.line;
                ledfar[k] = 1;
                grid.addsegment(f.line.p1(), f.line.p2(), true);
            }
    }
    if (namefar > reach) namestakeroom(namefar, true);
    // An arrow's name that finds no place so takes one in any direction,
    // among the points' labels, rather than be left out.
    if (namesplaced() < allnames && std::any_of(arrowway.begin(), arrowway.end(), [](double a) { return !std::isnan(a); })) {
        anyway = true;
        namestakeroom(reach, false);
        if (namefar > reach) namestakeroom(namefar, true);
    }
    // The labels that stand in their spot's block (stackspots): they keep
    // their places together.
    std::vector<char> inblock(n, 0);
    // The spots of points that coincide: each spot's points all within
    // `coincidentpoints` of each other, taken in the graph's order, among
    // the points' labels (not names, arrows' names or labels sought from
    // beside their marks).
    std::vector<std::vector<std::size_t>> spots;
    {
        auto plain = [&](std::size_t k) { return !named[k] && !labelof[k] && std::isnan(arrowway[k]); };
        std::vector<char> taken(n, 0);
        for (std::size_t k = 0; k < n; ++k) {
            if (taken[k] || !plain(k)) continue;
            std::vector<std::size_t> members{k};
            for (std::size_t j = k + 1; j < n; ++j)
                if (!taken[j] && plain(j) && std::all_of(members.begin(), members.end(), [&](std::size_t m) {
                        return within(own(j), own(m), coincidentpoints);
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
    markgrid spotgrid = base;
    // Places the labels `column` as one block in q (from which they are
    // taken off, the grid holding q's other labels): stacked top to
    // bottom in the order of their points, their ink aligned on the
    // side facing away from the spot's middle. The block is tried
    // beside the spot, where each of its labels reads as the spot's,
    // then on rings around it, led to it by one line from the label
    // nearest it; the line crosses no text, no other leader line and,
    // in the first round, no point but those of the spot.
    auto placeblock = [&](placement& q, std::vector<std::size_t> column) {
        std::stable_sort(column.begin(), column.end(), [&](std::size_t a, std::size_t b) { return MY[a] < MY[b]; });
        const std::size_t m = column.size();
        std::vector<double> top(m);
        double height = 0, width = 0, spotgap = 0;
        QPointF centre(0, 0);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t k = column[i];
            top[i] = height;
            height += ink[k].height() + (i + 1 < m ? stackgap : 0);
            width = std::max(width, ink[k].width());
            spotgap = std::max(spotgap, gap[k]);
            centre += own(k) / static_cast<double>(m);
        }
        std::vector<QPointF> at(m);
        std::vector<QRectF> boxes(m);
        // The block with its ink's top left corner at (bx, by).
        auto tryblock = [&](double bx, double by, bool alignright, bool led, bool points) {
            for (std::size_t i = 0; i < m; ++i) {
                const std::size_t k = column[i];
                at[i] = QPointF(alignright ? bx + width - ink[k].right() : bx - ink[k].left(), by + top[i] - ink[k].top());
                boxes[i] = box(k, at[i].x(), at[i].y());
                if (!spotgrid.free(boxes[i], QPointF(AX[k], AY[k]))) return false;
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
                    if (spotgrid.othernearer(boxes[i], own(column[i]), coincidentpoints, hb)) return false;
                const std::size_t k = column[lead];
                line = leadof(k, at[lead].x(), at[lead].y());
                if (line.isNull() || line.length() > reach + 2 ||
                    !spotgrid.leaderclear(line, boxes[lead], own(k), points, true, coincidentpoints))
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
                    const QPointF mine = own(column[i]);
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
        const double way = outward[column.front()];
        for (const bool points : {true, false})
            for (double r = spotgap + hb / 2; r <= spotgap + reach; r += hb / 2) {
                renderstopcheck(g);
                const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 64);
                ringturns::table& turns = turning.of(way, directions);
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
                refile(spotgrid, q, n, n);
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
        placement start{X0, Y0, std::vector<char>(n, 0), std::vector<char>(n, 0), std::vector<QLineF>(n), 0};
        for (std::size_t k = 0; k < n; ++k)
            if (named[k] && p.placed[k]) {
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
            placement next = attempt(rest, false, outward, &from);
            for (int retry = 0; retry < 2 && next.count < n; ++retry) {
                std::stable_partition(rest.begin(), rest.end(), [&](std::size_t k) { return !next.placed[k]; });
                placement again = attempt(rest, retry == 1, outward, &from);
                if (again.count > next.count) next = std::move(again);
            }
            return next;
        };
        // The blocks in the room the placement q leaves.
        auto blocks = [&](placement& q) {
            refile(spotgrid, q, n, n);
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
            if (named[k] && p.placed[k] && !next.placed[k]) return;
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
        auto near = [&](std::size_t a, std::size_t b) { return within(QPointF(AX[a], AY[a]), QPointF(AX[b], AY[b]), join); };
        std::vector<char> grouped(n, 0);
        std::vector<std::vector<std::size_t>> crowds;
        for (std::size_t k = 0; k < n; ++k) {
            if (p.placed[k] || named[k] || grouped[k]) continue;
            std::vector<std::size_t> members{k};
            grouped[k] = 1;
            for (std::size_t i = 0; i < members.size(); ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (!p.placed[j] && !named[j] && !grouped[j] && near(members[i], j)) {
                        grouped[j] = 1;
                        members.push_back(j);
                    }
            crowds.push_back(std::move(members));
        }
        markgrid grid = base;
        // One column: the labels `column` (in their order, top to bottom),
        // their ink's side nearest the crowd on the line x = `edge`, on
        // the side `side` (+1 right of the crowd, -1 left), the first
        // tried with its middle at `top`. The places are written to q.
        auto stackcolumn = [&](placement& q, const std::vector<std::size_t>& column, int side, double edge, double top) {
            double next = top;
            for (std::size_t i = 0; i < column.size(); ++i) {
                const std::size_t k = column[i];
                const QPointF anchor(AX[k], AY[k]);
                const double x = side > 0 ? edge - ink[k].left() : edge - ink[k].right();
                int witness = -1;
                // The boxes down the column that stand outside the area
                // are not free: those above it are passed over, and the
                // search ends at the first below it.
                double held0 = 0, held1 = 0;
                const double y0 = std::max(next, AY[k] - reach - hb);
                if (!grid.heldacross(box(k, x, y0)) || !grid.heldrows(box(k, x, y0).height(), held0, held1)) continue;
                // Places further up or down than the rings reach from the
                // anchor lead too far.
                for (double y = y0; y <= std::min(area.bottom(), AY[k] + reach + hb); y += 1) {
                    const QRectF b = box(k, x, y);
                    if (b.top() < held0) continue;
                    if (b.bottom() > held1) break;
                    if (!grid.free(b, anchor, 1, &witness) || leadstoolong(k, x, y, reach + 2 + lift[k])) continue;
                    const QLineF line = leadof(k, x, y);
                    if (labelof[k] && grid.ambiguous(ink[k].translated(x, y), own(k))) continue;
                    if (line.isNull() ? !labelof[k]
                                      : line.length() > reach + 2 + lift[k] || !grid.leaderclear(line, b, own(k), false, true))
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
                if (q.placed[k] && i + 1 < column.size()) next -= ink[column[i + 1]].top();
            }
        };
        // Stacks the labels `stacked`, taken off the placement, beside
        // their crowd, where that places more labels than before.
        auto stack = [&](const std::vector<std::size_t>& stacked) {
            QRectF crowd;
            for (const std::size_t k : stacked) crowd = crowd.united(QRectF(AX[k] - 0.5, AY[k] - 0.5, 1, 1));
            std::vector<std::size_t> bytop(stacked);
            std::stable_sort(bytop.begin(), bytop.end(), [&](std::size_t a, std::size_t b) { return AY[a] < AY[b]; });
            // Split in two: the left half of the crowd to its left.
            std::vector<std::size_t> byx(stacked);
            std::stable_sort(byx.begin(), byx.end(), [&](std::size_t a, std::size_t b) { return AX[a] < AX[b]; });
            std::vector<char> leftof(n, 0);
            for (std::size_t i = 0; i < byx.size() / 2; ++i) leftof[byx[i]] = 1;
            std::vector<std::size_t> lefthalf, righthalf;
            for (const std::size_t k : bytop) (leftof[k] ? lefthalf : righthalf).push_back(k);
            // The height a column of these labels takes.
            auto height = [&](const std::vector<std::size_t>& column) {
                double t = 0;
                for (const std::size_t k : column) t += ink[k].height() + 2 * (textinkgap + 0.75) + 0.5;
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
            for (double d = hb / 2; d <= reach && found.count < all; d += hb / 2) {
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
                        for (const std::size_t k : columns[c]) highest[c] = std::min(highest[c], AY[k] - reach - hb);
                    }
                    for (int start = 0; start < 3; ++start) {
                        for (std::size_t c = 0; c < columns.size(); ++c) {
                            const std::vector<std::size_t>& column = columns[c];
                            if (column.empty()) continue;
                            // Centred on the crowd, ending at it, or
                            // starting at it.
                            const double tall = height(column), mid = crowd.center().y();
                            const double top = start == 0 ? mid - tall / 2 : start == 1 ? mid - tall : mid;
                            tops[start][c] = std::max(area.top(), top) - ink[column.front()].top();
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
                            grid.addbox(box(k, q.X[k], q.Y[k]), false);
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
                if (!named[k] && !inblock[k] && std::any_of(members.begin(), members.end(), [&](std::size_t m) { return near(m, k); }))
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
                    if (!in[j] && !named[j] && !inblock[j] && near(whole[i], j)) {
                        in[j] = 1;
                        whole.push_back(j);
                    }
            QRectF spot;
            double cover = 0;
            for (const std::size_t k : whole) {
                spot = spot.united(QRectF(AX[k] - hb, AY[k] - hb, 2 * hb, 2 * hb));
                cover += ink[k].width() * hb;
            }
            if (whole.size() > around.size() && cover > spot.width() * spot.height()) stack(whole);
        }
    };
    // A crowd of points squeezed onto one spot (by a few values far larger
    // than theirs) leaves labels out whatever the order: the rings around
    // each point are taken by the labels of the points beside it, and
    // their leader lines fence in the rest. Those labels are stacked
    // instead in a column beside the crowd, or in two, one to either side,
    // each column in the order of its points from top to bottom, so that
    // the straight leader lines run side by side; each label takes the
    // first free place down its column whose leader line reaches no
    // further than the rings (`reach`), crosses no text and no other
    // leader line and runs along no line of the plot. The column stands as
    // near the crowd as the free space lets it. First only the labels left
    // out are stacked; where that leaves some out, the crowd's placed
    // labels are stacked with them. A graph whose labels all found places
    // is not touched.
    // Points that coincide (a few rows alike, or nearly so, under one
    // symbol) leave their labels out one by one: no leader line leaves one
    // of them without crossing the others, and the lines from points a
    // pixel or two apart cross near the spot. Their labels are stacked in
    // one block beside the spot instead, read as the spot's as one point's
    // labels are, led to it by one line where the block stands off it.
    if (rings && n <= static_cast<std::size_t>(repelfarlabels) && best.count < n) stackspots(best);
    if (rings && n <= static_cast<std::size_t>(repelfarlabels) && best.count < n) spotsfirst(best);
    if (rings && n <= static_cast<std::size_t>(repelfarlabels) && best.count < n) stackcrowds(best);

    // The leader lines the placement left long: a label led out of a crowd
    // took the first free place its turn left it, and the labels placed
    // before it may hold the places nearer its point, beside their own
    // points at the crowd's edge or on shorter rings. The longest lines
    // are shortened, longest first: the label tries a nearer free place by
    // itself, else the room of one of the few labels nearest its point,
    // which then takes another free place, beside its own point or on its
    // rings. A change is kept only where the longer line of the two labels
    // is shorter than before, so that the graph's longest line never
    // grows, and every place keeps the rules of the placement: it meets no
    // text, reads as its point's where it has no leader line, and its
    // line crosses no text, no other leader line and no other point. No
    // label is left out or led far by it; the work is bounded by a budget
    // of places on rings and a few sweeps.
    auto shortenleaders = [&](placement& p) {
        const auto length = [&](std::size_t k) { return p.placed[k] && p.leader[k] ? p.lines[k].length() : 0.0; };
        // Names and arrows' names keep their places (names are placed
        // before the points' labels, and an arrow's name leads ahead of
        // its arrow).
        // A spot's block stays whole.
        const auto movable = [&](std::size_t k) { return p.placed[k] && !named[k] && !inblock[k] && std::isnan(arrowway[k]); };
        markgrid grid = base;
        auto fileall = [&](std::size_t without1, std::size_t without2) { refile(grid, p, without1, without2); };
        auto file = [&](std::size_t k, const ringfind& f) {
            grid.addbox(box(k, f.at.x(), f.at.y()), false);
            if (!f.line.isNull()) grid.addsegment(f.line.p1(), f.line.p2(), true);
        };
        auto put = [&](std::size_t k, const ringfind& f) {
            p.X[k] = f.at.x();
            p.Y[k] = f.at.y();
            p.leader[k] = !f.line.isNull();
            p.lines[k] = f.line;
        };
        auto beside = [&](std::size_t k) {
            const QPointF anchor(AX[k], AY[k]);
            for (const QPointF& c : besideplaces(k)) {
                if (!grid.free(box(k, c.x(), c.y()), anchor) || grid.ambiguous(ink[k].translated(c.x(), c.y()), own(k))) continue;
                // Beside its anchor, a label sought from beside its mark may
                // still stand off the mark, led to it.
                const QLineF line = labelof[k] ? leadof(k, c.x(), c.y()) : QLineF();
                if (!line.isNull() && !grid.leaderclear(line, box(k, c.x(), c.y()), own(k), true, true)) continue;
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
                const QPointF anchor(AX[i], AY[i]);
                fileall(i, n);
                // A line that passes other points may be replaced by a
                // shorter one that does too; one clear of them only by
                // one clear of them.
                const bool clearofpoints = grid.leaderclear(p.lines[i], box(i, p.X[i], p.Y[i]), own(i), true);
                ringfind alone;
                for (const bool points : {true, false})
                    if (!alone.found && (points || !clearofpoints))
                        alone = ringsearch(grid, i, hb / 2, was - hb / 2, outward[i], points, true, nullptr, tries);
                if (alone.found && alone.line.length() < was - 1) {
                    put(i, alone);
                    shortened = true;
                    continue;
                }
                std::vector<std::pair<double, std::size_t>> near;
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i || !movable(j)) continue;
                    const double d = markgrid::boxgap(box(j, p.X[j], p.Y[j]), QRectF(anchor, QSizeF(0, 0)));
                    if (d < was - hb) near.emplace_back(d, j);
                }
                std::sort(near.begin(), near.end());
                if (near.size() > neighbours) near.resize(neighbours);
                for (const auto& [d, j] : near) {
                    fileall(i, j);
                    // The room j's label and its line leave.
                    QRectF freed = box(j, p.X[j], p.Y[j]);
                    if (p.leader[j]) freed = freed.united(QRectF(p.lines[j].p1(), p.lines[j].p2()).normalized());
                    const bool jclear = !p.leader[j] || grid.leaderclear(p.lines[j], box(j, p.X[j], p.Y[j]), own(j), true);
                    ringfind fi;
                    for (const bool points : {true, false})
                        if (!fi.found && (points || !clearofpoints))
                            fi = ringsearch(grid, i, hb / 2, was - hb / 2, outward[i], points, true, nullptr, tries, &freed);
                    if (!fi.found || fi.line.length() >= was - 1) continue;
                    file(i, fi);
                    ringfind fj = beside(j);
                    for (const bool points : {true, false})
                        if (!fj.found && (points || !jclear))
                            fj = ringsearch(grid, j, hb / 2, was - hb / 2, outward[j], points, true, nullptr, tries);
                    if (!fj.found || std::max(fi.line.length(), fj.line.length()) >= std::max(was, length(j)) - 1) continue;
                    put(i, fi);
                    put(j, fj);
                    shortened = true;
                    break;
                }
            }
            if (!shortened) break;
        }
    };
    if (rings && n <= static_cast<std::size_t>(repelfarlabels)) shortenleaders(best);
    X = best.X;
    Y = best.Y;
    for (std::size_t k = 0; k < n; ++k) {
        if (!best.placed[k]) {
            g.labelsleftout.push_back(static_cast<int>(labels[k]));
            continue;
        }
        write(k);
        if (best.leader[k]) g.labelleaders.emplace_back(static_cast<int>(labels[k]), markgap[k] - 2);
        // An arrow's name led ahead out of a crowd, off the arrow's line,
        // is not counted: the crowd spans as much of a larger graph, whose
        // name would be led out as far for its size, and growing the graph
        // for it would only make the reader scroll.
        const double off = std::isnan(arrowway[k]) ? 0 : offarrow(k, std::atan2(-best.lines[k].dy(), best.lines[k].dx()));
        g.labelsledfar += ledfar[k] && !(off >= leastoff && off <= mostoff);
    }
    // After those tried, so that the list stays in the graph's order.
    for (std::size_t i : untried) g.labelsleftout.push_back(static_cast<int>(i));
}

}  // namespace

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
