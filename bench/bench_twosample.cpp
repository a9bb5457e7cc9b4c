// The exact permutation tests of the two-sample window at their largest
// size: 13 + 13 values, all 10,400,600 splits.
#include <benchmark/benchmark.h>

#include "analyses/univariate/twosampleCompute.h"

using namespace stelk;

namespace {

// The remainders of 37i by 17 for i from 1 to 13 are all different (3, 6, 9 and so on), so a
// sample has no ties; with offset 0 the first value is 3 * 0.7 = 2.1. Offsets 0 and 1.3 share no
// value either, because 1.3 is no multiple of 0.7.
TarrayD sample(double offset) {
    TarrayD v(14);
    for (int i = 1; i <= 13; ++i) v[i] = offset + (i * 37 % 17) * 0.7;
    return v;
}

void BM_ExactPermutationT26(benchmark::State& state) {
    const TarrayD a = sample(0), b = sample(1.3);
    for (auto _ : state) benchmark::DoNotOptimize(exactpermttest(a, b));
}
BENCHMARK(BM_ExactPermutationT26)->Unit(benchmark::kMillisecond);

void BM_ExactPermutationF26(benchmark::State& state) {
    const TarrayD a = sample(0), b = sample(1.3);
    for (auto _ : state) benchmark::DoNotOptimize(exactpermftest(a, b, 1.5));
}
BENCHMARK(BM_ExactPermutationF26)->Unit(benchmark::kMillisecond);

void BM_ExactMannWhitney26(benchmark::State& state) {
    const TarrayD a = sample(0), b = sample(1.3);
    // Only exactp is kept, but the time covers the whole mannwhit call.
    for (auto _ : state) benchmark::DoNotOptimize(mannwhit(a, b, 0).exactp);
}
BENCHMARK(BM_ExactMannWhitney26)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
