// The values the quantity on each axis can take, where a window knows them
// (a time's 0, a probability's 0 and 1), and the range that keeps to them.
#pragma once

#include <limits>

namespace stelk {

struct grcontext;

struct axisbounds {
    double xlo = -std::numeric_limits<double>::infinity();
    double xhi = std::numeric_limits<double>::infinity();
    double ylo = -std::numeric_limits<double>::infinity();
    double yhi = std::numeric_limits<double>::infinity();
};

// Holds the range autoscale fitted within the bounds, so that no value the
// quantity cannot take is shown as possible (a survival that never falls
// opened to 0.9 and 1.1): an axis bounded at both ends shows the whole
// interval, as a probability reads against its whole scale; one bounded at
// one end is cut there. Objects beyond a bound still show. An end held at
// its bound keeps the bound's tick, and the range reaches a narrow strip
// beyond it that carries no tick (padheld): a curve along the bound (a
// survival of 1 that never falls, one that falls to 0) would else be drawn
// on the frame's line and read as the frame. The ends held count as the
// window's own, which the render's padding for symbols keeps.
void holdbounds(grcontext& g, const axisbounds& b);

// Sets the strip beyond each end held at a bound, and still where
// holdbounds or the last render set it, for the plot's present size: a
// twenty-fifth of the span and at least 5 pixels. The render calls it once
// its margins are laid out.
void padheld(grcontext& g);

}  // namespace stelk
