// Building blocks of the distance-based ordinations (principal coordinates,
// non-metric scaling, ISOMAP, spectral embeddings): double centring of a
// square matrix and the eigen-decomposition chosen by matrix size.
//
// Method: Gower's principal coordinates (Gower 1966, Biometrika 53:325).
// B = -1/2 D^c is double centred so that its eigenvectors, scaled by the
// square roots of their eigenvalues, are coordinates whose Euclidean
// distances reproduce D (exactly when B is positive semi-definite).
#pragma once

#include <cstdint>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// Double centring in place: with n = A.rows(), row means r(i), column means
// m(j) and grand mean g over A[1..n][1..n], every entry becomes
// A(i,j) + g - r(i) - m(j). A must be square.
void transform(TarrayDD& A);

// Eigen-decomposition of the symmetric n x n matrix b for an ordination,
// sorted descending (eigsort): for n <= 500 Jacobi rotations on b itself;
// for larger n the tridiagonal QL method on a copy, quietly, and Jacobi on
// the untouched b only when QL does not converge. progress goes to the
// routine that runs, on the calling thread; when it answers false the
// outputs are left as they stand. d and v are resized to n + 1 (v n + 1 by
// n + 1); b is overwritten. The Jacobi routine's own messages are shown as
// it gives them.
void ordinationeigen(TarrayDD& b, std::int32_t n, TarrayD& d, TarrayDD& v, const NlProgress& progress = {});

// The principal coordinates of a distance matrix dist[1..n][1..n]:
// B(i,j) = -0.5 dist(i,j)^c, double centred, decomposed by ordinationeigen.
// d receives the n eigenvalues descending, v the eigenvectors in columns
// (v[i][k]: object i on axis k, unit length).
void principalcoordinates(const TarrayDD& dist, std::int32_t n, double c, TarrayD& d, TarrayDD& v,
                          const NlProgress& progress = {});

}  // namespace stelk
