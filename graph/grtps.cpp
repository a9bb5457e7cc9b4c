#include "graph/grtps.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {

double tpskernel(double r) { return r > 0 ? r * r * std::log(r) : 0; }

// The graph and landmarks of the last failed solve whose message was shown:
// the windows re-plot (and re-solve) on every option change, and a message
// that the user has already seen should not come back each time.
struct failedsolve {
    const grcontext* graph = nullptr;
    std::size_t key = 0;
};
failedsolve lastfailure;

std::size_t landmarkkey(const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int n) {
    std::size_t h = static_cast<std::size_t>(n);
    auto mix = [&h](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h ^= std::hash<std::uint64_t>{}(bits) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    };
    for (int k = 1; k <= n; ++k) {
        mix(sx[k]);
        mix(sy[k]);
        mix(tx[k]);
        mix(ty[k]);
    }
    return h;
}

}  // namespace

void plottpsgrid(grcontext& g, const TarrayD& sx, const TarrayD& sy, const TarrayD& tx, const TarrayD& ty, int n,
                 bool colour, const double& x0, const double& y0, const double& x1, const double& y1, int m) {
    if (m < 2 || n < 0) return;
    const int order = n + 3;
    TarrayDD L(order + 1, order + 1, 0.0), B(order + 1, 3, 0.0);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) L[i][j] = tpskernel(std::hypot(sx[i] - sx[j], sy[i] - sy[j]));
        L[n + 1][i] = L[i][n + 1] = 1;
        L[n + 2][i] = L[i][n + 2] = sx[i];
        L[n + 3][i] = L[i][n + 3] = sy[i];
        B[i][1] = tx[i];
        B[i][2] = ty[i];
    }

    const std::size_t key = landmarkkey(sx, sy, tx, ty, n);
    const bool reported = lastfailure.graph == &g && lastfailure.key == key;
    std::int32_t err = 0;
    gaussjordan(L, order, B, 2, err, reported);
    bool solved = err == 0;
    for (int i = 1; solved && i <= order; ++i)
        solved = std::isfinite(B[i][1]) && std::isfinite(B[i][2]);
    if (!solved) {
        // Fewer than three landmarks always fail in the elimination; a
        // solution that is not finite without a flagged pivot still gets
        // its one message here.
        if (err == 0 && !reported) nlmessage("Error in Gauss - ill conditioned matrix");
        lastfailure = {&g, key};
        return;
    }
    if (lastfailure.graph == &g) lastfailure = {};

    const double a0 = B[n + 1][1], ax = B[n + 2][1], ay = B[n + 3][1];
    const double b0 = B[n + 1][2], bx = B[n + 2][2], by = B[n + 3][2];

    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> X(mm * mm), Y(mm * mm), E(mm * mm);
    auto at = [mm](int i, int j) { return static_cast<std::size_t>(i) * mm + static_cast<std::size_t>(j); };
    const double dx = (x1 - x0) / (m - 1), dy = (y1 - y0) / (m - 1);
    double emin = 2147483647.0, emax = -2147483647.0;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const double p = x0 + i * dx, q = y0 + j * dy;
            double u = a0 + ax * p + ay * q, v = b0 + bx * p + by * q;
            for (int k = 1; k <= n; ++k) {
                const double U = tpskernel(std::hypot(p - sx[k], q - sy[k]));
                u += B[k][1] * U;
                v += B[k][2] * U;
            }
            X[at(i, j)] = u;
            Y[at(i, j)] = v;
            if (!colour) continue;
            // Jacobian at the centre of the cell whose lower corner this node is.
            const double pc = p + dx / 2, qc = q + dy / 2;
            double j11 = ax, j12 = ay, j21 = bx, j22 = by;
            for (int k = 1; k <= n; ++k) {
                const double ex = pc - sx[k], ey = qc - sy[k];
                const double d2 = ex * ex + ey * ey;
                if (!(d2 > 0)) continue;
                const double gk = std::log(d2) + 1;
                j11 += B[k][1] * ex * gk;
                j12 += B[k][1] * ey * gk;
                j21 += B[k][2] * ex * gk;
                j22 += B[k][2] * ey * gk;
            }
            const double e = std::fabs(j11 * j22 - j21 * j12);
            E[at(i, j)] = e;
            emin = std::min(emin, e);
            emax = std::max(emax, e);
        }
    }

    g.colorscale = colour;
    if (colour) {
        g.colorscalemin = emin;
        g.colorscalemax = emax;
        g.colorscaletitle = QStringLiteral("Expansion");
    }

    for (int i = 0; i + 1 < m; ++i) {
        for (int j = 0; j + 1 < m; ++j) {
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 0;
            o.Color = 0xFF0000FFu;
            o.style = dashstyle::Solid;
            o.colormapped = true;
            o.fillValue = E[at(i, j)];
            o.fillColor = colour ? 0xFF808080u : 0;
            o.force_nofill = !colour;
            o.pointlistx = makepointlist({X[at(i, j)], X[at(i + 1, j)], X[at(i + 1, j + 1)], X[at(i, j + 1)]});
            o.pointlisty = makepointlist({Y[at(i, j)], Y[at(i + 1, j)], Y[at(i + 1, j + 1)], Y[at(i, j + 1)]});
            g.grobjects.push_back(std::move(o));
        }
    }
}

}  // namespace stelk
