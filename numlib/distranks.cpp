#include "distranks.h"

#include "vecstat.h"

namespace stelk {

void rankdistmatrix(TarrayDD& d, int n) {
    if (n < 2) return;
    const int count = n * (n - 1) / 2;
    TarrayD v(static_cast<std::size_t>(count) + 1), place(v.length());
    int t = 0;
    for (int r = 2; r <= n; ++r)
        for (int c = 1; c < r; ++c) {
            ++t;
            v[t] = d(r, c);
            place[t] = t;
        }
    sortvec2(count, v, place);
    double ties = 0;
    rankvec(count, v, ties);
    TarrayD rank(v.length());
    for (int s = 1; s <= count; ++s) rank[static_cast<std::size_t>(place[s])] = v[s];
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
