// Minimal spanning tree of scattered points: the full edge list, its heap
// sort and the union-find walk, as the scatter windows' tree option runs it.
#include <benchmark/benchmark.h>

#include <QImage>
#include <random>

#include "graph/grcontext.h"
#include "graph/grmst.h"

namespace {

void BM_plotmst(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, 100);
    stelk::TarrayD x(n + 1), y(n + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = u(rng);
        y[i] = u(rng);
    }
    QImage bitmap(400, 300, QImage::Format_ARGB32_Premultiplied);
    stelk::grcontextP g = stelk::creategraph(&bitmap, nullptr, nullptr);
    for (auto _ : state) {
        stelk::cleargraph(*g);
        stelk::plotmst(*g, x, y, n, stelk::TarrayDD(), false, false);
        benchmark::DoNotOptimize(g->grobjects.data());
    }
    stelk::freegraph(g);
}
BENCHMARK(BM_plotmst)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
