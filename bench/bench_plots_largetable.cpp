// The Plot menu's windows (and the abundance distribution window, which
// draws a rank plot of every column) on a large table: each command run from the menu
// on a selection of 2,000 rows x 200 columns, or of 200,000 rows x 4
// columns, of whole numbers 0..1000, until
// its window has been shown and painted. The time is how long the
// interface is held, from the menu click to the painted window.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QWidget>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "app/mainUnit.h"
#include "menu/menuTable.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

void filltable(int rows, int cols) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), cols + 5), std::max(s.rowCount(), rows + 5));
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> pick(0, 1000);
    for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "c" + std::to_string(j + 1));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, std::to_string(pick(rng)));
    s.endUpdate();
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

const TmenuRow* command(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (r.command && r.run && std::strcmp(r.caption, caption) == 0) return &r;
    return nullptr;
}

std::set<QWidget*> shown() {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

void runplot(benchmark::State& state, const char* caption, int rows, int cols) {
    filltable(rows, cols);
    const TmenuRow* r = command(caption);
    if (!r) {
        state.SkipWithError("no such command");
        return;
    }
    for (auto _ : state) {
        const std::set<QWidget*> before = shown();
        r->run();
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (QWidget* w : shown())
            if (!before.count(w)) delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_plot_2000x200(benchmark::State& state, const char* caption) { runplot(state, caption, 2000, 200); }

// The same on 200,000 rows x 4 columns: the windows that draw a shape per
// row refuse such a selection at once, the others draw it.
void BM_plot_200000x4(benchmark::State& state, const char* caption) { runplot(state, caption, 200000, 4); }

}  // namespace

#define PLOT(name, caption) \
    BENCHMARK_CAPTURE(BM_plot_2000x200, name, caption)->Unit(benchmark::kMillisecond)->Iterations(3)
PLOT(normprob, "Normal probability plot");
PLOT(histogram, "Histogram");
PLOT(xyerror, "XY with error bars");
PLOT(graph, "Graph");
PLOT(stacked, "Stacked chart");
PLOT(xygraph, "XY graph");
PLOT(polar, "Polar plot");
PLOT(surface, "Surface plot");
PLOT(radar, "Radar chart");

#define ROWS(name, caption) \
    BENCHMARK_CAPTURE(BM_plot_200000x4, name, caption)->Unit(benchmark::kMillisecond)->Iterations(2)
ROWS(graph, "Graph");
ROWS(xygraph, "XY graph");
ROWS(polar, "Polar plot");
ROWS(normprob, "Normal probability plot");
ROWS(ternary, "Ternary plot");
ROWS(vector, "Vector plot");
ROWS(stacked, "Stacked chart");
ROWS(pie, "Pie chart");
ROWS(radar, "Radar chart");
ROWS(surface, "Surface plot");
ROWS(xyerror, "XY with error bars");
ROWS(scatter3d, "Scatter/bubble/line");
ROWS(boxplot, "Barchart/Boxplot");
ROWS(abundance, "Abundance distribution");

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    form.show();
    return bench::runbenchmarks(argc, argv);
}
