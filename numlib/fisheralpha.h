// Fisher's alpha of the log-series: the alpha > 0 that solves
// S = alpha ln(1 + N / alpha) for a sample of N individuals in S taxa
// (Fisher, Corbet & Williams 1943, J. Anim. Ecol. 12:42-58).
//
// Method: the left side rises from 0 (alpha -> 0) towards N (alpha -> inf)
// and is concave, so the root is bracketed by halving and doubling from S
// and found by Newton steps kept inside the bracket (bisection where a step
// would leave it), to full double precision: the answer changes by less
// than a few units in the last place from one more step. Accuracy is that
// of the equation itself, about eps N / (dS/dalpha), which matters only when
// N is barely above S (alpha then grows like N^2 / (2 (N - S))).
#pragma once

namespace stelk {

// 0 when there is no positive finite root: S <= 0, or S >= N (every
// individual a singleton, or fractional abundances summing to no more than
// the number of taxa).
double fisheralpha(double N, double S);

}  // namespace stelk
