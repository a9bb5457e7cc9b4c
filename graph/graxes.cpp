#include "graph/graxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <charconv>
#include <numbers>
#include <cmath>
#include <string>

#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grtexts.h"

namespace stelk {

void niceticks(double min, double max, int count, double& tickfirst, double& tickstep, double& ticklast,
               int& tickerr, int& tickdecimals, bool& tickexp, bool& tickwide) {
    tickerr = 1;
    if (min > max) {
        tickfirst = ticklast = min;
        return;
    }
    if (count <= 1) {
        tickfirst = ticklast = min;
        tickstep = 1;
        return;
    }
    // A range that is not a pair of finite numbers has no row.
    if (!std::isfinite(min) || !std::isfinite(max)) {
        tickfirst = ticklast = min;
        tickstep = 1;
        return;
    }
    tickerr = 0;
    double a = min, b = max;
    const int c = count - 1;

    // A range too narrow to divide is widened to reach zero.
    const double s = b == 0 ? 1 : std::fabs(b);
    if ((b - a) / s <= 0.000005) {
        if (b < 0)
            b = 0;
        else if (b == 0)
            b = 1;
        else
            a = 0;
    }

    const double r = (b - a) / c;
    double f = r;
    while (f < 1) f *= 10;
    while (f >= 10) f /= 10;
    static const double table[] = {1, 1.5, 2, 2.5, 5, 7.5, 10};
    double m = 10;
    for (double t : table)
        if (t >= f - 0.0001) {
            m = t;
            break;
        }
    tickstep = r * m / f;

    // Centre the row on the range, snapped to whole multiples of the step.
    const double L = tickstep * c;
    const double q = ((a + b - L) / tickstep + 1) * 0.5;
    double k = std::trunc(q - 0.0001);
    if (q < 0) k -= 1;
    tickfirst = tickstep * k;
    if (a >= 0 && L >= b) tickfirst = 0;
    ticklast = tickfirst + L;
    if (b <= 0 && -a <= L) {
        ticklast = 0;
        tickfirst = -L;
    }

    tickdecimals = 0;
    tickexp = false;
    bool plainafterexp = false;
    double t = std::fabs(tickfirst) < 1e-20 ? 0 : tickfirst;
    // The row has count - 1 steps; the bound only guards against a step
    // lost in rounding.
    for (int guard = 0; t < ticklast && guard <= count + 1; ++guard) {
        if (min <= t && t <= max) {
            double v = t;
            if (std::fabs(t) < 1e-15) {
                t = 0;
                v = 0;
            }
            const QString label = generalformat(v, 5, 2);
            const qsizetype mark = label.indexOf(decimalmark());
            const qsizetype e = label.indexOf(QLatin1Char('E'));
            int d = 0;
            if (mark >= 0) d = static_cast<int>((e >= 0 ? e : label.size()) - mark - 1);
            tickdecimals = std::max(tickdecimals, d);
            if (tickexp && e < 0) plainafterexp = true;
            if (e >= 0) tickexp = true;
        }
        t = t + tickstep;
    }
    if (plainafterexp) tickexp = false;
    tickwide = !tickexp && (ticklast - tickfirst >= 1000);
}

tickrow niceticks(double min, double max, int count) {
    tickrow r;
    niceticks(min, max, count, r.first, r.step, r.last, r.err, r.decimals, r.exp, r.wide);
    return r;
}

namespace {

QString withmark(std::string s) {
    QString out = QString::fromLatin1(s.c_str());
    const QChar mark = decimalmark();
    if (mark != QLatin1Char('.')) out.replace(QLatin1Char('.'), mark);
    return out;
}

}  // namespace

QString fixedlabel(double v, int decimals) {
    if (!std::isfinite(v)) return generalformat(v, 7, 2);
    decimals = std::clamp(decimals, 0, 30);
    if (std::fabs(std::round(v)) >= 1e7) return generalformat(v, 7, 2);
    char buf[128];
    // At most 7 significant digits, then the wanted decimals.
    auto r1 = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
    double v7 = 0;
    std::from_chars(buf, r1.ptr, v7);
    auto r2 = std::to_chars(buf, buf + sizeof buf, v7, std::chars_format::fixed, decimals);
    std::string s(buf, r2.ptr);
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return withmark(s);
}

QString ticklabel(double v, int decimals, bool exp, bool wide) {
    if (exp) {
        if (!std::isfinite(v)) return generalformat(v, 7, 2);
        if (v == 0) v = 0;  // a negated zero is written without its sign
        char buf[128];
        const int prec = std::clamp(decimals, 1, 16);
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec);
        std::string s(buf, r.ptr);
        for (char& ch : s)
            if (ch == 'e') ch = 'E';
        return withmark(s);
    }
    return fixedlabel(v, wide ? 0 : decimals);
}

QString logticklabel(double base, double v, int decimals) {
    const double value = std::pow(base, v);
    if (value >= 1 || !std::isfinite(value)) return fixedlabel(value, decimals);
    // Below 1 the row's decimals may not reach the first digit (10^-1 with
    // whole ticks would read "0"); show the value's own digits instead.
    return generalformat(value, std::max(3, decimals + 1), 2);
}

namespace {

// Everything drawaxes needs about the canvas and the outputs.
struct axispainter {
    grcontext& g;
    QPainter& canvas;
    double W, H, xm, ym;
    QFontMetricsF fm;
    QString size;

    axispainter(grcontext& gc, QPainter& c)
        : g(gc),
          canvas(c),
          W(gc.bitmap->width()),
          H(gc.bitmap->height()),
          xm(gc.xmargin),
          ym(gc.ymargin),
          fm(c.font(), c.device()),
          size(grnum(static_cast<double>(gc.fontsize))) {}

    double tw(const QString& t) const { return fm.horizontalAdvance(t); }
    double th() const { return fm.height(); }

    void canvasline(double x1, double y1, double x2, double y2) {
        canvas.drawLine(QPointF(x1, y1), QPointF(x2, y2));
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
        grfilltext(canvas, left, top, tw(t), th(), t, colour);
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

}  // namespace

void drawaxes(grcontext& g, QPainter& canvas) {
    if (!g.bitmap) return;
    axispainter p(g, canvas);
    const double W = p.W, H = p.H, xm = p.xm, ym = p.ym;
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
        const double th = p.th();
        double tw = p.tw(g.ternarylabel1);
        const double top = ym + 4 + 0.1 * g.scaley;
        p.text(g.ternarylabel1, W / 2 - tw / 2, top - th, fill);
        p.svgcolourtext(W / 2, top, fill, QStringLiteral("middle"), g.ternarylabel1);
        p.pdf(g.ternarylabel1, W / 2 - tw / 2, H - top, fill);
        tw = p.tw(g.ternarylabel2);
        p.text(g.ternarylabel2, xm - tw, H - ym + 5, fill);
        p.svgcolourtext(xm, H - ym + 3, fill, QStringLiteral("end"), g.ternarylabel2);
        p.pdf(g.ternarylabel2, xm - tw, ym - 3, fill);
        tw = p.tw(g.ternarylabel3);
        p.text(g.ternarylabel3, W - xm, H - ym + 5, fill);
        p.svgcolourtext(W - xm, H - ym + 3, fill, QString(), g.ternarylabel3);
        p.pdf(g.ternarylabel3, W - xm, ym - 3, fill);
        blackpen();
        return;
    }

    const double x0 = -g.xscalestart * g.scalex, y0 = -g.yscalestart * g.scaley;

    // 1. Axis lines.
    if (g.centerAx) {
        p.canvasline(xm + x0, ym, xm + x0, H - ym);
        p.canvasline(xm, H - ym - y0, W - xm, H - ym - y0);
        p.svgaxisline(xm + x0, ym, xm + x0, H - ym);
        p.svgaxisline(xm, H - ym - y0, W - xm, H - ym - y0);
        if (g.pdf)
            pdfcontent(g, QStringLiteral("0 0 0 RG 1 w %1 %2 m %1 %3 l %4 %5 m %6 %5 l S ")
                              .arg(grnum(xm + x0), grnum(H - ym), grnum(ym), grnum(xm), grnum(ym + y0), grnum(W - xm)));
    } else if (!g.frame) {
        if (!g.novertaxis) p.line(xm, ym, xm, H - ym, xm, H - ym, xm, ym);
        if (!g.nohorizaxis) p.line(xm, H - ym, W - xm, H - ym, xm, ym, W - xm, ym);
    }

    // 2. Category labels of x.
    if (g.xlabels) {
        for (int i = 1; i <= g.M; ++i) {
            const QString t = g.xlabelstringlist.value(i - 1).left(categorylabelmax);
            const double pos = !g.xlabelpos.empty() && static_cast<std::size_t>(i) < g.xlabelpos.length()
                                   ? g.xlabelpos[static_cast<std::size_t>(i)]
                                   : i;
            const TColor c = g.xlabelcolors.empty() ? colBlack : colourat(g.xlabelcolors, i);
            const double tw = p.tw(t), th = p.th();
            if (g.flipaxes) {
                const double Yc = H - ym - (pos - g.yscalestart + g.xlabeloffset) * g.scaley;
                p.text(t, xm - tw - 3, Yc - 7, c);
                p.svgcolourtext(xm - 3, Yc - 7, c, QStringLiteral("end"), t);
                p.pdf(t, xm - tw - 3, H - Yc + 7 - th, c);
            } else {
                const double Xc = xm + (pos - g.xscalestart + g.xlabeloffset) * g.scalex;
                const double r = g.vertfontrotation;
                rotatedtext(g, canvas, Xc - 8 - std::cos(deg(r)) * tw / 2, H - ym + tw * std::sin(deg(r)) + 3, -r, t, c);
            }
        }
    }

    // 3. Category labels of y.
    if (g.ylabels) {
        for (int i = 1; i <= g.N; ++i) {
            const QString t = g.ylabelstringlist.value(i - 1).left(categorylabelmax);
            const TColor c = colourat(g.ylabelcolors, i);
            const double tw = p.tw(t), th = p.th();
            const double Yc = H - ym - (1 - i - g.yscalestart + g.xlabeloffset) * g.scaley;
            p.text(t, xm - tw - 3, Yc - 7, c);
            p.svgcolourtext(xm - 3, Yc + 3, c, QStringLiteral("end"), t);
            p.pdf(t, xm - tw - 3, H - Yc + 9 - th, c);
        }
    }
    blackpen();

    // 4. Numeric ticks of the horizontal axis.
    if (!((g.xlabels && !g.flipaxes) || g.nohorizaxis)) {
        const tickrow row = niceticks(g.xscalestart, g.xscaleend, g.mintick);
        double t = row.first;
        for (int guard = 0; row.step > 0 && t < row.last && guard <= g.mintick + 1; ++guard, t = t + row.step) {
            const double tv = std::fabs(t) < 1e-10 ? 0 : t;
            if (tv < g.xscalestart || tv > g.xscaleend) continue;
            double v = tv;
            if (g.negativex) v = -v;
            if (g.flipaxes && g.absolutey) v = std::fabs(v);
            if (g.absolutex) v = std::fabs(v);
            const QString label =
                g.logx ? logticklabel(10, v, row.decimals) : ticklabel(v, row.decimals, row.exp, row.wide);
            if (g.centerAx && v == 0) continue;
            const double X = g.reversex ? xm + (g.xscaleend - tv) * g.scalex : xm + (tv - g.xscalestart) * g.scalex;
            const double tw = p.tw(label);
            blackpen();
            if (g.centerAx) {
                p.line(X, H - ym - y0, X, H - ym - y0 + 5, X, ym + y0, X, ym + y0 - 5);
                p.text(label, X - tw / 2, H - ym - y0 + 7, fill);
                p.svgtext(QStringLiteral("middle"), X, p.baseline(H - ym - y0 + 7), label);
                p.pdf(label, X - tw / 2, ym + y0 - 16, colBlack);
            } else {
                p.line(X, H - ym, X, H - ym + 5, X, ym, X, ym - 5);
                p.text(label, X - tw / 2, H - ym + 5, fill);
                p.svgtext(QStringLiteral("middle"), X, p.baseline(H - ym + 5), label);
                p.pdf(label, X - tw / 2, ym - 16, colBlack);
            }
        }
        const QString title = g.flipaxes ? g.ylabeltext : g.xlabeltext;
        const double tw = p.tw(title);
        p.text(title, W / 2 - tw / 2, H - ym + 25, colBlack);
        p.svgtext(QStringLiteral("middle"), W / 2, H - ym + 35, xmlescape(title));
        p.pdf(title, W / 2 - tw / 2, ym - 35, colBlack);
    }

    // 5. Numeric ticks of the vertical axis.
    if (!((g.xlabels && g.flipaxes) || g.ylabels || g.novertaxis)) {
        const tickrow row = niceticks(g.yscalestart, g.yscaleend, g.mintick2);
        double t = row.first;
        for (int guard = 0; row.step > 0 && t < row.last && guard <= g.mintick2 + 1; ++guard, t = t + row.step) {
            const double tv = std::fabs(t) < 1e-20 ? 0 : t;
            if (tv < g.yscalestart || tv > g.yscaleend) continue;
            double v = tv;
            if (g.negativey) v = -v;
            if (g.absolutey) v = std::fabs(v);
            QString label = ticklabel(v, row.decimals, row.exp, row.wide);
            if (g.logy) label = logticklabel(10, v, row.decimals);
            if (g.linearizey) label = logticklabel(2, v, row.decimals);
            if (g.centerAx && v == 0) continue;
            const double d = (tv - g.yscalestart) * g.scaley;
            const double Y = H - ym - d;
            const double tw = p.tw(label), th = p.th();
            const double ax = g.centerAx ? xm + x0 : xm;
            blackpen();
            p.line(ax - 5, Y, ax, Y, ax - 5, ym + d, ax, ym + d);
            p.text(label, ax - 7 - tw, Y - th / 2, fill);
            p.svgtext(QStringLiteral("end"), ax - 8, p.baseline(Y - th / 2), label);
            p.pdf(label, ax - 7 - tw, ym + d - 4, colBlack);
        }
        const QString title = g.flipaxes ? g.xlabeltext : g.ylabeltext;
        rotatedtext(g, canvas, 10, (H + p.tw(title)) / 2, -90, title, fill);
    }
    blackpen();
}

}  // namespace stelk
