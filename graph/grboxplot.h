// Box plots: one sample turned into the drawing objects of one box (plain or
// notched), its median line, whiskers with caps and, on request, outliers.
#pragma once

#include <limits>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// Quartile methods of plotboxplot.
inline constexpr int boxquartilesRounded = 0;       // the value at rank (n + 1)p rounded half to even
inline constexpr int boxquartilesInterpolated = 1;  // linear interpolation at rank (n + 1)p

// The p-quantile (p = 0.25, 0.5, 0.75) of the ascending values sorted[1..n]
// by rank (n + 1)p: interpolated between neighbours with method 1, else the
// value at the rank rounded half to even; ranks are clamped to 1..n. n >= 1.
double boxquartile(const TarrayD& sorted, int n, double p, int method);

// Appends one box plot of sample[1..n] (n = length - 1) at `position` on the
// position axis (x, or y when horizontal), `width` world units wide: outlier
// symbols (Circle, Star beyond the outer fences), caps, median, whiskers and
// the box (a Rec, or a notched Polygon). Sorts the sample ascending in place
// and sets outlierflags[i] when the i-th sorted value was drawn as an
// outlier (flags are cleared first; the array is enlarged to n + 1 entries
// when shorter). An empty sample adds nothing.
void plotboxplot(grcontext& g, TarrayD& sample, double position, double width, int method, bool notch,
                 bool outliers, bool horizontal, TColor boxcolour, std::vector<bool>& outlierflags);

// The fences beyond which plotsortedboxplot drew outliers (both NaN when it
// drew none).
struct Tboxfences {
    double lower = std::numeric_limits<double>::quiet_NaN();
    double upper = std::numeric_limits<double>::quiet_NaN();
};

// plotboxplot of a sample already in ascending order without NaN (as sortvec
// leaves it), which it neither checks nor changes and sets no flags for:
// its cost does not grow with the sample, but with the outliers it draws,
// so that a box of a hundred million values sorted in the background draws
// at once.
Tboxfences plotsortedboxplot(grcontext& g, const TarrayD& sample, double position, double width, int method,
                             bool notch, bool outliers, bool horizontal, TColor boxcolour);

}  // namespace stelk
