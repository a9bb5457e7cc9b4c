#include "graph/grconfellipse.h"

#include <cmath>

#include "graph/grcontext.h"
#include "numlib/distrib.h"

namespace stelk {

double confidenceellipsefactor(double n, double ellipselevel) {
    const double df2 = std::trunc(n - 2);
    // n = 2 would divide by zero and n < 2 flip the sign; finv has no answer
    // below one degree of freedom either.
    if (!(df2 >= 1)) return 0;
    return (n - 1) * 2 / (n - 2) * finv(2, df2, 1 - ellipselevel / 100);
}

bool ellipsesemiaxes(const grobject& o, double ellipselevel, double& a, double& b) {
    if (o.a1 > 0) {
        const double k = confidenceellipsefactor(o.a1, ellipselevel);
        // k = 0 would draw a point and fit the range to it; skip instead.
        if (!(k > 0) || !std::isfinite(k)) {
            a = b = 0;
            return false;
        }
        a = std::sqrt(k * o.x1r);
        b = std::sqrt(k * o.y1r);
    } else {
        a = o.x2;
        b = o.y2;
    }
    return true;
}

}  // namespace stelk
