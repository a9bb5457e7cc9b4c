// The principal components scores plot of a few thousand named rows, row
// labels and biplot on: the variables' names find no room among the crowd
// of labels at the window's size, and the window searches the least size
// at which they do (forms/graphplace.h: keeproomforlabels). Each iteration
// ticks Biplot (the plot without it, which asks for no least size, is
// drawn first and not counted) and follows the window until the least size
// found is kept and the graph drawn at it. Counters, in milliseconds, the
// longest over the iterations: tick_ms, the tick itself (the window's
// plot, and the search where the tick waits for it); plot_ms, the untick
// (the same plot without the names, which searches nothing): what the
// window's own plot holds; after_ms, the longest time the interface thread
// went without running its events (bench::heldms) from the tick's return
// until the size found was kept and the graph drawn at it; held_ms, the
// larger of tick_ms and after_ms; render_ms, one render of the figure at
// the size the box keeps (the render that taking the size costs); total_ms,
// from the tick until the size was kept. least is the width the box keeps.
// apart:1 searches on a worker as the window does from a thousand objects
// on; apart:0 searches on the interface thread, as smaller graphs are, to
// compare the holds of the two.
// STELK_LEASTSIZE_PNG, where set, names a file that the box's last picture
// of each table is saved to, with the rows and apart before its extension.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"

using namespace stelk;

namespace {

const TmenuRow* commandof(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (r.run && std::strcmp(r.caption, caption) == 0) return &r;
    return nullptr;
}

bool settled(TanalysisForm* w, grpaintbox* box) {
    return !w->processing && !box->rendering() && !searchesroom(box);
}

void settle(TanalysisForm* w, grpaintbox* box) {
    while (!settled(w, box)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

void BM_ScoresLeastSizeHold(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const searchapartscope apart(state.range(1) ? 0 : SIZE_MAX);
    TmainForm form;
    form.show();
    TSheet& sheet = form.currentSheet();
    bench::filltable(sheet, rows, 4);
    sheet.beginUpdate();
    for (int i = 0; i < rows; ++i) sheet.setCell(3, 3 + i, "Site " + std::to_string(i + 1));
    sheet.endUpdate();
    const TmenuRow* pca = commandof("Principal components (PCA)");
    if (!pca) {
        state.SkipWithError("no PCA command");
        return;
    }
    const QWidgetList before = QApplication::topLevelWidgets();
    pca->run();
    TanalysisForm* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (!before.contains(t) && t->isVisible()) w = qobject_cast<TanalysisForm*>(t);
    auto* box = w ? w->findChild<grpaintbox*>("PaintBox1") : nullptr;
    auto* labels = w ? w->findChild<QCheckBox*>("labelsCheck") : nullptr;
    auto* biplot = w ? w->findChild<QCheckBox*>("biplotCheck") : nullptr;
    if (!box || !labels || !biplot) {
        state.SkipWithError("no scores plot");
        return;
    }
    // The scores plot on view, as the user looks at it.
    if (auto* tabs = w->findChild<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(box)) tabs->setCurrentIndex(i);
    box->finishpicture();
    settle(w, box);
    labels->setChecked(true);
    settle(w, box);
    // The longest of each over the iterations.
    double plot = 0, tick = 0, after = 0, total = 0, render = 0;
    auto timed = [](const std::function<void()>& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    for (auto _ : state) {
        state.PauseTiming();
        plot = std::max(plot, timed([&] { biplot->setChecked(false); }));
        settle(w, box);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        tick = std::max(tick, timed([&] { biplot->setChecked(true); }));
        after = std::max(after, bench::heldms([] {}, [&] { return settled(w, box); }));
        total += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        render = std::max(render, timed([&] {
                              box->rerender();
                              box->finishpicture();
                          }));
        state.ResumeTiming();
    }
    state.counters["held_ms"] = std::max(tick, after);
    state.counters["tick_ms"] = tick;
    state.counters["plot_ms"] = plot;
    state.counters["after_ms"] = after;
    state.counters["render_ms"] = render;
    state.counters["total_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["least"] = box->minimumWidth();
    state.counters["least_height"] = box->minimumHeight();
    if (const QString png = qEnvironmentVariable("STELK_LEASTSIZE_PNG"); !png.isEmpty())
        box->bitmap().save(
            QString(png).replace(QLatin1String(".png"), QStringLiteral("%1_%2.png").arg(rows).arg(state.range(1))));
    w->close();
    delete w;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ScoresLeastSizeHold)
    ->ArgsProduct({{400, 2000, 5000}, {0, 1}})
    ->ArgNames({"rows", "apart"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
