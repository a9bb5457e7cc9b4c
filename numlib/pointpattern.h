// Complete spatial randomness for the point-pattern windows: random patterns
// of N points placed independently and uniformly in a rectangle, the loop
// that evaluates a statistic on many such patterns, and what is read off the
// simulated statistics (pointwise envelopes, the mean curve and the p value
// of a mean distance).
//
// Every pattern draws its 2N coordinates from the library's shared uniform
// stream (random.h) under one RandomStreamLock, x before y, point by point,
// so that other threads never draw inside a pattern while the interface
// thread, which draws too, waits at most for one pattern.
#pragma once

#include <functional>

#include "arrays.h"

namespace stelk {

struct PatternRect {
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
};

// x[1..N], y[1..N] (resized to N + 1): x_k = u (maxx - minx) + minx, then
// y_k = v (maxy - miny) + miny, u and v the next two values of the stream.
void drawpattern(int N, const PatternRect& rect, TarrayD& x, TarrayD& y);

// The statistic of one pattern: fills row (entries 1..bins) and returns
// the pattern's mean (or 0 where the window has none).
using PatternStatistic = std::function<double(const TarrayD& x, const TarrayD& y, TarrayD& row)>;

// What a simulation hands to its finishing step: all[i][j] the statistic of
// pattern i = 1..S at bin j = 1..bins, means[i] the pattern's mean.
struct PatternSimulation {
    TarrayDD all;
    TarrayD means;
    double meanofmeans = 0;  // sum of means[1..S] / S
};

// S patterns of N points in rect, each evaluated by statistic into row i of
// `all`. progress(percent) is called before every pattern: with the whole
// percentage i 100 / S (taken in floating point) when i is a multiple of 10,
// else with -1 (so that a stop request is noticed once per pattern).
// concurrent: the statistic may run on several threads at once; the
// patterns are then drawn a batch at a time, in the same order from the
// same stream, and each batch is evaluated on all cores, with the same
// results as one pattern after the other.
PatternSimulation simulatepatterns(int S, int N, int bins, const PatternRect& rect, const PatternStatistic& statistic,
                                   const std::function<void(int percent)>& progress = {}, bool concurrent = false);

// Pointwise envelopes: for every bin j, the values all[1..S][j] sorted
// ascending; lo[j] the value at position lopos, hi[j] at hipos (1-based),
// and, when mean is given, mean[j] their sum divided by S. lo, hi and mean
// are resized to bins + 1.
void patternenvelopes(const TarrayDD& all, int S, int bins, int lopos, int hipos, TarrayD& lo, TarrayD& hi,
                      TarrayD* mean = nullptr);

// Two-sided p of an observed mean among S simulated means with average
// expected: (number of i with |means[i] - expected| >= |observed -
// expected|, + 1) / (S + 1).
double meandistancep(const TarrayD& means, int S, double expected, double observed);

}  // namespace stelk
