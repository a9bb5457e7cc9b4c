// Rose diagrams: the circular histogram of a sample of directions, as pie
// wedges around the origin, with an optional smoothed circular density.
#pragma once

#include "graph/grcontext.h"

namespace stelk {

// Counts angles[1..n] (degrees, 0..360) into s equal sectors (360 goes to
// the last one, an angle on an inner edge to the sector starting there) and
// writes the largest count to `largest`. With draw: appends a tan Sector
// per sector (wedges; radius the count, or its square root with equalarea;
// count labels with labels, only on sectors 1..s div 2 with halflabels) and
// a maroon Polyline of the kernel density scaled to counts per sector
// (density). Angles outside 0..360 and missing values are not counted. A
// sample without spread or without angles gives no density curve.
void plotrose(grcontext& g, const TarrayD& angles, int sectors, bool equalarea, bool halflabels, bool draw,
              bool wedges, bool density, bool labels, int& largest);

}  // namespace stelk
