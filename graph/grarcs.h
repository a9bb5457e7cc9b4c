// The circular object kinds of a graph: Arc, a stroked circular arc (curved
// edges of network graphs), and Sector, a filled pie wedge (pie charts, rose
// diagrams).
//
// The two kinds measure angles differently: Arc angles are radians, Sector
// angles degrees; both count counter-clockwise from the positive x axis as
// the graph is seen (y up). In PDF both are written as cubic Bezier
// segments of at most about 8 degrees each (arcbezier).
#pragma once

#include <array>

#include "graph/grcontext.h"

class QPainter;
class QPolygonF;
class QRectF;

namespace stelk {

// An Arc around (cx, cy) from angle a1 to a2 (radians, a1 <= a2 <= a1 + pi),
// radius r in world x units. cy is the NEGATED world y of the centre: the
// drawer maps it downward from the top margin, which puts the arc at its
// world place in a range symmetric about y = 0. width -1 means penwidth.
void addarc(grcontext& g, double cx, double cy, double a1, double a2, double r, double width, int tag, TColor colour,
            dashstyle style);
// A Sector from a1 to a2 degrees around (cx, cy); radius sqrt(value) when
// equalarea, else value. With label (and a radius above 0) a centred text of
// the value (truncated to an integer) is added inside the wedge at 4/5 of the
// radius, layer 2, black.
void addsector(grcontext& g, double a1, double a2, double value, double cx, double cy, int tag, TColor colour,
               dashstyle style, bool equalarea, bool label);
// The wedge a Sector object fills, in bitmap pixels at g's scale: its
// centre, then its arc. False where the sector does not map (no finite
// corners, or wholly outside the world range), as its drawer draws nothing.
bool sectoroutline(const grcontext& g, const grobject& o, QPolygonF& wedge);
// The box of that wedge, found from its ends and the quarters of the
// circle it spans rather than from its outline: a quick look at whether
// it can reach a place.
bool sectorextent(const grcontext& g, const grobject& o, QRectF& extent);

// Drawers (the render pass's rows).
void drawarc(grcontext& g, int index, QPainter& canvas);
void drawsector(grcontext& g, int index, QPainter& canvas);

// One cubic segment of the ellipse inscribed in the box (PDF coordinates,
// y up) from angle `start` over `sweep` degrees, increasing angles running
// clockwise on the page: P0x P0y P1x P1y P2x P2y P3x P3y.
std::array<double, 8> arcbezier(double left, double bottom, double w, double h, double start, double sweep);
// Number of Bezier segments for a sweep: one per full 8 degrees, at least one.
int arcsegments(double sweep);
// The PDF content of a stroked arc: "{T} w {P} RG P0 m" + segments + "S ".
void pdfarcpath(grcontext& g, TColor colour, double thickness, double left, double bottom, double w, double h,
                double start, double sweep);
// The PDF content of a filled, outlined wedge from the centre (cx, cy):
// "{penwidth} w {F} rg 0 0 0 RG cx cy m P0 l" + segments + "b ".
void pdfsectorpath(grcontext& g, TColor fill, double cx, double cy, double left, double bottom, double w, double h,
                   double start, double sweep);

}  // namespace stelk
