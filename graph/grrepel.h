// Label placement: before the layers of each render pass the visible Txt
// labels inside the world range are placed clear of each other, of the
// marks of the plot (point symbols, bubbles, lines, outlines) and of the
// texts that stay where they are, inside the plot area, always starting
// again from their anchors (x1r, y1r); the places are stored in x1, y1,
// where the Txt drawer draws them. Other text kinds neither move nor push.
//
// Each label takes, in this order: the first free place around its anchor
// (right, left, above, below, then the diagonals), just off the mark it
// labels; else the place the pairwise repulsion force pushes it to, marks
// acting as fixed repellers; else the first free place on rings further
// out (the Txt drawer then draws a leader line to its mark); else it is
// left out of this render and counted in the graph's note. With a
// strength (g.repel) of 0 labels stay 4 pixels right of and above their
// anchors.
#pragma once

#include <cstddef>
#include <vector>

#include "graph/grcontext.h"

class QPainter;
class QRectF;

namespace stelk {

// Most labels the pairwise force moves in one render; labels beyond it
// that found no place around their anchors go straight to the rings.
inline constexpr int repelmaxlabels = 500;

// Ten iterations of the pairwise repulsion over the points (X, Y) in
// pixels: the first `moving` points move, the others only push. The force
// between two points d pixels apart is strength / d^2, five times that
// below 20 pixels; each move is at most a step of 3 pixels, which falls by
// 0.9 per iteration, and takes effect at once. Points further apart than
// `reach` pixels do not act on each other.
void repelforce(std::vector<double>& X, std::vector<double>& Y, std::size_t moving, double strength,
                double reach);

// For each box (in pixels), whether it stands clear of the marks of the
// graph's layers 0 to 3 (point symbols, bubbles, lines and outlines) and
// inside the bitmap.
std::vector<bool> clearofmarks(const grcontext& g, const std::vector<QRectF>& boxes);

// Places the labels (the render pass's repellabels hook). The canvas
// carries the graph font (to measure labels) and its device gives the
// canvas width. On logarithmic axes the anchors are taken in log units,
// as the Txt drawer maps them, and the results stored back as
// antilogarithms.
void repellabels(grcontext& g, QPainter& canvas);

// The Txt object at `index` was left out by the last placement.
bool labelleftout(const grcontext& g, int index);
// Whether the last placement put the Txt object at `index` away from its
// mark, so that it is joined to it by a leader line, and the gap in pixels
// the line keeps from the anchor (the reach of the mark there).
bool labelleader(const grcontext& g, int index, double& gap);

}  // namespace stelk
