// One-dimensional minimisation of a function given as a function object:
// bracketing of a minimum and Brent's parabolic/golden-section search
// inside the bracket (Press et al., Numerical Recipes, 2nd ed., sections
// 10.1 and 10.2). The function may be evaluated anywhere the search goes;
// a function that refuses a region returns a huge value there (the callers
// use 1e100), which the search treats as any other value.
#pragma once

#include <functional>

namespace stelk {

using TMinFunction = std::function<double(double)>;

// From the starting points ax and bx, searches downhill (golden-ratio steps
// of 1.618034, parabolic extrapolation limited to 100 times the last
// interval, denominator floor 1e-20) until ax < bx < cx or ax > bx > cx
// with f(bx) below f(ax) and f(cx); fa, fb and fc receive the values. The
// search gives up after 1000 expansions (only a function without a minimum
// or one returning NaN gets there) with the last triple.
void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc, const TMinFunction& f);

// Brent's minimisation inside the bracket (ax, bx, cx) to the fractional
// tolerance tol (plus 1e-10 absolute): returns the smallest value found and
// its abscissa in xmin. After 100 iterations without convergence it writes
// "pause in routine BRENT - too many iterations" to standard output and
// returns the best point so far.
double brent(double ax, double bx, double cx, double tol, double& xmin, const TMinFunction& f);

// The same search with its settings given: the absolute tolerance zeps and
// at most itmax iterations. After itmax iterations without meeting the
// tolerance, converged is false and xmin is the best point so far; nothing
// is written anywhere.
double brentminimum(double ax, double bx, double cx, const TMinFunction& f, double tol, double zeps, int itmax,
                    double& xmin, bool& converged);

}  // namespace stelk
