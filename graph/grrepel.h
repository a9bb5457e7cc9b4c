// Label placement: before the layers of each render pass the visible Txt
// labels inside the world range are placed clear of each other, of the
// marks of the plot (point symbols, bubbles, lines, outlines) and of the
// texts that stay where they are, inside the plot area, always starting
// again from their anchors (x1r, y1r); the places are stored in x1, y1,
// where the Txt drawer draws them. Other text kinds neither move nor push.
//
// A label is free where it stays clear of every mark but its own, of the
// lines a reader follows (data lines, axes through the origin with their
// ticks, grid lines, the frame, the leader lines of labels placed before
// it) and of every other text, a blank's width apart; the tick labels of
// axes through the origin stand beside their ticks and the labels keep
// off them. It reads as its own point's where no other point stands
// nearer to it than its own; else, or when it stands away from its mark,
// the Txt drawer joins it to its mark by a leader line, which must cross
// no text, no other leader line and no other point, and run along no line
// of the plot nor the frame.
//
// Names (addtxtname, grtexts.h: a biplot's variables, a curve's series)
// are placed first, then the labels of points. Each takes, in this order:
// the first free place around its anchor (right, left, above, below,
// beside a half line up or down, then the diagonals), just off the mark
// it labels, where it reads as its own; else the place the pairwise
// repulsion force pushes it to, marks acting as fixed repellers, if it
// reads as its own there; else the first free place on rings further
// out, with a leader line, out to a quarter of the plot area's shorter
// side. Leader lines that cross are untangled by letting their labels
// change places, in work bounded by a few sweeps over the pairs. Where
// labels were left out, the placement is tried again in other orders
// (those left out first, the labels in crowds all led out of them, and
// the labels led out of a large crowd as a whole, fanned out by their
// angle around it) and, for a graph of up to `repelannealedlabels`
// labels, by a search over the places of all labels together; what leaves
// out fewest labels is kept. Only then, as a last resort, a name is led
// further, out to half the plot area's diagonal for up to
// `repelfarlabels` names (else six lines out), and counted
// (grcontext::labelsledfar). Names search the rings so on a graph of any
// number of labels: they are few, and each must be shown. The name at an
// arrow's tip (addtxtarrowname) is led out ahead of its arrow, 20 to 60
// degrees off its line, where the arrow is shorter than a line or the
// name is led beyond the rings' reach; one that finds no such place takes
// any rather than be left out. The rule of thinning: a label that finds no
// place is left out of this render and counted in the graph's note.
// Once the labels have their places, the longest leader lines are
// shortened, longest first: a label takes a nearer free place, or the
// room of a label near its point, which then takes another place beside
// its own point or on its rings, where that makes the longer line of the
// two shorter; no label is left out by it, and a budget of places and a
// few sweeps bound the work.
// A label left out or led far makes the render try smaller texts first
// (drawgraph); on a graph of up to `repelfarlabels`, the ranges fitted to
// the data leave the names room beside the points at their ends
// (padsymbols). Every round of the placement looks whether the render was
// given up (renderstopcheck, grrender.h).
// With a strength (g.repel) of 0
// labels stay 4 pixels right of and above their anchors.
//
// Each strategy is a unit of its own, below the text drawers that read
// the places: the labels and what the strategies share (grplacefield.h),
// what labels keep clear of (grplacemarks.h, grplacegrid.h), one placement
// in an order (grplaceattempt.h) with the force (grplaceforce.h), the
// rings (grplacerings.h) and the untangling and shortening of leader
// lines (grplaceleaders.h), the search over all places together
// (grplaceanneal.h), the names (grplacenames.h), the stacks beside spots
// and crowds (grplacestack.h), and what placements keep across renders
// (grplacekept.h). The bounds on the work are in grplacelimits.h.
#pragma once

class QPainter;

namespace stelk {

struct grcontext;

// Places the labels (the render pass's repellabels hook). The canvas
// carries the graph font (to measure labels) and its device gives the
// canvas width. On logarithmic axes the anchors are taken in log units,
// as the Txt drawer maps them, and the results stored back as
// antilogarithms.
void repellabels(grcontext& g, QPainter& canvas);

}  // namespace stelk
