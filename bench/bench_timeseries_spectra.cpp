// The spectral computations of the time-series windows at the sizes their
// users run: one core, no interface.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "analyses/timeseries/multitaper2Compute.h"
#include "analyses/timeseries/pointspectrumUnit.h"
#include "analyses/timeseries/redfitCompute.h"
#include "analyses/timeseries/spectralUnit.h"
#include "analyses/timeseries/stftCompute.h"
#include "analyses/timeseries/waveletUnit.h"
#include "analyses/timeseries/waveletunequalUnit.h"
#include "numlib/geometry.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"

using namespace stelk;

namespace {

// A red-noise-like series with two cycles: deterministic, so every run
// times the same work.
TarrayD series(int N) {
    TarrayD x(static_cast<std::size_t>(N) + 1);
    double r = 0;
    for (int i = 1; i <= N; ++i) {
        r = 0.7 * r + std::sin(12.9898 * i) * 43758.5453 - std::floor(std::sin(12.9898 * i) * 43758.5453) - 0.5;
        x[i] = r + std::sin(2 * M_PI * i / 41.0) + 0.5 * std::sin(2 * M_PI * i / 9.3);
    }
    return x;
}

void BM_Multitaper16384(benchmark::State& state) {
    const TarrayD x = series(16384);
    MultitaperOptions opt;
    opt.fsmooth = 0.1;
    for (auto _ : state) benchmark::DoNotOptimize(multitaperspec(x, 16384, opt).M);
}
BENCHMARK(BM_Multitaper16384)->Unit(benchmark::kMillisecond);

// 10,000 values with the window's defaults: five tapers, adaptive weights,
// the median smoothing over a fifth of the band and the robust red-noise fit.
void BM_Multitaper10000(benchmark::State& state) {
    const TarrayD x = series(10000);
    MultitaperOptions opt;
    opt.fsmooth = std::max(0.5 / 5.0, 2.0 * 3 / 10000.0);
    for (auto _ : state) benchmark::DoNotOptimize(multitaperspec(x, 10000, opt).M);
}
BENCHMARK(BM_Multitaper10000)->Unit(benchmark::kMillisecond);

// The Lomb periodogram of one column of 12,000 values (times 1..12,000, an
// even grid) and of 3,000 values on uneven times, 8 frequencies per value.
void BM_LombEven12000(benchmark::State& state) {
    const int n = 12000;
    TarrayD t(static_cast<std::size_t>(n) + 1), x = series(n);
    for (int i = 1; i <= n; ++i) t[i] = i;
    for (auto _ : state) benchmark::DoNotOptimize(period(t, x, n, 8.0, 2.0).jmax);
}
BENCHMARK(BM_LombEven12000)->Unit(benchmark::kMillisecond);

void BM_LombUneven3000(benchmark::State& state) {
    const int n = 3000;
    TarrayD t(static_cast<std::size_t>(n) + 1), x = series(n);
    for (int i = 1; i <= n; ++i) t[i] = i + 0.45 * std::sin(1.7 * i);
    setparallelthreads(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(period(t, x, n, 8.0, 2.0).jmax);
    setparallelthreads(0);
}
// Argument: the threads of the loops (0: every core).
BENCHMARK(BM_LombUneven3000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EvolutiveFourierMultitaper5(benchmark::State& state) {
    const TarrayD x = series(10000);
    StftOptions opt;
    opt.window = StftWindow::Multitaper5;
    opt.W = 1024;
    for (auto _ : state) benchmark::DoNotOptimize(computestft(x, 10000, opt, {}).rows());
}
BENCHMARK(BM_EvolutiveFourierMultitaper5)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EvolutiveFourierHanning(benchmark::State& state) {
    const TarrayD x = series(10000);
    StftOptions opt;
    opt.window = StftWindow::Hanning;
    opt.W = 1024;
    for (auto _ : state) benchmark::DoNotOptimize(computestft(x, 10000, opt, {}).rows());
}
BENCHMARK(BM_EvolutiveFourierHanning)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Wavelet65535(benchmark::State& state) {
    const TarrayD x = series(65535);
    for (auto _ : state) benchmark::DoNotOptimize(waveletscalogram(x, 65535, Mother::Morlet, 6, true, 0, {}).J);
}
BENCHMARK(BM_Wavelet65535)->Unit(benchmark::kMillisecond)->Iterations(1);

// Uneven times: gaps between 0.5 and 1.5 time units.
void BM_WeightedWaveletZ(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TarrayD t(static_cast<std::size_t>(n) + 1), x = series(n);
    for (int i = 1; i <= n; ++i) t[i] = i + 0.45 * std::sin(1.7 * i);
    detrendvec(t, x, n);
    for (auto _ : state) {
        WwzResult r = wwzgrids(t, n);
        wwztransform(t, x, n, r, {});
        benchmark::DoNotOptimize(r.all[1][1]);
    }
}
BENCHMARK(BM_WeightedWaveletZ)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak resident memory of the process so far, in MB.
double peakmegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// 6000 points on uneven times, the window's defaults (Rectangle,
// oversampling 2, two segments) with the 1000 Monte Carlo simulations.
void BM_RedfitMonteCarlo6000(benchmark::State& state) {
    const int n = 6000;
    TarrayD t(static_cast<std::size_t>(n) + 1), x = series(n);
    for (int i = 1; i <= n; ++i) t[i] = i + 0.45 * std::sin(1.7 * i);
    double mean = 0;
    for (int i = 1; i <= n; ++i) mean += x[i] / n;
    for (int i = 1; i <= n; ++i) x[i] -= mean;
    RedfitOptions opt;
    opt.montecarlo = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(computeredfit(t, x, n, opt, [](const std::string&) {}, {}).nout);
    state.counters["peak_MB"] = peakmegabytes();
}
BENCHMARK(BM_RedfitMonteCarlo6000)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1000 event times with a weak period of 37 among random intervals.
void BM_PointSpectrum1000(benchmark::State& state) {
    const int n = 1000;
    TarrayD t(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) t[i] = 10.0 * i + 4.0 * std::sin(2 * M_PI * i / 37.0) + 3.0 * std::sin(12.9898 * i);
    sortvec(n, t);
    for (auto _ : state) benchmark::DoNotOptimize(pointspectrum(t, n, 2, true, 1000, {}).sigvec[1]);
}
BENCHMARK(BM_PointSpectrum1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PointSpectrum3000(benchmark::State& state) {
    const int n = 3000;
    TarrayD t(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) t[i] = 10.0 * i + 4.0 * std::sin(2 * M_PI * i / 37.0) + 3.0 * std::sin(12.9898 * i);
    sortvec(n, t);
    setparallelthreads(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(pointspectrum(t, n, 1, true, 1000, {}).sigvec[1]);
    setparallelthreads(0);
}
BENCHMARK(BM_PointSpectrum3000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
