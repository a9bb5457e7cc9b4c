// The compute half of the PGLS window: the phylogenetic covariance of the
// taxa in use, Pagel's lambda, the generalised least-squares line of y on x,
// and the Brownian-motion log-likelihoods of x, of y, of x and y together
// and of the residuals over the lambda grid 0, 0.001, ..., 1.
//
// Covariance: C[j][l] is the length shared by the paths from the root to
// the tips of rows j and l (the two branches below the root count 0), as in
// Felsenstein (Am. Nat. 125, 1985) and ape::vcv. Pagel's lambda (Nature
// 401, 1999) multiplies the off-diagonal entries. GLS: (X'C^-1 X)^-1
// X'C^-1 y with the residual variance r'C^-1 r / (n - 2).
//
// The profile factorises the matrix once: with D its diagonal and
// R = D^-1/2 C D^-1/2 = Q diag(e) Q', every C(lambda) is
// D^1/2 Q diag(lambda e + 1 - lambda) Q' D^1/2, so each grid value costs
// O(n) instead of an inversion of C(lambda) and of the 2n x 2n Kronecker
// matrix, whose inverse and determinant follow from those of its two
// factors. The values are those of the direct formulas up to rounding.
#pragma once

#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"
#include "numlib/tree.h"

namespace stelk {

// Taxon numbers the covariance can tell apart: 0..511.
inline constexpr int maxpglstaxon = 511;

// The rows in use: rows 2..numrows with x and y both present (the first
// selected row never enters).
struct Tpglsrows {
    int nred = 0;
    TarrayI index;     // [1..nred]: the row of the k-th row in use
    TarrayI invindex;  // [1..numrows]: k, or MISSING_INT for a row not in use
    TarrayD vecx, vecy;  // [1..nred]
};
Tpglsrows pglsrows(const TarrayDD& arr, int numrows);

// Refuses a tree whose leaves are not the rows 1..numrows, each once and at
// most 511 (StelkError, "Tree taxa do not match the selected rows").
void checktreerows(const nodeT* root, int numrows);

// The covariance of the rows in use on a copy of the tree (its root's
// branches are set to 0 and its sums rewritten).
TarrayDD buildCphyl(nodeT* root, const Tpglsrows& rows);

// C with every off-diagonal entry multiplied by lambda.
TarrayDD pagel(const TarrayDD& C, int n, double lambda);

struct Tglsfit {
    double slope = 0, intercept = 0, slopestd = 0, interceptstd = 0;
};
// The GLS line on C(lambda); refusals "Phylogenetic matrix not invertible -
// failed" and "Matrix X´C^(-1)X not invertible - failed" (StelkError).
Tglsfit glsfit(const TarrayDD& C, double lambda, const TarrayD& x, const TarrayD& y, int n);

struct Tlambdaprofile {
    // Entry P (1..1001) at lambda = (P - 1) / 1000.
    TarrayD xprofile, yprofile, bothprofile, residprofile;
    // The lambda of each profile's largest entry (the smallest lambda among
    // equal ones; a value that is not a number never wins; a profile with
    // no number at all peaks at 0 like a flat one).
    double lambdamax1 = -1, lambdamax2 = -1, lambdamaxboth = -1, lambdamaxresid = -1;
    // Messages of grid values that were skipped, each once.
    std::vector<std::string> warnings;
};
// The four profiles; refuses with "V(lambda) matrix not invertible - Pagel
// lambda failed" or "V(lambda) matrix not positive definite - Pagel lambda
// failed" (StelkError). progress (may be empty) gets the fraction done.
Tlambdaprofile lambdaprofile(const TarrayDD& C, const TarrayD& x, const TarrayD& y, int n,
                             const NlProgress& progress = {});

}  // namespace stelk
