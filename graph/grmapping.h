// World-to-pixel mapping of a graph: the plot area, its margins and
// scales, and the pixel of a world point.
//
// The plot area is the bitmap less xmargin pixels on the left, ymargin on
// top, and the right and bottom margins below; pixel y grows downwards.
// With logx (logy) the drawers that honour it map an object's x (y) through
// safelog10 first.
#pragma once

#include <utility>

#include "graph/grcontext.h"

namespace stelk {

// The right and bottom margins in pixels: those the last render laid out,
// while the left and top ones (xmargin, ymargin) are still the ones it laid
// out; else (a margin was set since) the same as the left and top ones.
int rightmargin(const grcontext& g);
int bottommargin(const grcontext& g);

// width, height, scalex and scaley from the bitmap, the margins and the
// world range; an empty range leaves that axis's scale as it was (the
// render's layout; setscale, grscale.h, shows the range too).
void fitscale(grcontext& g);

// World point to pixel point, in place.
void topixel(const grcontext& g, double& x, double& y);
// The point lies outside the world range (edges are inside); a coordinate
// that is not a number is outside.
bool isoutside(const grcontext& g, double x, double y);
// Both ends of the segment lie beyond the same edge of the world range.
bool isoutsideline(const grcontext& g, double x1, double y1, double x2, double y2);
// log10(x) for x > 0, else NaN: no place on a log axis, so it is left out.
double safelog10(double x);

struct mantissaexp {
    double m = 0;
    int e = 0;
};
// x = m * 10^e with 1 <= |m| < 10 (by repeated scaling, as the grid needs
// it); zero and non-finite values give (0, 0).
mantissaexp mantexp(double x);
// Brings the two to the larger exponent by tenths of the smaller's mantissa,
// so that the ends of a range compare in one power of ten.
void alignexponents(mantissaexp& a, mantissaexp& b);
// 10^e evaluated in single precision and widened, as ranges and grid
// positions are computed (10^-1 gives 0.100000001490116).
double pow10single(int e);

// The range's end `at` (x start, x end, y start, y end) has the value `v`
// set there for a bound it is held at (holdbounds, grbounds.h), which
// nothing has changed since.
bool heldat(const grcontext& g, int at, double v);
// The part of the horizontal (vertical) axis's range that carries ticks and
// grid lines, in axis units: the range, without the strip beyond an end
// that holdbounds held at a bound and that nothing set since.
std::pair<double, double> tickspan(const grcontext& g, bool horizontal);

// A graph of a fixed aspect under a legend that spans the bitmap: the
// layout stands the two centred together as one block (the legend set
// lower where the graph leaves height to spare), and a note of texts left
// out takes a line of its own centred at the foot.
bool centredblock(const grcontext& g);

}  // namespace stelk
