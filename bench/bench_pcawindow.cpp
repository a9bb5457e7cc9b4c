// The principal components window on a large table: 200,000 rows of 30
// columns, from the menu command to the filled tables and plots. Most of
// the time and memory go to the Scores table: 6 million result-grid cells.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <random>
#include <string>

#include "analyses/ordination/pcaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

// Times the window against a main form whose sheet main has already filled and selected. The
// benchmark reaches that form through gForm, so main must set the pointer before the benchmarks
// run, and the form must outlive them. Each pass opens, executes and closes one window.
constexpr int kRows = 200000, kCols = 30;
TmainForm* gForm = nullptr;

void fillSheet(TmainForm& form) {
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    // Data start at column 4, row 3, so the last cell filled is column 33, row 200002.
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
    // The peak resident size never falls, so it is read before the window opens; peak_MB minus
    // sheet_MB is the growth during the loop.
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

}  // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setDialogHandler([](const DialogRequest& r) {
        std::fprintf(stderr, "%s\n", r.text.toUtf8().constData());
        return DialogAnswer{};
    });
    setLocaleDecimalSeparator('.');
    TmainForm form;
    fillSheet(form);
    gForm = &form;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
