#include "graph/grlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/grcolorscale.h"
#include "graph/grlegend.h"
#include "graph/grscale.h"

namespace stelk {

bool drawablerange(double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return false;
    // A span that overflows has no scale; one of a few denormal units gives
    // an infinite number of pixels per unit.
    const double span = end - start;
    return std::isfinite(span) && std::isfinite(1e6 / span);
}

QString fittedtext(const QFontMetricsF& fm, const QString& text, double width) {
    if (fm.horizontalAdvance(text) <= width) return text;
    if (width <= 0) return QString();
    const QString cut = fm.elidedText(text, Qt::ElideRight, width);
    // Qt gives back the ellipsis alone when one letter does not fit; an
    // ellipsis says nothing.
    return cut == QString(QChar(0x2026)) ? QString() : cut;
}

namespace {

double deg(double d) { return d * std::numbers::pi / 180; }

// Pixels each side of the plot area needs for its texts.
struct sides {
    double left = 0, right = 0, top = 0, bottom = 0;
};

double widestcategory(const QFontMetricsF& fm, const QStringList& names) {
    double w = 0;
    for (const QString& t : names) w = std::max(w, fm.horizontalAdvance(categorylabel(t)));
    return w;
}

sides needs(const grcontext& g, const QFontMetricsF& fm) {
    sides n;
    const double th = fm.height();
    if (g.axes && g.ternary) {
        n.left = fm.horizontalAdvance(g.ternarylabel2) + 4;
        n.right = fm.horizontalAdvance(g.ternarylabel3) + 4;
        n.bottom = 5 + th + 2;
    } else if (g.axes) {
        if (verticalticksshown(g)) {
            double w = 0;
            for (const axistick& t : axisticks(g, false, fm)) w = std::max(w, fm.horizontalAdvance(t.label));
            const bool title = !(g.flipaxes ? g.xlabeltext : g.ylabeltext).isEmpty();
            // Labels end 7 pixels left of the axis; the turned title stands
            // from 10 pixels off the bitmap's edge.
            if (!g.centerAx) n.left = w + 7 + 3;
            if (title) n.left = std::max(n.left, (g.centerAx ? 0 : w + 7) + 10 + th + 3);
        }
        if (g.ylabels) n.left = std::max(n.left, widestcategory(fm, g.ylabelstringlist) + 6);
        if (g.xlabels && g.flipaxes) n.left = std::max(n.left, widestcategory(fm, g.xlabelstringlist) + 6);
        if (horizontalticksshown(g)) {
            const std::vector<axistick> ticks = axisticks(g, true, fm);
            if (!g.centerAx) n.bottom = 5 + th + 2;
            if (!(g.flipaxes ? g.ylabeltext : g.xlabeltext).isEmpty()) n.bottom = 25 + th + 2;
            // The labels at the ends of the axis stand half over the margin.
            for (const axistick& t : ticks) {
                const double half = fm.horizontalAdvance(t.label) / 2 + 2;
                n.left = std::max(n.left, half - (t.pixel - g.xmargin));
                n.right = std::max(n.right, half - (g.bitmap->width() - g.xmargin - t.pixel));
            }
        }
        if (g.xlabels && !g.flipaxes) {
            const double r = g.vertfontrotation;
            const double w = widestcategory(fm, g.xlabelstringlist);
            n.bottom = std::max(n.bottom, 3 + w * std::sin(deg(r)) + th * std::cos(deg(r)) + 2);
        }
    }
    if (g.legend && !g.legendstringlist.isEmpty()) {
        const int rows = std::min<int>(static_cast<int>(g.legendstringlist.size()), 4);
        n.top = 10 + legendpitch(fm) * (rows - 1) + 6 + th / 2 + 3;
    } else if (!g.title.isEmpty()) {
        n.top = th + 6;
    }
    if (g.colorscale) n.right = std::max(n.right, colorscaleneed(g, fm));
    if (g.sizekeymax > 0) n.right = std::max(n.right, sizekeyneed(g, fm));
    // Edge labels of matrices and trees, turned by the graph's rotation.
    const double v = deg(g.vertfontrotation), s = std::sin(v), c = std::fabs(std::cos(v));
    for (const grobject& o : g.grobjects) {
        if (o.tag != 10) continue;
        const double w = fm.horizontalAdvance(o.text);
        if (o.otyp == otype::Toplabel) n.top = std::max(n.top, w * s + th * c + 6 + 2);
        if (o.otyp == otype::Rightlabel) n.right = std::max(n.right, th * c / 2 + w * c + th * s + 3);
    }
    return n;
}

// The margins asked for: explicitly, or the default, which a small bitmap
// shrinks to a quarter of its size.
int basemargin(std::int32_t& margin, std::int32_t& want, std::int32_t laid, bool& asked, double size) {
    if (margin != laid) {
        want = margin;
        asked = true;
    }
    return asked ? want : std::min(80, static_cast<int>(size * 0.3));
}

// Narrows the plot area on one axis, centred, so that a world unit spans
// the same number of pixels on both.
void equalscales(grcontext& g) {
    if (!drawablerange(g.xscalestart, g.xscaleend) || !drawablerange(g.yscalestart, g.yscaleend)) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double PW = W - 2.0 * g.xmargin, PH = H - 2.0 * g.ymargin;
    if (PW <= 0 || PH <= 0) return;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    const double s = std::min(PW / dx, PH / dy);
    g.xmargin += static_cast<std::int32_t>(std::floor((PW - s * dx) / 2));
    g.ymargin += static_cast<std::int32_t>(std::floor((PH - s * dy) / 2));
    fitscale(g);
    // Whole-pixel margins leave the two scales a fraction apart: the
    // smaller serves both.
    g.scalex = g.scaley = std::min(g.scalex, g.scaley);
}

}  // namespace

namespace {

// The sectors of one centre (a pie, or a rose): the disc they span, and
// their wedges cut into convex pieces of at most a quarter turn, in pixels.
struct sectorgroup {
    QPointF centre;
    double rx = 0, ry = 0;
    std::vector<QPolygonF> pieces;
};

std::vector<sectorgroup> sectorgroups(const grcontext& g) {
    std::vector<sectorgroup> groups;
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::Sector || o.tag < 0 || o.tag > 3) continue;
        double cx = o.x1r, cy = o.y1r;
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(o.r) || !std::isfinite(o.a1) ||
            !std::isfinite(o.a2) || !(o.r > 0) || o.a2 == o.a1)
            continue;
        topixel(g, cx, cy);
        const double rx = o.r * g.scalex, ry = o.r * g.scaley;
        if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(cx) || !std::isfinite(cy)) continue;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const sectorgroup& s) {
            return std::fabs(s.centre.x() - cx) < 0.5 && std::fabs(s.centre.y() - cy) < 0.5;
        });
        if (found == groups.end()) {
            groups.push_back(sectorgroup{QPointF(cx, cy), 0, 0, {}});
            found = std::prev(groups.end());
        }
        found->rx = std::max(found->rx, rx);
        found->ry = std::max(found->ry, ry);
        // Angles in degrees, counterclockwise in the world (y up), so
        // clockwise on the screen; each piece a fan of the centre and points
        // on the arc, whose chords an outer factor pushes onto the circle.
        const double lo = std::min(o.a1, o.a2), hi = std::min(std::max(o.a1, o.a2), lo + 360);
        const int n = static_cast<int>(std::ceil((hi - lo) / 90));
        for (int k = 0; k < n; ++k) {
            const double a = lo + (hi - lo) * k / n, b = lo + (hi - lo) * (k + 1) / n;
            constexpr int steps = 8;
            const double out = 1 / std::cos((b - a) / steps / 2 * std::numbers::pi / 180);
            QPolygonF piece;
            piece << QPointF(cx, cy);
            for (int i = 0; i <= steps; ++i) {
                const double t = (a + (b - a) * i / steps) * std::numbers::pi / 180;
                const double f = i == 0 || i == steps ? 1 : out;
                piece << QPointF(cx + f * rx * std::cos(t), cy - f * ry * std::sin(t));
            }
            found->pieces.push_back(piece);
        }
    }
    return groups;
}

bool insidedisc(const sectorgroup& s, const QPolygonF& shape) {
    if (!(s.rx > 0) || !(s.ry > 0)) return false;
    for (const QPointF& p : shape) {
        const double u = (p.x() - s.centre.x()) / s.rx, v = (p.y() - s.centre.y()) / s.ry;
        if (u * u + v * v > 1) return false;
    }
    return true;
}

// The sector groups of the render in progress: every text drawn asks for
// them, and a graph may hold many thousands of objects, so they are laid
// out once per render (laygraph starts each render afresh) and per list.
struct sectorcache {
    const grcontext* g = nullptr;
    const grobject* objects = nullptr;
    std::size_t count = 0;
    std::vector<sectorgroup> groups;
};
thread_local sectorcache sectorsofrender;

const std::vector<sectorgroup>& rendersectors(const grcontext& g) {
    sectorcache& c = sectorsofrender;
    if (c.g != &g || c.objects != g.grobjects.data() || c.count != g.grobjects.size()) {
        c.g = &g;
        c.objects = g.grobjects.data();
        c.count = g.grobjects.size();
        c.groups = sectorgroups(g);
    }
    return c.groups;
}

}  // namespace

void laygraph(grcontext& g, const QPainter& canvas) {
    sectorsofrender = {};
    if (!g.bitmap) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const int basex = basemargin(g.xmargin, g.wantxmargin, g.laidxmargin, g.xmarginasked, W);
    const int basey = basemargin(g.ymargin, g.wantymargin, g.laidymargin, g.ymarginasked, H);
    // Texts may widen a margin up to 30 % of the bitmap, so that the plot
    // area keeps at least 40 %; what does not fit then is shortened or left
    // out where it is drawn.
    const int capx = std::max(basex, static_cast<int>(W * 0.3));
    const int capy = std::max(basey, static_cast<int>(H * 0.3));
    g.xmargin = basex;
    g.ymargin = basey;
    fitscale(g);
    const QFontMetricsF fm(canvas.font(), canvas.device());
    // The tick labels depend on the scale, which the margins change: a
    // second pass measures them again and only ever widens.
    for (int pass = 0; pass < 2; ++pass) {
        const sides n = needs(g, fm);
        const int mx = std::max(basex, std::min(static_cast<int>(std::ceil(std::max(n.left, n.right))), capx));
        const int my = std::max(basey, std::min(static_cast<int>(std::ceil(std::max(n.top, n.bottom))), capy));
        g.xmargin = std::max(mx, pass == 0 ? 0 : g.xmargin);
        g.ymargin = std::max(my, pass == 0 ? 0 : g.ymargin);
        fitscale(g);
    }
    if (g.keepaspect) equalscales(g);
    g.laidxmargin = g.xmargin;
    g.laidymargin = g.ymargin;
}

QPolygonF textinkshape(const QPainter& canvas, const QString& text, double x, double y) {
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    return canvas.worldTransform().map(QPolygonF(fm.tightBoundingRect(text).translated(x, y)));
}

bool shapesoverlap(const QPolygonF& a, const QPolygonF& b) {
    if (a.size() < 3 || b.size() < 3 || !a.boundingRect().intersects(b.boundingRect())) return false;
    // Separating axes: the normals of every edge of both shapes. Shapes that
    // overlap by no more than half a pixel along one of them are apart.
    for (const QPolygonF* p : {&a, &b})
        for (qsizetype i = 0; i < p->size(); ++i) {
            const QPointF e = p->at((i + 1) % p->size()) - p->at(i);
            const double len = std::hypot(e.x(), e.y());
            if (len <= 0) continue;
            const QPointF n(-e.y() / len, e.x() / len);
            auto span = [&n](const QPolygonF& q) {
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (const QPointF& v : q) {
                    const double d = v.x() * n.x() + v.y() * n.y();
                    lo = std::min(lo, d);
                    hi = std::max(hi, d);
                }
                return std::pair(lo, hi);
            };
            const auto [alo, ahi] = span(a);
            const auto [blo, bhi] = span(b);
            if (std::min(ahi, bhi) - std::max(alo, blo) <= 0.5) return false;
        }
    return true;
}

// Texts are recorded, and left out for clashing, only during a render
// (drawgraph sets the text area for its length): a drawer called on its own
// draws what it is given.
void recordtext(grcontext& g, const QString& text, const QPolygonF& shape) {
    const QRectF box = shape.boundingRect();
    if (box.isEmpty() || g.textarea.isEmpty()) return;
    g.drawntexts.push_back({text, shape, box, g.textarea});
}

bool crossessectors(const grcontext& g, const QPolygonF& shape) {
    for (const sectorgroup& s : rendersectors(g)) {
        if (insidedisc(s, shape)) continue;
        for (const QPolygonF& piece : s.pieces)
            if (shapesoverlap(piece, shape)) return true;
    }
    return false;
}

void reserveaxistexts(grcontext& g, const QPainter& canvas) {
    if (g.textarea.isEmpty()) return;
    const QFontMetricsF fm(canvas.font(), canvas.device());
    for (const QRectF& box : axistextsinplot(g, fm)) g.drawntexts.push_back({QString(), QPolygonF(box), box, g.textarea});
}

void releaseaxistexts(grcontext& g) {
    std::erase_if(g.drawntexts, [](const grtextbox& t) { return t.text.isEmpty(); });
}

bool textclashes(const grcontext& g, const QPolygonF& shape) {
    if (g.textarea.isEmpty()) return false;
    for (const grtextbox& t : g.drawntexts)
        if (shapesoverlap(t.shape, shape)) return true;
    return crossessectors(g, shape);
}

}  // namespace stelk
