// The gridding, autocorrelation, quadrat, alignment, conversion and map windows on large inputs, each step as the user runs it
// (computation, grids and graphs included):
//   gridding of 500 points onto 100 x 100 nodes by each method, and the
//   jackknife of kriging for 200 points;
//   Moran's correlogram of 2000 points: a change of the number of classes;
//   quadrat counts with a total of 100 000 individuals: the report with its
//   9999 random placements;
//   point alignments of 10 000 points; conversion of 10 000 rows;
//   the map: one frame of the base layer with 1000 markers (the outlines
//   kept, and drawn anew after a pan), and a redraw of 10 000 rows.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>
#include <cstdio>
#include <random>

#include "analyses/spatial/coordtransUnit.h"
#include "analyses/spatial/fncmapsUnit.h"
#include "analyses/spatial/griddingUnit.h"
#include "analyses/spatial/pointalignUnit.h"
#include "analyses/spatial/quadratcountUnit.h"
#include "analyses/spatial/spatautocorrUnit.h"
#include "app/mainUnit.h"
#include "forms/semivariogramTab.h"
#include "platform/dialogs.h"
#include "platform/mapview.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

// rows x cols of values from make(row, column), selected.
template <class F>
void fillSheet(int rows, int cols, F make) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(4 + cols, 3 + rows);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, formatShortest(make(i, j)));
    s.endUpdate();
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

// Scattered points with a smooth surface and noise.
void fillSurface(int n) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0, 1000), e(-1, 1);
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), z(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = u(rng);
        y[i] = u(rng);
        z[i] = std::sin(x[i] / 150) + std::cos(y[i] / 200) + 0.002 * x[i] + 0.2 * e(rng);
    }
    fillSheet(n, 3, [&](int i, int j) { return (j == 0 ? x : j == 1 ? y : z)[static_cast<std::size_t>(i)]; });
}

void waitidle(const TanalysisForm* w) {
    while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_Gridding(benchmark::State& state) {
    const auto method = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const bool jack = state.range(2) == 1;
    fillSurface(n);
    auto* w = new TgriddingForm(gForm);
    w->execute();
    QRadioButton* radios[] = {w->inverseRadio, w->splineRadio, w->multiRadio, w->krigingRadio};
    radios[method]->setChecked(true);
    w->crossvalCheck->setChecked(jack);
    for (auto _ : state) w->computeButton->click();
    state.SetLabel(QString("%1%2, %3 points").arg(gridMethodCaptions[static_cast<std::size_t>(method)], jack ? " + jackknife" : "").arg(n).toStdString());
    delete w;
}
BENCHMARK(BM_Gridding)
    ->Args({0, 500, 0})
    ->Args({1, 500, 0})
    ->Args({2, 500, 0})
    ->Args({3, 500, 0})
    ->Args({3, 200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_MoranBinsChange(benchmark::State& state) {
    fillSurface(2000);
    auto* w = new TspatautocorrForm(gForm);
    w->execute();
    int bins = 10;
    for (auto _ : state) w->binsNumber->setValue(++bins);
    delete w;
}
BENCHMARK(BM_MoranBinsChange)->Unit(benchmark::kMillisecond);

void BM_QuadratCounts(benchmark::State& state) {
    // 200 quadrats, 500 individuals each on average, clumped.
    std::mt19937_64 rng(5);
    std::gamma_distribution<double> g(2.0, 250.0);
    std::vector<double> counts(200);
    double total = 0;
    for (double& c : counts) total += c = std::round(g(rng));
    counts[0] += 100000 - total;
    fillSheet(200, 1, [&](int i, int) { return counts[static_cast<std::size_t>(i)]; });
    for (auto _ : state) {
        auto* w = new TquadratcountForm(gForm);
        w->execute();
        waitidle(w);
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuadratCounts)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PointAlignments(benchmark::State& state) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0, 1000);
    fillSheet(10000, 2, [&](int, int) { return u(rng); });
    for (auto _ : state) {
        auto* w = new TpointalignForm(gForm);
        w->execute();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PointAlignments)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CoordinateConversion(benchmark::State& state) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> lat(55, 69), lon(11, 24);
    fillSheet(10000, 2, [&](int, int j) { return j == 0 ? lat(rng) : lon(rng); });
    auto* w = new TcoordtransForm(gForm);
    w->execute();
    w->toListBox->setCurrentRow(4);
    for (auto _ : state) w->goButton->click();
    delete w;
}
BENCHMARK(BM_CoordinateConversion)->Unit(benchmark::kMillisecond);

void BM_MapFrame(benchmark::State& state) {
    const bool pan = state.range(0) == 1;
    TmapView map;
    map.resize(800, 600);
    map.cleartilelayers();
    map.setzoom(4);
    map.setcenter(50, 10);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> lat(40, 60), lon(-5, 25);
    const QString icon = symbolicon("Dot", 0xFFFF0000u, 1, false, "");
    for (int i = 0; i < 1000; ++i) map.addmarker({{lat(rng), lon(rng)}, "m", icon, 0, MapAnchor::Center});
    map.frame();  // the outlines decoded once
    double shift = 0;
    for (auto _ : state) {
        if (pan) map.setcenter(50, 10 + (shift += 0.01));
        benchmark::DoNotOptimize(map.frame());
    }
    state.SetLabel(pan ? "outlines drawn anew" : "outlines kept");
}
BENCHMARK(BM_MapFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MapRedraw(benchmark::State& state) {
    qputenv("STELK_TILES_STREET", "");
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180);
    fillSheet(10000, 2, [&](int, int j) { return j == 0 ? lat(rng) : lon(rng); });
    auto* w = new TfncmapsForm(gForm);
    w->resize(829, 627);
    w->execute();
    // With labels every icon is a picture of its own.
    const bool labels = state.range(0) == 1;
    w->labelsCheck->setChecked(labels);
    for (auto _ : state) {
        w->replot();
        benchmark::DoNotOptimize(w->TMSFNCOpenLayers1->frame());
    }
    state.SetLabel(labels ? "labels" : "symbols");
    delete w;
}
BENCHMARK(BM_MapRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first redraw of a fresh window: every icon rendered once.
void BM_MapFirstRedraw(benchmark::State& state) {
    qputenv("STELK_TILES_STREET", "");
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> lat(-60, 70), lon(-180, 180);
    fillSheet(10000, 2, [&](int, int j) { return j == 0 ? lat(rng) : lon(rng); });
    for (int i = 0; i < 10000; ++i) gForm->currentSheet().setCell(3, 3 + i, "Site " + std::to_string(i + 1));
    const bool labels = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto* w = new TfncmapsForm(gForm);
        w->resize(829, 627);
        w->labelsCheck->setChecked(labels);
        state.ResumeTiming();
        w->execute();
        benchmark::DoNotOptimize(w->TMSFNCOpenLayers1->frame());
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
    state.SetLabel(labels ? "labels" : "symbols");
}
BENCHMARK(BM_MapFirstRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
