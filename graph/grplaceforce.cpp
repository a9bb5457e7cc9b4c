#include "graph/grplaceforce.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graph/grplacefield.h"

namespace stelk {

void repelforce(std::vector<double>& X, std::vector<double>& Y, std::size_t moving, double strength,
                double reach) {
    const std::size_t n = std::min(X.size(), Y.size());
    moving = std::min(moving, n);
    if (moving == 0) return;
    // Points are sorted into square cells as wide as the reach, so that a
    // point meets only those of its own and the eight cells around it; the
    // moving points are filed again after every iteration.
    const bool near = std::isfinite(reach) && reach > 0;
    const double cell = near ? reach : 1;
    double x0 = HUGE_VAL, y0 = HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        x0 = std::min(x0, X[i]);
        y0 = std::min(y0, Y[i]);
    }
    auto cellof = [&](double v, double origin) { return static_cast<long long>(std::floor((v - origin) / cell)); };
    std::vector<std::size_t> order(n);
    std::vector<std::pair<long long, long long>> at(n);
    auto file = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = i;
            at[i] = near ? std::pair(cellof(X[i], x0), cellof(Y[i], y0)) : std::pair(0LL, 0LL);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    };
    // The points of one cell, as a range of `order`.
    auto cellrange = [&](long long cx, long long cy) {
        const auto lo = std::lower_bound(order.begin(), order.end(), std::pair(cx, cy),
                                         [&](std::size_t i, const std::pair<long long, long long>& c) { return at[i] < c; });
        auto hi = lo;
        while (hi != order.end() && at[*hi] == std::pair(cx, cy)) ++hi;
        return std::pair(lo, hi);
    };
    double step = 3;
    for (int iteration = 0; iteration < 10; ++iteration) {
        file();
        for (std::size_t i = 0; i < moving; ++i) {
            double fx = 0, fy = 0;
            auto push = [&](std::size_t j) {
                if (j == i) return;
                const double dx = X[i] - X[j], dy = Y[i] - Y[j];
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d == 0 || (near && d > reach)) return;
                double f = strength / (d * d);
                if (d < 20) f *= 5;
                fx += f * dx / d;
                fy += f * dy / d;
            };
            if (near) {
                // The cell a point was filed in: a move within this
                // iteration does not take it far (at most 3 pixels).
                const auto [cx, cy] = at[i];
                for (long long u = cx - 1; u <= cx + 1; ++u)
                    for (long long v = cy - 1; v <= cy + 1; ++v) {
                        const auto [lo, hi] = cellrange(u, v);
                        for (auto it = lo; it != hi; ++it) push(*it);
                    }
            } else {
                for (std::size_t j = 0; j < n; ++j) push(j);
            }
            const double m = std::sqrt(fx * fx + fy * fy) + 0.001;
            if (m > step) {
                fx = fx * step / m;
                fy = fy * step / m;
            }
            X[i] += fx;
            Y[i] += fy;
        }
        step *= 0.9;
    }
}

std::vector<QPointF> forcedplaces(const labelfield& f, const markgrid& grid, const placement& p,
                                  const std::vector<std::size_t>& rest) {
    const grcontext& g = f.g;
    std::vector<double> PX, PY;
    for (std::size_t k : rest) {
        PX.push_back(f.X0[k]);
        PY.push_back(f.Y0[k]);
    }
    for (std::size_t k = 0; k < f.n; ++k)
        if (p.placed[k]) {
            PX.push_back(p.X[k]);
            PY.push_back(p.Y[k]);
        }
    for (const QPointF& c : grid.markcentres()) {
        PX.push_back(c.x());
        PY.push_back(c.y());
    }
    // The typical spacing takes the margins off the plot area once
    // more; on a graph too small for that the plot area serves.
    const double xm = g.xmargin, ym = g.ymargin;
    const double hh = g.height - 2 * ym, ww = g.width - 2 * xm;
    const double a2 = (hh > 0 && ww > 0 ? hh * ww : g.height * g.width) / static_cast<double>(f.n);
    // Beyond 100 pixels (or 4 typical spacings) the force moves a
    // label by less than a hundredth of a pixel.
    repelforce(PX, PY, rest.size(), g.repel * 0.001 * a2, std::max(100.0, 4 * std::sqrt(a2)));
    std::vector<QPointF> out;
    for (std::size_t i = 0; i < rest.size(); ++i) out.emplace_back(PX[i], PY[i]);
    return out;
}

}  // namespace stelk
