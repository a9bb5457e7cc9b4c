// Small geometric and signal routines: principal-axes orientation of point
// configurations, the complex radix-2 FFT, removal of a linear trend, and the
// point-in-convex-polygon test. None of them recognises the missing value.
#pragma once

#include <cstdint>

#include "arrays.h"

namespace stelk {

// Rotates the n points (x[i], y[i]) about the origin so that their first
// principal axis (of the covariance matrix, divisor n - 1) becomes the x
// axis; always a proper rotation. Identical points (zero covariance) and
// n < 2 leave the points as they are.
void principalaxes2d(TarrayD& x, TarrayD& y, std::int32_t n);
// Replaces the n points by their coordinates on the three principal axes in
// descending order of variance (projection about the origin; the eigenvector
// matrix is used as it comes, so this may be a reflection).
void principalaxes3d(TarrayD& x, TarrayD& y, TarrayD& z, std::int32_t n);

// Radix-2 decimation-in-time complex FFT, in place, on data indexed from 0
// and interleaved (data[2k] real, data[2k+1] imaginary part of point k,
// k = 0..nn-1); nn must be a power of 2. sign true:
//   out[k] = 1/(2 nn) * sum_j in[j] exp(+2 pi i jk/nn);
// sign false:
//   out[k] = 2 * sum_j in[j] exp(-2 pi i jk/nn),
// so one transform of each sign returns the input.
void fftcomplex(TarrayD& data, std::int32_t nn, bool sign);
// Puts the complex points of data[0..count-1] (count = 2 nn doubles) into
// bit-reversed order of their indexes.
void bitreverse(TarrayD& data, std::int32_t count);

// y[i] replaced by its residual from the least-squares line of y on x,
// i = 1..n. All x equal gives not-a-number or infinite values.
void detrendvec(const TarrayD& x, TarrayD& y, std::int32_t n);

// True when (px, py) lies inside or on the boundary of the convex polygon
// whose vertices run counter-clockwise in slots 1..length(polyx)-1.
bool pointinpolygon(double px, double py, const TarrayD& polyx, const TarrayD& polyy);

}  // namespace stelk
