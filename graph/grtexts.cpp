#include "graph/grtexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <numbers>

#include "graph/grfiles.h"
#include "graph/grlayout.h"
#include "graph/grscale.h"

namespace stelk {

namespace {

void addtextkind(grcontext& g, otype kind, double x, double y, int tag, TColor colour, const QString& text,
                 bool visible) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = o.x2 = o.x1r = x;
    o.y1 = o.y2 = o.y1r = y;
    o.tag = tag;
    o.Color = colour;
    o.text = text;
    o.visible = visible;
    o.otyp = kind;
    g.grobjects.push_back(std::move(o));
}

void addedgelabel(grcontext& g, otype kind, double position, double lastslot, int tag, TColor colour,
                  const QString& text) {
    if (ismissing(position) || ismissing(lastslot)) return;
    grobject o;
    o.x1 = position;
    o.x2 = lastslot;
    o.tag = tag;
    o.Color = colour;
    o.text = text;
    o.otyp = kind;
    g.grobjects.push_back(std::move(o));
}

double rad(double degrees) { return degrees * std::numbers::pi / 180; }

QFontMetricsF metrics(const QPainter& canvas) {
    return canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
}

TColor textcolour(const grcontext& g, const grobject& o) { return g.colors ? o.Color : colBlack; }

QString fontsize(const grcontext& g) { return grnum(static_cast<double>(g.fontsize)); }

enum class anchor { start, end, middle };

// The region a text must stay in: the plot area while the layers are
// clipped to it, else the bitmap.
QRectF textarea(const grcontext& g) {
    if (!g.textarea.isEmpty()) return g.textarea;
    return g.bitmap ? QRectF(0, 0, g.bitmap->width(), g.bitmap->height()) : QRectF();
}

void drawhorizontal(grcontext& g, int index, QPainter& canvas, anchor a) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    if (!o.visible) return;
    double x = o.x1, y = o.y1;
    if (a == anchor::start) {
        if (g.logx) x = safelog10(x);
        if (g.logy) y = safelog10(y);
    }
    if (isoutside(g, x, y)) return;
    topixel(g, x, y);
    const QFontMetricsF fm = metrics(canvas);
    // A text longer than the room between its anchor and the edge of its
    // region is shortened at its end.
    // The ink of a text may stand a pixel beyond its advance: the room
    // keeps that pixel.
    const QRectF area = textarea(g);
    const double room = (a == anchor::start ? area.right() - x
                         : a == anchor::end ? x - area.left()
                                            : 2 * std::min(x - area.left(), area.right() - x)) -
                        1.5;
    const QString text = fittedtext(fm, o.text, room);
    if (text.isEmpty()) return;
    const double w = fm.horizontalAdvance(text), h = fm.height();
    const double Hc = g.bitmap->height();
    const TColor c = textcolour(g, o);
    double left = x, svgy = y + h / 4, pdfx = x, pdfy = Hc - y - h / 4;
    QString anchorattr;
    if (a == anchor::end) {
        left = x - w;
        svgy = y + 10;
        pdfx = x - w;
        pdfy = Hc - y - 10;
        anchorattr = QStringLiteral(" text-anchor=\"end\"");
    } else if (a == anchor::middle) {
        left = x - w / 2;
        svgy = y + 5;
        pdfx = x - w / 2;
        pdfy = Hc - y - 5;
        anchorattr = QStringLiteral(" text-anchor=\"middle\"");
    }
    // A text that would overlap one drawn before it is left out, so that no
    // two texts are ever drawn on top of each other (repelled labels were
    // moved apart already wherever there was room).
    if (textclashes(g, textinkbox(canvas, text, left, y - h / 2 + fm.ascent()))) return;
    grfilltext(g, canvas, left, y - h / 2, w, h, text, c);
    if (g.svg)
        svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" fill=\"%4\" font-family=\"%5\"%6>%7</text>")
                       .arg(grnum(x), grnum(svgy), fontsize(g), svgrgb(c), g.font, anchorattr, xmlescape(text)));
    if (g.pdf) pdftext(g, text, pdfx, pdfy, c, g.fontsize);
}

// The transform that turns a text's box by `angle` degrees about its
// top-left corner and puts that corner at (x, y), on top of the canvas's.
QTransform turned(const QTransform& saved, double x, double y, double angle) {
    const QPointF t(saved.dx(), saved.dy());
    QTransform m = saved;
    m *= QTransform::fromTranslate(-t.x(), -t.y());
    m *= QTransform().rotate(angle);
    m *= QTransform::fromTranslate(t.x() + x, t.y() + y);
    return m;
}

// The ink box of a turned text, in bitmap pixels.
QRectF turnedbox(const QPainter& canvas, double x, double y, double angle, const QString& text) {
    const QFontMetricsF fm = metrics(canvas);
    return turned(canvas.worldTransform(), x, y, angle).mapRect(fm.tightBoundingRect(text).translated(0, fm.ascent()));
}

// The longest start of a turned text (cut with an ellipsis) whose box lies
// inside the region; empty when none does.
QString fittedturned(const QPainter& canvas, const QRectF& area, double x, double y, double angle, const QString& text) {
    const auto inside = [&](const QString& t) { return area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(turnedbox(canvas, x, y, angle, t)); };
    if (text.isEmpty() || inside(text)) return text;
    const QFontMetricsF fm = metrics(canvas);
    double lo = 0, hi = fm.horizontalAdvance(text);
    QString best;
    for (int i = 0; i < 12 && hi - lo > 1; ++i) {
        const double mid = (lo + hi) / 2;
        const QString t = fittedtext(fm, text, mid);
        if (!t.isEmpty() && inside(t)) {
            best = t;
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

// A turned text of an object: shortened to stay in its region, left out
// when it would overlap a text drawn before it.
void drawturned(grcontext& g, QPainter& canvas, double x, double y, double angle, const QString& text, TColor colour) {
    const QString t = fittedturned(canvas, textarea(g), x, y, angle, text);
    if (t.isEmpty() || textclashes(g, turnedbox(canvas, x, y, angle, t))) return;
    rotatedtext(g, canvas, x, y, angle, t, colour);
}

}  // namespace

void addtxt(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::Txt, x, y, tag, colour, text, visible);
}
void addtxtright(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::TxtRight, x, y, tag, colour, text, visible);
}
void addtxtcenter(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible) {
    addtextkind(g, otype::TxtCenter, x, y, tag, colour, text, visible);
}

void addtxtrot(grcontext& g, double x, double y, int tag, int pin, TColor colour, const QString& text) {
    if (ismissing(x) || ismissing(y)) return;
    grobject o;
    o.x1 = o.x2 = x;
    o.y1 = o.y2 = y;
    o.tag = tag;
    o.pin = pin;
    o.Color = colour;
    o.text = text;
    o.otyp = otype::TxtRot;
    g.grobjects.push_back(std::move(o));
}

void addtoplabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text) {
    addedgelabel(g, otype::Toplabel, position, lastslot, tag, colour, text);
}
void addrightlabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text) {
    addedgelabel(g, otype::Rightlabel, position, lastslot, tag, colour, text);
}

double grtextwidth(const grcontext&, const QPainter& canvas, const QString& text) {
    return metrics(canvas).horizontalAdvance(text);
}
double grtextheight(const grcontext&, const QPainter& canvas) { return metrics(canvas).height(); }

void grfilltext(grcontext& g, QPainter& canvas, double left, double top, double w, double h, const QString& text,
                TColor colour) {
    // Centred in the box: the baseline one ascent below the top of a line
    // as high as the font, itself centred in the box.
    const QFontMetricsF fm = metrics(canvas);
    recordtext(g, text,
               textinkbox(canvas, text, left + (w - fm.horizontalAdvance(text)) / 2,
                          top + (h - fm.height()) / 2 + fm.ascent()));
    canvas.setOpacity(1);
    canvas.setPen(QColor::fromRgba(colour));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawText(QRectF(left, top, w, h), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine,
                    text);
}

void drawtxt(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::start); }
void drawtxtright(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::end); }
void drawtxtcenter(grcontext& g, int index, QPainter& canvas) { drawhorizontal(g, index, canvas, anchor::middle); }

void drawtxtrot(grcontext& g, int index, QPainter& canvas) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    double x = o.x1, y = o.y1;
    if (isoutside(g, x, y)) return;
    topixel(g, x, y);
    const double w = grtextwidth(g, canvas, o.text), h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    const double k = o.pin == 0 ? h : w / 2;
    drawturned(g, canvas, x - (h / 2) * std::sin(rad(v)) - 2, y - k * std::cos(rad(v)) - 2, -v, o.text,
               textcolour(g, o));
}

void drawtoplabel(grcontext& g, int index, QPainter& canvas, int offset) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    const double h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    const double Wc = g.bitmap->width();
    const double x = o.x1 * ((Wc - 2.0 * g.xmargin) / (o.x2 + 1)) + g.xmargin + offset - (h / 2) * std::sin(rad(v));
    const double y = (g.ymargin - 6) - h * std::cos(rad(v)) / 2;
    drawturned(g, canvas, x, y, -v, o.text, textcolour(g, o));
}

void drawrightlabel(grcontext& g, int index, QPainter& canvas, int offset) {
    const grobject& o = g.grobjects.at(static_cast<std::size_t>(index));
    const double h = grtextheight(g, canvas);
    const double v = g.vertfontrotation;
    const double Hc = g.bitmap->height();
    const double x = (g.bitmap->width() - g.xmargin) + h * std::cos(rad(v)) / 2;
    const double y =
        o.x1 * ((Hc - 2.0 * g.ymargin) / (o.x2 + 1)) + g.ymargin + offset - h / 2 + (h / 2) * std::sin(rad(v));
    drawturned(g, canvas, x, y, -v, o.text, textcolour(g, o));
}

void rotatedtext(grcontext& g, QPainter& canvas, double x, double y, double angle, const QString& text,
                 TColor colour) {
    const double w = grtextwidth(g, canvas, text), h = grtextheight(g, canvas);
    const QTransform saved = canvas.worldTransform();
    {
        // Turn about the box's own top-left corner, then place that corner
        // at (x, y), on top of whatever translation the canvas carries.
        const QTransform m = turned(saved, x, y, angle);
        struct restore {
            QPainter& p;
            const QTransform& t;
            ~restore() { p.setWorldTransform(t); }
        } r{canvas, saved};
        canvas.setWorldTransform(m);
        recordtext(g, text, textinkbox(canvas, text, 0, metrics(canvas).ascent()));
        canvas.setOpacity(1);
        canvas.setPen(QColor::fromRgba(colour));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawText(QRectF(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, text);
    }
    const double S = g.fontsize;
    const double by = y + std::cos(rad(angle)) * S;
    if (g.svg)
        svgline(g, QStringLiteral("<text transform=\"translate(%1,%2),rotate(%3)\" font-size=\"%4\" fill=\"%5\" "
                                  "font-family=\"%6\">%7</text>")
                       .arg(grnum(x + 10), grnum(by), grnum(angle), fontsize(g), svgrgb(colour), g.font,
                            xmlescape(text)));
    if (g.pdf) {
        double c = std::cos(rad(-angle)), s = std::sin(rad(-angle));
        if (std::fabs(c) < 1e-8) c = 0;
        if (std::fabs(s) < 1e-8) s = 0;
        // The third entry is the negated sine; a zero sine gives a negative
        // zero there, written with its sign.
        const QString negs = s == 0 ? QStringLiteral("-0") : grnum(-s);
        const QString matrix = grnum(c) + QLatin1Char(' ') + grnum(s) + QLatin1Char(' ') + negs + QLatin1Char(' ') +
                               grnum(c) + QLatin1Char(' ') + grnum(x + 10) + QLatin1Char(' ') +
                               grnum(g.bitmap->height() - by) + QStringLiteral(" Tm 0 0 Td");
        pdfcontent(g, pdfcolor(colour) + QStringLiteral(" rg BT ") + pdfshowtext(g, text, fontsize(g), matrix) +
                          QStringLiteral(" ET "));
    }
}

}  // namespace stelk
