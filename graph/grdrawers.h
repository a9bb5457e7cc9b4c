// The drawers of the object kinds: a drawer paints one object on the
// canvas and, in the same call, writes its SVG element to g.svgfile (when
// g.svg) and its PDF operators through pdfcontent (when g.pdf). The
// built-in table holds one row per kind; a kind without a drawer is not
// drawn. Tests and late-loaded code may replace a row with setdrawer. The
// render pass (grrender.h) draws each object through it, and the legend
// its samples.
#pragma once

#include <functional>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Draws object `index` (from 0) of g.grobjects.
using grdrawer = std::function<void(grcontext& g, int index, QPainter& canvas)>;

const grdrawer& drawerfor(otype kind);
// Replaces the drawer of a kind and returns the previous one.
grdrawer setdrawer(otype kind, grdrawer drawer);

}  // namespace stelk
