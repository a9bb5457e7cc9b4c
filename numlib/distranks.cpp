#include "distranks.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "vecstat.h"

namespace stelk {

void rankdistmatrix(TarrayDD& d, int n) {
    if (n < 2) return;
    const int count = n * (n - 1) / 2;
    // The entries with their places, ordered by value (not a number last).
    // Equal values take their mean rank whatever order the sort leaves them
    // in, so the ranks are those of any sort; sorting the pairs together
    // reads the memory in runs, which on the millions of entries of a large
    // matrix is several times faster than a heap sort with a companion.
    std::vector<std::pair<double, int>> entries;
    entries.reserve(static_cast<std::size_t>(count));
    int t = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) entries.emplace_back(d(r, c), ++t);
    std::sort(entries.begin(), entries.end(), [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        return a.first < b.first || (std::isnan(b.first) && !std::isnan(a.first));
    });
    TarrayD v(static_cast<std::size_t>(count) + 1);
    for (int s = 1; s <= count; ++s) v[s] = entries[static_cast<std::size_t>(s - 1)].first;
    double ties = 0;
    rankvec(count, v, ties);
    TarrayD rank(v.length());
    for (int s = 1; s <= count; ++s) rank[static_cast<std::size_t>(entries[static_cast<std::size_t>(s - 1)].second)] = v[s];
    t = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) d(r, c) = rank[++t];
}

void anosimranks(const TarrayDD& ranked, const TarrayI& groups, int n, int withinpairs,
                 int betweenpairs, double& meanbetween, double& meanwithin, double totalranksum) {
    double within = 0;
    if (n >= 2) {
        (void)ranked(static_cast<std::size_t>(n), static_cast<std::size_t>(n - 1));
        (void)groups[static_cast<std::size_t>(n)];
        const int* g = groups.data();
        for (int r = 2; r <= n; ++r) {
            const double* row = ranked[r].data();
            for (int c = 1; c < r; ++c)
                if (g[r] == g[c]) within += row[c];
        }
    }
    meanbetween = betweenpairs > 0 ? (totalranksum - within) / betweenpairs : MISSING;
    meanwithin = withinpairs > 0 ? within / withinpairs : 0;
}

}  // namespace stelk
