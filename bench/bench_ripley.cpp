// Ripley's K of 2000 points in a rectangle at the window's 100 distances,
// and its envelope of 400 random patterns as the window's background task
// runs it (patterns drawn from the shared stream, evaluated on the loops'
// threads). compare_peers.py times spatstat's Kest and envelope on the same
// points, rectangle and distances.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "analyses/spatial/ripleyUnit.h"
#include "bench/peerinputs.h"
#include "numlib/pointpattern.h"
#include "numlib/random.h"

using namespace stelk;

namespace {

constexpr int kPoints = 2000, kBins = 100, kPatterns = 400;

// Half of the points uniform in 100 x 60, half around six centres (a small
// LCG, so that the points do not depend on the library's stream).
struct Pattern {
    TarrayD x, y, dist;
    PatternRect rect;
    double A = 0;
};

Pattern pattern() {
    std::uint32_t s = 12345;
    auto u = [&] {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    };
    Pattern p;
    p.x = TarrayD(kPoints + 1);
    p.y = TarrayD(kPoints + 1);
    const double cx[6] = {15, 40, 80, 60, 25, 90}, cy[6] = {10, 45, 20, 50, 30, 55};
    for (int i = 1; i <= kPoints; ++i) {
        if (i % 2) {
            p.x[i] = 100 * u();
            p.y[i] = 60 * u();
        } else {
            const double r = 4 * (u() + u() + u() - 1.5);
            const double q = 4 * (u() + u() + u() - 1.5);
            p.x[i] = std::clamp(cx[i % 6] + r, 0.0, 100.0);
            p.y[i] = std::clamp(cy[i % 6] + q, 0.0, 60.0);
        }
    }
    // The window's rectangle: the bounding box widened by 0.1 % about its
    // centre; the distances up to half its shorter side.
    auto widen = [](const TarrayD& v, double& lo, double& hi) {
        const auto [a, b] = std::minmax_element(v.storage().begin() + 1, v.storage().end());
        const double c = (*a + *b) / 2, half = (*b - *a) / 2 * 1.001;
        lo = c - half;
        hi = c + half;
    };
    widen(p.x, p.rect.minx, p.rect.maxx);
    widen(p.y, p.rect.miny, p.rect.maxy);
    p.A = (p.rect.maxx - p.rect.minx) * (p.rect.maxy - p.rect.miny);
    const double h = std::min(p.rect.maxx - p.rect.minx, p.rect.maxy - p.rect.miny) / 2;
    p.dist = TarrayD(kBins + 1);
    for (int j = 1; j <= kBins; ++j) p.dist[j] = j * h / kBins;
    return p;
}

PatternSimulation envelope(const Pattern& p) {
    return simulatepatterns(
        kPatterns, kPoints, kBins, p.rect,
        [&](const TarrayD& x, const TarrayD& y, TarrayD& row) {
            computeripley(x, y, row, p.dist, kPoints, p.A, p.rect);
            return 0.0;
        },
        {}, true);
}

void BM_RipleyK2000(benchmark::State& state) {
    const Pattern p = pattern();
    TarrayD K;
    for (auto _ : state) {
        computeripley(p.x, p.y, K, p.dist, kPoints, p.A, p.rect);
        benchmark::DoNotOptimize(K.data());
    }
}
BENCHMARK(BM_RipleyK2000)->Unit(benchmark::kMillisecond);

void BM_RipleyEnvelope2000(benchmark::State& state) {
    const Pattern p = pattern();
    for (auto _ : state) benchmark::DoNotOptimize(envelope(p).all.data());
}
BENCHMARK(BM_RipleyEnvelope2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void writeinputs(const std::string& dir) {
    const Pattern p = pattern();
    peerinputs::writecsv(dir + "/ripley_points.csv", kPoints, 2, [&](int i, int j) { return j == 1 ? p.x[i] : p.y[i]; });
    peerinputs::writevalues(dir + "/ripley_window.csv", {p.rect.minx, p.rect.maxx, p.rect.miny, p.rect.maxy});
    peerinputs::writevalues(dir + "/ripley_r.csv", std::vector<double>(p.dist.storage().begin() + 1, p.dist.storage().end()));
}

// K at each distance, then the envelope's 10th and 390th values.
void writeresults(const std::string& dir) {
    const Pattern p = pattern();
    TarrayD K, lo, hi;
    computeripley(p.x, p.y, K, p.dist, kPoints, p.A, p.rect);
    setrandseed(-2);
    patternenvelopes(envelope(p).all, kPatterns, kBins, 10, 390, lo, hi);
    auto values = [](const TarrayD& v) { return std::vector<double>(v.storage().begin() + 1, v.storage().end()); };
    peerinputs::writevalues(dir + "/ripley_K.txt", values(K));
    peerinputs::writevalues(dir + "/ripley_lo.txt", values(lo));
    peerinputs::writevalues(dir + "/ripley_hi.txt", values(hi));
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs, writeresults); }
