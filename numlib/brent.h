// One-dimensional minimisation by Brent's method: parabolic interpolation
// through the three best points where it makes progress, golden-section
// steps otherwise (Brent, Algorithms for Minimization without Derivatives,
// 1973; Press et al., Numerical Recipes, 2nd ed., 10.2). The search starts
// at bx inside the bracket (ax, cx) and ends when the interval around the
// best point is within tol |x| + zeps of it.
#pragma once

#include <functional>

namespace stelk {

// Returns the least value found and puts its argument into xmin. After
// itmax iterations without meeting the tolerance, converged is false and
// xmin is the best point so far.
double brentminimum(double ax, double bx, double cx, const std::function<double(double)>& f, double tol, double zeps,
                    int itmax, double& xmin, bool& converged);

}  // namespace stelk
