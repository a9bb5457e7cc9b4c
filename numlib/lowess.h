// Locally weighted scatterplot smoothing: at each x a straight line fitted by
// weighted least squares to the nearest f n points (tricube distance
// weights), then nsteps robustness passes that down-weight large residuals
// by the bisquare of the residual over six median absolute residuals.
// Arrays are 1-based; x must be sorted ascending.
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

// One local fit at xs over the window [nleft, nright] (points tied with
// x[nright] beyond it take part). w is work space; with userw the weights
// are multiplied by rw. ok is false when no point has a positive weight.
void lowest(const TarrayD& x, const TarrayD& y, int n, double xs, double& ys, int nleft, int nright, TarrayD& w,
            bool userw, const TarrayD& rw, bool& ok);
// The smoothed values ys of (x, y) with span f; rw receives the robustness
// weights and res the residuals y - ys. Points within delta of the last fit
// are filled by linear interpolation.
// progress, where given, hears the fraction done after every 2^16 points
// of the windows fitted (a series of hundreds of thousands of points takes
// long) and may throw to stop.
void lowess(const TarrayD& x, const TarrayD& y, int n, double f, int nsteps, double delta, TarrayD& ys, TarrayD& rw,
            TarrayD& res, const std::function<void(double fraction)>& progress = {});

}  // namespace stelk
