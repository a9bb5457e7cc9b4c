// Distance matrices at the sizes the ordination and clustering windows meet:
// Bray-Curtis on 2000 samples x 100 taxa, Raup-Crick on 200 x 50.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "numlib/distances.h"
#include "numlib/random.h"

namespace {

// Reproducible counts with about a third zeros, from a small LCG so that the
// fixture does not depend on the library's stream.
stelk::TarrayDD counts(int n, int m, std::uint32_t seed) {
    stelk::TarrayDD a(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            seed = seed * 1664525u + 1013904223u;
            const int v = static_cast<int>((seed >> 16) % 30) - 10;
            a(i, j) = v > 0 ? v : 0;
        }
    return a;
}

void BM_BrayCurtis(benchmark::State& state) {
    const int n = 2000, m = 100;
    const stelk::TarrayDD data = counts(n, m, 12345);
    stelk::TarrayDD d;
    int err = 0;
    for (auto _ : state) {
        stelk::indexmatrix(data, d, n, m, stelk::DistIndex::BrayCurtis, stelk::DistForm::Distance,
                           err);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_BrayCurtis)->Unit(benchmark::kMillisecond);

void BM_RaupCrick(benchmark::State& state) {
    const int n = 200, m = 50;
    const stelk::TarrayDD data = counts(n, m, 777);
    stelk::TarrayDD d;
    int err = 0;
    stelk::setrandseed(-2);
    for (auto _ : state) {
        stelk::indexmatrix(data, d, n, m, stelk::DistIndex::RaupCrick, stelk::DistForm::Distance,
                           err);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_RaupCrick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
