#include "bisection.h"

#include <cmath>

namespace stelk {

double rtbis(const std::function<double(double)>& f, double x1, double x2, double xacc) {
    const double f1 = f(x1), f2 = f(x2);
    if (f1 * f2 >= 0) return 0;
    double r = f1 < 0 ? x1 : x2;
    double dx = f1 < 0 ? x2 - x1 : x1 - x2;
    for (int i = 0; i < 100; ++i) {
        dx /= 2;
        const double mid = r + dx;
        const double fm = f(mid);
        // A midpoint where f is exactly 0 is the root: the end moves there
        // too before the search stops.
        if (fm <= 0) r = mid;
        if (std::fabs(dx) < xacc || fm == 0) break;
    }
    return r;
}

}  // namespace stelk
