// Straight and outlined object kinds of a graph: lines and arrows (with the
// segment clipping they share), error bar lines, rectangles, bubbles,
// polylines and polygons.
#pragma once

#include <QPen>
#include <QString>
#include <vector>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Coordinates equal to the missing value add nothing (all adders here).
// width -1 means the context's penwidth.
void addline(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, dashstyle style,
             double width);
// headstyle: 0 two open barbs, 1 filled triangle, other values no head;
// headsize is the barb length in pixels.
void addarrow(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, double headsize,
              double width, int headstyle, bool halfway);
void addhoribarline(grcontext& g, double x1, double x2, double y, int tag, TColor colour, dashstyle style);
void addvertbarline(grcontext& g, double y1, double y2, double x, int tag, TColor colour, dashstyle style);
void addrec(grcontext& g, double x1, double y1, double x2, double y2, int tag, TColor colour, bool transparent,
            bool nostroke);
// r in world x units, or in pixels when colormapped (value then picks the colour).
void addbubble(grcontext& g, double x, double y, double r, TColor colour, TColor fillcolour, bool colormapped,
               double value, int tag, bool transparent);
// Clips the segment to the rectangle in place (Cohen-Sutherland region
// codes; a point on an edge is inside). False when no part lies inside.
bool clipline(double& x1, double& y1, double& x2, double& y2, double xmin, double xmax, double ymin, double ymax);

// Drawers (the render pass's rows).
void drawline(grcontext& g, int index, QPainter& canvas);
void drawarrow(grcontext& g, int index, QPainter& canvas);
void drawhoribarline(grcontext& g, int index, QPainter& canvas);
void drawvertbarline(grcontext& g, int index, QPainter& canvas);
void drawrec(grcontext& g, int index, QPainter& canvas);
void drawbubble(grcontext& g, int index, QPainter& canvas);
void drawpolyline(grcontext& g, int index, QPainter& canvas);
void drawpolygon(grcontext& g, int index, QPainter& canvas);

// A canvas pen of the colour, thickness and dash style (flat caps).
QPen grpen(TColor colour, double thickness, dashstyle style);

// The dashes and gaps of a stroke `thickness` pixels wide in turn, in
// pixels, as the canvas draws them (grpen): the style's pattern in units of
// the thickness, a stroke thinner than a pixel counting as one. Empty for a
// solid stroke. The files write the same lengths, so that a dashed line or
// outline reads alike on screen, in SVG and in PDF.
std::vector<double> dashpixels(dashstyle style, double thickness);
// The SVG attribute of that dash, " stroke-dasharray=\"4,2\"" (empty for a
// solid stroke), its lengths divided by `scale` for an element drawn in
// units of that many pixels.
QString svgdash(dashstyle style, double thickness, double scale = 1);
// The PDF operator that sets that dash, "[4 2] 0 d " ("[] 0 d " for solid).
QString pdfdash(dashstyle style, double thickness);

// The vertices of a solid polyline that a raster canvas needs to draw the
// same picture as with all of pts (canvas coordinates), for a polyline of
// far more vertices than the canvas has pixels (a spectrum of a million
// frequencies, a series of a large table), which costs the canvas's stroker
// a long time per draw. `todevice` maps the canvas to device pixels (a plain
// scale and shift; with any other transform pts come back unchanged);
// `visible` is the canvas's clip, widened by `margin` (pen width and miter
// spikes) on every side. Two steps, each keeping the order of the vertices:
//   - a run of consecutive vertices that all lie beyond one side of the
//     widened clip is drawn beyond it whatever its course: it keeps its first
//     and last vertex (a half-plane holds the straight line between them);
//   - a run of consecutive vertices in one column a quarter of a device
//     pixel wide keeps its first and last vertex and its lowest and highest,
//     in their order: the column's stroke covers the same span, and the
//     smoothed edges of a dense band come out as with every vertex (whole
//     pixel columns left their coverage visibly different).
QPolygonF rastervertices(const QPolygonF& pts, const QTransform& todevice, const QRectF& visible, double margin);

// Most vertices one SVG path element or PDF stroke of a polyline holds.
inline constexpr std::size_t polylinepiece = 30001;

}  // namespace stelk
