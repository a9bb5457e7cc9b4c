#include "graph/grlayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/graxistexts.h"
#include "graph/grbounds.h"
#include "graph/grcolorscale.h"
#include "graph/grmapping.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"

namespace stelk {

bool drawablerange(double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end) || !(start < end)) return false;
    // A span that overflows has no scale; one of a few denormal units gives
    // an infinite number of pixels per unit.
    const double span = end - start;
    return std::isfinite(span) && std::isfinite(1e6 / span);
}

namespace {

double deg(double d) { return d * std::numbers::pi / 180; }

// Pixels each side of the plot area needs for its texts.
struct sides {
    double left = 0, right = 0, top = 0, bottom = 0;
};

double widestcategory(const QFontMetricsF& fm, const QStringList& names) {
    double w = 0;
    for (const QString& t : names) w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

sides needs(const grcontext& g, const QFontMetricsF& fm) {
    sides n;
    // How far the top tick label of the vertical axis reaches above the
    // plot area.
    double topspill = 0;
    const double th = fm.height();
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double right = W - rightmargin(g), bottom = H - bottommargin(g);
    if (g.axes && g.ternary) {
        // A long corner name is set on lines under its corner
        // (ternarycornerlines), so the triangle keeps its size.
        const QStringList left = ternarycornerlines(g, fm, false), right = ternarycornerlines(g, fm, true);
        n.left = widestcategory(fm, left) + 4;
        n.right = widestcategory(fm, right) + 4;
        n.bottom = 5 + th + static_cast<double>(std::max(left.size(), right.size()) - 1) * headingpitch(fm) + 2;
    } else if (g.axes) {
        if (verticalticksshown(g)) {
            const std::vector<axistick> ticks = axisticks(g, false, fm);
            double w = 0;
            for (const axistick& t : ticks) {
                w = std::max(w, fm.horizontalAdvance(t.label));
                // A label at an end of the axis stands half over the margin.
                topspill = std::max(topspill, th / 2 + 1 - (t.pixel - g.ymargin));
                n.top = std::max(n.top, topspill);
                n.bottom = std::max(n.bottom, th / 2 + 1 - (bottom - t.pixel));
            }
            const bool title = !(g.flipaxes ? g.xlabeltext : g.ylabeltext).isEmpty();
            // Labels end 7 pixels left of the axis, which runs along the
            // plot area's left edge or, through the origin, x0 pixels right
            // of it; the turned title stands from 10 pixels off the
            // bitmap's edge, left of them.
            const double x0 = centredscale(g, false) ? originx(g) : 0;
            const double spill = std::isfinite(x0) ? std::max(0.0, w + 7 - x0) : w + 7;
            n.left = std::max(n.left, (spill > 0 ? spill + 3 : 0) + (title ? 10 + th + 2 : 0));
        }
        // Category labels end 3 pixels left of the axis; an axis title
        // beside them stands from 10 pixels off the bitmap's edge.
        const double titleline = 10 + th + 2;
        if (g.ylabels)
            n.left = std::max(n.left, widestcategory(fm, g.ylabelstringlist) + 6 + (g.ylabeltext.isEmpty() ? 0 : titleline));
        if (g.xlabels && g.flipaxes)
            n.left = std::max(n.left, widestcategory(fm, g.xlabelstringlist) + 6 + (g.xlabeltext.isEmpty() ? 0 : titleline));
        if (horizontalticksshown(g)) {
            const std::vector<axistick> ticks = axisticks(g, true, fm);
            const bool centred = centredscale(g, true);
            if (!centred) n.bottom = std::max(n.bottom, 5 + th + 2);
            // Through the origin, the labels hang 7 pixels below an axis y0
            // pixels above the plot area's bottom edge.
            const double y0 = originy(g);
            if (centred && std::isfinite(y0)) n.bottom = std::max(n.bottom, 7 + th - y0 + 2);
            if (!(g.flipaxes ? g.ylabeltext : g.xlabeltext).isEmpty()) n.bottom = std::max(n.bottom, 25 + th + 2);
            // The labels at the ends of the axis stand half over the
            // margins; through the origin, at the height of the turned
            // title of the vertical axis, they stand right of it too.
            const bool besidetitle = centred && verticalticksshown(g) &&
                                     !(g.flipaxes ? g.xlabeltext : g.ylabeltext).isEmpty();
            for (const axistick& t : ticks) {
                const double half = fm.horizontalAdvance(t.label) / 2 + 2;
                n.left = std::max(n.left, half - (t.pixel - g.xmargin) + (besidetitle ? 10 + th + 2 : 0));
                n.right = std::max(n.right, half - (right - t.pixel));
            }
        }
        if (g.xlabels && !g.flipaxes) {
            // The turned labels, and under them the axis title.
            const double r = g.vertfontrotation;
            const double w = widestcategory(fm, g.xlabelstringlist);
            const double labels = 3 + w * std::sin(deg(r)) + th * std::fabs(std::cos(deg(r)));
            n.bottom = std::max(n.bottom, labels + 2 + (g.xlabeltext.isEmpty() ? 0 : 4 + th + 2));
        }
    }
    if (g.legend && !g.legendstringlist.isEmpty()) {
        n.top = std::max(n.top, legendneed(g, fm));
    } else if (!g.title.isEmpty()) {
        // The title stands in the middle of the top margin (drawgraph): a
        // tick label reaching into the margin from the top of the axis
        // keeps it two pixels above that label's line.
        n.top = std::max(n.top, th + 6);
        if (topspill > 0) n.top = std::max(n.top, th + 2 * topspill + 4);
    }
    if (g.colorscale) n.right = std::max(n.right, colorscaleneed(g, fm));
    if (g.sizekeymax > 0) n.right = std::max(n.right, sizekeyneed(g, fm));
    // Edge labels of matrices and trees, turned by the graph's rotation.
    const double v = deg(g.vertfontrotation), s = std::sin(v), c = std::fabs(std::cos(v));
    for (const grobject& o : g.grobjects) {
        if (o.tag != 10) continue;
        const double w = fm.horizontalAdvance(o.text);
        if (o.otyp == otype::Toplabel) {
            n.top = std::max(n.top, w * s + th * c + 6 + 2);
            // A label turned toward the right ends beyond its slot; the
            // right margin takes what passes the bitmap's edge, knowing
            // that a wider margin moves the places left with the plot area.
            const double places = o.x2 + 1;
            if (o.x1 > 0 && places > 0 && c > 1e-9) {
                const double L = g.xmargin, beyond = w * c + th * s / 2 + 3;
                n.right = std::max(n.right, (L + o.x1 * (W - L) / places + beyond - W) * places / o.x1);
            }
        }
        // A column's names stand level, past the room their leaders cross.
        if (o.otyp == otype::Rightlabel)
            n.right = std::max(n.right, columnname(o) ? columnleaderroom + w + 3 : th * c / 2 + w * c + th * s + 3);
    }
    return n;
}

// A margin no text needs keeps the frame and the marks this far from the
// bitmap's edge.
constexpr int edgemargin = 8;

// The least margin: the one asked for (explicitly, by a window or the
// preferences window), else the edge margin.
int basemargin(std::int32_t& margin, std::int32_t& want, std::int32_t laid, bool& asked) {
    if (margin != laid) {
        want = margin;
        asked = true;
    }
    return asked ? want : edgemargin;
}

// Sets the four margins as laid out by this render.
void setmargins(grcontext& g, int left, int top, int right, int bottom) {
    g.xmargin = g.laidxmargin = left;
    g.ymargin = g.laidymargin = top;
    g.laidrightmargin = right;
    g.laidbottommargin = bottom;
    fitscale(g);
}

// Narrows the plot area on one axis, centred between the margins the
// texts need, so that a world unit spans the same number of pixels on both.
void equalscales(grcontext& g) {
    if (!drawablerange(g.xscalestart, g.xscaleend) || !drawablerange(g.yscalestart, g.yscaleend)) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const int right = rightmargin(g), bottom = bottommargin(g);
    const double PW = W - g.xmargin - right, PH = H - g.ymargin - bottom;
    if (PW <= 0 || PH <= 0) return;
    const double dx = g.xscaleend - g.xscalestart, dy = g.yscaleend - g.yscalestart;
    const double s = std::min(PW / dx, PH / dy);
    const int ex = static_cast<int>(std::floor(PW - s * dx)), ey = static_cast<int>(std::floor(PH - s * dy));
    setmargins(g, g.xmargin + ex / 2, g.ymargin + ey / 2, right + ex - ex / 2, bottom + ey - ey / 2);
    // Whole-pixel margins leave the two scales a fraction apart: the
    // smaller serves both.
    g.scalex = g.scaley = std::min(g.scalex, g.scaley);
}

// A graph of a fixed aspect under a legend that spans the bitmap, whose
// shape leaves it room to spare in height, stands with the legend as one
// block centred in the bitmap: the rows spared above and below the plot
// area go half over the legend and half under the graph, rather than all
// between and under them, which leaves the figure high in its box. A note
// in its strip along the foot already ends the figure there.
void centreunderlegend(grcontext& g, const QFontMetricsF& fm, int base, int strip) {
    if (!centredblock(g) || strip > 0) return;
    const double H = g.bitmap->height();
    const int need = std::max(base, static_cast<int>(std::ceil(legendneed(g, fm))));
    const int top = g.ymargin, bottom = bottommargin(g);
    const int spare = top - need + bottom - base;
    if (spare < 2) return;
    // The legend's first row stands 10 pixels below its place, the plot
    // area ends `base` above the bitmap's foot: equal gaps above and below.
    const int drop = std::clamp((spare + base - 10) / 2, 0, spare);
    const double plot = H - top - bottom;
    const double scale = std::min(g.scalex, g.scaley);
    g.legenddrop = drop;
    setmargins(g, g.xmargin, need + drop, rightmargin(g), static_cast<int>(H - plot) - need - drop);
    g.scalex = g.scaley = scale;
}

// A ternary triangle stands with its names in the middle of its bitmap:
// the apex's name as far below the top as the corner names under the base
// stand above the foot (or the note's strip there). The plot area moves
// up or down as a whole, its scale kept. Over a legend or under a title
// the block is placed as those place it.
void centreternary(grcontext& g, const QFontMetricsF& fm, int strip) {
    if (!g.ternary || !g.axes || centredblock(g) || !g.title.isEmpty() || !g.bitmap) return;
    if (!std::isfinite(g.scaley) || g.scaley <= 0) return;
    const double H = g.bitmap->height(), th = fm.height();
    const int top = g.ymargin, bottom = bottommargin(g);
    // The corner names start 5 pixels under the base (graxes.cpp), a long
    // one on several lines.
    const double lines =
        static_cast<double>(std::max(ternarycornerlines(g, fm, false).size(), ternarycornerlines(g, fm, true).size()));
    const double names = th + (lines - 1) * headingpitch(fm);
    const double apex = ternaryapexnametop(g, th);
    const double base = H - bottom - (0 - g.yscalestart) * g.scaley + 5 + names;
    const int drop = static_cast<int>(std::floor(((H - strip - base) - apex) / 2));
    // The apex's name stays whole in the bitmap, the corner names above
    // the strip.
    const int most = bottom - strip - static_cast<int>(std::ceil(std::max(0.0, 5 + names - (0 - g.yscalestart) * g.scaley)));
    const int least = -static_cast<int>(std::floor(std::max(0.0, apex)));
    const int d = std::clamp(drop, std::min(least, 0), std::max(most, 0));
    if (d == 0) return;
    const double scale = std::min(g.scalex, g.scaley);
    setmargins(g, g.xmargin, top + d, rightmargin(g), bottom - d);
    g.scalex = g.scaley = scale;
}

}  // namespace

int startmargin(const grcontext& g) {
    auto start = [](int margin, int want, int laid, bool asked) { return margin != laid ? margin : asked ? want : edgemargin; };
    return std::min(start(g.xmargin, g.wantxmargin, g.laidxmargin, g.xmarginasked),
                    start(g.ymargin, g.wantymargin, g.laidymargin, g.ymarginasked));
}

void laygraph(grcontext& g, const QPainter& canvas, bool notestrip) {
    starttextrender(g);
    g.guidelinesofrender.clear();
    g.legenddrop = 0;
    if (!g.bitmap) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    // The ends of a fitted range that the last render padded for its
    // symbols at its own size are fitted again here: the margins are
    // measured on the range's tick labels and later passes only widen
    // them, so a range padded for another size would make the same graph
    // lay out differently at the same size after each earlier render.
    if (g.autoscaled) {
        double* ends[] = {&g.xscalestart, &g.xscaleend, &g.yscalestart, &g.yscaleend};
        for (int i = 0; i < 4; ++i)
            if (*ends[i] == g.autoset[i]) *ends[i] = g.autoset[i] = g.autofit[i];
        fitscale(g);
    }
    const int basex = basemargin(g.xmargin, g.wantxmargin, g.laidxmargin, g.xmarginasked);
    const int basey = basemargin(g.ymargin, g.wantymargin, g.laidymargin, g.ymarginasked);
    // Texts may widen a margin up to 30 % of the bitmap, so that the plot
    // area keeps at least 40 %; names listed along a side (category and
    // edge labels, the titles of keys) up to 45 % where the bitmap is
    // large enough, so that names of some 30 characters show whole on
    // graphs of the usual sizes. What does not fit then is
    // shortened or left out where it is drawn.
    // On a small bitmap 30 % does not hold an axis's tick labels beside its
    // title (some 60 pixels), which then print over each other: there the
    // axis texts may take up to 90 pixels, never more than 45 %.
    auto axescap = [](double size) { return static_cast<int>(std::max(size * 0.3, std::min(size * 0.45, 90.0))); };
    const int capx = std::max(basex, axescap(W));
    const int capy = std::max(basey, axescap(H));
    // On a small bitmap the plot keeps 180 pixels before names take more
    // than the usual share (at a window's usual 350 pixels, names of 30
    // characters then show whole).
    auto namescap = [](double size) { return static_cast<int>(std::clamp(size - 180, size * 0.3, size * 0.45)); };
    const int namesx = std::max(basex, namescap(W));
    const int namesy = std::max(basey, namescap(H));
    bool top = false, right = false;
    for (const grobject& o : g.grobjects) {
        top = top || (o.tag == 10 && o.otyp == otype::Toplabel);
        right = right || (o.tag == 10 && o.otyp == otype::Rightlabel);
    }
    const bool axes = g.axes && !g.ternary;
    // Names along the left side keep at least the room of their shortest
    // shortening (their first characters, the ellipsis and a few of their
    // last), up to half the bitmap, rather than vanish on a small graph.
    const QFontMetricsF names(canvas.font(), canvas.device());
    auto leastroom = [&names](const QStringList& list, double most) {
        double w = 0;
        for (const QString& n : list) {
            const QString t = n.trimmed();
            const QString least = t.size() > shortnamestart + 4 ? t.left(shortnamestart) + QChar(0x2026) + t.right(3) : t;
            w = std::max(w, names.horizontalAdvance(least));
        }
        return static_cast<int>(std::min(std::ceil(w) + 7, most));
    };
    int capleft = axes && (g.ylabels || (g.xlabels && g.flipaxes)) ? namesx : capx;
    if (axes && g.ylabels) capleft = std::max(capleft, leastroom(g.ylabelstringlist, W * 0.5));
    if (axes && g.xlabels && g.flipaxes) capleft = std::max(capleft, leastroom(g.xlabelstringlist, W * 0.5));
    int capbottom = axes && g.xlabels && !g.flipaxes ? namesy : capy;
    if (axes && g.xlabels && !g.flipaxes) {
        // Turned names under the plot likewise keep the room of their
        // shortest shortening, with the axis title under them, up to half
        // the bitmap: the plot gives way rather than a name be left out.
        const double r = g.vertfontrotation * std::numbers::pi / 180, th = names.height();
        const double w = leastroom(g.xlabelstringlist, W) - 7;
        const double turned = 3 + w * std::sin(r) + th * std::fabs(std::cos(r)) + 2 + (g.xlabeltext.isEmpty() ? 0 : 4 + th + 2);
        capbottom = std::max(capbottom, static_cast<int>(std::min(std::ceil(turned), H * 0.5)));
    }
    const bool keys = g.colorscale || g.sizekeymax > 0;
    // A legend of long names may take up to 45 % of the height (60 % over a
    // graph of a fixed aspect), and more where that is what keeps its
    // names (grlegend.h).
    const int legendcap = g.legend ? std::max(basey, static_cast<int>(H * legendmostshare(g))) : 0;
    int capright = right || keys ? namesx : capx;
    // A key's title names the variable the key stands for: it keeps its
    // whole width, up to half the bitmap, where the usual share would
    // leave it out on a small graph.
    for (const QString* title : {g.colorscale ? &g.colorscaletitle : nullptr, g.sizekeymax > 0 ? &g.sizekeytitle : nullptr})
        if (title && !title->isEmpty())
            capright = std::max(capright, static_cast<int>(std::min(std::ceil(names.horizontalAdvance(*title) + 8), W * 0.5)));
    const int captop = std::max(top ? namesy : capy, legendcap);
    setmargins(g, basex, basey, basex, basey);
    const QFontMetricsF fm(canvas.font(), canvas.device());
    const int strip = notestrip ? static_cast<int>(std::ceil(fm.height())) + 4 : 0;
    // The tick labels and keys depend on the scale, which the margins and
    // the symbols' room change: later passes measure them again and only
    // ever widen.
    g.edgescalex = g.edgescaley = false;
    auto laymargins = [&](int pass) {
        choosecentredscales(g, fm);
        const sides n = needs(g, fm);
        auto side = [&](double need, int base, int cap, int was) {
            const int m = std::max(base, std::min(static_cast<int>(std::ceil(need)), cap));
            return pass == 0 ? m : std::max(m, was);
        };
        // A side may also take what the opposite one leaves of 60 %: on a
        // narrow graph the tick labels and the title beside them keep apart.
        const int r = side(n.right, basex, capright, rightmargin(g));
        const int b = side(n.bottom, basey, capbottom, bottommargin(g) - strip);
        const int l = side(n.left, basex, std::max(capleft, static_cast<int>(W * 0.6) - r), g.xmargin);
        // A plot that says how little height it needs (a grid of a few rows)
        // leaves the rest to the names above it, so that a small box shows
        // the grid and its names whole rather than scroll the grid away.
        const int plotleaves = top && g.plotleastheight > 0 ? static_cast<int>(H) - g.plotleastheight - b - strip : 0;
        const int t = side(n.top, basey, std::max({captop, static_cast<int>(H * 0.6) - b - strip, plotleaves}), g.ymargin);
        setmargins(g, l, t, r, b + strip);
        // A line along a bound the range is held at, and the symbols and
        // turned names at the ends of a fitted range, are kept clear of the
        // frame at the size the plot area now has.
        padheld(g);
        padsymbols(g, &fm);
    };
    auto keepaspect = [&] {
        if (!g.keepaspect) return;
        equalscales(g);
        padsymbols(g, &fm);
        equalscales(g);
        centreternary(g, fm, strip);
        centreunderlegend(g, fm, basey, strip);
    };
    for (int pass = 0; pass < 3; ++pass) laymargins(pass);
    keepaspect();
    // Equal scales move the points: an axis through the origin they now
    // cover sets its numbers at the frame's edge, whose room one more pass
    // adds.
    const bool edgex = g.edgescalex, edgey = g.edgescaley;
    choosecentredscales(g, fm);
    if (g.edgescalex != edgex || g.edgescaley != edgey) {
        laymargins(3);
        keepaspect();
    }
}

void reserveaxistexts(grcontext& g, const QPainter& canvas) {
    if (g.textarea.isEmpty()) return;
    const QFontMetricsF fm(canvas.font(), canvas.device());
    for (const QRectF& box : axistextsinplot(g, fm)) g.drawntexts.push_back({QString(), QPolygonF(box), box, g.textarea});
    // The legend is drawn after the objects, in the top margin; a graph
    // without a frame draws its objects' texts there too (a pie's slice
    // names, a mosaic's row names), which keep off the legend's entries.
    if (!g.frame)
        for (const QRectF& box : legendboxes(g, fm)) g.drawntexts.push_back({QString(), QPolygonF(box), box, g.textarea});
}

void releaseaxistexts(grcontext& g) {
    std::erase_if(g.drawntexts, [](const grtextbox& t) { return t.text.isEmpty(); });
}

}  // namespace stelk
