// Colour schemes: the continuous gradients that map a value between the
// context's colour-scale limits to a colour, the discrete palettes for group
// colours, and the grey of a colour's mean brightness. Every colour made
// here is opaque.
#pragma once

#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// Captions of the gradients (colorscheme 0..5) and palettes (0..3), in
// the order of their numbers.
extern const char* const gradientnames[6];
extern const char* const palettenames[4];

// The 256-entry viridis map, red, green, blue in 0..1.
extern const double viridis[256][3];

// Colour of a value under the context's gradient (colorscheme,
// colorscalemin/max, invertgradient); MISSING gives white.
TColor gradientcolor(const grcontext& g, double value);
// Writes entries 0..n-1 of colours (which must hold n entries) with the
// palette `scheme`; nothing for n <= 0 or an unknown scheme.
void getpalette(TColor* colours, int n, int scheme);
// Convenience: the palette as a vector of n colours (empty for an unknown
// scheme).
std::vector<TColor> getpalette(int n, int scheme);
// Opaque grey of the colour's mean brightness.
TColor graycolor(TColor c);

}  // namespace stelk
