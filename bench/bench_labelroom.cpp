// A window's graph of named points that leaves labels out at its place
// searches the least size at which every label finds room (forms/
// graphplace.h: keeproomforlabels), on the interface thread, after its
// plot: "LeastSizeSearch" times the plot and that search together, for n
// points crowded into a corner of the plot beside three that spread the
// ranges, each named with 13 to 22 characters. Every iteration plots
// other names, so that the search is made again (the same picture in the
// same room is not searched twice). The counter "renders" is the renders
// per iteration (a render that takes its labels' places from an earlier
// one counts too), "least" the width the box keeps, "search_ms" the search
// with the render at the size it keeps.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <cmath>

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
    double searched = 0;
    for (auto _ : state) {
        plotcrowd(w.box, static_cast<int>(state.range(0)), ++round);
        w.box->finishpicture();
        QElapsedTimer clock;
        clock.start();
        keeproomforlabels(w.box);
        w.box->finishpicture();
        QApplication::processEvents();
        searched += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["search_ms"] = benchmark::Counter(searched, benchmark::Counter::kAvgIterations);
    renderhooks() = saved;
    state.counters["renders"] = benchmark::Counter(renders, benchmark::Counter::kAvgIterations);
    state.counters["least"] = w.box->minimumWidth();
    state.counters["noted"] = w.box->grc()->textsleftout;
    state.counters["placedout"] = static_cast<double>(w.box->grc()->labelsleftout.size());
    state.counters["font"] = w.box->grc()->fontsize;
    w.close();
}
BENCHMARK(BM_LeastSizeSearch)->Arg(20)->Arg(40)->Arg(80)->ArgNames({"labels"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    stelk::bench::WindowBenchApp app(argc, argv);
    return stelk::bench::runbenchmarks(argc, argv);
}
