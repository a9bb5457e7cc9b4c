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

// CIELAB coordinates (CIE 1976, D65 white) of an sRGB colour laid over
// white at its opacity, as a reader sees it on the page.
struct labcolour {
    double L = 100, a = 0, b = 0;
};
labcolour cielab(TColor c);
// The CIE 1976 colour difference (Delta E) of two colours laid over white.
double colourdifference(TColor c1, TColor c2);

// The CIEDE2000 colour difference (Delta E 00; Sharma, Wu and Dalal 2005)
// of two colours laid over white: it weighs lightness, chroma and hue as
// the eye does, where the 1976 difference counts saturated blues and
// yellows far apart that a reader finds alike.
double colourdifference2000(TColor c1, TColor c2);

// Two series whose colours lie at least this far apart (Delta E) are told
// apart at a glance; closer ones need a symbol or a dash of their own too.
inline constexpr double distinctcolours = 20;
// Lines a pixel wide show less of their colour than a swatch: two lines of
// one dash keep this far apart in Delta E 00 too.
inline constexpr double distinctlines = 15;
// A thin line or outline lighter than this (L*) can hardly be followed
// on white, least of all through a bundle of lines: yellow, pink, light
// tints, the light end of the viridis map.
inline constexpr double palelightness = 70;
bool paleonwhite(TColor c);

// How each of n series is drawn from the palette `scheme`: its colour,
// and a round (0 for the first) that the window shows by a dash or a
// symbol of its own. A series keeps the palette's colour for it where that
// colour is clearly different from those of the series before it; the
// others take lighter and darker shades of the colours taken that stay
// clearly different from every colour taken, and only beyond those the
// palette's colours again in a later round. Fills may take pale tints;
// lines, outlines and symbols never: a palette colour too pale for a line
// is darkened until it shows, and their shades stay dark enough too. Lines
// take the palettes that sample a scale (viridis, greys) only as far as it
// stays dark enough to see.
struct serieslook {
    TColor colour = 0xFF000000u;
    int round = 0;
};
std::vector<serieslook> strokedseries(int n, int scheme);
std::vector<serieslook> filledseries(int n, int scheme);
// The dash of a line series in a round (solid in the first); six rounds
// have dashes of their own.
dashstyle seriesdash(int round);
// The point symbol of a series of dots in a round (a dot in the first):
// filled and open shapes that read apart at a legend's size.
otype seriessymbol(int round);

}  // namespace stelk
