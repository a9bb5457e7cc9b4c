// A window's graph of named points that leaves labels out at its place
// searches the least size at which every label finds room (forms/
// graphplace.h: keeproomforlabels) after its plot: "LeastSizeSearch"
// times the plot and that search together, for n points crowded into a
// corner of the plot beside three that spread the ranges, each named with
// 13 to 22 characters, with the search on the interface thread (apart:0)
// or where the window makes it (apart:1: on a worker from some thirty
// labels on). Every iteration plots other names, so that the search is
// made again (the same picture in the same room is not searched twice).
// The counter "renders" is the renders per iteration (a render that takes
// its labels' places from an earlier one counts too), "least" the width
// the box keeps, "search_ms" the search with the render at the size it
// keeps, and "held_ms" the longest time the interface thread went without
// its events from the call until the box kept the size found.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "forms/graphplace.h"
#include "forms/timeseriesFrame.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grscale.h"

using namespace stelk;

namespace {

class crowdwindow : public TtimeseriesForm {
public:
    crowdwindow() : TtimeseriesForm(nullptr, "Crowd", "crowd.html", QSize(300, 200)) {
        QVBoxLayout* panel = nullptr;
        box = addgraphtab("Plot", QSize(430, 340), "PaintBox1", &panel);
        resize(560, 420);
        show();
        QApplication::processEvents();
    }
    grpaintbox* box = nullptr;
};

void plotcrowd(grpaintbox* box, int count, int round) {
    grcontext& g = box->beginplot({});
    setscale(g);
    TarrayD x(static_cast<std::size_t>(count) + 1), y(x.length());
    QStringList names;
    const int side = static_cast<int>(std::ceil(std::sqrt(count - 3.0)));
    for (int i = 1; i <= count; ++i) {
        const int k = i - 1;
        x[i] = k < count - 3 ? k % side : (k == count - 3 ? 3.0 * side : k == count - 2 ? 0.0 : 3.0 * side);
        y[i] = k < count - 3 ? k / side : (k == count - 3 ? 2.5 * side : k == count - 2 ? 2.5 * side : 0.0);
        names << QStringLiteral("Station %1 %2").arg(i).arg(QString((i + round) % 10, QChar('x')));
    }
    plotxy(g, x, y, colBlack, false);
    plotlabels(g, x, y, colBlack, names, true, false);
    autoscale(g, true, true);
    box->endplot();
}

void BM_LeastSizeSearch(benchmark::State& state) {
    std::optional<searchapartscope> here;
    if (state.range(1) == 0) here.emplace(SIZE_MAX);
    crowdwindow w;
    int renders = 0;
    const grpasshooks saved = renderhooks();
    renderhooks().repellabels = [&](grcontext& g, QPainter& canvas) {
        ++renders;
        saved.repellabels(g, canvas);
    };
    int round = 0;
    // The search alone, which holds the interface: the plot before it is
    // the window's own render.
    double searched = 0, held = 0;
    for (auto _ : state) {
        plotcrowd(w.box, static_cast<int>(state.range(0)), ++round);
        w.box->finishpicture();
        QElapsedTimer clock, step;
        clock.start();
        step.start();
        keeproomforlabels(w.box);
        held = std::max(held, static_cast<double>(step.nsecsElapsed()) / 1e6);
        // A search apart ends with the box taking the size found and
        // drawing there, in the events.
        do {
            step.restart();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            held = std::max(held, static_cast<double>(step.nsecsElapsed()) / 1e6);
        } while (searchesroom(w.box) || w.box->rendering());
        step.restart();
        w.box->finishpicture();
        QApplication::processEvents();
        held = std::max(held, static_cast<double>(step.nsecsElapsed()) / 1e6);
        searched += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["search_ms"] = benchmark::Counter(searched, benchmark::Counter::kAvgIterations);
    state.counters["held_ms"] = held;
    renderhooks() = saved;
    state.counters["renders"] = benchmark::Counter(renders, benchmark::Counter::kAvgIterations);
    state.counters["least"] = w.box->minimumWidth();
    state.counters["noted"] = w.box->grc()->textsleftout;
    state.counters["placedout"] = static_cast<double>(w.box->grc()->labelsleftout.size());
    state.counters["font"] = w.box->grc()->fontsize;
    w.close();
}
BENCHMARK(BM_LeastSizeSearch)
    ->ArgsProduct({{20, 40, 80}, {0, 1}})
    ->ArgNames({"labels", "apart"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    stelk::bench::WindowBenchApp app(argc, argv);
    return stelk::bench::runbenchmarks(argc, argv);
}
