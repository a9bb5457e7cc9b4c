// Reading a large selection: getarray and getcolumns on 100,000 rows by 20
// numeric columns of the current sheet, and on 200,000 rows by two columns
// with row names, symbols and colours (what a plot of a large table reads
// before it draws).
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "app/mainUnit.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

constexpr int kRows = 100000, kCols = 20;

// Made in main, after the application object and before the benchmarks.
TmainForm* gForm = nullptr;

// Data starts at column 4 and row 3, counted from zero, so the size is one past the last cell:
// columns 4 to 23 and rows 3 to 100002. The selection set at the end covers exactly that block and
// stays in place for the benchmarks. Each text has three decimals: row 3, column 4 gives 155 and
// 100 + 12, hence "155.112".
void fillSheet(TmainForm& form) {
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    s.setSize(4 + kCols, 3 + kRows);
    for (int r = 3; r < 3 + kRows; ++r)
        for (int c = 4; c < 4 + kCols; ++c)
            s.setCell(c, r, std::to_string((r * 37 + c * 11) % 1000) + "." + std::to_string(100 + (r * c) % 900));
    s.endUpdate();
    s.selectRange(4, 3, 4 + kCols - 1, 3 + kRows - 1);
}

void BM_getarray(benchmark::State& state) {
    TmainForm& form = *gForm;
    for (auto _ : state) {
        TmyarrayP a;
        if (!form.getarray(a, false)) state.SkipWithError("getarray refused");
        benchmark::DoNotOptimize(a->arr.data());
        // Freed inside the timed loop, so the figure includes the release and the arrays do not
        // pile up over the iterations.
        form.freearray(a);
    }
    // Counts cells, two million per iteration, so the reported rate is cells per second.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_getarray)->Unit(benchmark::kMillisecond);

void BM_getcolumns(benchmark::State& state) {
    TmainForm& form = *gForm;
    for (auto _ : state) {
        TcolumnsP c;
        if (!form.getcolumns(c)) state.SkipWithError("getcolumns refused");
        benchmark::DoNotOptimize(c->columnlist.data());
        form.freecolumns(c);
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_getcolumns)->Unit(benchmark::kMillisecond);

constexpr int kPlotRows = 200000;
TmainForm* gPlotForm = nullptr;

// Colour, symbol and row name go in columns 1 to 3, outside the selection, which spans the numeric
// columns 4 and 5. The first data row, 3, becomes Red, "Specimen 1", 111 and 33.5; every third row
// is Red, the others Blue.
void fillPlotSheet(TmainForm& form) {
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    s.setSize(6, 3 + kPlotRows);
    for (int r = 3; r < 3 + kPlotRows; ++r) {
        s.setCell(1, r, r % 3 == 0 ? "Red" : "Blue");
        s.setCell(2, r, "Fill diamond");
        s.setCell(3, r, "Specimen " + std::to_string(r - 2));
        s.setCell(4, r, std::to_string((r * 37) % 1000));
        s.setCell(5, r, std::to_string((r * 11) % 997) + ".5");
    }
    s.endUpdate();
    s.selectRange(4, 3, 5, 3 + kPlotRows - 1);
}

void BM_getcolumnsPlot200k(benchmark::State& state) {
    TmainForm& form = *gPlotForm;
    for (auto _ : state) {
        TcolumnsP c;
        if (!form.getcolumns(c)) state.SkipWithError("getcolumns refused");
        benchmark::DoNotOptimize(c->columnlist.data());
        form.freecolumns(c);
    }
}
BENCHMARK(BM_getcolumnsPlot200k)->Unit(benchmark::kMillisecond);

void BM_getarrayPlot200k(benchmark::State& state) {
    TmainForm& form = *gPlotForm;
    for (auto _ : state) {
        TmyarrayP a;
        if (!form.getarray(a, false)) state.SkipWithError("getarray refused");
        benchmark::DoNotOptimize(a->arr.data());
        form.freearray(a);
    }
}
BENCHMARK(BM_getarrayPlot200k)->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks are registered before main but run in the last call, when both pointers are set.
// Two forms keep both sheets and their selections ready at once, and as locals they outlive the
// run and are destroyed before the application object.
int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    fillSheet(form);
    gForm = &form;
    TmainForm plot;
    fillPlotSheet(plot);
    gPlotForm = &plot;
    return bench::runbenchmarks(argc, argv);
}
