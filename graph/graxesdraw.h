// The axes of a graph drawn: axis lines, tick marks and labels, axis
// titles, category labels and ternary corner labels (the render pass's
// axes hook).
#pragma once

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Draws the axes of g on the canvas and, while a render writes them, as SVG
// and PDF.
void drawaxes(grcontext& g, QPainter& canvas);

}  // namespace stelk
