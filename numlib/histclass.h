// The class of a value in a histogram of equal classes, as the histograms
// count them and as the semivariogram's counts of pairs are taken without
// a list of the values.
#pragma once

#include <cmath>

namespace stelk {

// The class of v in `bins` equal classes from a to b: 1..bins, b itself in
// the last class; 0 for a value outside [a, b]. A range wider than the
// largest double (ends near +-1e308) is scaled as a fraction of its half.
inline int histogramclass(double v, double a, double b, int bins) {
    if (v < a || v > b) return 0;
    double t = std::floor(bins * (v - a) / (b - a));
    if (!std::isfinite(t)) t = std::floor(bins * ((v / 2 - a / 2) / (b / 2 - a / 2)));
    return !(t >= 0) ? 1 : t >= bins ? bins : static_cast<int>(t) + 1;
}

}  // namespace stelk
