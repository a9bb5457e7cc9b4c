// The colour scale bar: the key of a colour-mapped graph, a vertical bar of
// the current gradient in the right margin with four value labels beside it
// and an optional title above it. The render pass calls drawcolorscale (its
// colorscale hook) after the objects and before the axes.
#pragma once

#include <QString>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Text of a scale label: 3 significant digits, at least two exponent
// digits ("0.333", "1E03"), in the current decimal mark.
QString colorscalelabel(double v);
// Draws the bar on the canvas and writes it as SVG / PDF while a render does.
void drawcolorscale(grcontext& g, QPainter& canvas);

}  // namespace stelk
