// The calibration windows on large training sets, each step as the user
// runs it (computation, grids and graphs included):
//   modern analogues, 1000 modern and 3000 downcore samples of 100 taxa:
//   execute, a change of the dissimilarity measure, Optimize;
//   WA-PLS, 500 samples of 200 taxa: a change to 10 components with the
//   500 leave-one-out models;
//   weighted averaging, 1000 samples of 300 taxa: a change of the tolerance
//   weighting with the 1000 leave-one-out models, and its computation alone
//   on one thread and on all.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <cmath>
#include <cstdio>
#include <random>

#include "analyses/calibration/matUnit.h"
#include "analyses/calibration/waPLSUnit.h"
#include "analyses/calibration/waUnit.h"
#include "app/mainUnit.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

// Unimodal responses of the taxa along the variable, as Poisson counts;
// the first `modern` rows carry the variable, the others are downcore.
void fillSheet(int modern, int downcore, int taxa) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(5 + taxa, 3 + modern + downcore);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 30), opt(-2, 32), tol(2, 8);
    std::vector<double> optima(static_cast<std::size_t>(taxa)), tolerances(optima.size());
    for (int k = 0; k < taxa; ++k) {
        optima[static_cast<std::size_t>(k)] = opt(rng);
        tolerances[static_cast<std::size_t>(k)] = tol(rng);
    }
    for (int i = 0; i < modern + downcore; ++i) {
        const double x = std::round(u(rng) * 10) / 10;
        const int r = 3 + i;
        s.setCell(4, r, i < modern ? formatShortest(x) : std::string());
        for (int k = 0; k < taxa; ++k) {
            const double d = (x - optima[static_cast<std::size_t>(k)]) / tolerances[static_cast<std::size_t>(k)];
            std::poisson_distribution<int> p(20 * std::exp(-0.5 * d * d) + 0.05);
            s.setCell(5 + k, r, std::to_string(p(rng) + (k == i % taxa ? 1 : 0)));
        }
    }
    s.endUpdate();
    s.selectRange(4, 3, 4 + taxa, 2 + modern + downcore);
}

void BM_MatExecute(benchmark::State& state) {
    fillSheet(1000, 3000, 100);
    for (auto _ : state) {
        auto* w = new TMATForm(gForm);
        w->execute();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MatExecute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MatMeasureChangeAndOptimize(benchmark::State& state) {
    fillSheet(1000, 3000, 100);
    auto* w = new TMATForm(gForm);
    w->execute();
    const bool optimize = state.range(0) == 1;
    int measure = 0;
    for (auto _ : state) {
        if (optimize)
            w->optimButtonClick();
        else
            w->corrCombo->setCurrentIndex(measure++ % MAT_MEASURE_COUNT);
    }
    state.SetLabel(optimize ? "Optimize" : "measure change");
    delete w;
}
BENCHMARK(BM_MatMeasureChangeAndOptimize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WaplsTenComponents(benchmark::State& state) {
    fillSheet(500, 50, 200);
    auto* w = new TwaPLSForm(gForm);
    w->execute();
    for (auto _ : state) {
        w->ncompSpin->setValue(10);
        state.PauseTiming();
        w->ncompSpin->blockSignals(true);
        w->ncompSpin->setValue(1);
        w->ncompSpin->blockSignals(false);
        state.ResumeTiming();
    }
    delete w;
}
BENCHMARK(BM_WaplsTenComponents)->Unit(benchmark::kMillisecond);

void BM_WaToleranceChange(benchmark::State& state) {
    fillSheet(1000, 100, 300);
    auto* w = new TwaForm(gForm);
    w->execute();
    for (auto _ : state) w->tolwCheck->toggle();
    delete w;
}
BENCHMARK(BM_WaToleranceChange)->Unit(benchmark::kMillisecond);

void BM_WaComputeOnly(benchmark::State& state) {
    fillSheet(1000, 100, 300);
    TmyarrayP a;
    gForm->getarray(a, false);
    const WaData d = waprepare(*a, 1000, 100, 300);
    setparallelthreads(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(computeWaAll(d, WaOptions{}));
    setparallelthreads(0);
}
BENCHMARK(BM_WaComputeOnly)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
