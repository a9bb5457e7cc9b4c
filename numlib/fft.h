// The library's discrete Fourier transforms: one radix-2 core and the
// conventions the spectral routines call it under. fftcomplex
// (geometry.h) is the scaled form on 0-based interleaved data; the forms
// here are unscaled:
//
//   fftcore      0-based interleaved (re, im) pairs, any sign.
//   FFT2         split real and imaginary arrays, 1-based, positive
//                exponent: X_m = sum_n x_n e^{+2 pi i nm/N}.
//   fftcomplex1  1-based interleaved pairs (data[1..2nn]), isign = +1 or -1
//                chooses the exponent.
//   realfft1     transform of a real series of even length n through a
//                complex transform of n/2 points (1-based, in place):
//                isign = 1 leaves d[1] = X_0, d[2] = X_{n/2} and d[2k+1],
//                d[2k+2] = Re X_k, Im X_k (k = 1..n/2-1) with the positive
//                exponent; isign = -1 undoes it up to the factor n/2.
//   padrealfft   a 0-based series zero-padded to nfft and transformed by
//                realfft1 (result 0-based in the same packing).
//
// Method: Danielson-Lanczos decimation in time with bit reversal of the
// points and trigonometric recurrences for the twiddle factors (Press et al.,
// Numerical Recipes, 2nd ed., 12.2 and 12.3). Lengths must be powers of two
// (std::invalid_argument otherwise). Rounding grows as log2(N) eps.
#pragma once

#include <cstdint>

#include "arrays.h"

namespace stelk {

// In-place transform of nn complex points at data[0..2nn-1] (nn a power of
// two), kernel e^{isign 2 pi i jk/nn}, no scaling.
void fftcore(double* data, std::int32_t nn, int isign);
// The same when only the first `filled` points may be non-zero (a series
// padded with zeros): the stages whose butterflies meet zeros only become
// copies, with the same result.
void fftcore(double* data, std::int32_t nn, int isign, std::int32_t filled);
// Puts the complex points of data[0..count-1] (count = 2 nn doubles) into
// bit-reversed order of their indexes.
void bitreversepairs(double* data, std::int32_t count);

// ar[1..N] + i ai[1..N] replaced by their transform with the positive
// exponent, unscaled.
void FFT2(TarrayD& ar, TarrayD& ai, std::int32_t N);
// data[1..2nn] as interleaved pairs; isign +1 positive, -1 negative exponent.
void fftcomplex1(TarrayD& data, std::int32_t nn, int isign);
// data[1..n], n even with n/2 a power of two; see above.
void realfft1(TarrayD& data, std::int32_t n, int isign);
// out[0..nfft] := the realfft1 packing of x[0..n-1] padded with zeros to
// nfft (out[nfft] is 0); out is resized as needed.
void padrealfft(const double* x, std::int32_t n, std::int32_t nfft, TarrayD& out);
// a[from..to-1] := 0 (nothing when from >= to).
void zerorange(double* a, std::int32_t from, std::int32_t to);

}  // namespace stelk
