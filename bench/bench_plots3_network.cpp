// The network plot's recompute for 1,000 rows (and for 250, the most the
// window computes without its busy state): the Euclidean similarity
// matrix rescaled, the degrees, the layout (circular, Fruchterman-Reingold
// or principal coordinates) and the statistics of the graph.
#include <benchmark/benchmark.h>

#include <random>

#include "app/selection.h"
#include "numlib/rtlrandom.h"
#include "plots/networkCompute.h"

using namespace stelk;

namespace {

Tmyarray data(int rows, int cols) {
    Tmyarray a;
    a.numrows = rows;
    a.numcolumns = cols;
    a.arr = TarrayDD(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
    std::mt19937 rng(9);
    std::normal_distribution<double> z;
    for (int i = 1; i <= rows; ++i) {
        const double group = i % 5;
        for (int j = 1; j <= cols; ++j) a.arr[i][j] = group + z(rng);
    }
    return a;
}

void BM_network(benchmark::State& state) {
    const auto algorithm = static_cast<Tnetworkalgorithm>(state.range(1));
    const Tmyarray a = data(static_cast<int>(state.range(0)), 8);
    rtlRandSeed(1);
    int edges = 0;
    for (auto _ : state) {
        Tnetwork net;
        net.M = a.numrows;
        net.N = a.numcolumns;
        QString message;
        if (!networksimilarity(a, static_cast<int>(DistIndex::Euclidean), nullptr, net.carr, message))
            state.SkipWithError("index failed");
        networkdegrees(net, 50);
        if (algorithm == Tnetworkalgorithm::Circular)
            circularlayout(net);
        else if (algorithm == Tnetworkalgorithm::FruchtermanReingold)
            frlayout(net, 50);
        else
            pcolayout(net);
        edges = networkstatistics(net, 50).edges;
    }
    state.counters["edges"] = edges;
}
BENCHMARK(BM_network)
    ->ArgNames({"rows", "layout"})
    ->Args({250, 1})
    ->Args({250, 2})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
