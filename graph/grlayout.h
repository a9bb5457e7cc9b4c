// What a render lays out before it draws, so that a graph reads as a
// figure: margins as wide as the texts around the plot area need (tick
// labels, axis titles, category labels, the legend, the colour scale and
// the size key), each side its own, so that the figure fills its bitmap;
// equal scales on both axes for graphs that ask for them; and the places
// of the texts the axes draw inside the plot area, kept free while the
// objects are drawn. How names are shortened where even the widest margin
// cannot hold them, and the record of every text drawn and of the texts
// left out for want of room, are grtextfit.h's.
//
// Margins: a window or the preferences window asks for margins by setting
// xmargin and ymargin; the render keeps what was asked for (wantxmargin,
// wantymargin) as the least margin on both sides and lays out margins at
// least that wide, wider where the texts need it, up to a share of the
// bitmap that leaves the plot area room. Margins never asked for are what
// the texts need, with a few pixels at the bitmap's edge where none do.
// xmargin and ymargin then hold the left and top margins, and rightmargin
// and bottommargin (grscale.h) the others.
#pragma once

#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grtextfit.h"

class QFontMetricsF;
class QPainter;

namespace stelk {

// A world range a graph can be drawn on: finite ends, start below end, and a
// span that neither overflows nor is too narrow for a pixel scale.
bool drawablerange(double start, double end);


// Lays out the margins of g for a render on canvas (whose font is the
// graph's) and calls setscale. With keepaspect the plot area is narrowed on
// one axis, centred, so that both scales are equal. With notestrip the
// bottom margin holds a line more, for the note of texts left out.
void laygraph(grcontext& g, const QPainter& canvas, bool notestrip = false);
// The smaller of the left and top margins a layout of g starts from before
// its texts widen them: those asked for, else the few pixels at the
// bitmap's edge. A graph not laid out yet holds no margins of its own.
int startmargin(const grcontext& g);

// The axes draw some texts inside the plot area (tick labels of axes
// through the origin, ternary corner labels) after the objects: their
// places are kept free while the objects are drawn, and given back before
// the axes draw. So are the legend's entries on a graph without a frame,
// whose objects' texts may stand in the margins.
void reserveaxistexts(grcontext& g, const QPainter& canvas);
void releaseaxistexts(grcontext& g);

}  // namespace stelk
