#include "forms/silhouette.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "numlib/parallel.h"

namespace stelk {

TarrayD silhouettevalues(int n, int nc, const TarrayI& cluster, const std::function<double(int, int)>& d,
                         const std::function<void(int)>& progress) {
    TarrayD s(static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<int> count(static_cast<std::size_t>(nc) + 1, 0);
    for (int i = 1; i <= n; ++i) ++count.at(static_cast<std::size_t>(cluster[i]));
    // An item's nearest other cluster needs another cluster with members:
    // with one (rows all alike, or one cluster asked for) the silhouette is
    // undefined, not 1 - a/infinity.
    if (std::count_if(count.begin() + 1, count.end(), [](int c) { return c > 0; }) < 2) {
        for (int i = 1; i <= n; ++i) s[i] = MISSING;
        return s;
    }
    // Every item's value is a sum over all the others: n^2 distances, of
    // many variables each on a large table. The items are shared among the
    // cores; each item's sums are taken in the same order on any of them.
    // Progress (and Stop) comes between stretches of items: a stretch is
    // about four million distances, so that on 200,000 rows the interface
    // still answers every few milliseconds, and never fewer items than the
    // cores that share it.
    const int stretch = std::clamp(static_cast<int>(4'000'000 / std::max(n, 1)), std::max(1, parallelthreads()), 64);
    auto item = [&](int i) {
        std::vector<double> sum(static_cast<std::size_t>(nc) + 1, 0.0);
        for (int j = 1; j <= n; ++j)
            if (j != i) sum[static_cast<std::size_t>(cluster[j])] += d(i, j);
        const int own = cluster[i];
        const int others = count[static_cast<std::size_t>(own)] - 1;
        // An item alone in its cluster has no mean distance to its own
        // cluster; taking that as 0 would give s = 1 and call the item
        // perfectly clustered. It gets 0, neither well nor badly placed,
        // as the silhouette is defined.
        if (others == 0) {
            s[i] = 0;
            return;
        }
        const double a = sum[static_cast<std::size_t>(own)] / others;
        double b = std::numeric_limits<double>::infinity();
        for (int k = 1; k <= nc; ++k) {
            // An empty cluster has no mean distance; it cannot be the nearest.
            if (k == own || count[static_cast<std::size_t>(k)] == 0) continue;
            const double mean = sum[static_cast<std::size_t>(k)] / count[static_cast<std::size_t>(k)];
            if (mean < b) b = mean;
        }
        if (a < b)
            s[i] = 1 - a / b;
        else if (a > b)
            s[i] = b / a - 1;
        else
            s[i] = 0;
    };
    for (int first = 1; first <= n; first += stretch) {
        if (progress) progress(static_cast<int>((first - 1) * 100LL / n));
        parallelfor(std::min(stretch, n - first + 1), [&](int t) { item(first + t); });
    }
    return s;
}

double silhouetteaverage(const TarrayD& s, int n) {
    if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        if (ismissing(s[i])) return MISSING;
        sum += s[i];
    }
    return sum / n;
}

}  // namespace stelk
