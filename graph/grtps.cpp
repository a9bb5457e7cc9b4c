#include "graph/grtps.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "numlib/tps.h"

namespace stelk {

namespace {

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
    const std::size_t key = landmarkkey(sx, sy, tx, ty, n);
    const bool reported = lastfailure.graph == &g && lastfailure.key == key;
    TpsSpline spline;
    if (!tpsfit(sx, sy, tx, ty, n, spline, reported)) {
        lastfailure = {&g, key};
        return;
    }
    if (lastfailure.graph == &g) lastfailure = {};

    const std::size_t mm = static_cast<std::size_t>(m);
    std::vector<double> X(mm * mm), Y(mm * mm), E(mm * mm);
    auto at = [mm](int i, int j) { return static_cast<std::size_t>(i) * mm + static_cast<std::size_t>(j); };
    const double dx = (x1 - x0) / (m - 1), dy = (y1 - y0) / (m - 1);
    double emin = 2147483647.0, emax = -2147483647.0;
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            const double p = x0 + i * dx, q = y0 + j * dy;
            double u = 0, v = 0;
            spline.map(p, q, u, v);
            X[at(i, j)] = u;
            Y[at(i, j)] = v;
            if (!colour) continue;
            // The expansion at the centre of the cell whose lower corner this node is.
            const double e = spline.expansion(p + dx / 2, q + dy / 2);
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
