// The drawing shared by the windows that plot compositions in the ternary
// triangle (the ternary plot, the grain size triangle): the triangle with
// its percentage grid, and the two colour-mapped maps over it, a spline
// through the values of a fourth column (trigrid) and the kernel density of
// the points (tridensity). The numbers come from numlib/ternarygrid.h.
//
// Both maps are one Matrix object of layer 0 over x 0..1, y 0..sqrt(3)/2,
// clipped to the triangle and smoothed, with its value range written into
// the graph's colour scale. A map keeps its grid in a cache owned by the
// window: a re-plot with the same points reuses it.
#pragma once

#include <vector>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

namespace stelk {

struct Tmyarray;

// The triangle (black) and either the 50 % lines or, with finegrid, the
// 10 % grid (grey), with their percentage texts.
void addternaryframe(grcontext& g, bool finegrid);
// The apex's name stands on y = 0.9, a little above the apex (graxes.h):
// a range from the base (y = 0) up to there keeps around the triangle
// only the room its texts take in pixels (the corner names and the
// percentages under the base lie in the margins the layout gives them),
// so that the triangle with its names stands in the middle of its box.
// Point labels near the base take the room in the margins around it
// (grplacemarks.h labelroom).
inline constexpr double ternarytoproom = 0.9;

// A graph set up for a ternary diagram: the triangle's sides are its
// axes (no frame), drawn equilateral whatever the box's shape (equal
// scales) and filling it: the margins need only hold the corner names and
// the keys, which the render widens them for. For a graph made afresh.
void startternary(grcontext& g);
// The range of the triangle with its names: x 0..1, y from the base to the
// apex's name.
void setternaryrange(grcontext& g);

// What a map computed for one set of points.
struct Tternarymapcache {
    std::vector<double> key;  // the points (and values) it was computed for
    bool valid = false;
    bool failed = false;  // the spline system was singular: no map
    int M2 = 0;           // distinct points of a spline map
    TarrayDD grid;
    double lo = 0, hi = 0;  // value range of the map
};

// The refusal of a spline map whose points lie on one line.
inline constexpr const char* ternaryonelinemessage =
    "The compositions lie on one straight line in the triangle (for example, mixtures of only two end members, or "
    "one part at the same share in every row): a gridded map needs points that spread over an area. Show the fourth "
    "column as bubbles, or add rows off that line.";

// Gridded map of the values z at the points (x, y) (slots 1..n): coincident
// points merged, spline, nodes clamped into the range of z. Returns the
// number of distinct points; with fewer than 3 it shows "Need at least 3
// unique points for gridding" and adds no map. With three or more distinct
// points the spline's system is singular only when they lie on one straight
// line (its linear term is then undefined): it shows ternaryonelinemessage,
// once for those points, and adds no map either.
int trigrid(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayD& z, Tternarymapcache& cache);
// The same from a block: the rows whose four values are present, columns 1
// to 3 the composition (rows whose composition sums to 0 are left out) and
// column 4 the value.
int trigrid(grcontext& g, const Tmyarray& data, Tternarymapcache& cache);

// Density map of the points (x, y) (slots 1..n).
void tridensity(grcontext& g, const TarrayD& x, const TarrayD& y, Tternarymapcache& cache);
// The same from a block: the rows whose columns 1 to 3 are present and do
// not sum to 0.
void tridensity(grcontext& g, const Tmyarray& data, Tternarymapcache& cache);

}  // namespace stelk
