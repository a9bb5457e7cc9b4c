// For the benchmarks whose computations compare_peers.py also times in R
// and Python:
//   `program --write-inputs DIR` writes the inputs the peers read into DIR;
//   `program --write-results DIR` computes once and writes what the peers'
//   results are checked against into DIR;
//   `program --threads N ...` runs the benchmarks with the parallel loops on
//   N threads (1: one core; 0: all cores), as the peers are run alike.
// Any other arguments go to Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "numlib/parallel.h"

namespace peerinputs {

using Writer = std::function<void(const std::string& dir)>;

inline int run(int argc, char** argv, const Writer& write, const Writer& results = {}) {
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        write(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-results") == 0) {
        if (results) results(argv[2]);
        return 0;
    }
    // --threads N, taken out before Google Benchmark reads the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            stelk::setparallelthreads(std::atoi(argv[++i]));
            continue;
        }
        rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The loops that run on all cores kept to one thread for as long as a
// benchmark runs, as a peer timed on one thread runs.
class OneThread {
public:
    OneThread() : was_(stelk::parallelthreads()) { stelk::setparallelthreads(1); }
    ~OneThread() { stelk::setparallelthreads(was_); }
    OneThread(const OneThread&) = delete;
    OneThread& operator=(const OneThread&) = delete;

private:
    int was_;
};

// rows x cols numbers, comma-separated, one row a line, no header, with
// every digit a double needs.
template <class Cell>
void writecsv(const std::string& path, int rows, int cols, Cell cell) {
    std::ofstream out(path);
    out.precision(17);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) out << cell(i, j) << (j < cols ? ',' : '\n');
}

// One number a line.
inline void writevalues(const std::string& path, const std::vector<double>& values) {
    std::ofstream out(path);
    out.precision(17);
    for (double v : values) out << v << '\n';
}

}  // namespace peerinputs
