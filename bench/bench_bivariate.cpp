// The bivariate regression window opened on 200,000 rows, and its robust
// (FAST-LTS) fit of 300, 2,000 and 20,000 points with its bootstrap of 1999
// FAST-LTS refits, from the choice of the method to the shown results; for
// each the longest time the interface thread went without running its
// events meanwhile (counter held_ms).
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "analyses/linear/linmodUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/sheetmodel.h"

using namespace stelk;

namespace {

// A line with noise and one point in ten far off it, as robust fits meet.
void fillsheet(TmainForm& form, int n) {
    TSheet& s = form.currentSheet();
    if (s.rowCount() < n + 3) s.setRowCount(n + 3);
    for (int i = 1; i <= n; ++i) {
        const double x = i * 0.01;
        const double noise = std::sin(12.9898 * i) * 0.5;
        const double y = 2 + 0.7 * x + noise + (i % 10 == 0 ? 15 : 0);
        s.setCell(4, 2 + i, std::to_string(x));
        s.setCell(5, 2 + i, std::to_string(y));
    }
    s.selectRange(4, 3, 5, n + 2);
}

// The window opened on a large selection (the default method, least
// squares, with its tables and plots), from the menu command to the shown
// results.
void BM_OpenWindow(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, static_cast<int>(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        TlinmodForm* w = nullptr;
        held = bench::heldms(
            [&] {
                w = openform<TlinmodForm>(&form);
                w->execute();
            },
            [&] { return !w->processing; });
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["held_ms"] = held;
}
BENCHMARK(BM_OpenWindow)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RobustBootstrapWindow(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, static_cast<int>(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        auto* w = openform<TlinmodForm>(&form);
        w->execute();
        while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, bench::heldms([&] { w->RobustButton->click(); }, [&] { return !w->processing; }));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["held_ms"] = longest;
}
BENCHMARK(BM_RobustBootstrapWindow)->Arg(300)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
