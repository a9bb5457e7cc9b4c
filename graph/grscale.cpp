#include "graph/grscale.h"

#include <QFontMetricsF>
#include <QPointF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/grbounds.h"
#include "graph/grconfellipse.h"
#include "graph/grmapping.h"
#include "graph/grplacelimits.h"
#include "graph/grprefwindow.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "numlib/parallel.h"

namespace stelk {

void setscale(grcontext& g) {
    fitscale(g);
    if (g.prefForm) g.prefForm->showrange();
}

namespace {

struct extent {
    double lo = 1e30, hi = -1e30;
    bool any = false;
    bool logarithmic = false;  // along a log axis: only positive values count
    void widen(double v) {
        if (!std::isfinite(v) || (logarithmic && !(v > 0))) return;
        any = true;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    void join(const extent& e) {
        if (!e.any) return;
        any = true;
        lo = std::min(lo, e.lo);
        hi = std::max(hi, e.hi);
    }
};

// The axis range of an extent: rounded outward to whole mantissas of one
// power of ten when the data fill at least half of that range, else padded
// by 10 %. The power is that of the larger end; where it leaves an end
// farther from the data than a quarter of their span (a value a little
// below zero under data in the thousands rounds down to minus a thousand),
// finer powers are taken, down to a tenth of the span's, until both ends
// stand near the data; failing that, the extent is padded.
void roundrange(double min, double max, double& lo, double& hi) {
    mantissaexp a = mantexp(min), b = mantexp(max);
    alignexponents(a, b);
    const double span = max - min;
    // Near the largest numbers neither the rounded ends nor a padding of
    // the span exist: the range is the extent itself.
    auto keepextent = [&] {
        lo = min;
        hi = max;
    };
    if (!std::isfinite(span)) return keepextent();
    const int finest = std::min(a.e, mantexp(span).e - 1);
    for (int e = a.e; e >= finest; --e) {
        const double mlo = a.m < 0 ? std::trunc(a.m) - 1 : std::trunc(a.m);
        const double mhi = b.m < 0 ? std::trunc(b.m) : std::trunc(b.m) + 1;
        const double rlo = mlo * pow10single(e), rhi = mhi * pow10single(e);
        if (!std::isfinite(rlo) || !std::isfinite(rhi)) return keepextent();
        if (span < 0.5 * (rhi - rlo)) break;
        if (min - rlo <= 0.25 * span && rhi - max <= 0.25 * span) {
            lo = rlo;
            hi = rhi;
            return;
        }
        a.m *= 10;
        b.m *= 10;
    }
    const double d = 0.1 * span;
    lo = min - d;
    hi = max + d;
}

// Objects that all share one value would give an empty range and a blank
// graph, and values a few denormal units apart a range no pixel scale can
// resolve; open it up around the values. Values that differ only in their
// last digits are one value too: a constant that went through sums (4 and
// 3.9999999999999956) would otherwise get a range of a few units of
// rounding, whose ticks all read the same number and across which that
// rounding is drawn as a fall from top to bottom. The range opens by a
// step of 1, 2 or 5 times a power of ten, near a tenth of the value, to
// either side of it: the value stands in the middle, and the ends read as
// plainly as the value does (5 opens to 4.5 and 5.5). Returns whether it
// opened the range, whose ends then need no rounding.
bool paddegenerate(double& min, double& max) {
    const double m = std::max(std::fabs(min), std::fabs(max));
    if (min != max && std::isfinite(1e6 / (max - min)) && max - min > 1e-12 * m) return false;
    double d = 1;
    if (m >= 1e-200) {
        const double e = std::floor(std::log10(0.1 * m)), unit = std::pow(10.0, e), f = 0.1 * m / unit;
        d = (f >= 5 ? 5 : f >= 2 ? 2 : 1) * unit;
    }
    // The value a sum left a few units of rounding off a multiple of the
    // step is that multiple.
    double v = min / 2 + max / 2;
    const double whole = std::round(v / d) * d;
    if (std::fabs(whole - v) <= 1e-9 * d) v = whole;
    min = v - d;
    max = v + d;
    return true;
}

// Holds the range [lo, hi] of data from dmin to dmax within the bounds of
// its quantity (axisbounds): an axis bounded at both ends shows
// the whole interval, one bounded at one end is cut there. The data
// themselves are never cut.
void holdwithin(double& lo, double& hi, double dmin, double dmax, double blo, double bhi) {
    if (std::isfinite(blo) && std::isfinite(bhi) && blo < bhi) {
        lo = std::min(blo, dmin);
        hi = std::max(bhi, dmax);
        return;
    }
    if (lo < blo) lo = std::min(blo, dmin);
    if (hi > bhi) hi = std::max(bhi, dmax);
}

// A bound of a quantity drawn on a logarithmic axis, in that axis's units.
double logbound(double b, bool log, bool upper) {
    if (!log) return b;
    if (b > 0) return std::log10(b);
    return upper ? HUGE_VAL : -HUGE_VAL;
}

// The strip a range held at a bound reaches beyond it: a twenty-fifth of
// the span, so that it reads as room, not as values beyond the bound, and
// at least a few pixels, so that a line along the bound stays clear of the
// frame on a small plot too.
constexpr double heldstrip = 0.04;
constexpr double heldpixels = 5;

// A range fitted anew is held at no bound until the window holds it again.
void clearheld(grcontext& g) {
    for (int i = 0; i < 4; ++i) g.heldbound[i] = i % 2 == 0 ? -grcontext::unheld : grcontext::unheld;
}

// Widens the y range of g so that the bubbles, whose radius is in x units,
// show whole at the scale of the range. A wider range shrinks the y scale
// and so makes the circles taller in y units: a few rounds settle it.
void fitbubbleheights(grcontext& g, bool yflag) {
    if (g.logx || g.logy) return;
    for (int round = 0; round < 8; ++round) {
        if (!(g.scalex > 0) || !(g.scaley > 0) || !std::isfinite(g.scalex) || !std::isfinite(g.scaley)) return;
        double lo = g.yscalestart, hi = g.yscaleend;
        for (const grobject& o : g.grobjects) {
            if (o.otyp != otype::Bubble || o.colormapped || !std::isfinite(o.r) || !std::isfinite(o.y1)) continue;
            const double ry = std::fabs(o.r) * g.scalex / g.scaley;
            lo = std::min(lo, o.y1 - ry);
            hi = std::max(hi, o.y1 + ry);
        }
        if (lo >= g.yscalestart && hi <= g.yscaleend) return;
        if (yflag) roundrange(lo, hi, lo, hi);
        if (!std::isfinite(lo) || !std::isfinite(hi)) return;
        g.yscalestart = lo;
        g.yscaleend = hi;
        fitscale(g);
    }
}

// A mark's centre on one axis and the pixels it reaches from there
// toward the lower and the higher values.
struct reachmark {
    double centre, below, above;
};

// Widens [lo, hi] (only the ends allowed) so that every mark stands at
// least a pixel inside it at `pixels` pixels across. A wider range has a
// smaller scale, which asks for more: a few rounds settle it. Symbols
// larger than a third of the plot cannot be helped so and leave the range
// as it was; turned texts (`texts`) take at most `textshare` of the plot,
// both sides together, and a longer name is shortened into that room
// where it is drawn.
void padaxis(double& lo, double& hi, bool padlo, bool padhi, double pixels, const std::vector<reachmark>& marks,
             const std::vector<reachmark>& texts = {}) {
    if ((!padlo && !padhi) || !(pixels > 0) || (marks.empty() && texts.empty())) return;
    constexpr double textshare = 0.6;
    const double baselo = lo, basehi = hi;
    // The texts' room on the two sides together stays within the share, so
    // that the plot keeps the rest.
    double needlo = 0, needhi = 0;
    for (const reachmark& t : texts) {
        needlo = std::max(needlo, padlo ? t.below : 0.0);
        needhi = std::max(needhi, padhi ? t.above : 0.0);
    }
    const double f = needlo + needhi > textshare * pixels ? textshare * pixels / (needlo + needhi) : 1;
    const double caplo = needlo * f, caphi = needhi * f;
    auto widen = [&](const std::vector<reachmark>& list, double& nlo, double& nhi, double s, double clo, double chi) {
        for (const auto& [c, below, above] : list) {
            if (padlo) nlo = std::min(nlo, c - (std::min(below, clo) + 1) / s);
            if (padhi) nhi = std::max(nhi, c + (std::min(above, chi) + 1) / s);
        }
    };
    bool symbols = !marks.empty();
    for (int round = 0; round < 20; ++round) {
        const double s = pixels / (hi - lo);
        if (!std::isfinite(s) || !(s > 0)) return;
        double nlo = baselo, nhi = basehi;
        if (symbols) {
            widen(marks, nlo, nhi, s, HUGE_VAL, HUGE_VAL);
            if ((baselo - nlo + nhi - basehi) * s > pixels / 3) {
                if (texts.empty()) return;
                symbols = false;
                nlo = baselo;
                nhi = basehi;
            }
        }
        widen(texts, nlo, nhi, s, caplo, caphi);
        if (nlo == lo && nhi == hi) return;
        lo = nlo;
        hi = nhi;
    }
}

// A curve within a pixel of a side of the plot over more than
// `alongside` pixels of its length runs along that side and would read as
// the frame's line (a last step climbing up the right side, a drop beside
// the left one); one that meets the side at an angle lies that near it
// over a pixel or a few.
constexpr double alongside = 4;

// Vertex i of a curve (a Line's two ends, a Polyline's points) in axis
// units.
std::pair<double, double> curvevertex(const grcontext& g, const grobject& o, std::size_t i) {
    const bool line = o.otyp == otype::Line;
    const double x = line ? (i == 0 ? o.x1 : o.x2) : (*o.pointlistx)[i];
    const double y = line ? (i == 0 ? o.y1 : o.y2) : (*o.pointlisty)[i];
    return {g.logx ? safelog10(x) : x, g.logy ? safelog10(y) : y};
}

std::size_t curvevertices(const grobject& o) {
    if (o.otyp == otype::Line) return 2;
    return o.pointlistx && o.pointlisty ? std::min(o.pointlistx->size(), o.pointlisty->size()) : 0;
}

bool curve(const grobject& o) { return o.otyp == otype::Line || o.otyp == otype::Polyline; }

// As far as a curve along a held bound stands from the frame: a pixel or
// two still reads as lying on it.
double curvereach(const grcontext& g, const grobject& o) {
    return heldpixels + std::max(1.0, o.width > 0 ? o.width : static_cast<double>(g.penwidth)) / 2;
}

// For each reach of the marks, the least and greatest centre of a mark
// that reaches so far. Marks come in runs of one reach (the segments of a
// series, the dots of a column): the last reach's entry is kept at hand.
struct reachends {
    std::map<double, std::array<double, 2>> ends;
    std::map<double, std::array<double, 2>>::iterator last = ends.end();
    void note(double r, double c) {
        if (!(r > 0) || !std::isfinite(c)) return;
        if (last == ends.end() || last->first != r) {
            bool fresh;
            std::tie(last, fresh) = ends.try_emplace(r, std::array<double, 2>{c, c});
            if (fresh) return;
        }
        last->second = {std::min(last->second[0], c), std::max(last->second[1], c)};
    }
};

// How many pixels of curve o lie within a pixel of x = side (axis units),
// on its side `inward` (+1 toward greater x, -1 toward smaller) or beyond
// it, drawn at sx and sy pixels per unit.
double lengthbeside(const grcontext& g, const grobject& o, double side, double inward, double sx, double sy) {
    double along = 0;
    const std::size_t n = curvevertices(o);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const auto [xa, ya] = curvevertex(g, o, k);
        const auto [xb, yb] = curvevertex(g, o, k + 1);
        const double da = (xa - side) * inward * sx, db = (xb - side) * inward * sx;
        const double length = std::hypot((xb - xa) * sx, (yb - ya) * sy);
        if (!std::isfinite(length) || (da > 1 && db > 1)) continue;
        // The share of the segment from its end nearer the side to where
        // it leaves the strip.
        along += da <= 1 && db <= 1 ? length : length * (1 - std::min(da, db)) / std::fabs(db - da);
    }
    return along;
}

}  // namespace

void padsymbols(grcontext& g, const QFontMetricsF* fm) {
    if (!g.autoscaled || !g.bitmap) return;
    const bool x0 = g.xscalestart == g.autoset[0], x1 = g.xscaleend == g.autoset[1];
    const bool y0 = g.yscalestart == g.autoset[2], y1 = g.yscaleend == g.autoset[3];
    if (!x0 && !x1 && !y0 && !y1) return;
    // The marks that reach furthest at each centre are all that count: one
    // per reach and end is kept.
    reachends xs, ys;
    auto note = [](reachends& m, double r, double c) { m.note(r, c); };
    // Turned texts (tip names) reach from their anchors on one side only.
    std::vector<reachmark> xtexts, ytexts;
    auto naming = [](const grobject& o) {
        return std::any_of(o.text.begin(), o.text.end(), [](QChar c) { return c.isLetter(); });
    };
    // The names the label placement moves (up to a few hundred of them)
    // need room beside their points at the range's ends too: centred above
    // or below its point, a name reaches half its width to either side and
    // a line up or down.
    const bool movednames =
        fm && !g.fixedlabels && g.repel > 0 &&
        std::count_if(g.grobjects.begin(), g.grobjects.end(), [&](const grobject& o) {
            return o.otyp == otype::Txt && o.visible && naming(o);
        }) <= repelfarlabels;
    // The curves: which of them run beside a side of the plot is known once
    // the other marks have widened the x range. They are looked at again
    // then, rather than listed: a column plot of a large table holds
    // hundreds of thousands of segments, whose list would cost more than
    // all the rest of the fit.
    bool anycurve = false;
    for (const grobject& o : g.grobjects) {
        if (o.tag < 0 || o.tag > 3) continue;
        if (o.otyp == otype::TxtRot) {
            // The turned-text drawer places its anchor without logarithms.
            const double x = o.x1, y = o.y1;
            if (!fm || o.text.trimmed().isEmpty() || !std::isfinite(x) || !std::isfinite(y)) continue;
            const auto [left, right, up, down] = turnedreach(g, o, *fm);
            xtexts.push_back(g.reversex ? reachmark{x, right, left} : reachmark{x, left, right});
            ytexts.push_back({y, down, up});
            continue;
        }
        // Names a window ties to their place (a radar's spokes, a tree's
        // tips) reach from their anchors as far as they are wide: one
        // drawn from its anchor on, one ending there.
        if (movednames && o.otyp == otype::Txt && o.visible && naming(o)) {
            const double x = g.logx ? safelog10(o.x1r) : o.x1r, y = g.logy ? safelog10(o.y1r) : o.y1r;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double w = fm->horizontalAdvance(o.text) / 2, h = fm->height();
            xtexts.push_back({x, w, w});
            ytexts.push_back({y, h, h});
            continue;
        }
        // A name set outward of its point reaches from it as its offset
        // and its size take it.
        if (o.otyp == otype::TxtCenter && o.pin != 0 && fm && o.visible && !o.text.trimmed().isEmpty()) {
            const double x = o.x1, y = o.y1;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double w = fm->horizontalAdvance(o.text), h = fm->height();
            const QPointF off = outwardoffset(o, w, h);
            const double left = std::max(0.0, w / 2 - off.x()), right = std::max(0.0, off.x() + w / 2);
            xtexts.push_back(g.reversex ? reachmark{x, right, left} : reachmark{x, left, right});
            ytexts.push_back({y, std::max(0.0, off.y() + h / 2), std::max(0.0, h / 2 - off.y())});
            continue;
        }
        // A heading stands within its column: its room above is found once
        // the columns' width is known.
        if (heading(o)) continue;
        // A side name (a mosaic's row) gets its room whether it is a name or
        // a row's number.
        const bool sidename = o.otyp == otype::TxtRight && o.pin != 0;
        if ((o.otyp == otype::Txt || o.otyp == otype::TxtRight) && g.fixedlabels && fm && o.visible && (naming(o) || sidename)) {
            const double x = o.otyp == otype::Txt && g.logx ? safelog10(o.x1) : o.x1;
            const double y = o.otyp == otype::Txt && g.logy ? safelog10(o.y1) : o.y1;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double w = fm->horizontalAdvance(o.text), h = fm->height() / 2;
            const bool right = (o.otyp == otype::Txt) != g.reversex;
            xtexts.push_back(right ? reachmark{x, 0, w} : reachmark{x, w, 0});
            ytexts.push_back({y, h, h});
            continue;
        }
        if (o.otyp == otype::Bubble && !o.colormapped && std::isfinite(o.r) && !g.logx && !g.logy) {
            // A bubble sized in world units: the range holds its circle
            // (autoscale), and its outline reaches a pixel and half a pen
            // beyond it.
            const double edge = 1 + std::max(1.0, static_cast<double>(g.penwidth)) / 2;
            const double wx = std::fabs(o.r), wy = g.scaley > 0 ? wx * g.scalex / g.scaley : 0;
            note(xs, edge, o.x1 - wx);
            note(xs, edge, o.x1 + wx);
            note(ys, edge, o.y1 - wy);
            note(ys, edge, o.y1 + wy);
            continue;
        }
        // An error bar's end ticks reach three pixels across it: its ends
        // keep as much room from the frame as the ticks have beside it.
        // An arrow's head reaches its length from the tip. So the widest
        // bar and the longest arrow show whole, clear of the frame.
        if (o.otyp == otype::Horibarline || o.otyp == otype::Vertbarline || o.otyp == otype::Arrow) {
            const double pen = std::max(1.0, static_cast<double>(g.penwidth)) / 2;
            const double x1 = g.logx ? safelog10(o.x1) : o.x1, x2 = g.logx ? safelog10(o.x2) : o.x2;
            const double y1 = g.logy ? safelog10(o.y1) : o.y1, y2 = g.logy ? safelog10(o.y2) : o.y2;
            if (o.otyp == otype::Horibarline) {
                note(xs, 3 + pen, x1);
                note(xs, 3 + pen, x2);
                note(ys, 3 + pen, y1);
            } else if (o.otyp == otype::Vertbarline) {
                note(ys, 3 + pen, y1);
                note(ys, 3 + pen, y2);
                note(xs, 3 + pen, x1);
            } else if (o.r > 0) {
                const double width = o.width == -1 ? static_cast<double>(g.penwidth) : o.width;
                const double head = o.r + std::max(1.0, width) / 2;
                const double tx = o.halfway ? (x1 + x2) / 2 : x2, ty = o.halfway ? (y1 + y2) / 2 : y2;
                note(xs, head, tx);
                note(ys, head, ty);
            }
            continue;
        }
        // A curve's highest and lowest points keep off the frame's top and
        // foot: a curve at a fitted range's end (a correlogram's first lag,
        // a count of 0 along the foot) would run along the frame's line and
        // read as the frame. Along the horizontal axis a series may start
        // and end at the frame, as series usually do, meeting it at an
        // angle; only a curve that runs up or down beside a side keeps off
        // that side.
        if (curve(o)) {
            const double reach = curvereach(g, o);
            for (std::size_t i = 0, n = curvevertices(o); i < n; ++i) note(ys, reach, curvevertex(g, o, i).second);
            anycurve = true;
            continue;
        }
        const auto [rx, ry] = pixelreach(g, o);
        if (rx <= 0 && ry <= 0) continue;
        const double x = g.logx ? safelog10(o.x1) : o.x1, y = g.logy ? safelog10(o.y1) : o.y1;
        note(xs, rx, x);
        note(ys, ry, y);
    }
    auto marks = [](const reachends& m) {
        std::vector<reachmark> out;
        for (const auto& [r, c] : m.ends) {
            out.push_back({c[0], r, r});
            out.push_back({c[1], r, r});
        }
        return out;
    };
    // The curves that run beside a fitted end of the x range at the plot's
    // size keep off it, as far as from the frame's top and foot; the y
    // range as yet unpadded draws them at least as tall as they will be.
    const double ylo = y0 ? g.autofit[2] : g.yscalestart, yhi = y1 ? g.autofit[3] : g.yscaleend;
    const double sy = g.height / (yhi - ylo);
    // The curves found beside the range's start (0) or end (1) so far.
    std::set<std::pair<const grobject*, int>> beside;
    auto runbeside = [&](double lo, double hi) {
        const double sx = g.width / (hi - lo);
        bool more = false;
        if (!anycurve || !std::isfinite(sx) || !(sx > 0) || !std::isfinite(sy) || !(sy > 0)) return more;
        for (const grobject& o : g.grobjects) {
            if (o.tag < 0 || o.tag > 3 || !curve(o)) continue;
            // Its least and greatest x.
            double least = HUGE_VAL, most = -HUGE_VAL;
            for (std::size_t i = 0, n = curvevertices(o); i < n; ++i)
                if (const double x = curvevertex(g, o, i).first; std::isfinite(x)) {
                    least = std::min(least, x);
                    most = std::max(most, x);
                }
            if (!(least <= most)) continue;
            for (int end = 0; end < 2; ++end) {
                // A curve that comes no nearer than a pixel to the side
                // has nothing beside it.
                const double gap = end == 0 ? (least - lo) * sx : (hi - most) * sx;
                if (!(end == 0 ? x0 : x1) || gap > 1 || beside.count({&o, end})) continue;
                if (!(lengthbeside(g, o, end == 0 ? lo : hi, end == 0 ? 1 : -1, sx, sy) > alongside)) continue;
                beside.insert({&o, end});
                more = true;
                note(xs, curvereach(g, o), end == 0 ? least : most);
            }
        }
        return more;
    };
    // Room for a curve at one end narrows the plot's pixels and may bring
    // a curve at the other end within a pixel of its side: a few rounds
    // settle it.
    double lo = 0, hi = 0;
    auto padx = [&] {
        lo = x0 ? g.autofit[0] : g.xscalestart;
        hi = x1 ? g.autofit[1] : g.xscaleend;
        padaxis(lo, hi, x0, x1, g.width, marks(xs), xtexts);
    };
    padx();
    for (int round = 0; round < 4 && runbeside(lo, hi); ++round) padx();
    if (x0) g.xscalestart = g.autoset[0] = lo;
    if (x1) g.xscaleend = g.autoset[1] = hi;
    // Headings reach up from their columns' tops as far as they are set
    // over their columns at this width: a line or a few, or turned.
    if (fm) {
        const double sx = g.width / (g.xscaleend - g.xscalestart);
        for (const grobject& o : g.grobjects) {
            if (!heading(o) || o.tag < 0 || o.tag > 3 || !std::isfinite(sx) || !(sx > 0)) continue;
            const headingset set = setheading(*fm, o.text, (o.x2 - o.x1) * sx - headinggap, g.height);
            if (!set.lines.isEmpty()) ytexts.push_back({o.y1, 0, set.up + headingfoot});
        }
    }
    lo = ylo;
    hi = yhi;
    padaxis(lo, hi, y0, y1, g.height, marks(ys), ytexts);
    if (y0) g.yscalestart = g.autoset[2] = lo;
    if (y1) g.yscaleend = g.autoset[3] = hi;
    fitscale(g);
}

void fitrange(grcontext& g, double x0, double x1, double y0, double y1) {
    clearheld(g);
    g.xscalestart = g.autofit[0] = g.autoset[0] = x0;
    g.xscaleend = g.autofit[1] = g.autoset[1] = x1;
    g.yscalestart = g.autofit[2] = g.autoset[2] = y0;
    g.yscaleend = g.autofit[3] = g.autoset[3] = y1;
    g.autoscaled = true;
    fitscale(g);
    padsymbols(g);
    setscale(g);
}

void keepclearofframe(grcontext& g, bool vertical, double lo, double hi, bool fromzero) {
    if (!(lo < hi) || !std::isfinite(hi - lo)) return;
    const double room = (hi - lo) / 25;
    double f[4];
    std::copy(std::begin(g.autofit), std::end(g.autofit), f);
    double& start = f[vertical ? 2 : 0];
    double& end = f[vertical ? 3 : 1];
    // Bars stand on 0: moving the range's end off their baseline would
    // hang them above the frame's foot with nothing to stand on.
    const double clearstart = fromzero && lo == 0 ? start : std::min(start, lo - room);
    const double clearend = fromzero && hi == 0 ? end : std::max(end, hi + room);
    if (clearstart == start && clearend == end) return;
    start = clearstart;
    end = clearend;
    fitrange(g, f[0], f[1], f[2], f[3]);
}

namespace {

// Widens ex and ey by what object o covers in world units.
void widenby(const grcontext& g, const grobject& o, extent& ex, extent& ey) {
    if (o.otyp == otype::Ellipse) {
        // Sized by the rule the drawer and the ellipse export use; an
        // ellipse of fewer than three points has no size and no extent.
        double u = 0, t = 0;
        if (!ellipsesemiaxes(o, g.ellipselevel, u, t)) return;
        const double cs = std::cos(o.r), sn = std::sin(o.r);
        const double dx = std::fabs(u * cs) + std::fabs(t * sn);
        const double dy = std::fabs(t * cs) + std::fabs(u * sn);
        ex.widen(o.x1 - dx);
        ex.widen(o.x1 + dx);
        ey.widen(o.y1 - dy);
        ey.widen(o.y1 + dy);
    } else if (ispolykind(o.otyp)) {
        const std::size_t n = o.pointlistx ? o.pointlistx->size() : 0;
        const std::size_t ny = o.pointlisty ? o.pointlisty->size() : 0;
        for (std::size_t i = 0; i < n; ++i) {
            ex.widen((*o.pointlistx)[i]);
            if (i < ny) ey.widen((*o.pointlisty)[i]);
        }
    } else if (o.otyp == otype::Bubble && !o.colormapped && std::isfinite(o.r) && !g.logx && !g.logy) {
        // A bubble's radius is in world x units: the whole circle is
        // shown, not half of it cut at the range's end. Its height in y
        // units depends on the range itself and is added below.
        ex.widen(o.x1 - std::fabs(o.r));
        ex.widen(o.x1 + std::fabs(o.r));
        ey.widen(o.y1);
    } else if (is3dkind(o.otyp)) {
        ex.widen(o.x1r / o.z1r);
        ex.widen(o.x2r / o.z2r);
        ey.widen(o.y1r / o.z1r);
        ey.widen(o.y2r / o.z2r);
    } else {
        ex.widen(o.x1);
        ex.widen(o.x2);
        ey.widen(o.y1);
        ey.widen(o.y2);
    }
}

}  // namespace

namespace {

// The extents of the objects' world coordinates. They are found in runs on
// all cores (a plot of a large table holds hundreds of thousands); least
// and greatest of the runs' extents are those of the whole list.
std::pair<extent, extent> objectextents(const grcontext& g) {
    constexpr std::size_t run = 32768;
    const std::size_t count = g.grobjects.size(), runs = (count + run - 1) / run;
    std::vector<extent> exs(runs, extent{.logarithmic = g.logx}), eys(runs, extent{.logarithmic = g.logy});
    parallelfor(static_cast<int>(runs), [&](int k) {
        const std::size_t from = static_cast<std::size_t>(k) * run, to = std::min(count, from + run);
        const std::size_t at = static_cast<std::size_t>(k);
        for (std::size_t i = from; i < to; ++i) widenby(g, g.grobjects[i], exs[at], eys[at]);
    });
    extent ex, ey;
    for (std::size_t k = 0; k < runs; ++k) {
        ex.join(exs[k]);
        ey.join(eys[k]);
    }
    return {ex, ey};
}

}  // namespace

void holdbounds(grcontext& g, const axisbounds& b) {
    const auto [ex, ey] = objectextents(g);
    clearheld(g);
    // An end held at a bound is no longer the one autoscale set, and the
    // render's padding for symbols (padsymbols) leaves it where it is.
    auto hold = [&g](int at, double& lo, double& hi, const extent& e, bool log, double blo, double bhi) {
        if (!e.any) return;
        const double dmin = log ? safelog10(e.lo) : e.lo, dmax = log ? safelog10(e.hi) : e.hi;
        const double lb = logbound(blo, log, false), hb = logbound(bhi, log, true);
        holdwithin(lo, hi, dmin, dmax, lb, hb);
        if (!(lo < hi)) return;
        if (lo == lb) {
            g.heldbound[at] = lb;
            g.heldset[at] = lo;
        }
        if (hi == hb) {
            g.heldbound[at + 1] = hb;
            g.heldset[at + 1] = hi;
        }
    };
    hold(0, g.xscalestart, g.xscaleend, ex, g.logx, b.xlo, b.xhi);
    hold(2, g.yscalestart, g.yscaleend, ey, g.logy, b.ylo, b.yhi);
    padheld(g);
    setscale(g);
}

void padheld(grcontext& g) {
    auto pad = [&g](int at, double& lo, double& hi, double pixels) {
        const bool holdlo = heldat(g, at, lo), holdhi = heldat(g, at + 1, hi);
        if (!holdlo && !holdhi) return;
        // From the bounds each time, so that the strip fits the plot's
        // present size: the span between them keeps what the strips leave
        // of the plot.
        const double from = holdlo ? g.heldbound[at] : lo, to = holdhi ? g.heldbound[at + 1] : hi;
        const double span = to - from, ends = holdlo + holdhi;
        double strip = heldstrip * span;
        // A plot too small to spare the pixels gets the share only.
        if (pixels > 4 * ends * heldpixels) strip = std::max(strip, heldpixels * span / (pixels - ends * heldpixels));
        if (!std::isfinite(strip) || !(strip > 0)) return;
        if (holdlo) g.heldset[at] = lo = from - strip;
        if (holdhi) g.heldset[at + 1] = hi = to + strip;
    };
    pad(0, g.xscalestart, g.xscaleend, g.width);
    pad(2, g.yscalestart, g.yscaleend, g.height);
    fitscale(g);
}

void autoscale(grcontext& g, bool xflag, bool yflag) {
    if (g.grobjects.empty()) return;
    clearheld(g);
    const auto [ex, ey] = objectextents(g);
    // An axis without a single finite coordinate keeps its range.
    double xmin = g.xscalestart, xmax = g.xscaleend, ymin = g.yscalestart, ymax = g.yscaleend;
    auto fit = [](const extent& e, bool log, bool round, double& lo, double& hi) {
        lo = log ? safelog10(e.lo) : e.lo;
        hi = log ? safelog10(e.hi) : e.hi;
        if (!paddegenerate(lo, hi) && round) roundrange(lo, hi, lo, hi);
    };
    if (ex.any) fit(ex, g.logx, xflag, xmin, xmax);
    if (ey.any) fit(ey, g.logy, yflag, ymin, ymax);
    g.xscalestart = xmin;
    g.xscaleend = xmax;
    g.yscalestart = ymin;
    g.yscaleend = ymax;
    fitscale(g);
    if (ey.any) fitbubbleheights(g, yflag);
    g.autofit[0] = g.autoset[0] = g.xscalestart;
    g.autofit[1] = g.autoset[1] = g.xscaleend;
    g.autofit[2] = g.autoset[2] = g.yscalestart;
    g.autofit[3] = g.autoset[3] = g.yscaleend;
    g.autoscaled = true;
    padsymbols(g);
    setscale(g);
}

void clearofframe(grcontext& g, bool clearx, bool cleary, bool fromzero) {
    if (!clearx && !cleary) return;
    const auto [ex, ey] = objectextents(g);
    // On a logarithmic axis 0 is no value a bar can stand on (its
    // logarithm's 0 is 1): there every end gets its room.
    auto clear = [&](const extent& e, bool log, bool vertical) {
        if (e.any) keepclearofframe(g, vertical, log ? safelog10(e.lo) : e.lo, log ? safelog10(e.hi) : e.hi, fromzero && !log);
    };
    if (clearx) clear(ex, g.logx, false);
    if (cleary) clear(ey, g.logy, true);
}

void autoscaleclear(grcontext& g, bool xflag, bool yflag, bool clearx, bool cleary, bool fromzero) {
    autoscale(g, xflag, yflag);
    clearofframe(g, clearx, cleary, fromzero);
}

}  // namespace stelk
