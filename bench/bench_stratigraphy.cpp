// The stratigraphy windows' long computations: one trial of the constrained
// optimisation (a move and its penalty) on 40 taxa in 20 sections from
// orderings that wander far from any fit (every move accepted), whole
// searches of 300 x 100 trials on 40 taxa in 20 sections and of 1000 x 100
// trials on 100 taxa in 30 sections, the latter also through the window
// (its longest wait between two updates of the temperature and penalty,
// and how soon its Stop leaves the window usable), ranking-scaling of 500 events in 100 wells,
// and the calibration of 1000 radiocarbon ages.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>
#include <memory>
#include <random>

#include "analyses/stratigraphy/conopCompute.h"
#include "analyses/stratigraphy/conopUnit.h"
#include "analyses/stratigraphy/radiocarbonCompute.h"
#include "analyses/stratigraphy/rankingCompute.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/sheetmodel.h"

using namespace stelk;

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// Taxa live over random spans of time 0..1000; a section records a taxon
// with probability 0.7 (always in section 1), its FAD a little after its
// birth and its LAD a little before its death, at levels 1 + (time - the
// section's base) / 10 on the section's own scale.
TarrayDD conopdata(int taxa, int sections, unsigned seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::vector<double> born(z(taxa) + 1), died(z(taxa) + 1);
    for (int t = 1; t <= taxa; ++t) {
        born[z(t)] = uniform(0, 900);
        died[z(t)] = born[z(t)] + uniform(40, 300);
    }
    TarrayDD d(z(sections) + 1, z(2 * taxa) + 1, 0.0);
    for (int s = 1; s <= sections; ++s) {
        const double base = uniform(-100, 0), rate = uniform(0.05, 0.2);
        for (int t = 1; t <= taxa; ++t) {
            if (s > 1 && uniform(0, 1) > 0.7) continue;
            const double span = died[z(t)] - born[z(t)];
            const double f = born[z(t)] + uniform(0, 0.3) * span, l = died[z(t)] - uniform(0, 0.3) * span;
            d[z(s)][z(2 * t - 1)] = std::round(1 + (f - base) * rate);
            d[z(s)][z(2 * t)] = std::round(1 + (l - base) * rate);
        }
    }
    return d;
}

Tconop conopproblem(int taxa, int sections, unsigned seed) {
    const TarrayDD d = conopdata(taxa, sections, seed);
    std::vector<std::string> names, secs;
    for (int t = 1; t <= taxa; ++t) names.push_back("T" + std::to_string(t));
    for (int s = 1; s <= sections; ++s) secs.push_back("S" + std::to_string(s));
    Tconop c;
    c.setup(d, sections, 2 * taxa, names, secs);
    return c;
}

Tconoprandom mtrandom(unsigned seed) {
    auto e = std::make_shared<std::mt19937>(seed);
    return {[e] { return std::uniform_real_distribution<double>(0, 1)(*e); },
            [e](int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(*e); }};
}

void BM_ConopTrial(benchmark::State& state) {
    Tconop c = conopproblem(40, 20, 1);
    const Tconoprandom rnd = mtrandom(2);
    std::vector<int> h, n;
    c.START(1, 1, h, rnd);
    for (auto _ : state) {
        c.NABR(h, n, rnd);
        benchmark::DoNotOptimize(c.trialpenalty(n));
        h.swap(n);
    }
}
BENCHMARK(BM_ConopTrial)->Unit(benchmark::kMicrosecond);

// A whole search; the counter trial_us is the mean time of one trial in it
// (NABR, FNABR and the acceptance), from the hot start to the cold end.
void conopsearch(benchmark::State& state, int taxa, int sections, int NBIG, int NSMALL) {
    for (auto _ : state) {
        state.PauseTiming();
        Tconop c = conopproblem(taxa, sections, 3);
        state.ResumeTiming();
        Tconopoptions o;
        o.NBIG = NBIG;
        o.NSMALL = NSMALL;
        runconop(c, o, false, mtrandom(4));
        benchmark::DoNotOptimize(c.BSTPEN);
    }
    state.counters["trial_us"] = benchmark::Counter(static_cast<double>(NBIG) * NSMALL * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_ConopSearch40x20(benchmark::State& state) { conopsearch(state, 40, 20, 300, 100); }
BENCHMARK(BM_ConopSearch40x20)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ConopSearch(benchmark::State& state) { conopsearch(state, 100, 30, 1000, 100); }
BENCHMARK(BM_ConopSearch)->Unit(benchmark::kSecond)->Iterations(1);

// The window on the sheet of 100 taxa in 30 sections with 1000 cooling
// steps of 100 trials: the search runs in the background while the event
// loop turns. max_gap_s is the longest time the temperature label stayed
// the same; with stop, the window's Stop is clicked after two seconds and
// stop_s is the time from the click until the window is usable again.
void conopwindow(benchmark::State& state, bool stop) {
    TmainForm form;
    TSheet& sheet = form.currentSheet();
    const TarrayDD d = conopdata(100, 30, 3);
    if (sheet.colCount() < 204) sheet.setColCount(204);
    for (int c = 1; c <= 200; ++c) sheet.setCell(3 + c, 2, (c % 2 ? "F" : "L") + std::to_string((c + 1) / 2));
    for (int r = 1; r <= 30; ++r) {
        sheet.setCell(3, 2 + r, "S" + std::to_string(r));
        for (int c = 1; c <= 200; ++c) sheet.setCell(3 + c, 2 + r, std::to_string(static_cast<int>(d[z(r)][z(c)])));
    }
    sheet.selectRange(4, 3, 203, 32);
    double gap = 0, stopped = -1;
    for (auto _ : state) {
        auto* w = openform<TconopForm>(&form);
        w->execute();
        w->coolstepsNumber->setValue(1000);
        w->trialsNumber->setValue(100);
        if (stop) {
            stopped = std::max(stopped, bench::stopdelay(*w, [w] { w->goButton->click(); }, 2000));
        } else {
            // since: from the last label change (gaps while the search runs).
            QElapsedTimer since;
            since.start();
            w->goButton->click();
            QString last = w->tempLabel->text();
            while (w->processing) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (w->tempLabel->text() != last) {
                    last = w->tempLabel->text();
                    gap = std::max(gap, since.elapsed() / 1000.0);
                    since.start();
                }
            }
        }
        benchmark::DoNotOptimize(w->result());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!stop) state.counters["max_gap_s"] = gap;
    // Only a search that was still running after 2 s was stopped.
    if (stop && stopped >= 0) state.counters["stop_s"] = stopped;
}

void BM_ConopWindowSearch(benchmark::State& state) { conopwindow(state, false); }
BENCHMARK(BM_ConopWindowSearch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ConopWindowStop(benchmark::State& state) { conopwindow(state, true); }
BENCHMARK(BM_ConopWindowStop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// 500 events at true times 0..1000; each well finds an event with
// probability 0.4 at depth (its time + noise of sd 30), with a tenth of the
// finds reworked by up to 150.
TarrayDD rankingdata(int wells, int events, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> noise(0, 30);
    std::vector<double> time(z(events) + 1);
    for (int e = 1; e <= events; ++e) time[z(e)] = 1000 * u(rng);
    TarrayDD d(z(wells) + 1, z(events) + 1, 0.0);
    for (int w = 1; w <= wells; ++w)
        for (int e = 1; e <= events; ++e) {
            if (u(rng) > 0.4) continue;
            double depth = 100 + time[z(e)] + noise(rng);
            if (u(rng) < 0.1) depth += 150 * u(rng);
            d[z(w)][z(e)] = std::round(depth);
        }
    return d;
}

void BM_Ranking(benchmark::State& state) {
    const TarrayDD d = rankingdata(100, 500, 5);
    Trankingoptions o;
    o.kc = 3;
    for (auto _ : state) {
        Tranking r;
        r.compute(d, 100, 500, o);
        benchmark::DoNotOptimize(r.qdar);
    }
}
BENCHMARK(BM_Ranking)->Unit(benchmark::kMillisecond);

// 1000 ages from 500 to 40000 14C yr BP with errors of 20 to 200 years,
// against IntCal20 (the curve is read once, before the timing).
void BM_Radiocarbon(benchmark::State& state) {
    const std::vector<Tcurverow>& curve = calibrationcurve(Tc14curve::intcal20);
    std::mt19937 rng(6);
    std::vector<std::pair<double, double>> samples;
    for (int i = 0; i < 1000; ++i)
        samples.emplace_back(std::uniform_real_distribution<double>(500, 40000)(rng),
                             std::uniform_real_distribution<double>(20, 200)(rng));
    for (auto _ : state)
        for (const auto& [age, error] : samples)
            benchmark::DoNotOptimize(calibratesample(curve, age, error, 0, 0, Tc14scale::bp1950).median);
}
BENCHMARK(BM_Radiocarbon)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    return bench::runbenchmarks(argc, argv);
}
