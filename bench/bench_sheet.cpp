// The data sheet at the sizes users open: filling and scanning a sheet of
// 100,000 rows by 20 columns, showing it in the grid, undo and redo on a
// 1000 x 1000 sheet and of a transform on 200,000 rows by 30 columns,
// sorting 100,000 rows (once, and again), and pasting 100,000 rows by 10 columns.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>

#include "app/mainUnit.h"
#include "numlib/parallel.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"

using namespace stelk;

namespace {

constexpr int kRows = 100000, kCols = 20;

// Numbers as a user's table holds them, made once so that the benchmarks
// measure the sheet and not the formatting.
const std::vector<std::string>& sampleTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 1000; ++i) t.push_back(std::to_string(i / 10) + "." + std::to_string(i % 10));
        return t;
    }();
    return texts;
}

void fillSheet(TSheet& s, int rows, int cols) {
    const auto& texts = sampleTexts();
    s.beginUpdate();
    s.setSize(cols + 4, rows + 3);
    for (int r = 3; r < rows + 3; ++r)
        for (int c = 4; c < cols + 4; ++c) s.setCell(c, r, texts[(r * 31 + c * 7) % 1000]);
    s.endUpdate();
}

void BM_FillAndScanSheet(benchmark::State& state) {
    for (auto _ : state) {
        TSheet s;
        fillSheet(s, kRows, kCols);
        std::size_t chars = 0;
        for (int r = 3; r < s.rowCount(); ++r)
            for (int c = 4; c < s.colCount(); ++c) chars += s.cell(c, r).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_FillAndScanSheet)->Unit(benchmark::kMillisecond);

void BM_ShowSheetInGrid(benchmark::State& state) {
    for (auto _ : state) {
        TDataGrid grid;
        grid.resize(800, 600);
        fillSheet(grid.sheet(), kRows, kCols);
        grid.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(grid.model()->rowCount());
    }
}
BENCHMARK(BM_ShowSheetInGrid)->Unit(benchmark::kMillisecond);

void BM_UndoRedo1000x1000(benchmark::State& state) {
    TmainForm form;
    TSheet& s = form.currentSheet();
    fillSheet(s, 997, 996);
    form.undosave(false);
    s.setCell(4, 3, "changed");
    form.undosave(false);
    for (auto _ : state) {
        form.undo();
        form.redo();
    }
}
BENCHMARK(BM_UndoRedo1000x1000)->Unit(benchmark::kMillisecond);

// Sorting 100,000 rows of 20 columns by one column of numbers on one
// thread, as the peer (R's order, then the rows reordered) runs.
void BM_SortRows100000x20OneThread(benchmark::State& state) {
    const int threads = parallelthreads();
    setparallelthreads(1);
    TmainForm form;
    TDataGrid* grid = form.mainGrid;
    bool ascending = true;
    for (auto _ : state) {
        state.PauseTiming();
        form.currentSheet().stopRecording();
        fillSheet(grid->sheet(), kRows, kCols);
        form.resethistory();
        state.ResumeTiming();
        grid->sortRows(5, 3, kRows + 2, ascending);
        form.undosave(false);
        ascending = !ascending;
    }
    setparallelthreads(threads);
}
BENCHMARK(BM_SortRows100000x20OneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sorting the same sheet again and again, alternately up and down: after the
// first sort the rows lie scattered in memory, as in a sheet a user sorts
// by one column and then another.
void BM_ResortRows100000x20OneThread(benchmark::State& state) {
    const int threads = parallelthreads();
    setparallelthreads(1);
    TmainForm form;
    TDataGrid* grid = form.mainGrid;
    form.currentSheet().stopRecording();
    fillSheet(grid->sheet(), kRows, kCols);
    form.resethistory();
    bool ascending = true;
    for (auto _ : state) {
        grid->sortRows(5, 3, kRows + 2, ascending);
        form.undosave(false);
        ascending = !ascending;
    }
    setparallelthreads(threads);
}
BENCHMARK(BM_ResortRows100000x20OneThread)->Unit(benchmark::kMillisecond)->Iterations(20);

// Transform > Log 10 on a sheet of 200,000 rows by 30 columns (26 data
// columns): the command with the undo step it records, then Undo and Redo
// of that step. The argument is the number of columns transformed.
struct LargeSheet {
    TmainForm form;
    LargeSheet() {
        TSheet& s = form.currentSheet();
        s.stopRecording();
        s.setSize(30, 200003);
        // Positive numbers, which have a logarithm.
        const auto& texts = sampleTexts();
        for (int r = 3; r < 200003; ++r)
            for (int c = 4; c < 30; ++c) s.setCell(c, r, texts[(r * 31 + c * 7) % 999 + 1]);
        form.resethistory();
    }
    void select(int cols) { form.currentSheet().selectRange(4, 3, 3 + cols, 200002); }
};

void BM_Log10On200000x30(benchmark::State& state) {
    LargeSheet big;
    const int cols = static_cast<int>(state.range(0));
    for (auto _ : state) {
        big.select(cols);
        big.form.MenuItemLogtransClick();
        state.PauseTiming();
        big.form.undo();
        state.ResumeTiming();
    }
    state.counters["undo_MB"] = static_cast<double>(big.form.undobytes()) / (1 << 20);
}
BENCHMARK(BM_Log10On200000x30)->Arg(1)->Arg(26)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRedoLog10On200000x30(benchmark::State& state) {
    LargeSheet big;
    big.select(static_cast<int>(state.range(0)));
    big.form.MenuItemLogtransClick();
    const std::string logged = big.form.currentSheet().cell(5, 100000);
    for (auto _ : state) {
        big.form.undo();
        big.form.redo();
    }
    if (big.form.currentSheet().cell(5, 100000) != logged) state.SkipWithError("Redo gave another sheet");
}
BENCHMARK(BM_UndoRedoLog10On200000x30)->Arg(1)->Arg(26)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Paste100000x10(benchmark::State& state) {
    std::string text;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 10; ++c) {
            if (c) text += '\t';
            text += std::to_string(r % 997 + c);
        }
        text += "\r\n";
    }
    for (auto _ : state) {
        TmainForm form;
        form.currentSheet().selectRange(4, 3, 4, 3);
        form.pastetext(text);
        benchmark::DoNotOptimize(form.currentSheet().rowCount());
    }
}
BENCHMARK(BM_Paste100000x10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing waits for a user: a message is printed and answered Yes.
    setDialogHandler([](const DialogRequest& r) {
        std::fprintf(stderr, "dialog: %s\n", r.text.toStdString().c_str());
        return DialogAnswer{true, r.value, {}};
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
