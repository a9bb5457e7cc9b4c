// The elliptic Fourier windows at the sizes users bring: the 30-harmonic
// coefficient table of 1,000 outlines of 1,000 points (the computation
// alone, and the window from the menu command to the shown table), and the
// EFA PCA with a bootstrap of 10,000 replicates of 100 outlines and 20
// harmonics (80 coefficients), with the longest time the interface waited
// for its events meanwhile.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <random>
#include <string>

#include "analyses/morphometrics/efaCompute.h"
#include "analyses/morphometrics/efacoeffUnit.h"
#include "analyses/morphometrics/efapcaUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/rtlrandom.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/sheetmodel.h"

using namespace stelk;

namespace {

// M outlines of n points: a three-lobed shape with noise, each turned,
// scaled, moved and started at another point.
TarrayDD outlines(int M, int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z;
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    TarrayDD a(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(2 * n) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        const double turn = u(gen), start = u(gen), s = 5 * std::exp(0.2 * z(gen)), lobes = 0.2 + 0.05 * z(gen);
        for (int p = 1; p <= n; ++p) {
            const double phi = start + 2 * M_PI * (p - 1) / n;
            const double r = s * (1 + lobes * std::cos(3 * phi) + 0.01 * z(gen));
            const double x = r * std::cos(phi), y = 0.7 * r * std::sin(phi);
            a[i][2 * p - 1] = std::cos(turn) * x - std::sin(turn) * y + 10;
            a[i][2 * p] = std::sin(turn) * x + std::cos(turn) * y - 4;
        }
    }
    return a;
}

void fillsheet(TmainForm& form, const TarrayDD& a, int M, int N) {
    TSheet& s = form.currentSheet();
    if (s.rowCount() < M + 3) s.setRowCount(M + 3);
    if (s.colCount() < N + 4) s.setColCount(N + 4);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) s.setCell(3 + j, 2 + i, std::to_string(a[i][j]));
    s.selectRange(4, 3, 3 + N, 2 + M);
}

void BM_EfaCoefficients_1000x1000(benchmark::State& state) {
    const TarrayDD a = outlines(1000, 1000, 21);
    for (auto _ : state) {
        const EfaMatrix m = efacoefficientmatrix(a, 1000, 1000, 30, false);
        benchmark::DoNotOptimize(m.coeffs[1000][120]);
    }
}
BENCHMARK(BM_EfaCoefficients_1000x1000)->Unit(benchmark::kMillisecond);

// From the menu command to the shown table and outline, the selection of
// two million cells read from the sheet included; the coefficients are
// computed in the background, and the time runs until they are shown.
void BM_EfaCoefficientsWindow_1000x1000(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, outlines(1000, 1000, 22), 1000, 2000);
    for (auto _ : state) {
        auto* w = openform<TefacoeffForm>(&form);
        w->execute();
        while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        benchmark::DoNotOptimize(w->M);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_EfaCoefficientsWindow_1000x1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window's computation with "Bootstrap N:" 10,000; a timer asks for
// the event loop every 10 ms, and the longest wait between its turns is
// reported (ms).
void BM_EfaPcaBootstrap_10000x100x80(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, outlines(100, 60, 23), 100, 120);
    auto* w = openform<TefapcaForm>(&form);
    w->execute();
    w->bootNumber->setValue(10000);
    double longest = 0;
    for (auto _ : state) {
        rtlRandSeed(5);
        QElapsedTimer since;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(since.restart()));
        });
        since.start();
        tick.start();
        w->recompute();
        benchmark::DoNotOptimize(w->res.booteighi[1]);
    }
    state.counters["longest wait ms"] = longest;
    w->close();
}
BENCHMARK(BM_EfaPcaBootstrap_10000x100x80)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
