// Elementary vector statistics shared by every analysis: sorting, selection,
// median, percentiles, ranks, moments, covariance and the two ways of filling
// missing values.
//
// Conventions of the whole numerical library:
// - Vectors are TarrayD with slot 0 unused and the values in slots 1..n. A
//   routine without a count works on slots 1..length-1; a routine with a count
//   n works on slots 1..n and needs at least n + 1 slots.
// - MISSING (2147483647.0) marks a missing value and is also the "no result"
//   of a statistic that cannot be computed. Each routine below says whether it
//   skips missing values.
// - Values that are not finite (NaN, infinities) never come from the sheet,
//   only from failed computations upstream. A routine that skips missing
//   values skips them as well (isknown, arrays.h); every other routine either
//   orders them (sorting) or refuses them with its "no result", as stated.
// - Floating-point exceptions never interrupt a computation: division by zero
//   gives an infinity and an invalid operation not-a-number; no routine tests
//   for them unless its comment says so.
// - A routine never shows a dialog itself. Routines whose failure is meant to
//   reach the user call nlmessage() (nlmessage.h); the program routes it to the
//   dialog layer and tests record it.
//
// None of these routines keeps state, so they may run on any thread; a vector
// being sorted or ranked must not be shared with another running computation.
#pragma once

#include "arrays.h"

namespace stelk {

// In-place heap sort of slots 1..n, ascending (strict "less than", so not
// stable). Missing values sort as the number 2147483647.0, hence last unless
// data exceed it; infinities sort as the extreme values they are and
// not-a-number after everything. n <= 1 returns at once. O(n log n), no extra
// storage.
void sortvec(int n, TarrayD& v);

// Heap sort of keys[1..n] with exactly the same moves applied to the
// companion vector: pass the positions 1..n to recover the permutation, or a
// second variable to keep pairs together.
void sortvec2(int n, TarrayD& keys, TarrayD& companion);
void sortvec2(int n, TarrayD& keys, TarrayI& companion);

// k-th smallest of slots 1..n (1 <= k <= n) by quickselect with a
// median-of-three pivot, in the order of sortvec (not-a-number last);
// reorders the vector. Missing values are not skipped. Linear on average.
double selectkth(int k, int n, TarrayD& v);

// Median of slots 1..length-1 (mean of the two central values for even n);
// works on a copy, the input keeps its order. Missing values are not skipped.
// An empty vector, or one holding a value that is not finite, gives MISSING.
double medianvec(const TarrayD& v);

// Percentile of an ascending vector without missing values, p in [0, 1):
// position (n + 1) p with linear interpolation between neighbouring slots,
// clamped to slot 1 and slot n. An empty vector, or one holding a value that
// is not finite, gives MISSING.
double percentilevec(const TarrayD& sorted, double p);

// Replaces the ascending slots 1..n by their ranks, ties getting the mean
// rank; s receives the tie sum, the sum of m^3 - m over runs of m equal values.
// A not-a-number slot (sorted last by sortvec) has no rank: it stays NaN and
// ties with nothing.
void rankvec(int n, TarrayD& sorted, double& s);

// True when slots 1..n (1..length-1) hold finite numbers only; MISSING
// counts as finite here.
bool allfinite(int n, const TarrayD& v);
// The power of two that brings largest (a magnitude) to between 1/2 and 1;
// 1 for 0 or a value that is not finite. Multiplying by a power of two is
// exact, so that statistics that do not change with the scale of the values
// can be taken on values brought near 1, where squares and variances of
// values far from 1 (1e-70, 1e50) neither underflow nor overflow.
double unitscale(double largest);
// Slots 1..n hold one value (n <= 1 included), compared exactly: a mean and
// deviations from it need not come out exactly 0 for equal values.
bool allequal(int n, const TarrayD& v);
bool allfinite(const TarrayD& v);

// Moments. These skip missing and non-finite values except where stated.
double sumvec(const TarrayD& v);       // sum of the known values; none: 0
double meanvec(const TarrayD& v);      // mean of the known values; none: 0
// Sample variance with divisor k - 1 over the k known values; k < 2 gives 0.
double variancevec(const TarrayD& v);
double stdevvec(const TarrayD& v);     // square root of variancevec
// Adjusted sample skewness n/((n-1)(n-2)) sum z^3, z standardised with
// meanvec and stdevvec. The mean and deviation skip missing values, the sum and
// n (= length - 1) do not. A constant vector or n <= 2 gives 0; a value
// that is not finite gives MISSING.
double skewnessvec(const TarrayD& v);
// Adjusted sample excess kurtosis
// (n+1)n/((n-1)(n-2)(n-3)) sum z^4 - 3(n-1)^2/((n-2)(n-3)); n <= 3 uses
// sum z^4 / n - 3; a constant vector gives 0. Missing and non-finite values
// as skewnessvec.
double kurtosisvec(const TarrayD& v);
// Geometric and harmonic means over all slots (missing values not skipped);
// the first value <= 0 ends the routine with 0; an empty vector gives NaN; a
// value that is not finite gives MISSING.
double geomeanvec(const TarrayD& v);
double harmmeanvec(const TarrayD& v);
// Sample covariance over the k pairs of slots 1..n where both members are
// known (finite and not missing): sum (x - mean x)(y - mean y) / (k - 1), by
// two passes, so that large values with a small spread keep their digits;
// k < 2 gives NaN.
double covariancevec(const TarrayD& x, const TarrayD& y, int n);

// Replaces every missing or non-finite cell by the mean of the known cells
// of its own column (NaN for a column with no known cell).
void fillmissingmean(TarrayDD& m);

// Fills missing and non-finite slots of a series: a leading run takes the
// first known value, a trailing run the last known value, inner runs are
// interpolated linearly by position between their known neighbours. A vector
// without a known value is left unchanged.
void interpolatemissing(TarrayD& v);

}  // namespace stelk
