// Where the axis texts that stand inside the plot area stand: the tick
// labels of axes through the origin, which keep off the marks of the data,
// and the corner names of a ternary plot. The label placement keeps its
// labels off them (grrepel.h); the axes draw them (graxesdraw.h).
#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

// Where the three corner labels of a ternary plot stand. They follow the
// triangle's corners, (0, 0), (1, 0) and the apex near (0.5, 0.9): on the
// range 0..1 these are the plot area's corners, and a window that widens
// the range or keeps equal scales keeps its labels at the triangle. A base
// corner's name stands under the base beside its corner, ending at it
// (left) or starting at it (right), a long one on up to three lines one
// under the other; each line is shortened to the room beside its corner.
struct cornerlabel {
    QString text;
    double left, top;
    int corner;  // 0 the apex (centred), 1 the left corner (ends there), 2 the right one
};
std::vector<cornerlabel> cornerlabels(const grcontext& g, const QFontMetricsF& fm);

// A tick label of an axis through the origin, where it stands.
struct centredlabel {
    QString text;
    QRectF box;
    bool horizontal = true;  // of the horizontal axis
};

// Two inks more than two pixels apart, so that they never read as one.
inline bool inksapart(const QRectF& a, const QRectF& b) { return !a.adjusted(-2.5, -2.5, 2.5, 2.5).intersects(b); }

// The tick labels of axes through the origin, beside their ticks: under
// the horizontal axis and left of the vertical one, where a reader looks
// for them. A label is never moved to the far side of its axis: there it
// stands among the points and reads as one of their labels. Where a point
// or a line of the data lies at its place the label is left out (its tick
// mark stays, and the neighbouring labels give the scale), as one hidden
// under the points could not be read. Its place is clear where no mark of
// the data comes within half a line of it: a number as near to a point as
// its label would stand reads as that point's label. The labels of the
// points keep off the tick labels (grrepel.h), never the other way round.
std::vector<centredlabel> centredticklabels(const grcontext& g, const QFontMetricsF& fm);

// Chooses, for the layout as it stands, which axes through the origin keep
// their numbers beside them: one that would show fewer than a third of
// its numbers, or fewer than two, for the points over it sets them along the
// frame's edge (and keeps them there for the rest of the render).
void choosecentredscales(grcontext& g, const QFontMetricsF& fm);
// The boxes of the axis texts that stand inside the plot area, where
// labels must keep clear of them: the tick labels of axes through the
// origin and the corner labels of a ternary plot.
std::vector<QRectF> axistextsinplot(const grcontext& g, const QFontMetricsF& fm);
// The boxes of the tick labels of axes through the origin, each reaching
// half a line further along its axis: a label standing in the row of the
// numbers that near one of them reads as one of them.
std::vector<QRectF> axisnumberreach(const grcontext& g, const QFontMetricsF& fm);

}  // namespace stelk
