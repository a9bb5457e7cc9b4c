// The data sheet in the main window at the size users open: a sheet of
// 100,000 rows by 20 columns loaded into the grid and drawn, drawing it again
// after a scroll (what a user waits for), sorting it by one column, and the
// resident memory it takes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <fstream>
#include <random>
#include <string>

#include "app/mainUnit.h"
#include "bench/peerinputs.h"
#include "platform/datagrid.h"

using namespace stelk;

namespace {

constexpr int kRows = 100000, kCols = 20;

// Numbers with a few texts and empty cells among them, made once so that the
// benchmarks measure the grid and not the formatting.
const std::vector<std::string>& sampleTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(-1000, 1000);
        for (int i = 0; i < 997; ++i) t.push_back(std::to_string(u(gen)));
        t.push_back("?");
        t.push_back("");
        t.push_back("abc");
        return t;
    }();
    return texts;
}

void fillSheet(TSheet& s) {
    const auto& texts = sampleTexts();
    s.beginUpdate();
    s.setSize(kCols + 4, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(0, r, std::to_string(r - 2));
        s.setCell(1, r, "Red");
        s.setCell(2, r, "Fill diamond");
        s.setCell(3, r, "r" + std::to_string(r - 2));
        for (int c = 4; c < kCols + 4; ++c) s.setCell(c, r, texts[(r * 31 + c * 7) % texts.size()]);
    }
    s.endUpdate();
}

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
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> to(0, grid->verticalScrollBar()->maximum());
    for (auto _ : state) {
        grid->verticalScrollBar()->setValue(to(gen));
        grid->viewport()->repaint();
        grid->verticalHeader()->viewport()->repaint();
    }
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

// The data cells of the sorted sheet, TAB-separated, for the peers.
void writeinputs(const std::string& dir) {
    TSheet s;
    fillSheet(s);
    std::ofstream out(dir + "/sort.tsv");
    for (int r = 3; r < kRows + 3; ++r)
        for (int c = 4; c < kCols + 4; ++c) out << s.cell(c, r) << (c + 1 < kCols + 4 ? '\t' : '\n');
}

// What the peer's order is checked against: the sheet sorted ascending by
// the key column of BM_Sort100000ByOneColumn, as the rows of sort.tsv that
// the sorted rows came from (1 the first), one a line.
void writeresults(const std::string& dir) {
    TDataGrid grid;
    grid.sortKey = &TmainForm::mainGridSortFormat;
    fillSheet(grid.sheet());
    grid.sortRows(5, 3, kRows + 2, true);
    std::ofstream out(dir + "/sort_order.txt");
    for (int r = 3; r < kRows + 3; ++r) out << grid.sheet().cell(3, r).substr(1) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return peerinputs::run(argc, argv, writeinputs, writeresults);
}
