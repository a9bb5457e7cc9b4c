// What every benchmark of the graph engine needs before its first graph:
// the program's application object, offscreen, so that graphs measure and
// draw their texts as on screen.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

namespace stelk::bench {

inline int rungraphbenchmarks(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace stelk::bench
