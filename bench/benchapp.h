// What every benchmark of windows needs before its first window: the
// program's application object, offscreen; a dialog layer that answers at
// once (a refusal or size warning must not wait for a click; its text goes
// to stderr, so that a benchmark that measured a refusal shows it); numbers
// written with a point. runbenchmarks runs the benchmarks the command line
// selects; stopdelay times a window's Stop.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "forms/analysisForm.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/sheetmodel.h"

namespace stelk::bench {

class WindowBenchApp {
public:
    WindowBenchApp(int& argc, char** argv) : app_(offscreen(argc), argv) {
        setDialogHandler([](const DialogRequest& r) {
            std::fprintf(stderr, "%s\n", r.text.toUtf8().constData());
            return DialogAnswer{};
        });
        setLocaleDecimalSeparator('.');
    }

private:
    static int& offscreen(int& argc) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    TApplication app_;
};

// Starts a computation of the window (start returns at once for one in the
// background, only at its end for one on the interface thread), clicks Stop
// after afterms milliseconds as the user would, and returns the seconds
// from that click until the window is usable again (no longer busy); -1
// when the computation ended before the click.
inline double stopdelay(TanalysisForm& w, const std::function<void()>& start, int afterms) {
    QElapsedTimer clock;
    // A timer of this call's own, gone with it, so that it never clicks later.
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, &w, [&] {
        if (!w.processing) return;
        clock.start();
        w.stopButton->click();
    });
    click.start(afterms);
    start();
    while (w.processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return clock.isValid() ? static_cast<double>(clock.nsecsElapsed()) / 1e9 : -1;
}

// rows x cols numbers of a congruential generator from column 4, row 3
// (value(row, col) instead, when given), with a group column after them
// when groups is given; all selected.
inline void filltable(TSheet& s, int rows, int cols, const std::function<const char*(int)>& groups = {},
                      const std::function<double(int, int)>& value = {}) {
    s.beginUpdate();
    s.setSize(cols + 10, rows + 10);
    std::uint32_t x = 99;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            x = 1664525u * x + 1013904223u;
            s.setCell(4 + j, 3 + i, std::to_string(value ? value(i, j) : x % 100000 / 1000.0 + j));
        }
        if (groups) s.setCell(4 + cols, 3 + i, groups(i));
    }
    if (groups) s.setCell(4 + cols, 1, "Group");
    s.endUpdate();
    s.selectRange(4, 3, 3 + cols + (groups ? 1 : 0), 2 + rows);
}

// The longest time, in milliseconds, the interface thread goes without
// running its events while work runs: start() begins the work (a menu
// command, a click), done() tells that it has ended. A timer asks every
// 5 ms; whatever holds the thread between two of its turns is the hold.
// endedms, when given, receives when the longest hold ended, in ms from the
// start, to tell which step held.
inline double heldms(const std::function<void()>& start, const std::function<bool()>& done, double* endedms = nullptr) {
    double longest = 0, ended = 0;
    QElapsedTimer since, clock;
    QTimer beat;
    beat.setInterval(5);
    auto look = [&] {
        const auto gap = static_cast<double>(since.restart());
        if (gap > longest) {
            longest = gap;
            ended = static_cast<double>(clock.elapsed());
        }
    };
    QObject::connect(&beat, &QTimer::timeout, look);
    since.start();
    clock.start();
    beat.start();
    start();
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    beat.stop();
    look();
    if (endedms) *endedms = ended;
    return longest;
}

inline int runbenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace stelk::bench
