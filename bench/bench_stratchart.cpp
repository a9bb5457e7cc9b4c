// The stratigraphic chart: every control change redraws the whole chart, so
// a redraw of eight panels (Line, Dots, Line+dots, Silhouette, Bars,
// Stacked, Spindle, Zones) over 20,000 rows must stay well below a
// moment; the SVG and PDF exports of that chart, and of one Line panel of
// 100,000 points written as split paths, within a second.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <random>
#include <tuple>
#include <vector>

#include "analyses/stratigraphy/stratchartUnit.h"
#include "app/mainUnit.h"
#include "graph/grexportdialog.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;
QTemporaryDir* gDir = nullptr;

const char* const stages[] = {"Jurassic", "Triassic", "Permian", "Carboniferous", "Devonian", "Silurian"};

// A level column, five numeric columns and a column of stage names, `rows`
// rows deep, all selected.
void fill(int rows) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), 12), std::max(s.rowCount(), rows + 5));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 10);
    const char* names[] = {"level", "a", "b", "c", "d", "e", "stage"};
    for (int j = 0; j < 7; ++j) s.setCell(4 + j, 2, names[j]);
    s.setCell(10, 1, "String");
    char buf[32];
    for (int i = 0; i < rows; ++i) {
        std::snprintf(buf, sizeof buf, "%.4f", 0.05 * i);
        s.setCell(4, 3 + i, buf);
        for (int j = 1; j <= 5; ++j) {
            std::snprintf(buf, sizeof buf, "%.4f", u(rng));
            s.setCell(4 + j, 3 + i, buf);
        }
        s.setCell(10, 3 + i, stages[(i / 50) % 6]);
    }
    s.endUpdate();
    s.selectRange(4, 3, 10, 2 + rows);
}

// A fresh chart of the given kinds, each over the data start and end given.
TstratchartForm* chartof(const std::vector<std::tuple<Tpanelkind, int, int>>& panels) {
    delete stratchartForm;
    TstratchartForm* chart = createstratchartForm(*gForm);
    chart->execute();
    for (const auto& [kind, data, data2] : panels) {
        chart->addgraphButtonClick();
        Tspanel* p = chart->graphs.back();
        p->dataCombo->setCurrentIndex(data);
        p->data2combo->setCurrentIndex(data2);
        p->typecombo->setCurrentIndex(static_cast<int>(kind));
    }
    return chart;
}

TstratchartForm* eightpanels() {
    fill(20000);
    return chartof({{Tpanelkind::Line, 1, 1},
                    {Tpanelkind::Dots, 2, 2},
                    {Tpanelkind::Linedots, 3, 3},
                    {Tpanelkind::Silhouette, 4, 4},
                    {Tpanelkind::Bars, 5, 5},
                    {Tpanelkind::Stacked, 1, 5},
                    {Tpanelkind::Spindle, 1, 3},
                    {Tpanelkind::Zones, 6, 6}});
}

int format(const char* caption) {
    const auto& f = graphexportformats();
    for (std::size_t i = 0; i < f.size(); ++i)
        if (QString(f[i].caption) == caption) return static_cast<int>(i);
    return -1;
}

void BM_redraw_8_panels_20000_rows(benchmark::State& state) {
    TstratchartForm* chart = eightpanels();
    // A title typed: the redraw of a control change.
    int n = 0;
    for (auto _ : state) chart->graphs[0]->titleEdit->setText(QString::number(++n));
}
BENCHMARK(BM_redraw_8_panels_20000_rows)->Unit(benchmark::kMillisecond);

void BM_rescale_8_panels_20000_rows(benchmark::State& state) {
    TstratchartForm* chart = eightpanels();
    for (auto _ : state) chart->redrawchart(true);
}
BENCHMARK(BM_rescale_8_panels_20000_rows)->Unit(benchmark::kMillisecond);

void exportloop(benchmark::State& state, TstratchartForm* chart, const char* caption, const char* file) {
    const QString path = gDir->filePath(file);
    for (auto _ : state) chart->exportchart(format(caption), path);
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}

void BM_svg_8_panels_20000_rows(benchmark::State& state) { exportloop(state, eightpanels(), "SVG", "eight.svg"); }
BENCHMARK(BM_svg_8_panels_20000_rows)->Unit(benchmark::kMillisecond);

void BM_pdf_8_panels_20000_rows(benchmark::State& state) { exportloop(state, eightpanels(), "PDF", "eight.pdf"); }
BENCHMARK(BM_pdf_8_panels_20000_rows)->Unit(benchmark::kMillisecond);

TstratchartForm* longline() {
    fill(100000);
    return chartof({{Tpanelkind::Line, 1, 1}});
}

void BM_svg_line_100000_points(benchmark::State& state) { exportloop(state, longline(), "SVG", "line.svg"); }
BENCHMARK(BM_svg_line_100000_points)->Unit(benchmark::kMillisecond);

void BM_pdf_line_100000_points(benchmark::State& state) { exportloop(state, longline(), "PDF", "line.pdf"); }
BENCHMARK(BM_pdf_line_100000_points)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    QTemporaryDir dir;
    gDir = &dir;
    TmainForm form;
    gForm = &form;
    return bench::runbenchmarks(argc, argv);
}
