// What a render lays out before it draws, so that a graph reads as a
// figure: margins wide enough for the texts around the plot area (tick
// labels, axis titles, category labels, the legend, the colour scale and
// the size key), equal scales on both axes for graphs that ask for them,
// texts shortened with an ellipsis where even the widest margin cannot hold
// them, and a record of every text drawn with the region it had to stay in.
//
// Margins: a window or the preferences window asks for margins by setting
// xmargin and ymargin; the render keeps what was asked for (wantxmargin,
// wantymargin) and lays out margins at least that wide, wider where the
// texts need it, up to a share of the bitmap that leaves the plot area
// room. Margins never asked for are the default 80 pixels, less on a
// bitmap too small for it.
#pragma once

#include <QPolygonF>
#include <QRectF>
#include <QString>

#include "graph/grcontext.h"

class QFontMetricsF;
class QPainter;

namespace stelk {

// A world range a graph can be drawn on: finite ends, start below end, and a
// span that neither overflows nor is too narrow for a pixel scale.
bool drawablerange(double start, double end);

// The text as it fits into `width` pixels: whole, or cut at its end with an
// ellipsis (empty when not even that fits).
QString fittedtext(const QFontMetricsF& fm, const QString& text, double width);

// Lays out the margins of g for a render on canvas (whose font is the
// graph's) and calls setscale. With keepaspect the plot area is narrowed on
// one axis, centred, so that both scales are equal.
void laygraph(grcontext& g, const QPainter& canvas);

// The ink box of a text the canvas draws with its baseline starting at
// (x, y), turned by the canvas's current transform: its four corners in
// bitmap pixels.
QPolygonF textinkshape(const QPainter& canvas, const QString& text, double x, double y);
// Two convex shapes (ink boxes, upright or turned) overlap by more than
// half a pixel: no line separates them with less between.
bool shapesoverlap(const QPolygonF& a, const QPolygonF& b);
// Records a drawn text's ink shape in g.drawntexts with the current text
// area; only during a render.
void recordtext(grcontext& g, const QString& text, const QPolygonF& shape);
// A text either stands wholly inside the disc of a pie (or rose) of
// sectors, as a value on its slice, or keeps off all of that pie's slices:
// the shape would cross the slices of a pie it does not stand inside.
bool crossessectors(const grcontext& g, const QPolygonF& shape);
// The shape would overlap a text already drawn in this render, the place
// kept for an axis text, or a pie it does not stand in (never outside a
// render).
bool textclashes(const grcontext& g, const QPolygonF& shape);
// The axes draw some texts inside the plot area (tick labels of axes
// through the origin, ternary corner labels) after the objects: their
// places are kept free while the objects are drawn, and given back before
// the axes draw.
void reserveaxistexts(grcontext& g, const QPainter& canvas);
void releaseaxistexts(grcontext& g);

}  // namespace stelk
