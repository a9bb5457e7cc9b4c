#include "analyses/timeseries/seriescheck.h"

#include <cmath>

namespace stelk {

bool squaresfinite(const TarrayD& x, int n) {
    double s = 0;
    int k = 0;
    for (int i = 1; i <= n; ++i)
        if (x[i] != MISSING) {
            // Divided as it goes, so that a sum of large values does not
            // overflow before the mean is formed.
            s += x[i] / n;
            ++k;
        }
    if (k == 0) return true;
    const double mean = s * (static_cast<double>(n) / k);
    if (!std::isfinite(mean)) return false;
    double ss = 0;
    for (int i = 1; i <= n; ++i)
        if (x[i] != MISSING) ss += (x[i] - mean) * (x[i] - mean);
    return std::isfinite(ss);
}

const char* spanrefusal(double first, double last) {
    const double span = last - first;
    if (!std::isfinite(span)) return tooLargeMessage;
    // The finest frequency grids step by a hundredth of the span's
    // reciprocal: a thousand times it must still be a number.
    if (!std::isfinite(1000.0 / span)) return tooCloseMessage;
    return nullptr;
}

bool allfinite(const TarrayD& x, int n) {
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

}  // namespace stelk
