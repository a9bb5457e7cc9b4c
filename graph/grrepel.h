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
#pragma once

#include <QLineF>
#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;
class QPainter;
class QPointF;
class QRectF;

namespace stelk {

// Most labels the pairwise force moves in one render; labels beyond it
// that found no place around their anchors go straight to the rings.
inline constexpr int repelmaxlabels = 500;
// Up to this many labels search rings out to half the plot's diagonal,
// and where some find no place the placement is tried again in other
// orders; more search six lines out, once, so that a render of thousands
// stays quick.
inline constexpr int repelfarlabels = 200;
// Beyond this many labels to place, a label that finds no place beside its
// point or by the force is left out: leader lines over a crowd of
// thousands would not read, and searching rings for each label over tens
// of thousands of points would hold the window for most of a minute.
inline constexpr int repelleaderlabels = 1000;
// Up to this many labels, where the placement leaves some out, all their
// places are searched together.
inline constexpr int repelannealedlabels = 60;

// Points whose centres stand within this many pixels of each other
// coincide: each stands under the other's symbol (of the default size), no
// leader line leaves one without crossing the other, and a label beside
// the spot reads as the one's as much as the other's. Where their labels
// find no places one by one, they are stacked together in one block beside
// the spot, led to it by one line where it stands off it, and each label
// of the block reads as the spot's.
inline constexpr double coincidentpoints = 3.0;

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

// The lines drawn for the reader's eye across the plot area, in pixels:
// the guide objects' lines and outlines (grobject::guide: grids, spokes,
// rings), the axes through the origin with their ticks and the grid.
std::vector<QLineF> guidesegments(const grcontext& g, const QFontMetricsF& fm);

// The areas of g's layers 0 to 3 (sectors, rectangles, polygons, bubbles,
// ellipses; guides aside) near a text tied by its window to a mark
// elsewhere (a pie's slice name at the end of its leader line, a count
// led out of its region), but those that hold its anchor: where the text
// slides to find room it must not come to stand over a shape it does not
// belong to, which would read as that shape's name.
class otherareas {
public:
    // near: the pixels the text may take wherever it slides; anchor: the
    // pixel it is tied to.
    otherareas(const grcontext& g, QPointF anchor, const QRectF& near);
    // Whether the ink box meets one of the areas (its outline's stroke
    // included), or stands inside one.
    bool meets(const QRectF& ink) const;

private:
    std::vector<QPolygonF> shapes_;
    std::vector<QRectF> boxes_;
    double stroke_;
};

// The room, in pixels of a canvas W x H, that the labels of g's points
// may take: the plot area, which a frame closes or an axis runs along.
// A ternary triangle has neither: its sides are its axes, and its plot
// area ends at the triangle's base, so the labels of points near the base
// take the margins around it as well, up to a pixel and a half off the
// canvas's edges, except where a legend or title stands above, a key at
// the right or the note's strip at the foot. The texts in those margins
// (the corner names, the percentages) keep their own room there.
QRectF labelroom(const grcontext& g, double W, double H);
// Whether a label drawn at its placed point may stand outside the world
// range: the placement kept it within labelroom, around its anchor.
bool labelsreachmargins(const grcontext& g);

// Places the labels (the render pass's repellabels hook). The canvas
// carries the graph font (to measure labels) and its device gives the
// canvas width. On logarithmic axes the anchors are taken in log units,
// as the Txt drawer maps them, and the results stored back as
// antilogarithms.
void repellabels(grcontext& g, QPainter& canvas);

// While an object of this class lives, the placements of g's labels are
// kept by the layout they were made in (the canvas, its resolution, the
// type size, the plot area and its ranges), and a render of g in the same
// layout takes its labels' places from there rather than placing them
// again. A render that tries smaller texts draws the size asked for again
// where they did not help, and a search for the graph's least size draws
// each size it settles on twice: each such placement of a crowd of labels
// costs as much as the rest of the render many times over. Only for the
// time g's objects and settings stay as they are (one render pass, one
// search over sizes); sessions for the same graph nest, the outermost
// keeps the placements.
class labelplacements {
public:
    // fromlastpass: the session begins with what the last pass of g kept,
    // where g's objects are still those it placed (a search over sizes
    // that follows the window's render at once).
    explicit labelplacements(const grcontext& g, bool fromlastpass = false);
    ~labelplacements();
    labelplacements(const labelplacements&) = delete;
    labelplacements& operator=(const labelplacements&) = delete;

private:
    const grcontext* g_;
    bool owner_;
};

// What the last pass of `from` kept (labelplacements) is kept for `to` as
// well, as if `to` had drawn that pass: a copy of a graph drawn apart
// (copytodraw) begins with its graph's places, and the graph takes back
// the places its copy found. Nothing where `from` kept none.
void carryplacements(const grcontext& from, const grcontext& to);
// Forgets what the passes of a graph that is freed kept.
void forgetplacements(const grcontext* g);

// The leader line that joins a label drawn in `box` to its anchor: from
// `gap` pixels plus one off the anchor (at most half way) to the nearest
// point of the box, kept two pixels inside its top and bottom. Null where
// the anchor touches the box.
QLineF leaderline(QPointF anchor, const QRectF& box, double gap);

// The last render of g placed up to `repelannealedlabels` labels.
bool fewlabels(const grcontext& g);
// The Txt object at `index` was left out by the last placement.
bool labelleftout(const grcontext& g, int index);
// How many points' labels (not names, addtxtname) the last placement left
// out.
std::size_t pointlabelsleftout(const grcontext& g);
// The last placement left out (or led further than a quarter of the plot)
// labels of a graph of up to `repelannealedlabels`, or a name (addtxtname)
// of a graph of any number: a larger graph would give them room.
bool labelsneedroom(const grcontext& g);
// The last placement left out a name (addtxtname) or led one further than
// a quarter of the plot: names identify what they stand for, and are
// given room at any size of the window.
bool namesneedroom(const grcontext& g);
// Whether the last placement put the Txt object at `index` away from its
// mark, so that it is joined to it by a leader line, and the gap in pixels
// the line keeps from the anchor (the reach of the mark there).
bool labelleader(const grcontext& g, int index, double& gap);

}  // namespace stelk
