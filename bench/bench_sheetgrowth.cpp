// A sheet that grows a column at a time, each new column filled down its
// rows before the next comes: what a reader that does not know its width
// does, and a tool that appends result columns. Wide shapes (5 rows by
// 12,500 to 100,000 columns) and tall ones (100,000 rows by 10 to 40
// columns): the time per cell stays flat as the sheet grows (it grew with
// the width when every new column laid the whole sheet out again, which
// made a Nexus file of 2 taxa by 50,000 sites take 9 to 18 s).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/sheetmodel.h"

namespace {

void BM_SheetGrownColumnByColumn(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
    const std::string value = "0.25";
    for (auto _ : state) {
        stelk::TSheet s;
        s.setRowCount(rows);
        for (int c = 0; c < cols; ++c) {
            s.setColCount(c + 1);
            for (int r = 0; r < rows; ++r) s.setCell(c, r, std::string_view(value));
        }
        if (s.cell(cols - 1, rows - 1) != value) state.SkipWithError("cells lost");
        benchmark::DoNotOptimize(s.storedColCount());
    }
    const double cells = static_cast<double>(rows) * cols;
    state.counters["ns_per_cell"] =
        benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SheetGrownColumnByColumn)
    ->Args({5, 12500})
    ->Args({5, 25000})
    ->Args({5, 50000})
    ->Args({5, 100000})
    ->Args({100000, 10})
    ->Args({100000, 20})
    ->Args({100000, 40})
    ->ArgNames({"rows", "cols"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
