// The time-series computations that compare_peers.py times beside their
// peers, with the windows' defaults, on inputs it hands to the peers too:
//   the multitaper spectrum of 10,000 values as the window computes it (5
//   tapers, NW 3, adaptive, the harmonic F test, the running median and the
//   robust red-noise background, the reshaping); its peer computes the
//   tapers, their transforms and the adaptive spectrum only, so this row
//   gives ours more work than the peer's;
//   the ARMA(2,2) window on 1000 values (the whole series as the stretch,
//   a step intervention);
//   the simple (Lomb) periodogram of 12,000 values (oversampling 8, up to
//   twice the mean Nyquist frequency);
//   the point events spectrum of 3000 events (exponential intervals,
//   wrapping correction, 1000 simulations).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/timeseries/armaUnit.h"
#include "analyses/timeseries/multitaper2Compute.h"
#include "analyses/timeseries/pointspectrumUnit.h"
#include "analyses/timeseries/spectralUnit.h"
#include "bench/peerinputs.h"
#include "numlib/vecstat.h"

using namespace stelk;

namespace {

// A red-noise series with two cycles, from a small LCG (independent of the
// library's stream).
TarrayD series(int n, std::uint32_t seed) {
    std::uint32_t s = seed;
    auto u = [&] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    };
    TarrayD x(static_cast<std::size_t>(n) + 1);
    double r = 0;
    for (int i = 1; i <= n; ++i) {
        r = 0.7 * r + (u() + u() + u() - 1.5);
        x[i] = r + std::sin(2 * M_PI * i / 41.0) + 0.5 * std::sin(2 * M_PI * i / 9.3);
    }
    return x;
}

// Sorted event times: unit-mean intervals with a weak period of 37.
TarrayD events(int n) {
    std::uint32_t s = 99;
    auto u = [&] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    };
    TarrayD t(static_cast<std::size_t>(n) + 1);
    double at = 0;
    for (int i = 1; i <= n; ++i) t[i] = at += -std::log(1 - u()) * (1 + 0.3 * std::sin(2 * M_PI * at / 37.0));
    sortvec(n, t);
    return t;
}

constexpr int kTaper = 10000, kArma = 1000, kLomb = 12000, kEvents = 3000;

TarrayD positions(int n) {
    TarrayD t(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) t[i] = i;
    return t;
}

void BM_Multitaper10000(benchmark::State& state) {
    const TarrayD x = series(kTaper, 1);
    for (auto _ : state) benchmark::DoNotOptimize(multitaperspec(x, kTaper, MultitaperOptions{}).M);
}
BENCHMARK(BM_Multitaper10000)->Unit(benchmark::kMillisecond);

void BM_Arma22On1000(benchmark::State& state) {
    const TarrayD x = series(kArma, 2);
    for (auto _ : state) benchmark::DoNotOptimize(armaanalysis(x, kArma, 2, 2, 1, kArma, false).L2);
}
BENCHMARK(BM_Arma22On1000)->Unit(benchmark::kMillisecond);

void BM_SimplePeriodogram12000(benchmark::State& state) {
    const TarrayD x = series(kLomb, 3), t = positions(kLomb);
    for (auto _ : state) benchmark::DoNotOptimize(period(t, x, kLomb, 8.0, 2.0).nout);
}
BENCHMARK(BM_SimplePeriodogram12000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PointEventsSpectrum3000(benchmark::State& state) {
    const TarrayD t = events(kEvents);
    for (auto _ : state) benchmark::DoNotOptimize(pointspectrum(t, kEvents, 1, true, 1000, {}).sigvec.data());
}
BENCHMARK(BM_PointEventsSpectrum3000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<double> values(const TarrayD& v) { return std::vector<double>(v.storage().begin() + 1, v.storage().end()); }

void writeinputs(const std::string& dir) {
    peerinputs::writevalues(dir + "/multitaper10000.csv", values(series(kTaper, 1)));
    peerinputs::writevalues(dir + "/arma1000.csv", values(series(kArma, 2)));
    peerinputs::writevalues(dir + "/lomb12000.csv", values(series(kLomb, 3)));
    peerinputs::writevalues(dir + "/events3000.csv", values(events(kEvents)));
}

// The raw multitaper spectrum, the ARMA coefficients and -2 log L, and the
// Lomb frequencies and powers.
void writeresults(const std::string& dir) {
    const MultitaperResult m = multitaperspec(series(kTaper, 1), kTaper, MultitaperOptions{});
    peerinputs::writevalues(dir + "/multitaper10000.txt", values(m.specraw));
    const ArmaAnalysis a = armaanalysis(series(kArma, 2), kArma, 2, 2, 1, kArma, false);
    std::vector<double> arma = values(a.alpha);
    for (double b : values(a.beta)) arma.push_back(b);
    arma.push_back(a.L2);
    peerinputs::writevalues(dir + "/arma1000.txt", arma);
    const LombResult l = period(positions(kLomb), series(kLomb, 3), kLomb, 8.0, 2.0);
    std::vector<double> lomb;
    for (int i = 1; i <= l.nout; ++i) {
        lomb.push_back(l.px[i]);
        lomb.push_back(l.py[i]);
    }
    peerinputs::writevalues(dir + "/lomb12000.txt", lomb);
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs, writeresults); }
