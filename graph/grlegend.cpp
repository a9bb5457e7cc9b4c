#include "graph/grlegend.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/grfiles.h"
#include "graph/grlayout.h"
#include "graph/grrecord.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"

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

double legendpitch(const QFontMetricsF& fm) { return std::max(12.0, std::ceil(fm.height()) - 1); }

QPointF legendanchor(const grcontext& g, int n, int i, double pitch) {
    const int W = g.bitmap ? g.bitmap->width() : 0;
    const int columns = (n - 1) / 4 + 1;
    const double cw = n >= 5 ? (W - 2.0 * g.xmargin) / columns : 0;
    const int column = (i - 1) / 4, row = (i - 1) % 4;
    return QPointF(g.xmargin + column * cw, 10 + pitch * row);
}

namespace {

// The glyph kind of a symbol name; false for a name outside the sixteen.
bool glyphkind(const QString& name, otype& kind) {
    const int i = symbolindex(name);
    if (symbolname(i) != name) return false;
    kind = symbolkind(i);
    return true;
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
    // entry's text is cut where the next column starts, or at the
    // bitmap's edge.
    const QFontMetricsF fm = canvas.device() ? QFontMetricsF(canvas.font(), canvas.device()) : QFontMetricsF(canvas.font());
    const double pitch = legendpitch(fm);
    const double W = g.bitmap ? g.bitmap->width() : 0;
    const int columns = (n - 1) / 4 + 1;
    for (int i = 1; i <= n; ++i) {
        const grlegendentryscope record(g, i);
        const QPointF anchor = legendanchor(g, n, i, pitch);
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

        const bool lastcolumn = (i - 1) / 4 == columns - 1;
        const double end = lastcolumn ? W - 4 : legendanchor(g, n, i + 4, pitch).x() - 6;
        const QString t = fittedtext(fm, g.legendstringlist.at(i - 1), end - (x + 15));
        const double w = fm.horizontalAdvance(t), h = fm.height();
        const QPen sample = canvas.pen();
        grfilltext(g, canvas, x + 15, y + 6 - h / 2, w, h, t, colBlack);
        // The stroke stays the sample's, the fill is black.
        canvas.setPen(sample);
        canvas.setBrush(Qt::black);
        if (g.svg)
            svgline(g, QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"%3\" text-anchor=\"leading\" fill=\"black\" "
                                      "font-family=\"%4\">%5</text>")
                           .arg(grnum(x + 15), grnum(y + 10), grnum(static_cast<double>(g.fontsize)), g.font,
                                xmlescape(t)));
        if (g.pdf) pdftext(g, t, x + 15, H - y - 10, colBlack, g.fontsize);
    }
}

}  // namespace stelk
