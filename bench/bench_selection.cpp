// Reading a large selection: getarray and getcolumns on 100,000 rows by 20
// numeric columns of the current sheet.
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
        form.freearray(a);
    }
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

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    fillSheet(form);
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
