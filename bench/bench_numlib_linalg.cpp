// Speed of the dense matrix routines on sizes the analysis windows meet:
// symmetric eigenanalysis of a 500 x 500 matrix (PCA of 500 variables,
// principal coordinates of 500 objects) and the SVD of a 2000 x 200 matrix
// (correspondence analysis, PCA through the data matrix); the Jacobi method
// on 600 x 600 (the start of NMDS on 600 objects). compare_peers.py
// times NumPy on the same matrices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/peerinputs.h"
#include "numlib/eigen.h"
#include "numlib/linsolve.h"
#include "numlib/svd.h"

using namespace stelk;

namespace {

TarrayDD randomMatrix(int rows, int cols, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    TarrayDD a(rows + 1, cols + 1);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) a[i][j] = u(gen);
    return a;
}

TarrayDD randomSymmetric(int n, std::uint64_t seed) {
    TarrayDD a = randomMatrix(n, n, seed);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j) a[j][i] = a[i][j];
    return a;
}

void BM_eigensym(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD a0 = randomSymmetric(n, 42);
    TarrayDD v(n + 1, n + 1);
    TarrayD d;
    for (auto _ : state) {
        TarrayDD a = a0;
        std::int32_t iter = 0;
        eigensym(a, n, d, v, iter, true);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_eigensym)->Arg(500)->Unit(benchmark::kMillisecond);

// The Jacobi method on a matrix of principal coordinates (the NMDS start of
// 600 objects).
void BM_jacobieigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD a0 = randomSymmetric(n, 42);
    TarrayDD v(n + 1, n + 1);
    TarrayD d(n + 1);
    for (auto _ : state) {
        TarrayDD a = a0;
        std::int32_t nrot = 0;
        jacobieigen(a, n, d, v, nrot);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_jacobieigen)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_svd(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const TarrayDD a0 = randomMatrix(m, n, 7);
    TarrayDD v(n + 1, n + 1);
    TarrayD w(n + 1);
    for (auto _ : state) {
        TarrayDD a = a0;
        std::int32_t err = 0;
        svd(a, m, n, w, v, err, {}, true);
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_svd)->Args({2000, 200})->Unit(benchmark::kMillisecond);

void BM_gaussjordan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const TarrayDD a0 = randomMatrix(n, n, 3);
    TarrayDD b;
    for (auto _ : state) {
        TarrayDD a = a0;
        std::int32_t err = 0;
        gaussjordan(a, n, b, 0, err, true);
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(BM_gaussjordan)->Arg(300)->Unit(benchmark::kMillisecond);

void writeinputs(const std::string& dir) {
    const TarrayDD e = randomSymmetric(500, 42), s = randomMatrix(2000, 200, 7);
    peerinputs::writecsv(dir + "/eigen500.csv", 500, 500, [&](int i, int j) { return e[i][j]; });
    peerinputs::writecsv(dir + "/svd2000x200.csv", 2000, 200, [&](int i, int j) { return s[i][j]; });
}

// The eigenvalues of the 500 x 500 matrix and the singular values of the
// 2000 x 200 one, each in descending order.
void writeresults(const std::string& dir) {
    TarrayDD e = randomSymmetric(500, 42), v(501, 501);
    TarrayD d;
    std::int32_t iter = 0;
    eigensym(e, 500, d, v, iter, true);
    eigsort(d, v, 500);
    peerinputs::writevalues(dir + "/eigen500.txt", std::vector<double>(d.storage().begin() + 1, d.storage().end()));
    TarrayDD s = randomMatrix(2000, 200, 7), sv(201, 201);
    TarrayD w(201);
    std::int32_t err = 0;
    svd(s, 2000, 200, w, sv, err, {}, true);
    std::vector<double> values(w.storage().begin() + 1, w.storage().end());
    std::sort(values.rbegin(), values.rend());
    peerinputs::writevalues(dir + "/svd2000x200.txt", values);
}

}  // namespace

int main(int argc, char** argv) { return peerinputs::run(argc, argv, writeinputs, writeresults); }
