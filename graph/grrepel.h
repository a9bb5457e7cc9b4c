// Label repulsion: before the layers of each render pass the visible Txt
// labels inside the world range are pushed apart by a pairwise force, always
// starting again from their anchors (x1r, y1r), and the results are stored
// in x1, y1, where the Txt drawer draws them. Other text kinds neither move
// nor push.
#pragma once

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Most labels repelled; with more, every label stays where it is.
inline constexpr int repelmaxlabels = 500;

// Ten iterations of the force of strength g.repel. The canvas carries the
// graph font (to measure labels pushed off the right edge) and its device
// gives the canvas width. On logarithmic axes the anchors are taken in log
// units, as the Txt drawer maps them, and the results stored back as
// antilogarithms.
void repellabels(grcontext& g, QPainter& canvas);

}  // namespace stelk
