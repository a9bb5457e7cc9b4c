// What every benchmark of windows needs before its first window: the
// program's application object, offscreen; a dialog layer that answers at
// once (a refusal or size warning must not wait for a click; its text goes
// to stderr, so that a benchmark that measured a refusal shows it); numbers
// written with a point. runbenchmarks runs the benchmarks the command line
// selects.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstdio>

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

inline int runbenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace stelk::bench
