// Fitting texts into a graph's render: the one place the layout, the
// legend and the text drawers share, so that none of them calls another
// for it. Here are the names shown side by side and their shortening, the
// ink shape of a text and its clashes with the texts already drawn and the
// pies it does not stand in, the count of texts a render leaves out, and
// where the legend's entries stand (which the layout sizes the top margin
// for, the text drawers keep clear, and the legend draws).
//
// A render starts the state these keep for it (its texts' sibling names,
// its pies, the names it left out) with starttextrender.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "graph/grcontext.h"
#include "platform/textroom.h"

class QFontMetricsF;
class QPainter;

namespace stelk {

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
    // The last answer: a name is shortened to several widths in turn
    // (fittingtext), and among hundreds of names that start alike each
    // answer goes over all of them.
    mutable QString lastname_;
    mutable int lastleast_ = -1;
    mutable std::vector<std::pair<int, int>> lastsharing_;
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
// The part every shortening of the text keeps (fittedtext): its padding
// and its first shortnamestart characters with the ellipsis; empty where
// the text is not shortened at all.
QString shortenedstart(const QString& text);

// The names a text object of g stands among: the texts of the other
// objects of its family (horizontal texts, turned texts, top labels, right
// labels), gathered once per render.
const grnames& textsiblings(const grcontext& g, otype kind);
// Starts a render of g: the names its texts stand among, the pies they
// keep off, the count of names left out and the values of its scale it
// shows are found afresh.
void starttextrender(grcontext& g);
// The values of g's scale (grtexts.h addtxtvalue) the render in progress
// shows, object indices ascending, once it chose them (chosen); while it
// looks for their room (looking), a value's drawer only says whether it
// found a place (found), drawing nothing.
struct scalevaluechoice {
    bool chosen = false;
    std::vector<int> shown;
    bool looking = false;
    bool found = false;
};
scalevaluechoice& scalevaluesofrender(const grcontext& g);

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
// window ties to their place) or point labels, which the render draws
// smaller rather than leave out (drawgraph, grrender.h).
void noteleftout(grcontext& g, int count, bool names = false);
// How many names and point labels the render of g in progress has left out
// so far.
int namesleftout(const grcontext& g);
// Counts a name the render in progress shows shortened where a smaller
// type would show it whole (a mosaic's heading): the render tries its
// smaller sizes for it as for a name left out, but no note counts it.
void noteshortened(grcontext& g);
int namesshortened(const grcontext& g);
// A text either stands wholly inside the disc of a pie (or rose) of
// sectors, as a value on its slice, or keeps off all of that pie's slices:
// the shape would cross the slices of a pie it does not stand inside.
bool crossessectors(const grcontext& g, const QPolygonF& shape);
// The least gap, in pixels, between the inks of two texts, so that two
// never read as one ("Core 5Core 7"): the drawer leaves out a text that
// comes nearer to one drawn before it, and the label placement (grrepel.h)
// keeps its labels' inks this far apart, so that every label it places is
// drawn where it was placed.
inline constexpr double textinkgap = 2.0;
// The shape would overlap a text already drawn in this render (its ink
// coming within textinkgap of that text's), the place kept for an axis
// text, or a pie it does not stand in (never outside a render).
bool textclashes(const grcontext& g, const QPolygonF& shape);
// ---- The legend's place ----------------------------------------------------

// Where the legend's entries stand: in columns of `rows` entries from the
// left margin, rows `pitch` pixels apart from 10 pixels below the top
// edge. The columns stand together, each as wide as its longest name,
// legendcolumngap before the next one's sample, so that a legend over a
// wide graph (one grown for its names) stands where the window shows its
// left part rather than spread across the whole width; where the names
// do not all fit whole into the width, the columns share it, the narrower
// ones keeping their names whole and the longer ones shortened alike.
// Columns hold four entries, or more where the texts would not fit the
// columns of four: the fewest that let every text show whole within 30 %
// of the height, else the most that height allows, or more, up to 45 %,
// where a text would otherwise find no room for even its shortened name.
// Over a graph of a fixed aspect without a frame (whose box may be sized
// to it) the legend may span the bitmap, stands centred, and takes up to
// 60 % of the height: the fewest rows that show every name whole, else the
// fewest that show every name at least shortened.
struct legendgrid {
    int rows = 4;
    double pitch = 12;
    double shift = 0;  // pixels the whole legend stands right of its place, to stand centred
    // Each column's anchor, pixels right of the first one's.
    std::vector<double> columns;
};
// Pixels from the end of a column's room for its names to the next
// column's anchor: the sample there (4 pixels left of it for a symbol)
// keeps clear of the longest name before it.
inline constexpr double legendcolumngap = 9;
// `height`: the bitmap's height to lay out for (its own when negative).
legendgrid laylegend(const grcontext& g, const QFontMetricsF& fm, double height = -1);
// The pixels from the bitmap's top edge to the foot of the legend's last
// row, with a gap under it (0 without a legend): the top margin it needs.
// `height` as for laylegend.
double legendneed(const grcontext& g, const QFontMetricsF& fm, double height = -1);
// Anchor (pixels) of entry i (1..n) of n entries on a grid laylegend laid.
QPointF legendanchor(const grcontext& g, int n, int i, const legendgrid& grid);
// Where each entry of the context's legend stands (its sample and its
// text as drawn), in pixels; none without a legend.
std::vector<QRectF> legendboxes(const grcontext& g, const QFontMetricsF& fm);
// The distance of the legend's rows in the font: 12 pixels, or a line of a
// font too tall for that; with the legend's names, also as far as their
// inks need to stay the gap between texts apart.
double legendpitch(const QFontMetricsF& fm);
double legendpitch(const QFontMetricsF& fm, const QStringList& names);
// The most of the bitmap's height a legend takes where its names find no
// room in less at the least text size: the plot keeps a fifth of it under
// an open legend (over a graph of a fixed aspect without a frame), else
// 30 %.
double legendmostshare(const grcontext& g);
// The room entry i (1..n) has for its text: from 15 pixels right of its
// anchor to legendcolumngap before the next column, or to 4 before the
// bitmap's edge in the last.
double legendtextroom(const grcontext& g, int n, int i, const legendgrid& grid);

}  // namespace stelk
