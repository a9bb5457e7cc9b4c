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
#include "graph/grtextfit.h"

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


// Draws the context's legend (render pass, when legend is set), with its
// SVG and PDF output; outside the plot-area clip.
void drawlegend(grcontext& g, QPainter& canvas);

}  // namespace stelk
