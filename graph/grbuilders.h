// Point, series and label builders: turn the columns a window has read into
// drawing objects in one call. They only append objects; they draw nothing,
// change no field of the context and do not rescale.
//
// Conventions: value arrays are indexed from 1 (slot 0 unused) and visited
// for rows 1 .. length - 1; where two arrays go together the x array sets
// the count. Per-row string lists (symbols, labels) are indexed from 0, so
// row i goes with entry i - 1 (a list that stops short gives ""); colour
// arrays are indexed like the values. A row whose value, or either value of
// a pair, is the missing value adds nothing, and rows never shift against
// their list entries. `swap` exchanges the horizontal and vertical
// coordinates of everything a builder adds. Series positions: value i
// stands at start + i - 1.
#pragma once

#include <string>
#include <vector>

#include <QPointF>
#include <QString>
#include <QStringList>

#include "graph/grcontext.h"

namespace stelk {

// What a row's symbol name draws: a symbol kind, its row's name, a picture
// slot, or nothing.
struct symboluse {
    enum { none, kind, label, image } what = none;
    int index = 0;  // symbol index or picture slot
};
symboluse resolvesymbol(const QString& symbol);
// addsymbol with the name resolved before: a plot that adds its rows in
// another order than the sheet's (sorted by value) resolves their names in
// row order first, as reading hundreds of thousands of names out of order
// waits on memory at every row. `label` is read only for "Label text".
void addsymbol(grcontext& g, double x, double y, int layer, symboluse use, const QString& label, TColor colour);

// The symbols of rows given as the sheet's texts (row i - 1 of the list for
// row i), resolved in row order on all cores. Most rows share their symbol
// with the row before: a run of rows with one symbol is looked up once,
// without making a QString of every row's text.
std::vector<symboluse> resolvesymbols(const std::vector<std::string>& symbols);
// The entry of row i (from 1) of a list resolvesymbols made; nothing for a
// row past its end.
inline symboluse symbolofrow(const std::vector<symboluse>& uses, std::size_t row) {
    return row >= 1 && row <= uses.size() ? uses[row - 1] : symboluse{};
}

// One object chosen by the symbol name: the sixteen symbol names give their
// point symbol, "Label text" a TxtCenter with `label`, "Image 1".."Image 8"
// an image of that slot; any other name adds nothing.
void addsymbol(grcontext& g, double x, double y, int layer, const QString& symbol, const QString& label,
               TColor colour);

void plotsymbols(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, const QStringList& symbols,
                 const QStringList& labels, const TarrayCol& colours, bool swap);
// plotsymbols with the rows' symbols resolved (resolvesymbols) and their
// names as the sheet's texts: a name becomes a QString only where its row's
// symbol shows it.
void plotsymbols(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, const std::vector<symboluse>& uses,
                 const std::vector<std::string>& labels, const TarrayCol& colours, bool swap);
// Symbols of a series at start + i - 1, layer 2, one colour.
void plotrowsymbols(grcontext& g, const TarrayD& values, const QStringList& symbols, const QStringList& labels,
                    int start, TColor colour, bool swap);
// The same with the rows' symbols resolved and their names as the sheet's texts.
void plotrowsymbols(grcontext& g, const TarrayD& values, const std::vector<symboluse>& uses,
                    const std::vector<std::string>& labels, int start, TColor colour, bool swap);
// Dots of a series, layer 2.
void plotseries(grcontext& g, const TarrayD& values, int start, TColor colour, bool swap);
// Dots of pairs, layer 2.
void plotxy(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, bool swap);
// Txt labels at pairs, layer 2; stored even when not visible.
void plotlabels(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, const QStringList& labels,
                bool visible, bool swap);
// As plotlabels with the text of row i taken from labels[offset + i - 1].
void plotlabelsoffset(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, const QStringList& labels,
                      int offset, bool visible, bool swap);
// Lines joining the present values in order (gaps are bridged), layer 1.
void plotlines(grcontext& g, const TarrayD& values, int start, TColor colour, dashstyle style, bool swap,
               double width);
// A staircase: a tread per value and a riser to the next one, layer 1.
void plotsteps(grcontext& g, const TarrayD& values, double start, TColor colour, bool swap);
// A stem from zero to each value, layer 1.
void plotstems(grcontext& g, const TarrayD& values, double start, TColor colour, bool swap);
// Bars in slice k of m of the band of width 0.5 around each row's position,
// from 0 to the value, in the row's colour, layer 1. Nothing when m < 1.
void plotbars(grcontext& g, const TarrayD& values, double start, int k, int m, const TarrayCol& colours,
              bool horizontal);
// A translucent filled polygon without outline through the points (the
// bands and areas of fits and series); width is the polygon's pen width.
void addshade(grcontext& g, std::vector<double> px, std::vector<double> py, int layer, TColor colour,
              double width = 0);
// One Polyline through the present pairs (an empty one when none is present).
void addpolyline(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, TColor colour, dashstyle style,
                 bool swap, double width);
// The same line kept to the rectangle [xmin, xmax] x [ymin, ymax]: one
// Polyline for each run of it inside, ending where it crosses the edge (the
// point there interpolated), so that a curve which leaves the ranges shown
// ends at the frame instead of running on far beyond it. Nothing when no
// part of it lies inside.
void addpolylinewithin(grcontext& g, const TarrayD& x, const TarrayD& y, double xmin, double xmax, double ymin,
                       double ymax, int layer, TColor colour, dashstyle style, double width);
// A translucent filled area between the curve through the present pairs and
// the zero line of the other axis; nothing when no pair is present.
void addsilhouettexy(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, TColor colour, bool swap);
// The same for a series with value i at position i.
void addsilhouette(grcontext& g, const TarrayD& values, int layer, TColor colour, bool swap);

// Filled shapes of `series` series laid over one another (a radar's
// polygons, silhouettes, hulls, ellipses; their indices in the object list)
// stay told apart: each keeps an outline in its own colour (and dash, which
// the caller gives it), and beyond fewoverlays series the fills go, as
// overlapping translucent fills merge into one mass in which no series can
// be followed.
inline constexpr std::size_t fewoverlays = 3;
void keepoverlaysapart(grcontext& g, const std::vector<std::size_t>& shapes, std::size_t series);
// A biplot's arrow: a line from the origin to (u, v) in `line` colour, and
// the variable's name at its tip in `text` colour, a name never left out
// for the points' labels (addtxtname, grtexts.h).
void addbiplotarrow(grcontext& g, double u, double v, int layer, TColor line, TColor text, const QString& name);
// The factor that makes a biplot's arrows (from the origin to (u, v))
// reach `fill` of the way from the origin to the edge of the points (x, y,
// rows 1 ..; missing values left out): each side of each axis is taken
// apart, and the factor is the least that brings an arrow's tip to that
// share of the points' reach on its side. Arrows of correlations (at most
// 1 long) among scores several units across would otherwise crowd the
// middle, their names over each other and over the points there. 1 where
// no side has both points and arrows.
double arrowfill(const TarrayD& x, const TarrayD& y, const std::vector<QPointF>& arrows, double fill = 0.75);
// The same factor for arrows drawn into a plot whose range is
// [xlo, xhi] x [ylo, yhi] (holding the origin): the arrows reach `fill` of
// the way to the plot's edge on the side where they have least room, as
// they fill the plot when it is drawn, not only the points' extent. A
// plot's range reaches past its points, unevenly on the four sides (the
// rounding of its ends, the room its names take); arrows scaled to the
// points alone fall short where one side's points lie near the origin,
// and their names crowd the middle. 1 where no side has both room and
// arrows.
double arrowfillrange(double xlo, double xhi, double ylo, double yhi, const std::vector<QPointF>& arrows,
                      double fill = 0.75);
// The factor for arrows drawn into a plot of that range spanning `width` x
// `height` pixels, as an ordination is drawn with equal units along both
// axes: the axis with more pixels to its unit widens about its centre
// until both have the same, and the arrows fill that range. Arrows of
// correlations that lean towards a side where the points end near the
// origin would otherwise stay short beside points that reach far along
// the other axis. arrowfillrange where a size is not positive.
double arrowfillisometric(double xlo, double xhi, double ylo, double yhi, double width, double height,
                          const std::vector<QPointF>& arrows, double fill = 0.75);

}  // namespace stelk
