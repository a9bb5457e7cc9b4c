// What labels keep clear of, besides each other: the marks of the graph's
// layers 0 to 3 (point symbols, bubbles, lines and outlines), the lines
// drawn for the reader's eye, the texts that stay where they are, and the
// room the labels may take. The label placement (grrepel.h) files them in
// its grid (grplacegrid.h); the text drawers ask of a text whether it
// stands clear of them.
#pragma once

#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <cstddef>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

class markgrid;

// The pixel point of a world point, logarithmic axes taken (unless `logs`
// is false: an ellipse's outline is in the axes' own units).
QPointF pixelof(const grcontext& g, double x, double y, bool logs = true);

// Files the marks of the graph's layers 0 to 3 in the grid.
void filemarks(const grcontext& g, markgrid& grid);
// How many marks filemarks may file at most: the point symbols and bubbles
// of layers 0 to 3.
std::size_t markcount(const grcontext& g);
// The lines the axes and the grid draw across the plot area after the
// objects: the axes through the origin (first, the vertical then the
// horizontal) with their ticks, and grid lines.
std::vector<QLineF> guidelines(const grcontext& g, const QFontMetricsF& fm);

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

}  // namespace stelk
