// The multivariate computations that have peers in R and SciPy, on inputs
// that compare_peers.py hands to those peers too:
//   PERMANOVA, 1600 rows of 10 variables in 4 groups, 999 permutations;
//   average linkage (the similarity matrix and the tree, as the clustering
//   window computes them) of 2000 and 4000 points in 5 dimensions;
//   Ward's method of 2000 points; single and complete linkage of 2000 and
//   4000 points (our rows only);
//   Bray-Curtis distances of 4000 samples x 100 taxa;
//   NMDS of the dune meadow data (Bray-Curtis, 2 axes);
//   NMDS of 600 samples x 40 taxa (Bray-Curtis, 2 axes), a table of the
//   size that once froze the program for minutes.
//
// `bench_multivariate --write-inputs DIR` writes the inputs as CSV files
// (no header, comma-separated) into DIR and exits; any other arguments go
// to Google Benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyses/clustering/clusterCompute.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/ordination/nmdsCompute.h"
#include "bench/peerinputs.h"
#include "numlib/distances.h"
#include "numlib/parallel.h"
#include "numlib/random.h"

namespace {

using stelk::TarrayDD;

// A small LCG, so that the inputs do not depend on the library's stream.
struct Lcg {
    std::uint32_t s;
    double uniform() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0;
    }
    // Sum of four uniforms, centred: a rough normal deviate.
    double bell() { return uniform() + uniform() + uniform() + uniform() - 2.0; }
};

// Points in clusters: row i belongs to centre i mod 8.
TarrayDD points(int n, int m, std::uint32_t seed) {
    Lcg g{seed};
    TarrayDD centres(9, m + 1);
    for (int c = 1; c <= 8; ++c)
        for (int j = 1; j <= m; ++j) centres(c, j) = 4 * g.uniform();
    TarrayDD a(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) a(i, j) = centres(1 + i % 8, j) + g.bell();
    return a;
}

// Counts with about a third zeros.
TarrayDD counts(int n, int m, std::uint32_t seed) {
    Lcg g{seed};
    TarrayDD a(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            const int v = static_cast<int>(g.uniform() * 30) - 10;
            a(i, j) = v > 0 ? v : 0;
        }
    return a;
}

// The dune meadow vegetation data (Jongman, ter Braak & van Tongeren 1987),
// 20 sites x 30 species, from the tests' fixture.
TarrayDD dunedata() {
    TarrayDD a(21, 31);
    std::ifstream in(std::string(STELK_TEST_DATA) + "/dune.csv");
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 30; ++j) {
            in >> a(i, j);
            in.ignore(1);
        }
    if (!in) throw std::runtime_error("dune.csv could not be read");
    return a;
}

constexpr int permanovaRows = 1600, permanovaVars = 10, permanovaGroups = 4;
TarrayDD permanovadata() { return points(permanovaRows, permanovaVars, 2024); }
int permanovagroup(int i) { return 1 + (i - 1) % permanovaGroups; }

constexpr int linkageVars = 5;
TarrayDD linkagedata(int n) { return points(n, linkageVars, 99); }

constexpr int brayRows = 4000, brayTaxa = 100;
TarrayDD braydata() { return counts(brayRows, brayTaxa, 12345); }

void BM_Permanova1600(benchmark::State& state) {
    stelk::PermanovaInput in;
    in.data = permanovadata();
    in.M = permanovaRows;
    in.N = permanovaVars;
    in.groups = stelk::TarrayI(permanovaRows + 1);
    for (int i = 1; i <= permanovaRows; ++i) in.groups[i] = permanovagroup(i);
    in.pg = permanovaGroups;
    in.permutations = 999;
    stelk::setrandseed(-7);
    stelk::setparallelthreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const stelk::PermanovaResult r = stelk::permanovaoverall(in);
        benchmark::DoNotOptimize(r.p);
    }
    stelk::setparallelthreads(0);
}
// threads: 1 one core, 0 all cores.
BENCHMARK(BM_Permanova1600)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void linkage(benchmark::State& state, stelk::ClusterAlgorithm algorithm) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD data = linkagedata(n);
    stelk::ClusterOptions o;
    o.algorithm = algorithm;
    const stelk::ClusterItems items;
    const std::vector<double> means = stelk::varmeans(data, n, linkageVars);
    for (auto _ : state) {
        stelk::Dendrogram tree;
        TarrayDD sim;
        const bool ok = stelk::clustertree(data, n, linkageVars, items, o, 0, means, true, tree, sim);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_AverageLinkage(benchmark::State& state) { linkage(state, stelk::ClusterAlgorithm::PairedGroup); }
BENCHMARK(BM_AverageLinkage)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The two halves of the average linkage: the similarity matrix, and the
// tree from it.
void BM_EuclideanSimilarity(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD data = linkagedata(n);
    for (auto _ : state) {
        TarrayDD sim;
        int err = 0;
        stelk::clustersimilarity(data, n, linkageVars, stelk::DistIndex::Euclidean, nullptr, sim, err);
        benchmark::DoNotOptimize(sim.data());
    }
}
BENCHMARK(BM_EuclideanSimilarity)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_AverageLinkageTree(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD data = linkagedata(n);
    TarrayDD sim;
    int err = 0;
    stelk::clustersimilarity(data, n, linkageVars, stelk::DistIndex::Euclidean, nullptr, sim, err);
    for (auto _ : state) {
        stelk::Dendrogram tree;
        const bool ok = stelk::linkagetree(stelk::ClusterAlgorithm::PairedGroup, sim,
                                           stelk::makeleaves(tree, n, {}, 0), stelk::ClusterConstraint::None, tree);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_AverageLinkageTree)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_Ward(benchmark::State& state) { linkage(state, stelk::ClusterAlgorithm::Ward); }
BENCHMARK(BM_Ward)->Arg(2000)->Unit(benchmark::kMillisecond);

// The window's other two methods share the passes of the average linkage.
void BM_SingleLinkage(benchmark::State& state) { linkage(state, stelk::ClusterAlgorithm::SingleLinkage); }
BENCHMARK(BM_SingleLinkage)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
void BM_CompleteLinkage(benchmark::State& state) { linkage(state, stelk::ClusterAlgorithm::CompleteLinkage); }
BENCHMARK(BM_CompleteLinkage)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_BrayCurtis4000(benchmark::State& state) {
    const TarrayDD data = braydata();
    TarrayDD d;
    int err = 0;
    for (auto _ : state) {
        stelk::indexmatrix(data, d, brayRows, brayTaxa, stelk::DistIndex::BrayCurtis, stelk::DistForm::Distance,
                           err);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_BrayCurtis4000)->Unit(benchmark::kMillisecond);

void BM_NmdsDune(benchmark::State& state) {
    const TarrayDD data = dunedata();
    const TarrayDD env;
    for (auto _ : state) {
        TarrayDD d;
        int err = 0;
        stelk::indexmatrix(data, d, 20, 30, stelk::DistIndex::BrayCurtis, stelk::DistForm::Distance, err);
        const stelk::NmdsResult r = stelk::computeNmds(d, 20, 2, data, 30, env, 0);
        benchmark::DoNotOptimize(r.beststress);
    }
}
BENCHMARK(BM_NmdsDune)->Unit(benchmark::kMillisecond);

constexpr int nmdsRows = 600, nmdsTaxa = 40;
TarrayDD nmdsdata() { return counts(nmdsRows, nmdsTaxa, 600); }

// What the window computes: the Bray-Curtis matrix and the eleven runs.
void BM_Nmds600(benchmark::State& state) {
    const TarrayDD data = nmdsdata();
    const TarrayDD env;
    for (auto _ : state) {
        TarrayDD d;
        int err = 0;
        stelk::indexmatrix(data, d, nmdsRows, nmdsTaxa, stelk::DistIndex::BrayCurtis, stelk::DistForm::Distance, err);
        const stelk::NmdsResult r = stelk::computeNmds(d, nmdsRows, 2, data, nmdsTaxa, env, 0);
        benchmark::DoNotOptimize(r.beststress);
    }
}
BENCHMARK(BM_Nmds600)->Unit(benchmark::kMillisecond)->Iterations(3);

void writecsv(const std::string& path, const TarrayDD& a, int n, int m) {
    peerinputs::writecsv(path, n, m, [&](int i, int j) { return a(i, j); });
}

void writeinputs(const std::string& dir) {
    writecsv(dir + "/permanova.csv", permanovadata(), permanovaRows, permanovaVars);
    {
        std::ofstream out(dir + "/permanova_groups.csv");
        for (int i = 1; i <= permanovaRows; ++i) out << permanovagroup(i) << '\n';
    }
    writecsv(dir + "/linkage2000.csv", linkagedata(2000), 2000, linkageVars);
    writecsv(dir + "/linkage4000.csv", linkagedata(4000), 4000, linkageVars);
    writecsv(dir + "/bray.csv", braydata(), brayRows, brayTaxa);
    writecsv(dir + "/dune.csv", dunedata(), 20, 30);
    writecsv(dir + "/nmds600.csv", nmdsdata(), nmdsRows, nmdsTaxa);
}

// The merge levels of the average linkage of 2000 and 4000 points, as
// distances in increasing order.
void writeresults(const std::string& dir) {
    for (int n : {2000, 4000}) {
        const TarrayDD data = linkagedata(n);
        stelk::ClusterOptions o;
        stelk::Dendrogram tree;
        TarrayDD sim;
        stelk::clustertree(data, n, linkageVars, {}, o, 0, stelk::varmeans(data, n, linkageVars), true, tree, sim);
        std::vector<double> levels;
        for (stelk::nodetypeP nd : stelk::postorder(tree.root))
            if (!nd->isleaf()) levels.push_back(-nd->level);
        std::sort(levels.begin(), levels.end());
        peerinputs::writevalues(dir + "/average" + std::to_string(n) + ".txt", levels);
    }
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs, writeresults); }
