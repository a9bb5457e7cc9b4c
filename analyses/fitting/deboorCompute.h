// The computations of the smoothing spline window around the spline itself
// (numlib/smoothspline.h): merging of equal x values, the leave-one-out
// choice of the smoothing factor and the parametric bootstrap. Every array
// is 1-based.
#pragma once

#include <functional>

#include "numlib/arrays.h"
#include "numlib/rtlrandom.h"
#include "numlib/smoothspline.h"

namespace stelk {

// A fitted spline ready for evaluation: its breaks and coefficients.
struct SplineCurve {
    Tdeboor d;
    TarrayD brk;
    TarrayDD a, coef;
    int n = 0;  // points fitted (n - 1 pieces)
    // The value at x; start a batch of increasing x with d.ilo = 1.
    double value(double x) { return d.ppvalu(brk, coef, n - 1, 4, x, 0); }
};

// Fits the spline for the factor sf (bound S = sf^2 n) to n points sorted
// by x with distinct x values. curve.d.err tells a stagnated search.
void fitspline(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, double sf, SplineCurve& curve);

// Sorts the points by x and merges each run of equal x into one point with
// the inverse-variance mean of y and dy = 1/sqrt(sum 1/dy^2); ind holds for
// each merged point the index of the first point of its run. Answers the
// number of merged points.
int mergeties(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, TarrayD& xred, TarrayD& yred,
              TarrayD& dyred, TarrayD& indred);

// The factor 0, 0.025, ..., 10 with the least root of the summed squared
// leave-one-out prediction errors at the interior points; a candidate whose
// reduced fit stagnates, or (with mono) is not monotone, is out. -1 when
// every candidate is out. progress(percent) every 20 factors and, on large
// data, every tenth of a second.
double crossvalidate(const TarrayD& x, const TarrayD& y, const TarrayD& dy, int n, bool mono,
                     const std::function<void(int percent)>& progress = {});

// The inputs of the parametric bootstrap: the unmerged points and, by the
// number of selected columns, the x boundaries (six or more) and the second
// y error (seven).
struct SplineBootInput {
    int npoints = 0, ncols = 2;
    TarrayD x, y, dy, dx1, dx2, dy2;
    TarrayD interpx;  // 1..ninterp
    int ninterp = 0;
    double xfirst = 0, xlast = 0;  // the range of the band
};
struct SplineBootResult {
    TarrayD interplo, interphi, difflo, diffhi, confx, conflo, confhi;
};
inline constexpr int splinereplicates = 1000;
// 1000 replicates (at most 2000 attempts). readfactor reads the smoothing
// factor before every attempt; an attempt fails when it answers false or a
// factor not above -1. progress(percent) at every 200th replicate and, on
// large data, every tenth of a second. False
// when fewer than 1000 replicates could be made.
bool splinebootstrap(const SplineBootInput& in, Tgasdev& gauss, const std::function<bool(double&)>& readfactor,
                     const std::function<void(int percent)>& progress, SplineBootResult& out);

}  // namespace stelk
