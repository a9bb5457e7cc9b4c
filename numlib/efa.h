// Elliptic Fourier analysis of closed outlines (Kuhl & Giardina 1982,
// Computer Graphics and Image Processing 18:236-258): the coefficients of
// the outline as a polygon parametrised by its cumulative chord length, their
// normalisation for size, rotation and starting point by the ellipse of the
// first harmonic, the outline described by a set of coefficients, and the
// unscaled complex FFT of the tangent-angle (Hangle) analysis.
//
// An outline is n points (x_i, y_i), i = 1..n, in order around it, closed
// implicitly: the step after point n leads back to point 1. Harmonic j has
// the four coefficients a_j, b_j, c_j, d_j (x = A0 + sum a_j cos + b_j sin,
// y = C0 + sum c_j cos + d_j sin). All arrays are indexed from 1 with slot 0
// unused.
#pragma once

#include "arrays.h"

namespace stelk {

// dx_i = x_{i+1} - x_i, dy_i likewise (i = 1..n-1) and the closing step
// dx_n = x_1 - x_n; the mean of the points and the first point. dx and dy
// are enlarged to n + 1 slots when shorter.
void outlinediffs(int n, const TarrayD& x, const TarrayD& y, TarrayD& dx, TarrayD& dy, double& meanx,
                  double& meany, double& x1, double& y1);

// The coefficients of harmonics 1..nharm from the n steps, with x0, y0 the
// first point relative to the mean of the points; A0 and C0 become the mean
// of the outline curve relative to the mean of its points, T the perimeter.
// specimen takes no part in the computation (the windows pass the row).
// A step of length 0 (two consecutive points identical, the last and the
// first included) shows "Consecutive points identical - can not compute"
// and sets err to 1; then a..d and T are not written and A0, C0 must not be
// used. The output and work arrays are enlarged as needed.
void efacoefficients(int specimen, int n, const TarrayD& dx, const TarrayD& dy, int nharm, double x0, double y0,
                     TarrayD& a, TarrayD& b, TarrayD& c, TarrayD& d, double& A0, double& C0, double& T,
                     TarrayD& dxdt, TarrayD& dydt, TarrayD& dt, int& err);

// Normalises harmonics 1..nharm in place: the phase shift theta that puts
// the start at an end of the first ellipse's major axis (startflag), the
// rotation psi of that axis onto x (rotflag) and the division by its
// semi-major axis E (sizeflag); a switch that is 0 leaves its part out.
// Returns size = E, psi and theta as used; A0, C0 are rotated and scaled
// (not phase-shifted). A first harmonic of length 0 leaves the size at 1.
void efanormalize(int nharm, TarrayD& a, TarrayD& b, TarrayD& c, TarrayD& d, int sizeflag, int rotflag,
                  int startflag, double& size, double& psi, double& theta, double& A0, double& C0);

// npts points of the outline of harmonics 1..nharm around (A0, C0), at
// t = 2 pi (i - 1) / npts, i = 1..npts (the point at 2 pi, equal to the
// first, is not produced). xs and ys are enlarged to npts + 1 slots.
void efareconstruct(int nharm, const TarrayD& a, const TarrayD& b, const TarrayD& c, const TarrayD& d, double A0,
                    double C0, int npts, TarrayD& xs, TarrayD& ys);

// The discrete Fourier transform of nn complex values (nn a power of two),
// interleaved at data[1..2nn] (value k's real part at 2k - 1, imaginary at
// 2k), in place and unscaled: value k becomes sum_j value_j
// exp(isign 2 pi i j k / nn), j and k counted from 0. A transform with -1
// followed by one with +1 gives the input times nn.
void realfftangle(TarrayD& data, int nn, int isign);

}  // namespace stelk
