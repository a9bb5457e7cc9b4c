#include "tps.h"

#include <cmath>

#include "linsolve.h"
#include "nlmessage.h"

namespace stelk {

double tpskernel(double r) { return r > 0 ? r * r * std::log(r) : 0; }

void TpsSpline::map(double x, double y, double& u, double& v) const {
    u = c1 + a11 * x + a12 * y;
    v = c2 + a21 * x + a22 * y;
    for (int t = 1; t <= k; ++t) {
        // r^2 ln r as (r^2 ln r^2) / 2: no square root per landmark.
        const double ex = x - px[t], ey = y - py[t];
        const double d2 = ex * ex + ey * ey;
        const double U = d2 > 0 ? 0.5 * d2 * std::log(d2) : 0;
        u += wx[t] * U;
        v += wy[t] * U;
    }
}

void TpsSpline::jacobian(double x, double y, double& j11, double& j12, double& j21, double& j22) const {
    j11 = a11;
    j12 = a12;
    j21 = a21;
    j22 = a22;
    for (int t = 1; t <= k; ++t) {
        const double ex = x - px[t], ey = y - py[t];
        const double d2 = ex * ex + ey * ey;
        if (!(d2 > 0)) continue;
        // d/dx of r^2 ln r = x (ln r^2 + 1).
        const double g = std::log(d2) + 1;
        j11 += wx[t] * ex * g;
        j12 += wx[t] * ey * g;
        j21 += wy[t] * ex * g;
        j22 += wy[t] * ey * g;
    }
}

double TpsSpline::expansion(double x, double y) const {
    double j11, j12, j21, j22;
    jacobian(x, y, j11, j12, j21, j22);
    return std::fabs(j11 * j22 - j21 * j12);
}

TarrayDD TpsSpline::bendingenergy() const {
    TarrayDD Be(static_cast<std::size_t>(k) + 1, static_cast<std::size_t>(k) + 1, 0.0);
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) Be[a][b] = Linv[a][b];
    return Be;
}

bool tpsfit(const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int k, TpsSpline& s,
            bool quiet) {
    const int order = k + 3;
    const std::size_t sz = static_cast<std::size_t>(order) + 1;
    TarrayDD L(sz, sz, 0.0), B(sz, 3, 0.0);
    for (int i = 1; i <= k; ++i) {
        for (int j = 1; j <= k; ++j) L[i][j] = tpskernel(std::hypot(sx[i] - sx[j], sy[i] - sy[j]));
        L[k + 1][i] = L[i][k + 1] = 1;
        L[k + 2][i] = L[i][k + 2] = sx[i];
        L[k + 3][i] = L[i][k + 3] = sy[i];
        B[i][1] = tx[i];
        B[i][2] = ty[i];
    }
    // The elimination's own text speaks of its pivots; the user hears what
    // is wrong with the landmarks.
    auto fail = [quiet] {
        if (!quiet) nlmessage(tpsunsolvablemessage);
        return false;
    };
    std::int32_t err = 0;
    gaussjordan(L, order, B, 2, err, true);
    if (err != 0) return fail();
    // Pivots just above the elimination's threshold can still give a
    // solution that is not a number.
    for (int i = 1; i <= order; ++i)
        if (!std::isfinite(B[i][1]) || !std::isfinite(B[i][2])) return fail();
    s.k = k;
    s.px = TarrayD(static_cast<std::size_t>(k) + 1, 0.0);
    s.py = s.px;
    s.wx = s.px;
    s.wy = s.px;
    for (int t = 1; t <= k; ++t) {
        s.px[t] = sx[t];
        s.py[t] = sy[t];
        s.wx[t] = B[t][1];
        s.wy[t] = B[t][2];
    }
    s.c1 = B[k + 1][1];
    s.c2 = B[k + 1][2];
    s.a11 = B[k + 2][1];
    s.a12 = B[k + 3][1];
    s.a21 = B[k + 2][2];
    s.a22 = B[k + 3][2];
    s.Linv = std::move(L);
    return true;
}

}  // namespace stelk
