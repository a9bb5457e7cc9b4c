#include "graph/grlegend.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "graph/grdrawers.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grmapping.h"
#include "graph/grrecord.h"
#include "graph/grsymbols.h"
#include "graph/grtextdraw.h"
#include "graph/grtextfit.h"

namespace stelk {

void setgrouplegend(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groupnums,
                    const QStringList& groupnames, const TarrayCol& colours, const QStringList& symbols) {
    g.legendstringlist = QStringList();
    g.symbolstringlist = QStringList();
    g.legendcolors = TarrayCol(groupnums.length(), 0);
    g.grouplegend = true;

    // One pass over the rows finds every group's first row with both
    // coordinates; codes run 1 .. number of rows.
    const std::size_t codes = groupnums.count();
    std::vector<std::size_t> first(codes + 1, 0);
    const std::size_t m = x.count();
    for (std::size_t j = 1; j <= m; ++j) {
        if (j >= groupnums.length() || j >= y.length()) break;
        const std::int32_t c = groupnums[j];
        if (c < 1 || static_cast<std::size_t>(c) > codes) continue;  // no group, or missing code
        if (first[static_cast<std::size_t>(c)] != 0 || ismissing(x[j]) || ismissing(y[j])) continue;
        first[static_cast<std::size_t>(c)] = j;
    }
    std::size_t slot = 0;
    for (std::size_t c = 1; c <= codes; ++c) {
        const std::size_t j = first[c];
        if (j == 0) continue;
        g.legendstringlist.append(groupnames.value(static_cast<qsizetype>(c) - 1));
        g.symbolstringlist.append(symbols.value(static_cast<qsizetype>(j) - 1));
        g.legendcolors[++slot] = j < colours.length() ? colours[j] : colBlack;
    }
}

namespace {

// The glyph kind of a symbol name; false for a name outside the sixteen.
bool glyphkind(const QString& name, otype& kind) {
    const int i = symbolindex(name);
    if (symbolname(i) != name) return false;
    kind = symbolkind(i);
    return true;
}

// How a series is drawn, as far as its legend sample shows it, in the order
// a sample prefers them when a colour stands for objects of several kinds
// (a curve and the band around it, a polygon and the spokes of a radar
// chart): a filled or outlined shape, a line, a translucent band, a point
// symbol.
enum class seriesform { none, symbol, band, line, shape, count };

seriesform formof(const grobject& o) {
    switch (o.otyp) {
        case otype::Polygon: return o.transparent && o.nostroke ? seriesform::band : seriesform::shape;
        case otype::Rec:
        case otype::Sector:
        case otype::Bubble:
        case otype::Ellipse: return seriesform::shape;
        case otype::Line:
        case otype::Arrow:
        case otype::Polyline:
        case otype::Horibarline:
        case otype::Vertbarline:
        case otype::Arc: return seriesform::line;
        default: return issymbolkind(o.otyp) ? seriesform::symbol : seriesform::none;
    }
}

bool showscolour(const grobject& o, TColor c) {
    return o.Color == c || ((o.otyp == otype::Polygon || o.otyp == otype::Bubble) && o.fillColor == c);
}

// Whether two objects of a series form draw alike in a legend sample.
bool samelook(const grobject& a, const grobject& b) {
    return a.otyp == b.otyp && a.style == b.style && a.Color == b.Color && a.fillColor == b.fillColor &&
           a.transparent == b.transparent && a.nostroke == b.nostroke;
}

// The object that draws the series of each entry of a series legend (-1
// where none does): among the drawn objects of the entry's colour, those of
// the most preferred form, each drawn unlike the ones before it; the k-th
// entry of one colour takes the k-th of them, so that series sharing a
// colour (every row of a radar chart in its default black, curves past the
// palette told apart by a dash or a symbol) show their own look, however
// many pieces (segments, bars, dots) each series draws.
std::vector<int> seriesobjects(const grcontext& g, int n) {
    auto colourof = [&g](int i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        return slot < g.legendcolors.length() ? g.legendcolors[slot] : colBlack;
    };
    using forms = std::array<std::vector<int>, static_cast<std::size_t>(seriesform::count)>;
    std::map<TColor, std::pair<std::size_t, forms>> bycolour;  // entries of the colour, its objects by form
    for (int i = 1; i <= n; ++i) ++bycolour[colourof(i)].first;
    for (std::size_t k = 0; k < g.grobjects.size(); ++k) {
        const grobject& o = g.grobjects[k];
        if (o.tag < 0 || o.tag > 3) continue;
        const seriesform f = formof(o);
        if (f == seriesform::none) continue;
        // Its colour, or its own fill colour (0 is no fill of its own).
        for (const TColor c : {o.Color, o.fillColor == 0 ? o.Color : o.fillColor}) {
            const auto it = bycolour.find(c);
            if (it == bycolour.end() || !showscolour(o, c)) continue;
            std::vector<int>& list = it->second.second[static_cast<std::size_t>(f)];
            // No entry takes more than its colour's share.
            if (list.size() < it->second.first &&
                std::none_of(list.begin(), list.end(),
                             [&](int j) { return samelook(g.grobjects[static_cast<std::size_t>(j)], o); }))
                list.push_back(static_cast<int>(k));
            break;
        }
    }
    std::vector<int> out(static_cast<std::size_t>(n) + 1, -1);
    std::map<TColor, std::size_t> taken;
    for (int i = 1; i <= n; ++i) {
        const TColor c = colourof(i);
        const std::size_t rank = taken[c]++;
        const forms& f = bycolour[c].second;
        for (std::size_t form = f.size(); form-- > 1;)
            if (!f[form].empty()) {
                out[static_cast<std::size_t>(i)] = f[form][rank % f[form].size()];
                break;
            }
    }
    return out;
}

// Draws an object of a series as the sample in a box of whole pixels: the
// object's own drawer draws a copy shaped to the box (a rectangle, polygon
// or wedge filling it, a line across its middle, a circle in it) on a world
// that maps the unit square onto the box, so that fill, outline, line,
// dash and colour are those the series is drawn with.
void drawsample(grcontext& g, QPainter& canvas, const grobject& series, const QRect& box) {
    grobject o = series;
    o.tag = 0;
    o.pointlistx.reset();
    o.pointlisty.reset();
    o.matrix.reset();
    switch (series.otyp) {
        case otype::Rec:
            o.x1 = o.y1 = 0;
            o.x2 = o.y2 = 1;
            break;
        case otype::Polygon:
            o.pointlistx = makepointlist({0, 1, 1, 0});
            o.pointlisty = makepointlist({0, 0, 1, 1});
            break;
        case otype::Sector:
            // A quarter of a pie, its corner at the box's lower left.
            o.x1 = o.y1 = -1;
            o.x2 = o.y2 = o.r = 1;
            o.x1r = o.y1r = 0;
            o.a1 = 0;
            o.a2 = 90;
            break;
        case otype::Bubble:
            o.x1 = o.x2 = o.y1 = o.y2 = 0.5;
            o.r = o.colormapped ? box.width() / 2.0 - 1 : 0.5;
            break;
        case otype::Ellipse:
            o.x1 = o.y1 = 0.5;
            o.x2 = o.y2 = 0.5;
            o.a1 = o.r = 0;  // a plain circle
            break;
        case otype::Polyline:
            o.pointlistx = makepointlist({0, 1});
            o.pointlisty = makepointlist({0.5, 0.5});
            break;
        default:
            // Lines of every kind: a line of the object's colour, dash and
            // thickness (bar lines and arcs draw with the graph's pen).
            o.otyp = otype::Line;
            o.x1 = 0;
            o.x2 = 1;
            o.y1 = o.y2 = 0.5;
            if (series.otyp != otype::Line && series.otyp != otype::Arrow && series.otyp != otype::Arc) o.width = -1;
            break;
    }
    const grdrawer& draw = drawerfor(o.otyp);
    if (!draw) return;

    // The world of the sample, and the graph's own given back on every path.
    struct worldguard {
        grcontext& g;
        double xs, xe, ys, ye, sx, sy, w, h;
        std::int32_t xm, ym, lx, ly, lr, lb;
        bool lgx, lgy, rev;
        std::size_t count;
        ~worldguard() {
            g.grobjects.resize(count);
            g.xscalestart = xs, g.xscaleend = xe, g.yscalestart = ys, g.yscaleend = ye;
            g.scalex = sx, g.scaley = sy, g.width = w, g.height = h;
            g.xmargin = xm, g.ymargin = ym, g.laidxmargin = lx, g.laidymargin = ly;
            g.laidrightmargin = lr, g.laidbottommargin = lb;
            g.logx = lgx, g.logy = lgy, g.reversex = rev;
        }
    } guard{g,         g.xscalestart,    g.xscaleend,      g.yscalestart, g.yscaleend, g.scalex, g.scaley,
            g.width,   g.height,         g.xmargin,        g.ymargin,     g.laidxmargin, g.laidymargin,
            g.laidrightmargin, g.laidbottommargin, g.logx, g.logy, g.reversex, g.grobjects.size()};
    const int W = g.bitmap->width(), H = g.bitmap->height();
    g.logx = g.logy = g.reversex = false;
    g.xmargin = g.laidxmargin = box.left();
    g.ymargin = g.laidymargin = box.top();
    g.laidrightmargin = W - box.left() - box.width();
    g.laidbottommargin = H - box.top() - box.height();
    g.width = box.width();
    g.height = box.height();
    g.scalex = box.width();
    g.scaley = box.height();
    // The unit square and a pixel more, so that no drawer finds the sample
    // on the edge of its world.
    g.xscalestart = g.yscalestart = 0;
    g.xscaleend = 1 + 1.0 / box.width();
    g.yscaleend = 1 + 1.0 / box.height();
    // A line across the sample's middle falls on a whole pixel row, where
    // a stroke of odd width is shared half and half by two rows and reads
    // as a pale tint of its colour beside the curve it stands for: such a
    // stroke is moved half a pixel, onto the middle of a row of the device.
    if (o.otyp == otype::Line || o.otyp == otype::Polyline) {
        const QTransform& t = canvas.deviceTransform();
        const double scale = std::abs(t.m22()) > 0 ? std::abs(t.m22()) : 1;
        const double width = (o.width == -1 ? static_cast<double>(g.penwidth) : o.width) * scale;
        if (std::lround(width) % 2 == 1) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 1, xm = 0, ym = 0.5;
            topixel(g, x0, y0);
            topixel(g, x1, y1);
            topixel(g, xm, ym);
            const double device = t.map(QPointF(xm, ym)).y();
            const double wanted = ym + (std::floor(device) + 0.5 - device) / scale;
            if (y1 != y0) {
                const double y = (wanted - y0) / (y1 - y0);
                if (o.otyp == otype::Line)
                    o.y1 = o.y2 = y;
                else
                    o.pointlisty = makepointlist({y, y});
            }
        }
    }
    g.grobjects.push_back(std::move(o));
    draw(g, static_cast<int>(g.grobjects.size()) - 1, canvas);
}

}  // namespace

void drawlegend(grcontext& g, QPainter& canvas) {
    const int n = static_cast<int>(g.legendstringlist.size());
    if (n == 0) return;
    const double H = g.bitmap ? g.bitmap->height() : 0;
    canvas.setOpacity(1);

    // Glyphs have half-size 4 whatever the plotted symbols' size; the
    // context's size is lent for the call and given back on every path.
    struct sizeguard {
        grcontext& g;
        double saved;
        ~sizeguard() { g.symbolsize = saved; }
    } guard{g, g.symbolsize};
    g.symbolsize = 2;

    // Rows a line of the font apart (12 pixels at the usual sizes); an
    // entry's text is shortened to end before the next column, or before
    // the bitmap's edge.
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    const legendgrid grid = laylegend(g, fm);
    const grnames names(g.legendstringlist);
    const std::vector<int> series = g.grouplegend ? std::vector<int>() : seriesobjects(g, n);
    for (int i = 1; i <= n; ++i) {
        const grlegendentryscope record(g, i);
        const QPointF anchor = legendanchor(g, n, i, grid);
        const double x = anchor.x(), y = anchor.y();
        // A filler that left a slot out gets black rather than a failed render.
        const std::size_t slot = static_cast<std::size_t>(i);
        const TColor c = g.colors ? (slot < g.legendcolors.length() ? g.legendcolors[slot] : colBlack) : colBlack;
        const QColor qc = QColor::fromRgba(c);

        if (g.grouplegend) {
            const QString s = g.symbolstringlist.value(i - 1);
            otype kind = otype::Dot;
            if (g.pointsymbols || glyphkind(s, kind))
                paintsymbol(g, canvas, g.pointsymbols ? otype::Dot : kind, x, y + 6, c);
            QPen pen(qc);
            pen.setWidthF(1);
            canvas.setPen(pen);
        } else if (const int k = series[static_cast<std::size_t>(i)]; k >= 0) {
            // The sample is drawn as the entry's series is drawn.
            const grobject& o = g.grobjects[static_cast<std::size_t>(k)];
            if (formof(o) == seriesform::symbol)
                paintsymbol(g, canvas, g.pointsymbols ? otype::Dot : o.otyp, x + 5, y + 6, c);
            else
                drawsample(g, canvas, o, QRect(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)) + 1, 10, 10));
        } else {
            QPen pen(qc);
            pen.setWidthF(5);
            canvas.setPen(pen);
            canvas.drawLine(QPointF(x, y + 6), QPointF(x + 10, y + 6));
            recordmark(g, grmarkkind::Segment, QPolygonF{QPointF(x, y + 6), QPointF(x + 10, y + 6)}, false, 5,
                       grmarklook{otype::Line, c, 0, dashstyle::Solid});
            if (g.svg)
                svgline(g, QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke-width=\"5\" stroke=\"%4\"/>")
                               .arg(grnum(x), grnum(y + 6), grnum(x + 10), svgrgb(c)));
            if (g.pdf)
                pdfcontent(g, QStringLiteral("%1 RG 5 w %2 %3 m %4 %3 l S ")
                                  .arg(pdfcolor(c), grnum(x), grnum(H - y - 6), grnum(x + 10)));
        }

        const QString t = fittedtext(fm, g.legendstringlist.at(i - 1), legendtextroom(g, n, i, grid), names);
        if (t.isEmpty() && !g.legendstringlist.at(i - 1).trimmed().isEmpty()) noteleftout(g, 1, true);
        const double w = fm.horizontalAdvance(t), h = fm.height();
        const QPen sample = canvas.pen();
        grfilltext(g, canvas, x + 15, y + 6 - h / 2, w, h, t, colBlack);
        // The stroke stays the sample's, the fill is black.
        canvas.setPen(sample);
        canvas.setBrush(Qt::black);
        // The files set the text on the canvas's baseline.
        const double baseline = y + 6 - h / 2 + fm.ascent();
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"start\" fill=\"black\" "
                                      "font-family=\"%4\">%5</text>")
                           .arg(grnum(x + 15), grnum(baseline), grnum(static_cast<double>(g.fontsize)), g.font,
                                xmlescape(t)));
        if (g.pdf) pdftext(g, t, x + 15, H - baseline, colBlack, g.fontsize);
    }
}

}  // namespace stelk
