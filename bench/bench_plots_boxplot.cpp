// Re-plots of the box plot window on one column of 1,000,000 values: the
// box plot, the jitter plot (a point object per value) and the violin plot,
// each including the render of the graph, as an option change runs them.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <random>
#include <string>

#include "app/mainUnit.h"
#include "graph/grpaintbox.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "plots/boxplotUnit.h"

using namespace stelk;

namespace {

constexpr int kRows = 1000000;

TboxplotForm* gWindow = nullptr;

void fillSheet(TmainForm& form) {
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    s.setSize(5, 3 + kRows);
    std::mt19937_64 rng(11);
    std::normal_distribution<double> z(50, 12);
    for (int r = 3; r < 3 + kRows; ++r) s.setCell(4, r, formatShortest(std::round(z(rng) * 1000) / 1000));
    s.endUpdate();
    s.selectRange(4, 3, 4, 3 + kRows - 1);
}

void BM_replot(benchmark::State& state) {
    gWindow->typeComboBox->blockSignals(true);
    gWindow->typeComboBox->setCurrentIndex(static_cast<int>(state.range(0)));
    gWindow->typeComboBox->blockSignals(false);
    for (auto _ : state) gWindow->columnsplot();
    state.SetLabel(boxplottypenames[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_replot)
    ->Arg(static_cast<int>(boxplottype::boxplot))
    ->Arg(static_cast<int>(boxplottype::jitter))
    ->Arg(static_cast<int>(boxplottype::violin))
    ->Unit(benchmark::kMillisecond);

// The render alone, of the graph the re-plot built.
void BM_render(benchmark::State& state) {
    gWindow->typeComboBox->blockSignals(true);
    gWindow->typeComboBox->setCurrentIndex(static_cast<int>(state.range(0)));
    gWindow->typeComboBox->blockSignals(false);
    gWindow->columnsplot();
    for (auto _ : state) gWindow->PaintBox1->redraw();
    state.SetLabel(boxplottypenames[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_render)->Arg(static_cast<int>(boxplottype::jitter))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    fillSheet(form);
    auto* w = new TboxplotForm(&form);
    w->execute();
    gWindow = w;
    return bench::runbenchmarks(argc, argv);
}
