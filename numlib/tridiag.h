// Selected eigenvalues and eigenvectors of a symmetric tridiagonal matrix:
// bisection on Sturm sequence counts (TRIDIB) and inverse iteration
// (TINVIT), after the EISPACK routines of the same names (Barth, Martin &
// Wilkinson, Num. Math. 9 (1967) 386; Peters & Wilkinson, Handbook for
// Automatic Computation II (1971) 418). Cost: linear in the order per
// eigenvalue and per iteration; no dense matrix is formed.
//
// Two precision policies run the same code:
//   laterprecision  the 1983 form: machine precision from EPSLON, the tests
//                   for negligible elements and for the end of bisection by
//                   whether an addition still changes a sum, vector lengths
//                   through PYTHAG;
//   fixedprecision  the earlier form with a fixed machine precision 1.25e-15:
//                   |E(i)| <= eps (|D(i)| + |D(i-1)|) is negligible, the
//                   bisection stops at width 2 eps (|lower| + |upper|) +
//                   |EPS1|, vectors are normalised by the square root of
//                   their sum of squares.
//
// Arrays are 1-based (slot 0 unused): D[1..N], E[2..N] (E[1] arbitrary),
// E2 = E^2 likewise; W and IND hold M entries; the eigenvectors go to the
// flat Z, vector r at Z[(r-1) NM + i], i = 1..N. Scratch vectors RV* need
// N + 1 slots.
#pragma once

#include <cstdint>

#include "arrays.h"

namespace stelk {

struct eigenprecision {
    double fixedeps = 0;  // 0: EPSLON and PYTHAG; > 0: this fixed machine precision
};
inline constexpr eigenprecision laterprecision{};
inline constexpr eigenprecision fixedprecision{1.25e-15};

// The unit roundoff scaled by |x|, found as |3 (4/3 - 1) - 1| (2^-52 |x| in
// IEEE double arithmetic).
double EPSLON(double x);
// sqrt(a^2 + b^2) by the Moler-Morrison iteration, without destructive
// overflow or underflow; 0 for a = b = 0.
double PYTHAG(double a, double b);

// Eigenvalues number M11 .. M11+M-1 (ascending) into W[1..M], with the
// number of the diagonal block of each in IND; LB, UB receive an interval
// holding exactly these eigenvalues; negligible E2 entries (and E2[1]) are
// set to 0. EPS1 is the absolute tolerance (a value <= 0 is replaced by the
// default, minus the precision times the block's norm). IERR: 0, or 3N + 1
// (3N + 2) when multiple eigenvalues at index M11 (M11+M-1) make the
// selection ambiguous.
void TRIDIB(std::int32_t N, double& EPS1, const TarrayD& D, const TarrayD& E, TarrayD& E2, double& LB, double& UB,
            std::int32_t M11, std::int32_t M, TarrayD& W, TarrayI& IND, std::int32_t& IERR, TarrayD& RV4,
            TarrayD& RV5, const eigenprecision& prec = laterprecision);

// Eigenvectors for the M eigenvalues W[1..M] (ascending when E2[1] = 0, as
// TRIDIB leaves it) with their blocks IND, each of unit length.
// IERR: 0, or -r when vector r did not converge in 5 iterations (it is then
// zero and the others are still computed).
void TINVIT(std::int32_t NM, std::int32_t N, const TarrayD& D, const TarrayD& E, const TarrayD& E2, std::int32_t M,
            const TarrayD& W, const TarrayI& IND, TarrayD& Z, std::int32_t& IERR, TarrayD& RV1, TarrayD& RV2,
            TarrayD& RV3, TarrayD& RV4, TarrayD& RV6, const eigenprecision& prec = laterprecision);

}  // namespace stelk
