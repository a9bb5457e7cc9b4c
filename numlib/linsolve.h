// Square linear systems: Gauss-Jordan inversion with full pivoting, and LU
// factorisation by Crout's method with partial pivoting and implicit row
// scaling (Press et al., Numerical Recipes, 2nd ed., sections 2.1 and 2.3).
#pragma once

#include <cstdint>
#include <functional>

#include "arrays.h"

namespace stelk {

// Inverts a (n x n) in place and solves A X = B for the m columns of b
// (m = 0: b untouched). A pivot that is not larger than n * DBL_EPSILON times
// the largest magnitude in the input matrix marks the matrix as numerically
// singular: err = 1 (never set to 0) and, unless quiet, "Error in Gauss - ill
// conditioned matrix"; a column chosen twice (possible only with not-a-number
// entries) gives "Error in Gauss - singular matrix". After a failure a and b
// are partly reduced and unusable. pivoted, when given, is called after each
// of the n elimination steps (each O(n^2)), so that a caller solving a large
// system can report progress or stop it by throwing.
void gaussjordan(TarrayDD& a, std::int32_t n, TarrayDD& b, std::int32_t m, std::int32_t& err, bool quiet,
                 const std::function<void()>& pivoted = {});

// LU factors of the row-permuted a in place (U on and above the diagonal, L
// below it with unit diagonal), indx[j] the row exchanged with row j at step
// j, d = +1 or -1 for an even or odd number of exchanges; det(A) = d times
// the product of the diagonal. An exactly zero pivot is replaced by 1e-20.
// Returns false when a row of a is entirely zero (the outputs are then not a
// decomposition). indx needs n + 1 slots.
bool ludecompose(TarrayDD& a, std::int32_t n, TarrayI& indx, double& d);

// Solves A x = b in place (b[1..n] becomes x) from the factors and row
// exchanges that ludecompose left: forward substitution, which skips the
// leading zeros of b, then back substitution.
void lubksb(const TarrayDD& a, std::int32_t n, const TarrayI& indx, TarrayD& b);

}  // namespace stelk
