#include "graph/grrose.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"

namespace stelk {

void plotrose(grcontext& g, const TarrayD& angles, int sectors, bool equalarea, bool halflabels, bool draw,
              bool wedges, bool density, bool labels, int& largest) {
    largest = 0;
    if (sectors < 1) return;
    const int s = sectors;
    std::vector<double> e(static_cast<std::size_t>(s) + 2);
    for (int i = 1; i <= s + 1; ++i) e[i] = (i - 1) * 360.0 / s;

    // Only directions in 0..360 have a sector; the rest (and missing values,
    // which lie far above) are left out of the counts and the density alike.
    TarrayD kept(1);
    std::vector<int> count(static_cast<std::size_t>(s) + 1, 0);
    for (std::size_t i = 1; i < angles.length(); ++i) {
        const double v = angles[i];
        if (!(v >= 0 && v <= 360)) continue;
        int j = static_cast<int>(s * v / 360);
        if (j >= s) j = s - 1;
        ++count[j + 1];
        kept.storage().push_back(v);
    }
    for (int i = 1; i <= s; ++i) largest = std::max(largest, count[i]);
    if (!draw) return;

    if (wedges) {
        for (int i = 1; i <= s; ++i) {
            const bool label = labels && !(halflabels && i > s / 2);
            addsector(g, e[i], e[i + 1], count[i], 0, 0, 1, 0xFFD2B48Cu, dashstyle::Solid, equalarea, label);
        }
    }

    if (density) {
        const int n = static_cast<int>(kept.count());
        const double h = kernelbandwidth(kept);  // 0 also when there is no angle at all
        if (h == 0 || n == 0) return;
        const double hk = h / 1.5;
        double t = 0;
        for (int i = 1; i <= s; ++i) t += count[i] * (e[2] - e[1]);
        const double scale = t / (hk * n * std::sqrt(2 * std::numbers::pi));
        TarrayD x(101), y(101);
        for (int j = 1; j <= 100; ++j) {
            const double theta = (j - 1) * 2 * std::numbers::pi / 99;
            const double ct = std::cos(theta), st = std::sin(theta);
            double sum = 0;
            for (int i = 1; i <= n; ++i) {
                const double phi = kept[i] * std::numbers::pi / 180;
                // Rounding can carry the cosine of the angle between two
                // equal directions just beyond 1.
                const double c = std::clamp(ct * std::cos(phi) + st * std::sin(phi), -1.0, 1.0);
                const double d = std::acos(c) * 180 / std::numbers::pi;
                sum += std::exp(-0.5 * (d / hk) * (d / hk));
            }
            double r = scale * sum;
            if (equalarea) r = std::sqrt(r);
            x[j] = r * ct;
            y[j] = r * st;
        }
        addpolyline(g, x, y, 1, 0xFF800000u, dashstyle::Solid, false, -1);
    }
}

}  // namespace stelk
