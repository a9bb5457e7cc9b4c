// The computations of the thin-plate spline window on a matrix of
// two-dimensional landmark configurations (one specimen per row, k
// landmarks): the reference (the mean shape or one specimen), the spline
// from the reference to a target (numlib/tps.h), the principal warps of the
// reference (the eigenvectors of its bending-energy matrix), the landmarks
// displaced by the affine part or one partial warp, the principal strains
// at the landmarks, and the uniform and partial-warp scores of every
// specimen (Bookstein 1989, IEEE Trans. PAMI 11:567-585; Rohlf & Bookstein
// 2003, Systematic Biology 52:66-69, for the uniform component).
#pragma once

#include <string>

#include "numlib/arrays.h"
#include "numlib/tps.h"

namespace stelk {

// The reference configuration: item 0 the mean of the M rows, item i row i.
void tpsreference(const TarrayDD& arr, int M, int k, int item, TarrayD& fx, TarrayD& fy);
// Row r of arr as a configuration.
void tpsrow(const TarrayDD& arr, int r, int k, TarrayD& x, TarrayD& y);

// The principal warps of the k x k bending-energy matrix Be: eigenvalues
// lambda (descending) and eigenvectors as the columns of gamma (eigensym). Partial warp j (1..k - 3) is column k - j - 2 (partial warp 1
// the largest scale). False when the decomposition failed (its message is
// shown unless quiet).
bool principalwarps(const TarrayDD& Be, int k, TarrayD& lambda, TarrayDD& gamma, bool quiet);

// Why no spline maps the reference (sx, sy) onto (tx, ty), landmarks 1..k,
// in the user's words: toolargemessage when a coordinate's square leaves the
// range of doubles, else the reference landmarks that coincide or lie on one
// line (the spline's system is then singular).
std::string tpsrefusal(const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int k);

// The landmarks displaced by one component with amplification a: component
// 0 the affine part of the spline s (the reference carried by it), j >= 1
// partial warp j of the target (X, Y) on the reference (fx, fy).
void displacedlandmarks(const TarrayD& fx, const TarrayD& fy, const TarrayD& X, const TarrayD& Y, int k,
                        const TpsSpline& s, const TarrayD& lambda, const TarrayDD& gamma, int component, double a,
                        TarrayD& px, TarrayD& py);

// The principal strains w1 >= w2 of the spline at (x, y), from the images of
// two small orthogonal steps, and their directions (u11, u21) and (u12, u22).
// False when the decomposition failed (message shown unless quiet).
bool principalstrains(const TpsSpline& s, double x, double y, double& w1, double& w2, double& u11, double& u21,
                      double& u12, double& u22, bool quiet);

// sum over t of X'_t Y'_t for the configuration turned by -phi.
double fxx(double phi, int n, const TarrayD& fx, const TarrayD& fy);

// The score table: for each specimen i (rows 1..M) the two uniform scores
// (columns 1, 2; their means over the specimens subtracted) and the x and y
// scores of partial warps 1..k - 3 (columns 2j + 1, 2j + 2). The reference
// is turned onto its principal axes by the root of fxx in [0, pi/2].
// False when the reference has no spread along one of its principal axes.
bool warpscores(const TarrayDD& arr, int M, int k, const TarrayD& fx, const TarrayD& fy, const TarrayDD& gamma,
                TarrayDD& scores);

}  // namespace stelk
