// The data sheet in the main window at the size users open: a sheet of
// 100,000 rows by 20 columns loaded into the grid and drawn, drawing it again
// after a scroll (what a user waits for), sorting it by one column, and the
// resident memory it takes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <fstream>
#include <string>

#include "app/mainUnit.h"
#include "bench/gridscroll.h"
#include "bench/peerinputs.h"
#include "bench/sorttable.h"
#include "platform/datagrid.h"

using namespace stelk;

namespace {

constexpr int kRows = 100000, kCols = 20;

void fillSheet(TSheet& s) { bench::fillSortTable(s, kRows, kCols); }

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

TmainForm& shownForm() {
    static TmainForm* form = [] {
        auto* f = new TmainForm;
        f->resize(1200, 900);
        f->decimalsindex = 2;  // every shown number is formatted
        f->show();
        QApplication::processEvents();
        return f;
    }();
    return *form;
}

void BM_LoadAndDraw100000x20(benchmark::State& state) {
    TmainForm& form = shownForm();
    TDataGrid* grid = form.mainGrid;
    for (auto _ : state) {
        fillSheet(grid->sheet());
        grid->viewport()->repaint();
        QApplication::processEvents();
    }
    state.counters["RSS_MB"] = residentMegabytes();
}
BENCHMARK(BM_LoadAndDraw100000x20)->Unit(benchmark::kMillisecond)->Iterations(5);

// The grid's own share of loading: the sheet is filled outside the timing,
// then the grid takes it in and draws it.
void BM_GridTakesInAFilledSheet(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<TDataGrid>();
        grid->resize(1200, 900);
        grid->sheet().beginUpdate();  // the grid hears of the content at once
        fillSheet(grid->sheet());
        state.ResumeTiming();
        grid->sheet().endUpdate();
        grid->show();
        QApplication::processEvents();
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridTakesInAFilledSheet)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScrollAndDraw(benchmark::State& state) {
    TmainForm& form = shownForm();
    TDataGrid* grid = form.mainGrid;
    if (grid->sheet().rowCount() < kRows) fillSheet(grid->sheet());
    bench::scrollAndDraw(state, *grid);
}
BENCHMARK(BM_ScrollAndDraw)->Unit(benchmark::kMillisecond);

void BM_Sort100000ByOneColumn(benchmark::State& state) {
    TmainForm& form = shownForm();
    TDataGrid* grid = form.mainGrid;
    bool ascending = true;
    for (auto _ : state) {
        // A sheet as a file opened: its history starts with it.
        state.PauseTiming();
        grid->sheet().stopRecording();
        fillSheet(grid->sheet());
        form.resethistory();
        state.ResumeTiming();
        // The sort as the menu command makes it: the rows reordered, the
        // step recorded for Undo, the sheet drawn again.
        grid->sortRows(5, 3, kRows + 2, ascending);
        form.undosave(false);
        QApplication::processEvents();
        ascending = !ascending;
    }
}
BENCHMARK(BM_Sort100000ByOneColumn)->Unit(benchmark::kMillisecond)->Iterations(5);

// The data cells of the sorted sheet for the peers, and the order the sort
// gives them, which the peer's order is checked against.
void writeinputs(const std::string& dir) { bench::writeSortTable(dir + "/sort.tsv", kRows, kCols); }
void writeresults(const std::string& dir) { bench::writeSortOrder(dir + "/sort_order.txt", kRows, kCols); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return peerinputs::run(argc, argv, writeinputs, writeresults);
}
