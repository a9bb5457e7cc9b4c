#include "graph/grellipse.h"

#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <numbers>

#include "graph/grcolors.h"
#include "graph/grconfellipse.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

// The canvas's quarter-circle Bezier constant; PDF paths use their own.
constexpr double kappacanvas = 0.55228474;
constexpr double kappapdf = 0.551784;

// The unturned box lies wholly beyond one edge of the world range.
bool boxoutside(const grcontext& g, double L, double R, double T, double B) {
    return (L < g.xscalestart && R < g.xscalestart) || (L > g.xscaleend && R > g.xscaleend) ||
           (T > g.yscaleend && B > g.yscaleend) || (T < g.yscalestart && B < g.yscalestart);
}

// The fill colour ellipsepath uses for a pen colour.
TColor fillcolourof(const grcontext& g, TColor pen, bool transparent) {
    const TColor c = g.colors ? pen : graycolor(pen);
    return (c & 0x00FFFFFFu) | (static_cast<TColor>(transparent ? 64 : 255) << 24);
}

void penwidthtoone(QPainter& canvas) {
    QPen p = canvas.pen();
    p.setWidthF(1);
    canvas.setPen(p);
}

// The pixel points of the canvas's path of the ellipse inscribed in the
// world box, turned by `angle` radians: a start and four Bezier quarters of
// three points each.
std::array<QPointF, 13> ellipsepoints(const grcontext& g, double left, double right, double top, double bottom,
                                      double angle) {
    if (angle < 0) angle += 2 * pi;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double a = (right - left) / 2, b = (top - bottom) / 2, k = kappacanvas;
    const double px[13] = {cx - a, cx - a,     cx - k * a, cx, cx + k * a, cx + a, cx + a,
                           cx + a, cx + k * a, cx,         cx - k * a, cx - a, cx - a};
    const double py[13] = {cy,     cy + k * b, cy + b, cy + b, cy + b,     cy + k * b, cy,
                           cy - k * b, cy - b, cy - b, cy - b, cy - k * b, cy};
    const double cs = std::cos(angle), sn = std::sin(angle);
    std::array<QPointF, 13> p;
    for (int i = 0; i < 13; ++i) {
        const double x = (px[i] - cx) * cs - (py[i] - cy) * sn + cx;
        const double y = (px[i] - cx) * sn + (py[i] - cy) * cs + cy;
        p[static_cast<std::size_t>(i)] =
            QPointF((x - g.xscalestart) * g.scalex + g.xmargin, g.height - (y - g.yscalestart) * g.scaley + g.ymargin);
    }
    return p;
}

// The SVG element of both kinds: the canvas's own path in pixels, so that
// its outline, width and dash come out as on screen whatever the x and y
// scales.
void svgellipse(grcontext& g, const std::array<QPointF, 13>& p, TColor stroke, const QString& fill, bool transparent,
                dashstyle style) {
    auto pt = [](const QPointF& q) { return grnum(q.x()) + QLatin1Char(' ') + grnum(q.y()); };
    QString d = QStringLiteral("M ") + pt(p[0]);
    for (std::size_t i = 1; i < 13; i += 3)
        d += QStringLiteral(" C ") + pt(p[i]) + QLatin1Char(' ') + pt(p[i + 1]) + QLatin1Char(' ') + pt(p[i + 2]);
    svgline(g, QStringLiteral("<path d=\"") + d + QStringLiteral(" Z\" stroke-width=\"") + grnum(g.penwidth) +
                   QStringLiteral("\" stroke=\"") + svgrgb(stroke) + QStringLiteral("\" fill=\"") + fill +
                   QStringLiteral("\"") + (transparent ? QStringLiteral(" fill-opacity=\"0.25\"") : QString()) +
                   svgdash(style, g.penwidth) + QStringLiteral("/>"));
}

// Records the ellipse that ellipsepath draws in the world box, turned by
// `angle` radians.
void recordellipse(grcontext& g, double left, double right, double top, double bottom, double angle,
                   const grmarklook& look) {
    const double cx = (left + right) / 2, cy = (top + bottom) / 2, a = (right - left) / 2, b = (top - bottom) / 2;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // A circle of unit radius, stretched, turned and placed in the world as
    // the canvas path is, then mapped to pixels as ellipsepath maps it.
    QPolygonF shape = ellipseoutline(QPointF(0, 0), 1, 1);
    for (QPointF& p : shape) {
        const double u = a * p.x(), v = -b * p.y();
        const double x = u * cs - v * sn + cx, y = u * sn + v * cs + cy;
        p = QPointF((x - g.xscalestart) * g.scalex + g.xmargin, g.height - (y - g.yscalestart) * g.scaley + g.ymargin);
    }
    recordmark(g, grmarkkind::Ellipse, shape, true, g.penwidth, look);
}

}  // namespace

void addellipse(grcontext& g, double x, double y, double a, double b, double angle, int tag, TColor colour,
                dashstyle style, int n, bool transparent, bool nofill) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = x;
    o.y1 = y;
    o.x2 = a;
    o.y2 = b;
    o.r = angle;
    o.a1 = n;
    if (n > 0) {
        o.x1r = a;
        o.y1r = b;
    }
    o.tag = tag;
    o.Color = colour;
    o.style = style;
    o.transparent = transparent;
    o.force_nofill = nofill;
    o.otyp = otype::Ellipse;
    g.grobjects.push_back(std::move(o));
}

void addcolcircle(grcontext& g, double x, double y, double radius, double value, int tag, bool transparent) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = x;
    o.y1 = y;
    o.r = radius;
    o.fillValue = value;
    o.tag = tag;
    o.transparent = transparent;
    o.otyp = otype::Colcircle;
    g.grobjects.push_back(std::move(o));
}

void ellipsepath(const grcontext& g, QPainter& canvas, double left, double right, double top, double bottom,
                 double angle, bool transparent, bool nofill) {
    const std::array<QPointF, 13> p = ellipsepoints(g, left, right, top, bottom, angle);
    QPainterPath path(p[0]);
    for (std::size_t i = 1; i < 13; i += 3) path.cubicTo(p[i], p[i + 1], p[i + 2]);

    canvas.setOpacity(1);
    if (g.filledpoly && !nofill) {
        const TColor fc = fillcolourof(g, canvas.pen().color().rgba(), transparent);
        canvas.setBrush(QColor::fromRgba(fc));
        canvas.fillPath(path, canvas.brush());
    }
    canvas.strokePath(path, canvas.pen());
}

QString pdfellipsepath(const grcontext& g, double rx, double ry, double angle, double left, double right, double top,
                       double bottom, bool stroke, bool fill, bool clip, const QString& strokecolour,
                       const QString& fillcolour, double width, const QString& alpha, const QString& dash) {
    const double ka = kappapdf * rx, kb = kappapdf * ry;
    const double Xc = g.xmargin + ((left + right) / 2 - g.xscalestart) * g.scalex;
    const double Yc = bottommargin(g) + ((top + bottom) / 2 - g.yscalestart) * g.scaley;
    const double phi = -angle * pi / 180, c = std::cos(phi), s = std::sin(phi);
    auto pt = [&](double u, double v) {
        return grnum(Xc + (u * c + v * s) * g.scalex) + QLatin1Char(' ') + grnum(Yc + (-u * s + v * c) * g.scaley);
    };
    auto curve = [&](double u1, double v1, double u2, double v2, double u3, double v3) {
        return pt(u1, v1) + QLatin1Char(' ') + pt(u2, v2) + QLatin1Char(' ') + pt(u3, v3) + QStringLiteral(" c ");
    };
    QString t = QStringLiteral("q ") + dash;
    // A stroke sets its width, whatever the line before it left.
    if (stroke || width != 1) t += grnum(width) + QStringLiteral(" w ");
    if (stroke) t += strokecolour + QStringLiteral(" RG ");
    if (fill) t += fillcolour + QStringLiteral(" rg ");
    if (!alpha.isEmpty()) t += QStringLiteral("/GS1 gs ");
    t += pt(-rx, 0) + QStringLiteral(" m ");
    t += curve(-rx, kb, -ka, ry, 0, ry);
    t += curve(ka, ry, rx, kb, rx, 0);
    t += curve(rx, -kb, ka, -ry, 0, -ry);
    t += curve(-ka, -ry, -rx, -kb, -rx, 0);
    if (clip)
        t += QStringLiteral("W n ");
    else if (fill && stroke)
        t += QStringLiteral("B ");
    else if (fill)
        t += QStringLiteral("f ");
    else if (stroke)
        t += QStringLiteral("S ");
    t += QStringLiteral("Q ");
    return t;
}

void drawellipse(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double a = 0, b = 0;
    // Fewer than three points give no size (k would be 0 or 0 * infinity).
    if (!ellipsesemiaxes(o, g.ellipselevel, a, b)) return;
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    const double cx = o.x1, cy = o.y1;
    const double L = cx - a, R = cx + a, T = cy + b, B = cy - b;
    if (boxoutside(g, L, R, T, B)) return;

    const TColor stroke = g.colors ? o.Color : colBlack;
    canvas.setPen(grpen(stroke, g.penwidth, o.style));
    double deg = o.r * 180 / pi;
    if (deg < -180) deg += 360;
    if (deg > 180) deg -= 360;
    ellipsepath(g, canvas, L, R, T, B, deg * pi / 180, o.transparent, o.force_nofill);
    penwidthtoone(canvas);

    const double rx = (R - L) / 2, ry = std::fabs(B - T) / 2;
    const bool fill = g.filledpoly && !o.force_nofill;
    const TColor fc = fillcolourof(g, stroke, o.transparent);
    if (recordingmarks(g))
        recordellipse(g, L, R, T, B, deg * pi / 180, grmarklook{otype::Line, stroke, fill ? fc : 0, o.style});
    if (g.svg)
        svgellipse(g, ellipsepoints(g, L, R, T, B, deg * pi / 180), stroke, fill ? svgrgb(fc) : QStringLiteral("none"),
                   fill && o.transparent, o.style);
    if (g.pdf)
        pdfcontent(g, pdfellipsepath(g, rx, ry, deg, L, R, T, B, true, fill, false, pdfcolor(stroke),
                                     fill ? pdfcolor(fc) : QString(), g.penwidth,
                                     o.transparent ? QStringLiteral("0.25") : QString(),
                                     o.style == dashstyle::Solid ? QString() : pdfdash(o.style, g.penwidth)));
}

void drawcolcircle(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    const double cx = o.x1, cy = o.y1;
    const double L = cx - o.r, R = cx + o.r, T = cy + o.r, B = cy - o.r;
    if (boxoutside(g, L, R, T, B)) return;

    const TColor stroke = g.colors ? gradientcolor(g, o.fillValue) : colBlack;
    canvas.setPen(grpen(stroke, g.penwidth, dashstyle::Solid));
    // Translucent where the files say so.
    ellipsepath(g, canvas, L, R, T, B, 0, o.transparent, false);
    penwidthtoone(canvas);

    const double rx = (R - L) / 2, ry = std::fabs(B - T) / 2;
    const bool fill = g.filledpoly;
    const TColor fc = fillcolourof(g, stroke, o.transparent);
    if (recordingmarks(g)) recordellipse(g, L, R, T, B, 0, grmarklook{otype::Line, stroke, fill ? fc : 0, dashstyle::Solid});
    if (g.svg)
        svgellipse(g, ellipsepoints(g, L, R, T, B, 0), stroke, fill ? svgrgb(fc) : QStringLiteral("none"),
                   fill && o.transparent, dashstyle::Solid);
    if (g.pdf) {
        // The circle is drawn about the page origin and moved to its centre
        // by the placement matrix written where pdfellipse puts a dash.
        const double Xc = g.xmargin + (cx - g.xscalestart) * g.scalex;
        const double Yc = bottommargin(g) + (cy - g.yscalestart) * g.scaley;
        const QString placement = QStringLiteral("1 0 -0 1 ") + grnum(Xc) + QLatin1Char(' ') + grnum(Yc) +
                                  QStringLiteral(" cm");
        pdfcontent(g, pdfellipse(0, 0, rx * g.scalex, ry * g.scaley, true, fill, false, pdfcolor(stroke),
                                 fill ? pdfcolor(fc) : QString(), g.penwidth,
                                 o.transparent ? QStringLiteral("0.25 ca") : QStringLiteral("1 ca"), placement));
    }
}

}  // namespace stelk
