// The 3D landmark computations and view at the sizes users bring: the shape
// PCA of 200 specimens of 300 coordinates (R's prcomp on the same shape
// takes the time given in the note), a bootstrap of 1,000 replicates of
// 50 x 150, an analysis of 20 specimens of 10,000 coordinates with the peak
// memory it needs, the common allometric component of the same, multivariate
// allometry with its 1999 replicates of 100 x 20, and one redraw of the 3D
// view of 1,000 landmarks with their arrows and links at 640 x 480 while the
// camera turns.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>

#include "analyses/morphometrics/cacCompute.h"
#include "analyses/morphometrics/landmark3dView.h"
#include "analyses/morphometrics/multallometryUnit.h"
#include "analyses/morphometrics/shapepcaCompute.h"
#include "benchmemory.h"
#include "forms/scatter3d.h"
#include "numlib/rtlrandom.h"

using namespace stelk;

namespace {

// M configurations of N / 3 landmarks: a base shape with noise.
Tmyarray block(int M, int N, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z;
    std::vector<double> base(static_cast<std::size_t>(N));
    for (double& b : base) b = 10 * z(gen);
    Tmyarray t;
    t.numrows = M;
    t.numcolumns = N;
    t.numgroups1 = 1;
    t.group1nums = TarrayI(static_cast<std::size_t>(M) + 1, 1);
    t.arr = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        const double s = 1 + 0.2 * z(gen);
        for (int j = 1; j <= N; ++j) t.arr[i][j] = s * base[static_cast<std::size_t>(j - 1)] + 0.5 * z(gen);
    }
    return t;
}

void BM_Pca3d_200x300(benchmark::State& state) {
    const Tmyarray t = block(200, 300, 21);
    for (auto _ : state) {
        const ShapePcaResult r = computeShapePca(t, {});
        benchmark::DoNotOptimize(r.d[1]);
    }
}
BENCHMARK(BM_Pca3d_200x300)->Unit(benchmark::kMillisecond);

void BM_Pca3dBootstrap_1000x50x150(benchmark::State& state) {
    const Tmyarray t = block(50, 150, 22);
    ShapePcaOptions o;
    o.bootn = 1000;
    for (auto _ : state) {
        rtlRandSeed(5);
        ShapePcaResult r = computeShapePca(t, o);
        shapepcabootstrap(r, o, {});
        benchmark::DoNotOptimize(r.booteiglo[1]);
    }
}
BENCHMARK(BM_Pca3dBootstrap_1000x50x150)->Unit(benchmark::kMillisecond);

// Few specimens of many coordinates: the memory a 10,000 x 10,000 array
// would take is 800 MB; peakMB is what the analysis needed.
void BM_Pca3d_20x10000(benchmark::State& state) {
    const Tmyarray t = block(20, 9999, 23);
    resetPeakMemory();
    for (auto _ : state) {
        const ShapePcaResult r = computeShapePca(t, {});
        benchmark::DoNotOptimize(r.d[1]);
    }
    state.counters["peakMB"] = peakMemoryMB();
}
BENCHMARK(BM_Pca3d_20x10000)->Unit(benchmark::kMillisecond);

void BM_Cac3d_20x10000(benchmark::State& state) {
    const Tmyarray t = block(20, 10000, 24);
    TarrayD size(21, 0.0);
    TarrayDD shape(21, 10000, 0.0);
    for (int i = 1; i <= 20; ++i) {
        size[i] = 5 + i;
        for (int j = 1; j <= 9999; ++j) shape[i][j] = t.arr[i][j] + 0.01 * i * std::sin(j);
    }
    resetPeakMemory();
    for (auto _ : state) {
        const CacResult r = computeCac(size, shape, 20, 9999, t.group1nums, 1, CacOptions{}, 9999 - 5);
        benchmark::DoNotOptimize(r.d[1]);
    }
    state.counters["peakMB"] = peakMemoryMB();
}
BENCHMARK(BM_Cac3d_20x10000)->Unit(benchmark::kMillisecond);

void BM_Allometry_1999x100x20(benchmark::State& state) {
    const Tmyarray t = block(100, 20, 25);
    TarrayDD logs(101, 21, 0.0);
    for (int i = 1; i <= 100; ++i)
        for (int j = 1; j <= 20; ++j) logs[i][j] = std::log(std::fabs(t.arr[i][j]) + 1);
    for (auto _ : state) {
        rtlRandSeed(3);
        const MultallometryResult r = computeMultallometry(logs, 100, 20);
        benchmark::DoNotOptimize(r.lo[1]);
    }
}
BENCHMARK(BM_Allometry_1999x100x20)->Unit(benchmark::kMillisecond);

// 1,000 landmarks on a sphere, each with its arrow, and a link between
// each landmark and the next: the scene as the view builds it, then one
// render per camera step of a full turn.
void BM_View3d_1000landmarks_render640x480(benchmark::State& state) {
    const int k = 1000;
    TarrayD ref(3 * k + 1, 0.0), tgt(3 * k + 1, 0.0);
    for (int a = 1; a <= k; ++a) {
        const double t = std::acos(1 - 2.0 * (a - 0.5) / k), p = 2.399963 * a;
        ref[3 * a - 2] = std::sin(t) * std::cos(p);
        ref[3 * a - 1] = std::sin(t) * std::sin(p);
        ref[3 * a] = std::cos(t);
        for (int e = 0; e < 3; ++e) tgt[3 * a - e] = ref[3 * a - e] * (1.05 + 0.05 * std::sin(a + e));
    }
    std::vector<std::vector<int>> links;
    for (int a = 1; a < k; ++a) links.push_back({a, a + 1});
    TViewport3D view;
    view.resize(640, 480);
    Tlandmark3dscene scene;
    scene.build(view, ref, tgt, k, links, true, true, false);
    placescatterlight(view, 120);
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        placescattercamera(view, -90 + 10 * (step++ % 36), 20, 7);
        QPainter p(&image);
        view.render(p, image.size());
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["objects"] = static_cast<double>(view.objects().size());
}
BENCHMARK(BM_View3d_1000landmarks_render640x480)->Unit(benchmark::kMillisecond);

// The update of that scene for a new score (no object is made).
void BM_View3d_1000landmarks_update(benchmark::State& state) {
    const int k = 1000;
    TarrayD ref(3 * k + 1, 0.0), tgt(3 * k + 1, 0.0);
    for (int j = 1; j <= 3 * k; ++j) ref[j] = std::sin(0.37 * j);
    std::vector<std::vector<int>> links;
    for (int a = 1; a < k; ++a) links.push_back({a, a + 1});
    TViewport3D view;
    Tlandmark3dscene scene;
    scene.build(view, ref, ref, k, links, true, true, false);
    double s = 0;
    for (auto _ : state) {
        s += 0.01;
        for (int j = 1; j <= 3 * k; ++j) tgt[j] = ref[j] + s * std::cos(0.11 * j);
        scene.update(view, tgt, true, true);
        benchmark::DoNotOptimize(view.objects().front()->position.x);
    }
}
BENCHMARK(BM_View3d_1000landmarks_update)->Unit(benchmark::kMillisecond);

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
