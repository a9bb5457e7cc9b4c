// The principal components computation on a large table: 200,000 rows of
// 30 columns. The counter peak_MB is the process's largest resident size,
// so run one benchmark at a time (--benchmark_filter) to read it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>

#include "analyses/ordination/pcaCompute.h"
#include "app/selection.h"

using namespace stelk;

namespace {

Tmyarray table(int rows, int cols) {
    Tmyarray t;
    t.numrows = rows;
    t.numcolumns = cols;
    t.numgroups1 = 1;
    t.arr = TarrayDD(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
    std::mt19937 gen(7);
    std::normal_distribution<double> z;
    // Correlated columns: a few common factors plus noise.
    for (int i = 1; i <= rows; ++i) {
        const double f1 = z(gen), f2 = z(gen);
        for (int j = 1; j <= cols; ++j) t.arr[i][j] = f1 * (j % 5) + f2 * (j % 3) + z(gen);
    }
    return t;
}

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_Pca200000x30(benchmark::State& state) {
    const Tmyarray t = table(200000, 30);
    for (auto _ : state) {
        PcaResult r = computePca(t, PcaOptions{});
        benchmark::DoNotOptimize(r.d[1]);
    }
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_Pca200000x30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
