// Windows on selections far larger than usual, from the menu command to the
// shown result, its graphs drawn (or the refusal): the longest time the
// interface thread went without running its events meanwhile (held_ms) and
// when that hold ended (held_end_s), when the window first
// showed (shown_ms; -1 when it never did), when its computation ended
// (computed_s; -0.001 when it never ran busy), the whole time (total_s), how
// far the program's resident memory rose above what it held before
// (peak_mb), and how long closing the window then held the interface
// (close_ms). One case at a time (--benchmark_filter), as each takes
// gigabytes:
// - the Mantel test of 60,000 rows in three groups, and of 15,000 rows in
//   three groups (room for their matrices) with 99 permutations;
// - k-medoids of 20,000 rows, similarity of 20,000 rows, gridding of
//   30,000 points (opening, then a Compute of the default grid);
// - LOESS of 200,000 points; the bivariate regression of 200,000 rows;
//   nearest neighbours of 200,000 points in three tight clusters;
// - the windows that build a matrix of Gower distances over 20 columns:
//   hierarchical clustering of 8,000 rows (the most it takes), neighbour
//   joining of 3,000 rows, the network plot and the Mantel correlogram of
//   5,000 rows; and, by Euclidean distances, one-way ANOSIM and PERMANOVA
//   of 15,000 rows in three groups and two-way ANOSIM of 6,000 rows, with
//   99 permutations;
// - the network statistics alone of 5,000 nodes with half the pairs linked.
#include <benchmark/benchmark.h>

#include "benchapp.h"
#include "benchmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "analyses/clustering/anosimUnit.h"
#include "analyses/clustering/clusterUnit.h"
#include "analyses/clustering/kmeansUnit.h"
#include "analyses/clustering/kmedoidsUnit.h"
#include "analyses/clustering/mantelUnit.h"
#include "analyses/clustering/neighjoinUnit.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/clustering/twowayanosimUnit.h"
#include "analyses/clustering/similarityUnit.h"
#include "analyses/fitting/loessUnit.h"
#include "analyses/linear/linmodUnit.h"
#include "analyses/spatial/griddingUnit.h"
#include "analyses/spatial/neighbourUnit.h"
#include "analyses/timeseries/mantelcorrUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "platform/sheetmodel.h"
#include "plots/networkUnit.h"

using namespace stelk;

namespace {

void filltable(TmainForm& form, int rows, int cols, const std::function<const char*(int)>& groups = {},
               const std::function<double(int, int)>& value = {}) {
    bench::filltable(form.currentSheet(), rows, cols, groups, value);
}

// Runs start() and waits until the window is no longer busy, with the
// counters of the file's head.
template <class Form>
void measure(benchmark::State& state, TmainForm& form, const std::function<void(Form&)>& start) {
    for (auto _ : state) {
        Form* w = openform<Form>(&form);
        QElapsedTimer clock;
        double shown = -1, computed = -1;
        bool busy = false;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (shown < 0 && w->isVisible()) shown = static_cast<double>(clock.elapsed());
            busy = busy || w->processing;
            if (computed < 0 && busy && !w->processing) computed = static_cast<double>(clock.elapsed());
        });
        const double before = residentMemoryMB();
        resetPeakMemory();
        clock.start();
        look.start();
        double heldend = 0;
        // The result is shown once its graphs are drawn too: a large graph
        // is drawn on a worker after the window's computation has ended.
        const auto drawing = [w] {
            const auto boxes = w->template findChildren<grpaintbox*>();
            return std::any_of(boxes.begin(), boxes.end(), [](const grpaintbox* b) { return b->rendering(); });
        };
        const double held = bench::heldms([&] { start(*w); }, [&] { return !w->processing && !drawing(); }, &heldend);
        look.stop();
        if (shown < 0 && w->isVisible()) shown = static_cast<double>(clock.elapsed());
        state.counters["held_ms"] = held;
        state.counters["held_end_s"] = heldend / 1000.0;
        state.counters["shown_ms"] = shown;
        state.counters["computed_s"] = computed / 1000.0;
        state.counters["total_s"] = static_cast<double>(clock.elapsed()) / 1000.0;
        state.counters["peak_mb"] = peakMemoryMB() - before;
        QElapsedTimer closing;
        closing.start();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.counters["close_ms"] = static_cast<double>(closing.elapsed());
    }
}

void BM_MantelThreeGroups(benchmark::State& state) {
    TmainForm form;
    const int rows = static_cast<int>(state.range(0));
    filltable(form, rows, 2, [rows](int i) { return i < rows / 3 ? "a" : i < 2 * rows / 3 ? "b" : "c"; });
    measure<TmantelForm>(state, form, [](TmantelForm& w) {
        w.execute();
        if (!w.isVisible()) return;
        w.nNumber->setValue(99);
        w.recomputeButton->click();
    });
}
BENCHMARK(BM_MantelThreeGroups)->Arg(60000)->Arg(15000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Kmedoids(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 3);
    measure<TkmedoidsForm>(state, form, [](TkmedoidsForm& w) { w.execute(); });
}
BENCHMARK(BM_Kmedoids)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Kmeans(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 3);
    measure<TkmeansForm>(state, form, [](TkmeansForm& w) { w.execute(); });
}
BENCHMARK(BM_Kmeans)->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Similarity(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 3);
    measure<TsimilarityForm>(state, form, [](TsimilarityForm& w) { w.execute(); });
}
BENCHMARK(BM_Similarity)->Arg(20000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_GriddingOpen(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 3);
    measure<TgriddingForm>(state, form, [](TgriddingForm& w) { w.execute(); });
}
BENCHMARK(BM_GriddingOpen)->Arg(30000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_GriddingCompute(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 3);
    auto* w = openform<TgriddingForm>(&form);
    w->execute();
    while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    measure<TgriddingForm>(state, form, [](TgriddingForm& g) { g.computeButton->click(); });
}
BENCHMARK(BM_GriddingCompute)->Arg(30000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Loess(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 2, {}, [](int i, int j) {
        return j == 0 ? i * 0.01 : std::sin(i * 0.0003) * 10 + std::sin(12.9898 * i);
    });
    measure<TloessForm>(state, form, [](TloessForm& w) { w.execute(); });
}
BENCHMARK(BM_Loess)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Bivariate(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 2, {}, [](int i, int j) {
        return j == 0 ? i * 0.01 : 2 + 0.007 * i + std::sin(12.9898 * i) * 0.5 + (i % 10 == 0 ? 15 : 0);
    });
    measure<TlinmodForm>(state, form, [](TlinmodForm& w) { w.execute(); });
}
BENCHMARK(BM_Bivariate)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_NeighboursClustered(benchmark::State& state) {
    TmainForm form;
    // Three clusters a ten-thousandth of the pattern's width across.
    filltable(form, static_cast<int>(state.range(0)), 2, {}, [](int i, int j) {
        const double centre = j == 0 ? 1000.0 * (i % 3) : 500.0 * (i % 2);
        return centre + 0.05 * std::sin(12.9898 * i + 78.233 * j) * std::cos(4.1414 * i);
    });
    measure<TneighbourForm>(state, form, [](TneighbourForm& w) { w.execute(); });
}
BENCHMARK(BM_NeighboursClustered)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Three groups of equal size, in runs.
const char* thirds(int i, int rows) { return i < rows / 3 ? "a" : i < 2 * rows / 3 ? "b" : "c"; }

void BM_ClusteringGower(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 20);
    measure<TclusterForm>(state, form, [](TclusterForm& w) {
        w.corrCombo->setCurrentText("Gower");
        w.execute();
    });
}
BENCHMARK(BM_ClusteringGower)->Arg(8000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_NeighbourJoiningGower(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 20);
    measure<TneighjoinForm>(state, form, [](TneighjoinForm& w) {
        w.corrCombo->setCurrentText("Gower");
        w.execute();
    });
}
BENCHMARK(BM_NeighbourJoiningGower)->Arg(3000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_NetworkGower(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 20);
    measure<TnetworkForm>(state, form, [](TnetworkForm& w) {
        w.corrCombo->setCurrentText("Gower");
        w.execute();
    });
}
BENCHMARK(BM_NetworkGower)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MantelCorrelogramGower(benchmark::State& state) {
    TmainForm form;
    filltable(form, static_cast<int>(state.range(0)), 20);
    measure<TmantelcorrForm>(state, form, [](TmantelcorrForm& w) {
        w.corrCombo->setCurrentText("Gower");
        w.execute();
    });
}
BENCHMARK(BM_MantelCorrelogramGower)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Anosim(benchmark::State& state) {
    TmainForm form;
    const int rows = static_cast<int>(state.range(0));
    filltable(form, rows, 3, [rows](int i) { return thirds(i, rows); });
    measure<TanosimForm>(state, form, [](TanosimForm& w) {
        w.execute();
        w.nNumber->setValue(99);
        w.recomputeButton->click();
    });
}
BENCHMARK(BM_Anosim)->Arg(15000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_Permanova(benchmark::State& state) {
    TmainForm form;
    const int rows = static_cast<int>(state.range(0));
    filltable(form, rows, 3, [rows](int i) { return thirds(i, rows); });
    measure<TpermanovaForm>(state, form, [](TpermanovaForm& w) {
        w.execute();
        w.nNumber->setValue(99);
        w.recomputeButton->click();
    });
}
BENCHMARK(BM_Permanova)->Arg(15000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_TwowayAnosim(benchmark::State& state) {
    TmainForm form;
    const int rows = static_cast<int>(state.range(0));
    // Two crossed factors of three levels each, every combination repeated.
    bench::filltable(form.currentSheet(), rows, 4, [rows](int i) { return thirds(i, rows); });
    TSheet& s = form.currentSheet();
    s.setCell(9, 1, "Group");
    for (int i = 0; i < rows; ++i) s.setCell(9, 3 + i, i % 3 == 0 ? "x" : i % 3 == 1 ? "y" : "z");
    s.selectRange(4, 3, 9, 2 + rows);
    measure<TtwowayanosimForm>(state, form, [](TtwowayanosimForm& w) {
        w.nNumber->setValue(99);
        w.execute();
    });
}
BENCHMARK(BM_TwowayAnosim)->Arg(6000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The network statistics of 5,000 nodes with half the pairs linked (about
// 6 million edges) on their own: path lengths from every node, and the
// clustering of each node's neighbours.
void BM_NetworkStatisticsDense(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tnetwork net;
    net.M = net.N = n;
    net.carr = TarrayDD(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    for (long long i = 1; i <= n; ++i)
        for (long long j = i; j <= n; ++j)
            net.carr[i][j] = net.carr[j][i] = i == j ? 100 : static_cast<double>((i * 7919 + j * 104729 + i * j * 31) % 1000) / 10;
    for (auto _ : state) benchmark::DoNotOptimize(networkstatistics(net, 50));
}
BENCHMARK(BM_NetworkStatisticsDense)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
