/*
 * Refines one running integral estimate, where each stage evaluates only new points.
 */
#include "quadrature.h"

namespace stelk {

double midpointrule(const std::function<double(double)>& f, double a, double b, int stages) {
    double s = (b - a) * f(0.5 * (a + b));
    long long it = 1;
    for (int n = 2; n <= stages; ++n, it *= 3) {
        const double del = (b - a) / (3.0 * it);
        const double ddel = del + del;
        double x = a + 0.5 * del, sum = 0;
        // Steps alternate 2 del and del to skip old points: on [0, 1] stage 2 adds 1/6 and 5/6.
        for (long long j = 1; j <= it; ++j) {
            sum += f(x);
            x += ddel;
            sum += f(x);
            x += del;
        }
        s = (s + (b - a) * sum / static_cast<double>(it)) / 3;
    }
    return s;
}

}  // namespace stelk
