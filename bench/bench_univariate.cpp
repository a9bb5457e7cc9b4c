// The long computations of the Univariate windows at the sizes where they
// used to freeze the interface: summary statistics of 200,000 x 30 values,
// the one-way ANOVA of 8,000 values, the normality tests of 8,000 values.
#include <benchmark/benchmark.h>

#include <random>

#include "analyses/univariate/anovaCompute.h"
#include "bench/peerinputs.h"
#include "analyses/univariate/normalityUnit.h"
#include "analyses/univariate/unisummaryUnit.h"
#include "numlib/normality.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "app/selection.h"

using namespace stelk;

namespace {

// The same n and seed give the same values on every run, drawn from a normal distribution with
// mean 10 and standard deviation 2.
std::vector<double> normalvalues(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> z(10, 2);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (double& x : v) x = z(gen);
    return v;
}

Tcolumns summarytable(int rows, int cols) {
    Tcolumns t;
    t.numrows = rows;
    t.numcolumns = cols;
    for (int j = 1; j <= cols; ++j) {
        auto c = std::make_unique<Tcolumn>();
        c->name = "c" + std::to_string(j);
        // The column number is the seed, so the columns differ from each other but the table is
        // the same on each run.
        const std::vector<double> v = normalvalues(rows, static_cast<unsigned>(j));
        c->vec = TarrayD::fromRange(v.begin(), v.end());
        // Every row has a value, so both counts equal the number of rows.
        c->nall = c->n = rows;
        t.columnlist.push_back(std::move(c));
    }
    return t;
}

void BM_SummaryStatistics200000x30(benchmark::State& state) {
    // Filling the 6,000,000 values stays outside the timed loop.
    const Tcolumns t = summarytable(200000, 30);
    for (auto _ : state) benchmark::DoNotOptimize(summarycolumns(t, SummaryOptions{}).size());
}
BENCHMARK(BM_SummaryStatistics200000x30)->Unit(benchmark::kMillisecond);

// Four groups of 2,000 values.
oneway::Samples anovasamples() {
    oneway::Samples s;
    for (unsigned g = 0; g < 4; ++g) {
        std::vector<double> v = normalvalues(2000, 100 + g);
        // Shifts the groups by 0, 0.05, 0.10 and 0.15, which is small against the standard
        // deviation of 2. Each group also has its own seed, 100 to 103, so no group is a shifted
        // copy of another.
        for (double& x : v) x += 0.05 * g;
        s.push_back(TarrayD::fromRange(v.begin(), v.end()));
    }
    return s;
}

void BM_OneWayAnova8000(benchmark::State& state) {
    const oneway::Samples s = anovasamples();
    // Only permp is read, but the whole anova call is timed.
    for (auto _ : state) benchmark::DoNotOptimize(oneway::anova(s).permp);
}
BENCHMARK(BM_OneWayAnova8000)->Unit(benchmark::kMillisecond);

void BM_KruskalWallis8000(benchmark::State& state) {
    const oneway::Samples s = anovasamples();
    for (auto _ : state) benchmark::DoNotOptimize(oneway::kruskal(s).p);
}
BENCHMARK(BM_KruskalWallis8000)->Unit(benchmark::kMillisecond);

void BM_NormalityTests8000(benchmark::State& state) {
    const std::vector<double> v = normalvalues(8000, 5);
    const TarrayD x = TarrayD::fromRange(v.begin(), v.end());
    for (auto _ : state) benchmark::DoNotOptimize(normalitytests(x, 9999).pAmc);
}
BENCHMARK(BM_NormalityTests8000)->Unit(benchmark::kMillisecond);

// Shapiro-Wilk W and p of 5000 values as R's shapiro.test takes them:
// unsorted, so the sort is part of the work.
void BM_ShapiroWilk5000(benchmark::State& state) {
    const std::vector<double> v = normalvalues(5000, 9);
    for (auto _ : state) {
        // A fresh unsorted copy is needed each time, because sortvec works on x itself and a
        // second pass would otherwise start from sorted values.
        TarrayD x = TarrayD::fromRange(v.begin(), v.end());
        const int n = static_cast<int>(v.size());
        sortvec(n, x);
        // Room for n / 2 coefficients counted from 1, so 2501 elements for 5000 values. The array
        // and init are new in each iteration, so nothing computed in one is carried into the next.
        TarrayD a(n / 2 + 1);
        bool init = false;
        double w = 0, pw = 1;
        shapirowilk(init, x, n, n, n / 2, a, w, pw, 0);
        benchmark::DoNotOptimize(pw);
    }
}
BENCHMARK(BM_ShapiroWilk5000)->Unit(benchmark::kMicrosecond);

void writeinputs(const std::string& dir) {
    // The size and seed must match those of BM_ShapiroWilk5000, so that the file holds the very
    // values that benchmark tests.
    const std::vector<double> v = normalvalues(5000, 9);
    // The callback's row number counts from 1 and the vector from 0, hence i - 1.
    peerinputs::writecsv(dir + "/shapiro5000.csv", 5000, 1, [&](int i, int) { return v[i - 1]; });
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs); }
