#include "graph/graxesdraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "graph/graxes.h"
#include "graph/graxistexts.h"
#include "graph/grcategories.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grtextdraw.h"
#include "graph/grtextfit.h"

namespace stelk {

namespace {

// Everything drawaxes needs about the canvas and the outputs.
struct axispainter {
    grcontext& g;
    QPainter& canvas;
    double W, H, xm, ym, rm, bm;
    QFontMetricsF fm;
    QString size;

    axispainter(grcontext& gc, QPainter& c)
        : g(gc),
          canvas(c),
          W(gc.bitmap->width()),
          H(gc.bitmap->height()),
          xm(gc.xmargin),
          ym(gc.ymargin),
          rm(rightmargin(gc)),
          bm(bottommargin(gc)),
          fm(c.font(), c.device()),
          size(grnum(static_cast<double>(gc.fontsize))) {}

    double tw(const QString& t) const { return fm.horizontalAdvance(t); }
    double th() const { return fm.height(); }

    void canvasline(double x1, double y1, double x2, double y2) {
        canvas.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        recordguide(g, grmarkkind::Segment, QPolygonF{QPointF(x1, y1), QPointF(x2, y2)}, false, 1, colBlack);
    }
    void svgaxisline(double x1, double y1, double x2, double y2) {
        if (g.svg)
            svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"1\" stroke=\"black\"/>")
                           .arg(grnum(x1), grnum(y1), grnum(x2), grnum(y2)));
    }
    // A line on the canvas and in SVG; the PDF points are given apart.
    void line(double x1, double y1, double x2, double y2, double p1x, double p1y, double p2x, double p2y) {
        canvasline(x1, y1, x2, y2);
        svgaxisline(x1, y1, x2, y2);
        if (g.pdf)
            pdfcontent(g, QStringLiteral("0 0 0 RG 1 w %1 %2 m %3 %4 l S ")
                              .arg(grnum(p1x), grnum(p1y), grnum(p2x), grnum(p2y)));
    }
    void text(const QString& t, double left, double top, TColor colour) {
        grfilltext(g, canvas, left, top, tw(t), th(), t, colour);
    }
    // Baseline of a text whose box (as the canvas fills it) has this top:
    // the box is exactly one line high, so the baseline lies one ascent
    // below its top.
    double baseline(double top) const { return top + fm.ascent(); }
    // T1..T3: black texts. Tick labels are placed by their baseline alone,
    // computed from the canvas font: renderers disagree on (or ignore)
    // alignment attributes such as dominant-baseline.
    void svgtext(const QString& anchor, double x, double y, const QString& content) {
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"%4\" fill=\"black\" "
                                      "font-family=\"%5\">%6</text>")
                           .arg(grnum(x), grnum(y), size, anchor, g.font, content));
    }
    // T4..T6: texts in a colour, with an optional anchor after the font.
    void svgcolourtext(double x, double y, TColor colour, const QString& anchor, const QString& t) {
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\"%6>%7</text>")
                           .arg(grnum(x), grnum(y), size, svgrgb(colour), g.font,
                                anchor.isEmpty() ? QString() : QStringLiteral(" text-anchor=\"%1\"").arg(anchor),
                                xmlescape(t)));
    }
    void pdf(const QString& t, double x, double y, TColor colour) {
        if (g.pdf) pdftext(g, t, x, y, colour, g.fontsize);
    }
};

TColor colourat(const TarrayCol& colours, int i) {
    // An empty list, or one that stops short, leaves the label black.
    return i >= 1 && static_cast<std::size_t>(i) < colours.length() ? colours[static_cast<std::size_t>(i)] : colBlack;
}

double deg(double d) { return d * std::numbers::pi / 180; }

// Category labels stand where their positions put them. Where they would
// touch, every k-th of them is shown, k the least that keeps those apart,
// and the others are counted as left out. Spans are pixel intervals along
// the axis; a label without a text (no shortening fits) has none.
struct categoryspan {
    int index;
    QString text;
    double from, to;
    double top = 0;  // the top of the line of a name set across a vertical axis
};

}  // namespace

namespace {

// Names whose boxes merely touch read as one ("Core 5Core 7"): the names
// shown keep the ink gap between texts.
int everykth(const std::vector<categoryspan>& labels) {
    const std::size_t n = labels.size();
    for (std::size_t k = 1; k < n; ++k) {
        std::vector<std::pair<double, double>> shown;
        for (std::size_t i = 0; i < n; i += k) shown.emplace_back(labels[i].from, labels[i].to);
        std::sort(shown.begin(), shown.end());
        bool apart = true;
        for (std::size_t i = 1; i < shown.size() && apart; ++i) apart = shown[i].first >= shown[i - 1].second + textinkgap;
        if (apart) return static_cast<int>(k);
    }
    return static_cast<int>(std::max<std::size_t>(n, 1));
}

// The span down the plot of a name set on a line whose top is `top`: the
// line's box, and beyond it where the ink of an accented capital or a
// letter of another script reaches past the font's ascent or descent, so
// that a name under it keeps the ink gap ("Région Île-de-France" under a
// name with descenders touched it). The basic Latin letters, digits and
// signs stand within the line in the usual fonts, and are not measured:
// a matrix may name thousands of rows.
std::pair<double, double> linespan(const QFontMetricsF& fm, const QString& text, double top) {
    const double bottom = top + fm.height();
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) return {top, bottom};
    const QRectF ink = fm.tightBoundingRect(text);
    const double base = top + fm.ascent();
    return {std::min(top, base + ink.top()), std::max(bottom, base + ink.bottom())};
}

// A category name at the least type: the pixel along its axis its box is
// centred on, and half the length of that box along the axis.
struct leastname {
    double at, half;
};

// The factor by which an axis's length must change for every name to keep
// the ink gap from its neighbours at the least type (below 1 where the
// places stand further apart than that; 0 for fewer than two names).
// Names at one place cannot be parted by any length.
double stretchforgap(std::vector<leastname> names) {
    std::sort(names.begin(), names.end(), [](const leastname& a, const leastname& b) { return a.at < b.at; });
    double stretch = 0;
    for (std::size_t i = 1; i < names.size(); ++i) {
        const double have = names[i].at - names[i - 1].at;
        // Half a pixel more, as the box of the graph is whole pixels.
        const double need = names[i - 1].half + names[i].half + textinkgap + 0.5;
        if (have > 1e-9) stretch = std::max(stretch, need / have);
    }
    return stretch;
}

// Draws the labels that every k-th takes, through `draw`, and counts the
// ones left out of the `count` names: a name with letters names its
// category, for which the render draws its texts smaller before it leaves
// one out. A category numbered by its own place (a matrix's rows, the rows
// under many bars) is thinned as the ticks of an axis are, the numbers
// shown telling those between, and is not counted as a label left out.
template <class F>
void drawcategories(grcontext& g, int count, const QStringList& names, const std::vector<categoryspan>& labels, F draw) {
    const int k = everykth(labels);
    std::vector<bool> shown(static_cast<std::size_t>(std::max(count, 0)) + 1, false);
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (i % static_cast<std::size_t>(k) == 0) {
            draw(labels[i]);
            if (labels[i].index >= 1 && labels[i].index <= count) shown[static_cast<std::size_t>(labels[i].index)] = true;
        }
    for (int i = 1; i <= count; ++i) {
        if (shown[static_cast<std::size_t>(i)]) continue;
        const QString name = names.value(i - 1);
        if (placenumber(name, i)) continue;
        noteleftout(g, 1, std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetter(); }));
    }
}

}  // namespace

void drawaxes(grcontext& g, QPainter& canvas) {
    setcategoryroom(g, QSizeF(0, 0));
    if (!g.bitmap) return;
    axispainter p(g, canvas);
    const double W = p.W, H = p.H, xm = p.xm, ym = p.ym, rm = p.rm, bm = p.bm;
    canvas.setOpacity(1);
    QPen pen(Qt::black);
    pen.setWidthF(1);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    const TColor fill = colBlack;
    auto blackpen = [&] {
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
    };

    if (g.ternary) {
        // The SVG and PDF texts stand where the canvas draws them, on its
        // baselines.
        for (const cornerlabel& c : cornerlabels(g, p.fm)) {
            p.text(c.text, c.left, c.top, fill);
            if (c.corner == 0)
                p.svgcolourtext(c.left + p.tw(c.text) / 2, p.baseline(c.top), fill, QStringLiteral("middle"), c.text);
            else if (c.corner == 1)
                p.svgcolourtext(c.left + p.tw(c.text), p.baseline(c.top), fill, QStringLiteral("end"), c.text);
            else
                p.svgcolourtext(c.left, p.baseline(c.top), fill, QString(), c.text);
            p.pdf(c.text, c.left, H - p.baseline(c.top), fill);
        }
        blackpen();
        return;
    }

    const double x0 = originx(g), y0 = originy(g);

    // 1. Axis lines.
    if (g.centerAx) {
        // A plot of one axis (scores along a single constrained axis) has
        // no vertical axis to draw.
        if (!g.novertaxis) {
            p.canvasline(xm + x0, ym, xm + x0, H - bm);
            p.svgaxisline(xm + x0, ym, xm + x0, H - bm);
        }
        if (!g.nohorizaxis) {
            p.canvasline(xm, H - bm - y0, W - rm, H - bm - y0);
            p.svgaxisline(xm, H - bm - y0, W - rm, H - bm - y0);
        }
        if (g.pdf && !(g.novertaxis && g.nohorizaxis))
            pdfcontent(g, QStringLiteral("0 0 0 RG 1 w ") +
                              (g.novertaxis ? QString()
                                            : QStringLiteral("%1 %2 m %1 %3 l ").arg(grnum(xm + x0), grnum(H - ym), grnum(bm))) +
                              (g.nohorizaxis ? QString()
                                             : QStringLiteral("%1 %2 m %3 %2 l ").arg(grnum(xm), grnum(bm + y0), grnum(W - rm))) +
                              QStringLiteral("S "));
        // Numbers set along an edge have their axis there, which a frame
        // draws or this line does.
        if (!g.frame && !centredscale(g, false) && verticalticksshown(g)) p.line(xm, ym, xm, H - bm, xm, H - ym, xm, bm);
        if (!g.frame && !centredscale(g, true) && horizontalticksshown(g))
            p.line(xm, H - bm, W - rm, H - bm, xm, bm, W - rm, bm);
    } else if (!g.frame) {
        if (!g.novertaxis) p.line(xm, ym, xm, H - bm, xm, H - ym, xm, bm);
        if (!g.nohorizaxis) p.line(xm, H - bm, W - rm, H - bm, xm, bm, W - rm, bm);
    }

    // Room for a category label beside the plot area: the margin less the
    // gap to the axis and a few pixels at the bitmap's edge, or less the
    // axis title standing beside the labels.
    const bool besidetitle = (g.ylabels && !g.ylabeltext.isEmpty()) || (g.xlabels && g.flipaxes && !g.xlabeltext.isEmpty());
    const double leftroom = std::max(0.0, xm - 6 - (besidetitle ? 10 + p.th() + 2 : 0));

    // The axis titles: under the plot area with the top of its box at
    // `top`, centred as far as the bitmap allows; beside it reading upward,
    // 10 pixels from the bitmap's edge. An axis without a title writes no
    // empty text into the files, where a reader would find a text the
    // screen does not show.
    auto horizontaltitle = [&](const QString& text, double top) {
        const QString title = fittedtext(p.fm, text, W - 8);
        if (title.trimmed().isEmpty()) return;
        const double tw = p.tw(title);
        const double left = std::clamp((xm + W - rm) / 2 - tw / 2, 4.0, std::max(4.0, W - 4 - tw));
        p.text(title, left, top, colBlack);
        p.svgtext(QStringLiteral("middle"), left + tw / 2, p.baseline(top), xmlescape(title));
        p.pdf(title, left, H - p.baseline(top), colBlack);
    };
    auto verticaltitle = [&](const QString& text) {
        const QString title = fittedtext(p.fm, text, H - 8);
        if (title.trimmed().isEmpty()) return;
        const double tw = p.tw(title);
        rotatedtext(g, canvas, 10, std::clamp((ym + H - bm) / 2 + tw / 2, std::min(tw + 4, H), H - 4), -90, title, fill);
    };

    // The boxes of the turned category labels under the horizontal axis,
    // which the lowest number of the vertical axis may meet at the corner.
    std::vector<QRectF> turnednames;

    // What the names ask of each axis's length at the least type, which
    // the render shrinks them to before it leaves one out: the box they
    // would all keep their gap in, up to largestcategoryaxis pixels of
    // plot along the axis (past that they are thinned, and counted).
    QFont leastfont = canvas.font();
    if (g.fontsize > leastfontsize) leastfont.setPointSizeF(leastfontsize * 0.75);
    const QFontMetricsF leastfm(leastfont, canvas.device());
    QSizeF categories(0, 0);
    auto askroom = [&categories](bool across, double size, double plot, const std::vector<leastname>& names) {
        if (plot <= 0) return;
        const double need = size - plot + std::min(plot * stretchforgap(names), largestcategoryaxis);
        if (across) categories.setWidth(std::max(categories.width(), need));
        else categories.setHeight(std::max(categories.height(), need));
    };

    // 2. Category labels of x.
    if (g.xlabels) {
        const grnames xnames(g.xlabelstringlist);
        const double r = g.vertfontrotation;
        const double s = std::sin(deg(r)), c = std::cos(deg(r)), th = p.th();
        // Turned labels hang into the bottom margin: their length there is
        // tw sin r + th cos r.
        const double undertitle = !g.flipaxes && !g.xlabeltext.isEmpty() ? th + 6 : 0;
        const double downroom = s > 0.05 ? std::max(0.0, (bm - g.notestrip - 5 - th * c - undertitle) / s) : W;
        auto position = [&g](int i) {
            return !g.xlabelpos.empty() && static_cast<std::size_t>(i) < g.xlabelpos.length()
                       ? g.xlabelpos[static_cast<std::size_t>(i)]
                       : i;
        };
        auto colour = [&g](int i) { return g.xlabelcolors.empty() ? colBlack : colourat(g.xlabelcolors, i); };
        std::vector<categoryspan> labels;
        std::vector<leastname> least;
        const double leastth = leastfm.height();
        for (int i = 1; i <= g.M; ++i) {
            const QString name = g.xlabelstringlist.value(i - 1);
            const QString t = fittedtext(p.fm, name, g.flipaxes ? leftroom : downroom, xnames);
            if (t.isEmpty()) continue;
            const double tw = p.tw(t);
            // A category numbered by its own place is thinned as ticks
            // are: it asks the axis no room (a matrix of thousands of
            // numbered rows would grow to the longest axis for them).
            const bool asks = !placenumber(name, i);
            if (g.flipaxes) {
                const double Yc = H - bm - (position(i) - g.yscalestart + g.xlabeloffset) * g.scaley;
                const auto [from, to] = linespan(p.fm, t, Yc - th / 2);
                labels.push_back({i, t, from, to, Yc - th / 2});
                if (asks) least.push_back({Yc, leastth / 2});
            } else {
                const double X = xm + (position(i) - g.xscalestart + g.xlabeloffset) * g.scalex;
                const double left = X - 8 - c * tw / 2;
                labels.push_back({i, t, left, left + tw * c + th * s});
                // The whole name: at the least type it is shortened less.
                if (asks) least.push_back({X, (leastfm.horizontalAdvance(name) * std::fabs(c) + leastth * s) / 2});
            }
        }
        if (g.flipaxes) askroom(false, H, H - ym - bm, least);
        else askroom(true, W, W - xm - rm, least);
        double depth = 0;  // how far the turned labels reach below the axis
        drawcategories(g, g.M, g.xlabelstringlist, labels, [&](const categoryspan& l) {
            const double tw = p.tw(l.text);
            if (g.flipaxes) {
                const double top = l.top;
                p.text(l.text, xm - tw - 3, top, colour(l.index));
                p.svgcolourtext(xm - 3, p.baseline(top), colour(l.index), QStringLiteral("end"), l.text);
                p.pdf(l.text, xm - tw - 3, H - p.baseline(top), colour(l.index));
            } else {
                rotatedtext(g, canvas, l.from, H - bm + tw * s + 3, -r, l.text, colour(l.index));
                depth = std::max(depth, 3 + tw * s + th * std::fabs(c));
                turnednames.emplace_back(l.from, H - bm + 3, l.to - l.from, tw * s + th * std::fabs(c));
            }
        });
        // The axis keeps the title the window gave it: beside or under the
        // category labels.
        if (g.flipaxes && !g.xlabeltext.isEmpty()) verticaltitle(g.xlabeltext);
        if (!g.flipaxes && !g.xlabeltext.isEmpty()) horizontaltitle(g.xlabeltext, H - bm + depth + 4);
    }

    // 3. Category labels of y.
    if (g.ylabels) {
        const grnames ynames(g.ylabelstringlist);
        const double th = p.th();
        std::vector<categoryspan> labels;
        std::vector<leastname> least;
        for (int i = 1; i <= g.N; ++i) {
            const QString name = g.ylabelstringlist.value(i - 1);
            const QString t = fittedtext(p.fm, name, leftroom, ynames);
            if (t.isEmpty()) continue;
            const double Yc = H - bm - (1 - i - g.yscalestart + g.xlabeloffset) * g.scaley;
            const auto [from, to] = linespan(p.fm, t, Yc - th / 2);
            labels.push_back({i, t, from, to, Yc - th / 2});
            if (!placenumber(name, i)) least.push_back({Yc, leastfm.height() / 2});
        }
        askroom(false, H, H - ym - bm, least);
        drawcategories(g, g.N, g.ylabelstringlist, labels, [&](const categoryspan& l) {
            const double tw = p.tw(l.text), top = l.top;
            const TColor c = colourat(g.ylabelcolors, l.index);
            p.text(l.text, xm - tw - 3, top, c);
            p.svgcolourtext(xm - 3, p.baseline(top), c, QStringLiteral("end"), l.text);
            p.pdf(l.text, xm - tw - 3, H - p.baseline(top), c);
        });
        if (!g.ylabeltext.isEmpty()) verticaltitle(g.ylabeltext);
    }
    setcategoryroom(g, categories);
    blackpen();

    // 4. Numeric ticks of the horizontal axis.
    if (horizontalticksshown(g)) {
        for (const axistick& t : axisticks(g, true, p.fm)) {
            const double X = t.pixel, tw = p.tw(t.label);
            blackpen();
            if (centredscale(g, true)) {
                p.line(X, H - bm - y0, X, H - bm - y0 + 5, X, bm + y0, X, bm + y0 - 5);
            } else {
                p.line(X, H - bm, X, H - bm + 5, X, bm, X, bm - 5);
                p.text(t.label, X - tw / 2, H - bm + 5, fill);
                p.svgtext(QStringLiteral("middle"), X, p.baseline(H - bm + 5), t.label);
                p.pdf(t.label, X - tw / 2, H - p.baseline(H - bm + 5), colBlack);
            }
        }
        horizontaltitle(g.flipaxes ? g.ylabeltext : g.xlabeltext, H - bm + 25);
    }

    // 5. Numeric ticks of the vertical axis.
    if (verticalticksshown(g)) {
        for (const axistick& t : axisticks(g, false, p.fm)) {
            const double Y = t.pixel, d = H - bm - Y;
            const double tw = p.tw(t.label), th = p.th();
            const bool centred = centredscale(g, false);
            const double ax = centred ? xm + x0 : xm;
            blackpen();
            p.line(ax - 5, Y, ax, Y, ax - 5, bm + d, ax, bm + d);
            if (centred) continue;
            // A number at the foot of the axis reaches below it, where the
            // first turned category name hangs: the name identifies its
            // category, the number is one of a scale the others still
            // show, so the number gives way.
            const QRectF box(ax - 7 - tw, Y - th / 2, tw, th);
            if (std::any_of(turnednames.begin(), turnednames.end(), [&box](const QRectF& n) { return !inksapart(box, n); })) continue;
            p.text(t.label, ax - 7 - tw, Y - th / 2, fill);
            p.svgtext(QStringLiteral("end"), ax - 8, p.baseline(Y - th / 2), t.label);
            p.pdf(t.label, ax - 7 - tw, H - p.baseline(Y - th / 2), colBlack);
        }
        verticaltitle(g.flipaxes ? g.xlabeltext : g.ylabeltext);
    }

    // 6. The tick labels of axes through the origin, under and left of
    // their axes where the data leave them room.
    for (const centredlabel& l : centredticklabels(g, p.fm)) {
        blackpen();
        const QRectF& b = l.box;
        p.text(l.text, b.left(), b.top(), fill);
        if (l.horizontal)
            p.svgtext(QStringLiteral("middle"), b.center().x(), p.baseline(b.top()), l.text);
        else
            p.svgtext(QStringLiteral("end"), b.right() - 1, p.baseline(b.top()), l.text);
        p.pdf(l.text, b.left(), H - p.baseline(b.top()), colBlack);
    }
    blackpen();
}

}  // namespace stelk