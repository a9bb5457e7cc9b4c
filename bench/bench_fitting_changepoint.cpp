// The change-point chain at the size the target names: 100 000 iterations
// on 500 rows of two series.
#include <benchmark/benchmark.h>

#include <cmath>

#include "analyses/fitting/changepointUnit.h"

using namespace stelk;

namespace {

void BM_Changepoint500x2(benchmark::State& state) {
    const int n = 500;
    TarrayDD a(static_cast<std::size_t>(n) + 1, 3);
    for (int r = 1; r <= n; ++r) {
        // Two steps and a deterministic wiggle as noise.
        a[r][1] = (r > 150 ? 2.0 : 0.0) + (r > 380 ? -1.5 : 0.0) + std::sin(12.9898 * r) * 0.8;
        a[r][2] = (r > 150 ? -1.0 : 0.0) + std::cos(78.233 * r) * 0.8;
    }
    ChangepointOptions opt;
    for (auto _ : state) benchmark::DoNotOptimize(computechangepoint(a, n, 2, opt, {}).avchp);
}
BENCHMARK(BM_Changepoint500x2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
