// Fisher's exact test on tables of the sizes the contingency window meets.
// The 2 x 6 table holds 120 counts, the most a table of more than six cells
// may hold.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/peerinputs.h"
#include "numlib/fisherexact.h"

using namespace stelk;

namespace {

TarrayII makeTable(int r, int c, const std::vector<int>& cells) {
    TarrayII t(r + 1, c + 1);
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < c; ++j) t[i + 1][j + 1] = cells[i * c + j];
    return t;
}

void runFisher(benchmark::State& state, int r, int c, const std::vector<int>& cells) {
    const TarrayII table = makeTable(r, c, cells);
    for (auto _ : state) {
        double prt = 0, pre = 0;
        std::string msg;
        bool err = false;
        int itp = 0;
        fisherexact(r, c, table, r, -1.0, 0.0, 0.0, prt, pre, msg, err, itp);
        if (err) state.SkipWithError(msg.c_str());
        benchmark::DoNotOptimize(pre);
    }
}

void BM_Fisher2x6(benchmark::State& state) {
    runFisher(state, 2, 6, {10, 6, 12, 7, 16, 9, 11, 8, 7, 13, 10, 11});
}
// Two 5 x 5 tables of 60 counts: even margins, and uneven ones, for which
// the network has many more nodes.
const std::vector<int> kFisher5x5 = {3, 2, 4, 1, 2, 2, 3, 1, 4, 2, 4, 1, 2, 3, 2, 1, 4, 3, 2, 2, 2, 2, 3, 2, 3};
const std::vector<int> kFisher5x5Uneven = {6, 1, 4, 2, 5, 2, 0, 1, 2, 2, 2, 2, 2, 2, 5, 2, 3, 3, 0, 4, 2, 1, 4, 2, 1};

void BM_Fisher5x5(benchmark::State& state) { runFisher(state, 5, 5, kFisher5x5); }
void BM_Fisher5x5Uneven(benchmark::State& state) { runFisher(state, 5, 5, kFisher5x5Uneven); }
void BM_Fisher2x3Large(benchmark::State& state) {
    runFisher(state, 2, 3, {1000, 1500, 900, 800, 600, 200});
}

void writeinputs(const std::string& dir) {
    for (const auto& [name, cells] : {std::pair{"/fisher5x5.csv", &kFisher5x5}, {"/fisher5x5uneven.csv", &kFisher5x5Uneven}})
        peerinputs::writecsv(dir + name, 5, 5, [c = cells](int i, int j) { return (*c)[(i - 1) * 5 + (j - 1)]; });
}

}  // namespace

BENCHMARK(BM_Fisher2x6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fisher5x5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fisher5x5Uneven)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fisher2x3Large)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs); }
