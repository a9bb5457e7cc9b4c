// The tangent-angle and eigenshape outline analyses at the sizes users
// bring: the Hangle coefficients of 500 outlines of 1,000 points with five
// smoothing passes, the matching of 200 outlines' starting points by whole
// steps (HMATCH) and by the merge tree (HTREE), and the eigenshapes of 100
// outlines of 5,000 points, smooth and with digitising noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "analyses/morphometrics/eigenshapesCompute.h"
#include "analyses/morphometrics/hangleCompute.h"

using namespace stelk;

namespace {

// M outlines of n points: lobed ellipses of varied shape, each starting at
// a random point, with noise of the given size on every coordinate.
Tmyarray outlines(int M, int n, double noise, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> z;
    Tmyarray a;
    a.numrows = M;
    a.numcolumns = 2 * n;
    a.arr = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(2 * n) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        const double lobe3 = 0.1 + 0.1 * u(gen), lobe5 = 0.05 * u(gen), start = 2 * M_PI * u(gen);
        for (int p = 0; p < n; ++p) {
            const double t = start + 2 * M_PI * p / n;
            const double r = 1 + lobe3 * std::cos(3 * t) + lobe5 * std::sin(5 * t);
            a.arr[i][2 * p + 1] = 1.4 * r * std::cos(t) + noise * z(gen);
            a.arr[i][2 * p + 2] = r * std::sin(t) + noise * z(gen);
        }
        a.rownames.push_back("r" + std::to_string(i));
        a.rowsymbols.push_back("Dot");
    }
    for (int j = 1; j <= 2 * n; ++j) a.colnames.push_back(std::to_string(j));
    a.rowcolors = TarrayCol(static_cast<std::size_t>(M) + 1, 0xFF000000u);
    a.group1nums = TarrayI(static_cast<std::size_t>(M) + 1, 1);
    a.numgroups1 = 1;
    a.group1names = {"All"};
    return a;
}

void BM_HangleCoefficients_500x1000_smooth5(benchmark::State& state) {
    const HangleData d = packhanglerows(outlines(500, 1000, 0, 3));
    HangleOptions o;
    o.start = HangleStart::None;
    o.nadj = 5;
    for (auto _ : state) benchmark::DoNotOptimize(computeHangle(d, o, HangleHooks{}));
}
BENCHMARK(BM_HangleCoefficients_500x1000_smooth5)->Unit(benchmark::kMillisecond);

// The raw coefficients of 200 outlines of 200 points, as the matching
// receives them.
HangleResult coefficients200() {
    HangleOptions o;
    o.start = HangleStart::None;
    o.nadj = 5;
    return computeHangle(packhanglerows(outlines(200, 200, 0.002, 5)), o, HangleHooks{});
}

// One matching of the 200 outlines: HMATCH or HTREE.
template <auto match>
void BM_Match_200(benchmark::State& state) {
    const HangleResult r = coefficients200();
    for (auto _ : state) {
        TarrayDD re = r.outcoeffsre, im = r.outcoeffsim;
        match(hangleNFFT, hangleNCOEFF, r.Marr, re, im, HangleHooks{});
        benchmark::DoNotOptimize(re);
    }
}
void hmatch(int nfft, int ncoeff, int nr, TarrayDD& re, TarrayDD& im, const HangleHooks& h) {
    HMATCH(nfft, ncoeff, nr, re, im, h);
}
void htree(int nfft, int ncoeff, int nr, TarrayDD& re, TarrayDD& im, const HangleHooks& h) {
    HTREE(nfft, ncoeff, nr, re, im, h);
}
BENCHMARK(BM_Match_200<hmatch>)->Name("BM_Hmatch_200")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Match_200<htree>)->Name("BM_Htree_200")->Unit(benchmark::kMillisecond);

// state.range(0): the noise in thousandths of the outline's size; the
// counter is the common number of resampled points.
void BM_Eigenshapes_100x5000(benchmark::State& state) {
    const Tmyarray a = outlines(100, 5000, state.range(0) / 1000.0, 7);
    int points = 0;
    for (auto _ : state) {
        const EigenshapesResult r = computeEigenshapes(a, EigenshapesOptions{true});
        points = r.max;
        benchmark::DoNotOptimize(r);
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_Eigenshapes_100x5000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
