// The computations of the LOESS window beyond the smoothing itself: the
// residual bootstrap band and the cross-validated choice of the span. The
// points are sorted by x; every array is 1-based.
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

inline constexpr int loessreplicates = 999;

// The smoothed values and residuals of (x, y) with span f: three passes
// (two robustness iterations), no interpolation shortcut.
// progress, where given, hears the percentage done and may throw to stop.
void loesssmooth(const TarrayD& x, const TarrayD& y, int n, double f, TarrayD& ys, TarrayD& res,
                 const std::function<void(int percent)>& progress = {});

// The basic 95 % bootstrap interval of each smoothed value from 999
// replicates y*_j = y_j + (a residual drawn with replacement - the mean
// residual), drawn from the library's shared generator. progress(percent)
// is called every 200 replicates and, on large data, every tenth of a
// second.
void loessbootstrap(const TarrayD& x, const TarrayD& y, int n, double f, const TarrayD& ys, const TarrayD& res,
                    const std::function<void(int percent)>& progress, TarrayD& lo, TarrayD& hi);

// The prediction at u from a smoothed training curve (xs sorted, fitted
// values fs, m points): linear interpolation inside, the line through the
// two end values outside.
double loesspredict(const TarrayD& xs, const TarrayD& fs, int m, double u);

// The score of each span g = 0.15, 0.16, ..., 0.95 by five-fold
// cross-validation over one random order of the points (perm[1..n], a
// permutation of 1..n): the sum over the folds of each fold's mean squared
// prediction error. Empty folds (fewer than five points) add nothing.
// scores[v] for v = 1..81; answers the best span (the smallest on ties).
double loessoptimize(const TarrayD& x, const TarrayD& y, int n, const TarrayI& perm,
                     const std::function<void(int percent)>& progress, TarrayD& scores);
// One random order of 1..n from the library's shared generator.
TarrayI loessfoldorder(int n);

}  // namespace stelk
