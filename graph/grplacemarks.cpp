#include "graph/grplacemarks.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/grarcs.h"
#include "graph/graxes.h"
#include "graph/grconfellipse.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grplacegrid.h"
#include "graph/grrecord.h"
#include "graph/grsymbols.h"

namespace stelk {

QPointF pixelof(const grcontext& g, double x, double y, bool logs) {
    if (logs && g.logx) x = safelog10(x);
    if (logs && g.logy) y = safelog10(y);
    topixel(g, x, y);
    return {x, y};
}

namespace {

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
            line(pixelof(g, o.x1, o.y1), pixelof(g, o.x2, o.y2));
            break;
        case otype::Polyline:
        case otype::Polygon: {
            const std::size_t n = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
            for (std::size_t i = 1; i < n; ++i)
                line(pixelof(g, (*o.pointlistx)[i - 1], (*o.pointlisty)[i - 1]), pixelof(g, (*o.pointlistx)[i], (*o.pointlisty)[i]));
            if (o.otyp == otype::Polygon && n > 2)
                line(pixelof(g, (*o.pointlistx)[n - 1], (*o.pointlisty)[n - 1]), pixelof(g, (*o.pointlistx)[0], (*o.pointlisty)[0]));
            break;
        }
        case otype::Rec: {
            const QPointF a = pixelof(g, o.x1, o.y1), b = pixelof(g, o.x2, o.y2);
            line(a, QPointF(b.x(), a.y()));
            line(QPointF(b.x(), a.y()), b);
            line(b, QPointF(a.x(), b.y()));
            line(QPointF(a.x(), b.y()), a);
            break;
        }
        case otype::Bubble: {
            const QPointF c = pixelof(g, o.x1, o.y1);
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
                const QPointF p = pixelof(g, o.x1 + u * cs - v * sn, o.y1 + u * sn + v * cs, false);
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
                const QPointF c = pixelof(g, o.x1, o.y1);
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

}  // namespace

void filemarks(const grcontext& g, markgrid& grid) {
    for (const grobject& o : g.grobjects) {
        if (o.tag < 0 || o.tag > 3) continue;
        objectoutline(g, o, [&](QPointF a, QPointF b) { grid.addsegment(a, b); },
                      [&](const QRectF& box) { grid.addbox(box, true); });
    }
}

std::size_t markcount(const grcontext& g) {
    return static_cast<std::size_t>(std::count_if(g.grobjects.begin(), g.grobjects.end(), [](const grobject& o) {
        return o.tag >= 0 && o.tag <= 3 && (o.otyp == otype::Bubble || issymbolkind(o.otyp));
    }));
}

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

}  // namespace stelk
