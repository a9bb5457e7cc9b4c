#include "analyses/spatial/mstUnit.h"

#include <cmath>
#include <limits>
#include <vector>

#include "numlib/cpustate.h"

namespace stelk {

std::vector<double> mstlengths(const TarrayD& x, const TarrayD& y, int N) {
    std::vector<double> lengths;
    if (N < 2) return lengths;
    cleanvectorstate();
    lengths.reserve(static_cast<std::size_t>(N) - 1);
    // Squared distance of every point outside the tree to its nearest tree
    // point; the tree grows from point 1.
    std::vector<double> near(static_cast<std::size_t>(N) + 1, std::numeric_limits<double>::infinity());
    std::vector<char> intree(static_cast<std::size_t>(N) + 1, 0);
    const double* px = x.data();
    const double* py = y.data();
    int last = 1;
    intree[1] = 1;
    for (int step = 1; step < N; ++step) {
        int best = 0;
        double bestd = std::numeric_limits<double>::infinity();
        for (int k = 1; k <= N; ++k) {
            if (intree[static_cast<std::size_t>(k)]) continue;
            const double dx = px[k] - px[last], dy = py[k] - py[last];
            double& d = near[static_cast<std::size_t>(k)];
            d = std::min(d, dx * dx + dy * dy);
            if (d < bestd || best == 0) {
                bestd = d;
                best = k;
            }
        }
        intree[static_cast<std::size_t>(best)] = 1;
        lengths.push_back(std::sqrt(bestd));
        last = best;
    }
    return lengths;
}

double computemst(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                  TarrayD* centres) {
    const double eighth = D / 8.0;
    distancebins(bins, eighth, counts, centres);
    const std::vector<double> lengths = mstlengths(x, y, N);
    double sum = 0.0;
    for (double L : lengths) {
        sum += L;
        const int b = distancebin(L, bins, eighth);
        if (b <= bins) counts[b] += 1.0;
    }
    return lengths.empty() ? 0.0 : sum / static_cast<double>(lengths.size());
}

TmstForm::TmstForm(QWidget* owner)
    : TdistributionForm(owner, "Minimal Spanning Tree analysis", "minspan.html", 90, "m", 10, computemst) {
    setObjectName("mstForm");
}

}  // namespace stelk
