#include "analyses/timeseries/seriescheck.h"

#include <cmath>
#include <limits>

namespace stelk {

const char* squaresrefusal(const TarrayD& x, int n) {
    double s = 0;
    int k = 0;
    bool differ = false;
    double first = MISSING;
    for (int i = 1; i <= n; ++i)
        if (x[i] != MISSING) {
            // Divided as it goes, so that a sum of large values does not
            // overflow before the mean is formed.
            s += x[i] / n;
            ++k;
            if (first == MISSING) first = x[i];
            differ = differ || x[i] != first;
        }
    if (k == 0) return nullptr;
    const double mean = s * (static_cast<double>(n) / k);
    if (!std::isfinite(mean)) return tooLargeMessage;
    double ss = 0;
    for (int i = 1; i <= n; ++i)
        if (x[i] != MISSING) ss += (x[i] - mean) * (x[i] - mean);
    if (!std::isfinite(ss)) return tooLargeMessage;
    if (differ && !(ss >= std::numeric_limits<double>::min())) return tooSmallMessage;
    return nullptr;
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
