// Scattered points in the ternary triangle turned into grids over it: the
// ternary coordinates of a composition, the merging of coincident points, a
// radial-basis spline with a linear term through values at the points, and
// a Gaussian kernel density of the points.
//
// The triangle has the corners (0, 0), (1, 0) and (0.5, sqrt(3)/2). A grid
// of R rows and C columns covers its bounding box: node (r, k) lies at
// x = (k - 1)/(C - 1), y = (R - r)(sqrt(3)/2)/(R - 1), so row 1 is the
// apex's height and row R the base.
#pragma once

#include <cstdint>

#include "arrays.h"

namespace stelk {

// The grid of the ternary maps: trunc(80 sqrt(3)/2) rows by 80 columns.
inline constexpr int ternarygridrows = 69;
inline constexpr int ternarygridcols = 80;

// Composition (a, b, c) at x = (a/2 + c)/s, y = (sqrt(3)/2) a/s with
// s = a + b + c: a at the top, b at the lower left, c at the lower right.
// False (x and y untouched) when a value is missing or s is 0 or not finite.
bool ternarypoint(double a, double b, double c, double& x, double& y);

// World position of grid column k (of cols) and row r (of rows).
double ternarynodex(int k, int cols);
double ternarynodey(int r, int rows);

// Merges points with exactly the same x and y into the first of them, whose
// z becomes the mean of the group's z. x, y and z (slots 1..n) are replaced
// by the M2 distinct points in the order of their first occurrence; returns
// M2. Equal points are found by sorting, O(n log n).
int mergecoincident(TarrayD& x, TarrayD& y, TarrayD& z);

// Spline through the M2 points (x_i, y_i) with values z_i: the interpolant
// c0 + cx x + cy y + sum_i w_i |(x, y) - p_i| (Euclidean distance) with
// sum w_i = sum w_i x_i = sum w_i y_i = 0, from the (M2 + 3)-square system
// solved by Gauss-Jordan elimination (gaussjordan). Fills grd (rows MM by
// columns N, from 1; resized) at the nodes; a node more than 0.03 above a
// slanted side of the triangle (measured vertically) gets 0. err = 1 when
// the system is singular (gaussjordan has shown its message unless quiet);
// grd is then left as zeros.
void gridspline(TarrayDD& grd, const TarrayD& arrx, const TarrayD& arry, const TarrayD& arrz, int M2, int MM, int N,
                std::int32_t& err, bool quiet = false);

// Kernel density of the points at every node: sum over the points of
// exp(-d^2/(2 h^2)) / (pi h^2), d the distance from the node, h = 0.08; the
// sum is not divided by the number of points. The Gaussian factorises along
// x and y, so each point costs rows + cols exponentials.
TarrayDD ternarydensity(const TarrayD& x, const TarrayD& y, int rows, int cols);

}  // namespace stelk
