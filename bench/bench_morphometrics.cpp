// The landmark computations at the sizes users bring: generalized
// Procrustes fits of 1,000 x 50 landmarks in 2D and 500 x 100 in 3D, and of
// large sheets (200,000 x 5 landmarks in 2D, 20,000 x 5 in 3D), the
// relative warps of 500 specimens of 200 coordinates, a bootstrap of 1,000
// replicates of 100 x 60, and one redraw of a thin-plate spline grid of
// 50 lines with expansion colours over 200 landmarks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <random>

#include "analyses/morphometrics/shapepcaCompute.h"
#include "graph/grcontext.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtps.h"
#include "numlib/rtlrandom.h"
#include "tools/landmarkCompute.h"

using namespace stelk;

namespace {

// M configurations of k landmarks in d dimensions: one base shape, noise,
// and each specimen turned, scaled and moved.
TarrayDD landmarks(int M, int k, int d, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z;
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    std::vector<double> base(static_cast<std::size_t>(k * d));
    for (double& b : base) b = 10 * z(gen);
    TarrayDD a(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(k * d) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        const double t = u(gen), s = 1 + 0.2 * z(gen), c = std::cos(t), sn = std::sin(t);
        for (int l = 0; l < k; ++l) {
            double p[3] = {0, 0, 0};
            for (int e = 0; e < d; ++e) p[e] = base[static_cast<std::size_t>(l * d + e)] + 0.5 * z(gen);
            const double x = c * p[0] - sn * p[1], y = sn * p[0] + c * p[1];
            a[i][l * d + 1] = s * x + 3;
            a[i][l * d + 2] = s * y - 1;
            if (d == 3) a[i][l * d + 3] = s * p[2] + 2;
        }
    }
    return a;
}

TStringList names(int n) {
    TStringList v;
    for (int i = 1; i <= n; ++i) v.push_back(std::to_string(i));
    return v;
}

// One whole fit of `specimens` rows of `points` landmarks in d dimensions;
// the counter passes tells what one pass costs.
void procrustesbench(benchmark::State& state, int specimens, int points, int d, unsigned seed) {
    const TarrayDD a = landmarks(specimens, points, d, seed);
    const TStringList rows = names(specimens), cols = names(points * d);
    ProcrustesOptions o;
    o.threeD = d == 3;
    int passes = 0;
    for (auto _ : state) {
        const ProcrustesResult r = procrustesfit(a, specimens, points * d, o, rows, cols);
        passes = r.passes;
        benchmark::DoNotOptimize(r.X[1][1]);
    }
    state.counters["passes"] = passes;
}

// The fit stops when a pass no longer changes the sum of squares; the time
// divided by the counter passes tells what the limit of 1,000 passes costs.
void BM_Procrustes2D_1000x50(benchmark::State& state) { procrustesbench(state, 1000, 50, 2, 11); }
BENCHMARK(BM_Procrustes2D_1000x50)->Unit(benchmark::kMillisecond);

// A large sheet of few landmarks: the time of a whole fit, and with the
// counter passes the cost of one pass over 200,000 rows.
void BM_Procrustes2D_200000x5(benchmark::State& state) { procrustesbench(state, 200000, 5, 2, 13); }
BENCHMARK(BM_Procrustes2D_200000x5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The 3D scaling's eigenvector of 20,000 rows, found without the matrix of
// all pairs of rows (which would take 3.2 GB).
void BM_Procrustes3D_20000x5(benchmark::State& state) { procrustesbench(state, 20000, 5, 3, 14); }
BENCHMARK(BM_Procrustes3D_20000x5)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Procrustes3D_500x100(benchmark::State& state) { procrustesbench(state, 500, 100, 3, 12); }
BENCHMARK(BM_Procrustes3D_500x100)->Unit(benchmark::kMillisecond);

Tmyarray block(int M, int N, unsigned seed) {
    Tmyarray t;
    t.numrows = M;
    t.numcolumns = N;
    t.numgroups1 = 1;
    t.arr = landmarks(M, N / 2, 2, seed);
    return t;
}

void BM_RelativeWarps_500x200(benchmark::State& state) {
    const Tmyarray t = block(500, 200, 13);
    for (auto _ : state) {
        const ShapePcaResult r = computeShapePca(t, {});
        benchmark::DoNotOptimize(r.d[1]);
    }
}
BENCHMARK(BM_RelativeWarps_500x200)->Unit(benchmark::kMillisecond);

void BM_RelativeWarpsBootstrap_1000x100x60(benchmark::State& state) {
    const Tmyarray t = block(100, 60, 14);
    ShapePcaOptions o;
    o.bootn = 1000;
    for (auto _ : state) {
        rtlRandSeed(5);
        ShapePcaResult r = computeShapePca(t, o);
        shapepcabootstrap(r, o, {});
        benchmark::DoNotOptimize(r.booteiglo[1]);
    }
}
BENCHMARK(BM_RelativeWarpsBootstrap_1000x100x60)->Unit(benchmark::kMillisecond);

// A redraw of a deformation graph as the windows make it: cleared, the
// spline fitted and the 49 x 49 coloured cells added, scaled and rendered on
// a bitmap of the window's size.
void BM_TpsRedraw_50lines_200landmarks(benchmark::State& state) {
    const TarrayDD a = landmarks(2, 200, 2, 15);
    TarrayD sx(201), sy(201), tx(201), ty(201);
    for (int t = 1; t <= 200; ++t) {
        sx[t] = a[1][2 * t - 1];
        sy[t] = a[1][2 * t];
        tx[t] = sx[t] + 0.3 * std::sin(0.1 * t);
        ty[t] = sy[t] + 0.3 * std::cos(0.07 * t);
    }
    QImage bitmap(480, 414, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    g->axes = false;
    g->frame = false;
    for (auto _ : state) {
        cleargraph(*g);
        setscale(*g);
        plottpsgrid(*g, sx, sy, tx, ty, 200, true, -40, -40, 40, 40, 50);
        autoscale(*g, true, true);
        drawgraph(*g);
        benchmark::DoNotOptimize(bitmap.bits());
    }
    freegraph(g);
}
BENCHMARK(BM_TpsRedraw_50lines_200landmarks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Rendering needs an application object, also without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
