// The keys in the right margin. The colour scale bar is the key of a
// colour-mapped graph: a vertical bar of the current gradient, numbered
// beside it at round values as an axis is (scaleticks, graxes.h), each at
// the height of its colour; one number when all values are alike; and an
// optional title above it. The size key is the key of bubbles sized by a
// value: circles of a few round values with those values beside them. The
// render pass draws both (its colorscale hook, and drawsizekey) after the
// objects and before the axes; the margin is laid out wide enough for them
// (grlayout.h).
#pragma once

#include <QString>

#include "graph/grcontext.h"

class QFontMetricsF;
class QPainter;

namespace stelk {

// Text of the one label of a key whose values are all alike: 3
// significant digits, at least two exponent digits ("0.333", "1E03"), in
// the current decimal mark.
QString colorscalelabel(double v);
// Draws the bar on the canvas and writes it as SVG / PDF while a render does.
void drawcolorscale(grcontext& g, QPainter& canvas);
// Draws the size key of g (sizekeymax, sizekeyfactor, sizekeytitle): up to
// three round values no larger than sizekeymax whose circles fit the key,
// each drawn at the radius a bubble of that value has on the graph.
void drawsizekey(grcontext& g, QPainter& canvas);

// Pixels of right margin the bar with its labels and title needs, and the
// size key.
double colorscaleneed(const grcontext& g, const QFontMetricsF& fm);
double sizekeyneed(const grcontext& g, const QFontMetricsF& fm);

}  // namespace stelk
