// The data sheet at the sizes users open: filling and scanning a sheet of
// 100,000 rows by 20 columns, showing it in the grid, undo and redo on a
// 1000 x 1000 sheet, and pasting 100,000 rows by 10 columns.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/mainUnit.h"
#include "platform/datagrid.h"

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
