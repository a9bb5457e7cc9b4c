// What a render lays out before it draws, so that a graph reads as a
// figure: margins as wide as the texts around the plot area need (tick
// labels, axis titles, category labels, the legend, the colour scale and
// the size key), each side its own, so that the figure fills its bitmap;
// equal scales on both axes for graphs that ask for them; names shortened
// in their middle where even the widest margin cannot hold them; and a
// record of every text drawn with the region it had to stay in, and of the
// texts left out for want of room.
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

class QFontMetricsF;
class QPainter;

namespace stelk {

// A world range a graph can be drawn on: finite ends, start below end, and a
// span that neither overflows nor is too narrow for a pixel scale.
bool drawablerange(double start, double end);

// The names shown side by side in one place (the entries of a legend, the
// labels of an axis, the texts of a graph): a name shortened to fit must
// still tell its item from every other one of them.
class grnames {
public:
    grnames() = default;
    explicit grnames(const QStringList& names);
    // For each other name that starts with the same `least` characters as
    // `name` (least counted on the name): how many characters the two share
    // at their start and at their end.
    std::vector<std::pair<int, int>> sharing(const QString& name, int least) const;

private:
    QStringList sorted_;  // distinct, trimmed, in sort order
};

// A shortened name keeps at least this many characters before its ellipsis.
inline constexpr int shortnamestart = 8;

// The text as it fits into `width` pixels: whole; or shortened in its
// middle, its start (at least shortnamestart characters) and its end around
// an ellipsis, keeping enough of both that no other name of `siblings`
// starts and ends alike, so that two names never shorten to the same text;
// empty when not even that fits. The end kept is the name's last word or
// words where they fit, else a part of its last characters. Blanks around
// the text (padding) are kept.
QString fittedtext(const QFontMetricsF& fm, const QString& text, double width, const grnames& siblings = grnames());

// The names a text object of g stands among: the texts of the other
// objects of its family (horizontal texts, turned texts, top labels, right
// labels), gathered once per render.
const grnames& textsiblings(const grcontext& g, otype kind);

// Lays out the margins of g for a render on canvas (whose font is the
// graph's) and calls setscale. With keepaspect the plot area is narrowed on
// one axis, centred, so that both scales are equal. With notestrip the
// bottom margin holds a line more, for the note of texts left out.
void laygraph(grcontext& g, const QPainter& canvas, bool notestrip = false);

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
// Counts texts the render in progress leaves out for want of room (never
// outside a render); names: they are names that identify something (legend
// entries, category names, edge labels, turned names, titles, names a
// window ties to their place), which the render draws smaller rather than
// leave out (drawgraph, grrender.h).
void noteleftout(grcontext& g, int count, bool names = false);
// How many names that identify something the render of g in progress has
// left out so far.
int namesleftout(const grcontext& g);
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
// the axes draw. So are the legend's entries on a graph without a frame,
// whose objects' texts may stand in the margins.
void reserveaxistexts(grcontext& g, const QPainter& canvas);
void releaseaxistexts(grcontext& g);

}  // namespace stelk
