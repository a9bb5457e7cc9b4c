// Individual rarefaction of a sparse census: 45 samples (columns) of 150
// taxa (rows), seven in ten cells empty, three samples of some 16,000
// specimens among samples of a few hundred. The three large ones take the
// time: a point every 100 specimens, each point a sum of hypergeometric
// terms over the taxa for the richness, its variance and the expected
// counts behind the Shannon and Simpson curves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "analyses/diversity/rarefactUnit.h"

using namespace stelk;

namespace {

constexpr int kTaxa = 150, kSamples = 45;

// A small LCG, so that the table does not depend on the library's stream.
TarrayDD census() {
    std::uint32_t s = 2718281u;
    auto u = [&] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    };
    TarrayDD t(kTaxa + 1, kSamples + 1);
    for (int j = 1; j <= kSamples; ++j) {
        const bool large = j % 15 == 4;
        for (int i = 1; i <= kTaxa; ++i) {
            if (u() < 0.7) continue;
            // Counts of a few, now and then of dozens; a dominant taxon or
            // two in every sample.
            double c = std::floor(1 + 6 * u() * u() * u() * 10);
            if (i % 50 == 7) c *= 8;
            t[i][j] = large ? std::floor(c * (60 + 40 * u())) : c;
        }
    }
    return t;
}

void BM_IndividualRarefactionSparseCensus(benchmark::State& state) {
    const TarrayDD t = census();
    for (auto _ : state) {
        RarefactionResult r = computerarefaction(t, kTaxa, kSamples, false);
        benchmark::DoNotOptimize(r.rfv[1][1]);
    }
}
BENCHMARK(BM_IndividualRarefactionSparseCensus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
