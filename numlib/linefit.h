// Least-squares straight line with parameter errors, varimax rotation of a
// factor loading matrix, and the convex hull of a planar point set.
#pragma once

#include <cstdint>

#include "arrays.h"

namespace stelk {

// Fits y = a + b x over the complete pairs (both values finite and not
// missing) among slots 1..n; with usesig the pairs are weighted by
// 1/sig[i]^2 (Press et al., Numerical Recipes, 2nd ed., section 15.2).
// Without weights the errors are
// scaled by the residual standard deviation and q = 1; with weights
// q = gammq((k - 2)/2, chi2/2). throughorigin fits y = b x (a = siga = 0);
// its slope error is sqrt((Syy - Sxy^2/Sxx)/((k - 1) Sxx)) without weights
// and sqrt(1/Sxx) (Sxx weighted) with weights.
// err = true (no other output set except b = 0) when no complete pair has
// weight or all x are equal. Callers need at least three pairs.
void fitline(const TarrayD& x, const TarrayD& y, std::int32_t n, const TarrayD& sig, bool usesig, double& a,
             double& b, double& siga, double& sigb, double& chi2, double& q, bool throughorigin, bool& err);

// Kaiser-normalised varimax rotation of loadings[1..nvar][1..nfac] by planar
// rotations of factor pairs, cycled until no pair turns (Kaiser 1958).
// rotation receives the nfac x nfac orthogonal rotation, communalities[i]
// the row sum of squares of variable i; both are enlarged when too short.
// The third argument is not used.
void varimax(std::int32_t nfac, std::int32_t nvar, std::int32_t unused, TarrayDD& loadings, TarrayDD& rotation,
             TarrayD& communalities);

// Convex hull by gift wrapping of the distinct points with both coordinates
// known (finite, not missing): counter-clockwise from the point of smallest
// y (the first collected among equal y), the start not repeated. Of several
// acceptable candidates on one line the first in input order is taken.
// Points that all lie on one line give its two ends, the lower first (of two
// at one height the first collected). hullx and hully are resized to the
// number of vertices + 1.
void convexhull(const TarrayD& x, const TarrayD& y, TarrayD& hullx, TarrayD& hully);

}  // namespace stelk
