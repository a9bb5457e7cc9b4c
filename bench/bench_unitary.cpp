// Unitary associations on a large range chart: 300 taxa with random true
// ranges, sampled with gaps in 30 sections of 50 levels, with and without
// 10 marker beds; and the superposition matrix of 4095 taxa in 5 sections.
// The whole computation also reports the longest time the event loop had
// to wait (counter max_gap_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "analyses/stratigraphy/unitaryCompute.h"

using namespace stelk;

namespace {

// The two parts belong together: the markers in options name samples by the row names stored in
// data.
struct chart {
    Tmyarray data;
    UAoptions options;
};

// Taxa live over random spans of time 0..1000; each section samples 50
// levels in a window of time (youngest on top) and finds a living taxon
// with probability 0.6. Marker beds lie at fixed times and are named in
// every section that spans them by the sample just below (or, in every
// third section, just above) the bed.
chart makechart(int N, int sections, int levels, int beds, unsigned seed) {
    // One generator feeds every draw, so adding, dropping or reordering a draw changes all that
    // follow. The marker beds draw nothing, so the same seed gives the same occurrences with 0
    // beds as with 10.
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    std::vector<int> born(static_cast<std::size_t>(N) + 1), died(static_cast<std::size_t>(N) + 1);
    for (int t = 1; t <= N; ++t) {
        born[static_cast<std::size_t>(t)] = uniform(0, 950);
        died[static_cast<std::size_t>(t)] = born[static_cast<std::size_t>(t)] + uniform(30, 400);
    }
    chart c;
    Tmyarray& d = c.data;
    const int rows = sections * levels;
    d.numrows = rows;
    d.numcolumns = N;
    d.numgroups = 1;
    d.numgroups1 = sections;
    // Rows and columns count from 1, hence the extra one in each dimension; a cell stays 0 unless
    // the taxon is found there.
    d.arr = TarrayDD(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    d.group1nums = TarrayI(static_cast<std::size_t>(rows) + 1);
    for (int t = 1; t <= N; ++t) d.colnames.push_back("T" + std::to_string(t));
    std::vector<int> bedtimes;
    for (int b = 1; b <= beds; ++b) bedtimes.push_back(100 * b);
    int r = 0;
    for (int s = 1; s <= sections; ++s) {
        d.group1names.push_back("S" + std::to_string(s));
        const int from = uniform(0, 300), to = uniform(700, 1300);
        std::vector<int> times;
        // Repeated times are dropped and drawn again until the section has its full number of
        // distinct levels. The sort must come before unique, which removes only neighbouring
        // equals. The window holds at least the 401 whole numbers from 300 to 700; asking for more
        // levels than a window has numbers would loop forever.
        while (static_cast<int>(times.size()) < levels) {
            times.push_back(uniform(from, to));
            std::sort(times.begin(), times.end());
            times.erase(std::unique(times.begin(), times.end()), times.end());
        }
        std::reverse(times.begin(), times.end());
        for (int k = 0; k < levels; ++k) {
            ++r;
            d.group1nums[static_cast<std::size_t>(r)] = s;
            // Row names count levels from 1 while k counts from 0. The markers below build the
            // same names, so the two formulas must change together.
            d.rownames.push_back("S" + std::to_string(s) + "-" + std::to_string(k + 1));
            for (int t = 1; t <= N; ++t) {
                const bool alive = born[static_cast<std::size_t>(t)] <= times[static_cast<std::size_t>(k)] &&
                                   times[static_cast<std::size_t>(k)] <= died[static_cast<std::size_t>(t)];
                // The chance is drawn only for living taxa, so the number of draws depends on the
                // ranges.
                if (alive && chance(0.6)) d.arr[static_cast<std::size_t>(r)][static_cast<std::size_t>(t)] = 1;
            }
        }
        for (int b = 0; b < beds; ++b) {
            const int when = bedtimes[static_cast<std::size_t>(b)];
            int above = -1, below = -1;
            // Times fall as k grows, so above ends at the last sample younger than the bed and
            // below at the first one as old or older. With times 520, 480, 410 and a bed at 500,
            // above is 0 and below is 1, which section 1 names S1-2 and section 3 names S3-1. A
            // sample exactly at the bed's time counts as below it.
            for (int k = 0; k < levels; ++k) {
                if (times[static_cast<std::size_t>(k)] > when) above = k;
                if (times[static_cast<std::size_t>(k)] <= when && below < 0) below = k;
            }
            const std::string prefix = "S" + std::to_string(s) + "-", name = "bed" + std::to_string(b + 1);
            // Both neighbours must exist, so a bed outside the sampled times of a section gets no
            // marker there.
            if (s % 3 == 0 && above >= 0 && below >= 0)
                c.options.markers.push_back({"", prefix + std::to_string(above + 1), name});
            else if (below >= 0 && above >= 0)
                c.options.markers.push_back({prefix + std::to_string(below + 1), "", name});
        }
    }
    return c;
}

// A run prepared up to the superposition matrix.
Tunitary upto_matrix(const chart& c) {
    Tunitary r;
    r.begin(c.data, c.options);
    r.makehorizons(c.data);
    return r;
}

// The chart and the steps before the matrix are made once, outside the loop, so that only the
// matrix is timed; every iteration works on the same r.
void BM_MatrixWithinSections300(benchmark::State& state) {
    const chart c = makechart(300, 30, 50, 0, 11);
    Tunitary r = upto_matrix(c);
    for (auto _ : state) r.makematrix_A_fast(r.N);
    state.counters["horizons"] = static_cast<double>(r.BGB.size());
}
BENCHMARK(BM_MatrixWithinSections300)->Unit(benchmark::kMillisecond);

void BM_MatrixWithMarkers300(benchmark::State& state) {
    const chart c = makechart(300, 30, 50, 10, 11);
    Tunitary r = upto_matrix(c);
    for (auto _ : state) r.makematrix_A(r.N);
    // The counter shows how many links the run had to handle, or 0 when there is no list.
    state.counters["links"] = static_cast<double>(r.markerlinklist ? r.markerlinklist->size() : 0);
}
BENCHMARK(BM_MatrixWithMarkers300)->Unit(benchmark::kMillisecond);

// Picks the matrix method by whether the prepared run has a marker link list, not by beds itself.
// With 5 sections only the third names its beds by the sample above.
void matrix4095(benchmark::State& state, int beds) {
    const chart c = makechart(4095, 5, 50, beds, 12);
    Tunitary r = upto_matrix(c);
    for (auto _ : state) {
        if (r.markerlinklist)
            r.makematrix_A(r.N);
        else
            r.makematrix_A_fast(r.N);
    }
}
void BM_MatrixWithinSections4095(benchmark::State& state) { matrix4095(state, 0); }
BENCHMARK(BM_MatrixWithinSections4095)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_MatrixWithMarkers4095(benchmark::State& state) { matrix4095(state, 10); }
BENCHMARK(BM_MatrixWithMarkers4095)->Unit(benchmark::kMillisecond)->Iterations(3);

void wholecompute(benchmark::State& state, int beds) {
    const chart c = makechart(300, 30, 50, beds, 11);
    // The gap is the maximum over all iterations, while the two counts below are those of the last
    // iteration.
    double maxgap = 0;
    int uas = 0, cliques = 0;
    for (auto _ : state) {
        Tunitary r;
        auto last = std::chrono::steady_clock::now();
        UAprogress p;
        // Each call measures the time since the one before: calls at 12 and 15 ms after the start
        // give gaps of 12 and 3, so maxgap is 12. Because last starts just before compute, the
        // stretch up to the first call counts too.
        p.letrun = [&] {
            const auto now = std::chrono::steady_clock::now();
            maxgap = std::max(maxgap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        r.compute(c.data, c.options, p);
        // Closes the last stretch, from the final call inside compute to its end; without it a
        // long finishing step would not show in maxgap.
        p.letrun();
        uas = static_cast<int>(r.BGI.size());
        cliques = static_cast<int>(r.BGE.size());
    }
    state.counters["max_gap_ms"] = maxgap;
    state.counters["UAs"] = uas;
    state.counters["cliques"] = cliques;
}
void BM_ComputeWithoutMarkers300(benchmark::State& state) { wholecompute(state, 0); }
BENCHMARK(BM_ComputeWithoutMarkers300)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_ComputeWithMarkers300(benchmark::State& state) { wholecompute(state, 10); }
BENCHMARK(BM_ComputeWithMarkers300)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
