#include "graph/grrepel.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPaintDevice>
#include <QRectF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/grconfellipse.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"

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
class markgrid {
public:
    markgrid(const QRectF& area, double cell)
        : area_(area),
          cell_(cell),
          cols_(std::max(1, static_cast<int>(std::ceil(area.width() / cell)))),
          rows_(std::max(1, static_cast<int>(std::ceil(area.height() / cell)))),
          cells_(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_)) {}

    void addbox(const QRectF& box, bool mark) {
        if (!box.intersects(area_)) return;
        const int k = static_cast<int>(boxes_.size());
        boxes_.push_back({box, mark});
        const auto [c0, r0, c1, r1] = span(box);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) cells_[index(c, r)].push_back(k);
    }

    void addsegment(QPointF a, QPointF b) {
        double x1 = a.x(), y1 = a.y(), x2 = b.x(), y2 = b.y();
        if (!std::isfinite(x1 + y1 + x2 + y2) ||
            !clipline(x1, y1, x2, y2, area_.left(), area_.right(), area_.top(), area_.bottom()))
            return;
        const int k = -1 - static_cast<int>(segments_.size());
        segments_.push_back(QLineF(x1, y1, x2, y2));
        // Filed in every cell the segment passes, by steps of half a cell.
        const double len = std::hypot(x2 - x1, y2 - y1);
        const int steps = static_cast<int>(std::ceil(len / (cell_ / 2))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            std::vector<int>& c = cells_[cellat(x1 + t * (x2 - x1), y1 + t * (y2 - y1))];
            if (c.empty() || c.back() != k) c.push_back(k);
        }
    }

    // Whether the box stands inside the area clear of every mark, text and
    // label, leaving aside the marks centred on the point `own`.
    bool free(const QRectF& box, QPointF own) const {
        if (!area_.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box)) return false;
        const auto [c0, r0, c1, r1] = span(box);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int k : cells_[index(c, r)]) {
                    if (k >= 0) {
                        const entry& e = boxes_[static_cast<std::size_t>(k)];
                        // Texts keep a blank's width apart, so that two never
                        // read as one.
                        if (!overlaps(e.mark ? e.box : e.box.adjusted(-4, -1, 4, 1), box)) continue;
                        // The label's own mark is the one centred on its
                        // anchor; another mark that the anchor merely lies in
                        // (a point beside it) is kept off.
                        if (!(e.mark && QLineF(e.box.center(), own).length() <= 1.5)) return false;
                    } else {
                        const QLineF& s = segments_[static_cast<std::size_t>(-1 - k)];
                        double x1 = s.x1(), y1 = s.y1(), x2 = s.x2(), y2 = s.y2();
                        if (clipline(x1, y1, x2, y2, box.left(), box.right(), box.top(), box.bottom())) return false;
                    }
                }
        return true;
    }

    // The greatest reach of the marks whose boxes hold the point: the gap
    // a label keeps from its own mark.
    double ownreach(QPointF p) const {
        double reach = 0;
        for (int k : cells_[cellat(p.x(), p.y())])
            if (k >= 0) {
                const entry& e = boxes_[static_cast<std::size_t>(k)];
                if (!e.mark || p.x() < e.box.left() || p.x() > e.box.right() || p.y() < e.box.top() || p.y() > e.box.bottom())
                    continue;
                reach = std::max({reach, p.x() - e.box.left(), e.box.right() - p.x(), p.y() - e.box.top(),
                                  e.box.bottom() - p.y()});
            }
        return reach;
    }

    // The centres of the marks (the repulsion's fixed repellers).
    std::vector<QPointF> markcentres() const {
        std::vector<QPointF> out;
        for (const entry& e : boxes_) out.push_back(e.box.center());
        return out;
    }

private:
    struct entry {
        QRectF box;
        bool mark;  // a mark (kept off unless at the label's anchor), else a text
    };

    static bool overlaps(const QRectF& a, const QRectF& b) {
        return std::min(a.right(), b.right()) - std::max(a.left(), b.left()) > 0.5 &&
               std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) > 0.5;
    }

    int column(double x) const { return std::clamp(static_cast<int>(std::floor((x - area_.left()) / cell_)), 0, cols_ - 1); }
    int row(double y) const { return std::clamp(static_cast<int>(std::floor((y - area_.top()) / cell_)), 0, rows_ - 1); }
    std::size_t index(int c, int r) const {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(c);
    }
    std::size_t cellat(double x, double y) const { return index(column(x), row(y)); }
    // The first and last column and row of the cells a box covers.
    std::array<int, 4> span(const QRectF& box) const {
        return {column(box.left()), row(box.top()), column(box.right()), row(box.bottom())};
    }

    QRectF area_;
    double cell_;
    int cols_, rows_;
    std::vector<std::vector<int>> cells_;
    std::vector<entry> boxes_;
    std::vector<QLineF> segments_;
};

QPointF pixel(const grcontext& g, double x, double y, bool logs = true) {
    if (logs && g.logx) x = safelog10(x);
    if (logs && g.logy) y = safelog10(y);
    topixel(g, x, y);
    return {x, y};
}

// Files the marks of the graph's layers 0 to 3.
void filemarks(const grcontext& g, markgrid& grid) {
    for (const grobject& o : g.grobjects) {
        if (o.tag < 0 || o.tag > 3) continue;
        switch (o.otyp) {
            case otype::Line:
            case otype::Arrow:
            case otype::Horibarline:
            case otype::Vertbarline:
                grid.addsegment(pixel(g, o.x1, o.y1), pixel(g, o.x2, o.y2));
                break;
            case otype::Polyline:
            case otype::Polygon: {
                const std::size_t n = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
                for (std::size_t i = 1; i < n; ++i)
                    grid.addsegment(pixel(g, (*o.pointlistx)[i - 1], (*o.pointlisty)[i - 1]),
                                    pixel(g, (*o.pointlistx)[i], (*o.pointlisty)[i]));
                if (o.otyp == otype::Polygon && n > 2)
                    grid.addsegment(pixel(g, (*o.pointlistx)[n - 1], (*o.pointlisty)[n - 1]),
                                    pixel(g, (*o.pointlistx)[0], (*o.pointlisty)[0]));
                break;
            }
            case otype::Rec: {
                const QPointF a = pixel(g, o.x1, o.y1), b = pixel(g, o.x2, o.y2);
                grid.addsegment(a, QPointF(b.x(), a.y()));
                grid.addsegment(QPointF(b.x(), a.y()), b);
                grid.addsegment(b, QPointF(a.x(), b.y()));
                grid.addsegment(QPointF(a.x(), b.y()), a);
                break;
            }
            case otype::Bubble: {
                const QPointF c = pixel(g, o.x1, o.y1);
                const double r = o.colormapped ? o.r + 1 : std::fabs(o.r) * g.scalex + 1;
                if (std::isfinite(r)) grid.addbox(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), true);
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
                    if (k > 0) grid.addsegment(prev, p);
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
                    if (k > 0) grid.addsegment(prev, p);
                    prev = p;
                }
                break;
            }
            default:
                if (issymbolkind(o.otyp)) {
                    const auto [rx, ry] = pixelreach(g, o);
                    if (rx <= 0 && ry <= 0) break;
                    const QPointF c = pixel(g, o.x1, o.y1);
                    grid.addbox(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), true);
                }
                break;
        }
    }
}

// The boxes of the texts that stay where they are: the axis texts inside
// the plot area, and the centred, right-aligned and turned texts of the
// plot (a turned text by the upright box around it).
std::vector<QRectF> fixedtexts(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out = axistextsinplot(g, fm);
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
        out.emplace_back(o.otyp == otype::TxtCenter ? x - tw / 2 : x - tw, y - th / 2, tw, th);
    }
    return out;
}

}  // namespace

std::vector<bool> clearofmarks(const grcontext& g, const std::vector<QRectF>& boxes) {
    std::vector<bool> out(boxes.size(), false);
    if (!g.bitmap || boxes.empty()) return out;
    const QRectF whole(0, 0, g.bitmap->width(), g.bitmap->height());
    markgrid grid(whole, 16);
    filemarks(g, grid);
    // No mark is the box's own.
    const QPointF none(-HUGE_VAL, -HUGE_VAL);
    for (std::size_t i = 0; i < boxes.size(); ++i) out[i] = grid.free(boxes[i], none);
    return out;
}

bool labelleftout(const grcontext& g, int index) {
    return std::binary_search(g.labelsleftout.begin(), g.labelsleftout.end(), index);
}

bool labelleader(const grcontext& g, int index, double& gap) {
    const auto it = std::lower_bound(g.labelleaders.begin(), g.labelleaders.end(), std::pair(index, -HUGE_VAL));
    if (it == g.labelleaders.end() || it->first != index) return false;
    gap = it->second;
    return true;
}

void repellabels(grcontext& g, QPainter& canvas) {
    g.labelsleftout.clear();
    g.labelleaders.clear();
    std::vector<std::size_t> labels;
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        const grobject& o = g.grobjects[i];
        if (o.otyp != otype::Txt || !o.visible) continue;
        // A label without a finite anchor (a score of a degenerate axis)
        // has no place.
        if (!std::isfinite(o.x1r) || !std::isfinite(o.y1r)) continue;
        const double ax = g.logx ? safelog10(o.x1r) : o.x1r;
        const double ay = g.logy ? safelog10(o.y1r) : o.y1r;
        if (isoutside(g, ax, ay)) continue;
        labels.push_back(i);
    }
    if (labels.empty()) return;

    const double Wc = canvas.device() ? canvas.device()->width() : (g.bitmap ? g.bitmap->width() : 0);
    const double xm = g.xmargin, ym = g.ymargin, right = Wc - rightmargin(g), bottom = ym + g.height;
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    const double h = fm.height();
    // The plot area holds at most one label to each line-high square. Where
    // the labels outnumber those squares many times (tens of thousands of
    // points), the rings further out (below) could place only a few more
    // among the many left out, at the cost of a hundred looks for each, and
    // labels past sixteen times the squares are left out unmeasured: at
    // most a sixteenth of those tried could find a place anyway.
    const double squares = std::max(1.0, (right - xm) * (bottom - ym) / (h * h));
    const bool crowded = g.repel > 0 && static_cast<double>(labels.size()) > 16 * squares;
    std::vector<std::size_t> untried;
    if (crowded) {
        const auto tried = static_cast<std::ptrdiff_t>(16 * squares);
        untried.assign(labels.begin() + tried, labels.end());
        labels.resize(static_cast<std::size_t>(tried));
    }
    const std::size_t n = labels.size();
    // A label's text starts at X, its middle on Y. Its box reaches from X
    // by its width (the ink may stand a little beyond the advance at either
    // end) and is a line high.
    std::vector<double> X(n), Y(n), AX(n), AY(n), lo(n), hi(n);
    for (std::size_t k = 0; k < n; ++k) {
        const grobject& o = g.grobjects[labels[k]];
        const QPointF a = pixel(g, o.x1r, o.y1r);
        AX[k] = a.x();
        AY[k] = a.y();
        // 4 pixels right of and above the anchor, kept off the right and
        // top edges.
        X[k] = a.x() + 4;
        Y[k] = a.y() - 4;
        if (X[k] > right) X[k] = std::trunc(right - fm.horizontalAdvance(o.text) - 4);
        if (Y[k] < ym) Y[k] = ym;
        const QRectF ink = fm.tightBoundingRect(o.text);
        lo[k] = std::min(0.0, ink.left());
        hi[k] = std::max(fm.horizontalAdvance(o.text), ink.right());
    }
    auto box = [&](std::size_t k, double x, double y) { return QRectF(x + lo[k], y - h / 2, hi[k] - lo[k], h); };
    auto write = [&](std::size_t k) {
        grobject& o = g.grobjects[labels[k]];
        double x = g.reversex ? g.xscaleend - (X[k] - xm) / g.scalex : (X[k] - xm) / g.scalex + g.xscalestart;
        double y = (g.height + ym - Y[k]) / g.scaley + g.yscalestart;
        // Mapping back may land a label on the edge a rounding error outside.
        x = std::clamp(x, g.xscalestart, g.xscaleend);
        y = std::clamp(y, g.yscalestart, g.yscaleend);
        o.x1 = g.logx ? antilogwithin(x, g.xscalestart, g.xscaleend) : x;
        o.y1 = g.logy ? antilogwithin(y, g.yscalestart, g.yscaleend) : y;
    };
    if (!(g.repel > 0)) {
        for (std::size_t k = 0; k < n; ++k) {
            // Whole inside the plot area, where the label fits.
            X[k] = std::max(std::min(X[k], right - hi[k] - 1), xm - lo[k]);
            Y[k] = std::max(std::min(Y[k], bottom - h / 2), ym + h / 2);
            write(k);
        }
        return;
    }

    const QRectF area(xm, ym, right - xm, bottom - ym);
    // Cells of two lines hold a few marks each on an ordinary graph; where
    // tens of thousands of marks crowd the plot, every cell would hold
    // hundreds, and each label's look at its cells would cost as much as
    // the marks there: the cells then shrink to about the marks' spacing.
    const double spacing = std::sqrt(area.width() * area.height() / static_cast<double>(std::max<std::size_t>(g.grobjects.size(), 1)));
    markgrid grid(area, std::max(4.0, std::min(std::max(16.0, 2 * h), 4 * spacing)));
    filemarks(g, grid);
    for (const QRectF& f : fixedtexts(g, fm)) grid.addbox(f, false);

    // Around the anchor: right, left, above, below, then the diagonals, a
    // pixel or two off the label's own mark.
    std::vector<char> placed(n, 0);
    std::vector<double> gap(n);
    auto tryplace = [&](std::size_t k, double x, double y) {
        const QPointF own(AX[k], AY[k]);
        if (!grid.free(box(k, x, y), own)) return false;
        X[k] = x;
        Y[k] = y;
        placed[k] = 1;
        grid.addbox(box(k, x, y), false);
        return true;
    };
    const double hb = h;
    for (std::size_t k = 0; k < n; ++k) {
        const double d = std::max(1.5, grid.ownreach(QPointF(AX[k], AY[k]))) + 2, dd = d * 0.71 + 1;
        gap[k] = d;
        const double ax = AX[k], ay = AY[k], mid = (lo[k] + hi[k]) / 2;
        const double candidates[][2] = {
            {ax + d - lo[k], ay},           {ax - d - hi[k], ay},
            {ax - mid, ay - d - hb / 2},    {ax - mid, ay + d + hb / 2},
            {ax + dd - lo[k], ay - dd - hb / 2}, {ax - dd - hi[k], ay - dd - hb / 2},
            {ax + dd - lo[k], ay + dd + hb / 2}, {ax - dd - hi[k], ay + dd + hb / 2},
        };
        for (const auto& c : candidates)
            if (tryplace(k, c[0], c[1])) break;
    }

    // The labels without such a place are pushed by the force, from their
    // start positions, away from each other, from the labels placed and
    // from the marks; those that then stand free keep that place.
    std::vector<std::size_t> rest;
    for (std::size_t k = 0; k < n; ++k)
        if (!placed[k]) rest.push_back(k);
    if (!rest.empty() && rest.size() <= static_cast<std::size_t>(repelmaxlabels)) {
        std::vector<double> PX, PY;
        for (std::size_t k : rest) {
            PX.push_back(X[k]);
            PY.push_back(Y[k]);
        }
        for (std::size_t k = 0; k < n; ++k)
            if (placed[k]) {
                PX.push_back(X[k]);
                PY.push_back(Y[k]);
            }
        for (const QPointF& c : grid.markcentres()) {
            PX.push_back(c.x());
            PY.push_back(c.y());
        }
        // The typical spacing takes the margins off the plot area once
        // more; on a graph too small for that the plot area serves.
        const double hh = g.height - 2 * ym, ww = g.width - 2 * xm;
        const double a2 = (hh > 0 && ww > 0 ? hh * ww : g.height * g.width) / static_cast<double>(n);
        // Beyond 100 pixels (or 4 typical spacings) the force moves a label
        // by less than a hundredth of a pixel.
        repelforce(PX, PY, rest.size(), g.repel * 0.001 * a2, std::max(100.0, 4 * std::sqrt(a2)));
        for (std::size_t i = 0; i < rest.size(); ++i) tryplace(rest[i], PX[i], PY[i]);
    }

    // Then rings further out, in sixteen directions starting to the right;
    // the drawer joins such a label to its mark by a leader line.
    for (std::size_t k = 0; k < n && !crowded; ++k) {
        if (placed[k]) continue;
        const double w = hi[k] - lo[k];
        for (double r = gap[k] + hb; r <= gap[k] + 6 * hb && !placed[k]; r += hb)
            for (int dir = 0; dir < 16 && !placed[k]; ++dir) {
                const double t = dir * std::numbers::pi / 8, c = std::cos(t), s = -std::sin(t);
                const double cx = AX[k] + r * c + w / 2 * std::clamp(2 * c, -1.0, 1.0);
                const double cy = AY[k] + r * s + hb / 2 * std::clamp(2 * s, -1.0, 1.0);
                tryplace(k, cx - w / 2 - lo[k], cy);
            }
    }

    for (std::size_t k = 0; k < n; ++k) {
        if (!placed[k]) {
            g.labelsleftout.push_back(static_cast<int>(labels[k]));
            continue;
        }
        write(k);
        // A label further from its mark than a place around it would be
        // gets a leader line.
        const QRectF b = box(k, X[k], Y[k]);
        const double dx = std::max({b.left() - AX[k], 0.0, AX[k] - b.right()});
        const double dy = std::max({b.top() - AY[k], 0.0, AY[k] - b.bottom()});
        if (std::hypot(dx, dy) > gap[k] + hb / 2) g.labelleaders.emplace_back(static_cast<int>(labels[k]), gap[k] - 2);
    }
    // After those tried, so that the list stays in the graph's order.
    for (std::size_t i : untried) g.labelsleftout.push_back(static_cast<int>(i));
}

}  // namespace stelk
