// Fitting of a graph's world range to its objects, and the range a window
// sets, widened for the symbols and names at its ends (the mapping of world
// points to pixels is in grmapping.h).
#pragma once

#include <array>
#include <utility>

#include "graph/grcontext.h"

class QFontMetricsF;

namespace stelk {

// width, height, scalex and scaley from the bitmap, the margins and the
// world range (fitscale, grmapping.h); an empty range leaves that axis's
// scale as it was. Shows the range in the preferences window.
void setscale(grcontext& g);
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

}  // namespace stelk
