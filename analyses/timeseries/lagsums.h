// Sums of lagged products of two series for every lag at once: what the
// correlation windows need at each of tens of thousands of lags, which a
// loop over the pairs of each lag makes quadratic in the series' length.
#pragma once

#include <vector>

namespace stelk {

// s[k + below] := sum over l of a[l] b[l + k] (0-based, over the l where
// both exist), for k = -below..above; a of na values, b of nb. Computed
// through one forward and one inverse Fourier transform of
// 2^ceil(log2(na + nb)) points, so each sum carries a rounding of about
// log2 of that times eps times sqrt(sum a^2 sum b^2): callers that need an
// exact zero (a window of equal values) decide that apart.
std::vector<double> lagproducts(const double* a, int na, const double* b, int nb, int below, int above);

}  // namespace stelk
