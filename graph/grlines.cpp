#include "graph/grlines.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/grcolors.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grrenderstep.h"

namespace stelk {

namespace {

QString n(double v) { return grnum(v); }

const grobject& objectat(const grcontext& g, int index) { return g.grobjects.at(static_cast<std::size_t>(index)); }

double bitmapheight(const grcontext& g) { return g.bitmap ? g.bitmap->height() : 0; }

// The canvas keeps a stroke thickness in single precision; files write
// that stored value (1.2 is written 1.20000004768372).
float thicknessof(const grcontext& g, double width) {
    return static_cast<float>(width == -1 ? static_cast<double>(g.penwidth) : width);
}

TColor strokecolour(const grcontext& g, const grobject& o) { return g.colors ? o.Color : colBlack; }

void logpoint(const grcontext& g, double& x, double& y) {
    if (g.logx) x = safelog10(x);
    if (g.logy) y = safelog10(y);
}

// A bar's foot or a stem's start at 0 or below on a logarithmic axis is no
// value of its own but where the bar or stem stands: the axis's foot. It
// is put a span below the range's start, where the clip cuts it.
void ontofoot(const grcontext& g, double& x, double& y) {
    if (g.logx && std::isnan(x)) x = g.xscalestart - (g.xscaleend - g.xscalestart);
    if (g.logy && std::isnan(y)) y = g.yscalestart - (g.yscaleend - g.yscalestart);
}

QColor withalpha(TColor c, int alpha) {
    QColor q = QColor::fromRgba(c);
    q.setAlpha(alpha);
    return q;
}

}  // namespace

namespace {

// The dashes and gaps of each style in units of the stroke's thickness: the
// canvas's own patterns for the named styles, five on and five off for the
// custom one.
QList<qreal> dashunits(dashstyle style) {
    switch (style) {
        case dashstyle::Dash: return {4, 2};
        case dashstyle::Dot: return {1, 2};
        case dashstyle::DashDot: return {4, 2, 1, 2};
        case dashstyle::DashDotDot: return {4, 2, 1, 2, 1, 2};
        case dashstyle::Custom: return {5, 5};
        default: return {};
    }
}

}  // namespace

QPen grpen(TColor colour, double thickness, dashstyle style) {
    QPen pen(QColor::fromRgba(colour));
    pen.setWidthF(thickness);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QList<qreal> units = dashunits(style);
    if (units.isEmpty())
        pen.setStyle(Qt::SolidLine);
    else
        pen.setDashPattern(units);
    return pen;
}

std::vector<double> dashpixels(dashstyle style, double thickness) {
    // The canvas counts a pattern in widths of at least one pixel.
    const double unit = std::isfinite(thickness) ? std::max(thickness, 1.0) : 1.0;
    std::vector<double> out;
    for (const qreal u : dashunits(style)) out.push_back(u * unit);
    return out;
}

QString svgdash(dashstyle style, double thickness, double scale) {
    const std::vector<double> d = dashpixels(style, thickness);
    if (d.empty()) return {};
    QStringList parts;
    for (const double v : d) parts << grnum(v / scale);
    return QStringLiteral(" stroke-dasharray=\"") + parts.join(QLatin1Char(',')) + QLatin1Char('"');
}

QString pdfdash(dashstyle style, double thickness) {
    QStringList parts;
    for (const double v : dashpixels(style, thickness)) parts << grnum(v);
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QStringLiteral("] 0 d ");
}

namespace {

// Appends an object of a kind of this file with its two points, layer and
// colour; the adders set what else their kind uses. No object is made
// when a coordinate is the missing value.
grobject* appendobject(grcontext& g, otype kind, double x1, double y1, double x2, double y2, int tag,
                       TColor colour) {
    if (ismissing(x1) || ismissing(y1) || ismissing(x2) || ismissing(y2)) return nullptr;
    // Made in its place in the list: a plot of hundreds of thousands of
    // segments would otherwise make each object twice and destroy one.
    grobject& o = g.grobjects.emplace_back();
    o.x1 = x1;
    o.y1 = y1;
    o.x2 = x2;
    o.y2 = y2;
    o.tag = tag;
    o.Color = colour;
    o.otyp = kind;
    return &o;
}

// Fills a rectangle in bands of at most 16 pixel rows, cut at whole rows.
// The raster engine splits a taller fill among its painting threads, and a
// histogram of many columns fills thousands of tall bars: on a busy machine
// handing each bar to the threads took many times longer than filling it.
void fillrows(QPainter& canvas, const QRectF& rect, const QColor& colour) {
    constexpr double band = 16;
    if (!(rect.height() > band)) {
        canvas.fillRect(rect, colour);
        return;
    }
    const double bottom = rect.bottom();
    for (double y = rect.top(); y < bottom;) {
        const double next = std::min(std::floor(y) + band, bottom);
        canvas.fillRect(QRectF(rect.left(), y, rect.width(), next - y), colour);
        y = next;
    }
}

}  // namespace

void addline(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, dashstyle style,
             double width) {
    if (grobject* o = appendobject(g, otype::Line, x1, y1, x2, y2, tag, colour)) {
        o->style = style;
        o->width = width;
    }
}

void addarrow(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, double headsize,
              double width, int headstyle, bool halfway) {
    if (grobject* o = appendobject(g, otype::Arrow, x1, y1, x2, y2, tag, colour)) {
        o->width = width;
        o->r = headsize;
        o->symbol = headstyle;
        o->halfway = halfway;
        o->style = dashstyle::Solid;
    }
}

void addhoribarline(grcontext& g, double x1, double x2, double y, int tag, TColor colour, dashstyle style) {
    if (grobject* o = appendobject(g, otype::Horibarline, x1, y, x2, y, tag, colour)) o->style = style;
}

void addvertbarline(grcontext& g, double y1, double y2, double x, int tag, TColor colour, dashstyle style) {
    if (grobject* o = appendobject(g, otype::Vertbarline, x, y1, x, y2, tag, colour)) o->style = style;
}

void addrec(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, bool transparent,
            bool nostroke) {
    if (grobject* o = appendobject(g, otype::Rec, x1, y1, x2, y2, tag, colour)) {
        o->transparent = transparent;
        o->nostroke = nostroke;
    }
}

void addbubble(grcontext& g, double x, double y, double r, TColor colour, TColor fillcolour, bool colormapped,
               double value, int tag, bool transparent) {
    if (ismissing(r)) return;
    if (grobject* o = appendobject(g, otype::Bubble, x, y, x, y, tag, colour)) {
        o->r = r;
        o->fillColor = fillcolour;
        o->colormapped = colormapped;
        o->z1 = value;
        o->transparent = transparent;
    }
}

namespace {

int regioncode(double x, double y, double xmin, double xmax, double ymin, double ymax) {
    int c = y > ymax ? 8 : (y < ymin ? 4 : 0);
    if (x > xmax)
        c += 2;
    else if (x < xmin)
        c += 1;
    return c;
}

}  // namespace

bool clipline(double& x1, double& y1, double& x2, double& y2, double xmin, double xmax, double ymin, double ymax) {
    int c1 = regioncode(x1, y1, xmin, xmax, ymin, ymax);
    int c2 = regioncode(x2, y2, xmin, xmax, ymin, ymax);
    // Each step moves one end onto an edge line, which removes that edge's
    // bit; a handful of steps always settles it.
    for (int step = 0; step < 16; ++step) {
        if (c1 == 0 && c2 == 0) return true;
        if ((c1 & c2) != 0) return false;
        const int c = c1 != 0 ? c1 : c2;
        double x, y;
        if (c & 4) {
            x = x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
            y = ymin;
        } else if (c & 2) {
            y = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
            x = xmax;
        } else if (c & 1) {
            y = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
            x = xmin;
        } else {
            x = x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
            y = ymax;
        }
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = regioncode(x1, y1, xmin, xmax, ymin, ymax);
        } else {
            x2 = x;
            y2 = y;
            c2 = regioncode(x2, y2, xmin, xmax, ymin, ymax);
        }
    }
    return false;
}

namespace {

// Steps shared by lines and arrows: logarithms, rejection, clipping and
// mapping. False when nothing of the segment shows.
bool segmentpixels(const grcontext& g, const grobject& o, double& X1, double& Y1, double& X2, double& Y2) {
    X1 = o.x1;
    Y1 = o.y1;
    X2 = o.x2;
    Y2 = o.y2;
    logpoint(g, X1, Y1);
    logpoint(g, X2, Y2);
    if ((g.logx || g.logy) && !std::isfinite(X1 + Y1 + X2 + Y2)) {
        // A line to a value the log axis cannot show is left out with the
        // value, but for a stem along that axis, which stands on its foot.
        const bool stem = (g.logy && o.x1 == o.x2 && std::isnan(Y1) != std::isnan(Y2)) ||
                          (g.logx && o.y1 == o.y2 && std::isnan(X1) != std::isnan(X2));
        if (!stem) return false;
        ontofoot(g, X1, Y1);
        ontofoot(g, X2, Y2);
        if (!std::isfinite(X1 + Y1 + X2 + Y2)) return false;
    }
    if (isoutsideline(g, X1, Y1, X2, Y2)) return false;
    if (!clipline(X1, Y1, X2, Y2, g.xscalestart, g.xscaleend, g.yscalestart, g.yscaleend)) return false;
    topixel(g, X1, Y1);
    topixel(g, X2, Y2);
    return true;
}

// The vertices of a polyline or polygon in pixels, in single precision as
// the canvas takes them (the files write the same float values); their
// number, 0 without a pair of lists.
std::size_t vertexpixels(const grcontext& g, const grobject& o, std::vector<float>& px, std::vector<float>& py,
                         QPolygonF& pts) {
    const std::size_t nv = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
    px.clear();
    py.clear();
    px.reserve(nv);
    py.reserve(nv);
    pts.clear();
    pts.reserve(static_cast<qsizetype>(nv) + 1);
    for (std::size_t i = 0; i < nv; ++i) {
        double x = (*o.pointlistx)[i], y = (*o.pointlisty)[i];
        logpoint(g, x, y);
        // A vertex a log axis cannot show is left out; the line runs on
        // from the one before it to the next.
        if ((g.logx || g.logy) && !std::isfinite(x + y)) continue;
        topixel(g, x, y);
        px.push_back(static_cast<float>(x));
        py.push_back(static_cast<float>(y));
        pts.append(QPointF(px.back(), py.back()));
    }
    return px.size();
}

// How many ends of a line or an arrow the drawer cut at the world range
// (those beyond it, once logarithms are taken).
int cutends(const grcontext& g, const grobject& o) {
    double x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
    logpoint(g, x1, y1);
    logpoint(g, x2, y2);
    return static_cast<int>(isoutside(g, x1, y1)) + static_cast<int>(isoutside(g, x2, y2));
}

// The segment of a line or an arrow on the canvas, in the object's colour
// (black without colours), thickness and dash; gives its pixel ends and the
// colour and thickness the files write. False when nothing of it shows.
bool strokesegment(const grcontext& g, const grobject& o, QPainter& canvas, double& X1, double& Y1, double& X2,
                   double& Y2, TColor& c, float& T) {
    if (!segmentpixels(g, o, X1, Y1, X2, Y2)) return false;
    c = strokecolour(g, o);
    T = thicknessof(g, o.width);
    canvas.setOpacity(1);
    canvas.setPen(grpen(c, T, o.style));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(QPointF(X1, Y1), QPointF(X2, Y2));
    return true;
}

}  // namespace

void drawline(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    double X1, Y1, X2, Y2;
    TColor c;
    float T;
    if (!strokesegment(g, o, canvas, X1, Y1, X2, Y2, c, T)) return;
    if (recordingmarks(g))
        recordmark(g, grmarkkind::Segment, QPolygonF{QPointF(X1, Y1), QPointF(X2, Y2)}, false, T,
                   grmarklook{otype::Line, c, 0, o.style}, cutends(g, o));
    const double H = bitmapheight(g);
    const bool dashed = o.style != dashstyle::Solid;
    if (g.svg) {
        svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"%5\" stroke=\"%6\"")
                       .arg(n(X1), n(Y1), n(X2), n(Y2), n(T), svgrgb(c)));
        // The dash the canvas drew, whatever its style.
        if (dashed) svgline(g, svgdash(o.style, T));
        svgline(g, QStringLiteral("/>"));
    }
    if (g.pdf) {
        const QString path = QStringLiteral("%1 w %2 RG %3 %4 m %5 %6 l S ")
                                 .arg(n(T), pdfcolor(c), n(X1), n(H - Y1), n(X2), n(H - Y2));
        pdfcontent(g, dashed ? pdfdash(o.style, T) + path + QStringLiteral("[] 0 d ") : QStringLiteral("[] 0 d ") + path);
    }
}

void drawarrow(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    const bool head = o.r > 0 && (o.x1 - o.x2) * (o.x1 - o.x2) + (o.y1 - o.y2) * (o.y1 - o.y2) > 0;
    double X1, Y1, X2, Y2;
    TColor c;
    float T;
    if (!strokesegment(g, o, canvas, X1, Y1, X2, Y2, c, T)) return;
    if (recordingmarks(g))
        recordmark(g, grmarkkind::Arrow, QPolygonF{QPointF(X1, Y1), QPointF(X2, Y2)}, false, T,
                   grmarklook{otype::Line, c, 0, o.style}, cutends(g, o));
    const double H = bitmapheight(g);
    if (g.svg)
        svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke-width=\"%5\" stroke=\"%6\"/>")
                       .arg(n(X1), n(Y1), n(X2), n(Y2), n(T), svgrgb(c)));
    if (g.pdf)
        pdfcontent(g, QStringLiteral("[] 0 d %1 w %2 RG %3 %4 m %5 %6 l S ")
                          .arg(n(T), pdfcolor(c), n(X1), n(H - Y1), n(X2), n(H - Y2)));
    if (!head || (o.symbol != 0 && o.symbol != 1)) return;

    const double a = std::atan2(Y1 - Y2, X1 - X2);
    const double Tx = o.halfway ? (X1 + X2) / 2 : X2, Ty = o.halfway ? (Y1 + Y2) / 2 : Y2;
    const double r = o.r, w = std::numbers::pi / 6;
    const double B1x = Tx + r * std::cos(a - w), B1y = Ty + r * std::sin(a - w);
    const double B2x = Tx + r * std::cos(a + w), B2y = Ty + r * std::sin(a + w);
    if (recordingmarks(g)) {
        const bool filled = o.symbol == 1;
        recordmark(g, grmarkkind::Arrow,
                   filled ? QPolygonF{QPointF(Tx, Ty), QPointF(B1x, B1y), QPointF(B2x, B2y)}
                          : QPolygonF{QPointF(B1x, B1y), QPointF(Tx, Ty), QPointF(B2x, B2y)},
                   filled, T, grmarklook{otype::Line, c, filled ? c : 0, dashstyle::Solid});
    }
    // The head is stroked as the shaft is, a filled one outlined all round
    // as the canvas draws it.
    if (o.symbol == 0) {
        canvas.drawLine(QPointF(Tx, Ty), QPointF(B1x, B1y));
        canvas.drawLine(QPointF(Tx, Ty), QPointF(B2x, B2y));
        if (g.svg)
            svgline(g, QStringLiteral("<path d=\"M %1 %2 L %3 %4 %5 %6\" fill=\"none\" stroke=\"%7\" stroke-width=\"%8\"/>")
                           .arg(n(B1x), n(B1y), n(Tx), n(Ty), n(B2x), n(B2y), svgrgb(c), n(T)));
        if (g.pdf)
            pdfcontent(g, QStringLiteral("%1 %2 m %3 %4 l %5 %6 l S ")
                              .arg(n(B1x), n(H - B1y), n(Tx), n(H - Ty), n(B2x), n(H - B2y)));
    } else {
        canvas.setBrush(QColor::fromRgba(c));
        canvas.drawPolygon(QPolygonF{QPointF(Tx, Ty), QPointF(B1x, B1y), QPointF(B2x, B2y), QPointF(Tx, Ty)});
        if (g.svg)
            svgline(g, QStringLiteral("<path d=\"M %1 %2 L %3 %4 %5 %6 Z\" fill=\"%7\" stroke=\"%8\" stroke-width=\"%9\"/>")
                           .arg(n(Tx), n(Ty), n(B1x), n(B1y), n(B2x), n(B2y), svgrgb(c), svgrgb(c), n(T)));
        if (g.pdf)
            pdfcontent(g, QStringLiteral("%1 rg %2 %3 m %4 %5 l %6 %7 l b ")
                              .arg(pdfcolor(c), n(B1x), n(H - B1y), n(Tx), n(H - Ty), n(B2x), n(H - B2y)));
    }
}

namespace {

void drawbarline(grcontext& g, int index, QPainter& canvas, bool horizontal) {
    const grobject& o = objectat(g, index);
    double X1 = o.x1, Y1 = o.y1, X2 = o.x2, Y2 = o.y2;
    logpoint(g, X1, Y1);
    logpoint(g, X2, Y2);
    if (((g.logx || g.logy) && !std::isfinite(X1 + Y1 + X2 + Y2)) || isoutsideline(g, X1, Y1, X2, Y2)) return;
    topixel(g, X1, Y1);
    topixel(g, X2, Y2);
    const TColor c = strokecolour(g, o);
    const double PW = g.penwidth;
    canvas.setOpacity(1);
    canvas.setPen(grpen(c, PW, o.style));
    canvas.setBrush(Qt::NoBrush);
    const double H = bitmapheight(g);
    const QString PWt = n(PW);
    // The dash of the canvas's pen; each of the three strokes starts it
    // anew, as each subpath of the files does.
    const QString svgd = svgdash(o.style, PW);
    const bool dashed = !svgd.isEmpty();
    const QString pdfon = dashed ? pdfdash(o.style, PW) : QString(), pdfoff = dashed ? QStringLiteral("[] 0 d ") : QString();
    if (recordingmarks(g)) {
        // The bar line with its end ticks, as one stroke.
        const QPolygonF path = horizontal ? QPolygonF{QPointF(X1, Y1 - 3), QPointF(X1, Y1 + 3), QPointF(X1, Y1),
                                                      QPointF(X2, Y1), QPointF(X2, Y1 - 3), QPointF(X2, Y1 + 3)}
                                          : QPolygonF{QPointF(X1 - 3, Y1), QPointF(X1 + 3, Y1), QPointF(X1, Y1),
                                                      QPointF(X1, Y2), QPointF(X1 - 3, Y2), QPointF(X1 + 3, Y2)};
        recordmark(g, grmarkkind::Errorbar, path, false, PW, grmarklook{otype::Line, c, 0, o.style});
    }
    if (horizontal) {
        canvas.drawLine(QPointF(X1, Y1), QPointF(X2, Y1));
        canvas.drawLine(QPointF(X1, Y1 - 3), QPointF(X1, Y1 + 3));
        canvas.drawLine(QPointF(X2, Y1 - 3), QPointF(X2, Y1 + 3));
        if (g.svg)
            svgline(g, QStringLiteral("<path d=\"M %1 %2 L %3 %2 M %1 %4 L %1 %5 M %3 %4 L %3 %5\" stroke=\"%6\" "
                                      "fill=\"none\" stroke-width=\"%7\"%8/>")
                           .arg(n(X1), n(Y1), n(X2), n(Y1 - 3), n(Y1 + 3), svgrgb(c), PWt, svgd));
        if (g.pdf)
            pdfcontent(g, pdfon + QStringLiteral("%1 RG %2 w %3 %4 m %5 %4 l %3 %6 m %3 %7 l %5 %6 m %5 %7 l S ")
                                      .arg(pdfcolor(c), PWt, n(X1), n(H - Y1), n(X2), n(H - Y1 + 3), n(H - Y1 - 3)) +
                              pdfoff);
    } else {
        canvas.drawLine(QPointF(X1, Y1), QPointF(X1, Y2));
        canvas.drawLine(QPointF(X1 - 3, Y1), QPointF(X1 + 3, Y1));
        canvas.drawLine(QPointF(X1 - 3, Y2), QPointF(X1 + 3, Y2));
        if (g.svg)
            svgline(g, QStringLiteral("<path d=\"M %1 %2 L %1 %3 M %4 %2 L %5 %2 M %4 %3 L %5 %3\" stroke=\"%6\" "
                                      "fill=\"none\" stroke-width=\"%7\"%8/>")
                           .arg(n(X1), n(Y1), n(Y2), n(X1 - 3), n(X1 + 3), svgrgb(c), PWt, svgd));
        if (g.pdf)
            pdfcontent(g, pdfon + QStringLiteral("%1 RG %2 w %3 %4 m %3 %5 l %6 %4 m %7 %4 l %6 %5 m %7 %5 l S ")
                                      .arg(pdfcolor(c), PWt, n(X1), n(H - Y1), n(H - Y2), n(X1 - 3), n(X1 + 3)) +
                              pdfoff);
    }
}

}  // namespace

void drawhoribarline(grcontext& g, int index, QPainter& canvas) { drawbarline(g, index, canvas, true); }
void drawvertbarline(grcontext& g, int index, QPainter& canvas) { drawbarline(g, index, canvas, false); }

void drawrec(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    double x1 = o.x1, y1 = o.y1, x2 = o.x2, y2 = o.y2;
    logpoint(g, x1, y1);
    logpoint(g, x2, y2);
    ontofoot(g, x1, y1);
    ontofoot(g, x2, y2);
    if (isoutsideline(g, x1, y1, x2, y2)) return;
    // Cut to the world range whichever way the corners were given, so that
    // the outline runs along the plot edge where the rectangle overhangs.
    const int cuts = static_cast<int>(x1 != std::clamp(x1, g.xscalestart, g.xscaleend)) +
                     static_cast<int>(x2 != std::clamp(x2, g.xscalestart, g.xscaleend)) +
                     static_cast<int>(y1 != std::clamp(y1, g.yscalestart, g.yscaleend)) +
                     static_cast<int>(y2 != std::clamp(y2, g.yscalestart, g.yscaleend));
    x1 = std::clamp(x1, g.xscalestart, g.xscaleend);
    x2 = std::clamp(x2, g.xscalestart, g.xscaleend);
    y1 = std::clamp(y1, g.yscalestart, g.yscaleend);
    y2 = std::clamp(y2, g.yscalestart, g.yscaleend);
    topixel(g, x1, y1);
    topixel(g, x2, y2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int alpha = o.transparent ? 128 : 255;
    const QString opacity = o.transparent ? QStringLiteral("0.5") : QStringLiteral("1");
    const TColor fc = g.colors ? o.Color : graycolor(o.Color);
    const bool filled = o.Color != 0 || g.filledpoly;
    const bool stroked = !o.nostroke;
    const double PW = g.penwidth;
    const QRectF rect(x1, y1, x2 - x1, y2 - y1);
    if (recordingmarks(g)) {
        QPolygonF outline(rect);
        outline.removeLast();
        recordmark(g, grmarkkind::Rectangle, outline, true, stroked ? PW : 0,
                   grmarklook{otype::Line, stroked ? colBlack : 0, filled ? withalpha(fc, alpha).rgba() : 0,
                              dashstyle::Solid},
                   cuts);
    }
    canvas.setOpacity(1);
    if (filled) fillrows(canvas, rect, withalpha(fc, alpha));
    if (stroked) {
        canvas.setPen(grpen(colBlack, PW, dashstyle::Solid));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawRect(rect);
    }
    const double H = bitmapheight(g);
    if (g.svg)
        svgline(g, QStringLiteral("<rect width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" fill=\"%5\" stroke=\"%6\" "
                                  "stroke-width=\"%7\" fill-opacity=\"%8\"/>")
                       .arg(n(x2 - x1), n(y2 - y1), n(x1), n(y1), filled ? svgrgb(fc) : QStringLiteral("none"),
                            stroked ? svgrgb(colBlack) : QStringLiteral("none"), n(PW), opacity));
    if (g.pdf && (filled || stroked)) {
        QString s = QStringLiteral("q 0 0 0 RG ");
        if (filled) s += pdfcolor(fc) + QStringLiteral(" rg ");
        // Half opaque, as on the canvas and in SVG.
        if (opacity != QLatin1String("1")) {
            s += QStringLiteral("/GS2 gs ");
            g.pdfw.halfopaque = true;
        }
        s += QStringLiteral("%1 w %2 %3 %4 %5 re ").arg(n(PW), n(x1), n(H - y2), n(x2 - x1), n(y2 - y1));
        s += !filled ? QStringLiteral("s ") : (stroked ? QStringLiteral("b ") : QStringLiteral("f "));
        s += QStringLiteral("Q ");
        pdfcontent(g, s);
    }
}

void drawbubble(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    double X = o.x1, Y = o.y1;
    logpoint(g, X, Y);
    if (isoutside(g, X, Y)) return;
    topixel(g, X, Y);
    const double R = o.colormapped ? o.r : o.r * g.scalex;
    // The circle stands a pixel beyond its radius, on screen and in the
    // files alike.
    const double drawn = R + 1;
    const QRectF box(X - drawn, Y - drawn, 2 * drawn, 2 * drawn);
    const TColor outline = !g.colors ? colBlack : (o.colormapped ? gradientcolor(g, o.z1) : o.Color);

    // The fill: its own colour (the value's, when colour-mapped), else
    // with filled regions the outline's, translucent or opaque. The files
    // write the colour and opacity the canvas fills with.
    QString opacity = QStringLiteral("1");
    bool filled = true;
    TColor fill = 0;
    if (o.fillColor != 0) {
        fill = o.colormapped ? gradientcolor(g, o.z1) : o.fillColor;
    } else if (g.filledpoly) {
        fill = g.colors ? outline : graycolor(outline);
        if (o.transparent) opacity = QStringLiteral("0.25");
    } else {
        filled = false;
    }
    const QColor canvasfill = withalpha(fill, opacity == QLatin1String("1") ? 255 : 64);
    const double PW = g.penwidth;
    if (recordingmarks(g))
        recordmark(g, grmarkkind::Bubble, ellipseoutline(box.center(), drawn, drawn), true, PW,
                   grmarklook{otype::Line, outline, filled ? canvasfill.rgba() : 0, o.style});
    canvas.setOpacity(1);
    if (filled) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(canvasfill);
        canvas.drawEllipse(box);
    }
    canvas.setPen(grpen(outline, PW, o.style));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawEllipse(box);
    if (g.svg)
        g.svgfile.write(QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" stroke=\"%4\" fill=\"%5\" "
                                       "stroke-width=\"%6\" fill-opacity=\"%7\"%8/>")
                            .arg(n(X), n(Y), n(drawn), svgrgb(outline), filled ? svgrgb(fill) : QStringLiteral("none"),
                                 n(PW), opacity, svgdash(o.style, PW)));
    if (g.pdf)
        pdfcontent(g, pdfellipse(X, bitmapheight(g) - Y, drawn, drawn, true, filled, false, pdfcolor(outline),
                                 filled ? pdfcolor(fill) : QString(), PW, opacity + QStringLiteral(" ca"),
                                 o.style == dashstyle::Solid ? QString() : pdfdash(o.style, PW).trimmed()));
}

namespace {

// rastervertices over vertices handed in one by one (at(i), i < n), so that
// a line of millions of vertices is reduced without first holding all of
// them in pixels.
template <class At>
QPolygonF reducedvertices(qsizetype n, At at, const QTransform& todevice, const QRectF& visible, double margin) {
    QPolygonF out;
    if (todevice.type() > QTransform::TxScale || n < 3) {
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i) out.append(at(i));
        return out;
    }
    const QRectF room = visible.adjusted(-margin, -margin, margin, margin);
    const double left = room.left(), right = room.right(), top = room.top(), bottom = room.bottom();
    // Which sides of the widened clip a vertex lies beyond (0: within).
    auto beyond = [=](const QPointF& p) {
        return (p.x() < left ? 1 : 0) | (p.x() > right ? 2 : 0) | (p.y() < top ? 4 : 0) | (p.y() > bottom ? 8 : 0);
    };
    // A vertex's column, a quarter of a device pixel wide; a NaN coordinate
    // shares a column with no neighbour.
    const double scale = 4 * todevice.m11(), shift = 4 * todevice.dx();
    auto column = [=](const QPointF& p) { return std::floor(scale * p.x() + shift); };

    // The run of the column being passed: its first, lowest, highest and
    // last vertex, each with its place in the order.
    struct vertex {
        QPointF p;
        qsizetype at = -1;
    };
    vertex first, low, high, last;
    double col = 0;
    qsizetype order = 0;
    auto flush = [&out, &first, &low, &high, &last] {
        if (first.at < 0) return;
        const bool lowfirst = low.at <= high.at;
        const vertex keep[4] = {first, lowfirst ? low : high, lowfirst ? high : low, last};
        qsizetype previous = -1;
        for (const vertex& k : keep)
            if (k.at != previous) {
                out.append(k.p);
                previous = k.at;
            }
    };
    auto pass = [&](const QPointF& p) {
        const double c = column(p);
        const vertex v{p, order++};
        // A vertex without a finite place (a failed value) is passed on as
        // it stands, in a run of its own: it compares with nothing, so in a
        // column's run it would hide the column's lowest and highest.
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
            flush();
            first = low = high = last = v;
            flush();
            first.at = -1;
            return;
        }
        if (first.at >= 0 && c == col) {
            if (p.y() < low.p.y()) low = v;
            if (p.y() > high.p.y()) high = v;
            last = v;
            return;
        }
        flush();
        col = c;
        first = low = high = last = v;
    };
    // Runs beyond one side keep their ends.
    QPointF start = at(0), end = start;
    int sides = beyond(start);
    bool run = false;  // end differs from start
    for (qsizetype i = 1; i < n; ++i) {
        const QPointF p = at(i);
        const int b = beyond(p);
        if ((sides & b) != 0) {
            sides &= b;
            end = p;
            run = true;
            continue;
        }
        pass(start);
        if (run) pass(end);
        start = end = p;
        sides = b;
        run = false;
    }
    pass(start);
    if (run) pass(end);
    flush();
    return out;
}

}  // namespace

QPolygonF rastervertices(const QPolygonF& pts, const QTransform& todevice, const QRectF& visible, double margin) {
    return reducedvertices(pts.size(), [&pts](qsizetype i) { return pts[i]; }, todevice, visible, margin);
}

namespace {

// Vertices drawn or written between two reports of a long polyline or
// polygon to the render (renderpart), where a Stop is heard.
constexpr std::size_t vertexreport = 4096;

// The length of the line through pts from vertex `from` to vertex `to`.
double pathlength(const QPolygonF& pts, qsizetype from, qsizetype to) {
    double along = 0;
    for (qsizetype k = from; k < to; ++k) {
        const double d = QLineF(pts[k], pts[k + 1]).length();
        if (std::isfinite(d)) along += d;
    }
    return along;
}

// Strokes the line through pts with the canvas's pen in pieces of
// vertexreport vertices, telling the render after each that `before` plus
// the vertices drawn of its `parts` are done: a line of hundreds of
// thousands of vertices is heard to stop while it is drawn. A dashed line
// carries its dash on from one piece into the next.
void strokepieces(const grcontext& g, QPainter& canvas, const QPolygonF& pts, double before, double parts) {
    const qsizetype n = pts.size();
    const auto piece = static_cast<qsizetype>(vertexreport);
    if (n <= piece) {
        canvas.drawPolyline(pts);
        return;
    }
    QPen pen = canvas.pen();
    const bool dashed = pen.style() != Qt::SolidLine;
    // The canvas counts the dash offset in widths of at least a pixel.
    const double unit = std::max(pen.widthF(), 1.0);
    double along = 0;
    for (qsizetype from = 0; from < n - 1; from += piece) {
        const qsizetype to = std::min(n - 1, from + piece);
        if (dashed) {
            pen.setDashOffset(along / unit);
            canvas.setPen(pen);
            along += pathlength(pts, from, to);
        }
        canvas.drawPolyline(pts.constData() + from, static_cast<int>(to - from + 1));
        renderpart(g, before + static_cast<double>(to), parts);
    }
}

}  // namespace

void drawpolyline(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    const std::size_t count = o.pointlisty ? std::min(o.pointcount(), o.pointlisty->size()) : 0;
    const TColor c = strokecolour(g, o);
    const float T = thicknessof(g, o.width);
    const bool writes = g.svg || g.pdf, records = recordingmarks(g);
    canvas.setOpacity(1);
    canvas.setPen(grpen(c, T, o.style));
    canvas.setBrush(Qt::NoBrush);
    // On a raster canvas (the screen, bitmaps) a solid line of more vertices
    // than the plot has pixels across is drawn through the few that show;
    // printers, the files and the record get every vertex. A dashed line
    // keeps them all, as its dashes run along its whole length.
    const bool raster = canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster;
    const bool reduced =
        raster && o.style == dashstyle::Solid && count > 4 * static_cast<std::size_t>(canvas.device()->width());
    // The render hears of the vertices drawn (a line drawn through the few
    // that show takes no time to speak of), then of those written.
    const double drawn = reduced ? 0 : static_cast<double>(count);
    const double parts = drawn + (writes ? static_cast<double>(count) : 0);
    if (reduced) {
        // Without a clip nothing is left out for lying beyond it.
        const QRectF visible = canvas.hasClipping() ? canvas.clipBoundingRect() : QRectF(-1e30, -1e30, 2e30, 2e30);
        const Tpointlist& lx = o.pointlistx;
        const Tpointlist& ly = o.pointlisty;
        QPolygonF pts = reducedvertices(
            static_cast<qsizetype>(count),
            [&](qsizetype i) {
                double x = (*lx)[static_cast<std::size_t>(i)], y = (*ly)[static_cast<std::size_t>(i)];
                logpoint(g, x, y);
                topixel(g, x, y);
                // The canvas takes single precision, as vertexpixels gives.
                return QPointF(static_cast<float>(x), static_cast<float>(y));
            },
            canvas.deviceTransform(), visible, 4.0 * T + 2.0);
        // As vertexpixels: what a log axis cannot show is left out.
        if (g.logx || g.logy) pts.removeIf([](const QPointF& p) { return !std::isfinite(p.x() + p.y()); });
        canvas.drawPolyline(pts);
        if (!writes && !records) return;
    }
    QPolygonF pts;
    std::vector<float> px, py;
    // A line of one vertex draws nothing on screen, and "M x y L" with no
    // point after it is not a path the SVG readers accept.
    const std::size_t nv = vertexpixels(g, o, px, py, pts);
    if (nv < 2) return;
    if (!reduced) strokepieces(g, canvas, pts, 0, parts);
    if (records) recordmark(g, grmarkkind::Polyline, pts, false, T, grmarklook{otype::Line, c, 0, o.style});

    if (!writes) return;
    const double H = bitmapheight(g);
    const QString sc = svgrgb(c), Tt = n(T);
    auto X = [&](std::size_t i) { return n(static_cast<double>(px[i])); };
    auto Y = [&](std::size_t i) { return n(static_cast<double>(py[i])); };
    auto PY = [&](std::size_t i) { return n(H - static_cast<double>(py[i])); };
    auto written = [&](std::size_t i) {
        if (i % vertexreport == 0) renderpart(g, drawn + static_cast<double>(i), parts);
    };
    // The canvas's dash runs on along the whole line: each piece of the
    // files starts it where the piece before left it.
    const bool dashed = o.style != dashstyle::Solid;
    double along = 0;
    // Pieces of at most 30001 vertices; each later piece starts again at
    // the last vertex of the piece before, so the pieces join.
    std::size_t start = 0, end = std::min(nv - 1, polylinepiece - 1);
    bool first = true;
    while (true) {
        if (g.svg) {
            g.svgfile.write(QStringLiteral("<path d=\"M %1 %2 L").arg(X(start), Y(start)));
            for (std::size_t i = start + 1; i <= end; ++i) {
                g.svgfile.write(QLatin1Char(' ') + X(i) + QLatin1Char(' ') + Y(i));
                if (!g.pdf) written(i);
            }
            QString tail = QStringLiteral("\" stroke=\"%1\" fill=\"none\" stroke-width=\"%2\"").arg(sc, Tt);
            if (dashed) {
                tail += svgdash(o.style, T);
                if (along > 0) tail += QStringLiteral(" stroke-dashoffset=\"%1\"").arg(n(along));
            }
            g.svgfile.writeline(tail + QStringLiteral("/>"));
        }
        if (g.pdf) {
            const QString move = X(start) + QLatin1Char(' ') + PY(start) + QStringLiteral(" m ");
            QString head = first ? pdfcolor(c) + QStringLiteral(" RG ") + Tt + QStringLiteral(" w ") : QString();
            if (dashed) {
                QString dash = pdfdash(o.style, T);
                dash.replace(QStringLiteral("] 0 d "), QStringLiteral("] ") + n(along) + QStringLiteral(" d "));
                head += dash;
            }
            pdfcontent(g, head + move);
            for (std::size_t i = start + 1; i <= end; ++i) {
                pdfcontent(g, X(i) + QLatin1Char(' ') + PY(i) + QStringLiteral(" l "));
                written(i);
            }
            pdfcontent(g, dashed && end >= nv - 1 ? QStringLiteral("S [] 0 d ") : QStringLiteral("S "));
        }
        first = false;
        if (dashed) along += pathlength(pts, static_cast<qsizetype>(start), static_cast<qsizetype>(end));
        if (end >= nv - 1) break;
        start = end;
        end = std::min(nv - 1, start + polylinepiece);
    }
}

void drawpolygon(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = objectat(g, index);
    QPolygonF pts;
    std::vector<float> px, py;
    const std::size_t nv = vertexpixels(g, o, px, py, pts);
    if (nv == 0) return;
    // Closed: the first vertex again at the end.
    px.push_back(px[0]);
    py.push_back(py[0]);
    pts.append(QPointF(px[0], py[0]));

    const TColor s = strokecolour(g, o);
    QString opacity = QStringLiteral("1");
    const bool filled = (g.filledpoly || o.fillColor != 0) && !o.force_nofill;
    TColor fc = 0;
    int alpha = 255;
    if (filled) {
        if (o.fillColor != 0) {
            if (o.transparent) {
                alpha = 64;
                opacity = QStringLiteral("0.25");
            }
            fc = o.colormapped ? gradientcolor(g, o.fillValue) : o.fillColor;
        } else {
            alpha = 64;
            opacity = QStringLiteral("0.25");
            fc = s;
        }
        if (!g.colors) fc = graycolor(fc);
    }
    const bool stroked = !o.nostroke;
    const double PW = g.penwidth;
    const bool writes = g.svg || g.pdf;
    // The render hears of the vertices outlined, then of those written.
    const double parts = static_cast<double>(nv) * (writes ? 2 : 1);
    if (recordingmarks(g))
        recordmark(g, grmarkkind::Polygon, QPolygonF(pts.mid(0, pts.size() - 1)), true, stroked ? PW : 0,
                   grmarklook{otype::Line, stroked ? s : 0, filled ? withalpha(fc, alpha).rgba() : 0, o.style});
    canvas.setOpacity(1);
    if (filled) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(withalpha(fc, alpha));
        const bool smooth = canvas.testRenderHint(QPainter::Antialiasing);
        if (g.plainfills) canvas.setRenderHint(QPainter::Antialiasing, false);
        canvas.drawPolygon(pts, Qt::WindingFill);
        canvas.setRenderHint(QPainter::Antialiasing, smooth);
    }
    if (stroked) {
        canvas.setPen(grpen(s, PW, o.style));
        canvas.setBrush(Qt::NoBrush);
        strokepieces(g, canvas, pts, 0, parts);
    }

    const double H = bitmapheight(g);
    auto X = [&](std::size_t i) { return n(static_cast<double>(px[i])); };
    auto written = [&](std::size_t i) {
        if (i % vertexreport == 0) renderpart(g, static_cast<double>(nv + i), parts);
    };
    // The outline's dash, as the canvas strokes it (none without outline).
    const bool dashed = stroked && o.style != dashstyle::Solid;
    if (g.svg) {
        QString d = QStringLiteral("M %1 %2 L").arg(X(0), n(static_cast<double>(py[0])));
        for (std::size_t i = 1; i <= nv; ++i) {
            d += QLatin1Char(' ') + X(i) + QLatin1Char(' ') + n(static_cast<double>(py[i]));
            if (!g.pdf) written(i);
        }
        svgline(g, QStringLiteral("<path d=\"%1\" stroke=\"%2\" fill=\"%3\" stroke-width=\"%4\" fill-opacity=\"%5\"%6/>")
                       .arg(d, stroked ? svgrgb(s) : QStringLiteral("none"),
                            filled ? svgrgb(fc) : QStringLiteral("none"), n(PW), opacity,
                            dashed ? svgdash(o.style, PW) : QString()));
    }
    if (g.pdf && (filled || stroked)) {
        QString t = QStringLiteral("q %1 w %2 RG ").arg(n(PW), pdfcolor(s));
        if (dashed) t += pdfdash(o.style, PW);
        if (filled) t += pdfcolor(fc) + QStringLiteral(" rg ");
        if (opacity != QLatin1String("1")) t += QStringLiteral("/GS1 gs ");
        t += X(0) + QLatin1Char(' ') + n(H - static_cast<double>(py[0])) + QStringLiteral(" m ");
        for (std::size_t i = 1; i < nv; ++i) {
            t += X(i) + QLatin1Char(' ') + n(H - static_cast<double>(py[i])) + QStringLiteral(" l ");
            written(i);
        }
        t += !filled ? QStringLiteral("s ") : (stroked ? QStringLiteral("b ") : QStringLiteral("f "));
        t += QStringLiteral("Q ");
        pdfcontent(g, t);
    }
}

}  // namespace stelk
