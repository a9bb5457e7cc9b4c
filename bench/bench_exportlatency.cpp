// How an export of a large graph feels: the graph of 300,000 points of the
// XY graph window (points and a line through them) and of the Graph window
// (a line), saved as SVG and as PDF, as from the graph's preferences window.
// The progress window shows at the export's first report (not after half a
// second), so that:
//   first_ms  the time from the command to its first report;
//   stall_ms  the longest time the interface did not run its events while
//             the export ran (the target is half a second at most, also on
//             one core: run under `taskset -c 0`);
//   stop_ms   the time from a click on Stop, a second into the export, until
//             the export has returned (and left the file as it was).
// The export's own time is the benchmark's time.
#include <benchmark/benchmark.h>

#include "benchapp.h"
#include "benchprogress.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "app/mainUnit.h"
#include "forms/graphFrame.h"
#include "graph/grexport.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;
constexpr int points = 300000;

void filltable(int rows, int cols) {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), cols + 5), std::max(s.rowCount(), rows + 5));
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<int> pick(0, 100000);
    for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "c" + std::to_string(j + 1));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, std::to_string(j == 0 ? i : pick(rng)));
    s.endUpdate();
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

// The window a menu command opens, with its graph built and drawn.
TgraphFrame* openplot(const char* caption) {
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
    for (const TmenuRow& r : menuTable())
        if (r.command && r.run && std::strcmp(r.caption, caption) == 0) r.run();
    TgraphFrame* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.count(w) && w->isVisible())
            if (auto* f = qobject_cast<TgraphFrame*>(w)) window = f;
    if (!window) return nullptr;
    while (window->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    grpaintbox::finishpictures(window);
    return window;
}

QByteArray contents(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clicks the progress window's Stop once `afterms` have gone by since
// start(); stopped() is when.
class StopAfter {
public:
    explicit StopAfter(int afterms) : afterms_(afterms) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!clock_.isValid() || clicked_.isValid() || clock_.elapsed() < afterms_) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "workProgress" && w->isVisible())
                    if (auto* stop = w->findChild<QPushButton*>("stopButton")) {
                        clicked_.start();
                        stop->click();
                        return;
                    }
        });
        timer_.start(0);
    }
    void start() {
        clicked_.invalidate();
        clock_.start();
    }
    // Milliseconds since the click, -1 without one.
    double sinceclick() const { return clicked_.isValid() ? static_cast<double>(clicked_.nsecsElapsed()) / 1e6 : -1; }

private:
    int afterms_;
    QTimer timer_;
    QElapsedTimer clock_, clicked_;
};

void exportlatency(benchmark::State& state, const char* caption, int cols, graphfiletype type) {
    filltable(points, cols);
    TgraphFrame* window = openplot(caption);
    if (!window || !window->grc()) {
        state.SkipWithError("no graph");
        return;
    }
    grcontext& g = *window->grc();
    QTemporaryDir dir;
    const QString file = dir.filePath(type == graphfiletype::Svg ? "graph.svg" : "graph.pdf");
    double first = -1, stall = 0;
    for (auto _ : state) {
        ::bench::ProgressTiming timing;
        timing.start();
        const bool saved = exportgraphfile(g, file, type);
        timing.stop();
        if (!saved) state.SkipWithError("not saved");
        first = std::max(first, timing.firstms);
        stall = std::max(stall, timing.longestgapms);
    }
    double stop = -1;
    {
        const QByteArray before = contents(file);
        ::bench::ProgressTiming shown;  // the window at the first report
        StopAfter click(1000);
        click.start();
        const bool saved = exportgraphfile(g, file, type);
        stop = click.sinceclick();
        if (saved) stop = -1;  // ended before the click
        else if (contents(file) != before) state.SkipWithError("Stop changed the file");
    }
    state.counters["first_ms"] = first;
    state.counters["stall_ms"] = stall;
    state.counters["stop_ms"] = stop;
    delete window;
    QCoreApplication::processEvents();
}

void BM_xygraph_svg(benchmark::State& state) { exportlatency(state, "XY graph", 2, graphfiletype::Svg); }
void BM_xygraph_pdf(benchmark::State& state) { exportlatency(state, "XY graph", 2, graphfiletype::Pdf); }
void BM_graph_line_svg(benchmark::State& state) { exportlatency(state, "Graph", 1, graphfiletype::Svg); }
void BM_graph_line_pdf(benchmark::State& state) { exportlatency(state, "Graph", 1, graphfiletype::Pdf); }

}  // namespace

BENCHMARK(BM_xygraph_svg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xygraph_pdf)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_graph_line_svg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_graph_line_pdf)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    stelk::bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    form.show();
    return stelk::bench::runbenchmarks(argc, argv);
}
