// The directional and point-pattern windows at their target sizes, on one
// core: the one-sample circular statistics of 10,000 angles, a stereonet
// re-plot with contours and density map of 10,000 lines, the random-pattern
// simulations of Ripley's K (400 patterns), correlation length and the
// spanning tree (999 patterns each) for 1000 points, the kernel density grid
// (100 x 100 nodes of 10,000 points, 1000 x 1000 of 1000), an option
// change of the nearest-neighbour window on 10,000 points, its search on
// 200,000 clustered points, and how soon
// Stop leaves the gridding window usable while it krigs.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>
#include <cstdio>
#include <random>

#include "analyses/spatial/circoneUnit.h"
#include "analyses/spatial/corrlengthUnit.h"
#include "analyses/spatial/griddingUnit.h"
#include "analyses/spatial/kerneldens2dUnit.h"
#include "analyses/spatial/mstUnit.h"
#include "analyses/spatial/neighbourUnit.h"
#include "analyses/spatial/ripleyUnit.h"
#include "analyses/spatial/sphericalUnit.h"
#include "app/mainUnit.h"
#include "benchmemory.h"
#include "numlib/parallel.h"
#include "numlib/pointpattern.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

// Clustered points in the unit square times 100: half of them around five
// centres, the rest uniform.
void points(int n, TarrayD& x, TarrayD& y, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0, 100);
    std::normal_distribution<double> z(0, 4);
    x = TarrayD(static_cast<std::size_t>(n) + 1);
    y = TarrayD(static_cast<std::size_t>(n) + 1);
    const double cx[5] = {20, 70, 45, 80, 15}, cy[5] = {30, 75, 50, 20, 85};
    for (int i = 1; i <= n; ++i) {
        if (i % 2) {
            x[i] = u(rng);
            y[i] = u(rng);
        } else {
            x[i] = cx[i % 5] + z(rng);
            y[i] = cy[i % 5] + z(rng);
        }
    }
}

// Two columns of the sheet from row 3 on, selected.
void fillsheet(const TarrayD& a, const TarrayD& b) {
    TSheet& s = gForm->currentSheet();
    const int n = static_cast<int>(a.count());
    s.beginUpdate();
    s.setSize(6, 3 + n);
    for (int i = 1; i <= n; ++i) {
        s.setCell(4, 2 + i, formatShortest(a[i]));
        s.setCell(5, 2 + i, formatShortest(b[i]));
    }
    s.endUpdate();
    s.selectRange(4, 3, 5, 2 + n);
}

void BM_circone(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(5);
    std::normal_distribution<double> z(40, 60);
    TarrayD v(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) v[i] = z(rng);
    for (auto _ : state) benchmark::DoNotOptimize(computecircone(v, n, {}));
}
BENCHMARK(BM_circone)->Arg(10000)->Unit(benchmark::kMillisecond);

// A re-plot of the stereonet as an option change runs it: statistics,
// projection, Kamb grid, map, contours and the render.
void BM_stereonet(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 rng(9);
    std::normal_distribution<double> t(60, 25), p(40, 15);
    TarrayD a(static_cast<std::size_t>(n) + 1), b(a);
    for (int i = 1; i <= n; ++i) {
        a[i] = std::fmod(t(rng) + 360, 360);
        b[i] = std::clamp(p(rng), 0.0, 90.0);
    }
    fillsheet(a, b);
    auto* w = new TsphericalForm(gForm);
    w->execute();
    w->contourCheck->blockSignals(true);
    w->mapCheck->blockSignals(true);
    w->contourCheck->setChecked(true);
    w->mapCheck->setChecked(true);
    w->smoothCombo->blockSignals(true);
    w->smoothCombo->setCurrentIndex(static_cast<int>(state.range(1)));
    for (auto _ : state) w->columnsplot();
    state.SetLabel(w->smoothCombo->currentText().toStdString());
    delete w;
}
BENCHMARK(BM_stereonet)->Args({10000, 0})->Args({10000, 2})->Unit(benchmark::kMillisecond);

// The simulations as the background task runs them: patterns drawn from the
// shared stream, the statistic of each.
void BM_ripley(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    TarrayD x, y;
    points(N, x, y, 1);
    const PatternRect rect{0, 100, 0, 100};
    TarrayD dist(101);
    for (int j = 1; j <= 100; ++j) dist[j] = j * 50.0 / 100;
    for (auto _ : state)
        benchmark::DoNotOptimize(simulatepatterns(400, N, 100, rect, [&](const TarrayD& px, const TarrayD& py,
                                                                         TarrayD& row) {
            computeripley(px, py, row, dist, N, 1e4, rect);
            return 0.0;
        }));
}
BENCHMARK(BM_ripley)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_distances(benchmark::State& state, const DistanceStatistic& statistic, int bins) {
    const int N = static_cast<int>(state.range(0));
    TarrayD x, y;
    points(N, x, y, 2);
    const PatternRect rect{0, 100, 0, 100};
    const double D = std::sqrt(2.0) * 100;
    resetPeakMemory();
    const double before = peakMemoryMB();
    for (auto _ : state)
        benchmark::DoNotOptimize(simulatepatterns(999, N, bins, rect, [&](const TarrayD& px, const TarrayD& py,
                                                                          TarrayD& row) {
            return statistic(px, py, N, bins, D, row, nullptr);
        }));
    state.counters["peak_MB_added"] = peakMemoryMB() - before;
}
BENCHMARK_CAPTURE(BM_distances, corrlength, computecorr, 100)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_distances, mst, computemst, 10)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

// The spanning tree of the observed pattern alone, at the size of a large
// sheet's selection.
void BM_msttree(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    TarrayD x, y;
    points(N, x, y, 2);
    for (auto _ : state) benchmark::DoNotOptimize(mstlengths(x, y, N));
}
BENCHMARK(BM_msttree)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_kerneldens(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
    KernelInput in;
    points(n, in.x, in.y, 3);
    in.n = n;
    boundgridding(in.x, in.y, in.minx, in.maxx, in.miny, in.maxy);
    in.radius = 5;
    in.kernel = static_cast<DensityKernel>(state.range(2));
    TarrayDD grid;
    for (auto _ : state) kerneldens(in, grid, side, side, {});
    state.SetLabel(in.kernel == DensityKernel::Gaussian ? "Gaussian" : "Uniform");
}
BENCHMARK(BM_kerneldens)
    ->Args({10000, 100, 0})
    ->Args({1000, 1000, 0})
    ->Args({1000, 1000, 3})
    ->Unit(benchmark::kMillisecond);

// An option change of the neighbour window: nearest neighbours, report,
// table of 10,000 or 200,000 rows and histogram.
void BM_neighbour(benchmark::State& state) {
    TarrayD x, y;
    points(static_cast<int>(state.range(0)), x, y, 4);
    fillsheet(x, y);
    auto* w = new TneighbourForm(gForm);
    w->execute();
    int k = 0;
    for (auto _ : state) {
        w->edgeCombo->setCurrentIndex(k % 3);
        ++k;
    }
    delete w;
}
BENCHMARK(BM_neighbour)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The nearest-neighbour search alone on 200,000 clustered points: 98 in
// 100 within a millionth of one of three places, the rest spread over a
// square of 1000, with no edge correction (0) and wrap-around (1).
void BM_neighbourclustered(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 gen(5);
    std::normal_distribution<double> tight(0, 1e-6);
    std::uniform_real_distribution<double> wide(0, 1000);
    TarrayD x(static_cast<std::size_t>(n) + 1), y(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        if (i % 50 == 0) {
            x[i] = wide(gen);
            y[i] = wide(gen);
        } else {
            x[i] = 100.0 * (i % 3) + tight(gen);
            y[i] = 200.0 + tight(gen);
        }
    }
    const auto edge = state.range(1) ? NnEdge::WrapAround : NnEdge::None;
    NeighbourResult r;
    for (auto _ : state) benchmark::DoNotOptimize(computeneighbour(x, y, NnArea::Rectangle, edge, r));
}
BENCHMARK(BM_neighbourclustered)->Args({200000, 0})->Args({200000, 1})->Unit(benchmark::kMillisecond);

// Kriging on the interface thread, stopped one second after Compute: in
// solving the system of 1500 points, or in filling a 2000 x 2000 grid over
// 200. stop_s: from the click on Stop until the window is usable again.
void BM_krigingstop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), side = static_cast<int>(state.range(1));
    TarrayD x, y;
    points(n, x, y, 5);
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(7, 3 + n);
    for (int i = 1; i <= n; ++i) {
        s.setCell(4, 2 + i, formatShortest(x[i]));
        s.setCell(5, 2 + i, formatShortest(y[i]));
        s.setCell(6, 2 + i, formatShortest(std::sin(x[i] / 10) + std::cos(y[i] / 13)));
    }
    s.endUpdate();
    s.selectRange(4, 3, 6, 2 + n);
    auto* w = new TgriddingForm(gForm);
    w->execute();
    w->krigingRadio->setChecked(true);
    w->rowNumber->setValue(side);
    w->columnNumber->setValue(side);
    double stopped = -1;
    for (auto _ : state) stopped = std::max(stopped, bench::stopdelay(*w, [w] { w->computeButton->click(); }, 1000));
    if (stopped >= 0) state.counters["stop_s"] = stopped;
    delete w;
}
BENCHMARK(BM_krigingstop)->Args({1500, 100})->Args({200, 2000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    // The targets are for one core.
    setparallelthreads(1);
    TmainForm form;
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
