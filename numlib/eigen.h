// Eigen-decomposition of real symmetric matrices, and the sorts that put
// eigenvalues (or singular values) into descending order with their vectors.
//
// eigensym: Householder reduction to tridiagonal form followed by the QL
//   algorithm with implicit shifts (Wilkinson & Reinsch, Handbook for
//   Automatic Computation II, tred2/tql2). Accurate to a few units of double
//   rounding relative to the matrix norm. Reads only the diagonal and the
//   lower triangle.
// jacobieigen: cyclic Jacobi rotations with thresholds (Rutishauser). Slower,
//   and from the fifth sweep on it drops off-diagonal elements below 6e-10 of
//   the diagonal, so residuals of that relative size remain. Reads only the
//   diagonal and the strictly upper triangle.
//
// All matrices are 1-based TarrayDD ([row][column], slot 0 unused); only the
// leading n x n block is used. Neither decomposition sorts its output.
#pragma once

#include <cstdint>

#include "arrays.h"
#include "nlmessage.h"

namespace stelk {

// Eigenvalues into d[1..n] (d is resized to n + 1), unit eigenvectors into
// the columns of v (which must hold n + 1 rows and columns). a is destroyed:
// afterwards a[k][i] = v[i][k]. iter is 0 after success; after 100000 QL
// steps on one eigenvalue it is 100000, and "Eigenanalysis did not converge"
// is shown unless quiet. progress, when set, is told the share done every
// few milliseconds, always on the calling thread (the routine's other
// threads never call it); answering false stops the routine within
// milliseconds with iter = -1 and nothing useful in the outputs, and what
// it throws is passed on once the routine's threads have stopped.
void eigensym(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& iter, bool quiet,
              const NlProgress& progress = {});

// Eigenvalues into d[1..n], eigenvectors into the columns of v, the number of
// rotations into nrot; d and v must already hold n + 1 slots. The strictly
// upper triangle of a is destroyed. A 1 x 1 matrix gives d[1] = a[1][1] and
// v = (1); n < 1 shows "Degenerate input matrix for eigenanalysis - aborting"
// and leaves the outputs untouched. After 50 sweeps "Jacobi did not converge"
// is shown and the outputs hold the state reached. progress, when set, is
// called every fifth sweep, and on a large matrix also within a sweep,
// every few million rotated elements, with the sweeps done out of the 50
// (a sweep in progress by the share of its rows done); answering false
// stops the routine at once with the outputs as they stand (no message).
void jacobieigen(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& nrot,
                 const NlProgress& progress = {});

// d[1..n] into descending order by selection (the last of equal largest
// values wins), columns 1..n of v (rows 1..n) permuted alike.
void eigsort(TarrayD& d, TarrayDD& v, std::int32_t n);
// As eigsort, and columns 1..n of w (rows 1..nw) permuted alike.
void eigsort2(TarrayD& d, TarrayDD& v, TarrayDD& w, std::int32_t n, std::int32_t nw);
// After svd: w[1..n] into descending order (Shell sort, equal values keep
// their order), columns of u (rows 1..m) and v (rows 1..n) alike; then each
// column pair with more than (m + n) div 2 negative entries is negated.
void eigsortshell(TarrayDD& u, TarrayDD& v, TarrayD& w, std::int32_t m, std::int32_t n);

// |a| with the sign of b (+|a| for b = 0 and b = -0).
double signof(double a, double b);
// sqrt(a^2 + b^2) without destructive overflow or underflow.
double pythagsum(double a, double b);

}  // namespace stelk
