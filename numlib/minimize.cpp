/*
 * Finds a local minimum of a function of one variable in two stages. mnbrak walks downhill from
 * two points until the middle one of three has the lowest value, and that triple is what
 * brentminimum expects. The latter shrinks the interval by parabolic or golden-section steps until
 * it meets the tolerance. brent runs the same search with fixed settings and prints a warning if
 * it does not converge.
 */
#include "numlib/minimize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace stelk {

namespace {

// |a| with the sign of b, where b = 0 counts as negative.
double withsign(double a, double b) { return b > 0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace

void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc, const TMinFunction& f) {
    constexpr double gold = 1.618034, glimit = 100, tiny = 1e-20;
    fa = f(ax);
    fb = f(bx);
    // From here on the step from ax to bx does not go uphill, so the search extends beyond bx.
    if (fb > fa) {
        std::swap(ax, bx);
        std::swap(fa, fb);
    }
    cx = bx + gold * (bx - ax);
    fc = f(cx);
    // A function with a minimum ends the search within a few steps; the cap
    // only guards against one without (or one returning NaN).
    for (int guard = 0; fb >= fc && guard < 1000; ++guard) {
        // u is the vertex of the parabola through the three points. For (x - 3)^2 started from 0
        // and 1, cx is 2.618 and u is 3, beyond cx; f(3) is below fc, so the triple moves on to
        // 2.618, 3, 3.618 and the search ends.
        const double s = (bx - ax) * (fb - fc);
        const double q = (bx - cx) * (fb - fa);
        const double g = withsign(std::max(std::fabs(q - s), tiny), q - s);
        double u = bx - ((bx - cx) * q - (bx - ax) * s) / (2 * g);
        const double ulim = bx + glimit * (cx - bx);
        double fu;
        if ((bx - u) * (u - cx) > 0) {
            fu = f(u);
            if (fu < fc) {
                ax = bx;
                bx = u;
                fa = fb;
                fb = fu;
                return;
            }
            if (fu > fb) {
                cx = u;
                fc = fu;
                return;
            }
            // The parabolic point closed no bracket, so it is dropped for a golden step past cx.
            u = cx + gold * (cx - bx);
            fu = f(u);
        } else if ((cx - u) * (u - ulim) > 0) {
            fu = f(u);
            if (fu < fc) {
                bx = cx;
                cx = u;
                u = cx + gold * (cx - bx);
                fb = fc;
                fc = fu;
                fu = f(u);
            }
        } else if ((u - ulim) * (ulim - cx) >= 0) {
            u = ulim;
            fu = f(u);
        } else {
            u = cx + gold * (cx - bx);
            fu = f(u);
        }
        ax = bx;
        bx = cx;
        cx = u;
        fa = fb;
        fb = fc;
        fc = fu;
    }
}

double brentminimum(double ax, double bx, double cx, const TMinFunction& f, double tol, double zeps,
                    int itmax, double& xmin, bool& converged) {
    constexpr double cgold = 0.381966;
    // Hides the helper of the same name above and differs at 0, which counts as positive here: a
    // zero d still gives a step of +tol1.
    auto withsign = [](double a, double b) { return b >= 0 ? std::fabs(a) : -std::fabs(a); };
    double a = std::min(ax, cx), b = std::max(ax, cx);
    double x = bx, w = bx, v = bx;
    double e = 0, d = 0;
    double fx = f(x), fw = fx, fv = fx;
    converged = true;
    for (int iter = 1; iter <= itmax; ++iter) {
        const double xm = (a + b) / 2;
        const double tol1 = tol * std::fabs(x) + zeps, tol2 = 2 * tol1;
        // Equivalent to both ends of the bracket lying within tol2 of x.
        if (std::fabs(x - xm) <= tol2 - (b - a) / 2) {
            xmin = x;
            return fx;
        }
        bool golden = true;
        // e is the step before last; its start at 0 makes the first step a golden one.
        if (std::fabs(e) > tol1) {
            const double s = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * s;
            q = 2 * (q - s);
            if (q > 0) p = -p;
            q = std::fabs(q);
            const double eold = e;
            e = d;
            // A q of 0 makes the first test true, so p / q does not divide by zero.
            if (!(std::fabs(p) >= std::fabs(q * eold / 2) || p <= q * (a - x) || p >= q * (b - x))) {
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = withsign(tol1, xm - x);
                golden = false;
            }
        }
        if (golden) {
            // The step goes into the longer part: in (0, 10) with x = 4, e is 6 and u is 4 +
            // 0.381966 * 6 = 6.29.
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
            // x is the best point, w the second best and v the former w, so the shifts have to run
            // from v to x.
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

double brent(double ax, double bx, double cx, double tol, double& xmin, const TMinFunction& f) {
    bool converged = true;
    const double fmin = brentminimum(ax, bx, cx, f, tol, 1e-10, 100, xmin, converged);
    if (!converged) std::fputs("pause in routine BRENT - too many iterations\n", stdout);
    return fmin;
}

}  // namespace stelk
