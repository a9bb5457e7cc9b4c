#include "graph/graxes.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "graph/grformat.h"
#include "graph/grmapping.h"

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

bool placenumber(const QString& name, int index) { return name.trimmed() == QString::number(index); }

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

bool centredscale(const grcontext& g, bool horizontal) {
    return g.centerAx && !(horizontal ? g.edgescalex : g.edgescaley);
}

namespace {

// Grid positions along one axis: whole multiples of one power of ten, at
// least two units across the range. ytop drops a line on the top edge.
std::vector<double> gridvalues(double start, double end, bool ytop) {
    std::vector<double> v;
    mantissaexp lo = mantexp(start), hi = mantexp(end);
    alignexponents(lo, hi);
    // A range narrower than double precision can resolve would never reach
    // two units; draw no grid then.
    int guard = 0;
    while (hi.m - lo.m < 2) {
        if (++guard > 40) return v;
        lo.m = lo.m * 10;
        hi.m = hi.m * 10;
        --lo.e;
        hi.e = lo.e;
    }
    if (lo.m < 0) lo.m = lo.m - 1;
    if (hi.m < 0) hi.m = hi.m - 1;
    if (ytop && std::trunc(hi.m) == end) hi.m = hi.m - 1;
    const double first = std::trunc(lo.m + 1), last = std::trunc(hi.m);
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > 1000) return v;
    const double p = pow10single(lo.e);
    for (double i = first; i <= last; i += 1) v.push_back(i * p);
    return v;
}


// The grid lines within the span that carries ticks: none in the strip
// beyond a bound the range is held at. Grid positions are multiples of a
// power of ten taken in single precision (1.00000001490116 for 10 times
// 0.1), so a line on the bound is kept within a millionth of the span.
std::vector<double> gridwithin(std::vector<double> v, std::pair<double, double> span) {
    const double slack = 1e-6 * (span.second - span.first);
    std::erase_if(v, [&](double x) { return x < span.first - slack || x > span.second + slack; });
    return v;
}


}  // namespace

std::vector<double> gridvaluesx(const grcontext& g) {
    return gridwithin(gridvalues(g.xscalestart, g.xscaleend, false), tickspan(g, true));
}
std::vector<double> gridvaluesy(const grcontext& g) {
    return gridwithin(gridvalues(g.yscalestart, g.yscaleend, true), tickspan(g, false));
}

}  // namespace stelk
