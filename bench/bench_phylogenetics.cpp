// The phylogenetic windows' heavy work: the exhaustive search (trees per
// second on one core), branch and bound on 15 to 25 taxa, the heuristic SPR
// search of 100 taxa, the memory of a full tree store of 250 taxa, and the
// PGLS lambda profile of 200 taxa.
//
// The matrices are characters simulated along a random tree with a fixed
// seed, so they carry the structure of real data; with STELK_BENCH_DUMP set
// to a folder each matrix is also written there as text, to time other
// programs on the same data.
#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "analyses/phylogenetics/pglsCompute.h"
#include "benchmemory.h"
#include "numlib/rtlstream.h"

using namespace stelk;

namespace {

// M taxa, N characters with states 0..states-1, each character changing
// along the branches of a random tree with probability `rate` per branch.
TarrayDD simulated(int M, int N, int states, double rate, std::uint32_t seed) {
    TrtlStream rng(seed);
    // A random rooted tree: parent[v] for nodes 1..2M-1, leaves 1..M.
    std::vector<int> parent(2 * static_cast<std::size_t>(M), 0);
    std::vector<int> open;
    for (int t = 1; t <= M; ++t) open.push_back(t);
    int next = M + 1;
    while (open.size() > 1) {
        const std::size_t a = static_cast<std::size_t>(rng.next(static_cast<int>(open.size())));
        const int va = open[a];
        open.erase(open.begin() + static_cast<long>(a));
        const std::size_t b = static_cast<std::size_t>(rng.next(static_cast<int>(open.size())));
        const int vb = open[b];
        open.erase(open.begin() + static_cast<long>(b));
        parent[static_cast<std::size_t>(va)] = parent[static_cast<std::size_t>(vb)] = next;
        open.push_back(next++);
    }
    const int root = next - 1;
    TarrayDD arr(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    std::vector<int> state(2 * static_cast<std::size_t>(M), 0);
    for (int c = 1; c <= N; ++c) {
        state[static_cast<std::size_t>(root)] = rng.next(states);
        // Parents have higher numbers than their children.
        for (int v = root - 1; v >= 1; --v) {
            int s = state[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
            if (rng.next(1000) < rate * 1000) s = rng.next(states);
            state[static_cast<std::size_t>(v)] = s;
        }
        for (int t = 1; t <= M; ++t) arr[t][c] = state[static_cast<std::size_t>(t)];
    }
    if (const char* dir = std::getenv("STELK_BENCH_DUMP")) {
        QFile f(QString("%1/matrix_%2x%3_%4_%5.txt").arg(dir).arg(M).arg(N).arg(seed).arg(rate));
        if (f.open(QIODevice::WriteOnly)) {
            for (int t = 1; t <= M; ++t) {
                std::string row;
                for (int c = 1; c <= N; ++c) row += (c > 1 ? " " : "") + std::to_string(static_cast<int>(arr[t][c]));
                f.write((row + "\n").c_str());
            }
        }
    }
    return arr;
}

Tcharmatrix matrixof(int M, int N, int states, double rate, std::uint32_t seed) {
    return preparematrix(simulated(M, N, states, rate, seed), M, N);
}

void BM_Exhaustive(benchmark::State& state) {
    const int M = static_cast<int>(state.range(0));
    const Tcharmatrix m = matrixof(M, 30, 4, 0.3, 7);
    Tparsoptions o;
    o.algo = Tparsalgo::Exhaustive;
    long long trees = 0;
    for (auto _ : state) {
        const Tparsresult r = runparsimony(m, o);
        trees += r.numtrees;
        benchmark::DoNotOptimize(r.shortest);
    }
    state.counters["trees_per_s"] = benchmark::Counter(static_cast<double>(trees), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Exhaustive)->Arg(10)->Arg(11)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BranchBound(benchmark::State& state) {
    // M taxa; the change rate per branch in thousandths.
    const int M = static_cast<int>(state.range(0));
    const Tcharmatrix m = matrixof(M, 40, 4, state.range(1) / 1000.0, static_cast<std::uint32_t>(100 + M));
    Tparsoptions o;
    o.algo = Tparsalgo::BranchBound;
    for (auto _ : state) {
        const Tparsresult r = runparsimony(m, o);
        state.counters["length"] = r.shortest;
        state.counters["trees"] = static_cast<double>(r.forest.size());
        state.counters["evaluated"] = static_cast<double>(r.numtrees);
    }
}
BENCHMARK(BM_BranchBound)
    ->Args({15, 150})
    ->Args({20, 150})
    ->Args({25, 80})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_HeuristicSPR(benchmark::State& state) {
    const Tcharmatrix m = matrixof(100, 200, 4, 0.1, 3);
    Tparsoptions o;
    o.algo = Tparsalgo::SPR;
    o.reorderings = 9;  // ten addition sequences
    for (auto _ : state) {
        const Tparsresult r = runparsimony(m, o);
        state.counters["length"] = r.shortest;
        state.counters["evaluated"] = static_cast<double>(r.numtrees);
    }
}
BENCHMARK(BM_HeuristicSPR)->Unit(benchmark::kSecond)->Iterations(1);

void BM_StoreMemory(benchmark::State& state) {
    // Every tree offered is kept up to the store's limit.
    const Tcharmatrix m = matrixof(250, 100, 4, 0.1, 5);
    Tparsoptions o;
    o.algo = Tparsalgo::NNI;
    o.bremer = 1000000;
    o.reorderings = 25;
    for (auto _ : state) {
        resetPeakMemory();
        const double before = peakMemoryMB();
        const Tparsresult r = runparsimony(m, o);
        state.counters["stored"] = static_cast<double>(r.forest.size());
        // Run alone, so that pages freed by other benchmarks do not hide
        // the growth.
        state.counters["peak_MB"] = peakMemoryMB() - before;
        double bytes = 0;
        for (const Tstoredtree& t : r.forest) bytes += sizeof t + t.kids.capacity() * sizeof(std::uint16_t);
        state.counters["store_MB"] = bytes / 1048576.0;
    }
}
BENCHMARK(BM_StoreMemory)->Unit(benchmark::kSecond)->Iterations(1);

// A random tree of M leaves (taxa 1..M) with branch lengths 0.1..1.1.
treeP randomtree(int M, std::uint32_t seed) {
    TrtlStream rng(seed);
    std::vector<nodeP> open;
    for (int t = 1; t <= M; ++t) open.push_back(newtreenode(t, 0));
    while (open.size() > 1) {
        const std::size_t a = static_cast<std::size_t>(rng.next(static_cast<int>(open.size())));
        nodeP l = open[a];
        open.erase(open.begin() + static_cast<long>(a));
        const std::size_t b = static_cast<std::size_t>(rng.next(static_cast<int>(open.size())));
        nodeP r = open[b];
        open.erase(open.begin() + static_cast<long>(b));
        nodeP n = newtreenode(0, 0);
        n->left = l;
        n->right = r;
        l->parent = r->parent = n;
        l->branchlength = 0.1 + rng.next(1000) / 1000.0;
        r->branchlength = 0.1 + rng.next(1000) / 1000.0;
        open.push_back(n);
    }
    auto t = std::make_shared<treeT>();
    t->root = open.front();
    return t;
}

void BM_PglsCompute(benchmark::State& state) {
    // n rows in use: the first row never enters.
    const int n = static_cast<int>(state.range(0)), rows = n + 1;
    const treeP tree = randomtree(rows, 9);
    TrtlStream rng(4);
    TarrayDD arr(static_cast<std::size_t>(rows) + 1, 3, 0.0);
    for (int i = 1; i <= rows; ++i) {
        arr[i][1] = rng.next(1000) / 100.0;
        arr[i][2] = 0.5 * arr[i][1] + rng.next(1000) / 300.0;
    }
    for (auto _ : state) {
        treeP copy;
        copytree(tree.get(), copy);
        const Tpglsrows r = pglsrows(arr, rows);
        const TarrayDD C = buildCphyl(copy->root, r);
        const Tglsfit f = glsfit(C, 1.0, r.vecx, r.vecy, n);
        const Tlambdaprofile p = lambdaprofile(C, r.vecx, r.vecy, n);
        benchmark::DoNotOptimize(f.slope + p.lambdamaxresid);
    }
}
BENCHMARK(BM_PglsCompute)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
