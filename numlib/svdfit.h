// Least-squares fit of a linear combination of basis functions to (x, y)
// pairs through the singular value decomposition of the design matrix
// (Press et al., Numerical Recipes, section 15.4): singular values below
// 1e-5 of the largest are cut off, so nearly collinear bases give the
// minimum-norm solution in the remaining directions rather than huge
// cancelling coefficients, and a basis function that is zero over the data
// gets the coefficient 0. Every point has weight 1.
#pragma once

#include <cstdint>
#include <functional>

#include "arrays.h"

namespace stelk {

// Fills p[1..ma] with the basis functions at x.
using SvdBasis = std::function<void(double x, TarrayE& p)>;

// Fits y[1..ndata] ~ sum a[j] basis_j(x) for j = 1..ma. a needs ma + 1
// slots; u (ndata + 1 rows, ma + 1 columns), v (ma + 1 square) and w
// (ma + 1 slots) are working arrays allocated by the caller (so that a
// bootstrap allocates them once). Outputs: chisq the residual sum of
// squares, r2 = 1 - SSE/SST (MISSING when all y are equal: 0/0), F the
// regression's F ratio with ma - 1 and ndata - ma degrees of freedom
// (MISSING for a perfect fit or all y equal with spare points, 0 when
// ndata <= ma or ma < 2). All y equal are fitted exactly by the first basis
// function that is one nonzero value over the data, the other coefficients
// exactly 0. A decomposition that
// does not converge sets err = 1 (never cleared here) and shows "SVD did not
// converge" unless quiet; the outputs are then computed from the partial
// decomposition and the caller discards them.
void svdfit(const TarrayE& x, const TarrayE& y, std::int32_t ndata, TarrayE& a, std::int32_t ma,
            const SvdBasis& basis, TarrayEE& u, TarrayEE& v, TarrayE& w, double& chisq, double& r2, double& F,
            std::int32_t& err, bool quiet);

}  // namespace stelk
