// The drawing of one outline shape that the outline windows share: a closed
// blue polygon in layer 0, centred, on equal scales on both axes, so that the
// shape keeps its proportions whatever the bitmap's size.
#pragma once

#include <QString>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

namespace stelk {

class grpaintbox;

// Adds the polygon through points 1..n of (x, y): opaque blue outline,
// solid, fill colour 0.
void addoutlinepolygon(grcontext& g, const TarrayD& x, const TarrayD& y, int n);
// Sets both world ranges to the polygons' extent and a tenth more, of equal
// length and centred on the shapes, and sets the scale (a graph made for an
// outline keeps its aspect, so the shape keeps its proportions).
void equalworldspans(grcontext& g);
// The whole drawing of one outline on its box: the graph made on first use
// (no axes, filled polygons, kept aspect, replot as its re-plot routine) or cleared, the
// title, the polygon on equal spans, rendered and shown.
void plotoutline(grpaintbox* box, Tprocedure replot, const TarrayD& x, const TarrayD& y, int n,
                 const QString& title = QString());

}  // namespace stelk
