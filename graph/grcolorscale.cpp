#include "graph/grcolorscale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/graxes.h"
#include "graph/grcolors.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grtextdraw.h"
#include "graph/grtextfit.h"

namespace stelk {

QString colorscalelabel(double v) { return generalformat(v, 3, 2); }

namespace {

// The bar stands 15 pixels into the right margin and is 15 wide; its labels
// start 3 pixels after it (with a right margin of 80: bar from W - 65 to
// W - 50, labels at W - 47).
constexpr double barleft = 15, barright = 30, labelleft = 33;

QFontMetricsF metricsof(const QPainter& canvas) {
    return canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
}

// The bar stands beside the middle of the plot area, a third of its height
// long; a plot area too low for that (a strip of a few rows kept square)
// still gives the bar five lines of text, as far as the bitmap holds them
// with the title above, so that the key keeps its numbers.
struct barplace {
    double bottom = 0, length = 0;
};

barplace placebar(const grcontext& g, double th) {
    const double H = g.bitmap->height(), ym = g.ymargin, bm = bottommargin(g);
    const double middle = (ym + H - bm) / 2;
    const double above = g.colorscaletitle.isEmpty() ? th / 2 : 20 + th, below = th / 2;
    const double room = std::max(0.0, H - above - below);
    const double length = std::max((H - ym - bm) / 3, std::min(5 * th, room));
    double bottom = std::min(middle + length / 2, H - below);
    bottom = std::max(bottom, above + length);
    return {bottom, length};
}

// The key's numbers: round values of the tick design along the bar, each
// at the height its value has on the gradient, kept a line apart.
std::vector<scaletick> barticks(const grcontext& g, double length, double th) {
    const double lo = std::min(g.colorscalemin, g.colorscalemax), hi = std::max(g.colorscalemin, g.colorscalemax);
    return scaleticks(lo, hi, 5, length, th);
}

// Pixels above the bar's bottom where value v stands: the bar runs from
// colorscalemin at its bottom to colorscalemax at its top.
double barheight(const grcontext& g, double v, double length) {
    return (v - g.colorscalemin) / (g.colorscalemax - g.colorscalemin) * length;
}

// A title centred in the right margin, as wide as the margin allows.
void margintitle(grcontext& g, QPainter& canvas, const QString& text, double bottom) {
    const QFontMetricsF fm = metricsof(canvas);
    const double W = g.bitmap->width(), H = g.bitmap->height(), xm = rightmargin(g);
    const QString title = fittedtext(fm, text, xm - 4);
    if (title.isEmpty()) return;
    const double tw = fm.horizontalAdvance(title), th = fm.height();
    grfilltext(g, canvas, W - xm / 2 - tw / 2, bottom - th, tw, th, title, colBlack);
    // The files set the title on the canvas's baseline.
    const double baseline = bottom - th + fm.ascent();
    if (g.svg)
        svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\" "
                                  "text-anchor=\"middle\">%6</text>")
                       .arg(grnum(W - xm / 2), grnum(baseline), grnum(static_cast<double>(g.fontsize)), svgrgb(colBlack),
                            g.font, xmlescape(title)));
    if (g.pdf) pdftext(g, title, W - xm / 2 - tw / 2, H - baseline, colBlack, g.fontsize);
}

// A label whose left edge is at x, centred on y.
void sidelabel(grcontext& g, QPainter& canvas, const QString& label, double x, double y) {
    const QFontMetricsF fm = metricsof(canvas);
    const double th = fm.height(), H = g.bitmap->height();
    grfilltext(g, canvas, x, y - th / 2, fm.horizontalAdvance(label), th, label, colBlack);
    const double baseline = y - th / 2 + fm.ascent();
    if (g.svg)
        svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\" "
                                  "text-anchor=\"start\">%6</text>")
                       .arg(grnum(x), grnum(baseline), grnum(static_cast<double>(g.fontsize)), svgrgb(colBlack), g.font,
                            label));
    if (g.pdf) pdftext(g, label, x, H - baseline, colBlack, g.fontsize);
}

// ---- Size key ----------------------------------------------------------------------

// Circles of the key are at most this many pixels in radius.
constexpr double keyradius = 28;

struct keyrow {
    double value = 0, radius = 0;
    QString label;
};

// Up to three round values (1, 2 or 5 times a power of ten), the largest
// not above sizekeymax and drawn no larger than the key allows, with the
// radius of a bubble of that value, written as the axes write their
// numbers (five significant digits: "1000", not "1E03").
std::vector<keyrow> keyrows(const grcontext& g) {
    std::vector<keyrow> rows;
    const double perunit = g.sizekeyfactor * g.scalex;  // pixels of radius per unit of value
    if (!(g.sizekeymax > 0) || !(perunit > 0) || !std::isfinite(perunit) || !std::isfinite(g.sizekeymax)) return rows;
    const double top = std::min(g.sizekeymax, keyradius / perunit);
    const double p = std::pow(10.0, std::floor(std::log10(top)));
    double v = p;
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= top * (1 + 1e-9)) {
            v = m * p;
            break;
        }
    // The largest value and the next two round values below it, so that
    // the key spans the sizes it encodes even when bubbles are drawn tiny
    // (their circles as small as the bubbles of those values).
    for (int k = 0; k < 3; ++k) {
        rows.push_back({v, v * perunit, generalformat(v, 5, 2)});
        const double m = std::round(v / std::pow(10.0, std::floor(std::log10(v))));
        v = m == 1 ? v / 2 : (m == 2 ? v / 2 : v * 2 / 5);
    }
    return rows;
}

}  // namespace

double colorscaleneed(const grcontext& g, const QFontMetricsF& fm) {
    double w = 0;
    if (g.colorscalemin == g.colorscalemax)
        w = fm.horizontalAdvance(colorscalelabel(g.colorscalemin));
    else if (g.bitmap)
        for (const scaletick& t : barticks(g, placebar(g, fm.height()).length, fm.height()))
            w = std::max(w, fm.horizontalAdvance(t.label));
    double need = labelleft + w + 4;
    if (!g.colorscaletitle.isEmpty()) need = std::max(need, fm.horizontalAdvance(g.colorscaletitle) + 8);
    return need;
}

double sizekeyneed(const grcontext& g, const QFontMetricsF& fm) {
    const std::vector<keyrow> rows = keyrows(g);
    if (rows.empty()) return 0;
    double w = 0;
    for (const keyrow& r : rows) w = std::max(w, fm.horizontalAdvance(r.label));
    double need = barleft + 2 * rows.front().radius + 6 + w + 4;
    if (!g.sizekeytitle.isEmpty()) need = std::max(need, fm.horizontalAdvance(g.sizekeytitle) + 8);
    return need;
}

void drawcolorscale(grcontext& g, QPainter& canvas) {
    if (!g.bitmap) return;
    const double W = g.bitmap->width(), H = g.bitmap->height();
    const double xm = rightmargin(g);
    const QFontMetricsF fm = metricsof(canvas);
    const double th = fm.height();
    const barplace bar = placebar(g, th);
    const double L = bar.length, yb = bar.bottom;

    canvas.setOpacity(1);
    if (!g.colorscaletitle.isEmpty()) margintitle(g, canvas, g.colorscaletitle, yb - L - 20);

    // A key of one value (all values alike) says it once, beside the
    // middle of the bar.
    const bool single = g.colorscalemin == g.colorscalemax;
    const std::vector<scaletick> ticks = single ? std::vector<scaletick>{{g.colorscalemin, colorscalelabel(g.colorscalemin)}}
                                                : barticks(g, L, th);

    // A margin too narrow for the bar and its labels (on a small bitmap)
    // keeps the labels whole at the bitmap's edge, the bar narrowing and
    // moving left beside them.
    double widest = 0;
    for (const scaletick& t : ticks) widest = std::max(widest, fm.horizontalAdvance(t.label));
    const double labelx = std::min(W - xm + labelleft, W - widest - 2);
    const double x2 = std::min(W - xm + barright, labelx - 3);
    const double x1 = std::min(std::max(W - xm + 2, x2 - (barright - barleft)), x2 - 4);

    // Each number beside the height of its value, from the bottom up; on a
    // bar too short for them all, one that would touch the number below it
    // is left out.
    double lastdrawn = 1e300;
    for (const scaletick& t : ticks) {
        // The bar's line i from its bottom (from 1) shows the value (i - 1) / L
        // of the way up.
        const double yk = single ? yb - L / 2 : yb - 1 - barheight(g, t.value, L);
        if (std::fabs(lastdrawn - yk) < th) continue;
        sidelabel(g, canvas, t.label, labelx, yk);
        lastdrawn = yk;
    }

    const double lo = g.colorscalemin, hi = g.colorscalemax;
    const double lines = std::trunc(L);
    if (recordingmarks(g) && lines >= 1) {
        QPolygonF bar(QRectF(QPointF(x1, yb - lines - 1), QPointF(x2, yb)));
        bar.removeLast();
        recordmark(g, grmarkkind::Key, bar, true, 0, grmarklook{});
    }
    QPen pen;
    pen.setWidthF(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    canvas.setOpacity(1);
    for (int i = 1; i <= lines; ++i) {
        const TColor c = gradientcolor(g, lo + (hi - lo) * (i - 1) / L);
        const double y = yb - i;
        pen.setColor(QColor::fromRgba(c));
        canvas.setPen(pen);
        canvas.drawLine(QPointF(x1, y), QPointF(x2, y));
        if (g.svg)
            svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke-width=\"2.2\" stroke=\"%4\"/>")
                           .arg(grnum(x1), grnum(y), grnum(x2), svgrgb(c)));
        if (g.pdf)
            pdfcontent(g, pdfcolor(c) + QStringLiteral(" RG 2.0 w %1 %2 m %3 %2 l S ").arg(grnum(x1), grnum(H - y), grnum(x2)));
    }
}

void drawsizekey(grcontext& g, QPainter& canvas) {
    if (!g.bitmap) return;
    const std::vector<keyrow> rows = keyrows(g);
    if (rows.empty()) return;
    const double W = g.bitmap->width(), H = g.bitmap->height(), xm = rightmargin(g);
    const double ym = g.ymargin, bm = bottommargin(g);
    const double th = metricsof(canvas).height();
    // Circles one above the other, the largest on top, each with its value
    // to the right; the block centred on the bitmap's height, below the
    // colour scale's bar when that is shown too.
    double height = 0;
    for (const keyrow& r : rows) height += std::max(2 * r.radius, th) + 6;
    const double cx = W - xm + barleft + rows.front().radius;
    const double middle = (ym + H - bm) / 2;
    double y = g.colorscale ? placebar(g, th).bottom + th : middle - height / 2;
    if (!g.sizekeytitle.isEmpty()) margintitle(g, canvas, g.sizekeytitle, y - 6);
    const TColor grey = 0xFF404040u;
    QPen pen(QColor::fromRgba(grey));
    pen.setWidthF(1);
    for (const keyrow& r : rows) {
        const double rowh = std::max(2 * r.radius, th) + 6;
        const double cy = y + rowh / 2;
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawEllipse(QPointF(cx, cy), r.radius, r.radius);
        recordmark(g, grmarkkind::Key, ellipseoutline(QPointF(cx, cy), r.radius, r.radius), true, 1,
                   grmarklook{otype::Line, grey, 0, dashstyle::Solid});
        if (g.svg)
            svgline(g, QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" stroke=\"%4\" fill=\"none\" stroke-width=\"1\"/>")
                           .arg(grnum(cx), grnum(cy), grnum(r.radius), svgrgb(grey)));
        if (g.pdf)
            pdfcontent(g, pdfellipse(cx, H - cy, r.radius, r.radius, true, false, false, pdfcolor(grey), QString(), 1,
                                     QString(), QString()));
        sidelabel(g, canvas, r.label, cx + rows.front().radius + 6, cy);
        y += rowh;
    }
}

}  // namespace stelk
