// The commands and tools that rewrite a large sheet in place: each of the
// six sheet transforms, the expression evaluator, sorting, transposing and
// the removal of half the rows on 100,000 rows by 20 columns, and the
// Box-Cox lambda search on a million values. Every iteration starts from a
// freshly filled sheet (filling is not timed).
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <string>

#include "app/mainUnit.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "tools/boxcoxUnit.h"
#include "tools/expressionUnit.h"
#include "tools/removenodataUnit.h"
#include "tools/writeback.h"

using namespace stelk;

namespace {

constexpr int kRows = 100000, kCols = 20;

TmainForm* gForm = nullptr;

// kRows by cols positive numbers; with zeroHalf every second row is all
// zeros. The first column is named "depth".
void fillSheet(int cols, bool zeroHalf = false) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(4 + kCols, 3 + kRows);
    for (int r = 3; r < 3 + kRows; ++r)
        for (int c = 4; c < 4 + kCols; ++c)
            s.setCell(c, r, c >= 4 + cols            ? std::string()
                            : zeroHalf && r % 2 == 0 ? std::string("0")
                                                     : std::to_string(1 + (r * 37 + c * 11) % 1000) + "." +
                                                           std::to_string(100 + (r * c) % 900));
    s.setCell(4, 2, "depth");
    s.endUpdate();
    s.selectRange(4, 3, 4 + cols - 1, 3 + kRows - 1);
}

template <class F>
void timed(benchmark::State& state, int cols, F run, bool zeroHalf = false) {
    for (auto _ : state) {
        state.PauseTiming();
        fillSheet(cols, zeroHalf);
        state.ResumeTiming();
        run();
    }
    state.SetItemsProcessed(state.iterations() * kRows * cols);
}

void BM_Transform(benchmark::State& state) {
    void (TmainForm::*handlers[])() = {&TmainForm::MenuItemLogtransClick,   &TmainForm::MenuItemSubtractmeanClick,
                                       &TmainForm::MenuItemRemovetrendClick, &TmainForm::MenuItemRankClick,
                                       &TmainForm::MenuItemRowpercClick,     &TmainForm::MenuItemRownormalizeClick};
    const int k = static_cast<int>(state.range(0));
    // Remove trend takes one or two columns: two columns of all the rows.
    timed(state, k == 2 ? 2 : kCols, [&] { (gForm->*handlers[k])(); });
}
BENCHMARK(BM_Transform)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Evaluate(benchmark::State& state) {
    auto* w = new TexpressionForm(gForm);
    timed(state, kCols, [&] {
        w->execute();
        w->Edit1->setText("sqrt(x)+%depth/2");
        w->computeButtonClick();
    });
    delete w;
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state) {
    timed(state, kCols, [] { gForm->sortascMenuItemClick(); });
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Transpose(benchmark::State& state) {
    timed(state, kCols, [] { gForm->MenuItemTransposeClick(); });
}
BENCHMARK(BM_Transpose)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RemoveHalfTheRows(benchmark::State& state) {
    timed(
        state, kCols,
        [] {
            TremovalOptions o;
            o.allzerorows = true;
            const int sheet = gForm->currentsheetno();
            const TremovalPlan plan = removalplan(gForm->currentSheet(), o);
            TSheetChange change(sheet);
            change.deleterows(plan.rows);
            applychange(*gForm, change, false);
        },
        true);
}
BENCHMARK(BM_RemoveHalfTheRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BoxcoxLambda(benchmark::State& state) {
    constexpr int n = 1000000;
    TarrayD v(n + 1);
    for (int i = 1; i <= n; ++i) v[i] = 0.5 + (static_cast<long long>(i) * 7919 % 100003) / 1000.0;
    for (auto _ : state) {
        double loglik = 0;
        benchmark::DoNotOptimize(boxcoxlambda(v, loglik));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BoxcoxLambda)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
