// ISOMAP of 500 and 1000 rows of 5 variables (points along a rolled sheet
// with noise) with the window's default neighbours, Euclidean distances:
// the distance matrix and the embedding, as Compute runs them.
// compare_peers.py times scikit-learn's Isomap on the same rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/ordination/isomapUnit.h"
#include "bench/peerinputs.h"
#include "numlib/distances.h"

using namespace stelk;

namespace {

constexpr int kVars = 5;

TarrayDD rows(int n) {
    std::uint32_t s = 777;
    auto u = [&] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    };
    TarrayDD a(static_cast<std::size_t>(n) + 1, kVars + 1);
    for (int i = 1; i <= n; ++i) {
        const double t = 1.5 * M_PI * (1 + 2 * u()), h = 20 * u();
        a[i][1] = t * std::cos(t);
        a[i][2] = h;
        a[i][3] = t * std::sin(t);
        a[i][4] = 0.3 * (u() - 0.5);
        a[i][5] = 0.3 * (u() - 0.5);
    }
    return a;
}

IsomapResult isomap(const TarrayDD& data, int n) {
    TarrayDD dist;
    int err = 0;
    indexmatrix(data, dist, n, kVars, DistIndex::Euclidean, DistForm::Distance, err);
    return computeIsomap(dist, n, isomapneighbours(n));
}

void BM_Isomap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD data = rows(n);
    for (auto _ : state) benchmark::DoNotOptimize(isomap(data, n).d.data());
}
BENCHMARK(BM_Isomap)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void writeinputs(const std::string& dir) {
    for (int n : {500, 1000}) {
        const TarrayDD a = rows(n);
        peerinputs::writecsv(dir + "/isomap" + std::to_string(n) + ".csv", n, kVars, [&](int i, int j) { return a[i][j]; });
    }
}

// The plotted coordinates: each eigenvector times the root of its eigenvalue.
void writeresults(const std::string& dir) {
    for (int n : {500, 1000}) {
        const IsomapResult r = isomap(rows(n), n);
        std::vector<double> xy;
        for (int i = 1; i <= n; ++i)
            for (int c = 1; c <= 2; ++c) xy.push_back(r.ordvecs[i][c] * std::sqrt(std::max(r.d[c], 0.0)));
        peerinputs::writevalues(dir + "/isomap" + std::to_string(n) + ".txt", xy);
    }
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs, writeresults); }
