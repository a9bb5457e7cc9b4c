/*
 * Brackets the root of a one-variable equation, then refines it by guarded Newton steps.
 */
#include "fisheralpha.h"

#include <cmath>
#include <limits>

namespace stelk {

double fisheralpha(double N, double S) {
    // The negated comparisons also send a NaN in either argument to 0.
    if (!(S > 0) || !(N > S) || !std::isfinite(N)) return 0;
    auto g = [N, S](double a) { return a * std::log1p(N / a) - S; };
    // g tends to -S at 0 and to N - S > 0 at infinity.
    double lo = S, hi = S;
    while (g(lo) >= 0) lo /= 2;
    while (g(hi) <= 0) hi *= 2;
    constexpr double eps = std::numeric_limits<double>::epsilon();
    // Since g is concave and rising, Newton steps from below the root don't overshoot it, rounding
    // aside; N = 100, S = 20 starts at 5.
    double a = lo;
    for (int it = 0; it < 200; ++it) {
        const double ga = g(a);
        if (ga == 0) return a;
        if (ga < 0)
            lo = a;
        else
            hi = a;
        const double slope = std::log1p(N / a) - N / (N + a);
        double next = a - ga / slope;
        // A NaN step fails this test too, and so bisects.
        if (!(next > lo && next < hi)) next = lo + (hi - lo) / 2;
        const bool done = std::fabs(next - a) <= 2 * eps * next || hi - lo <= 2 * eps * hi;
        a = next;
        if (done) break;
    }
    return a;
}

}  // namespace stelk
