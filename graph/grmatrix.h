// Colour-mapped matrices: a rectangular array of values shown as an image
// over a rectangle of the world, each value coloured by the context's
// gradient (gradientcolor). Row 1 is shown at the top (next to y2), column 1
// at the left (x1). The image is scaled smoothly (colormapped set) or in
// blocks, and may be clipped to the circle of radius 90 about the origin
// (clip shape 1, hemisphere projections) or to the ternary triangle (0, 0),
// (1, 0), (0.5, sqrt(3)/2) (clip shape 2).
//
// On screen everything the plot area showed before the matrix is covered:
// outside the matrix and outside its clip shape it becomes white. SVG holds
// the visible part as an embedded PNG (transparent beyond the matrix), PDF as
// an image object of its own per matrix (white beyond the matrix).
#pragma once

#include <QImage>
#include <QStringList>

#include "graph/grcontext.h"

class QPainter;

namespace stelk {

// Larger sides are halved (by integer division) until they fit.
inline constexpr int matrixmaxside = 8192;

// Appends a Matrix holding a copy of values (rows 1..R, columns 1..C; row 0
// and column 0 zero) over (x1, y1)-(x2, y2), x1 < x2 and y1 < y2.
// clipshape 0 none, 1 circle, 2 ternary triangle; smooth interpolates.
void addmatrix(grcontext& g, const TarrayDD& values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth);
// The same, taking values over instead of copying them: an image of
// hundreds of megabytes is not made twice.
void addmatrix(grcontext& g, TarrayDD&& values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth);
// The same, sharing values that a Matrix object already holds (its
// `matrix`): a graph drawn again, or values made on the pool with their
// image (matriximage), adds them without copying hundreds of megabytes.
void addmatrix(grcontext& g, Tsharedmatrix values, double x1, double y1, double x2, double y2, int tag,
               int clipshape, bool smooth);

// The colour image of a Matrix object: one pixel per value, each side halved
// while it exceeds matrixmaxside (values sampled, not averaged). The image is
// kept between renders while the object's values and the gradient settings
// stay the same. Null for an object without values.
QImage matriximage(const grcontext& g, const grobject& o);

// A table of rows by cols values drawn over x 0..cols and y -rows..0 (row 1
// on top) names its bands at their centres, as categories: by `colnames`
// and `rownames` (row names in `rowcolours`) where given, else by their
// numbers from 1. A numeric axis would number the bands' edges, in steps
// such as 0.75 that no row has.
void namematrixbands(grcontext& g, int rows, int cols, const QStringList& colnames = {},
                     const QStringList& rownames = {}, const TarrayCol& rowcolours = {});
// Gives g the bands' names that namematrixbands set on `from`, a graph made
// off the interface thread (hundreds of thousands of rows are numbered
// there); from's are left empty.
void takematrixbands(grcontext& g, grcontext& from);

// Drawer (the render pass's row). A matrix without values, or whose
// rectangle shows no pixel in the world range, draws nothing on any target.
void drawmatrix(grcontext& g, int index, QPainter& canvas);

}  // namespace stelk
