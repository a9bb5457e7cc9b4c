#include "graph/graxistexts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "graph/graxes.h"
#include "graph/grmapping.h"
#include "graph/grplacemarks.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"

namespace stelk {

std::vector<cornerlabel> cornerlabels(const grcontext& g, const QFontMetricsF& fm) {
    const double W = g.bitmap ? g.bitmap->width() : 0, th = fm.height(), pitch = headingpitch(fm);
    const QPointF left = ternarycorner(g, 0, 0), right = ternarycorner(g, 1, 0), top = ternarycorner(g, 0.5, 0.9);
    const grnames names({g.ternarylabel1, g.ternarylabel2, g.ternarylabel3});
    const QString l1 = fittedtext(fm, g.ternarylabel1, W - 4, names);
    std::vector<cornerlabel> out{{l1, top.x() - fm.horizontalAdvance(l1) / 2, ternaryapexnametop(g, th), 0}};
    const QStringList lines2 = ternarycornerlines(g, fm, false), lines3 = ternarycornerlines(g, fm, true);
    for (qsizetype i = 0; i < lines2.size(); ++i) {
        const QString t = fittedtext(fm, lines2[i], std::max(0.0, left.x() - 2), names);
        out.push_back({t, left.x() - fm.horizontalAdvance(t), left.y() + 5 + static_cast<double>(i) * pitch, 1});
    }
    for (qsizetype i = 0; i < lines3.size(); ++i) {
        const QString t = fittedtext(fm, lines3[i], std::max(0.0, W - right.x() - 2), names);
        out.push_back({t, right.x(), right.y() + 5 + static_cast<double>(i) * pitch, 2});
    }
    return out;
}


std::vector<centredlabel> centredticklabels(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<centredlabel> out;
    if (!g.centerAx || !g.bitmap) return out;
    const double W = g.bitmap->width(), H = g.bitmap->height(), th = fm.height();
    const double xm = g.xmargin, ym = g.ymargin, bm = bottommargin(g), rm = rightmargin(g);
    const double x0 = originx(g), y0 = originy(g);
    const QRectF plot(xm, ym, W - rm - xm, H - bm - ym);
    std::vector<centredlabel> wanted;
    if (horizontalticksshown(g) && centredscale(g, true))
        for (const axistick& t : axisticks(g, true, fm)) {
            const double tw = fm.horizontalAdvance(t.label), axis = H - bm - y0;
            wanted.push_back({t.label, QRectF(t.pixel - tw / 2, axis + 7, tw, th), true});
        }
    if (verticalticksshown(g) && centredscale(g, false))
        for (const axistick& t : axisticks(g, false, fm)) {
            const double tw = fm.horizontalAdvance(t.label), axis = xm + x0;
            wanted.push_back({t.label, QRectF(axis - 7 - tw, t.pixel - th / 2, tw, th), false});
        }
    // The ink of a label may stand a pixel beyond its advance; the marks
    // keep half a line from it.
    std::vector<QRectF> inks;
    const double off = 1 + th / 2;
    for (const centredlabel& l : wanted) inks.push_back(l.box.adjusted(-off, -off, off, off));
    const std::vector<bool> clear = clearofmarks(g, inks);
    // Each also keeps apart from the labels placed before it (a label under
    // its axis may stand beside one of the other axis).
    std::vector<QRectF> taken;  // inks of the labels placed
    auto ink = [&fm](const QString& text, const QRectF& box) {
        return fm.tightBoundingRect(text).translated(box.left(), box.top() + fm.ascent());
    };
    // A label keeps off the frame's lines: wholly inside them or wholly
    // beyond them. Without a frame, an axis whose numbers stand along an
    // edge draws its line there, which the labels of the other keep off.
    const QRectF inside = g.frame ? plot.adjusted(1.5, 1.5, -1.5, -1.5) : plot;
    std::vector<QRectF> edges;
    if (!g.frame && horizontalticksshown(g) && !centredscale(g, true))
        edges.emplace_back(plot.left() - 1.5, plot.bottom() - 1.5, plot.width() + 3, 3);
    if (!g.frame && verticalticksshown(g) && !centredscale(g, false))
        edges.emplace_back(plot.left() - 1.5, plot.top() - 1.5, 3, plot.height() + 3);
    auto offframe = [&](const QRectF& b) {
        if (!g.frame)
            return std::none_of(edges.begin(), edges.end(), [&b](const QRectF& e) { return e.intersects(b); });
        return inside.contains(b) || !b.intersects(plot.adjusted(-1.5, -1.5, 1.5, 1.5));
    };
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const QRectF mine = ink(wanted[i].text, wanted[i].box);
        const bool unclaimed =
            std::all_of(taken.begin(), taken.end(), [&](const QRectF& b) { return inksapart(b, mine); });
        if (!clear[i] || !offframe(wanted[i].box) || !unclaimed) continue;
        taken.push_back(mine);
        out.push_back(wanted[i]);
    }
    return out;
}


void choosecentredscales(grcontext& g, const QFontMetricsF& fm) {
    if (!g.axes || !g.centerAx || g.ternary || !g.bitmap) return;
    // A reader needs two numbers to read a scale, and an axis that shows
    // fewer than a third of its own reads as a puzzle: its numbers go to the
    // frame's edge, where no point covers them. One axis at a time, the
    // sparser first: the other's numbers, no longer crowding the origin
    // beside it, may then all have their places.
    for (int round = 0; round < 2; ++round) {
        const std::vector<centredlabel> shown = centredticklabels(g, fm);
        int worst = -1;
        double share = 1;
        for (const bool horizontal : {true, false}) {
            if (!centredscale(g, horizontal) || !(horizontal ? horizontalticksshown(g) : verticalticksshown(g))) continue;
            const std::size_t n = axisticks(g, horizontal, fm).size();
            const auto k = static_cast<std::size_t>(std::count_if(
                shown.begin(), shown.end(), [horizontal](const centredlabel& l) { return l.horizontal == horizontal; }));
            if (n < 2 || k >= std::max<std::size_t>(2, (n + 2) / 3)) continue;
            const double mine = static_cast<double>(k) / static_cast<double>(n);
            if (worst < 0 || mine < share) {
                worst = horizontal ? 1 : 0;
                share = mine;
            }
        }
        if (worst < 0) return;
        (worst == 1 ? g.edgescalex : g.edgescaley) = true;
    }
}

std::vector<QRectF> axistextsinplot(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out;
    if (!g.axes || !g.bitmap) return out;
    const double th = fm.height();
    if (g.ternary) {
        for (const cornerlabel& c : cornerlabels(g, fm))
            out.emplace_back(c.left, c.top, fm.horizontalAdvance(c.text), th);
        return out;
    }
    for (const centredlabel& l : centredticklabels(g, fm)) out.push_back(l.box);
    return out;
}

std::vector<QRectF> axisnumberreach(const grcontext& g, const QFontMetricsF& fm) {
    std::vector<QRectF> out;
    const double reach = fm.height() / 2;
    for (const centredlabel& l : centredticklabels(g, fm))
        out.push_back(l.horizontal ? l.box.adjusted(-reach, 0, reach, 0) : l.box.adjusted(0, -reach, 0, reach));
    return out;
}

}  // namespace stelk
