// Thin-plate-spline deformation grid: the spline that carries source
// landmarks onto target landmarks, a regular grid over a rectangle of the
// source plane mapped through it, drawn as polygon cells, optionally
// coloured by the local area expansion factor |det J|.
#pragma once

#include "graph/grcontext.h"

namespace stelk {

// Fits the spline (kernel U(r) = r^2 ln r, affine part) to the n landmarks
// (sx, sy) -> (tx, ty), arrays indexed from 1, maps the m x m grid nodes of
// [x0, x1] x [y0, y1] and appends the (m - 1)^2 cells as Polygons in layer
// 0, blue outlines. With colour each cell is filled from the gradient by
// its expansion factor and the colour scale ("Expansion") spans their
// range; without it colorscale is cleared and cells are outlines only.
// A system that cannot be solved (coincident or collinear landmarks, fewer
// than three) adds no cell; its message is shown once, not again while the
// same landmarks keep failing on the same graph. m < 2 adds nothing.
void plottpsgrid(grcontext& g, const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int n,
                 bool colour, const double& x0, const double& y0, const double& x1, const double& y1, int m);

}  // namespace stelk
