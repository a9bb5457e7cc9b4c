#include "graph/graxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <mutex>
#include <numbers>
#include <cmath>
#include <string>

#include "graph/grbounds.h"
#include "graph/grcategories.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grlayout.h"
#include "graph/grrecord.h"
#include "graph/grplacemarks.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

// Whether a label, written with a point as its decimal mark, reads as the
// tick's value: within a millionth of the step, so that the rounding of a
// sum of steps never counts.
bool readsas(const QString& label, double v, double step) {
    bool ok = false;
    const double r = label.toDouble(&ok);
    return ok && std::fabs(r - v) <= std::fabs(step) * 1e-6;
}

// The label a tick's value gets in the analysis of its row: the value to
// five significant digits, as far as that reads as the value. A tick that
// five digits would round (4722750 m, a northing at a 250 m step, is not
// 4.7228E+06) takes the digits it needs, and written plainly where its
// whole part has at most seven digits, as a whole number is elsewhere.
// `expdecimals` grows to the decimals the value needs behind an exponent.
QString readablelabel(double v, double step, int& expdecimals) {
    const QChar point = QLatin1Char('.');
    QString label = generalformat(v, 5, 2, point);
    int digits = 5;
    while (digits < 15 && !readsas(label, v, step)) label = generalformat(v, ++digits, 2, point);
    if (v != 0) {
        // Decimals behind the exponent: one digit fewer than the value's
        // significant digits as written in exponent form.
        char buf[64];
        for (int d = 0; d <= 14; ++d) {
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, d);
            bool ok = false;
            const double back = QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf)).toDouble(&ok);
            if (ok && std::fabs(back - v) <= std::fabs(step) * 1e-6) {
                expdecimals = std::max(expdecimals, d);
                break;
            }
        }
    }
    if (digits > 5 && label.contains(QLatin1Char('E')) && std::fabs(v) < 1e7) {
        const int whole = static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
        label = generalformat(v, std::max(digits, whole), 2, point);
    }
    return label;
}

// The decimals a value needs, written plainly, to read as itself.
int plaindigits(double v, double step) {
    char buf[400];
    for (int d = 0; d < 15; ++d) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
        bool ok = false;
        const double back = QString::fromLatin1(buf, static_cast<qsizetype>(r.ptr - buf)).toDouble(&ok);
        if (ok && std::fabs(back - v) <= std::fabs(step) * 1e-6) return d;
    }
    return 15;
}

// Steps 12 to 15 of the layout: the decimals the labels of the ticks inside
// [min, max] need and whether they need exponents, over the row first,
// first + step, ... below last.
void analyselabels(double min, double max, int count, double tickfirst, double tickstep, double ticklast,
                   int& tickdecimals, bool& tickexp, bool& tickwide) {
    tickdecimals = 0;
    tickexp = false;
    bool plainafterexp = false;
    int maxexpdecimals = 0;
    bool allwhole = true;
    int plaindecimals = 0;
    double t = std::fabs(tickfirst) < 1e-20 ? 0 : tickfirst;
    // The row has count - 1 steps; the bound only guards against a step
    // lost in rounding.
    for (int guard = 0; t < ticklast && guard <= count + 1; ++guard) {
        if (min <= t && t <= max) {
            double v = t;
            // A sum of steps that rounding leaves a hair off zero (a step
            // of 14.999999999999998 from -75) is zero: read as a number it
            // would ask every label for the decimals of its exponent.
            if (std::fabs(t) < std::max(1e-15, std::fabs(tickstep) * 1e-9)) {
                t = 0;
                v = 0;
            }
            const QString label = readablelabel(v, tickstep, maxexpdecimals);
            // A sum of steps may be a rounding error off the whole number.
            if (!(std::fabs(v) < 1e7 && std::fabs(v - std::round(v)) <= std::fabs(tickstep) * 1e-6)) allwhole = false;
            const qsizetype mark = label.indexOf(QLatin1Char('.'));
            const qsizetype e = label.indexOf(QLatin1Char('E'));
            int d = 0;
            if (mark >= 0) d = static_cast<int>((e >= 0 ? e : label.size()) - mark - 1);
            tickdecimals = std::max(tickdecimals, d);
            // Written plainly, a label its row would have written with an
            // exponent needs the decimals its value has at the step's
            // resolution, not those of its mantissa.
            plaindecimals = std::max(plaindecimals, e < 0 ? d : plaindigits(v, tickstep));
            if (tickexp && e < 0) plainafterexp = true;
            if (e >= 0) tickexp = true;
        }
        t = t + tickstep;
    }
    // Whole numbers below ten million read best as they are written
    // elsewhere, plainly: an easting is 512500, not 5.125E+05.
    if (tickexp && allwhole) {
        tickexp = false;
        tickdecimals = plaindecimals;
    }
    if (plainafterexp) tickexp = false;
    // A row written with exponents gives every label the decimals the
    // most exacting of its ticks needs, also a tick whose own label was
    // plain.
    if (tickexp) tickdecimals = std::max(tickdecimals, maxexpdecimals);
    tickwide = !tickexp && (ticklast - tickfirst >= 1000);
}

}  // namespace

void niceticks(double min, double max, int count, double& tickfirst, double& tickstep, double& ticklast,
               int& tickerr, int& tickdecimals, bool& tickexp, bool& tickwide) {
    tickerr = 1;
    if (min > max) {
        tickfirst = ticklast = min;
        return;
    }
    // A count of one, and a range that is not a pair of finite numbers,
    // have no row.
    if (count <= 1 || !std::isfinite(min) || !std::isfinite(max)) {
        tickfirst = ticklast = min;
        tickstep = 1;
        return;
    }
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

    // A span that overflows (ends near the largest numbers) or that no step
    // can divide (a few denormal units) has no row: scaling its step into
    // [1, 10) would never end, and no tick could be told from the next.
    const double r = (b - a) / c;
    if (!std::isfinite(r) || !(r >= 1e-300)) {
        tickfirst = ticklast = min;
        tickstep = 1;
        return;
    }
    tickerr = 0;
    double f = r;
    while (f < 1) f *= 10;
    while (f >= 10) f /= 10;
    static const double table[] = {1, 1.5, 2, 2.5, 5, 7.5, 10};
    double m = 10;
    // The tolerance holds whatever the rounding of the scaled step: a range
    // of 0 to 100.01 in ten steps (f a hair above 1.0001) takes the step 10.
    for (double t : table)
        if (t >= f - 0.0001 - 1e-9) {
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
    // Far from zero a step below the resolution of the numbers would leave
    // every tick on the first.
    if (!(tickfirst + tickstep > tickfirst)) {
        tickerr = 1;
        tickfirst = ticklast = min;
        tickstep = 1;
        return;
    }
    analyselabels(min, max, count, tickfirst, tickstep, ticklast, tickdecimals, tickexp, tickwide);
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

// Tick rows made coarser for lack of room step by 1, 2 and 5 times a power
// of ten: the next such step above `step`.
double coarserstep(double step) {
    const double p = std::pow(10.0, std::floor(std::log10(step)));
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0})
        if (m * p > step * (1 + 1e-9)) return m * p;
    return 20 * p;
}

// The row of every whole multiple of `step` inside [min, max], with the
// label analysis of niceticks over it.
tickrow steprow(double min, double max, double step) {
    tickrow r;
    r.step = step;
    r.first = step * std::ceil(min / step - 1e-9);
    const double n = std::floor((max - r.first) / step + 1e-9);
    if (!std::isfinite(r.first) || !(n >= 0) || n > 1000) {
        r.err = 1;
        return r;
    }
    // Ticks are taken while below `last`: half a step past the last one.
    r.last = r.first + (n + 0.5) * step;
    analyselabels(min, max, static_cast<int>(n) + 2, r.first, step, r.last, r.decimals, r.exp, r.wide);
    return r;
}

// The labelled ticks of one row, as the axes draw them.
// Ticks of different values that a row's format labels alike (a format too
// short for the step) are written with exponents, with as many digits as
// tell them apart. `write` gives a tick's label with d decimals.
template <class Tick, class Write>
void tellapart(std::vector<Tick>& ticks, int decimals, Write write) {
    auto distinct = [&ticks] {
        for (std::size_t i = 1; i < ticks.size(); ++i)
            if (ticks[i].label == ticks[i - 1].label) return false;
        return true;
    };
    for (int d = std::max(1, decimals); !distinct() && d <= 8; ++d)
        for (Tick& t : ticks) t.label = write(t.value, d);
}

std::vector<axistick> rowticks(const grcontext& g, bool horizontal, const tickrow& row) {
    std::vector<axistick> out;
    if (row.err != 0 || !(row.step > 0)) return out;
    // No tick stands in the strip beyond a bound the range is held at.
    const auto [start, end] = tickspan(g, horizontal);
    const double H = g.bitmap ? g.bitmap->height() : 0;
    // A row has at most a few dozen ticks; the bound only guards against a
    // step lost in rounding.
    const double span = (row.last - row.first) / row.step;
    const int most = std::isfinite(span) ? static_cast<int>(std::min(span, 1000.0)) + 2 : 0;
    double t = row.first;
    // The row ends below `last`; a tick on `last` itself is drawn too where
    // the range reaches past it (a percentage axis to 100.01 shows 100), and
    // where the range is held at a bound on it: the bound keeps its tick (a
    // share held at 100 % lost its 100 when the steps summed to it exactly).
    const double rangeend = horizontal ? g.xscaleend : g.yscaleend;
    const bool lastheld = row.last == end && end < rangeend;
    const double lastend = row.last < end || lastheld ? row.last + row.step * 1e-9 : row.last;
    for (int guard = 0; t < lastend && guard <= most + 1; ++guard, t = t + row.step) {
        // The horizontal axis counts a sum of steps within 1e-10 of zero as
        // zero, the vertical one only within 1e-20.
        const double tv = std::fabs(t) < (horizontal ? 1e-10 : 1e-20) ? 0 : t;
        if (tv < start || tv > end) continue;
        double v = tv;
        QString label;
        if (horizontal) {
            if (g.negativex) v = -v;
            if (g.flipaxes && g.absolutey) v = std::fabs(v);
            if (g.absolutex) v = std::fabs(v);
            label = g.logx ? logticklabel(10, v, row.decimals) : ticklabel(v, row.decimals, row.exp, row.wide);
        } else {
            if (g.negativey) v = -v;
            // Flipped, the y quantity stands along the horizontal axis and
            // takes its absolute numbering there; the vertical axis then
            // shows what x was, with its sign (a histogram's bins of
            // negative values).
            if (g.absolutey && !g.flipaxes) v = std::fabs(v);
            label = ticklabel(v, row.decimals, row.exp, row.wide);
            if (g.logy) label = logticklabel(10, v, row.decimals);
            if (g.linearizey) label = logticklabel(2, v, row.decimals);
        }
        // On axes through the origin the other axis stands at zero; a sum
        // of steps a rounding error off zero is zero too.
        if (g.centerAx && std::fabs(tv) <= std::fabs(row.step) * 1e-9) continue;
        const double pixel = horizontal ? (g.reversex ? g.xmargin + (g.xscaleend - tv) * g.scalex
                                                      : g.xmargin + (tv - g.xscalestart) * g.scalex)
                                        : H - bottommargin(g) - (tv - g.yscalestart) * g.scaley;
        out.push_back({tv, pixel, label});
    }
    // The row's label format can give ticks of different values the same
    // label (a range of 1e-5 around zero labels every tick "0"): such a row
    // is written with exponents, with as many digits as tell its ticks
    // apart.
    const bool logarithmic = horizontal ? g.logx : (g.logy || g.linearizey);
    if (!logarithmic)
        tellapart(out, row.decimals, [&](double v, int d) {
            if (horizontal ? g.negativex : g.negativey) v = -v;
            if (horizontal ? g.absolutex || (g.flipaxes && g.absolutey) : g.absolutey && !g.flipaxes) v = std::fabs(v);
            return ticklabel(v, d, true, false);
        });
    return out;
}

// Two labels of the row would touch: side by side on the horizontal axis
// (with a gap of a blank), or one above the other on the vertical one.
bool crowded(const std::vector<axistick>& ticks, bool horizontal, const QFontMetricsF& fm) {
    if (ticks.size() < 2) return false;
    std::vector<std::pair<double, double>> spans;  // along the axis
    const double gap = std::max(4.0, fm.horizontalAdvance(QLatin1Char(' ')));
    for (const axistick& t : ticks) {
        const double half = horizontal ? fm.horizontalAdvance(t.label) / 2 + gap / 2
                                       : fm.tightBoundingRect(t.label).height() / 2 + 1;
        spans.emplace_back(t.pixel - half, t.pixel + half);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return true;
    return false;
}

}  // namespace

std::vector<scaletick> scaleticks(double min, double max, int count, double pixels, double apart) {
    std::vector<scaletick> out;
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span)) return out;
    if (std::fabs(min) <= 1e-6 * span) min = 0;
    if (std::fabs(max) <= 1e-6 * span) max = 0;
    auto ticksof = [min, max](const tickrow& r) {
        std::vector<scaletick> t;
        if (r.err != 0 || !(r.step > 0)) return t;
        // A multiple of the step a rounding error outside the range is
        // still its end's tick, and one a rounding error off zero is zero.
        const double tol = r.step * 1e-9;
        for (int i = 0; i <= 1000; ++i) {
            double v = r.first + i * r.step;
            if (v > max + tol) break;
            if (v < min - tol) continue;
            if (std::fabs(v) <= tol) v = 0;
            // Zero is written 0, as a plain mark of where the scale starts
            // or changes sign: "0.0E+00" among exponents would look like one
            // more tiny value, and "0.0000" like a value measured to four
            // decimals.
            t.push_back({v, v == 0 ? QStringLiteral("0") : ticklabel(v, r.decimals, r.exp, r.wide)});
        }
        tellapart(t, r.decimals, [](double v, int d) { return v == 0 ? QStringLiteral("0") : ticklabel(v, d, true, false); });
        return t;
    };
    tickrow row = niceticks(min, max, count);
    // Steps of 1.5 and 7.5 times a power of ten number a key at values such
    // as 2250 that read as data rather than as marks: the key takes the
    // next step of 1, 2 and 5 where that leaves two ticks.
    if (row.err == 0) {
        const double mantissa = row.step / std::pow(10.0, std::floor(std::log10(row.step)));
        if (std::fabs(mantissa - 1.5) < 1e-6 || std::fabs(mantissa - 7.5) < 1e-6)
            if (const tickrow plain = steprow(min, max, coarserstep(row.step)); ticksof(plain).size() >= 2) row = plain;
    }
    out = ticksof(row);
    const double perunit = pixels / (max - min);
    for (int i = 0; i < 64 && row.err == 0 && row.step * perunit < apart; ++i) {
        const tickrow coarser = steprow(min, max, coarserstep(row.step));
        std::vector<scaletick> ticks = ticksof(coarser);
        if (ticks.size() < 2) break;
        row = coarser;
        out = std::move(ticks);
    }
    return out;
}

bool horizontalticksshown(const grcontext& g) { return !((g.xlabels && !g.flipaxes) || g.nohorizaxis); }
bool verticalticksshown(const grcontext& g) { return !((g.xlabels && g.flipaxes) || g.ylabels || g.novertaxis); }

namespace {

double originoffset(double start, double end, double scale) {
    const double zero = -start * scale, span = (end - start) * scale;
    return std::isfinite(zero) && zero >= 0 && zero <= span ? zero : 0;
}

}  // namespace

// A reversed horizontal axis runs from its end at the left edge.
double originx(const grcontext& g) {
    return g.reversex ? originoffset(-g.xscaleend, -g.xscalestart, g.scalex) : originoffset(g.xscalestart, g.xscaleend, g.scalex);
}
double originy(const grcontext& g) { return originoffset(g.yscalestart, g.yscaleend, g.scaley); }

std::vector<axistick> axisticks(const grcontext& g, bool horizontal, const QFontMetricsF& fm) {
    // A range held at a bound is ticked as the bounded span it shows: the
    // bound's tick ends the row.
    const auto [lo, hi] = tickspan(g, horizontal);
    tickrow row = niceticks(lo, hi, horizontal ? g.mintick : g.mintick2);
    // An axis of rows or columns is numbered at them: a step below one or
    // between whole numbers (2.5) gives way to the next whole one of 1, 2
    // and 5 times a power of ten.
    if (row.err == 0 && (horizontal ? g.wholex : g.wholey) &&
        (row.step < 1 || std::fabs(row.step - std::round(row.step)) > 1e-9 * row.step)) {
        double step = 1;
        while (step < row.step * (1 - 1e-9)) step = coarserstep(step);
        row = steprow(lo, hi, step);
    }
    std::vector<axistick> ticks = rowticks(g, horizontal, row);
    // Each coarser step at least doubles the last; a step wider than the
    // range leaves one tick, which has nothing to collide with.
    for (int i = 0; i < 64 && row.err == 0 && crowded(ticks, horizontal, fm); ++i) {
        row = steprow(lo, hi, coarserstep(row.step));
        ticks = rowticks(g, horizontal, row);
    }
    return ticks;
}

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

// The room each graph's category names asked at its last render; graphs
// are drawn on pool threads too.
std::mutex categoryroomlock;
std::map<const grcontext*, QSizeF> categoryrooms;

}  // namespace

QSizeF categoryroom(const grcontext& g) {
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    const auto it = categoryrooms.find(&g);
    return it == categoryrooms.end() ? QSizeF(0, 0) : it->second;
}

void setcategoryroom(const grcontext& g, QSizeF room) {
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    categoryrooms[&g] = room;
}

void forgetcategoryroom(const grcontext* g) {
    const std::lock_guard<std::mutex> hold(categoryroomlock);
    categoryrooms.erase(g);
}

bool placenumber(const QString& name, int index) { return name.trimmed() == QString::number(index); }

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

QPointF ternarycorner(const grcontext& g, double x, double y) {
    double px = x, py = y;
    topixel(g, px, py);
    return QPointF(px, py);
}

double ternaryapexnametop(const grcontext& g, double th) {
    // Its line ends 4 pixels under y = 0.9; on a small triangle, where
    // that comes near the apex, at least 8 pixels above the apex, clear
    // of a point's symbol there.
    const double y09 = ternarycorner(g, 0.5, 0.9).y(), apex = ternarycorner(g, 0.5, std::sqrt(3.0) / 2).y();
    return std::min(y09 + 4, apex - 8) - th;
}

namespace {

// Where the three corner labels of a ternary plot stand. They follow the
// triangle's corners, (0, 0), (1, 0) and the apex near (0.5, 0.9): on the
// range 0..1 these are the plot area's corners, and a window that widens
// the range or keeps equal scales keeps its labels at the triangle. A base
// corner's name stands under the base beside its corner, ending at it
// (left) or starting at it (right), a long one on up to three lines one
// under the other; each line is shortened to the room beside its corner.
struct cornerlabel {
    QString text;
    double left, top;
    int corner;  // 0 the apex (centred), 1 the left corner (ends there), 2 the right one
};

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

}  // namespace

namespace {

// A text wrapped at its blanks onto lines of at most `width` pixels (a
// word wider than that is a line of its own).
QStringList wrapatblanks(const QFontMetricsF& fm, const QString& text, double width) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || fm.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty()) lines << line;
    return lines;
}

}  // namespace

QStringList ternarycornerlines(const grcontext& g, const QFontMetricsF& fm, bool right) {
    const QString& name = right ? g.ternarylabel3 : g.ternarylabel2;
    const QString& other = right ? g.ternarylabel2 : g.ternarylabel3;
    if (!g.bitmap) return {name};
    const double W = g.bitmap->width(), H = g.bitmap->height();
    // What the two names may take beside a triangle two thirds of the
    // shorter side across, with the plot area's few pixels of margin.
    const double budget = std::max(96.0, W - 0.66 * std::min(W, H) - 24);
    const double w = fm.horizontalAdvance(name) + 4, wo = fm.horizontalAdvance(other) + 4;
    if (w + wo <= budget) return {name};
    // This name's share: what the other leaves, and half at least.
    const double share = std::max(budget - std::min(wo, budget / 2), budget / 2);
    if (w <= share) return {name};
    // The narrowest lines, from the share up, that set it on three lines.
    for (double width = share - 4; width < w; width += 4) {
        const QStringList lines = wrapatblanks(fm, name, width);
        if (lines.size() <= 3) return lines;
    }
    return {name};
}

namespace {

// A tick label of an axis through the origin, where it stands.
struct centredlabel {
    QString text;
    QRectF box;
    bool horizontal = true;  // of the horizontal axis
};

// Two inks more than two pixels apart, so that they never read as one.
bool apart(const QRectF& a, const QRectF& b) { return !a.adjusted(-2.5, -2.5, 2.5, 2.5).intersects(b); }

// The tick labels of axes through the origin, beside their ticks: under
// the horizontal axis and left of the vertical one, where a reader looks
// for them. A label is never moved to the far side of its axis: there it
// stands among the points and reads as one of their labels. Where a point
// or a line of the data lies at its place the label is left out (its tick
// mark stays, and the neighbouring labels give the scale), as one hidden
// under the points could not be read. Its place is clear where no mark of
// the data comes within half a line of it: a number as near to a point as
// its label would stand reads as that point's label. The labels of the
// points keep off the tick labels (grrepel.h), never the other way round.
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
            std::all_of(taken.begin(), taken.end(), [&](const QRectF& b) { return apart(b, mine); });
        if (!clear[i] || !offframe(wanted[i].box) || !unclaimed) continue;
        taken.push_back(mine);
        out.push_back(wanted[i]);
    }
    return out;
}

}  // namespace

bool centredscale(const grcontext& g, bool horizontal) {
    return g.centerAx && !(horizontal ? g.edgescalex : g.edgescaley);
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
            if (std::any_of(turnednames.begin(), turnednames.end(), [&box](const QRectF& n) { return !apart(box, n); })) continue;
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
