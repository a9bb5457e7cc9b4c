#include "graph/grsymbols.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <unordered_map>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"

namespace stelk {

namespace {

const char* const names[symbolcount] = {"Dot",  "Plus", "Square",      "X",    "Triangle",    "O",
                                        "Diamond", "Dash", "Bar",      "Fill square", "Star", "Oval",
                                        "Fill triang", "Inv. triang", "Fill inv. tri", "Fill diamond"};

QString n(double v) { return grnum(v); }

// A filled dot on a bitmap is stamped from a small antialiased picture of
// itself, drawn once per colour, radius and quarter-pixel position: a graph
// of a million dots draws in a fraction of the time of a million ellipses,
// and each dot stands within an eighth of a pixel of its place. Other
// devices (printers, scaled painters) draw the ellipse itself.
bool stampdot(QPainter& canvas, double x, double y, double r, TColor c) {
    const QPaintDevice* device = canvas.device();
    if (device == nullptr || device->devType() != QInternal::Image || device->devicePixelRatioF() != 1 ||
        !canvas.worldTransform().isIdentity() || !(r > 0) || r > 16 || !std::isfinite(x) || !std::isfinite(y) ||
        std::fabs(x) > 1e6 || std::fabs(y) > 1e6)
        return false;
    auto place = [](double v, int& whole, int& quarter) {
        const double f = std::floor(v);
        quarter = static_cast<int>(std::lround((v - f) * 4));
        whole = static_cast<int>(f) + quarter / 4;
        quarter %= 4;
    };
    int ix, qx, iy, qy;
    place(x - r, ix, qx);
    place(y - r, iy, qy);
    struct Key {
        TColor c;
        double r;
        int q;
        bool operator==(const Key& o) const { return c == o.c && r == o.r && q == o.q; }
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            return std::hash<double>()(k.r) ^ (static_cast<std::size_t>(k.c) << 4) ^ static_cast<std::size_t>(k.q);
        }
    };
    thread_local std::unordered_map<Key, QImage, Hash> stamps;
    const Key key{c, r, qx * 4 + qy};
    auto it = stamps.find(key);
    if (it == stamps.end()) {
        if (stamps.size() > 512) stamps.clear();
        const int side = static_cast<int>(std::ceil(2 * r)) + 3;
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(c));
        p.drawEllipse(QRectF(1 + qx / 4.0, 1 + qy / 4.0, 2 * r, 2 * r));
        p.end();
        it = stamps.emplace(key, std::move(img)).first;
    }
    canvas.drawImage(QPoint(ix - 1, iy - 1), it->second);
    return true;
}

// The outline a symbol covers: its own for the shapes, the square of its
// strokes for the crosses and the star.
void recordsymbol(grcontext& g, otype kind, double x, double y, TColor c, bool filled) {
    const double s = g.symbolsize, s2 = 2 * s, t = 1.732 * s;
    QPolygonF shape;
    auto box = [&](double w, double h) { shape = QPolygonF(QRectF(x - w / 2, y - h / 2, w, h)); shape.removeLast(); };
    switch (kind) {
        case otype::Dot:
        case otype::Circle: shape = ellipseoutline(QPointF(x, y), s2, s2); break;
        case otype::Oval: shape = ellipseoutline(QPointF(x, y), s2, s); break;
        case otype::Triangle:
        case otype::Filledtri:
        case otype::Invtri:
        case otype::Fillinvtri: {
            const double d = kind == otype::Triangle || kind == otype::Filledtri ? 1 : -1;
            shape << QPointF(x, y - d * t) << QPointF(x - s2, y + d * t) << QPointF(x + s2, y + d * t);
            break;
        }
        case otype::Diamond:
        case otype::Filldiamond: shape << QPointF(x, y - s2) << QPointF(x - s2, y) << QPointF(x, y + s2) << QPointF(x + s2, y); break;
        case otype::Linesymbol: box(4 * s, s2); break;
        case otype::Bar: box(s2, 4 * s); break;
        default: box(4 * s, 4 * s); break;
    }
    recordmark(g, grmarkkind::Symbol, shape, true, filled ? 0 : 1, grmarklook{kind, filled ? 0 : c, filled ? c : 0});
}

}  // namespace

QString symbolname(int index) {
    return index >= 0 && index < symbolcount ? QString::fromLatin1(names[index]) : QString();
}

int symbolindex(const QString& name) {
    for (int i = 0; i < symbolcount; ++i)
        if (name == QLatin1String(names[i])) return i;
    return 0;
}

otype symbolkind(int index) {
    if (index < 0 || index >= symbolcount) return otype::Dot;
    return static_cast<otype>(index <= 11 ? index + 1 : index + 12);
}

bool issymbolkind(otype kind) {
    return (kind >= otype::Dot && kind <= otype::Oval) || (kind >= otype::Filledtri && kind <= otype::Filldiamond);
}

std::pair<double, double> pixelreach(const grcontext& g, const grobject& o) {
    if (o.otyp == otype::Bubble) return o.colormapped && std::isfinite(o.r) ? std::pair(o.r + 1, o.r + 1) : std::pair(0.0, 0.0);
    if (!issymbolkind(o.otyp) || !(g.symbolsize > 0)) return {0, 0};
    const double s = g.symbolsize;
    if (g.pointsymbols) return {2 * s, 2 * s};
    if (o.otyp == otype::Bar) return {s, 2 * s};
    if (o.otyp == otype::Oval || o.otyp == otype::Linesymbol) return {2 * s, s};
    return {2 * s, 2 * s};
}

double symbolstroke(otype kind) {
    const bool filled = kind == otype::Dot || kind == otype::Linesymbol || kind == otype::Bar || kind == otype::Filledsq ||
                        kind == otype::Filledtri || kind == otype::Fillinvtri || kind == otype::Filldiamond;
    return filled ? 0 : 1;
}

void addsymbolkind(grcontext& g, otype kind, double x, double y, int layer, TColor colour) {
    // A missing coordinate would put the symbol far outside every range and
    // stretch an automatic scale to it.
    if (ismissing(x) || ismissing(y)) return;
    // Made in its place in the list (a point per row of a large table).
    grobject& o = g.grobjects.emplace_back();
    o.x1 = o.x2 = x;
    o.y1 = o.y2 = y;
    o.tag = layer;
    o.Color = colour;
    o.otyp = kind;
}

void adddot(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Dot, x, y, l, c); }
void addcross(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Cross, x, y, l, c); }
void addsquare(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Square, x, y, l, c); }
void addcrossx(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Crossx, x, y, l, c); }
void addtriangle(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Triangle, x, y, l, c); }
void addcircle(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Circle, x, y, l, c); }
void adddiamond(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Diamond, x, y, l, c); }
void addlinesymbol(grcontext& g, double x, double y, int l, TColor c) {
    addsymbolkind(g, otype::Linesymbol, x, y, l, c);
}
void addbar(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Bar, x, y, l, c); }
void addfilledsq(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Filledsq, x, y, l, c); }
void addstar(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Star, x, y, l, c); }
void addoval(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Oval, x, y, l, c); }
void addfilledtri(grcontext& g, double x, double y, int l, TColor c) {
    addsymbolkind(g, otype::Filledtri, x, y, l, c);
}
void addinvtri(grcontext& g, double x, double y, int l, TColor c) { addsymbolkind(g, otype::Invtri, x, y, l, c); }
void addfillinvtri(grcontext& g, double x, double y, int l, TColor c) {
    addsymbolkind(g, otype::Fillinvtri, x, y, l, c);
}
void addfilldiamond(grcontext& g, double x, double y, int l, TColor c) {
    addsymbolkind(g, otype::Filldiamond, x, y, l, c);
}

void paintsymbol(grcontext& g, QPainter& canvas, otype kind, double x, double y, TColor c) {
    const double s = g.symbolsize;
    const double H = g.bitmap ? g.bitmap->height() : 0;
    const double Y = H - y;
    const double t = 1.732 * s, q = 1.414 * s, s2 = 2 * s, s4 = 4 * s;
    const QColor colour = QColor::fromRgba(c);
    // The SVG and PDF texts are made only while a render writes them: a
    // graph of a million points is drawn on screen without them.
    const bool writes = g.svg || g.pdf;
    const QString sc = writes ? svgrgb(c) : QString(), pc = writes ? pdfcolor(c) : QString();

    // Stroked shapes are 1 pixel, solid; filled ones have no outline. The
    // canvas is set completely here, so no earlier drawer shows through.
    const bool filled = symbolstroke(kind) == 0;
    canvas.setOpacity(1);
    if (filled) {
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(colour);
    } else {
        QPen pen(colour);
        pen.setWidthF(1);
        pen.setStyle(Qt::SolidLine);
        pen.setCapStyle(Qt::FlatCap);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
    }

    auto line = [&](double xa, double ya, double xb, double yb) { canvas.drawLine(QPointF(xa, ya), QPointF(xb, yb)); };
    QString svg, pdf;
    // The outlines are made only for the kinds that draw them: a million
    // dots need none. A triangle has its tip d t above the point (d = 1
    // points up, -1 down); outlined shapes close their path, filled ones
    // are filled without an outline.
    auto triangle = [&](double d, bool fill) {
        const QPointF p[3] = {QPointF(x, y - d * t), QPointF(x - s2, y + d * t), QPointF(x + s2, y + d * t)};
        canvas.drawPolygon(p, 3);
        if (!writes) return;
        const QString tip = n(y - d * t), base = n(y + d * t), ptip = n(Y + d * t), pbase = n(Y - d * t);
        if (fill) {
            svg = QStringLiteral("<path d=\"M %1 %2 L %3 %4 %5 %4\" fill=\"%6\" stroke=\"none\"/>")
                      .arg(n(x), tip, n(x - s2), base, n(x + s2), sc);
            pdf = QStringLiteral("%1 rg %2 %3 m %4 %5 l %6 %5 l f ").arg(pc, n(x), ptip, n(x - s2), pbase, n(x + s2));
        } else {
            svg = QStringLiteral("<path d=\"M %1 %2 L %3 %4 %5 %4 %1 %2\" stroke=\"%6\" fill=\"none\"/>")
                      .arg(n(x), tip, n(x - s2), base, n(x + s2), sc);
            pdf = QStringLiteral("%1 RG 1 w %2 %3 m %4 %5 l %6 %5 l s ").arg(pc, n(x), ptip, n(x - s2), pbase, n(x + s2));
        }
    };
    auto diamond = [&](bool fill) {
        const QPointF p[4] = {QPointF(x, y - s2), QPointF(x - s2, y), QPointF(x, y + s2), QPointF(x + s2, y)};
        canvas.drawPolygon(p, 4);
        if (!writes) return;
        svg = (fill ? QStringLiteral("<path d=\"M %1 %2 L %3 %4 %1 %5 %6 %4\" fill=\"%7\" stroke=\"none\"/>")
                    : QStringLiteral("<path d=\"M %1 %2 L %3 %4 %1 %5 %6 %4 %1 %2\" stroke=\"%7\" fill=\"none\"/>"))
                  .arg(n(x), n(y - s2), n(x - s2), n(y), n(y + s2), n(x + s2), sc);
        pdf = (fill ? QStringLiteral("%1 rg %2 %3 m %4 %5 l %2 %6 l %7 %5 l f ")
                    : QStringLiteral("%1 RG 1 w %2 %3 m %4 %5 l %2 %6 l %7 %5 l s "))
                  .arg(pc, n(x), n(Y + s2), n(x - s2), n(Y), n(Y - s2), n(x + s2));
    };
    // A filled rectangle of w by h centred on the point.
    auto fillrect = [&](double w, double h) {
        canvas.drawRect(QRectF(x - w / 2, y - h / 2, w, h));
        if (!writes) return;
        svg = QStringLiteral("<rect width=\"%1\" height=\"%2\" x=\"%3\" y=\"%4\" fill=\"%5\" stroke=\"none\"/>")
                  .arg(n(w), n(h), n(x - w / 2), n(y - h / 2), sc);
        pdf = QStringLiteral("%1 rg %2 %3 %4 %5 re f ").arg(pc, n(x - w / 2), n(Y - h / 2), n(w), n(h));
    };

    switch (kind) {
        case otype::Dot:
            if (!stampdot(canvas, x, y, s2, c)) canvas.drawEllipse(QRectF(x - s2, y - s2, s4, s4));
            if (writes)
                svg = QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"none\"/>")
                          .arg(n(x), n(y), n(s2), sc);
            if (writes) pdf = pdfellipse(x, Y, s2, s2, false, true, false, QString(), pc, 1, QString(), QString());
            break;
        case otype::Cross:
            line(x - s2, y, x + s2, y);
            line(x, y - s2, x, y + s2);
            if (writes)
                svg = QStringLiteral("<path d=\"M %1 %2 L %3 %2 M %4 %5 L %4 %6\" stroke-width=\"1\" stroke=\"%7\" fill=\"none\"/>")
                          .arg(n(x - s2), n(y), n(x + s2), n(x), n(y - s2), n(y + s2), sc);
            if (writes)
                pdf = QStringLiteral("%1 RG 1 w %2 %3 m %4 %3 l %5 %6 m %5 %7 l S ")
                          .arg(pc, n(x - s2), n(Y), n(x + s2), n(x), n(Y - s2), n(Y + s2));
            break;
        case otype::Square:
            canvas.drawRect(QRectF(x - s2, y - s2, s4, s4));
            if (writes)
                svg = QStringLiteral("<rect width=\"%1\" height=\"%1\" x=\"%2\" y=\"%3\" stroke=\"%4\" fill=\"none\"/>")
                          .arg(n(s4), n(x - s2), n(y - s2), sc);
            if (writes) pdf = QStringLiteral("%1 RG 1 w %2 %3 %4 %4 re S ").arg(pc, n(x - s2), n(Y - s2), n(s4));
            break;
        case otype::Crossx:
            line(x - s2, y - s2, x + s2, y + s2);
            line(x - s2, y + s2, x + s2, y - s2);
            if (writes)
                svg = QStringLiteral("<path d=\"M %1 %2 L %3 %4 M %1 %4 L %3 %2\" stroke-width=\"1\" stroke=\"%5\" fill=\"none\"/>")
                          .arg(n(x - s2), n(y - s2), n(x + s2), n(y + s2), sc);
            if (writes)
                pdf = QStringLiteral("%1 RG 1 w %2 %3 m %4 %5 l %2 %5 m %4 %3 l S ")
                          .arg(pc, n(x - s2), n(Y + s2), n(x + s2), n(Y - s2));
            break;
        case otype::Triangle:
            triangle(1, false);
            break;
        case otype::Filledtri:
            triangle(1, true);
            break;
        case otype::Invtri:
            triangle(-1, false);
            break;
        case otype::Fillinvtri:
            triangle(-1, true);
            break;
        case otype::Circle:
            canvas.drawEllipse(QRectF(x - s2, y - s2, s4, s4));
            if (writes)
                svg = QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" stroke=\"%4\" fill=\"none\"/>")
                          .arg(n(x), n(y), n(s2), sc);
            if (writes) pdf = pdfellipse(x, Y, s2, s2, true, false, false, pc, QString(), 1, QString(), QString());
            break;
        case otype::Diamond:
            diamond(false);
            break;
        case otype::Filldiamond:
            diamond(true);
            break;
        case otype::Linesymbol:
            fillrect(s4, s2);
            break;
        case otype::Bar:
            fillrect(s2, s4);
            break;
        case otype::Filledsq:
            fillrect(s4, s4);
            break;
        case otype::Star:
            line(x - q, y - q, x + q, y + q);
            line(x - q, y + q, x + q, y - q);
            line(x, y - s2, x, y + s2);
            line(x - s2, y, x + s2, y);
            if (writes)
                svg = QStringLiteral(
                          "<path d=\"M %1 %2 L %3 %4 M %1 %4 L %3 %2 M %5 %6 L %5 %7 M %8 %9 L %10 %9\" "
                          "stroke-width=\"1\" "
                          "stroke=\"%11\" fill=\"none\"/>")
                          .arg(n(x - q), n(y - q), n(x + q), n(y + q), n(x), n(y - s2), n(y + s2), n(x - s2), n(y))
                          .arg(n(x + s2), sc);
            if (writes)
                pdf = QStringLiteral("%1 RG 1 w %2 %3 m %4 %5 l %2 %5 m %4 %3 l %6 %7 m %6 %8 l %9 %10 m ")
                          .arg(pc, n(x - q), n(Y + q), n(x + q), n(Y - q), n(x), n(Y + s2), n(Y - s2), n(x - s2))
                          .arg(n(Y)) +
                      QStringLiteral("%1 %2 l S ").arg(n(x + s2), n(Y));
            break;
        case otype::Oval:
            canvas.drawEllipse(QRectF(x - s2, y - s, s4, s2));
            if (writes)
                svg = QStringLiteral("<ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" stroke=\"%5\" fill=\"none\"/>")
                          .arg(n(x), n(y), n(s2), n(s), sc);
            if (writes) pdf = pdfellipse(x, Y, s2, s, true, false, false, pc, QString(), 1, QString(), QString());
            break;
        default:
            return;
    }
    if (recordingmarks(g)) recordsymbol(g, kind, x, y, c, filled);
    if (g.svg) svgline(g, svg);
    if (g.pdf) pdfcontent(g, pdf);
}

namespace {

void drawsymbolas(grcontext& g, int index, QPainter& canvas, otype kind) {
    if (g.symbolsize == 0) return;
    if (g.pointsymbols) kind = otype::Dot;
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double x = o.x1, y = o.y1;
    if (g.logx) x = safelog10(x);
    if (g.logy) y = safelog10(y);
    if (isoutside(g, x, y)) return;
    topixel(g, x, y);
    paintsymbol(g, canvas, kind, x, y, g.colors ? o.Color : colBlack);
}

}  // namespace

void drawsymbol(grcontext& g, int index, QPainter& canvas) {
    drawsymbolas(g, index, canvas, g.grobjects.at(static_cast<std::size_t>(index)).otyp);
}

void drawdot(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Dot); }
void drawcross(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Cross); }
void drawsquare(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Square); }
void drawcrossx(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Crossx); }
void drawtriangle(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Triangle); }
void drawcircle(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Circle); }
void drawdiamond(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Diamond); }
void drawlinesymbol(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Linesymbol); }
void drawbar(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Bar); }
void drawfilledsq(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Filledsq); }
void drawstar(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Star); }
void drawoval(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Oval); }
void drawfilledtri(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Filledtri); }
void drawinvtri(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Invtri); }
void drawfillinvtri(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Fillinvtri); }
void drawfilldiamond(grcontext& g, int i, QPainter& c) { drawsymbolas(g, i, c, otype::Filldiamond); }

}  // namespace stelk
