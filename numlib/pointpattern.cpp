/*
 * Simulates random point patterns in a rectangle and summarises a caller's statistic over them.
 * The simulation draws patterns batch by batch on the calling thread, lets the statistic fill one
 * row of bins per pattern, and gathers rows and pattern means in one result. The envelope and p
 * value functions then work from such a table and such means alone, so they need the simulation
 * finished first. Arrays are used from index 1, hence the extra slot in each.
 */
#include "pointpattern.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "random.h"
#include "cpustate.h"
#include "parallel.h"
#include "vecstat.h"

namespace stelk {

void drawpattern(int N, const PatternRect& rect, TarrayD& x, TarrayD& y) {
    x.setlength(static_cast<std::size_t>(N) + 1);
    y.setlength(static_cast<std::size_t>(N) + 1);
    if (N < 1) return;
    // Point k takes the neighbouring values 2(k - 1) and 2(k - 1) + 1, so point 3 reads u[4] and
    // u[5]. Only filling this buffer needs the lock; the scaling runs after its release.
    std::vector<double> u(2 * static_cast<std::size_t>(N));
    {
        RandomStreamLock lock;
        lock.uniforms(u.data(), 2 * N);
    }
    const double w = rect.maxx - rect.minx, h = rect.maxy - rect.miny;
    for (int k = 1; k <= N; ++k) {
        x[k] = u[2 * static_cast<std::size_t>(k - 1)] * w + rect.minx;
        y[k] = u[2 * static_cast<std::size_t>(k - 1) + 1] * h + rect.miny;
    }
}

PatternSimulation simulatepatterns(int S, int N, int bins, const PatternRect& rect, const PatternStatistic& statistic,
                                   const std::function<void(int percent)>& progress, bool concurrent) {
    PatternSimulation sim;
    sim.all = TarrayDD(static_cast<std::size_t>(S) + 1, static_cast<std::size_t>(bins) + 1);
    sim.means = TarrayD(static_cast<std::size_t>(S) + 1);
    cleanvectorstate();
    // A batch of patterns is drawn one after the other, as a single loop
    // would draw them, and then evaluated, on all cores when allowed: each
    // pattern's statistic depends on its own points only.
    const int batch = concurrent ? std::max(1, 4 * parallelthreads()) : 1;
    std::vector<TarrayD> xs(static_cast<std::size_t>(batch)), ys(xs), rows(xs);
    for (int first = 1; first <= S; first += batch) {
        // The last batch may be short: with S = 10 and batches of 4, first = 9 leaves 2 patterns.
        const int count = std::min(batch, S - first + 1);
        for (int b = 0; b < count; ++b) {
            const int i = first + b;
            if (progress) progress(i % 10 == 0 ? static_cast<int>(i * 100.0 / S) : -1);
            drawpattern(N, rect, xs[static_cast<std::size_t>(b)], ys[static_cast<std::size_t>(b)]);
        }
        auto evaluate = [&](int b) {
            const auto k = static_cast<std::size_t>(b);
            rows[k].setlength(static_cast<std::size_t>(bins) + 1);
            // Slots are reused from batch to batch, so the row is cleared of the previous
            // pattern's values before the statistic sees it.
            rows[k].fill(0.0);
            const double m = statistic(xs[k], ys[k], rows[k]);
            for (int j = 1; j <= bins; ++j) sim.all[first + b][j] = rows[k][j];
            sim.means[first + b] = m;
        };
        if (count > 1)
            parallelfor(count, evaluate);
        else
            evaluate(0);
    }
    double sum = 0.0;
    for (int i = 1; i <= S; ++i) sum += sim.means[i];
    sim.meanofmeans = S > 0 ? sum / S : 0.0;
    return sim;
}

void patternenvelopes(const TarrayDD& all, int S, int bins, int lopos, int hipos, TarrayD& lo, TarrayD& hi,
                      TarrayD* mean) {
    lo.setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    hi.setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    if (mean) mean->setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    TarrayD column(static_cast<std::size_t>(S) + 1);
    for (int j = 1; j <= bins; ++j) {
        double sum = 0.0;
        for (int i = 1; i <= S; ++i) {
            // Sorting works on this copy, so the table keeps its pattern order. lopos and hipos
            // must lie in 1..S.
            column[i] = all[i][j];
            sum += column[i];
        }
        sortvec(S, column);
        lo[j] = column[lopos];
        hi[j] = column[hipos];
        if (mean) (*mean)[j] = sum / S;
    }
}

double meandistancep(const TarrayD& means, int S, double expected, double observed) {
    const double reach = std::fabs(observed - expected);
    int count = 0;
    for (int i = 1; i <= S; ++i)
        if (std::fabs(means[i] - expected) >= reach) ++count;
    // With S = 99 and 4 means at least as far out, p is 5 / 100 = 0.05; it cannot fall below 1 /
    // (S + 1).
    return (count + 1.0) / (S + 1.0);
}

}  // namespace stelk
