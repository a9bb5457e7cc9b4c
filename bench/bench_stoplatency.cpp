// How soon Stop leaves a window usable again while it computes for minutes
// in the background: the embeddings of many rows (non-metric scaling on 800
// rows, ISOMAP and UMAP on 2000) and the permutations of the two-sample F
// test (two samples of 20,000) and of the Mantel test (two blocks of 300
// rows). Stop is clicked half a second after the computation starts;
// stop_s is the time from that click until the window is no longer busy.
// The target is well under a second.
//
// A click at one moment meets one step of a computation only; the longest
// time between two looks at Stop over a whole computation bounds the wait
// at any moment: check_s, for the ISOMAP and UMAP computations of 2000 and
// 2500 rows (UMAP with three layout steps, which show every kind of step),
// with the step (the share of the work done) after which it fell, as at.
// From 2048 rows on, a matrix of the rows takes fresh memory of its own,
// whose first touch is looked at Stop between its pieces.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QCoreApplication>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "analyses/clustering/mantelUnit.h"
#include "analyses/ordination/isomapUnit.h"
#include "analyses/ordination/nmdsUnit.h"
#include "analyses/ordination/umapCompute.h"
#include "analyses/ordination/umapUnit.h"
#include "analyses/univariate/twosampleUnit.h"
#include "app/mainUnit.h"
#include "numlib/bigtouch.h"
#include "numlib/distances.h"
#include "platform/eventloop.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

void filltable(int rows, int cols, const std::function<const char*(int)>& groups = {}) {
    bench::filltable(gForm->currentSheet(), rows, cols, groups);
}

void report(benchmark::State& state, TanalysisForm& w, const std::function<void()>& start) {
    double stopped = -1;
    for (auto _ : state) stopped = std::max(stopped, bench::stopdelay(w, start, 500));
    if (stopped >= 0) state.counters["stop_s"] = stopped;
}

template <class Form>
void embeddingstop(benchmark::State& state, int rows, bool umap = false) {
    filltable(rows, 8);
    auto* w = new Form(gForm);
    w->execute();
    if constexpr (std::is_same_v<Form, TumapForm>) w->umapRadio->setChecked(umap);
    report(state, *w, [w] { w->recomputeButton->click(); });
    delete w;
}

void BM_nmdsstop(benchmark::State& state) { embeddingstop<TnmdsForm>(state, 800); }
BENCHMARK(BM_nmdsstop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_isomapstop(benchmark::State& state) { embeddingstop<TisomapForm>(state, 2000); }
BENCHMARK(BM_isomapstop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_umapstop(benchmark::State& state) { embeddingstop<TumapForm>(state, 2000, true); }
BENCHMARK(BM_umapstop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_twosamplepermutationstop(benchmark::State& state) {
    filltable(20000, 2);
    auto* w = new TtwosampleForm(gForm);
    for (QSpinBox* b : {w->ttest_bootN_Number, w->ttest_permN_Number, w->ftest_permN_Number, w->mwtest_permN_Number,
                        w->kstest_permN_Number, w->cv_bootN_Number})
        b->setValue(10);
    w->execute();
    while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->ftest_permN_Number->setValue(999999);
    report(state, *w, [w] { w->F_computeButton->click(); });
    delete w;
}
BENCHMARK(BM_twosamplepermutationstop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_mantelstop(benchmark::State& state) {
    filltable(600, 2, [](int i) { return i < 300 ? "a" : "b"; });
    auto* w = new TmantelForm(gForm);
    w->execute();
    w->nNumber->setValue(99);
    w->recomputeButton->click();
    while (w->processing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->nNumber->setValue(1000000);
    report(state, *w, [w] { w->recomputeButton->click(); });
    delete w;
}
BENCHMARK(BM_mantelstop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The Euclidean distances of the rows that filltable writes, 8 columns.
TarrayDD tabledistances(int rows) {
    constexpr int cols = 8;
    TarrayDD a(static_cast<std::size_t>(rows) + 1, cols + 1, 0.0);
    std::uint32_t x = 99;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) {
            x = 1664525u * x + 1013904223u;
            a[i][j] = x % 100000 / 1000.0 + (j - 1);
        }
    TarrayDD d;
    int err = 0;
    indexmatrix(a, d, rows, cols, DistIndex::Euclidean, DistForm::Distance, err);
    return d;
}

// The looks at Stop of one computation: the calls of its progress function
// and, as under a window's computation, the checks while fresh memory for
// a large array is touched. longest is the longest time between two looks,
// at the share of the work last reported when it ended.
struct Looks {
    using clock = std::chrono::steady_clock;
    clock::time_point last = clock::now();
    double longest = 0, at = 0, share = 0;
    void look() {
        const auto now = clock::now();
        const double gap = std::chrono::duration<double>(now - last).count();
        if (gap > longest) {
            longest = gap;
            at = share;
        }
        last = now;
    }
};
Looks* gLooks = nullptr;

// Runs compute with a progress function that, like the window's, answers
// every call, and reports the longest time between two looks at Stop.
void checkgaps(benchmark::State& state, const std::function<void(const NlProgress&)>& compute) {
    Looks looks;
    for (auto _ : state) {
        looks.last = Looks::clock::now();
        gLooks = &looks;
        const BigTouchCheck before = setbigtouchcheck([] { gLooks->look(); });
        compute([&looks](double share) {
            looks.share = share;
            looks.look();
            return true;
        });
        setbigtouchcheck(before);
    }
    state.counters["check_s"] = looks.longest;
    state.counters["at"] = looks.at;
}

void BM_isomapchecks(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const TarrayDD d = tabledistances(rows);
    checkgaps(state, [&](const NlProgress& progress) {
        benchmark::DoNotOptimize(computeIsomap(d, rows, isomapneighbours(rows), progress).d.data());
    });
}
BENCHMARK(BM_isomapchecks)->Arg(2000)->Arg(2500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_umapchecks(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TarrayDD d = tabledistances(rows);
    // The window hands UMAP the squared distances.
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= rows; ++j) d[i][j] *= d[i][j];
    UmapOptions o;
    o.umap = true;
    o.embedneighbors = umapembeddefault(rows);
    o.umapneighbors = umapneighborsdefault(rows);
    o.iterations = 3;
    checkgaps(state, [&](const NlProgress& progress) {
        benchmark::DoNotOptimize(computeUmap(d, rows, o, progress).yfinal.data());
    });
}
BENCHMARK(BM_umapchecks)->Arg(2000)->Arg(2500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    const int code = bench::runbenchmarks(argc, argv);
    endbackgroundwork();
    return code;
}
