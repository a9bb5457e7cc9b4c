// Windows on a large table of 200,000 rows by 30 columns. The principal
// components window from the menu command to the filled tables and plots
// (most of its time and memory go to the Scores table: 6 million result-
// grid cells); the summary statistics window, whose counter freeze_ms is
// how long the interface thread is held before the computation goes to the
// background.
#include <benchmark/benchmark.h>

#include "benchapp.h"
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <random>
#include <string>

#include "analyses/ordination/pcaUnit.h"
#include "analyses/univariate/unisummaryUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

constexpr int kRows = 200000, kCols = 30;
TmainForm* gForm = nullptr;

void fillSheet(TmainForm& form) {
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    s.setSize(4 + kCols, 3 + kRows);
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> d(0, 99999);
    for (int r = 3; r < 3 + kRows; ++r)
        for (int c = 4; c < 4 + kCols; ++c) s.setCell(c, r, std::to_string(d(gen)));
    s.endUpdate();
    s.selectRange(4, 3, 4 + kCols - 1, 3 + kRows - 1);
}

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

void BM_PcaWindow200000x30(benchmark::State& state) {
    const double before = peakMB();
    for (auto _ : state) {
        auto* w = openform<TpcaForm>(gForm);
        w->execute();
        benchmark::DoNotOptimize(w->results().d[1]);
        w->close();
        QCoreApplication::processEvents();
    }
    state.counters["sheet_MB"] = before;
    state.counters["peak_MB"] = peakMB();
}
BENCHMARK(BM_PcaWindow200000x30)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SummaryWindow200000x30(benchmark::State& state) {
    double freeze = 0;
    for (auto _ : state) {
        auto* w = openform<TunisummaryForm>(gForm);
        QElapsedTimer t;
        t.start();
        w->execute();
        freeze = static_cast<double>(t.elapsed());
        while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w->close();
        QCoreApplication::processEvents();
    }
    state.counters["freeze_ms"] = freeze;
}
BENCHMARK(BM_SummaryWindow200000x30)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    fillSheet(form);
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
