// How long the interface thread waits for one draw of the shared random
// stream while a background task draws from it: the two-sample t test tab
// with 200,000 bootstrap and 200,000 permutation replicates runs on a second
// thread, and the "interface" draws one value every millisecond meanwhile.
// Counters: the longest, the 99th percentile and the median of those waits,
// in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "analyses/univariate/twosampleCompute.h"
#include "numlib/random.h"

using namespace stelk;
using Clock = std::chrono::steady_clock;

namespace {

TwoSampleData samples() {
    TwoSampleData d;
    d.n1 = 40;
    d.n2 = 50;
    d.v1 = TarrayD(41);
    d.v2 = TarrayD(51);
    for (int i = 1; i <= 40; ++i) d.v1[i] = (i * 37 % 23) * 0.3;
    for (int i = 1; i <= 50; ++i) d.v2[i] = (i * 29 % 19) * 0.35 + 0.4;
    return d;
}

// Runs task on a second thread and draws on this one until it ends.
template <class Task>
void measure(benchmark::State& state, Task task) {
    std::vector<double> waits;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread background([&] {
            task();
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(uniformdeviate());
            waits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        background.join();
    }
    std::sort(waits.begin(), waits.end());
    auto at = [&](double q) { return waits.empty() ? 0 : waits[static_cast<std::size_t>(q * (waits.size() - 1))]; };
    state.counters["longest_wait_us"] = at(1);
    state.counters["p99_wait_us"] = at(0.99);
    state.counters["median_wait_us"] = at(0.5);
    state.counters["interface_draws"] = static_cast<double>(waits.size());
}

void BM_InterfaceWaitDuringTwoSampleTTests(benchmark::State& state) {
    const TwoSampleData d = samples();
    const NumFormat fmt = [](double v, int) { return QString::number(v); };
    measure(state, [&] { benchmark::DoNotOptimize(ttests(d, 200000, 200000, fmt)); });
}
BENCHMARK(BM_InterfaceWaitDuringTwoSampleTTests)->Unit(benchmark::kMillisecond)->Iterations(3);

// The worst case: a task that holds the stream for its whole run of draws.
void BM_InterfaceWaitDuringOneLongHold(benchmark::State& state) {
    measure(state, [] {
        RandomStreamLock hold;
        double s = 0;
        for (int i = 0; i < 200000000; ++i) s += hold.uniform();
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_InterfaceWaitDuringOneLongHold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The baseline: a task as long that draws nothing, so that what remains is
// the machine's own delay of the measuring thread.
void BM_InterfaceWaitBesideATaskThatDrawsNothing(benchmark::State& state) {
    measure(state, [] {
        double s = 0;
        for (int i = 1; i < 400000000; ++i) s += 1.0 / i;
        benchmark::DoNotOptimize(s);
    });
}
BENCHMARK(BM_InterfaceWaitBesideATaskThatDrawsNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
