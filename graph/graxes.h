// Tick layout and where the axes of a graph stand.
//
// niceticks lays a row of ticks at whole multiples of a simple step over a
// range; it is a free routine so that windows drawing their own axes (radar
// charts, 3D plots) use the same rule. The axes are drawn by drawaxes
// (graxesdraw.h); where their texts inside the plot area stand is in
// graxistexts.h.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

// Lays out a tick row over [min, max] with `count` wanted ticks. Ticks are
// tickfirst, tickfirst + tickstep, ... while below ticklast (a tick equal to
// ticklast is not part of the row). tickerr is 1 when no row was laid out
// (min > max or count < 2); tickdecimals, tickexp and tickwide are then left
// as they were. Otherwise tickdecimals is the most decimals any label inside
// [min, max] needs, tickexp says the labels need exponents (only when every
// label after the first exponent label has one), tickwide that they need none
// and the row spans 1000 or more.
void niceticks(double min, double max, int count, double& tickfirst, double& tickstep, double& ticklast,
               int& tickerr, int& tickdecimals, bool& tickexp, bool& tickwide);

struct tickrow {
    double first = 0, step = 0, last = 0;
    int err = 0, decimals = 0;
    bool exp = false, wide = false;
};
tickrow niceticks(double min, double max, int count);

// Label text of tick value v in the row's format: exponent notation with
// decimals + 1 significant digits (at least 2; "2.0E+04"), fixed without
// decimals for a wide row, else fixed with exactly `decimals` decimals
// (never "-0"). Uses the current decimal mark.
QString ticklabel(double v, int decimals, bool exp, bool wide);
// Label of a logarithmic tick: base^v. Values of 1 and above get `decimals`
// decimals; smaller ones as many as they need to show (10^-1 is "0.1").
QString logticklabel(double base, double v, int decimals);
// Fixed notation: v rounded to at most 7 significant digits and to
// `decimals` decimals, padded with zeros; more than 7 integer digits give
// the general format with 7 digits. No minus sign on a value that rounds to 0.
QString fixedlabel(double v, int decimals);

// One labelled tick of a scale drawn apart from the axes (a colour key):
// its value and its label.
struct scaletick {
    double value = 0;
    QString label;
};
// The ticks of such a scale over [min, max], numbered as an axis is: the row
// of niceticks for `count` wanted ticks (a step of 1.5 or 7.5 times a power
// of ten giving way to the next of 1, 2 and 5), its labels in one format, made
// coarser (1, 2 and 5 times a power of ten) while neighbouring ticks would
// stand closer than `apart` pixels on a scale `pixels` long, as long as two
// ticks remain. An end within a millionth of the span from zero is zero
// (a density that falls to 1E-19 is numbered from 0), and zero is written
// "0" whatever the row's format. Empty when the range is empty or not
// finite.
std::vector<scaletick> scaleticks(double min, double max, int count, double pixels, double apart);

// One labelled tick of a numeric axis: its world value, its pixel position
// along the axis (x for the horizontal axis, y for the vertical one) and its
// label.
struct axistick {
    double value = 0;
    double pixel = 0;
    QString label;
};
// The ticks the axes draw on the horizontal (vertical) axis of g: the row of
// niceticks for the wanted count, and while two of its labels would touch at
// the graph's scale, rows of coarser steps (1, 2 and 5 times a power of
// ten) until they do not. fm measures the labels in the graph's font.
std::vector<axistick> axisticks(const grcontext& g, bool horizontal, const QFontMetricsF& fm);
// Whether the axes draw numeric ticks (and the title) on the horizontal or
// the vertical axis (category labels and switched-off axes have none).
bool horizontalticksshown(const grcontext& g);
bool verticalticksshown(const grcontext& g);
// Where axes through the origin stand, in pixels right of the plot area's
// left edge (originx) and above its bottom edge (originy): at zero where the
// range holds it, else along the left and bottom edges as usual axes stand,
// so that an axis and its numbers never fall outside the plot.
double originx(const grcontext& g);
double originy(const grcontext& g);
// Whether the numbers of the horizontal (vertical) axis stand beside an
// axis through the origin. Where a cloud of points covers that axis the
// layout sets them along the frame's edge instead, as an axis without
// centred axes stands, and the line through the origin stays as a guide.
bool centredscale(const grcontext& g, bool horizontal);
// Whether a category's label is the number of its own place (the i-th of
// the list reads "i"): such numbers are thinned as ticks are, not counted
// as labels left out.
bool placenumber(const QString& name, int index);
// Pixel point of a world point (a corner of the ternary triangle).
QPointF ternarycorner(const grcontext& g, double x, double y);
// The top of the line of a ternary apex's name, in a font th pixels high:
// just above y = 0.9, and on a small triangle at least 8 pixels above the
// apex.
double ternaryapexnametop(const grcontext& g, double th);
// The lines of the name of a ternary base corner (the right one's, or
// the left one's), set beside its corner under the base: one line where
// the two names fit beside a triangle about two thirds of the box's
// shorter side across, else, within this name's share of that room, the
// narrowest wrapping at its blanks onto up to three lines (a line no wider
// than the name needs), else one line (shortened to its room where it is
// drawn).
QStringList ternarycornerlines(const grcontext& g, const QFontMetricsF& fm, bool right);

// The world values at which the render draws grid lines (drawgrid, grrender.h) in each direction.
std::vector<double> gridvaluesx(const grcontext& g);
std::vector<double> gridvaluesy(const grcontext& g);

}  // namespace stelk
