// Point symbols: the sixteen shapes that mark single data points, their
// names in the data sheet's symbol column, one adder and one drawer per
// shape.
//
// Index order (symbolname/symbolindex) is the order of the sheet's symbol
// vocabulary: index i is the kind i + 1 for i = 0..11 and i + 12 for
// i = 12..15 (Filledtri .. Filldiamond are kinds 24..27).
#pragma once

#include <QString>
#include <utility>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

inline constexpr int symbolcount = 16;

// Name of symbol index 0..15 ("Dot" .. "Fill diamond"); "" for any other index.
QString symbolname(int index);
// Index of a name, compared letter for letter; 0 ("Dot") for anything else.
int symbolindex(const QString& name);
// Kind of symbol index 0..15 (Dot for any other index).
otype symbolkind(int index);
// The kind is one of the sixteen point-symbol kinds.
bool issymbolkind(otype kind);
// The pixels a drawn mark reaches from its centre along x and y: point
// symbols (as sized by symbolsize, all dots under pointsymbols) and bubbles
// whose radius is in pixels; 0 for every other object.
std::pair<double, double> pixelreach(const grcontext& g, const grobject& o);
// The width of the outline a symbol of the kind is drawn with: 1 pixel for
// the outlined shapes and the crosses, none for the filled ones.
double symbolstroke(otype kind);

// Adders: a symbol object at world (x, y) in layer `layer`. A coordinate
// equal to the missing value adds nothing.
void addsymbolkind(grcontext& g, otype kind, double x, double y, int layer, TColor colour);
void adddot(grcontext& g, double x, double y, int layer, TColor colour);
void addcross(grcontext& g, double x, double y, int layer, TColor colour);
void addsquare(grcontext& g, double x, double y, int layer, TColor colour);
void addcrossx(grcontext& g, double x, double y, int layer, TColor colour);
void addtriangle(grcontext& g, double x, double y, int layer, TColor colour);
void addcircle(grcontext& g, double x, double y, int layer, TColor colour);
void adddiamond(grcontext& g, double x, double y, int layer, TColor colour);
void addlinesymbol(grcontext& g, double x, double y, int layer, TColor colour);
void addbar(grcontext& g, double x, double y, int layer, TColor colour);
void addfilledsq(grcontext& g, double x, double y, int layer, TColor colour);
void addstar(grcontext& g, double x, double y, int layer, TColor colour);
void addoval(grcontext& g, double x, double y, int layer, TColor colour);
void addfilledtri(grcontext& g, double x, double y, int layer, TColor colour);
void addinvtri(grcontext& g, double x, double y, int layer, TColor colour);
void addfillinvtri(grcontext& g, double x, double y, int layer, TColor colour);
void addfilldiamond(grcontext& g, double x, double y, int layer, TColor colour);

// Paints the shape of `kind` centred on the pixel point (x, y) in colour c
// (as given: no colours/pointsymbols rule) and writes its SVG element and
// PDF operators when the render writes them. The legend draws its samples
// with it.
void paintsymbol(grcontext& g, QPainter& canvas, otype kind, double x, double y, TColor c);

// The drawer of every symbol kind (the render pass's rows for Dot ..
// Filldiamond): size, pointsymbols, logarithms, outside test, colour.
void drawsymbol(grcontext& g, int index, QPainter& canvas);
// Named drawers, one per kind; each draws object `index` as its own kind's
// object (all are drawsymbol).
void drawdot(grcontext& g, int index, QPainter& canvas);
void drawcross(grcontext& g, int index, QPainter& canvas);
void drawsquare(grcontext& g, int index, QPainter& canvas);
void drawcrossx(grcontext& g, int index, QPainter& canvas);
void drawtriangle(grcontext& g, int index, QPainter& canvas);
void drawcircle(grcontext& g, int index, QPainter& canvas);
void drawdiamond(grcontext& g, int index, QPainter& canvas);
void drawlinesymbol(grcontext& g, int index, QPainter& canvas);
void drawbar(grcontext& g, int index, QPainter& canvas);
void drawfilledsq(grcontext& g, int index, QPainter& canvas);
void drawstar(grcontext& g, int index, QPainter& canvas);
void drawoval(grcontext& g, int index, QPainter& canvas);
void drawfilledtri(grcontext& g, int index, QPainter& canvas);
void drawinvtri(grcontext& g, int index, QPainter& canvas);
void drawfillinvtri(grcontext& g, int index, QPainter& canvas);
void drawfilldiamond(grcontext& g, int index, QPainter& canvas);

}  // namespace stelk
