// The correlation, test, model, filter and insolation computations at the
// sizes their windows promise to handle quickly: auto- and cross
// correlation of 10 000 values, the Mantel correlogram of 1000 rows by 20
// (all views), the runs test on 10 000 values and point events on 1000
// (each with 9999 simulations), ARMA(2, 2) on 1000 values with its
// intervention search, a 255-tap FIR design and its filtering of a million
// values, and 1 000 001 monthly insolation rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analyses/timeseries/armaUnit.h"
#include "analyses/timeseries/autocorrUnit.h"
#include "analyses/timeseries/crosscorrUnit.h"
#include "analyses/timeseries/filterUnit.h"
#include "analyses/timeseries/insolationCompute.h"
#include "analyses/timeseries/mantelcorrUnit.h"
#include "analyses/timeseries/pointeventsUnit.h"
#include "analyses/timeseries/remez.h"
#include "analyses/timeseries/runsUnit.h"
#include "app/selection.h"
#include "numlib/distances.h"

using namespace stelk;

namespace {

// An AR(1)-like series with two cycles, reproducible without a generator.
TarrayD series(int n, double phase = 0) {
    TarrayD v(static_cast<std::size_t>(n) + 1);
    double r = 0;
    for (int i = 1; i <= n; ++i) {
        r = 0.7 * r + std::sin(12.9898 * i + phase) * 0.5;
        v[i] = r + std::sin(2 * M_PI * i / 41.0) + 0.5 * std::sin(2 * M_PI * i / 9.3 + phase);
    }
    return v;
}

void BM_Autocorrelation10000(benchmark::State& state) {
    Tcolumns cols;
    auto c = std::make_unique<Tcolumn>();
    c->nall = c->n = 10000;
    c->vec = series(10000);
    cols.columnlist.push_back(std::move(c));
    cols.numcolumns = 1;
    for (auto _ : state) benchmark::DoNotOptimize(autocorrelations(cols));
}
BENCHMARK(BM_Autocorrelation10000)->Unit(benchmark::kMillisecond);

void BM_CrossCorrelation10000(benchmark::State& state) {
    const TarrayD a = series(10000), b = series(10000, 1.3);
    TarrayD r, p;
    for (auto _ : state) {
        crosscorr(a, b, 10000, 10000, r, 5000, p);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CrossCorrelation10000)->Unit(benchmark::kMillisecond);

void BM_MantelEuclidean1000x20(benchmark::State& state) {
    TarrayDD data(1001, 21, 0.0);
    for (int j = 1; j <= 20; ++j) {
        const TarrayD v = series(1000, 0.37 * j);
        for (int i = 1; i <= 1000; ++i) data[i][j] = v[i];
    }
    for (auto _ : state) {
        TarrayDD sim;
        int err = 0;
        indexmatrix(data, sim, 1000, 20, DistIndex::Euclidean, DistForm::Similarity, err);
        benchmark::DoNotOptimize(mantelviews(sim, 1000));
    }
}
BENCHMARK(BM_MantelEuclidean1000x20)->Unit(benchmark::kMillisecond);

void BM_RunsTest10000(benchmark::State& state) {
    const TarrayD v = series(10000);
    for (auto _ : state) benchmark::DoNotOptimize(runstest(v, 10000, RunsPreprocessing::Mean));
}
BENCHMARK(BM_RunsTest10000)->Unit(benchmark::kMillisecond);

void BM_PointEvents1000(benchmark::State& state) {
    TarrayD t(1001);
    double x = 0;
    for (int i = 1; i <= 1000; ++i) t[i] = x += 1.2 + std::sin(7.1 * i);
    for (auto _ : state) benchmark::DoNotOptimize(pointevents(t, 1000));
}
BENCHMARK(BM_PointEvents1000)->Unit(benchmark::kMillisecond);

void BM_Arma22On1000(benchmark::State& state) {
    const TarrayD v = series(1000);
    for (auto _ : state) benchmark::DoNotOptimize(armaanalysis(v, 1000, 2, 2, 1, 800, false));
}
BENCHMARK(BM_Arma22On1000)->Unit(benchmark::kMillisecond);

// The window's default: the whole series is the stretch, so no trial of the
// intervention search has a point to act on and the search is skipped.
void BM_Arma22On1000WholeSeries(benchmark::State& state) {
    const TarrayD v = series(1000);
    for (auto _ : state) benchmark::DoNotOptimize(armaanalysis(v, 1000, 2, 2, 1, 1000, false));
}
BENCHMARK(BM_Arma22On1000WholeSeries)->Unit(benchmark::kMillisecond);

// The fit at the highest orders the window offers.
void BM_Arma99On300(benchmark::State& state) {
    const TarrayD v = series(300);
    for (auto _ : state) benchmark::DoNotOptimize(armaanalysis(v, 300, 9, 9, 1, 300, false));
}
BENCHMARK(BM_Arma99On300)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FirDesign255(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> h, bands = {0, 0.1, 0.12, 0.5};
        remez(h, 255, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass);
        int specN = 0;
        benchmark::DoNotOptimize(firresponse(h, specN));
    }
}
BENCHMARK(BM_FirDesign255)->Unit(benchmark::kMillisecond);

void BM_FirFilter1e6(benchmark::State& state) {
    std::vector<double> h, bands = {0, 0.1, 0.12, 0.5};
    remez(h, 255, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass);
    const TarrayD v = series(1000000);
    for (auto _ : state) benchmark::DoNotOptimize(firapply(v, 1000000, h));
}
BENCHMARK(BM_FirFilter1e6)->Unit(benchmark::kMillisecond);

void BM_InsolationMonthly1000001(benchmark::State& state) {
    const QString file = QString(STELK_TEST_DATA) + "/../../resources/orbital/La2004_past.asc";
    InsolationRun run;
    run.start = -1;
    run.end = 0;
    run.step = 1;
    run.latitude = 65;
    run.month = 7;
    for (auto _ : state) {
        Torbital o;
        double pas = 0;
        o.TRANSBIN(run.start, run.end, file, pas);
        benchmark::DoNotOptimize(insolationrows(o, run));
    }
}
BENCHMARK(BM_InsolationMonthly1000001)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
