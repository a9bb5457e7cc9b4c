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
#include <cstdio>
#include <functional>

#include "forms/analysisForm.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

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

inline int runbenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace stelk::bench
