/*
 * Works on plain 1-based arrays and keeps no state between calls, so results pass only through the
 * reference parameters. A configuration is split from a matrix row into x and y arrays, with
 * landmark t in columns 2t - 1 and 2t. The sorted eigenvectors that principalwarps makes are the
 * basis that displacedlandmarks and warpscores project onto, so it must have succeeded before
 * either is given its gamma.
 */
#include "analyses/morphometrics/landtpsCompute.h"

#include <cmath>

#include "numlib/bisection.h"
#include "numlib/nlmessage.h"
#include "numlib/eigen.h"
#include "numlib/svd.h"

namespace stelk {

namespace {
// One element more than n, so that indices 1..n are valid; element 0 goes unused.
inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }
}  // namespace

void tpsreference(const TarrayDD& arr, int M, int k, int item, TarrayD& fx, TarrayD& fy) {
    fx = TarrayD(sz(k), 0.0);
    fy = TarrayD(sz(k), 0.0);
    // Any item below 1 falls through to the mean, which needs M of at least 1.
    if (item >= 1) {
        tpsrow(arr, item, k, fx, fy);
        return;
    }
    for (int t = 1; t <= k; ++t) {
        for (int i = 1; i <= M; ++i) {
            fx[t] += arr[i][2 * t - 1];
            fy[t] += arr[i][2 * t];
        }
        fx[t] /= M;
        fy[t] /= M;
    }
}

void tpsrow(const TarrayDD& arr, int r, int k, TarrayD& x, TarrayD& y) {
    x = TarrayD(sz(k), 0.0);
    y = TarrayD(sz(k), 0.0);
    for (int t = 1; t <= k; ++t) {
        x[t] = arr[r][2 * t - 1];
        y[t] = arr[r][2 * t];
    }
}

bool principalwarps(const TarrayDD& Be, int k, TarrayD& lambda, TarrayDD& gamma, bool quiet) {
    // The symmetric QL decomposition says when it fails, which the Jacobi
    // rotations do only through their message.
    TarrayDD a = Be;
    gamma = TarrayDD(sz(k), sz(k), 0.0);
    std::int32_t iter = 0;
    eigensym(a, k, lambda, gamma, iter, quiet);
    if (iter >= 100000) return false;
    // The column rule k - j - 2 relies on this order: the three zero eigenvalues of the affine
    // part come last, so with k = 6 the warps 1, 2, 3 are columns 3, 2, 1.
    eigsort(lambda, gamma, k);
    return true;
}

std::string tpsrefusal(const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int k) {
    // The square is tested because 1e200 is finite while its square overflows; a NaN is caught
    // too.
    for (int t = 1; t <= k; ++t)
        for (double v : {sx[t], sy[t], tx[t], ty[t]})
            if (!std::isfinite(v * v)) return toolargemessage;
    // Reached by elimination, without testing the geometry, so the answer means something only
    // after a fit has failed.
    return "The thin-plate spline cannot be fitted: the landmarks of the reference coincide or lie on one line";
}

void displacedlandmarks(const TarrayD& fx, const TarrayD& fy, const TarrayD& X, const TarrayD& Y, int k,
                        const TpsSpline& s, const TarrayD& lambda, const TarrayDD& gamma, int component, double a,
                        TarrayD& px, TarrayD& py) {
    px = TarrayD(sz(k), 0.0);
    py = TarrayD(sz(k), 0.0);
    if (component == 0) {
        for (int t = 1; t <= k; ++t) {
            // An amplification of 0 leaves the reference in place and 1 gives its full affine
            // image.
            px[t] = fx[t] + a * (s.c1 + s.a11 * fx[t] + s.a12 * fy[t] - fx[t]);
            py[t] = fy[t] + a * (s.c2 + s.a21 * fx[t] + s.a22 * fy[t] - fy[t]);
        }
        return;
    }
    const int q = k - component - 2;
    double sx = 0, sy = 0;
    for (int t = 1; t <= k; ++t) {
        // The reference need not be subtracted from X: a warp with a nonzero eigenvalue is
        // orthogonal to constants and to the reference's own coordinates.
        sx += X[t] * gamma[t][q];
        sy += Y[t] * gamma[t][q];
    }
    for (int t = 1; t <= k; ++t) {
        double dx = 0, dy = 0;
        for (int i = 1; i <= k; ++i) {
            const double U = tpskernel(std::hypot(fx[t] - fx[i], fy[t] - fy[i]));
            dx += sx * lambda[q] * gamma[i][q] * U;
            dy += sy * lambda[q] * gamma[i][q] * U;
        }
        px[t] = fx[t] + a * dx;
        py[t] = fy[t] + a * dy;
    }
}

bool principalstrains(const TpsSpline& s, double x, double y, double& w1, double& w2, double& u11, double& u21,
                      double& u12, double& u22, bool quiet) {
    constexpr double h = 0.00001;
    double f0x, f0y, fxx_, fxy, fyx, fyy;
    s.map(x, y, f0x, f0y);
    s.map(x + h, y, fxx_, fxy);
    s.map(x, y + h, fyx, fyy);
    const double ux = fxx_ - f0x, uy = fxy - f0y, vx = fyx - f0x, vy = fyy - f0y;
    const double uu = ux * ux + uy * uy;
    TarrayDD S(3, 3, 0.0), V(3, 3, 0.0);
    TarrayD w(3, 0.0);
    S[1][1] = 1;
    S[2][1] = 0;
    // Dividing by uu cancels the step h and expresses the image of the y step in a frame where
    // that of the x step is (1, 0). Stretches of 2 along x and 3 along y give S[2][2] = 6h² / 4h²
    // = 1.5.
    S[1][2] = (ux * vx + uy * vy) / uu;
    S[2][2] = (ux * vy - uy * vx) / uu;
    std::int32_t err = 0;
    svd(S, 2, 2, w, V, err, {}, quiet);
    if (err) return false;
    w1 = w[1];
    w2 = w[2];
    // S now holds the left singular vectors, which svd wrote over the input.
    u11 = S[1][1];
    u21 = S[2][1];
    u12 = S[1][2];
    u22 = S[2][2];
    // Each direction must move with its strain, or the pairs would be mixed.
    if (w2 > w1) {
        std::swap(w1, w2);
        std::swap(u11, u12);
        std::swap(u21, u22);
    }
    return true;
}

double fxx(double phi, int n, const TarrayD& fx, const TarrayD& fy) {
    const double c = std::cos(phi), s = std::sin(phi);
    double sum = 0;
    for (int t = 1; t <= n; ++t) sum += (c * fx[t] + s * fy[t]) * (-s * fx[t] + c * fy[t]);
    return sum;
}

bool warpscores(const TarrayDD& arr, int M, int k, const TarrayD& fx, const TarrayD& fy, const TarrayDD& gamma,
                TarrayDD& scores) {
    // With k = 5 the columns are 1 and 2 uniform, 3 to 6 for two warps; with k = 3 only the
    // uniform pair remains.
    const int cols = 2 * k - 4;
    scores = TarrayDD(sz(M), sz(std::max(cols, 2)), 0.0);
    for (int j = 1; j <= k - 3; ++j) {
        const int q = k - j - 2;
        for (int i = 1; i <= M; ++i) {
            double sx = 0, sy = 0;
            for (int t = 1; t <= k; ++t) {
                sx += arr[i][2 * t - 1] * gamma[t][q];
                sy += arr[i][2 * t] * gamma[t][q];
            }
            scores[i][2 * j + 1] = sx;
            scores[i][2 * j + 2] = sy;
        }
    }
    // Every quarter turn holds a root of fxx (fxx(phi + pi/2) = -fxx(phi)),
    // so [0, pi/2] always brackets one.
    const double phi = rtbis([&](double p) { return fxx(p, k, fx, fy); }, 0, M_PI / 2, 0.00000001);
    const double c = std::cos(phi), s = std::sin(phi);
    TarrayD xr(sz(k), 0.0), yr(sz(k), 0.0);
    double alpha = 0, beta = 0;
    for (int t = 1; t <= k; ++t) {
        xr[t] = c * fx[t] + s * fy[t];
        yr[t] = -s * fx[t] + c * fy[t];
        alpha += xr[t] * xr[t];
        beta += yr[t] * yr[t];
    }
    // Written as a negation so that a NaN also fails. The warp columns are already filled by then,
    // but columns 1 and 2 are still zero.
    if (!(alpha * beta > 0)) return false;
    const double norm = std::sqrt(alpha * beta);
    double m1 = 0, m2 = 0;
    for (int i = 1; i <= M; ++i) {
        double u1 = 0, u2 = 0;
        for (int t = 1; t <= k; ++t) {
            const double x = c * arr[i][2 * t - 1] + s * arr[i][2 * t];
            const double y = -s * arr[i][2 * t - 1] + c * arr[i][2 * t];
            // Specimens are turned by the reference's angle. The reference itself would score 0 on
            // both: its sum of xr * yr vanishes at phi, and in u2 the terms -beta * alpha and
            // alpha * beta cancel.
            u1 += (alpha * yr[t] * x + beta * xr[t] * y) / norm;
            u2 += (-beta * xr[t] * x + alpha * yr[t] * y) / norm;
        }
        scores[i][1] = u1;
        scores[i][2] = u2;
        m1 += u1;
        m2 += u2;
    }
    for (int i = 1; i <= M; ++i) {
        scores[i][1] -= m1 / M;
        scores[i][2] -= m2 / M;
    }
    return true;
}

}  // namespace stelk
