// Every analysis, plot and statistics command of the menu on one large
// selection, as a user would run it: 200,000 rows by 4 columns of numbers
// (STELK_SWEEP_ROWS and STELK_SWEEP_COLS change the size; STELK_SWEEP_FROM
// names the command to start from). STELK_SWEEP_SHAPE chooses what the
// columns hold, so that windows that refuse measurements are reached too:
// numbers (the default), counts (whole numbers 0..49), grouped (the numbers
// and a column headed "Group" of four groups in runs, selected with them)
// or text (words, as a column of names would be). For each, the
// longest time the interface thread went without running its events from
// the menu click until the window's work and its drawing ended (held_ms),
// when that hold ended (held_end_ms), the whole time (total_ms), and whether
// the window said something (said: 1, the text on stderr). Times are in
// milliseconds, so that the console's unit prefixes never turn a window
// that opened in a millisecond into "1000u" seconds. A window that only
// opened and waits for the user's numbers, as the windows that take no
// selection do, counts as waits: 1 (no work seen, nothing said and done
// within 20 ms, far less than reading the table takes). A computation
// still running after STELK_SWEEP_STOP seconds (60) is stopped, as a user
// would, and counted (stopped: 1), with the milliseconds it took to end after
// the click (stop_ms). The File, Edit, Transform and Help
// commands are left out: they change the sheet or need no selection, and
// bench_millionrows measures them.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"
#include "platform/dialogs.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

int envint(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The table of STELK_SWEEP_SHAPE, all selected; false for an unknown shape.
bool fillshape(TSheet& sheet, int rows, int cols) {
    const char* given = std::getenv("STELK_SWEEP_SHAPE");
    const std::string shape = given && *given ? given : "numbers";
    if (shape == "numbers") {
        bench::filltable(sheet, rows, cols);
    } else if (shape == "counts") {
        bench::filltable(sheet, rows, cols, {}, [](int i, int j) { return static_cast<double>((i * 7 + j * 13) % 50); });
    } else if (shape == "grouped") {
        static const char* const names[4] = {"a", "b", "c", "d"};
        bench::filltable(sheet, rows, cols, [rows](int i) { return names[std::min(3, 4 * i / std::max(rows, 1))]; });
    } else if (shape == "text") {
        bench::filltable(sheet, rows, cols);
        static const char* const words[5] = {"ash", "birch", "elm", "oak", "yew"};
        sheet.beginUpdate();
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) sheet.setCell(4 + j, 3 + i, words[(i + j) % 5]);
        sheet.endUpdate();
    } else {
        std::fprintf(stderr, "STELK_SWEEP_SHAPE is numbers, counts, grouped or text, not %s\n", shape.c_str());
        return false;
    }
    return true;
}

std::set<QWidget*> shown() {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

// Some window still computes, or some graph is still being drawn.
bool working() {
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* a = qobject_cast<TanalysisForm*>(w); a && a->processing) return true;
        if (auto* b = qobject_cast<grpaintbox*>(w); b && b->rendering()) return true;
    }
    return false;
}

void stopall() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* a = qobject_cast<TanalysisForm*>(w); a && a->processing && a->stopButton) a->stopButton->click();
}

void sweep(benchmark::State& state, const TmenuRow* r) {
    const int stopafter = envint("STELK_SWEEP_STOP", 60);
    for (auto _ : state) {
        QString said;
        setDialogHandler([&said](const DialogRequest& q) {
            if (!q.text.isEmpty()) said += (said.isEmpty() ? "" : " | ") + q.text;
            return DialogAnswer{true, q.value, {}};
        });
        const std::set<QWidget*> before = shown();
        QElapsedTimer clock;
        clock.start();
        bool stopped = false;
        double endedms = 0, stoppedat = 0;
        // A timer, so that Stop is clicked also while a computation runs
        // on the interface thread (runbusy), between its progress reports.
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            if (!working()) return;
            stopped = true;
            stoppedat = static_cast<double>(clock.elapsed()) / 1000;
            stopall();
        });
        stop.start(stopafter * 1000);
        // As the application's event handler does for a menu click, an
        // exception that leaves the command is said, not fatal.
        const auto run = [&] {
            try {
                r->run();
            } catch (const std::exception& e) {
                said += QString(said.isEmpty() ? "" : " | ") + "exception: " + e.what();
            }
        };
        // Whether the window ever worked (computed or drew), looked at as
        // often as the hold is measured.
        bool worked = false;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&worked] { worked = worked || working(); });
        look.start();
        const auto done = [&worked] {
            const bool busy = working();
            worked = worked || busy;
            return !busy;
        };
        const double held = bench::heldms(run, done, &endedms);
        look.stop();
        stop.stop();
        const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.counters["held_ms"] = held;
        state.counters["held_end_ms"] = endedms;
        state.counters["total_ms"] = total;
        state.counters["stopped"] = stopped;
        if (stopped) state.counters["stop_ms"] = total - stoppedat * 1000;
        state.counters["said"] = !said.isEmpty();
        state.counters["waits"] = !worked && said.isEmpty() && total < 20;
        if (!said.isEmpty()) std::fprintf(stderr, "%s: %s\n", r->caption, said.left(300).toUtf8().constData());
        state.PauseTiming();
        setDialogHandler([](const DialogRequest& q) { return DialogAnswer{true, q.value, {}}; });
        for (QWidget* w : shown())
            if (!before.count(w)) delete w;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

bool leftout(const TmenuRow& r) {
    for (const char* top : {"File", "Edit", "Transform", "Help"})
        if (std::strncmp(r.path, top, std::strlen(top)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    form.show();
    const int rows = envint("STELK_SWEEP_ROWS", 200000), cols = envint("STELK_SWEEP_COLS", 4);
    if (!fillshape(form.currentSheet(), rows, cols)) return 1;
    // STELK_SWEEP_FROM: the caption of the first command to run (a sweep
    // taken up again where it was left).
    const char* from = std::getenv("STELK_SWEEP_FROM");
    bool started = !from || !*from;
    for (const TmenuRow& r : menuTable()) {
        if (!r.command || !r.run || leftout(r)) continue;
        started = started || std::strcmp(r.caption, from) == 0;
        if (!started) continue;
        benchmark::RegisterBenchmark((std::string("sweep/") + r.path + " > " + r.caption).c_str(), sweep, &r)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    return bench::runbenchmarks(argc, argv);
}
