// The eigenvalue scales of the component windows: scores divided by the
// root of their eigenvalue, deformations multiplied by it. An eigenvalue of
// 0 or less (the pairwise covariance can give a negative one) counts as 0,
// and so does the inverse of its root.
#pragma once

#include <cmath>

namespace stelk {

inline double inverseroot(double d) { return d > 0 ? 1 / std::sqrt(d) : 0; }
inline double root(double d) { return d > 0 ? std::sqrt(d) : 0; }

}  // namespace stelk
