// Text objects of a graph: horizontal texts tied to a world point (Txt
// starts at it, TxtRight ends at it, TxtCenter is centred on it), the
// rotated TxtRot, and the edge labels Toplabel and Rightlabel set in equal
// slots along the top and right edges of the plot area (layer 10, drawn
// after the axes): how they are added, which kind each is and where it
// stands. They are drawn by grtextdraw.h, after the label placement
// (grrepel.h) has placed the labels.
#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

// Adders. A coordinate equal to the missing value adds nothing.
void addtxt(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible);
void addtxtright(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible);
void addtxtcenter(grcontext& g, double x, double y, int tag, TColor colour, const QString& text, bool visible);
// A value that reads along lines drawn for the eye (a ring's value on a
// radar chart), with further places (world points, in order of
// preference) where it may stand instead of (x, y): the render takes the
// first of them, or a place just off the guides beside it, where the
// value's ink meets no guide, no data mark and no text drawn before it,
// so that the data never run through it at any size. The values of a
// graph so added are one scale, in order along it (a radar's rings from
// the centre out): where some find no clear place, the render shows every
// k-th of them, as an axis shows every k-th tick label, the smallest k at
// which all it shows have room, and needs no note for the others (the
// rings between read by their even steps); only where not one finds room
// are they counted in the graph's note.
// A value of a ring round `centre` (world), its places on its ring, stands
// just beyond its ring on the side away from the centre, and only where
// its middle lies nearer its own ring than any other: stepped freely off
// a ring where the rings lie closer than a line of text, a value once
// stood nearer the next ring than its own and read as the next ring's.
// Where no place is that near, the value is one of those the render
// leaves out by the even thinning above.
void addtxtvalue(grcontext& g, double x, double y, const std::vector<QPointF>& places, int tag, TColor colour,
                 const QString& text, std::optional<QPointF> centre = std::nullopt);
// The object is such a value of a scale.
bool scalevalue(const grobject& o);
// The object is a value of a ring; its rings' centre is (x2r, y2r).
bool ringvalue(const grobject& o);
// A name that identifies what it stands at (a biplot's variable at the tip
// of its arrow, a curve's series at its end, a sample's title over its
// column): a visible Txt, placed as point labels are (grrepel.h) but
// before them, and never left out for a label's sake: where it finds no
// place, the render draws its texts smaller (drawgraph) and the window's
// graph keeps the size that gives it one (forms/graphplace.h).
void addtxtname(grcontext& g, double x, double y, int tag, TColor colour, const QString& text);
// The Txt object is such a name.
bool txtname(const grobject& o);
// The name of an arrow drawn from (footx, footy) to its tip (x, y) (a
// biplot's variable): a name as addtxtname's whose leader line, where an
// arrow of nearly no length ends in a crowd, leaves the tip ahead of the
// arrow and off its line, so that it shows the arrow's way without
// reading as a longer arrow (grrepel.h).
void addtxtarrowname(grcontext& g, double footx, double footy, double x, double y, int tag, TColor colour,
                     const QString& text);
// The Txt object is such a name; its arrow starts at (x2r, y2r).
bool txtarrowname(const grobject& o);
// A point label whose place is sought from (x, y), a little off its mark
// (a ring's node name starts just outside its node, away from the ring),
// while the mark itself stands at (markx, marky): it reads as that mark's
// (no other mark stands nearer to it), and where it stands away from the
// mark its leader line runs to the mark's edge, not to (x, y) (grrepel.h).
void addtxtlabelof(grcontext& g, double markx, double marky, double x, double y, int tag, TColor colour,
                   const QString& text, bool visible);
// The Txt object is such a label; its mark stands at (x2r, y2r).
bool txtlabelof(const grobject& o);
// The world point a Txt object labels: its mark for such a label, else
// its anchor (x1r, y1r).
QPointF txtmark(const grobject& o);
// A name that stands beyond its point, outward in the direction `angle`
// (radians counter-clockwise from the x axis, on a graph of equal scales):
// the name at the end of a spoke or beside a round grid. Its box stands,
// by the corner nearest the centre, a little beyond the line through the
// point across that direction (centred on it straight above, below or
// beside the point), so that nothing within the circle through the point
// (the spokes, the rings, the grid) reaches the name at any size. The
// corner stands 3 pixels beyond the point, or r pixels where the caller
// set more in the text object (a value where data points may stand, which
// must clear their symbols).
void addtxtoutward(grcontext& g, double x, double y, double angle, int tag, TColor colour, const QString& text);
// The pixels (y down) by which the centre of such a text, w by h pixels,
// lies off its point; none for other texts.
QPointF outwardoffset(const grobject& o, double w, double h);
// A value centred in the box (left, bottom)-(right, top), a tile it
// stands in: drawn only where it fits wholly inside (a centred text whose
// x2, y2 hold the box's corner), else counted in the graph's note.
void addtxtin(grcontext& g, double left, double bottom, double right, double top, int tag, TColor colour,
              const QString& text);
// A name beside the band of marks it names (a mosaic's row): it ends at x,
// level with y, the middle of its band, and stays there, never led from
// elsewhere. Where the names of neighbouring bands take that room, the
// render draws its texts smaller, and at the least size leaves it out and
// counts it in its note: a window adds the names of its widest bands
// first, so that theirs are the names shown.
void addsidename(grcontext& g, double x, double y, int tag, TColor colour, const QString& text);
// A heading over a column of marks (a mosaic's column): the column runs
// from left to right (world x), its top at y; the heading stands on it, a
// few pixels above, within the column and headinggap short of the next
// one, so that two headings never read as one. It is set on one line where
// it fits, else wrapped onto lines at its blanks, else turned to read
// upward, centred over its column; only where none of these fits even at
// the least type is it shortened, still within its column. The render
// draws its texts smaller before it shortens a heading (namesshortened,
// grtextfit.h), and the range is widened above for it (padsymbols).
void addheading(grcontext& g, double left, double right, double y, int tag, TColor colour, const QString& text);
// The Txt object is such a heading; its column ends at x2.
bool heading(const grobject& o);
// Pixels a heading keeps from the next column's, and stands above its
// column's top.
inline constexpr double headinggap = 5;
inline constexpr double headingfoot = 3;
// The distance of a wrapped heading's lines: a line and the gap that keeps
// one line's descenders off the next one's capitals.
double headingpitch(const QFontMetricsF& fm);
// The most lines a heading is wrapped onto before it is turned.
inline constexpr int headinglines = 3;
// How a heading is set over a column `width` pixels wide with `most`
// pixels above it: its lines (one turned, or one or more level), whether
// it had to be shortened, and the pixels it reaches up from its foot.
struct headingset {
    QStringList lines;
    bool turned = false;
    bool shortened = false;
    double up = 0;
};
class grnames;
headingset setheading(const QFontMetricsF& fm, const QString& text, double width, double most,
                      const grnames* siblings = nullptr);
// A turned text: pin 0 moves it off its point by the text's height; any
// other pin centres it on its point along its line.
void addtxtrot(grcontext& g, double x, double y, int tag, int pin, TColor colour, const QString& text);
// position: slot position (i - 0.5 is the middle of slot i); lastslot: number of slots - 1.
void addtoplabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text);
void addrightlabel(grcontext& g, double position, double lastslot, int tag, TColor colour, const QString& text);

// A name that stands in a column beside the plot, in the right margin,
// tied by a leader line to the point (x, y) it names (a curve's end where
// many curves end in a crowd): an edge label of its own kind. The names of
// a graph's column stand one a line, in the order of their points' heights
// and each as near its point's height as the column allows, within the
// plot area's height; the leaders are exchanged between names where two
// would cross, and each ends short of its name's line, so it runs through
// no other name. Where the plot area's height holds fewer lines than
// names, those the column cannot hold are counted as names left out (the
// render then draws its texts smaller, and the window keeps the least size
// that gives them room: leastsizefornames, forms/graphplace.h).
void addcolumnname(grcontext& g, double x, double y, TColor colour, const QString& text);
// The object is such a name.
bool columnname(const grobject& o);
// The pixels between the plot area's right edge and the column's names,
// which the leaders cross; the layout gives the right margin that room
// before the widest name.
inline constexpr double columnleaderroom = 12;

// The pixels a turned text object reaches from its anchor, as the
// turned-text drawer places it at the graph's rotation: left, right, up and
// down.
std::array<double, 4> turnedreach(const grcontext& g, const grobject& o, const QFontMetricsF& fm);

}  // namespace stelk
