// The grid of what labels keep clear of (markgrid), and the measures of
// boxes and leader lines that the strategies of the label placement
// (grrepel.h) share.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "graph/grtextfit.h"
#include "numlib/bigadvise.h"

namespace stelk {

// Two leader lines cross. Lines that leave one point (labels of points
// that coincide) fan out from it and do not.
inline bool leaderscross(const QLineF& a, const QLineF& b) {
    const double dx = a.x1() - b.x1(), dy = a.y1() - b.y1();
    if (dx * dx + dy * dy < 1.5 * 1.5) return false;
    return a.intersects(b, nullptr) == QLineF::BoundedIntersection;
}

// a and b stand within r of each other (asked for every mark a label
// meets: the square root is not needed).
inline bool within(QPointF a, QPointF b, double r) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy <= r * r;
}

// A text's ink box with the room another text's ink keeps from it: a
// blank's width to either side, and above and below the gap the drawer
// keeps between inks (textinkgap), with the half pixel by which boxes may
// overlap and still count as apart (markgrid::overlaps) and a quarter more
// for the rounding of a place mapped to world units and back.
inline QRectF spacedtext(const QRectF& box) {
    constexpr double upright = textinkgap + 0.75;
    return box.adjusted(-4, -upright, 4, upright);
}

// The leader line that joins a label drawn in `box` to its anchor: from
// `gap` pixels plus one off the anchor (at most half way) to the nearest
// point of the box, kept two pixels inside its top and bottom. Null where
// the anchor touches the box.
QLineF leaderline(QPointF anchor, const QRectF& box, double gap);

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
    void focuson(const std::vector<QRectF>& boxes);

    void addbox(const QRectF& box, bool mark);

    // Ends the filing of what stays: the cells of its boxes and lines are
    // counted, then filled, in one block.
    void settle();

    // Forgets what was filed after settling (labels and their leader
    // lines), keeping what stays: far cheaper than a fresh copy of the grid
    // of a graph of many marks.
    void forgetadded();

    // A line of the plot, or (leader) a label's leader line. Labels keep
    // `reach` pixels off the line (a ternary triangle's side, an edge of
    // the plot that a text beside it must not touch).
    void addsegment(QPointF a, QPointF b, bool leader = false, double reach = 0);

    // Whether a leader line may run along the segment: it crosses no text
    // or label (but the one it leads to, `own`), no other leader line
    // (when `leaders` is set) and no point but the one it leaves
    // (`anchor`, when `points` is set), and runs along no line of the plot
    // and not along the frame.
    // `spot`: the marks centred that near the anchor are its own (points
    // that coincide with it).
    bool leaderclear(const QLineF& s, const QRectF& own, QPointF anchor, bool points, bool leaders = true, double spot = 1.5) const;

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
    double owngap(const QRectF& ink, QPointF own, double spot) const;

    // Whether a mark not centred within `spot` of `own` stands nearer than
    // d to the ink box.
    bool othernearer(const QRectF& ink, QPointF own, double spot, double d) const;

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
    bool free(const QRectF& box, QPointF own, double keep = 1, int* witness = nullptr) const;

    // The greatest reach of the marks whose boxes hold each point: the gap
    // a label keeps from its own mark. The points are taken cell by cell,
    // each cell's marks looked at once for all its points: thousands of
    // labels may stand in a few cells of thousands of marks each.
    std::vector<double> ownreach(const std::vector<double>& X, const std::vector<double>& Y) const;

    // Many labels among many marks in one cell: the marks' boxes are copied
    // out and put in four orders, one to each side (by left edge, by right
    // edge from the right, by top edge, by bottom edge from below; the key
    // negated for those counted from the right or below). The box holding a
    // point whose edge on a side lies furthest from it is the first in that
    // side's order to hold it, and none further than the widest box can:
    // in a crowd a point finds it among the first few.
    static constexpr std::size_t kSortedReach = std::size_t(1) << 20;
    void sortedreach(std::size_t cell, const std::vector<std::pair<std::size_t, std::size_t>>& bycell, std::size_t first, std::size_t last, const std::vector<double>& X, const std::vector<double>& Y, std::vector<double>& reach) const;

    // The centre of the marks within `radius` of p, leaving aside those
    // centred on p; p itself where there are none. `around` gets the box
    // of the centres of all those marks and p.
    QPointF crowdcentre(QPointF p, double radius, QRectF* around = nullptr) const;

    // The centres of the marks (the repulsion's fixed repellers).
    std::vector<QPointF> markcentres() const;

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
    void alongsegment(const QLineF& s, F&& f) const;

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
    void summarise() const;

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

}  // namespace stelk
