/*
 * Narrows a bracket around a minimum by one call of f per iteration, stepping to the vertex of a
 * parabola where that is accepted and by golden section otherwise, then shrinking the bracket
 * around the best point.
 */
#include "brent.h"

#include <algorithm>
#include <cmath>

namespace stelk {

double brentminimum(double ax, double bx, double cx, const std::function<double(double)>& f, double tol, double zeps,
                    int itmax, double& xmin, bool& converged) {
    constexpr double cgold = 0.381966;
    auto withsign = [](double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); };
    double a = std::min(ax, cx), b = std::max(ax, cx);
    // x is the best point so far, w the runner-up and v an earlier one; all three start at bx.
    double x = bx, w = bx, v = bx;
    double e = 0, d = 0;
    double fx = f(x), fw = fx, fv = fx;
    converged = true;
    for (int iter = 1; iter <= itmax; ++iter) {
        const double xm = (a + b) / 2;
        const double tol1 = tol * std::fabs(x) + zeps, tol2 = 2 * tol1;
        // Holds once the farther of a and b lies within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - (b - a) / 2) {
            xmin = x;
            return fx;
        }
        bool golden = true;
        if (std::fabs(e) > tol1) {
            // The vertex lies at x + p / q: for (t - 2)^2 with x = 1, w = 4, v = 0, both become 24
            // and the step is 1.
            const double s = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * s;
            q = 2 * (q - s);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double eold = e;
            e = d;
            // Refuses a step of half the one before last or more, or one that leaves the bracket;
            // q = 0 is refused by the first test, before the division.
            if (!(std::fabs(p) >= std::fabs(q * eold / 2) || p <= q * (a - x) || p >= q * (b - x))) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = withsign(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            e = x >= xm ? a - x : b - x;
            d = cgold * e;
        }
        const double u = std::fabs(d) >= tol1 ? x + d : x + withsign(tol1, d);
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x)
                a = x;
            else
                b = x;
            v = w;
            w = x;
            x = u;
            fv = fw;
            fw = fx;
            fx = fu;
        } else {
            if (u < x)
                a = u;
            else
                b = u;
            if (fu <= fw || w == x) {
                v = w;
                w = u;
                fv = fw;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }
    converged = false;
    xmin = x;
    return fx;
}

}  // namespace stelk
