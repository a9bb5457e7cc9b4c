// Ellipses and coloured circles, drawn as Bezier ellipses in linear world
// units (logarithmic axes do not apply to them; with unequal x and y scales
// a circle comes out as an ellipse).
//
// An Ellipse is either plain (semi-axes x2, y2) or a confidence ellipse of a
// group (sample size a1 > 0, variances along its axes in x1r, y1r), sized at
// every render from the context's ellipselevel by the rule shared with the
// range fitting and the ellipse export (ellipsesemiaxes, grconfellipse.h).
// A Colcircle takes its colour from its value through the gradient.
#pragma once

#include <QString>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// An Ellipse centred on (x, y) with semi-axes a, b turned by `angle` radians
// (counter-clockwise in world units). n > 0 makes it a confidence ellipse:
// a and b are then the variances along its axes and n the number of points.
// A centre equal to the missing value adds nothing.
void addellipse(grcontext& g, double x, double y, double a, double b, double angle, int tag, TColor colour,
                dashstyle style, int n, bool transparent, bool nofill);
// A Colcircle of `radius` (world units) whose colour is gradientcolor(value).
void addcolcircle(grcontext& g, double x, double y, double radius, double value, int tag, bool transparent);

// Drawers (the render pass's rows). A confidence ellipse without a usable
// size (fewer than three points) is neither drawn nor written.
void drawellipse(grcontext& g, int index, QPainter& canvas);
void drawcolcircle(grcontext& g, int index, QPainter& canvas);

// Paints the ellipse inscribed in the world box (left..right, bottom..top)
// turned by `angle` radians, outlined with the canvas pen in force and,
// when filledpoly is set and not nofill, filled in the pen's colour (its
// grey with colors off; alpha 64 when transparent). When it fills, the
// canvas brush is left in the fill colour.
void ellipsepath(const grcontext& g, QPainter& canvas, double left, double right, double top, double bottom,
                 double angle, bool transparent, bool nofill);
// One PDF content line of the ellipse with semi-axes rx, ry (world units)
// centred in the world box, turned by `angle` degrees; `dash` (pdfdash) is
// set after its "q ".
QString pdfellipsepath(const grcontext& g, double rx, double ry, double angle, double left, double right, double top,
                       double bottom, bool stroke, bool fill, bool clip, const QString& strokecolour,
                       const QString& fillcolour, double width, const QString& alpha,
                       const QString& dash = QString());

}  // namespace stelk
