// The drawing of one outline shape that the outline windows share: a closed
// blue polygon in layer 0, on world ranges of equal length on both axes, so
// that the shape keeps its proportions whatever the bitmap's size.
#pragma once

#include <QString>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

namespace stelk {

class grpaintbox;

// Adds the polygon through points 1..n of (x, y): opaque blue outline,
// solid, fill colour 0.
void addoutlinepolygon(grcontext& g, const TarrayD& x, const TarrayD& y, int n);
// Autoscales both axes, then widens the shorter world range about its centre
// to the length of the longer one, and sets the scale.
void equalworldspans(grcontext& g);
// The whole drawing of one outline on its box: the graph made on first use
// (no axes, filled polygons, replot as its re-plot routine) or cleared, the
// title, the polygon on equal spans, rendered and shown.
void plotoutline(grpaintbox* box, Tprocedure replot, const TarrayD& x, const TarrayD& y, int n,
                 const QString& title = QString());

}  // namespace stelk
