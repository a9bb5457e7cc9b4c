// World-to-pixel mapping of a graph and fitting of its world range.
//
// The plot area is the bitmap less xmargin pixels on the left, ymargin on
// top, and the right and bottom margins below; pixel y grows downwards.
// With logx (logy) the drawers that honour it map an object's x (y) through
// safelog10 first.
#pragma once

#include <array>
#include <utility>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

// The right and bottom margins in pixels: those the last render laid out,
// while the left and top ones (xmargin, ymargin) are still the ones it laid
// out; else (a margin was set since) the same as the left and top ones.
int rightmargin(const grcontext& g);
int bottommargin(const grcontext& g);

// width, height, scalex and scaley from the bitmap, the margins and the
// world range; an empty range leaves that axis's scale as it was. Shows the
// range in the preferences window.
void setscale(grcontext& g);
// The same without showing the range (the render's layout, which runs
// while the decimal mark is the point).
void fitscale(grcontext& g);
// Fits the world range to all objects: with xflag (yflag) that axis is
// rounded to whole mantissas or padded by 10 %, else it is the exact extent;
// then both are widened as padsymbols says.
// Non-finite coordinates are ignored; an axis whose objects all share one
// value is padded so that the graph shows them. No objects: nothing changes.
void autoscale(grcontext& g, bool xflag, bool yflag);
// Widens the fitted range of one axis (y with `vertical`, else x) so that
// the values from lo to hi (in axis units: logarithms on a log axis) stand
// clear of the frame by a twenty-fifth of their extent: a rounded range
// ends on the data wherever their end is a round number (a whole minimum is
// its own rounded end), and a curve or bar along that end would be drawn on
// the frame's line and read as the frame. The other axis keeps its range;
// ends already that far out stay where they are. With `fromzero` the
// values are bars standing on 0: an end of theirs at 0 is their baseline,
// which stays where the range puts it (on the frame when the range starts
// or ends at 0), and only the ends they reach away from it get the room.
void keepclearofframe(grcontext& g, bool vertical, double lo, double hi, bool fromzero = false);
// The objects kept clear of the frame along the axes asked for (clearx,
// cleary), as keepclearofframe does with their extent on each.
void clearofframe(grcontext& g, bool clearx, bool cleary, bool fromzero = false);
// autoscale(g, xflag, yflag), then clearofframe.
void autoscaleclear(grcontext& g, bool xflag, bool yflag, bool clearx, bool cleary, bool fromzero = false);
// Sets the range a window chooses in place of the fitted one (a rank axis
// from 0 to one past the last rank, a mosaic's square) and lets the render
// widen it as it widens a fitted range, so that the symbols and the names
// at its ends show whole.
void fitrange(grcontext& g, double x0, double x1, double y0, double y1);
// The pixels a drawn mark reaches from its centre along x and y: point
// symbols (as sized by symbolsize, all dots under pointsymbols) and bubbles
// whose radius is in pixels; 0 for every other object.
std::pair<double, double> pixelreach(const grcontext& g, const grobject& o);
// Widens the ends of the range that autoscale set (and that nothing set
// since) so that the point symbols and the bubbles sized in pixels whose
// centres lie near them show whole inside the plot area at the graph's
// present plot size; the render calls it once its margins are laid out.
// With the graph font's metrics, the turned texts (the names at a tree's
// tips) are kept whole too, each reaching from its anchor on the side it
// is turned to, up to a share of the plot. Curves (lines and polylines)
// keep a few pixels off the frame's top and foot, and off its left or
// right side only where they run up or down beside it: a series that meets
// a side at an angle still starts or ends there.
void padsymbols(grcontext& g, const QFontMetricsF* fm = nullptr);
// The pixels a turned text object reaches from its anchor, as the
// turned-text drawer places it at the graph's rotation: left, right, up and
// down.
std::array<double, 4> turnedreach(const grcontext& g, const grobject& o, const QFontMetricsF& fm);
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
// 10^e evaluated in single precision and widened, as ranges and grid
// positions are computed (10^-1 gives 0.100000001490116).
double pow10single(int e);

}  // namespace stelk
