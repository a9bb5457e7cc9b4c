// The common allometric component (Mitteroecker et al. 2004, J. Human
// Evolution 46:679-698) of shape variables against one size variable, shared
// by the landmark and outline windows: the unit direction in shape space of
// the regression of the (group-centred) shape variables on size, and the
// residual shape components, the principal components of what is left once
// that direction is removed.
//
// Method: with X the shape variables centred within their groups (or not)
// and then on the column means, and s the size (its logarithm when asked),
// a = X's / s's, normalised to unit length; the residuals R = X - X a a'
// (column-centred again) are decomposed by SVD, d_k = w_k^2 / (M - 1), only
// the min(M, N) components that can carry variance being kept.
#pragma once

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk {

struct CacOptions {
    bool logsize = true;       // "Log transform sizes": s = ln size
    bool centergroups = true;  // "Center group means": the CAC within groups
};

struct CacResult {
    int err = 0;          // 1 after "SVD did not converge" (shown by the decomposition)
    int M = 0, N = 0;
    int numcomp = 0;      // residual components 1..numcomp - 1 are reported
    int naxes = 0;        // leading RSCs 1..naxes with d >= 1e-30 (the "RSC k" items)
    TarrayD sizevec;      // 1..M: the size variable
    TarrayD meanshape;    // 1..N: the mean of each shape variable
    TarrayDD landcenter;  // M x N: the shape variables less their means (the scores' basis)
    TarrayDD X;           // M x N: centred within groups (when asked), then on the means
    TarrayD a;            // 1..N: the CAC, of unit length
    TarrayD d;            // 1..N: residual eigenvalues, descending
    TarrayDD v;           // N x ncomp: residual eigenvectors in columns, each summing to 0 or more
    int ncomp = 0;        // min(M, N): the residual components that can carry variance
    double total = 0;     // sum of |d| over RSC 1..numcomp - 1
    double R2 = 0;        // the CAC R2 (see computeCac)
};

// size[1..M] (positive), shape[1..M][1..N] (no missing cells), groups[1..M]
// with codes 1..ng (a row with another code belongs to no group and enters X
// as 0 before the column centring). numcomp is the window's count of
// residual components plus one, replaced by M - 1 when M - 1 < N.
// progress is handed to the decomposition (a window lets the event loop run
// there). Throws StelkError when shape does not change with size (a CAC of
// length 0) and "Total variance is zero".
//
// CAC R2 = F / (F + E) with, for the least-squares line p_j + q_j s of each
// centred shape variable X_.j on s, F = sum over i, j of (p_j + q_j s_i)^2
// and E = sum of (X_ij - p_j - q_j s_i)^2: the share of the variance of X
// that size accounts for.
CacResult computeCac(const TarrayD& size, const TarrayDD& shape, int M, int N, const TarrayI& groups, int ng,
                     const CacOptions& options, int numcomp, const NlProgress& progress = {});

// Scores of specimen i: the size, the CAC score (never scaled) and the score
// on RSC k (with the eigenvalue scale when scaled).
double cacscore(const CacResult& r, int i);
double rscscore(const CacResult& r, int i, int k, bool scaled);

}  // namespace stelk
