// The large time-frequency windows from the menu command to the shown
// image and table: the wavelet transform of 65535 values (in the
// background) and the evolutive Fourier transform of 10 000 values with a
// window of 1024 and five tapers (with the event loop running).
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "analyses/timeseries/spectralUnit.h"
#include "analyses/timeseries/stftUnit.h"
#include "analyses/timeseries/waveletUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/sheetmodel.h"

using namespace stelk;

namespace {

void fillsheet(TmainForm& form, int n) {
    TSheet& s = form.currentSheet();
    if (s.rowCount() < n + 3) s.setRowCount(n + 3);
    double r = 0;
    for (int i = 1; i <= n; ++i) {
        r = 0.7 * r + std::sin(12.9898 * i) * 0.5;
        const double v = r + std::sin(2 * M_PI * i / 41.0) + 0.5 * std::sin(2 * M_PI * i / 9.3);
        s.setCell(4, 2 + i, std::to_string(v));
    }
    s.selectRange(4, 3, 4, n + 2);
}

void BM_WaveletWindow65535(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, 65535);
    for (auto _ : state) {
        auto* w = openform<TwaveletForm>(&form);
        w->execute();
        while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        benchmark::DoNotOptimize(w->result());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_WaveletWindow65535)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EvolutiveFourierWindow(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, 10000);
    for (auto _ : state) {
        auto* w = openform<TstftForm>(&form);
        w->winCombo->setCurrentIndex(7);      // Multitaper 5
        w->winsizeCombo->setCurrentIndex(5);  // 1024
        w->execute();
        benchmark::DoNotOptimize(w->powers());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_EvolutiveFourierWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The simple periodogram of 12,000 values from the menu command to the
// shown plot and table, and the longest stretch in which the interface
// thread was held (its finishing step: labels, plot, table).
void BM_PeriodogramWindow12000(benchmark::State& state) {
    TmainForm form;
    fillsheet(form, 12000);
    double longest = 0;
    for (auto _ : state) {
        auto* w = openform<TspectralForm>(&form);
        w->execute();
        QElapsedTimer gap;
        while (w->processing) {
            gap.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            longest = std::max(longest, static_cast<double>(gap.elapsed()));
        }
        benchmark::DoNotOptimize(w->result().jmax);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["held_ms"] = longest;
}
BENCHMARK(BM_PeriodogramWindow12000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
