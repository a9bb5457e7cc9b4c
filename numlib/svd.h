// Singular value decomposition A = U W V^T of a real m x n matrix by the
// Golub-Reinsch algorithm (Householder bidiagonalisation, accumulation of
// both transformations, implicit-shift QR on the bidiagonal matrix; Golub &
// Reinsch, Numer. Math. 14 (1970) 403-420). A matrix with at least twice as
// many rows as columns is first reduced to a triangle by blocked Householder
// QR, and the triangle decomposed (Chan, ACM TOMS 8 (1982) 72-83). Accurate
// to a few units of double rounding relative to the largest singular value;
// m < n is accepted.
//
// Nothing is resized: a needs m + 1 rows of n + 1 columns and receives U
// (m x n), w needs n + 1 slots and receives the singular values (unsorted,
// each >= 0), v needs n + 1 rows and columns and receives V (not V^T).
// Call eigsortshell (eigen.h) to sort them.
#pragma once

#include <cstdint>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// err is set to 1 (never to 0) when a singular value has not split off after
// 99 QR steps; "SVD did not converge" is then shown unless quiet. progress,
// when set, is called once per row or column in the reduction phases and once
// per singular value in the last (a tall matrix's reduction to a triangle and
// the forming of its U report once per block of 32 columns before those of
// the triangle's phases and after them); answering false stops the routine
// with err = 1 and no message.
void svd(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
         const NlProgress& progress, bool quiet);
// The same decomposition for the extended type (a double here); it never
// reports progress.
void svde(TarrayEE& a, std::int32_t m, std::int32_t n, TarrayE& w, TarrayEE& v, std::int32_t& err, bool quiet);

// x[1..n] = V W+ U^T b, where W+ has 1/w[j] for w[j] != 0 and 0 for w[j] = 0
// (callers zero small singular values first). mp is unused; np + 1 is the
// length of the work vector (np >= n). x must already hold n + 1 slots.
void svdsolve(const TarrayDD& u, const TarrayD& w, const TarrayDD& v, std::int32_t m, std::int32_t n,
              std::int32_t mp, std::int32_t np, const TarrayD& b, TarrayD& x);
void svdsolvee(const TarrayEE& u, const TarrayE& w, const TarrayEE& v, std::int32_t m, std::int32_t n,
               std::int32_t mp, std::int32_t np, const TarrayE& b, TarrayE& x);

}  // namespace stelk
