// The legend in the top margin: one entry per group or series, a small
// sample in the entry's colour followed by its text, in columns of four.
//
// A group legend (grouplegend set) shows point-symbol glyphs and is built by
// setgrouplegend; a series legend shows short thick lines and is filled by
// the window itself: legendstringlist with one text per series and
// legendcolors with the colours in slots 1..n.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;
class QPainter;

namespace stelk {

// Builds a group legend from the rows a window plots: one entry per group
// code (ascending) that has a row with both x and y present, showing that
// group's first such row's symbol and colour. Rows are indexed from 1 in
// x, y, groupnums and colours, from 0 in symbols; group g is named
// groupnames[g - 1]. Leaves legend, colors and pointsymbols alone.
void setgrouplegend(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groupnums,
                    const QStringList& groupnames, const TarrayCol& colours, const QStringList& symbols);

// Where the legend's entries stand: in columns of `rows` entries from the
// left margin across the plot area's width, rows `pitch` pixels apart from
// 10 pixels below the top edge. Columns hold four entries, or more where
// the texts would not fit the narrower columns of four: the fewest that
// let the longest text show whole within 30 % of the height, else the
// most that height allows, or more, up to 45 %, where a text would
// otherwise find no room for even its shortened name. Over a graph of a
// fixed aspect without a frame (whose box may be sized to it) the legend
// spans the bitmap, stands centred, and takes up to 60 % of the height: the
// fewest rows that show every name whole, else the fewest that show every
// name at least shortened.
struct legendgrid {
    int rows = 4;
    double pitch = 12;
    double shift = 0;  // pixels the whole legend stands right of its place, to stand centred
};
// `height`: the bitmap's height to lay out for (its own when negative).
legendgrid laylegend(const grcontext& g, const QFontMetricsF& fm, double height = -1);
// The pixels from the bitmap's top edge to the foot of the legend's last
// row, with a gap under it (0 without a legend): the top margin it needs.
// `height` as for laylegend.
double legendneed(const grcontext& g, const QFontMetricsF& fm, double height = -1);
// Anchor (pixels) of entry i (1..n) of n entries.
QPointF legendanchor(const grcontext& g, int n, int i, const legendgrid& grid = legendgrid());
// Where each entry of the context's legend stands (its sample and its
// text as drawn), in pixels; none without a legend.
std::vector<QRectF> legendboxes(const grcontext& g, const QFontMetricsF& fm);
// The distance of the legend's rows in the font: 12 pixels, or a line of a
// font too tall for that.
double legendpitch(const QFontMetricsF& fm);
// The most of the bitmap's height a legend takes where its names find no
// room in less at the least text size: the plot keeps a fifth of it under
// an open legend (over a graph of a fixed aspect without a frame), else
// 30 %.
double legendmostshare(const grcontext& g);

// Draws the context's legend (render pass, when legend is set), with its
// SVG and PDF output; outside the plot-area clip.
void drawlegend(grcontext& g, QPainter& canvas);

}  // namespace stelk
