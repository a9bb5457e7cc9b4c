#include "graph/grarcs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr TColor sectorgrey = 0xFFD3D3D3u;

QString n(double v) { return grnum(v); }
QString pt(double x, double y) { return grnum(x) + QLatin1Char(' ') + grnum(y) + QLatin1Char(' '); }

// Sweeps beyond any drawing sense would only produce endless paths.
constexpr int maxsegments = 100000;

// "P0x P0y m " of the first segment and "P1 P2 P3 c " of every segment.
QString beziersegments(double left, double bottom, double w, double h, double start, double sweep, bool moveto) {
    const int count = arcsegments(sweep);
    const double each = sweep / count;
    QString s;
    for (int j = 0; j < count; ++j) {
        const std::array<double, 8> b = arcbezier(left, bottom, w, h, start + j * each, each);
        if (j == 0) s += pt(b[0], b[1]) + (moveto ? QStringLiteral("m ") : QStringLiteral("l "));
        s += pt(b[2], b[3]) + pt(b[4], b[5]) + pt(b[6], b[7]) + QStringLiteral("c ");
    }
    return s;
}

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

void addarc(grcontext& g, double cx, double cy, double a1, double a2, double r, double width, int tag, TColor colour,
            dashstyle style) {
    grobject o;
    o.x1r = cx;
    o.y1r = cy;
    o.a1 = a1;
    o.a2 = a2;
    o.r = r;
    o.width = width;
    o.tag = tag;
    o.Color = colour;
    o.style = style;
    o.otyp = otype::Arc;
    g.grobjects.push_back(std::move(o));
}

void addsector(grcontext& g, double a1, double a2, double value, double cx, double cy, int tag, TColor colour,
               dashstyle style, bool equalarea, bool label) {
    const double radius = equalarea ? std::sqrt(value) : value;
    // The value as a whole number, cut toward zero (7.9 shows "7").
    const double whole = std::trunc(value);
    const QString text = std::isfinite(whole) && std::fabs(whole) < 9e15
                             ? QString::number(static_cast<long long>(whole))
                             : grnum(whole);
    grobject o;
    o.x1 = o.y1 = -radius;
    o.x2 = o.y2 = radius;
    o.r = radius;
    o.a1 = a1;
    o.a2 = a2;
    o.x1r = cx;
    o.y1r = cy;
    o.tag = tag;
    o.Color = colour;
    o.style = style;
    o.text = text;
    o.otyp = otype::Sector;
    g.grobjects.push_back(std::move(o));
    if (label && radius > 0) {
        const double m = (a1 + a2) * pi / 360;
        addtxtcenter(g, cx + 0.8 * radius * std::cos(m), cy + 0.8 * radius * std::sin(m), 2, colBlack, text, true);
    }
}

std::array<double, 8> arcbezier(double left, double bottom, double w, double h, double start, double sweep) {
    const double rx = w / 2, ry = h / 2;
    const double cx = left + rx, cy = bottom + ry;
    const double t1 = start * pi / 180, t2 = (start + sweep) * pi / 180;
    const double s = sweep * pi / 180;
    const double tn = std::tan(s / 2);
    const double k = std::sin(s) * (std::sqrt(4 + 3 * tn * tn) - 1) / 3;
    const double p0x = cx + rx * std::cos(t1), p0y = cy - ry * std::sin(t1);
    const double p3x = cx + rx * std::cos(t2), p3y = cy - ry * std::sin(t2);
    const double d1x = -rx * std::sin(t1), d1y = -ry * std::cos(t1);
    const double d2x = -rx * std::sin(t2), d2y = -ry * std::cos(t2);
    return {p0x, p0y, p0x + k * d1x, p0y + k * d1y, p3x - k * d2x, p3y - k * d2y, p3x, p3y};
}

int arcsegments(double sweep) {
    const double whole = std::trunc(std::fabs(sweep) / 8);
    // Arcs under 8 degrees still get one segment (and no division by zero).
    if (!(whole >= 1)) return 1;
    return whole > maxsegments ? maxsegments : static_cast<int>(whole);
}

void pdfarcpath(grcontext& g, TColor colour, double thickness, double left, double bottom, double w, double h,
                double start, double sweep) {
    pdfcontent(g, n(thickness) + QStringLiteral(" w ") + pdfcolor(colour) + QStringLiteral(" RG ") +
                      beziersegments(left, bottom, w, h, start, sweep, true) + QStringLiteral("S "));
}

void pdfsectorpath(grcontext& g, TColor fill, double cx, double cy, double left, double bottom, double w, double h,
                   double start, double sweep) {
    pdfcontent(g, n(g.penwidth) + QStringLiteral(" w ") + pdfcolor(fill) + QStringLiteral(" rg 0 0 0 RG ") +
                      pt(cx, cy) + QStringLiteral("m ") + beziersegments(left, bottom, w, h, start, sweep, false) +
                      QStringLiteral("b "));
}

void drawarc(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    // The canvas keeps the thickness in single precision; files write that value.
    const float thickness = static_cast<float>(o.width == -1 ? static_cast<double>(g.penwidth) : o.width);
    // The centre is mapped downward from the top margin without the y flip:
    // callers store the negated world y.
    const double cx = (o.x1r - g.xscalestart) * g.scalex + g.xmargin;
    const double cy = (o.y1r - g.yscalestart) * g.scaley + g.ymargin;
    const double R = o.r * g.scalex;
    if (!finite({cx, cy, R, o.a1, o.a2})) return;
    const double startdeg = o.a2 * 180 / pi, sweepdeg = std::fabs(o.a2 - o.a1) * 180 / pi;

    canvas.setPen(grpen(o.Color, thickness, o.style));
    canvas.setBrush(Qt::NoBrush);
    canvas.setOpacity(1);
    const QRectF box(cx - R, cy - R, 2 * R, 2 * R);
    QPainterPath path;
    path.arcMoveTo(box, startdeg);
    // Clockwise on screen, from direction a2 back to a1.
    path.arcTo(box, startdeg, -sweepdeg);
    canvas.drawPath(path);
    if (recordingmarks(g))
        recordmark(g, grmarkkind::Arc, arcoutline(QPointF(cx, cy), R, R, startdeg, -sweepdeg), false, thickness,
                   grmarklook{otype::Line, o.Color, 0, o.style});

    // The dash of the canvas's pen, in both files.
    const bool dashed = o.style != dashstyle::Solid;
    if (g.svg)
        svgline(g, QStringLiteral("<path d=\"M %1 %2 A %3 %3 0 0 0 %4 %5\" fill=\"none\" stroke=\"%6\" stroke-width=\"%7\"%8/>")
                       .arg(n(cx + R * std::cos(o.a1)), n(cy - R * std::sin(o.a1)), n(R),
                            n(cx + R * std::cos(o.a2)), n(cy - R * std::sin(o.a2)), svgrgb(o.Color),
                            n(static_cast<double>(thickness)), svgdash(o.style, thickness)));
    if (g.pdf) {
        const double H = g.bitmap->height();
        if (dashed) pdfcontent(g, pdfdash(o.style, thickness));
        pdfarcpath(g, o.Color, static_cast<double>(thickness), cx - R, H - cy - R, 2 * R, 2 * R, -startdeg, sweepdeg);
        if (dashed) pdfcontent(g, QStringLiteral("[] 0 d "));
    }
}

namespace {

// The box a Sector object's circle stands in, in bitmap pixels; false
// where it does not map or lies wholly outside the world range.
bool sectorbox(const grcontext& g, const grobject& o, QRectF& box) {
    double X1 = o.x1 + o.x1r, Y1 = o.y1 + o.y1r, X2 = o.x2 + o.x1r, Y2 = o.y2 + o.y1r;
    if (!finite({X1, Y1, X2, Y2, o.a1, o.a2})) return false;
    if (isoutsideline(g, X1, Y1, X2, Y2)) return false;
    topixel(g, X1, Y1);
    topixel(g, X2, Y2);
    box = QRectF(QPointF(X1, Y1), QPointF(X2, Y2)).normalized();
    return true;
}

}  // namespace

bool sectoroutline(const grcontext& g, const grobject& o, QPolygonF& wedge) {
    QRectF box;
    if (!sectorbox(g, o, box)) return false;
    wedge = arcoutline(box.center(), box.width() / 2, box.height() / 2, o.a2, -std::fabs(o.a2 - o.a1));
    wedge.prepend(box.center());
    return true;
}

bool sectorextent(const grcontext& g, const grobject& o, QRectF& extent) {
    QRectF box;
    if (!sectorbox(g, o, box)) return false;
    const QPointF c = box.center();
    const double rx = box.width() / 2, ry = box.height() / 2;
    const double from = std::min(o.a1, o.a2), to = std::max(o.a1, o.a2);
    double left = c.x(), right = c.x(), top = c.y(), bottom = c.y();
    auto take = [&](double degrees) {
        const double t = degrees * pi / 180;
        const double x = c.x() + rx * std::cos(t), y = c.y() - ry * std::sin(t);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    take(from);
    take(to);
    // The quarters the arc passes, at most four of them in a whole circle.
    const double first = std::ceil(from / 90) * 90;
    for (int k = 0; k < 4 && first + 90 * k < to; ++k) take(first + 90 * k);
    extent = QRectF(QPointF(left, top), QPointF(right, bottom));
    return true;
}

void drawsector(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    QRectF circle;
    if (!sectorbox(g, o, circle)) return;
    const double cx = circle.center().x(), cy = circle.center().y();
    const double rx = circle.width() / 2, ry = circle.height() / 2;
    const TColor fill = g.colors ? o.Color : sectorgrey;
    const double sweep = std::fabs(o.a2 - o.a1);

    canvas.setOpacity(1);
    canvas.setPen(grpen(colBlack, g.penwidth, dashstyle::Solid));
    canvas.setBrush(QColor::fromRgba(fill));
    const QRectF box(cx - rx, cy - ry, 2 * rx, 2 * ry);
    QPainterPath path;
    path.moveTo(cx, cy);
    path.arcTo(box, o.a2, -sweep);
    path.closeSubpath();
    canvas.drawPath(path);
    canvas.setBrush(Qt::NoBrush);
    QPolygonF wedge;
    if (recordingmarks(g) && sectoroutline(g, o, wedge))
        recordmark(g, grmarkkind::Sector, wedge, true, g.penwidth, grmarklook{otype::Line, colBlack, fill, dashstyle::Solid});

    if (g.svg) {
        const double a1 = o.a1 * pi / 180, a2 = o.a2 * pi / 180;
        svgline(g, QStringLiteral("<path d=\"M %1 %2 L %3 %4 A %5 %6 0 ")
                       .arg(n(cx), n(cy), n(cx + rx * std::cos(a1)), n(cy - ry * std::sin(a1)), n(rx), n(ry)));
        svgline(g, o.a2 - o.a1 >= 180 ? QStringLiteral("1") : QStringLiteral("0"));
        svgline(g, QStringLiteral(" 0 %1 %2 z\" fill=\"%3\" stroke=\"black\" stroke-width=\"%4\"/>")
                       .arg(n(cx + rx * std::cos(a2)), n(cy - ry * std::sin(a2)), svgrgb(fill), n(g.penwidth)));
    }
    if (g.pdf) {
        // The wedge of the canvas's ellipse, as the SVG path draws it too.
        const double H = g.bitmap->height();
        pdfsectorpath(g, fill, cx, H - cy, cx - rx, H - cy - ry, 2 * rx, 2 * ry, -o.a2, sweep);
    }
}

}  // namespace stelk
